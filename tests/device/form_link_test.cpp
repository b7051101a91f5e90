// The main window's poll cycle, replies, link watch, commands and supply
// selection, on the virtual clock, with a link library that records what it
// is asked to write.
#include <dlfcn.h>

#include <QAbstractSlider>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "bridge/nested_wait.h"
#include "console_window.h"
#include "device/command_flow.h"
#include "device/frames.h"
#include "dialogs/registration/form_com_setting.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "scripted_prompter.h"
#include "supply_sim.h"
#include "widgets/timage.h"

namespace {

using Kind = RecordedCall::Kind;
constexpr char kConfig[] = "[Config]\nSpeed=400\nPort=Com1\nPower_Add=0\n";

class FormLinkTest : public console_window::RecordingWindowFixture {
protected:
    void SetUp() override { MakeProgramFolder(kConfig); }
    int PowerDataRows() {
        QSqlQuery q(data_->ASQLite3DB1());
        q.exec(QStringLiteral("select count(*) from PowerData"));
        return q.next() ? q.value(0).toInt() : -1;
    }
    std::vector<RecordedCall> Writes(std::uint8_t command) const {
        std::vector<RecordedCall> out;
        for (const RecordedCall& c : link_->calls) {
            if (c.kind == Kind::Write && c.bytes.size() == 26 && c.bytes[2] == command) {
                out.push_back(c);
            }
        }
        return out;
    }
    std::size_t IndexOf(Kind kind) const {
        const auto it = std::find_if(link_->calls.begin(), link_->calls.end(),
                                     [&](const RecordedCall& c) { return c.kind == kind; });
        return static_cast<std::size_t>(it - link_->calls.begin());
    }
    QString Panel(int i) const { return form_->StatusBar1->PanelText(i); }
    // The measured values' read-outs, whole units and thousandths.
    QStringList ReadOuts() const {
        QStringList texts;
        for (const QWidget* led :
             {form_->LedVolReadH, form_->LedVolReadL, form_->LedCurReadH, form_->LedCurReadL,
              form_->LedPowerReadH, form_->LedPowerReadL}) {
            texts << led->property("text").toString();
        }
        return texts;
    }
    // A supply picked in the combo, as the operator does it.
    void Pick(int index) {
        form_->ListBoxPower->setCurrentIndex(index);
        form_->ListBoxPowerClick();
    }
    // Polling with supply 0 under PC control; replies keep the link from
    // being lost meanwhile.
    void PollUnderPcControl() {
        form_->btnRunClick();
        Run(800);
        Reply(0, {1200, 12000, 1440, 0x01});
        form_->btnPowerControlClick();
        Run(1300);
        Reply(0, {1200, 12000, 1440, 0x01});
    }
    // A close unloads the link library; its record must outlive that.
    using KeptRecord = std::unique_ptr<void, int (*)(void*)>;
    static KeptRecord KeepRecordAcrossClose() {
        return KeptRecord(dlopen(RECORDING_LINK_PATH, RTLD_NOW | RTLD_NOLOAD), dlclose);
    }
};

TEST_F(FormLinkTest, FirstShowTestsThePortThenStartPolls) {
    CreateOnRecordingLink();
    form_->show();
    Serve();
    ASSERT_EQ(link_->calls.size(), 2u);
    EXPECT_EQ(link_->calls[0].kind, Kind::Open);
    EXPECT_EQ(link_->calls[0].bytes, (std::vector<std::uint8_t>{1, 96, 0, 8, 1}));
    EXPECT_EQ(link_->calls[1].kind, Kind::Close);
    EXPECT_TRUE(boxes_.boxes.isEmpty());
    EXPECT_TRUE(data_->UserExists("Manager"));
    EXPECT_TRUE(data_->UserExists("Lowest"));
    EXPECT_TRUE(form_->PortTestPassed);
    EXPECT_TRUE(form_->btnRun->isEnabled());
    EXPECT_EQ(Panel(PANEL_SUPPLY), "Power: QRM-1805");
    EXPECT_EQ(Panel(PANEL_ADDRESS), "Add:   0");
    EXPECT_EQ(Panel(PANEL_VOL_LIMIT), "V:  18");
    EXPECT_EQ(Panel(PANEL_CUR_LIMIT), "A:  6.0");
    EXPECT_EQ(Panel(PANEL_POW_LIMIT), "W:108.0");

    // The front-panel command's three ticks pass on the link the test
    // closed again: nothing is written to it.
    Run(1300);
    EXPECT_FALSE(form_->ModeCommandPending);
    EXPECT_EQ(link_->calls.size(), 2u);

    link_->calls.clear();
    form_->btnRunClick();
    const std::uint32_t start = plat::GetTickCount();
    Run(1200);
    EXPECT_EQ(link_->calls.front().kind, Kind::Open);
    const auto polls = Writes(device::CMD_POLL);
    ASSERT_EQ(polls.size(), 3u);
    const device::Frame expected = device::PollFrame(
        0, form_->KnobVol->value(), form_->KnobCur->value(), device::ControlByte(3, true, false));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), polls[0].bytes.begin()));
    for (std::size_t i = 0; i < polls.size(); ++i) {
        EXPECT_EQ(polls[i].tick - start, 400u * (i + 1));
    }
    EXPECT_TRUE(Panel(PANEL_LINK).startsWith("Sending"));
    EXPECT_FALSE(form_->btnRun->isEnabled());
    EXPECT_TRUE(form_->btnStop->isEnabled());
}

TEST_F(FormLinkTest, RepliesAreCheckedBeforeTheyChangeAnything) {
    CreateOnRecordingLink();
    ShowAndSettle();
    form_->btnRunClick();
    Run(400);
    Reply(0, {1000, 10000, 1000, 0});
    const plat::DWORD firstReply = form_->LastReplyTick;
    Run(400);

    struct Bad {
        const char* what;
        void (*spoil)(supply_sim::Frame&);
        std::uint16_t length;
    };
    const Bad bad[] = {
        {"too short", [](supply_sim::Frame&) {}, 25},
        {"wrong start", [](supply_sim::Frame& f) { f[0] = 0xAB; }, 26},
        {"wrong address",
         [](supply_sim::Frame& f) {
             f[1] = 1;
             f[25] = supply_sim::Checksum(f.data());
         },
         26},
        {"wrong sum", [](supply_sim::Frame& f) { f[25] ^= 0x10; }, 26},
        {"wrong command",
         [](supply_sim::Frame& f) {
             f[2] = 0x80;
             f[25] = supply_sim::Checksum(f.data());
         },
         26},
    };
    for (const Bad& b : bad) {
        supply_sim::Frame f = supply_sim::ReplyFrame(0, {2345, 23456, 5000, 0x06});
        b.spoil(f);
        const THistory volBefore = form_->VolHistory;
        const QString rowTime = form_->Measurement.uDateTime;
        const QString panelBefore = Panel(PANEL_LINK);
        const QStringList readOutsBefore = ReadOuts();
        form_->HandleReply(f.data(), b.length);
        EXPECT_EQ(ReadOuts(), readOutsBefore) << b.what;
        EXPECT_NE(Panel(PANEL_LINK), panelBefore) << b.what;
        EXPECT_TRUE(Panel(PANEL_LINK).startsWith("Receiving")) << b.what;
        EXPECT_EQ(form_->LastReplyTick, firstReply) << b.what;
        EXPECT_EQ(form_->VolHistory, volBefore) << b.what;
        EXPECT_EQ(form_->MeterVol.Value, 10) << b.what;
        EXPECT_EQ(form_->Measurement.uDateTime, rowTime) << b.what;
        EXPECT_FALSE(form_->CurAlarmShown) << b.what;
    }

    // A good reply, through the notification message.
    Reply(0, {1234, 12345, 1523, 0x02});
    EXPECT_EQ(form_->LastReplyTick, plat::GetTickCount());
    EXPECT_EQ(form_->VolHistory[HISTORY_LENGTH - 1], 12345);
    EXPECT_EQ(form_->VolHistory[HISTORY_LENGTH - 2], 10000);
    EXPECT_EQ(form_->CurHistory[HISTORY_LENGTH - 1], 1234);
    EXPECT_EQ(form_->MeterVol.Value, 12);
    EXPECT_EQ(form_->MeterCur.Value, 12);
    EXPECT_EQ(form_->MeterPow.Value, 15);
    EXPECT_DOUBLE_EQ(form_->Measurement.iVoltage, 12.345);
    EXPECT_DOUBLE_EQ(form_->Measurement.iCurrent, 1.234);
    EXPECT_DOUBLE_EQ(form_->Measurement.iPower, 12.345 * 1.234);
    EXPECT_EQ(form_->Measurement.PowerName, "QRM-1805");
    EXPECT_TRUE(form_->CurAlarmShown);
    EXPECT_EQ(form_->AlarmCur->Picture().toImage(), form_->FlagRed->Picture().toImage());
    Reply(0, {1234, 12345, 1523, 0x00});
    EXPECT_FALSE(form_->CurAlarmShown);
    EXPECT_EQ(form_->AlarmCur->Picture().toImage(), form_->FlagBlue->Picture().toImage());
}

