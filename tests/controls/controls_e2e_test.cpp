// End to end: the operator's knobs, keypad and switches on the main window,
// the real link library, and the simulated supply on a pseudo-terminal, in
// real time. Waits poll a condition while serving events, with a generous
// deadline.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <chrono>
#include <memory>

#include "console_window.h"
#include "controls_helpers.h"
#include "device/frames.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "supply_sim.h"
#include "widgets/timage.h"

namespace controls_test {
namespace {

// The supply starts at 5 V with a 5 ohm load; the settings the window sends
// along with a knob or keypad value: 9 V and 3 A.
constexpr char kConfig[] =
    "[Config]\nSpeed=400\nPort=Com1\nPower_Add=0\nLast_Vol=9000\nLast_Cur=3000\n";

class ControlsEndToEnd : public console_window::SupplySimWindowFixture {
protected:
    void SetUp() override {
        MakeProgramFolder(kConfig);
        supply_sim::Options options;
        options.loadOhms = 5;
        options.volSetMv = 5000;
        options.curSetMa = 2000;
        StartSupplySim(options);
        if (HasFatalFailure()) {
            return;
        }
        CreateForm(PORTIX_PATH);
        form_->show();
        Serve();
        ASSERT_TRUE(form_->PortTestPassed);
        ASSERT_TRUE(boxes_.boxes.isEmpty()) << boxes_.boxes.join(" | ").toStdString();
        form_->btnRunClick();
        // The first show's hand-back to the front panel has gone out and
        // replies arrive.
        ASSERT_TRUE(WaitUntil([&] { return !form_->ModeCommandPending && !form_->LinkLost; }));
    }
    std::vector<supply_sim::Frame> Received(std::uint8_t command) const {
        std::vector<supply_sim::Frame> out;
        for (const auto& r : sim_->Frames()) {
            if (r.frame[2] == command) {
                out.push_back(r.frame);
            }
        }
        return out;
    }
    // Waits until `count` frames of `command` have arrived; true when exactly
    // that many came.
    bool WaitFrames(std::uint8_t command, std::size_t count) const {
        WaitUntil([&] { return Received(command).size() >= count; });
        return Received(command).size() == count;
    }
    static bool SamePicture(const TImage* a, const TImage* b) {
        return a->Picture().toImage() == b->Picture().toImage();
    }
};

TEST_F(ControlsEndToEnd, VoltageKnobTurnedTo12VoltsAndReleasedSetsTheSupply) {
    // A release within 3 s of the window's creation is dropped.
    ASSERT_TRUE(
        WaitUntil([&] { return plat::GetTickCount() - form_->LastKnobSendTick > 3100; }, 10000));
    QAbstractSlider* knob = form_->KnobVol;
    ASSERT_EQ(knob->maximum(), 180);  // the 18 V supply at address 0
    ASSERT_TRUE(knob->isEnabled());

    // Through the lower half first: one jump from 0.1 V into the upper half
    // would be held at the bottom.
    std::chrono::steady_clock::time_point released;
    DragKnob(knob, {30, 60, 90, 120}, [&](int p) {
        EXPECT_EQ(knob->value(), p);
        EXPECT_EQ(form_->VolSetting, p * 100);
        released = std::chrono::steady_clock::now();
    });
    EXPECT_EQ(form_->VolValue->text(), " 12.0");
    EXPECT_EQ(Pair(form_->LedVolSettingH, form_->LedVolSettingL), "12|000");

    ASSERT_TRUE(WaitUntil([&] { return sim_->CurrentState().volSetMv == 12000; }));
    EXPECT_TRUE(WaitFrames(device::CMD_SET_VALUES, 3));
    // For the record: from the release to the supply taking the first frame.
    for (const auto& r : sim_->Frames()) {
        if (r.frame[2] == device::CMD_SET_VALUES) {
            RecordProperty("release_to_supply_us",
                           static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                r.at - released)
                                                .count()));
            break;
        }
    }
    EXPECT_EQ(sim_->CurrentState().curSetMa, 3000);

    // 12 V on 5 ohm: 2.4 A, 28.8 W.
    EXPECT_TRUE(WaitUntil([&] {
        return Pair(form_->LedVolReadH, form_->LedVolReadL) == "12|000" &&
               Pair(form_->LedCurReadH, form_->LedCurReadL) == "2|400" &&
               Pair(form_->LedPowerReadH, form_->LedPowerReadL) == "28|800";
    })) << Pair(form_->LedVolReadH, form_->LedVolReadL).toStdString();
    EXPECT_EQ(form_->MeterVol.Value, 12);
    EXPECT_TRUE(knob->isEnabled());
}

