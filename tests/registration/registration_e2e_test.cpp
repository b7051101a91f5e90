// End to end: the toolbar's Power Setting and Setting windows on the main
// window, the real link library and the simulated supply answering at bus
// address 5. A supply registered in Power Setting is listed and polled at its
// address; a new address saved in Setting makes the frames and the stored
// rows carry that supply. Also the reload these windows end in, on the
// recording link: a knob that a smaller limit clamps runs its change rules.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "console_window.h"
#include "device/frames.h"
#include "dialogs/registration/com_setting_rules.h"
#include "dialogs/registration/form_cfgtable.h"
#include "dialogs/registration/form_com_setting.h"
#include "dialogs/registration/form_power_cfg.h"
#include "dialogs/registration/power_cfg_rules.h"
#include "platform/message_box.h"
#include "scripted_prompter.h"
#include "widgets/float_number_edit.h"
#include "widgets/led_panel.h"

namespace {

constexpr char kConfig[] = "[Config]\nSpeed=400\nPort=Com1\nPower_Add=0\n";

class RegistrationEndToEnd : public console_window::SupplySimWindowFixture {
protected:
    void SetUp() override {
        MakeProgramFolder(kConfig);
        supply_sim::Options options;
        options.address = 5;
        options.loadOhms = 10;
        StartSupplySim(options);
    }
    void ShowForm() {
        CreateForm(PORTIX_PATH);
        form_->show();
        Serve();
        ASSERT_TRUE(form_->PortTestPassed);
        ASSERT_TRUE(prompter_.boxes.isEmpty()) << prompter_.boxes.join(" | ").toStdString();
    }
    // Starts polling and waits for the supply at `address` to answer.
    void PollAndWaitForReplies(std::uint8_t address) {
        sim_->ClearFrames();
        form_->btnRunClick();
        ASSERT_TRUE(WaitUntil([&] {
            for (const auto& r : sim_->Frames()) {
                if (r.frame[2] == device::CMD_POLL && r.frame[1] == address) {
                    return !form_->LinkLost;
                }
            }
            return false;
        }));
        for (const auto& r : sim_->Frames()) {
            if (r.frame[2] == device::CMD_POLL) {
                EXPECT_EQ(r.frame[1], address);
            }
        }
    }

    ScriptedPrompter prompter_;
};

TEST_F(RegistrationEndToEnd, ASupplyRegisteredInPowerSettingIsListedAndPolledAtItsAddress) {
    ShowForm();
    prompter_.windows.push_back([&](QDialog& d) {
        auto& list = dynamic_cast<dialogs::registration::TFrmPowerCfg&>(d);
        prompter_.windows.push_back([](QDialog& form) {
            auto& f = dynamic_cast<dialogs::registration::TFrmcfgtable&>(form);
            f.EditName->setText("SIM-5");
            f.EditAdd->setValue(5);
            f.EditVoltage->SetValue(30);
            f.BitBtn1->click();
        });
        list.BtnAdd->click();
        list.btnClose->click();
    });
    QTest::mouseClick(form_->btnConfig, Qt::LeftButton);
    EXPECT_EQ(prompter_.shown, QStringList({"FrmPowerCfg", "Frmcfgtable"}));
    EXPECT_TRUE(prompter_.boxes.isEmpty()) << prompter_.boxes.join(" | ").toStdString();

    const int item = form_->ListBoxPower->findText("SIM-5");
    ASSERT_GE(item, 0);
    EXPECT_EQ(form_->SupplyName, "QRM-1805");  // Power_Add still names the first supply
    form_->ListBoxPower->setCurrentIndex(item);
    form_->ListBoxPowerClick();
    EXPECT_EQ(form_->SupplyAddress, 5);
    EXPECT_EQ(form_->KnobVol->maximum(), 300);
    PollAndWaitForReplies(5);
}

TEST_F(RegistrationEndToEnd, SettingsOkWithANewAddressMakesFramesAndRowsCarryThatSupply) {
    ASSERT_TRUE(data_->InsertPowerCfg(dialogs::registration::RowFromFields("SIM-5", 5, 3, 30, 90)));
    ShowForm();
    ASSERT_EQ(form_->SupplyName, "QRM-1805");
    prompter_.windows.push_back([](QDialog& d) {
        auto& w = dynamic_cast<dialogs::registration::TFormComSetting&>(d);
        EXPECT_EQ(w.Edit1->value(), 0);
        EXPECT_EQ(w.seSave->value(), 400);
        w.Edit1->setValue(5);
        w.seSave->setValue(300);
        w.btnOk->click();
    });
    QTest::mouseClick(form_->btnSetting, Qt::LeftButton);
    EXPECT_EQ(prompter_.boxes, QStringList{dialogs::registration::kSettingSuccessful});
    EXPECT_EQ(form_->SupplyName, "SIM-5");
    EXPECT_EQ(form_->SupplyAddress, 5);
    EXPECT_EQ(form_->VolLimit, 30u);
    EXPECT_EQ(form_->TimerSend->Interval(), 300u);
    EXPECT_EQ(form_->StatusBar1->PanelText(PANEL_ADDRESS), "Add:   5");
    EXPECT_TRUE(folder_.ConfigText().contains("Power_Add=5"));

    PollAndWaitForReplies(5);
    // The next stored measurement belongs to the supply at the new address.
    QSqlQuery rows(data_->ASQLite3DB1());
    ASSERT_TRUE(WaitUntil(
        [&] {
            rows.exec("select PowerName, PowerAdd from PowerData");
            return rows.next();
        },
        15000));
    EXPECT_EQ(rows.value(0).toString(), "SIM-5");
    EXPECT_EQ(rows.value(1).toInt(), 5);
    rows.finish();
}

// The reload on the recording link and the virtual clock.
class ReloadKnobs : public console_window::RecordingWindowFixture {};

TEST_F(ReloadKnobs, ASmallerLimitClampsTheKnobThroughItsChangeRules) {
    MakeProgramFolder("[Config]\nSpeed=400\nPort=Com1\nPower_Add=1\n");  // the 36 V supply
    CreateOnRecordingLink();
    ShowAndSettle();
    ASSERT_EQ(form_->KnobVol->maximum(), 360);
    for (int p : {100, 200, 300}) {
        form_->KnobVol->setValue(p);
    }
    ASSERT_EQ(form_->VolSetting, 30000);

    folder_.WriteConfig("[Config]\nSpeed=400\nPort=Com1\nPower_Add=0\n");  // the 18 V supply
    form_->Button1Click();
    Run(2000);
    EXPECT_EQ(form_->KnobVol->value(), 180);
    EXPECT_EQ(form_->VolValue->text().trimmed(), "18" + form_->DecimalSep + "0");
    EXPECT_EQ(form_->VolSetting, 18000);
    EXPECT_EQ(form_->SupplyTable[form_->SelectedSupply].LastVol, 18000);
    const auto* whole = qobject_cast<voltiq::LedPanel*>(form_->LedVolSettingH);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->Text(), "18");
}

}  // namespace
