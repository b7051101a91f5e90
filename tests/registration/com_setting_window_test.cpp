// The communication settings window offscreen: what its show fills in, the
// port test on a pseudo-terminal and on a port that is missing, OK and its
// writes, refused OKs and Cancel, which leave Config.ini as it was.
#include <pty.h>
#include <unistd.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <filesystem>

#include "console_window.h"
#include "dialogs/registration/com_setting_rules.h"
#include "dialogs/registration/form_com_setting.h"
#include "dialogs/registration/power_cfg_rules.h"
#include "fifo_watch.h"
#include "platform/serial.h"
#include "scripted_prompter.h"

namespace {

constexpr char kConfig[] =
    "; kept as written\r\n[Config]\r\nSpeed=30\r\nPort=COM2\r\nBaud=19200\r\nPower_Add=9\r\n"
    "Last_Vol=100\r\n";

class ComSettingWindow : public console_window::MainWindowFixture {
protected:
    void SetUp() override {
        MakeProgramFolder(kConfig);
        ASSERT_TRUE(
            data_->InsertPowerCfg(dialogs::registration::RowFromFields("QRM-3603", 1, 3, 36, 108)));
        // COM1 is a pseudo-terminal; COM2's device is gone.
        const std::filesystem::path ports = folder_.FsPath() / "ports";
        std::filesystem::create_directories(ports);
        char name[64] = {};
        ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
        std::filesystem::create_symlink(name, ports / "COM1");
        std::filesystem::create_symlink("/nonexistent/tty", ports / "COM2");
        ::setenv("PORTIX_PORTS_DIR", ports.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("PORTIX_PORTS_DIR");
        ::close(slave_);
        ::close(master_);
        MainWindowFixture::TearDown();
    }
    std::unique_ptr<dialogs::registration::TFormComSetting> Open(const QString& supplyText = {},
                                                                 int pollInterval = 400) {
        auto w = std::make_unique<dialogs::registration::TFormComSetting>(
            *data_, prompter_,
            dialogs::registration::ComSettingContext{folder_.Path(), supplyText, pollInterval});
        w->show();
        Serve();
        return w;
    }
    QByteArray ConfigBytes() const {
        QFile f(folder_.FilePath("Config.ini"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    int master_ = -1;
    int slave_ = -1;
    ScriptedPrompter prompter_;
};

TEST_F(ComSettingWindow, ShowFillsTheFieldsWithoutAPortTest) {
    struct Case {
        const char* supplyText;
        int address;
    };
    // A registered supply gives its address; any other name keeps Power_Add.
    const Case cases[] = {{"", 9}, {"QRM-3603", 1}, {"Not Exist", 9}, {"qrm-3603", 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.supplyText);
        auto w = Open(c.supplyText, 600);
        EXPECT_EQ(w->windowTitle(), "Setting ...");
        EXPECT_EQ(w->PageControl->currentWidget(), w->Page1);
        EXPECT_EQ(w->cbCom->currentText(), "COM2");  // a port that would fail its test
        EXPECT_EQ(w->cbCom->count(), 16);
        EXPECT_EQ(w->cbBaud->currentText(), "19200");
        EXPECT_EQ(w->Edit1->value(), c.address);
        EXPECT_EQ(w->seSave->value(), 600);  // the poll interval in use, not Speed
        EXPECT_EQ(w->Label3->text(), "Poll interval (ms):");
        EXPECT_TRUE(w->btnOk->isEnabled());
    }
    EXPECT_TRUE(prompter_.boxes.isEmpty());

    QFile::remove(folder_.FilePath("Config.ini"));
    auto w = Open("QRM-3603");
    EXPECT_EQ(w->cbCom->currentText(), "");
    EXPECT_EQ(w->cbBaud->currentText(), "38400");
    EXPECT_EQ(w->Edit1->value(), 0);
    EXPECT_EQ(w->seSave->value(), 400);
}

TEST_F(ComSettingWindow, ChoosingAPortTestsItAtOnce) {
    auto w = Open();
    w->cbCom->setCurrentText("COM1");
    EXPECT_TRUE(prompter_.boxes.isEmpty());
    EXPECT_TRUE(w->btnOk->isEnabled());
    // The test closed the port again: it opens now.
    const plat::HANDLE h = plat::CreateFile("COM1", plat::GENERIC_READ | plat::GENERIC_WRITE, 0,
                                            nullptr, plat::OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, plat::INVALID_HANDLE_VALUE);
    plat::CloseHandle(h);

    w->cbCom->setCurrentIndex(1);  // COM2
    EXPECT_EQ(prompter_.boxes, QStringList{"Failed to Open:COM2"});
    EXPECT_FALSE(w->btnOk->isEnabled());
    w->Edit1->setValue(4);  // another change offers OK again
    EXPECT_TRUE(w->btnOk->isEnabled());

    prompter_.boxes.clear();
    w->cbBaud->setCurrentText("fast");
    w->cbCom->setCurrentText("COM1");  // a baud text that is no number fails the test
    EXPECT_EQ(prompter_.boxes, QStringList{"Failed to Open:COM1"});
}

TEST_F(ComSettingWindow, OkWritesTheFourKeysThenHandsTheValuesOver) {
    auto w = Open();
    int boxesWhenAccepted = -1;
    w->OnAccepted = [&](const dialogs::registration::ComSettingResult&) {
        boxesWhenAccepted = static_cast<int>(prompter_.boxes.size());
    };
    w->cbCom->setCurrentText("COM1 ");
    w->cbBaud->setCurrentText("9600");
    w->Edit1->setValue(5);
    w->seSave->setValue(250);
    prompter_.boxes.clear();  // the port test of "COM1 " failed; OK saves it anyway
    w->btnOk->click();

    EXPECT_EQ(boxesWhenAccepted, 0);
    EXPECT_EQ(prompter_.boxes, QStringList{"Setting Successful!"});
    EXPECT_EQ(w->result(), mrOk);
    ASSERT_TRUE(w->Result().has_value());
    EXPECT_EQ(w->Result()->portName, "COM1 ");
    EXPECT_EQ(w->Result()->baud, 9600);
    EXPECT_EQ(w->Result()->fields.powerAdd, 5);
    EXPECT_EQ(ConfigBytes(),
              "; kept as written\r\n[Config]\r\nSpeed=250\r\nPort=COM1 \r\nBaud=9600\r\n"
              "Power_Add=5\r\nLast_Vol=100\r\n");
}

// Typed values out of range stay as typed, every digit, when the field is
// left; OK refuses them by name and writes nothing. A field that dropped
// the last keystroke would turn 300 into a valid address 30 and save it.
TEST_F(ComSettingWindow, TypedValuesOutOfRangeAreRefusedAsTyped) {
    const QByteArray before = ConfigBytes();
    struct Case {
        const char* field;
        const char* typed;
        QString box;
    };
    const Case cases[] = {
        {"Edit1", "300", dialogs::registration::kAddressRange},
        {"Edit1", "-1", dialogs::registration::kAddressRange},
        {"Edit1", "2550", dialogs::registration::kAddressRange},
        {"seSave", "0", dialogs::registration::kIntervalRange},
        {"seSave", "150", dialogs::registration::kIntervalRange},
        {"seSave", "1500", dialogs::registration::kIntervalRange},
        {"seSave", "10000", dialogs::registration::kIntervalRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        auto w = Open();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        w->cbCom->setCurrentText("COM1");
        prompter_.boxes.clear();
        QSpinBox* field = w->findChild<QSpinBox*>(c.field);
        ASSERT_NE(field, nullptr);
        w->PageControl->setCurrentWidget(field->parentWidget());
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, c.typed);
        QTest::keyClick(field, Qt::Key_Tab);  // the field is left
        EXPECT_EQ(field->text(), c.typed);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);  // Enter presses OK
        EXPECT_EQ(prompter_.boxes, QStringList{c.box});
        EXPECT_EQ(field->text(), c.typed);
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(w->Result().has_value());
        EXPECT_EQ(ConfigBytes(), before);
    }
}

// A FIFO in place of Config.ini: the window opens at once on its design
// values and OK says the file cannot be written, leaving the FIFO be.
TEST_F(ComSettingWindow, AFifoInPlaceOfConfigIsNeitherWaitedOnNorWritten) {
    const std::string config = folder_.FilePath("Config.ini").toStdString();
    ASSERT_TRUE(QFile::remove(folder_.FilePath("Config.ini")));
    ASSERT_TRUE(fifo_watch::MakeFifo(config));
    fifo_watch::BlockWatch watch(config, std::chrono::seconds(5));
    auto w = Open();
    w->cbCom->setCurrentText("COM1");
    prompter_.boxes.clear();
    w->btnOk->click();
    watch.Done();
    EXPECT_FALSE(watch.Blocked()) << "the window waited on the FIFO";
    EXPECT_EQ(prompter_.boxes, QStringList{"Failed to write Config.ini"});
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(std::filesystem::is_fifo(config));
}

TEST_F(ComSettingWindow, RefusedOkAndCancelLeaveConfigAsItWas) {
    const QByteArray before = ConfigBytes();
    struct Case {
        const char* port;
        const char* baud;
        QString box;
    };
    const Case cases[] = {{"   ", "9600", dialogs::registration::kSelectPortError},
                          {"COM1", "96OO", dialogs::registration::kBaudNotWhole}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        prompter_.boxes.clear();
        auto w = Open();
        w->cbBaud->setCurrentText(c.baud);
        w->cbCom->setCurrentText(c.port);
        prompter_.boxes.clear();
        w->btnOk->setEnabled(true);
        w->btnOk->click();
        EXPECT_EQ(prompter_.boxes, QStringList{c.box});
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(w->Result().has_value());
        EXPECT_EQ(ConfigBytes(), before);
    }

    auto w = Open();
    w->cbCom->setCurrentText("COM1");
    w->Edit1->setValue(7);
    w->btnClose->click();
    EXPECT_EQ(w->result(), mrCancel);
    EXPECT_FALSE(w->Result().has_value());
    EXPECT_EQ(ConfigBytes(), before);
}

}  // namespace