TEST_F(FormLinkTest, MeasurementRowsEvery5200msAtSpeed400) {
    CreateOnRecordingLink();
    ShowAndSettle();
    form_->btnRunClick();
    std::vector<plat::DWORD> saves;
    for (int i = 0; i < 40; ++i) {
        Run(400);
        Reply(0, {1200, 12000, 1440, 0x01});
        if (saves.empty() || saves.back() != form_->LastSaveTick) {
            saves.push_back(form_->LastSaveTick);
        }
    }
    ASSERT_GE(saves.size(), 3u);
    for (std::size_t i = 2; i < saves.size(); ++i) {
        EXPECT_EQ(saves[i] - saves[i - 1], 5200u);
    }
    EXPECT_EQ(PowerDataRows(), static_cast<int>(saves.size()) - 1);
    QSqlQuery q(data_->ASQLite3DB1());
    q.exec("select PowerName, PowerAdd, iVoltage, iCurrent, iPower from PowerData");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "QRM-1805");
    EXPECT_EQ(q.value(1).toInt(), 0);
    EXPECT_DOUBLE_EQ(q.value(2).toDouble(), 12.0);
    EXPECT_DOUBLE_EQ(q.value(3).toDouble(), 1.2);
    EXPECT_DOUBLE_EQ(q.value(4).toDouble(), 14.4);
}

TEST_F(FormLinkTest, LostLinkHandsPcControlBackAlsoWhenHidden) {
    CreateOnRecordingLink();
    ShowAndSettle();
    form_->btnRunClick();
    // Until a reply comes the link counts as lost, which would undo PC control.
    Reply(0, {1200, 12000, 1440, 0x01});
    form_->btnPowerControlClick();
    ASSERT_EQ(form_->LabelControl->text(), "PC");
    Run(1600);
    Reply(0, {1200, 12000, 1440, 0x08});
    const plat::DWORD last = plat::GetTickCount();
    form_->TrayHidden = true;
    form_->hide();
    link_->calls.clear();

    Run(3000);
    EXPECT_FALSE(form_->LinkLost);
    EXPECT_TRUE(form_->ImageError->isHidden());
    Run(400);
    EXPECT_TRUE(form_->LinkLost);
    EXPECT_FALSE(form_->ImageError->isHidden());
    EXPECT_TRUE(form_->ImageRight->isHidden());
    EXPECT_FALSE(form_->PowerError->isHidden());
    EXPECT_TRUE(form_->PowerOk->isHidden());
    EXPECT_EQ(form_->LabelControl->text(), "Self");
    Run(1200);

    const auto modes = Writes(device::CMD_SET_MODE);
    ASSERT_EQ(modes.size(), 3u);
    for (const auto& m : modes) {
        EXPECT_EQ(m.bytes[3], device::MODE_FRONT_PANEL);
        EXPECT_GT(m.tick - last, 3000u);
    }
    for (const auto& p : Writes(device::CMD_POLL)) {
        EXPECT_TRUE(p.tick < modes.front().tick || p.tick > modes.back().tick);
    }
    EXPECT_FALSE(form_->isVisible());
}

TEST_F(FormLinkTest, StopSendsTheModeFramesBeforeClosing) {
    struct Case {
        const char* what;
        bool outputOn;
        bool displayTimerOff;   // the window was hidden to the tray
        bool hiddenDuringStop;  // ... while Stop waits for the last frames
    };
    const Case cases[] = {
        {"PC, output off", false, false, false},
        {"PC, output on", true, false, false},
        {"PC, display timer off", false, true, false},
        {"PC, hidden during the stop", false, false, true},
    };
    CreateOnRecordingLink();
    ShowAndSettle();
    for (const Case& c : cases) {
        form_->btnRunClick();
        Reply(0, {1200, 12000, 1440, 0x01});
        form_->btnPowerControlClick();
        if (c.outputOn) {
            form_->btnPowerSwitchClick();
        }
        Run(2000);
        if (c.displayTimerOff) {
            form_->TimerShowChart->SetEnabled(false);
        }
        link_->calls.clear();
        QTimer hide;
        const plat::DWORD stopAt = plat::GetTickCount();
        std::optional<plat::DWORD> hiddenAt;
        QObject::connect(&hide, &QTimer::timeout, [&] {
            // Past Stop's own 1000 ms wait, while frames are still to come:
            // inside the wait for the last of them.
            if (!hiddenAt && plat::GetTickCount() - stopAt > 1000 && form_->ModeCommandPending) {
                hiddenAt = plat::GetTickCount();
                form_->Hide1Click();
            }
        });
        if (c.hiddenDuringStop) {
            hide.start(0);
        }
        form_->btnStopClick();
        hide.stop();

        const std::size_t close = IndexOf(Kind::Close);
        ASSERT_LT(close, link_->calls.size()) << c.what;
        EXPECT_EQ(close, link_->calls.size() - 1) << c.what << ": nothing after the close";
        EXPECT_TRUE(Writes(device::CMD_POLL).empty()) << c.what;
        const auto modes = Writes(device::CMD_SET_MODE);
        ASSERT_FALSE(modes.empty()) << c.what;
        EXPECT_EQ(modes.back().bytes[3], device::MODE_FRONT_PANEL) << c.what;
        // The port keeps one waiting frame: the close leaves the last one time
        // to go out.
        EXPECT_GE(link_->calls[close].tick - modes.back().tick, device::REPEATED_COMMAND_GAP_MS)
            << c.what;
        if (!c.outputOn) {
            EXPECT_EQ(modes.size(), 3u) << c.what;
        }
        EXPECT_FALSE(form_->ModeCommandPending) << c.what;
        EXPECT_EQ(form_->LabelControl->text(), "Self") << c.what;
        EXPECT_EQ(form_->LabelOnOff->text(), "Off") << c.what;
        EXPECT_EQ(Panel(PANEL_LINK), "Stop ...") << c.what;
        EXPECT_FALSE(form_->TimerSend->Enabled()) << c.what;
        EXPECT_EQ(form_->TimerShowChart->Enabled(), !c.displayTimerOff && !c.hiddenDuringStop)
            << c.what;
        if (c.hiddenDuringStop) {
            ASSERT_TRUE(hiddenAt) << c.what << ": no frame left to hide before";
            EXPECT_GT(modes.back().tick, *hiddenAt) << c.what;
            form_->Show1Click();
        }
        form_->TimerShowChart->SetEnabled(true);
    }
}