TEST_F(ControlsEndToEnd, KeypadOneAndAHalfAmpereOkSetsTheSupply) {
    const QString dot = form_->DecimalSep;
    for (QAbstractButton* key : {form_->BtnCur, form_->btnK[1], form_->btnKDot, form_->btnK[5]}) {
        QTest::mouseClick(key, Qt::LeftButton);
    }
    EXPECT_EQ(form_->LabelFlag->text(), "A");
    EXPECT_EQ(form_->LabelValue->text(), "1" + dot + "5");
    EXPECT_EQ(form_->CurSetting, 1500);
    ASSERT_TRUE(form_->btnKOk->isEnabled());
    QTest::mouseClick(form_->btnKOk, Qt::LeftButton);

    EXPECT_EQ(form_->CurValue->text(), "   1" + dot + "5");
    EXPECT_EQ(form_->KnobCur->value(), 15);
    EXPECT_EQ(Pair(form_->LedCurSettingH, form_->LedCurSettingL), "1|500");
    EXPECT_FALSE(form_->btnKOk->isEnabled());
    ASSERT_TRUE(WaitUntil([&] { return sim_->CurrentState().curSetMa == 1500; }));
    EXPECT_EQ(sim_->CurrentState().volSetMv, 9000u);
    EXPECT_TRUE(WaitFrames(device::CMD_SET_VALUES, 3));

    // 9 V on 5 ohm would draw 1.8 A: the supply holds 1.5 A at 7.5 V and
    // raises its current alarm.
    EXPECT_TRUE(WaitUntil([&] {
        return Pair(form_->LedCurReadH, form_->LedCurReadL) == "1|500" &&
               Pair(form_->LedVolReadH, form_->LedVolReadL) == "7|500" && form_->CurAlarmShown;
    }));
    EXPECT_TRUE(SamePicture(form_->AlarmCur, form_->FlagRed));
}

TEST_F(ControlsEndToEnd, SwitchesAndModeBoxReachTheSupplyAndTheLampsFollow) {
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* control;
        const char* output;
        std::uint8_t mode;
        bool outputOn;
        const char* voltage;     // read-out once the supply follows
        bool switchLampChanges;  // the output lamp keeps its design picture until switched
    };
    const Step steps[] = {
        {"PC control switch", [&] { QTest::mouseClick(form_->btnPowerControl, Qt::LeftButton); },
         "PC", "Off", device::MODE_PC_OUTPUT_OFF, false, "0|000", false},
        {"output switch", [&] { QTest::mouseClick(form_->btnPowerSwitch, Qt::LeftButton); }, "PC",
         "On", device::MODE_PC_OUTPUT_ON, true, "5|000", true},
        // The operator picks "Power Self", the box's last item, from the keyboard.
        {"mode box",
         [&] {
             form_->cbControl->setFocus();
             QTest::keyClick(form_->cbControl, Qt::Key_End);
         },
         "Self", "Off", device::MODE_FRONT_PANEL, true, "5|000", true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        sim_->ClearFrames();
        s.act();
        EXPECT_EQ(form_->LabelControl->text(), s.control);
        EXPECT_EQ(form_->LabelOnOff->text(), s.output);
        const bool pc = QString::fromLatin1(s.control) == "PC";
        const bool on = QString::fromLatin1(s.output) == "On";
        EXPECT_TRUE(SamePicture(form_->ImageControl, pc ? form_->ImageOn : form_->ImageOff));
        EXPECT_TRUE(SamePicture(form_->btnPowerControl, pc ? form_->PowerOn : form_->PowerOff));
        EXPECT_TRUE(SamePicture(form_->btnPowerSwitch, on ? form_->PowerOn : form_->PowerOff));
        if (s.switchLampChanges) {
            EXPECT_TRUE(SamePicture(form_->ImageSwitch, on ? form_->ImageOn : form_->ImageOff));
        }

        ASSERT_TRUE(WaitUntil([&] {
            const supply_sim::State st = sim_->CurrentState();
            return !form_->ModeCommandPending && st.mode == s.mode && st.pcControl == pc &&
                   st.outputOn == s.outputOn;
        }));
        ASSERT_TRUE(WaitFrames(device::CMD_SET_MODE, 3));
        for (const auto& f : Received(device::CMD_SET_MODE)) {
            EXPECT_EQ(f[3], s.mode);
        }
        EXPECT_TRUE(
            WaitUntil([&] { return Pair(form_->LedVolReadH, form_->LedVolReadL) == s.voltage; }));
        EXPECT_TRUE(form_->TimerSend->Enabled());
    }
}

}  // namespace
}  // namespace controls_test
