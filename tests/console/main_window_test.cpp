// The main window: its controls, its creation from the command line, its
// close, and the program's start-up order.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "box_watcher.h"
#include "bridge/qt_bridge.h"
#include "console_window.h"
#include "data/data_moddul_ado.h"
#include "device/portix_binding.h"
#include "form_power_mian.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "program.h"
#include "recording_prompter.h"
#include "serve.h"

namespace {

// A program folder of its own: the empty database, no Config.ini, and the
// fake link library (unless a test picks another).
class ProgramFolderFixture : public ::testing::Test {
protected:
    // Every test here loads the fake link library unless it sets another path, as the Program
    // tests do with PORTIX_PATH.
    void SetUp() override {
        ASSERT_TRUE(folder_.Ok());
        SetPortDllPath(FAKE_PORTIX_PATH);
    }

    void TearDown() override {
        // The data module is a global. std::exchange nulls it as it is deleted, so the next test
        // never sees a freed object.
        delete std::exchange(DataModdulADO, nullptr);
        SetPortDllPath({});
        // Some tests switch to the virtual clock; this restores the real one even when such a test
        // fails midway.
        plat::virtual_clock::UseReal();
    }

    void PlaceDatabase() { ASSERT_TRUE(folder_.PlaceDatabase()); }

    void OpenDatabase() {
        PlaceDatabase();
        // The module lives in the global DataModdulADO, and TearDown deletes it.
        DataModdulADO = new TDataModdulADO(folder_.Path());
        DataModdulADO->DataModuleCreate();
    }