// Hidden to the tray while a set-values command waits for a queued mode
// command: the display ticks go on until the mode command is out whole, and
// only then do the set-values frames follow.
TEST_F(FormLinkTest, HideWhileSetValuesWaitsForAModeCommandKeepsItsFrames) {
    CreateOnRecordingLink();
    ShowAndSettle();
    form_->btnRunClick();
    Run(800);
    link_->calls.clear();
    form_->cbControl->setCurrentIndex(3);
    form_->cbControlClick();
    bool hidden = false;
    QTimer hide;
    QObject::connect(&hide, &QTimer::timeout, [&] {
        if (!hidden && form_->Commands.Busy() && !Writes(device::CMD_SET_MODE).empty()) {
            hidden = true;
            form_->Hide1Click();
        }
    });
    hide.start(0);
    form_->btnK7Click(form_->btnK[1]);
    form_->btnKOkClick();
    hide.stop();
    ASSERT_TRUE(hidden);

    const auto modes = Writes(device::CMD_SET_MODE);
    const auto values = Writes(device::CMD_SET_VALUES);
    ASSERT_EQ(modes.size(), 3u);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_GE(values.front().tick - modes.back().tick, device::REPEATED_COMMAND_GAP_MS);
    EXPECT_FALSE(form_->ModeCommandPending);
    EXPECT_FALSE(form_->TimerShowChart->Enabled());
    form_->Show1Click();
}

TEST_F(FormLinkTest, SetValuesDuringAModeCommandKeepsBothAndPollingResumes) {
    CreateOnRecordingLink();
    ShowAndSettle();
    form_->btnRunClick();
    Run(800);
    link_->calls.clear();
    Reply(0, {1200, 12000, 1440, 0x01});
    form_->cbControl->setCurrentIndex(2);
    form_->cbControlClick();
    Run(420);
    ASSERT_EQ(Writes(device::CMD_SET_MODE).size(), 1u);
    form_->CommandCode = device::CMD_SET_VALUES;
    form_->SendCommandRepeated();
    Run(1500);

    const auto modes = Writes(device::CMD_SET_MODE);
    ASSERT_EQ(modes.size(), 3u);
    for (const auto& m : modes) {
        EXPECT_EQ(m.bytes[3], device::MODE_PC_OUTPUT_OFF);
    }
    EXPECT_EQ(Writes(device::CMD_SET_VALUES).size(), 3u);
    const auto polls = Writes(device::CMD_POLL);
    ASSERT_FALSE(polls.empty());
    EXPECT_GT(polls.back().tick, modes.back().tick);
    EXPECT_TRUE(form_->TimerSend->Enabled());
    EXPECT_TRUE(form_->PollWanted);
}

TEST_F(FormLinkTest, SupplyChangeFinishesThePreviousSupplyFirst) {
    CreateOnRecordingLink();
    ShowAndSettle();
    form_->btnRunClick();
    Run(800);
    link_->calls.clear();

    // A second pick while the change waits is refused.
    bool secondPickTried = false;
    QTimer::singleShot(0, [&] {
        secondPickTried = true;
        form_->ListBoxPower->setCurrentIndex(0);
        form_->ListBoxPowerClick();
    });
    form_->ListBoxPower->setCurrentIndex(1);
    form_->ListBoxPowerClick();
    ASSERT_TRUE(secondPickTried);

    std::vector<RecordedCall> writes;
    for (const auto& c : link_->calls) {
        if (c.kind == Kind::Write) {
            writes.push_back(c);
        }
    }
    ASSERT_GE(writes.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const auto& b = writes[static_cast<std::size_t>(i)].bytes;
        EXPECT_EQ(b[1], 0);  // the previous supply's address
        EXPECT_EQ(b[2], device::CMD_SET_MODE);
        EXPECT_EQ(b[3], device::MODE_FRONT_PANEL);
        // and its own voltage limit, 18 V
        EXPECT_EQ(b[5] | (b[6] << 8) | (b[7] << 16) | (b[8] << 24), 18000);
    }
    for (std::size_t i = 3; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].bytes[1], 1) << "frame " << i;
    }
    EXPECT_EQ(form_->SupplyAddress, 1);
    EXPECT_EQ(form_->SelectedSupply, 1);
    EXPECT_EQ(form_->ListBoxPower->currentIndex(), 1);
    EXPECT_EQ(form_->VolLimit, 36u);
    EXPECT_EQ(Panel(PANEL_SUPPLY), "Power: QRM-3603");
    EXPECT_EQ(Panel(PANEL_ADDRESS), "Add: 1");
    EXPECT_EQ(link_->calls.back().kind, Kind::Close);
    EXPECT_TRUE(form_->btnRun->isEnabled());
    EXPECT_EQ(form_->LabelOnOff->text(), "Off");
}

// While the pick waits, the picked supply is deleted and Power Setting is
// pressed: its window and reload come after the pick, and the reload leaves
// the configured supply applied from the new table.
TEST_F(FormLinkTest, PowerSettingPressedDuringAPickReloadsAfterIt) {
    CreateOnRecordingLink();
    ShowAndSettle();
    form_->btnRunClick();
    Run(800);
    bool pressed = false;
    QTimer::singleShot(0, [&] {
        data_->DeletePowerCfg(1);
        form_->btnConfigClick();
        pressed = true;
    });
    link_->calls.clear();
    Pick(1);
    ASSERT_TRUE(pressed);
    EXPECT_FALSE(form_->Commands.Busy());
    // The pick's hand-back and its close, then the reload's port test.
    const auto handBack = Writes(device::CMD_SET_MODE);
    ASSERT_GE(handBack.size(), 3u);
    EXPECT_GT(IndexOf(Kind::Open), IndexOf(Kind::Close));
    EXPECT_GT(link_->calls[IndexOf(Kind::Open)].tick, handBack[2].tick);
    ASSERT_EQ(form_->ListBoxPower->count(), 1);
    EXPECT_EQ(form_->SupplyAddress, 0);
    EXPECT_EQ(form_->SelectedSupply, 0);
    EXPECT_EQ(form_->SupplyName, "QRM-1805");
    EXPECT_EQ(form_->VolLimit, 18u);
    EXPECT_EQ(Panel(PANEL_SUPPLY), "Power: QRM-1805");
}

// Stopped, the link is closed: a pick waits only for its own three frames,
// not for display ticks that could send nothing.
TEST_F(FormLinkTest, APickWhileStoppedDoesNotWaitForTheDisplayTicks) {
    CreateOnRecordingLink();
    ShowAndSettle();
    ASSERT_FALSE(form_->LinkOpen());
    const plat::DWORD start = plat::GetTickCount();
    Pick(1);
    const plat::DWORD spent = plat::GetTickCount() - start;
    EXPECT_EQ(form_->SupplyAddress, 1);
    EXPECT_LT(spent, device::REPEATED_COMMAND_FRAMES * device::REPEATED_COMMAND_GAP_MS +
                         device::DISPLAY_TICK_MS);
}

// One command started inside the wait of another, read on the wire. The
// inner command starts once the outer one has written its first frame (on a
// closed link, once it holds the line); the wire shows every frame but polls
// as address:command (a set-mode frame with its mode byte after a dot), the
// link's opens and closes, and a window as [its name] where it was shown;
// runs of one token are folded as "x3". Every window stays up for 2 s,
// serving events as a modal window does.
// Frames of two commands never interleave: the inner command is refused, or
// waits until the outer one has ended; a window opens only after it; what
// waits runs in the order asked, once, and not after Quit. No two frames
// leave in one instant, polls included, and command frames keep the
// repeated command's gap.
enum class Command {
    Ok,
    PickSecond,
    PickFirst,
    Start,
    Stop,
    PowerSelf,
    Setting,
    PowerSetting,
    About,
    Report,
    Quit,
    QuitThenSetting,
    QuitThenStart,
    StartThenTrayQuit,
    SettingThenStart,
    StopAndSettingThenSettingDuringTheStop,
    PowerSettingThenLogOut,
    LogOutThenLogIn,
};

// Where the outer command starts.
enum class Before { Polling, PcControl, Stopped };

struct NestedCase {
    const char* what;
    Command outer;
    Command inner;
    const char* wire;
    int listItemAfter;  // the supply box at the end
    Before before = Before::Polling;
};

void PrintTo(const NestedCase& c, std::ostream* os) {
    *os << c.what;
}

class NestedCommandTest : public FormLinkTest, public ::testing::WithParamInterface<NestedCase> {
protected:
    void Begin(Command c) {
        switch (c) {
            case Command::Ok:
                form_->btnK7Click(form_->btnK[1]);
                form_->btnKOkClick();
                break;
            case Command::PickSecond:
                Pick(1);
                break;
            case Command::PickFirst:
                Pick(0);
                break;
            case Command::Start:
                form_->btnRunClick();
                break;
            case Command::Stop:
                form_->btnStopClick();
                break;
            case Command::PowerSelf:
                // Queued: its frames go out on the display ticks that follow.
                form_->cbControl->setCurrentIndex(3);
                form_->cbControlClick();
                break;
            case Command::Setting:
                form_->btnSettingClick();
                break;
            case Command::PowerSetting:
                form_->btnConfigClick();
                break;
            case Command::About:
                form_->Image1Click();
                break;
            case Command::Report:
                form_->btnReportClick();
                break;
            case Command::Quit:
                form_->btnCloseClick();
                break;
            case Command::QuitThenSetting:
                form_->btnCloseClick();
                form_->btnSettingClick();
                break;
            case Command::QuitThenStart:
                form_->btnCloseClick();
                form_->btnRunClick();
                break;
            case Command::StartThenTrayQuit:
                form_->StartClick();
                form_->CloseMenuClick();
                break;
            case Command::SettingThenStart:
                form_->btnSettingClick();
                form_->btnRunClick();
                break;
            case Command::StopAndSettingThenSettingDuringTheStop:
                form_->btnStopClick();
                form_->btnSettingClick();
                settingDuringStop_.callOnTimeout([this] {
                    if (form_->Commands.Holder() == device::LineCommand::Stop) {
                        settingDuringStop_.stop();
                        form_->btnSettingClick();
                    }
                });
                settingDuringStop_.start(0);
                break;
            case Command::PowerSettingThenLogOut:
                form_->btnConfigClick();
                form_->btnUserLogoutClick();
                break;
            case Command::LogOutThenLogIn:
                form_->btnUserLogoutClick();
                form_->btnUserLoginClick();
                break;
        }
    }
    QString Wire() const {
        QStringList tokens;
        std::size_t window = 0;
        const auto windowsUpTo = [&](std::size_t call) {
            for (; window < windows_.shown.size() && windows_.shown[window].call <= call;
                 ++window) {
                tokens << "[" + windows_.shown[window].name + "]";
            }
        };
        for (std::size_t i = 0; i < link_->calls.size(); ++i) {
            windowsUpTo(i);
            const RecordedCall& c = link_->calls[i];
            if (c.kind == Kind::Open) {
                tokens << "Open";
            } else if (c.kind == Kind::Close) {
                tokens << "Close";
            } else if (c.bytes.size() == 26 && c.bytes[2] == device::CMD_SET_MODE) {
                tokens << QStringLiteral("%1:82.%2").arg(c.bytes[1]).arg(c.bytes[3]);
            } else if (c.bytes.size() == 26 && c.bytes[2] != device::CMD_POLL) {
                tokens << QStringLiteral("%1:%2").arg(c.bytes[1]).arg(c.bytes[2], 0, 16);
            }
        }
        windowsUpTo(link_->calls.size());
        QStringList runs;
        for (qsizetype i = 0; i < tokens.size();) {
            qsizetype n = 1;
            while (i + n < tokens.size() && tokens[i + n] == tokens[i]) {
                ++n;
            }
            runs << (n > 1 ? QStringLiteral("%1 x%2").arg(tokens[i]).arg(n) : tokens[i]);
            i += n;
        }
        return runs.join(QStringLiteral(" | "));
    }
    // Each write's time, polls included: never two in one instant, and a
    // command frame no sooner than the repeated command's gap after the one
    // before it.
    void ExpectFramesApart() const {
        const RecordedCall* last = nullptr;
        const RecordedCall* lastCommand = nullptr;
        for (const RecordedCall& c : link_->calls) {
            if (c.kind != Kind::Write) {
                continue;
            }
            if (last != nullptr) {
                EXPECT_GT(c.tick, last->tick) << "two frames at " << c.tick;
            }
            last = &c;
            if (c.bytes[2] == device::CMD_POLL) {
                continue;
            }
            if (lastCommand != nullptr) {
                EXPECT_GE(c.tick - lastCommand->tick, device::REPEATED_COMMAND_GAP_MS)
                    << "command frames at " << lastCommand->tick << " and " << c.tick;
            }
            lastCommand = &c;
        }
    }

    // Notes where each window was shown on the wire, whether the link was
    // open and the line held then, and what the link got while it was up;
    // the window stays up for 2 s and is cancelled.
    struct WindowWatch : RecordingPrompter {
        struct Shown {
            std::size_t call;
            QString name;
            bool linkOpen;
            device::LineCommand holder;
        };
        int ShowModal(QDialog& dialog) override {
            shown.push_back({test->link_->calls.size(), dialog.objectName(),
                             test->form_->LinkOpen(), test->form_->Commands.Holder()});
            // A modal window's loop is a nested wait, as the program's is.
            const bridge::NestedScope modal;
            Run(2000);
            return mrCancel;
        }
        NestedCommandTest* test = nullptr;
        std::vector<Shown> shown;
    };
    WindowWatch windows_;
    QTimer settingDuringStop_;
};