    // Declared before prompter_, so the folder is made first and destroyed last.
    console_window::TempProgramFolder folder_;
    // The Program tests read its errors. Tests that want boxes on screen swap it out with
    // SetPrompter(nullptr) and later put back what that returned.
    RecordingPrompter prompter_;
};

using MainWindow = ProgramFolderFixture;

TEST_F(MainWindow, EveryControlCarriesItsNameAndDesignSize) {
    OpenDatabase();
    TFormPowerMian window({QStringLiteral("voltiq")});
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Voltiq(2020)v2.0"));
    // The design size; the minimum width is 10 pixels less.
    EXPECT_EQ(window.size(), QSize(817, 612));
    EXPECT_EQ(window.minimumWidth(), 807);

    struct Control {
        const char* name;
        QSize size;  // empty: any size
        const char* hint;
    };
    const Control controls[] = {
        {"btnRun", {44, 44}, "Start"},
        {"btnStop", {44, 44}, "Stop"},
        {"btnSetting", {44, 44}, "Setting"},
        {"btnConfig", {44, 44}, "Power Setting"},
        {"btnReport", {44, 44}, "Report"},
        {"btnClose", {44, 44}, "Quit"},
        {"btnUserLogin", {}, "Login"},
        {"btnUserLogout", {}, "Logout"},
        {"btnUserManage", {}, "User Manage"},
        {"Image1", {}, nullptr},
        {"Label8", {}, nullptr},
        {"Labelcommpy", {}, nullptr},
        {"Button1", {}, nullptr},
        {"ListBoxPower", {}, "Choose Power"},
        {"cbControl", {}, "Setting type  for power"},
        {"LabelControl", {}, nullptr},
        {"LabelOnOff", {}, nullptr},
        {"btnPowerControl", {40, 60}, nullptr},
        {"btnPowerSwitch", {40, 60}, nullptr},
        {"PowerOn", {40, 60}, nullptr},
        {"PowerOff", {40, 60}, nullptr},
        {"ImageControl", {24, 24}, nullptr},
        {"ImageSwitch", {24, 24}, nullptr},
        {"ImageOn", {24, 24}, nullptr},
        {"ImageOff", {24, 24}, nullptr},
        {"AlarmCur", {20, 20}, nullptr},
        {"AlarmPow", {20, 20}, nullptr},
        {"FlagRed", {20, 20}, nullptr},
        {"FlagBlue", {20, 20}, nullptr},
        {"PowerOk", {}, nullptr},
        {"PowerError", {}, nullptr},
        {"ImageRight", {14, 14}, nullptr},
        {"ImageError", {14, 14}, nullptr},
        {"ImageStop", {14, 14}, nullptr},
        {"PV1", {178, 62}, nullptr},
        {"MMBorderVol", {}, nullptr},
        {"MMBorderCur", {}, nullptr},
        {"MMBorderPow", {}, nullptr},
        {"KnobVol", {}, nullptr},
        {"KnobCur", {}, nullptr},
        {"VolValue", {}, nullptr},
        {"CurValue", {}, nullptr},
        {"ChartVol", {}, nullptr},
        {"ChartCur", {}, nullptr},
        {"LabelValue", {}, nullptr},
        {"LabelFlag", {}, nullptr},
        {"LabelMax", {}, nullptr},
        {"StatusBar1", {}, nullptr},
        {"OrvaneICON", {}, nullptr},
    };
    for (const Control& c : controls) {
        auto* widget = window.findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(widget, nullptr) << c.name;
        // An empty QSize in the table means only the name is checked, not the size.
        if (!c.size.isEmpty()) {
            EXPECT_EQ(widget->size(), c.size) << c.name;
        }
        if (c.hint != nullptr) {
            EXPECT_EQ(widget->toolTip(), QString::fromLatin1(c.hint)) << c.name;
        }
    }
    // Each name comes in an H and an L half, such as LedVolReadH and LedVolReadL: twelve widgets
    // in all.
    const char* pairs[] = {"LedVolRead",    "LedCurRead",    "LedPowerRead",
                           "LedVolSetting", "LedCurSetting", "LedPowerWrite"};
    for (const char* pair : pairs) {
        for (const char* half : {"H", "L"}) {
            const QString name = QString::fromLatin1(pair) + QString::fromLatin1(half);
            EXPECT_NE(window.findChild<QWidget*>(name), nullptr) << name.toStdString();
        }
    }
    const char* keys[] = {"btnK0",    "btnK1",    "btnK2",    "btnK3",     "btnK4",
                          "btnK5",    "btnK6",    "btnK7",    "btnK8",     "btnK9",
                          "btnKDot",  "btnVol",   "BtnCur",   "btnmV",     "btnmA",
                          "btnKMaxV", "btnKMaxA", "btnKBack", "btnKClear", "btnKOk"};
    for (const char* key : keys) {
        EXPECT_NE(window.findChild<QAbstractButton*>(QString::fromLatin1(key)), nullptr) << key;
    }
    // Builds the names LabelVol01 to LabelVol05 and LabelCur01 to LabelCur05.
    for (int i = 1; i <= 5; ++i) {
        for (const char* prefix : {"LabelVol0", "LabelCur0"}) {
            const QString name = QString::fromLatin1(prefix) + QString::number(i);
            EXPECT_NE(window.findChild<QLabel*>(name), nullptr) << name.toStdString();
        }
    }
    struct Item {
        const char* name;
        const char* caption;
    };
    const Item items[] = {{"Show1", "Show"},
                          {"Hide1", "Hide"},
                          {"Start", "Start Communicate"},
                          {"Stop", "Stop Communicate"},
                          {"About1", "About"},
                          {"CloseMenu", "Quit"}};
    for (const Item& item : items) {
        auto* action = window.findChild<QAction*>(QString::fromLatin1(item.name));
        ASSERT_NE(action, nullptr) << item.name;
        EXPECT_EQ(action->text(), QString::fromLatin1(item.caption)) << item.name;
    }
    // Compared exactly, so the trailing space of "Output On " is part of the expected text.
    const QStringList controlItems = {QStringLiteral("Output Off"), QStringLiteral("Output On "),
                                      QStringLiteral("PC Control"), QStringLiteral("Power Self")};
    ASSERT_EQ(window.cbControl->count(), controlItems.size());
    for (int i = 0; i < controlItems.size(); ++i) {
        EXPECT_EQ(window.cbControl->itemText(i), controlItems[i]);
    }
    const int widths[] = {150, 60, 50, 60, 60, 140, 114};
    ASSERT_EQ(window.StatusBar1->PanelCount(), 8);
    for (int i = 0; i < 7; ++i) {
        // Each panel's rectangle is 2 pixels narrower than its design width: panel 0, designed at
        // 150, measures 148.
        EXPECT_EQ(window.StatusBar1->PanelRect(i).width() + 2, widths[i]) << "panel " << i;
    }
    // The eighth panel takes whatever is left, at least 46.
    EXPECT_GE(window.StatusBar1->PanelRect(7).width() + 2, 46);
    window.close();
}

TEST_F(MainWindow, MinHidesTheWindowOnlyAsTheExactFirstArgument) {
    OpenDatabase();
    struct Case {
        QStringList arguments;
        bool hidden;
    };
    // Only an exact, case-sensitive "-Min" as the first argument hides the window. "-min", "-MIN"
    // and "-Min " do not, and "-Min" after another argument is ignored. Arguments after it don't
    // matter.
    const Case cases[] = {
        {{"voltiq"}, false},
        {{"voltiq", "-Min"}, true},
        {{"voltiq", "-Min", "x"}, true},
        {{"voltiq", "-min"}, false},
        {{"voltiq", "-MIN"}, false},
        {{"voltiq", "-Min "}, false},
        {{"voltiq", "x", "-Min"}, false},
    };
    for (const Case& c : cases) {
        TFormPowerMian window(c.arguments);
        const std::string label = c.arguments.join(' ').toStdString();
        EXPECT_EQ(window.TrayHidden, c.hidden) << label;
        // Show1 is usable only while hidden, Hide1 only while shown.
        EXPECT_EQ(window.Show1->isEnabled(), c.hidden) << label;
        EXPECT_EQ(window.Hide1->isEnabled(), !c.hidden) << label;
        window.close();
    }
}

TEST_F(MainWindow, CreationStartsTheLinkAndTheUserAsTheDesignSays) {
    OpenDatabase();
    TFormPowerMian window({QStringLiteral("voltiq")});
    EXPECT_NE(WM_LINK_NOTIFY, 0u);
    // Registering the same name again returns the same number, so this shows the window registered
    // "CommDLLPORTIX".
    EXPECT_EQ(WM_LINK_NOTIFY, plat::RegisterWindowMessage("CommDLLPORTIX"));
    EXPECT_NE(DllHandle, nullptr);
    // 99 comes from the fake library: creating the window loaded it, and the close below unloads
    // it.
    EXPECT_EQ(DllVersion, 99);
    EXPECT_EQ(window.UserName, QStringLiteral("Manager"));
    EXPECT_EQ(window.UserType, QStringLiteral("Manager"));
    // Index 2 of cbControl is "PC Control".
    EXPECT_EQ(window.cbControl->currentIndex(), 2);
    EXPECT_TRUE(window.LinkLost);
    EXPECT_TRUE(window.FirstShowPending);
    EXPECT_EQ(window.SaveInterval, 5000);
    EXPECT_EQ(window.PortName, QStringLiteral("Com1"));
    // With no Config.ini at all the baud is 38400. A file whose keys cannot be read gives 9600, as
    // the huge-file test shows.
    EXPECT_EQ(window.ConfiguredBaud, 38400);
    EXPECT_EQ(window.Labelcommpy->text(), QStringLiteral("ORVANE ELECTRONIC  "));
    window.close();
    EXPECT_EQ(DllHandle, nullptr);
}

TEST_F(MainWindow, CloseWithoutConfigIniWritesTheElevenKeysInOrder) {
    OpenDatabase();
    {
        // The inner block destroys the window before the file is read.
        TFormPowerMian window({QStringLiteral("voltiq")});
        window.close();
    }
    // Splitting on \r?\n accepts CRLF or LF lines and drops empty pieces, so 12 lines are
    // expected: the section header and the eleven keys.
    const QStringList lines =
        folder_.ConfigText().split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), QStringLiteral("[Config]"));
    const QStringList keys = {"Speed",    "Port",     "Baud",      "Power_Add",
                              "Last_Vol", "Last_Cur", "Last_Pow",  "Vol_Max",
                              "Cur_Max",  "Pow_Max",  "Use800X600"};
    ASSERT_EQ(lines.size(), keys.size() + 1) << folder_.ConfigText().toStdString();
    for (int i = 0; i < keys.size(); ++i) {
        EXPECT_TRUE(lines[i + 1].startsWith(keys[i] + QLatin1Char('=')))
            << lines[i + 1].toStdString();
    }
    // lines[i + 1] holds keys[i]: lines[2] is Port, lines[3] Baud, lines[5] Last_Vol, lines[6]
    // Last_Cur and lines[11] Use800X600.
    EXPECT_EQ(lines[2], QStringLiteral("Port=Com1"));
    EXPECT_EQ(lines[3], QStringLiteral("Baud=38400"));
    EXPECT_EQ(lines[5], QStringLiteral("Last_Vol=100"));
    EXPECT_EQ(lines[6], QStringLiteral("Last_Cur=0"));
    EXPECT_EQ(lines[11], QStringLiteral("Use800X600=0"));
}