TEST_P(NestedCommandTest, FramesOfTwoCommandsNeverInterleave) {
    const NestedCase& c = GetParam();
    windows_.test = this;
    // The report window reads its layout from the current folder.
    const QString folder = QDir::currentPath();
    const auto back = qScopeGuard([&] { QDir::setCurrent(folder); });
    ASSERT_TRUE(QFile::copy(REPORT_TEMPLATE, folder_.Path() + "/Report for Power Event.rtm"));
    QDir::setCurrent(folder_.Path());
    CreateOnRecordingLink();
    const KeptRecord keep = KeepRecordAcrossClose();
    ASSERT_NE(keep, nullptr);
    ShowAndSettle();
    // Under PC control Stop (Setting's and Quit's too) waits for the
    // hand-back to the front panel.
    if (c.before == Before::PcControl) {
        PollUnderPcControl();
    } else if (c.before == Before::Polling) {
        form_->btnRunClick();
        Run(800);
    }
    link_->calls.clear();

    bool started = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const bool written =
            std::any_of(link_->calls.begin(), link_->calls.end(), [](const RecordedCall& r) {
                return r.kind != Kind::Write || r.bytes[2] != device::CMD_POLL;
            });
        const bool heldOnAClosedLink = form_->Commands.Busy() && !form_->LinkOpen();
        if (!started && (written || heldOnAClosedLink)) {
            started = true;
            Begin(c.inner);
        }
    });
    probe.start(0);
    Begin(c.outer);
    if (c.outer == Command::PowerSelf) {
        Run(1300);
    }
    probe.stop();
    ASSERT_TRUE(started);
    Run(2000);

    EXPECT_EQ(Wire().toStdString(), c.wire);
    ExpectFramesApart();
    EXPECT_EQ(form_->ListBoxPower->currentIndex(), c.listItemAfter);
    EXPECT_EQ(form_->SupplyAddress, c.listItemAfter);
    EXPECT_FALSE(form_->Commands.Busy());
    for (const WindowWatch::Shown& w : windows_.shown) {
        // Setting holds the line for its own window, and no other.
        const device::LineCommand own = w.name == "FormComSetting"
                                            ? device::LineCommand::SettingWindow
                                            : device::LineCommand::None;
        EXPECT_EQ(w.holder, own) << w.name.toStdString() << " opened inside another command";
        if (w.name == "FormComSetting") {
            EXPECT_FALSE(w.linkOpen) << "the settings window opened on an open link";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, NestedCommandTest,
    ::testing::Values(
        // A pick inside a set-values send is refused: the box goes back.
        NestedCase{"OK then pick", Command::Ok, Command::PickSecond, "0:80 x3", 0},
        // OK inside a pick's hand-back is refused like a second OK.
        NestedCase{"pick then OK", Command::PickSecond, Command::Ok,
                   "0:82.0 x3 | 1:82.0 x3 | Close", 1},
        NestedCase{"OK then OK", Command::Ok, Command::Ok, "0:80 x3", 0},
        NestedCase{"pick then pick", Command::PickSecond, Command::PickFirst,
                   "0:82.0 x3 | 1:82.0 x3 | Close", 1},
        // Stop waits for the set-values command, then closes the link.
        NestedCase{"OK then Stop", Command::Ok, Command::Stop, "0:80 x3 | Close", 0},
        // A mode chosen during a send goes out on the ticks after it.
        NestedCase{"OK then mode", Command::Ok, Command::PowerSelf, "0:80 x3 | 0:82.0 x3", 0},
        // Start waits for the pick, which stops; then the link opens again.
        NestedCase{"pick then Start", Command::PickSecond, Command::Start,
                   "0:82.0 x3 | 1:82.0 x3 | Close | Open", 1},
        NestedCase{"Stop then OK", Command::Stop, Command::Ok, "0:82.0 x3 | Close", 0,
                   Before::PcControl},
        NestedCase{"Stop then pick", Command::Stop, Command::PickSecond, "0:82.0 x3 | Close", 0,
                   Before::PcControl},
        // A set-values command waits for a queued mode command to end.
        NestedCase{"mode then OK", Command::PowerSelf, Command::Ok, "0:82.0 x3 | 0:80 x3", 0},
        // A window opens once the command has ended; Setting stops first, so
        // its window finds the link closed.
        NestedCase{"OK then Setting", Command::Ok, Command::Setting,
                   "0:80 x3 | Close | [FormComSetting]", 0},
        NestedCase{"pick then Setting", Command::PickSecond, Command::Setting,
                   "0:82.0 x3 | 1:82.0 x3 | Close x2 | [FormComSetting]", 1},
        NestedCase{"Stop then Setting", Command::Stop, Command::Setting,
                   "0:82.0 x3 | Close x2 | [FormComSetting]", 0, Before::PcControl},
        // Power Setting's reload takes the line from the polled supply, tests
        // the port and stops again after it.
        NestedCase{"OK then Power Setting", Command::Ok, Command::PowerSetting,
                   "0:80 x3 | [FrmPowerCfg] | Close | Open | Close", 0},
        NestedCase{"pick then Power Setting", Command::PickSecond, Command::PowerSetting,
                   "0:82.0 x3 | 1:82.0 x3 | Close | [FrmPowerCfg] | Open | Close", 0},
        NestedCase{"Stop then Power Setting", Command::Stop, Command::PowerSetting,
                   "0:82.0 x3 | Close | [FrmPowerCfg] | Open | Close", 0, Before::PcControl},
        // About and Report wait for the command, whose frames go out on time.
        NestedCase{"OK then About", Command::Ok, Command::About, "0:80 x3 | [FormAbout]", 0},
        NestedCase{"pick then About", Command::PickSecond, Command::About,
                   "0:82.0 x3 | 1:82.0 x3 | Close | [FormAbout]", 1},
        NestedCase{"Stop then About", Command::Stop, Command::About,
                   "0:82.0 x3 | Close | [FormAbout]", 0, Before::PcControl},
        NestedCase{"OK then Report", Command::Ok, Command::Report, "0:80 x3 | [FrmPowerEvent]", 0},
        NestedCase{"pick then Report", Command::PickSecond, Command::Report,
                   "0:82.0 x3 | 1:82.0 x3 | Close | [FrmPowerEvent]", 1},
        NestedCase{"Stop then Report", Command::Stop, Command::Report,
                   "0:82.0 x3 | Close | [FrmPowerEvent]", 0, Before::PcControl},
        // Setting holds the line from its stop to its window: what is pressed
        // meanwhile comes after the window, and a second Setting is dropped.
        NestedCase{"Setting then Start", Command::Setting, Command::Start,
                   "0:82.0 x3 | Close | [FormComSetting] | Open", 0, Before::PcControl},
        NestedCase{"Setting then Setting", Command::Setting, Command::Setting,
                   "0:82.0 x3 | Close | [FormComSetting]", 0, Before::PcControl},
        NestedCase{"Setting then About", Command::Setting, Command::About,
                   "0:82.0 x3 | Close | [FormComSetting] | [FormAbout]", 0, Before::PcControl},
        NestedCase{"Setting then Power Setting", Command::Setting, Command::PowerSetting,
                   "0:82.0 x3 | Close | [FormComSetting] | [FrmPowerCfg] | Open | Close", 0,
                   Before::PcControl},
        // What waits runs in the order asked, each once.
        NestedCase{"OK then Setting and Start", Command::Ok, Command::SettingThenStart,
                   "Close | [FormComSetting] | Open", 0, Before::Stopped},
        NestedCase{"OK then Stop, Setting, Setting", Command::Ok,
                   Command::StopAndSettingThenSettingDuringTheStop,
                   "0:80 x3 | 0:82.0 x3 | Close x2 | [FormComSetting]", 0, Before::PcControl},
        // A window is checked again when its turn comes: log-out took it away.
        NestedCase{"OK then Power Setting and log-out", Command::Ok,
                   Command::PowerSettingThenLogOut, "0:80 x3", 0},
        // Log-out never touches the line; the log-in window waits.
        NestedCase{"OK then log-out and log-in", Command::Ok, Command::LogOutThenLogIn,
                   "0:80 x3 | [FormUserLogin]", 0},
        // Quit stops after the command, then the close hands the supply back;
        // nothing asked for after Quit runs, nor a Start asked for before it.
        NestedCase{"OK then Quit", Command::Ok, Command::Quit, "0:80 x3 | Close x2", 0},
        NestedCase{"OK then Quit and Setting", Command::Ok, Command::QuitThenSetting,
                   "0:80 x3 | Close x2", 0},
        NestedCase{"OK then Quit and Start", Command::Ok, Command::QuitThenStart, "Close", 0,
                   Before::Stopped},
        NestedCase{"OK then Start and the tray's Quit", Command::Ok, Command::StartThenTrayQuit,
                   "Close", 0, Before::Stopped},
        NestedCase{"Quit then Power Setting", Command::Quit, Command::PowerSetting,
                   "0:82.0 x3 | Close x2", 0, Before::PcControl}));

// Closing while polling hands the supply back only when the port test at the
// first show passed.
class CloseTest : public FormLinkTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CloseTest, WhilePolling) {
    const bool portTestPassed = GetParam();
    CreateOnRecordingLink();
    ShowAndSettle();
    form_->PortTestPassed = portTestPassed;
    form_->btnRunClick();
    Run(1000);
    ASSERT_FALSE(Writes(device::CMD_POLL).empty());
    // The close unloads the link library; its record must outlive that.
    void* keep = dlopen(RECORDING_LINK_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(keep, nullptr);
    link_->calls.clear();
    form_->close();
    ASSERT_TRUE(form_->Closed());

    std::vector<Kind> kinds;
    for (const RecordedCall& c : link_->calls) {
        kinds.push_back(c.kind);
    }
    if (portTestPassed) {
        EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Write, Kind::Write, Kind::Write, Kind::Close}));
        const auto modes = Writes(device::CMD_SET_MODE);
        ASSERT_EQ(modes.size(), 3u);
        for (const auto& m : modes) {
            EXPECT_EQ(m.bytes[3], device::MODE_FRONT_PANEL);
        }
    } else {
        EXPECT_TRUE(kinds.empty());
    }
    dlclose(keep);
}

INSTANTIATE_TEST_SUITE_P(PortTest, CloseTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Passed" : "NotPassed"; });

// What applying the configured supply at the first show ends with.
struct ApplyCase {
    const char* what;
    const char* config;
    int openResult;
    bool emptyTable;
    const char* box;  // "" for none
    bool portTestPassed;
    bool listEnabled;
    std::int32_t address;
};

void PrintTo(const ApplyCase& c, std::ostream* os) {
    *os << c.what;
}

class ApplyTest : public FormLinkTest, public ::testing::WithParamInterface<ApplyCase> {};

TEST_P(ApplyTest, FirstShow) {
    const ApplyCase& c = GetParam();
    folder_.WriteConfig(c.config);
    CreateOnRecordingLink(c.openResult);
    if (c.emptyTable) {
        data_->DeletePowerCfg(0);
        data_->DeletePowerCfg(1);
    }
    form_->show();
    Serve();
    Run(2000);
    EXPECT_EQ(boxes_.boxes, c.box[0] ? QStringList{c.box} : QStringList{});
    EXPECT_EQ(form_->PortTestPassed, c.portTestPassed);
    EXPECT_EQ(form_->ListBoxPower->isEnabled(), c.listEnabled);
    EXPECT_EQ(form_->SupplyAddress, c.address);
    // Whatever happened, nothing polls before Start and the link ends closed.
    EXPECT_TRUE(Writes(device::CMD_POLL).empty());
    EXPECT_FALSE(form_->TimerSend->Enabled());
    std::size_t opens = 0;
    for (const auto& call : link_->calls) {
        opens += call.kind == Kind::Open ? 1 : 0;
    }
    if (opens > 0 && c.openResult > 0) {
        EXPECT_EQ(IndexOf(Kind::Close) > IndexOf(Kind::Open), true);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ApplyTest,
    ::testing::Values(ApplyCase{"port does not open", kConfig, 0, false, "Failed to Open :Com1",
                                false, false, 0},
                      ApplyCase{"address without a supply", "[Config]\nPort=Com1\nPower_Add=7\n", 1,
                                false, "The Power is not exist,it address is 7 !", true, true, 7},
                      ApplyCase{"address beyond 8 bits", "[Config]\nPort=Com1\nPower_Add=300\n", 1,
                                false, "", true, true, 0},
                      ApplyCase{"port name without a number", "[Config]\nPort=Comx\n", 1, false, "",
                                false, false, 0},
                      ApplyCase{"no supply registered", kConfig, 1, true, "Please Define Power !",
                                false, false, 0}));

// A Start asked for while the settings window is open waits for it; when the
// window's port then fails its test, Start is no longer offered and the Start
// asked for is dropped.
TEST_F(FormLinkTest, AStartAskedForInTheSettingsWindowIsDroppedWhenItsPortFails) {
    ScriptedPrompter prompter;
    CreateOnRecordingLink();
    ShowAndSettle();
    prompter.windows.push_back([&](QDialog& d) {
        form_->btnRunClick();
        link_->openResult = 0;
        dynamic_cast<dialogs::registration::TFormComSetting&>(d).btnOk->click();
    });
    form_->btnSettingClick();
    Run(2000);
    EXPECT_TRUE(prompter.boxes.contains("Failed to Open :Com1"))
        << prompter.boxes.join(" | ").toStdString();
    EXPECT_FALSE(form_->PollWanted);
    EXPECT_FALSE(form_->TimerSend->Enabled());
    EXPECT_FALSE(form_->btnStop->isEnabled());
    EXPECT_FALSE(form_->btnRun->isEnabled());
    EXPECT_EQ(Panel(PANEL_LINK), "Stop ...");
}

// After a failed port test at the first show the tray's Start is withheld.
// Asked for in the settings window, it is judged when its turn comes: it
// runs once the window's port has passed its test.
TEST_F(FormLinkTest, ATrayStartAskedForInTheSettingsWindowRunsWhenItsPortPasses) {
    ScriptedPrompter prompter;
    CreateOnRecordingLink(0);
    ShowAndSettle();
    ASSERT_FALSE(form_->PortTestPassed);
    prompter.windows.push_back([&](QDialog& d) {
        form_->StartClick();
        link_->openResult = 1;
        dynamic_cast<dialogs::registration::TFormComSetting&>(d).btnOk->click();
    });
    form_->btnSettingClick();
    Run(3000);
    EXPECT_TRUE(form_->PortTestPassed);
    EXPECT_TRUE(form_->PollWanted);
    EXPECT_TRUE(form_->btnStop->isEnabled());
    EXPECT_FALSE(Writes(device::CMD_POLL).empty());
}

// Quit from the tray while the registration window is up dismisses the
// window; its reload does not follow, so the port is not opened again before
// the close hands the supply back.
TEST_F(FormLinkTest, QuitWhileTheRegistrationWindowIsUpSkipsItsReload) {
    ScriptedPrompter prompter;
    CreateOnRecordingLink();
    const KeptRecord keep = KeepRecordAcrossClose();
    ASSERT_NE(keep, nullptr);
    ShowAndSettle();
    form_->btnRunClick();
    Run(800);
    prompter.windows.push_back([&](QDialog&) { form_->CloseMenuClick(); });
    link_->calls.clear();
    form_->btnConfigClick();
    Serve();
    ASSERT_TRUE(form_->Closed());
    EXPECT_EQ(IndexOf(Kind::Open), link_->calls.size()) << "the port was opened again";
    EXPECT_EQ(Writes(device::CMD_SET_MODE).size(), 3u);
    ASSERT_FALSE(link_->calls.empty());
    EXPECT_EQ(link_->calls.back().kind, Kind::Close);
}

// A window the queue opened behaves as one opened at once: what is asked for
// while a command started in it holds the line runs when that command ends,
// with the window still up.
TEST_F(FormLinkTest, WhatIsAskedInsideAQueuedWindowRunsAfterTheCommandInIt) {
    ScriptedPrompter prompter;
    CreateOnRecordingLink();
    ShowAndSettle();
    PollUnderPcControl();
    bool settingOpenedInsideAbout = false;
    prompter.windows.push_back([&](QDialog&) {
        QTimer::singleShot(0, [&] { form_->btnSettingClick(); });
        form_->StopClick();
        settingOpenedInsideAbout = prompter.shown.contains("FormComSetting");
    });
    QTimer::singleShot(0, [&] { form_->Image1Click(); });
    form_->btnK7Click(form_->btnK[1]);
    form_->btnKOkClick();
    EXPECT_EQ(prompter.shown, (QStringList{"FormAbout", "FormComSetting"}));
    EXPECT_TRUE(settingOpenedInsideAbout);
    EXPECT_FALSE(form_->LinkOpen());
}

// Entries asked for before a window the queue opened wait for that window,
// in the order asked, even when a command started in the window ends first.
TEST_F(FormLinkTest, EntriesAskedBeforeAQueuedWindowWaitForIt) {
    ScriptedPrompter prompter;
    CreateOnRecordingLink();
    ShowAndSettle();
    ASSERT_TRUE(form_->btnRun->isEnabled());
    QStringList shownInsidePowerSetting;
    prompter.windows.push_back([&](QDialog&) {
        form_->StartClick();
        shownInsidePowerSetting = prompter.shown;
    });
    QTimer::singleShot(0, [&] {
        form_->btnConfigClick();
        form_->btnRunClick();
        form_->Image1Click();
    });
    form_->btnK7Click(form_->btnK[1]);
    form_->btnKOkClick();
    Run(2000);
    EXPECT_EQ(shownInsidePowerSetting, QStringList{"FrmPowerCfg"});
    EXPECT_EQ(prompter.shown, (QStringList{"FrmPowerCfg", "FormAbout"}));
    // The Start asked for after Power Setting runs after its reload.
    EXPECT_TRUE(form_->PollWanted);
    EXPECT_TRUE(form_->LinkOpen());
}

// From Quit on the mode controls take no choice: one made during Quit's Stop
// would go out before the close and leave the supply under PC control.
TEST_F(FormLinkTest, AModeChosenDuringQuitsStopIsNotTaken) {
    CreateOnRecordingLink();
    const KeptRecord keep = KeepRecordAcrossClose();
    ASSERT_NE(keep, nullptr);
    ShowAndSettle();
    PollUnderPcControl();
    ASSERT_EQ(form_->LabelControl->text(), "PC");
    link_->calls.clear();
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(form_->Commands.Busy());
        QTest::mouseClick(form_->btnPowerControl, Qt::LeftButton);
    });
    form_->btnCloseClick();
    Serve();
    ASSERT_TRUE(form_->Closed());
    const auto modes = Writes(device::CMD_SET_MODE);
    ASSERT_EQ(modes.size(), 3u);
    for (const auto& m : modes) {
        EXPECT_EQ(m.bytes[3], device::MODE_FRONT_PANEL);
    }
}