// Counts the opens of one file from the moment it is made. Closes are watched too: the
// kernel folds repeated events that nobody has read yet into one, and an open then a close
// never repeat.
class OpenCounter {
public:
    // fd_ is declared before watching_, so it is set first, which adding the watch needs. Any
    // failure leaves Watching() false.
    explicit OpenCounter(const QString& path)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          watching_(fd_ >= 0 && ::inotify_add_watch(fd_, QFile::encodeName(path).constData(),
                                                    IN_OPEN | IN_CLOSE) >= 0) {}
    ~OpenCounter() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;

    bool Watching() const { return watching_; }
    // The opens since the last call.
    int Take() {
        int opens = 0;
        // A read returns whole events, each followed by its name. The buffer is aligned for the
        // event struct it is read as.
        alignas(inotify_event) char buffer[4096];
        ssize_t got = 0;
        // The descriptor is non-blocking: read fails with EAGAIN once the queue is empty, which
        // ends the loop.
        while ((got = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // Only opens count; closes are read just to take them off the queue.
                opens += (event->mask & IN_OPEN) != 0 ? 1 : 0;
                // Steps past the event and the name after it. For a watch on the file itself the
                // name is empty and len is 0.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return opens;
    }

private:
    int fd_;
    bool watching_;
};

// The creation's steps take their keys from one reading of Config.ini; the first show
// reads it once more, for the link settings.
TEST_F(MainWindow, CreationReadsConfigIniOnce) {
    OpenDatabase();
    // Two keys the creation reads: Vol_Max sets the voltage meter's top, logoname sets the company
    // label.
    folder_.WriteConfig("[Config]\r\nVol_Max=50\r\nUse800X600=0\r\n[LOGO]\r\nlogoname=ACME\r\n");
    // The watch starts after the file is written, so the write's own open is not counted.
    OpenCounter opens(folder_.FilePath(QStringLiteral("Config.ini")));
    ASSERT_TRUE(opens.Watching());
    TFormPowerMian window({QStringLiteral("voltiq")});
    EXPECT_EQ(window.MeterVol.MaxValue, 50);
    EXPECT_EQ(window.Labelcommpy->text(), QStringLiteral("ACME"));
    // One open during creation, shared by all of its steps.
    EXPECT_EQ(opens.Take(), 1);
    window.show();
    // Stops here if the first show did not run, since the next count checks the show's own read.
    ASSERT_FALSE(window.FirstShowPending);
    EXPECT_EQ(opens.Take(), 1);
    window.close();
}

// A Config.ini of 50 MB of random bytes whose start holds keys as a settings file would:
// the window is created and shown on the readers' defaults, and its close leaves the file
// as it was, every byte and its time.
TEST_F(MainWindow, AHugeConfigIniIsNeitherReadNorWrittenOver) {
    OpenDatabase();
    QByteArray bytes =
        "[Config]\r\nSpeed=250\r\nPort=COM7\r\nBaud=19200\r\nVol_Max=50\r\n"
        "[LOGO]\r\nlogoname=ACME\r\n";
    // Where the readable keys end and the random bytes begin.
    const qsizetype keys = bytes.size();
    // 50 MiB, 52428800 bytes in all.
    bytes.resize(50 * 1024 * 1024);
    // A fixed seed gives the same bytes on every run.
    std::mt19937_64 random(30);
    // Fills whole 8-byte words only, so a tail of fewer than 8 bytes is left untouched by the
    // loop.
    for (qsizetype i = keys; i + 8 <= bytes.size(); i += 8) {
        const std::uint64_t word = random();
        std::memcpy(bytes.data() + i, &word, sizeof word);
    }
    const QString path = folder_.FilePath(QStringLiteral("Config.ini"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // Taken now so the test can show the close leaves the file's time alone.
    const QDateTime written = QFileInfo(path).lastModified();
    {
        TFormPowerMian window({QStringLiteral("voltiq")});
        window.show();
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(window.FirstShowPending);
        EXPECT_EQ(window.Labelcommpy->text(), QStringLiteral("ORVANE ELECTRONIC  "));
        // 36, not the file's 50: none of the file's keys are read.
        EXPECT_EQ(window.MeterVol.MaxValue, 36);
        EXPECT_EQ(window.PortName, QStringLiteral("Com1"));
        EXPECT_EQ(window.ConfiguredBaud, 9600);  // the file is there; its keys read as missing
        EXPECT_EQ(window.TimerSend->Interval(), 400u);
        window.close();
        EXPECT_TRUE(window.Closed());
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Byte for byte: nothing of the close's settings write reached this file.
    EXPECT_TRUE(file.readAll() == bytes) << "Config.ini was written over";
    EXPECT_EQ(QFileInfo(path).lastModified(), written);
}

// A close asked for while a handler waits is carried out once the handler
// has returned; after it no timer runs and the library is gone.
TEST_F(MainWindow, ACloseDuringAWaitIsDeferredAndLeavesNothingRunning) {
    OpenDatabase();
    // Time moves only when the test advances it, so WaitMs(100) ends exactly at the Advance(100)
    // below.
    plat::virtual_clock::Use();
    TFormPowerMian window({QStringLiteral("voltiq")});
    window.TimerSend->SetEnabled(true);
    window.TimerShowChart->SetEnabled(true);
    bool closingInsideWait = true;
    // Runs from inside WaitMs's nested loop, so the close is asked for during the wait.
    QTimer::singleShot(0, [&] {
        window.close();
        // Read right after close(): false shows the close was put off.
        closingInsideWait = window.Closing();
        plat::virtual_clock::Advance(100);
    });
    window.WaitMs(100);
    EXPECT_FALSE(closingInsideWait);
    EXPECT_FALSE(window.Closing());
    // The put-off close runs from the event loop once the wait has returned.
    ASSERT_TRUE(ServeUntil([&] { return window.Closing(); }));
    for (TWindowTimer* timer : {window.TimerSend, window.TimerShowChart}) {
        EXPECT_FALSE(timer->Enabled());
        // A closed window's timers stay off even when asked to start.
        timer->SetEnabled(true);
        EXPECT_FALSE(timer->Enabled());
    }
    EXPECT_EQ(DllHandle, nullptr);
    // Closing takes away each meter's panel.
    for (const TCHMeter* meter : {&window.MeterVol, &window.MeterCur, &window.MeterPow}) {
        EXPECT_EQ(meter->Panel, nullptr);
    }
    // The clock moving on wakes nothing of the closed window.
    plat::virtual_clock::Advance(5000);
    // A short serve of the loop gives any timer woken by the advance a chance to run.
    ServeUntil([] { return false; }, 5);
    EXPECT_FALSE(window.isVisible());
}

// Once a close is asked for during a wait, no box waits for an answer: one
// raised while the close is pending gives its default answer at once.
TEST_F(MainWindow, BoxesRaisedWhileACloseIsPendingAnswerAtOnce) {
    OpenDatabase();
    plat::virtual_clock::Use();
    TFormPowerMian window({QStringLiteral("voltiq")});
    // Returns the recording prompter the fixture installed. With none installed, prompts become
    // real boxes the watcher would see.
    TPrompter* recording = SetPrompter(nullptr);  // the boxes on screen
    bool shown = false;
    const console_window::BoxWatcher watcher([&](QMessageBox& box) {
        shown = true;
        // Any box that does reach the screen is ended at once, and `shown` records it.
        box.done(0);
    });
    int prompted = -1;
    int own = -1;
    std::atomic<int> foreign{0};
    QTimer::singleShot(0, [&] {
        window.close();
        // The close is already pending, so this returns at once with mrNo.
        prompted = Prompter().MessageDlg(QStringLiteral("Go on?"), TMsgDlgType::Confirmation,
                                         mbYes | mbNo);
        own = plat::MessageBox(nullptr, "Own", "Application Error", plat::MB_OK);
        std::thread link([&] {
            foreign = plat::MessageBox(nullptr, "Foreign", "Application Error", plat::MB_YESNO);
        });
        // The foreign box is answered on the GUI thread, so the loop must be served before it can
        // give its answer.
        ServeUntil([&] { return foreign.load() != 0; });
        link.join();
        // Ends the window's WaitMs(100), letting the deferred close run.
        plat::virtual_clock::Advance(100);
    });
    window.WaitMs(100);
    SetPrompter(recording);
    // All three answers came without any box on screen.
    EXPECT_FALSE(shown);
    EXPECT_EQ(prompted, mrNo);
    EXPECT_EQ(own, plat::IDOK);
    EXPECT_EQ(foreign.load(), plat::IDNO);
    EXPECT_TRUE(ServeUntil([&] { return window.Closed(); }));
}

TEST_F(MainWindow, TerminateAndInterruptCloseTheWindowNormally) {
    OpenDatabase();
    InstallCloseSignals(*qApp);
    const QString config = folder_.FilePath(QStringLiteral("Config.ini"));
    for (const int signal : {SIGTERM, SIGINT}) {
        // Removed each round, so a Config.ini afterward shows that this round's close wrote it.
        QFile::remove(config);
        TFormPowerMian window({QStringLiteral("voltiq")});
        ASSERT_EQ(::raise(signal), 0);
        // Served until the window reports Closed, so the close goes through the event loop.
        ASSERT_TRUE(ServeUntil([&] { return window.Closed(); })) << signal;
        // The close sequence ran: settings written, library let go.
        EXPECT_TRUE(QFile::exists(config)) << signal;
        EXPECT_EQ(DllHandle, nullptr) << signal;
    }
}

// The program entry, with the splash cut short and the message loop
// replaced by a look at the window.
class ObservedProgram : public TProgram {
public:
    using TProgram::TProgram;
    // Each overridden step appends its name, giving the order in which Run calls them.
    std::vector<std::string> steps;
    bool dataModuleBeforeWindow = false;
    bool libraryBeforeShow = false;
    std::int32_t versionBeforeShow = 0;
    bool timerOnWithMeters = false;
    bool shown = false;

protected:
    void CreateDataModule() override {
        steps.push_back("data module");
        TProgram::CreateDataModule();
    }
    std::unique_ptr<TFormPowerMian> CreateMainWindow() override {
        steps.push_back("main window");
        // The window must find the data module already made.
        dataModuleBeforeWindow = DataModdulADO != nullptr;
        return TProgram::CreateMainWindow();
    }
    int RunMessageLoop(TFormPowerMian& window) override {
        steps.push_back("message loop");
        libraryBeforeShow = DllHandle != nullptr;
        versionBeforeShow = DllVersion;
        // Shown in place of a message loop, then closed at once, keeping what was seen for the
        // test.
        window.show();
        shown = window.isVisible() && !window.FirstShowPending;
        // False only when the chart timer is on while some meter has no panel.
        timerOnWithMeters = !window.TimerShowChart->Enabled() ||
                            (window.MeterVol.Panel != nullptr && window.MeterCur.Panel != nullptr &&
                             window.MeterPow.Panel != nullptr);
        window.close();
        return 0;
    }
};

// The program entry with its real message loop; `script` runs from the
// loop's first turn.
class LoopProgram : public TProgram {
public:
    using TProgram::TProgram;
    std::function<void(TFormPowerMian&)> script;
    bool closedWhenLoopEnded = false;

protected:
    int RunMessageLoop(TFormPowerMian& window) override {
        // The window is the context, so the script is dropped if the window is gone before the
        // loop turns.
        QTimer::singleShot(0, &window, [this, &window] { script(window); });
        const int code = TProgram::RunMessageLoop(window);
        // Taken after the real loop ends: true shows the loop ended through the window's close.
        closedWhenLoopEnded = window.Closed();
        return code;
    }
};

using Program = ProgramFolderFixture;

TEST_F(Program, StartsTheDataModuleThenTheWindowWithTheLibraryLoaded) {
    PlaceDatabase();
    // The real link library, which reports version 105.
    SetPortDllPath(PORTIX_PATH);
    const std::int32_t expectedVersion = 105;
    ObservedProgram program(*qApp, {QStringLiteral("voltiq")});
    program.splashMs = 0;
    EXPECT_EQ(program.Run(), 0);
    EXPECT_EQ(program.steps,
              (std::vector<std::string>{"data module", "main window", "message loop"}));
    EXPECT_TRUE(program.dataModuleBeforeWindow);
    EXPECT_TRUE(program.libraryBeforeShow);
    EXPECT_EQ(program.versionBeforeShow, expectedVersion);
    EXPECT_TRUE(program.shown);
    // After Run, both the library and the data module are released.
    EXPECT_EQ(DllHandle, nullptr);
    EXPECT_EQ(DataModdulADO, nullptr);
    EXPECT_TRUE(prompter_.errors.isEmpty()) << prompter_.errors.join('\n').toStdString();
}

TEST_F(Program, ADatabaseThatCannotOpenIsReportedOnceAndTheProgramCarriesOn) {
    // No Table folder: the database cannot be opened.
    ObservedProgram program(*qApp, {QStringLiteral("voltiq")});
    program.splashMs = 0;
    EXPECT_EQ(program.Run(), 0);
    ASSERT_EQ(prompter_.errors.size(), 1) << prompter_.errors.join('\n').toStdString();
    // Compared as the exact text of the start-up error.
    EXPECT_EQ(prompter_.errors.first(), QStringLiteral("连接资料库失败！"));
    EXPECT_TRUE(program.shown);
    // The window still starts and shows, and the chart timer is never on without its meters.
    EXPECT_TRUE(program.timerOnWithMeters);
}

// The splash stays on top of every window: an error box of the start-up
// belongs to it, so that it is not hidden underneath.
TEST_F(Program, AStartupErrorBoxIsShownOverTheSplash) {
    // No Table folder: the database cannot be opened.
    TPrompter* recording = SetPrompter(nullptr);
    // With the prompter removed, boxes reach the screen. Only the first box is examined, and a
    // null owner marks it unseen. A missing or hidden parent is recorded as "none".
    QString owner;
    const console_window::BoxWatcher watcher([&](QMessageBox& box) {
        if (owner.isNull()) {
            QWidget* parent = box.parentWidget();
            owner = parent != nullptr && parent->isVisible() ? parent->objectName()
                                                             : QStringLiteral("none");
        }
        box.done(0);
    });
    ObservedProgram program(*qApp, {QStringLiteral("voltiq")});
    program.splashMs = 0;
    EXPECT_EQ(program.Run(), 0);
    SetPrompter(recording);
    // FormCover is the splash's object name.
    EXPECT_EQ(owner, QStringLiteral("FormCover"));
}

// Hidden in the tray, the main window is no longer the last visible window:
// a parentless box that closes then must not end the program.
TEST_F(Program, ABoxClosingWhileTheWindowIsInTheTrayLeavesTheProgramRunning) {
    PlaceDatabase();
    // "-Min" starts the window hidden.
    LoopProgram program(*qApp, {QStringLiteral("voltiq"), QStringLiteral("-Min")});
    program.splashMs = 0;
    program.script = [](TFormPowerMian& window) {
        window.hide();
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"),
                        QStringLiteral("The device is gone"));
        box.show();
        // The box was the only visible window, and its close must not quit the loop.
        box.close();
        // Time for a quit the box might have caused to end the loop first.
        QTimer::singleShot(300, &window, [&window] { window.close(); });
    };
    EXPECT_EQ(program.Run(), 0);
    // Had the box ended the loop, the window would not have been closed yet.
    EXPECT_TRUE(program.closedWhenLoopEnded);
}

// A signal taken in before the main window exists still closes it, through
// the normal close, once the window runs.
TEST_F(Program, ASignalBeforeTheWindowExistsClosesItOnceItRuns) {
    PlaceDatabase();
    InstallCloseSignals(*qApp);
    // Raised before any window exists. The serving below takes the signal in, so the program has
    // to keep the request until the window runs.
    ASSERT_EQ(::raise(SIGTERM), 0);
    ServeUntil([] { return false; }, 5);
    LoopProgram program(*qApp, {QStringLiteral("voltiq")});
    program.splashMs = 0;
    // The guard's exit code 99 fails the Run() == 0 check if the request is lost.
    program.script = [](TFormPowerMian& window) {
        // A lost request would leave the loop running: end it as a failure.
        QTimer::singleShot(20000, &window, [] { QCoreApplication::exit(99); });
    };
    EXPECT_EQ(program.Run(), 0);
    EXPECT_TRUE(program.closedWhenLoopEnded);
    EXPECT_TRUE(QFile::exists(folder_.FilePath(QStringLiteral("Config.ini"))));
}

// A stop request (service stop, session logout) while a start-up box waits
// for OK ends the box and the program through its normal close, instead of
// waiting for someone to press OK until the sender kills the program.
TEST_F(Program, ASignalWhileAStartupBoxIsUpClosesTheProgramNormally) {
    InstallCloseSignals(*qApp);
    TPrompter* recording = SetPrompter(nullptr);
    struct Case {
        const char* what;
        std::function<void(const console_window::TempProgramFolder&)> spoil;
    };
    const Case cases[] = {
        {"no Table folder", [](const auto&) {}},
        {"the database path is a folder",
         [](const auto& folder) {
             // mkpath makes a directory with the database file's name.
             ASSERT_TRUE(QDir(folder.Path()).mkpath(QStringLiteral("Table/orvane2020.sdb")));
         }},
        {"a database without tables",
         [](const auto& folder) {
             ASSERT_TRUE(QDir(folder.Path()).mkpath(QStringLiteral("Table")));
             // A zero-byte file stands where the database should be.
             QFile empty(folder.FilePath(QStringLiteral("Table/orvane2020.sdb")));
             ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
         }},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh folder, so one case's spoiling does not carry over.
        console_window::TempProgramFolder folder;
        c.spoil(folder);
        QString boxText;
        bool answeredByTest = false;
        console_window::BoxWatcher watcher([&](QMessageBox& box) {
            // Only the first box is handled, so the signal is raised once per case.
            if (!boxText.isNull()) {
                return;
            }
            // SIGTERM is raised from inside the box's own loop. The 5000 ms fallback has the box
            // as context, so it is dropped if the signal ends the box first.
            boxText = box.text();
            ::raise(SIGTERM);
            // A box still up long after the signal is answered here, so
            // the fault fails the test instead of hanging it.
            QTimer::singleShot(5000, &box, [shown = &box, &answeredByTest] {
                // Reached only if the box was still up 5 s after the signal.
                answeredByTest = true;
                shown->done(0);
            });
        });
        LoopProgram program(*qApp, {QStringLiteral("voltiq")});
        program.splashMs = 0;
        program.script = [](TFormPowerMian& window) {
            QTimer::singleShot(20000, &window, [] { QCoreApplication::exit(99); });
        };
        EXPECT_EQ(program.Run(), 0) << c.what;
        // Stops watching before the checks and before the next case's program.
        watcher.Stop();
        EXPECT_FALSE(boxText.isNull()) << c.what;
        EXPECT_FALSE(answeredByTest) << c.what;
        EXPECT_TRUE(program.closedWhenLoopEnded) << c.what;
        // The normal close wrote the settings into this case's folder.
        EXPECT_TRUE(QFile::exists(folder.FilePath(QStringLiteral("Config.ini")))) << c.what;
    }
    SetPrompter(recording);
}

}  // namespace