// What is asked for during a command started in a queued window waits behind
// the entries asked before the window: an older Stop, no longer offered by
// then, cannot undo a newer Start.
TEST_F(FormLinkTest, AnOlderStopDoesNotUndoANewerStartAskedInAQueuedWindow) {
    ScriptedPrompter prompter;
    CreateOnRecordingLink();
    ShowAndSettle();
    PollUnderPcControl();
    prompter.windows.push_back([&](QDialog&) {
        QTimer::singleShot(0, [&] { form_->StartClick(); });
        form_->StopClick();
    });
    QTimer::singleShot(0, [&] {
        form_->Image1Click();
        form_->btnStopClick();
    });
    form_->btnK7Click(form_->btnK[1]);
    form_->btnKOkClick();
    Run(1000);
    EXPECT_EQ(prompter.shown, QStringList{"FormAbout"});
    EXPECT_TRUE(form_->PollWanted) << "the Start asked for last was undone";
    EXPECT_TRUE(form_->LinkOpen());
}

// In a window the queue opened the line is free, but what is asked there
// still waits behind the entries asked before it: a Start there comes after
// the Setting asked before the window, not before it, to be undone by it.
TEST_F(FormLinkTest, AStartAskedInAQueuedWindowWaitsForTheEntriesBeforeIt) {
    ScriptedPrompter prompter;
    CreateOnRecordingLink();
    ShowAndSettle();
    ASSERT_TRUE(form_->Start->isEnabled());
    bool pollingInsideAbout = true;
    prompter.windows.push_back([&](QDialog&) {
        form_->StartClick();
        pollingInsideAbout = form_->PollWanted;
    });
    bool pollingInsideSetting = true;
    prompter.windows.push_back([&](QDialog&) { pollingInsideSetting = form_->PollWanted; });
    QTimer::singleShot(0, [&] {
        form_->Image1Click();
        form_->btnSettingClick();
    });
    form_->btnK7Click(form_->btnK[1]);
    form_->btnKOkClick();
    Run(2000);
    EXPECT_EQ(prompter.shown, (QStringList{"FormAbout", "FormComSetting"}));
    EXPECT_FALSE(pollingInsideAbout);
    EXPECT_FALSE(pollingInsideSetting);
    EXPECT_TRUE(form_->PollWanted) << "the Start asked for last was undone";
    EXPECT_TRUE(form_->LinkOpen());
}

// The registration window's reload takes the line and stops: a Start asked
// for while the window is up waits for the reload, not to be undone by it.
TEST_F(FormLinkTest, AStartAskedInTheRegistrationWindowRunsAfterItsReload) {
    ScriptedPrompter prompter;
    CreateOnRecordingLink();
    ShowAndSettle();
    ASSERT_TRUE(form_->Start->isEnabled());
    bool openInsideTheWindow = true;
    prompter.windows.push_back([&](QDialog&) {
        form_->StartClick();
        openInsideTheWindow = form_->LinkOpen();
    });
    form_->btnConfigClick();
    Run(2000);
    EXPECT_FALSE(openInsideTheWindow);
    EXPECT_TRUE(form_->PollWanted) << "the reload undid the Start";
    EXPECT_TRUE(form_->LinkOpen());
    EXPECT_FALSE(Writes(device::CMD_POLL).empty());
}

// A Stop asked for before the close box still runs; a mode chosen during it
// would go out before the close and leave the supply under PC control.
TEST_F(FormLinkTest, AModeChosenDuringAStopBeforeTheCloseIsNotTaken) {
    CreateOnRecordingLink();
    const KeptRecord keep = KeepRecordAcrossClose();
    ASSERT_NE(keep, nullptr);
    ShowAndSettle();
    PollUnderPcControl();
    link_->calls.clear();
    bool clicked = false;
    QTimer clickInStop;
    QObject::connect(&clickInStop, &QTimer::timeout, [&] {
        if (!clicked && form_->Commands.Holder() == device::LineCommand::Stop) {
            clicked = true;
            QTest::mouseClick(form_->btnPowerControl, Qt::LeftButton);
        }
    });
    clickInStop.start(0);
    QTimer::singleShot(0, [&] {
        form_->btnStopClick();
        form_->close();
    });
    form_->btnK7Click(form_->btnK[1]);
    form_->btnKOkClick();
    Serve();
    clickInStop.stop();
    ASSERT_TRUE(clicked);
    ASSERT_TRUE(form_->Closed());
    const auto modes = Writes(device::CMD_SET_MODE);
    ASSERT_EQ(modes.size(), 3u);
    for (const auto& m : modes) {
        EXPECT_EQ(m.bytes[3], device::MODE_FRONT_PANEL);
    }
}

// A reload that takes the line from a supply polled under PC control with
// its output on: that supply is handed back first, with its own address,
// while the link is open; from the close on the window shows what Stop
// leaves, also while the reload's box is up, and nothing is written.
struct ClosingReload {
    const char* what;
    bool deleteConfigured;
    int openResult;
    int polledItem;  // the supply polled before the reload
    const char* box;
    bool startOffered;  // only on a port that passed its test
};

void PrintTo(const ClosingReload& c, std::ostream* os) {
    *os << c.what;
}

class ClosingReloadTest : public FormLinkTest, public ::testing::WithParamInterface<ClosingReload> {
protected:
    // What the window shows while a box is up; the box stays up for 2 s.
    struct BoxWatch : RecordingPrompter {
        int MessageDlg(const QString& text, TMsgDlgType type, unsigned buttons) override {
            const std::size_t before = test->link_->calls.size();
            shown.push_back({test->form_->btnStop->isEnabled(), test->form_->Stop->isEnabled(),
                             test->form_->TimerSend->Enabled(), test->form_->PollWanted,
                             test->Panel(PANEL_LINK)});
            const bridge::NestedScope modal;
            Run(2000);
            writesWhileUp += test->link_->calls.size() - before;
            shown.back().linkText = test->Panel(PANEL_LINK);
            return RecordingPrompter::MessageDlg(text, type, buttons);
        }
        struct Shown {
            bool stopOffered;
            bool trayStopOffered;
            bool polling;
            bool pollWanted;
            QString linkText;  // at the end of the 2 s
        };
        ClosingReloadTest* test = nullptr;
        std::vector<Shown> shown;
        std::size_t writesWhileUp = 0;
    };
};

TEST_P(ClosingReloadTest, HandsThePolledSupplyBackThenShowsStopped) {
    const ClosingReload& c = GetParam();
    CreateOnRecordingLink();
    ShowAndSettle();
    const auto polled = static_cast<std::uint8_t>(c.polledItem);
    if (c.polledItem != 0) {
        Pick(c.polledItem);
    }
    form_->btnRunClick();
    Run(800);
    Reply(polled, {1200, 12000, 1440, 0x01});
    form_->btnPowerControlClick();
    Run(1300);
    Reply(polled, {1200, 12000, 1440, 0x09});
    form_->btnPowerSwitchClick();
    Run(1300);
    Reply(polled, {1200, 12000, 1440, 0x09});
    ASSERT_TRUE(form_->TimerSend->Enabled());
    ASSERT_EQ(form_->LabelControl->text(), "PC");
    ASSERT_EQ(form_->LabelOnOff->text(), "On");
    if (c.deleteConfigured) {
        data_->DeletePowerCfg(0);
    }
    link_->openResult = c.openResult;
    BoxWatch watch;
    watch.test = this;
    link_->calls.clear();
    form_->btnConfigClick();
    Run(2000);

    // The hand-back: every frame before the close goes to the polled supply,
    // and the last set-mode frame gives it its front panel.
    const std::size_t close = IndexOf(Kind::Close);
    ASSERT_LT(close, link_->calls.size());
    std::optional<RecordedCall> lastMode;
    for (std::size_t i = 0; i < close; ++i) {
        const RecordedCall& call = link_->calls[i];
        ASSERT_EQ(call.kind, Kind::Write) << "call " << i;
        EXPECT_EQ(call.bytes[1], polled) << "call " << i;
        if (call.bytes[2] == device::CMD_SET_MODE) {
            lastMode = call;
        }
    }
    ASSERT_TRUE(lastMode);
    EXPECT_EQ(lastMode->bytes[3], device::MODE_FRONT_PANEL);
    for (std::size_t i = close; i < link_->calls.size(); ++i) {
        EXPECT_NE(link_->calls[i].kind, Kind::Write) << "written after the close: call " << i;
    }

    EXPECT_EQ(watch.boxes, c.box[0] ? QStringList{c.box} : QStringList{});
    for (const BoxWatch::Shown& shown : watch.shown) {
        EXPECT_FALSE(shown.stopOffered);
        EXPECT_FALSE(shown.trayStopOffered);
        EXPECT_FALSE(shown.polling);
        EXPECT_FALSE(shown.pollWanted);
        EXPECT_EQ(shown.linkText, "Stop ...");
    }
    EXPECT_EQ(watch.writesWhileUp, 0u);

    EXPECT_FALSE(form_->LinkOpen());
    EXPECT_FALSE(form_->TimerSend->Enabled());
    EXPECT_FALSE(form_->PollWanted);
    EXPECT_FALSE(form_->btnStop->isEnabled());
    EXPECT_FALSE(form_->Stop->isEnabled());
    EXPECT_EQ(form_->btnRun->isEnabled(), c.startOffered);
    EXPECT_EQ(form_->Start->isEnabled(), c.startOffered);
    EXPECT_EQ(Panel(PANEL_LINK), "Stop ...");
    EXPECT_FALSE(form_->ImageStop->isHidden());
    EXPECT_EQ(form_->SupplyAddress, 0);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, ClosingReloadTest,
                         ::testing::Values(ClosingReload{"configured supply deleted", true, 1, 0,
                                                         "The Power is not exist,it address is 0 !",
                                                         true},
                                           ClosingReload{"port no longer opens", false, 0, 0,
                                                         "Failed to Open :Com1", false},
                                           ClosingReload{"configured supply not the polled one",
                                                         false, 1, 1, "", true}));

TEST_F(FormLinkTest, ReloadWithNoSupplyWithholdsStart) {
    CreateOnRecordingLink();
    ShowAndSettle();
    data_->DeletePowerCfg(0);
    data_->DeletePowerCfg(1);
    form_->Button1Click();
    EXPECT_EQ(boxes_.boxes,
              QStringList{"The Power is not exist in the database, Please Define Power !"});
    EXPECT_FALSE(form_->btnRun->isEnabled());
    EXPECT_TRUE(form_->NoSupplyDefined);
}

}  // namespace
