// End to end: the main window, the real link library and the simulated
// supply on a pseudo-terminal, in real time (the link's worker thread and
// the supply run on the real clock).
#include <QApplication>
#include <QDateTime>
#include <QMessageBox>
#include <QPointer>
#include <QSqlQuery>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "box_watcher.h"
#include "bridge/qt_bridge.h"
#include "console_window.h"
#include "device/frames.h"
#include "platform/message_box.h"
#include "supply_sim.h"
#include "widgets/timage.h"

namespace {

using namespace std::chrono_literals;
using supply_sim::Fault;
using supply_sim::SupplySim;

constexpr auto kSettle = 5s;

class LinkEndToEnd : public console_window::MainWindowFixture {
protected:
    void SetUp() override {
        MakeProgramFolder("[Config]\nSpeed=400\nPort=Com1\nPower_Add=0\n");
        ports_ = folder_.FsPath() / "ports";
        std::filesystem::create_directories(ports_);
        ::setenv("PORTIX_PORTS_DIR", ports_.c_str(), 1);
        sim_ = NewSupply();
        ASSERT_TRUE(sim_->Ok()) << sim_->Error();
        CreateForm(PORTIX_PATH);
        // The link's own boxes (raised on its worker thread) are counted here;
        // the console's presenter is kept for the tests that show them.
        consolePresenter_ = plat::SetMessageBoxPresenter(
            [this](plat::HWND, const std::string& text, const std::string& caption, plat::UINT) {
                std::lock_guard lock(mutex_);
                linkBoxes_.push_back(caption + ": " + text);
                return plat::IDOK;
            });
        form_->show();
        Serve();
        ASSERT_TRUE(form_->PortTestPassed);
        ASSERT_TRUE(boxes_.boxes.isEmpty()) << boxes_.boxes.join(" | ").toStdString();
        // The first show hands the supply to its front panel on three ticks,
        // holding polling off meanwhile.
        ASSERT_TRUE(WaitUntil([this] { return !form_->ModeCommandPending; }));
    }
    void TearDown() override {
        MainWindowFixture::TearDown();
        plat::SetMessageBoxPresenter(consolePresenter_);
        ::unsetenv("PORTIX_PORTS_DIR");
        sim_.reset();
    }
    std::unique_ptr<SupplySim> NewSupply() {
        return std::make_unique<SupplySim>(supply_sim::Options{(ports_ / "COM1").string(), 0});
    }
    // Serves the GUI thread for `ms` of real time.
    static void RunFor(int ms) { bridge::WaitServingMessages(ms); }
    std::size_t LinkBoxes() {
        std::lock_guard lock(mutex_);
        return linkBoxes_.size();
    }
    std::string BoxTexts() {
        std::lock_guard lock(mutex_);
        std::string all;
        for (const std::string& box : linkBoxes_) {
            all += box + "\n";
        }
        return all;
    }
    // Serves the GUI thread until the link has a fresh reply.
    bool WaitLinkGood() {
        return WaitUntil([this] { return !form_->LinkLost; });
    }
    // Serves the GUI thread until the supply took all three frames of the
    // set-mode command for `mode`, counted among the frames since the last
    // clear. Counted, not settled: the link writes on a thread of its own, so
    // a frame the window has sent may not be on the line yet, and a settle
    // mark follows only what is.
    bool WaitModeCommandTaken(std::uint8_t mode) {
        return WaitUntil([this, mode] {
            return !form_->ModeCommandPending &&
                   std::ranges::count_if(SetModeFrames(), [mode](const supply_sim::Frame& f) {
                       return f[3] == mode;
                   }) >= device::MODE_COMMAND_FRAMES;
        });
    }
    std::vector<supply_sim::Frame> SetModeFrames() const {
        std::vector<supply_sim::Frame> out;
        for (const auto& r : sim_->Frames()) {
            if (r.frame[2] == device::CMD_SET_MODE) {
                out.push_back(r.frame);
            }
        }
        return out;
    }

    std::filesystem::path ports_;
    std::unique_ptr<SupplySim> sim_;
    plat::MessageBoxPresenter consolePresenter_;
    std::mutex mutex_;
    std::vector<std::string> linkBoxes_;
};

TEST_F(LinkEndToEnd, PollingStoresRowsWithTheSimulatedValues) {
    form_->btnRunClick();
    RunFor(12000);

    EXPECT_FALSE(form_->LinkLost);
    EXPECT_FALSE(form_->ImageRight->isHidden());
    EXPECT_EQ(form_->MeterVol.Value, 12);
    EXPECT_EQ(form_->MeterCur.Value, 12);
    EXPECT_GT(sim_->RepliesSent(), 20u);

    QSqlQuery q(data_->ASQLite3DB1());
    q.exec(
        "select PowerName, PowerAdd, iVoltage, iCurrent, iPower, uDateTime from PowerData "
        "order by ID");
    std::vector<QDateTime> times;
    while (q.next()) {
        EXPECT_EQ(q.value(0).toString(), "QRM-1805");
        EXPECT_EQ(q.value(1).toInt(), 0);
        EXPECT_DOUBLE_EQ(q.value(2).toDouble(), 12.0);
        EXPECT_DOUBLE_EQ(q.value(3).toDouble(), 1.2);
        EXPECT_DOUBLE_EQ(q.value(4).toDouble(), 14.4);
        times.push_back(QDateTime::fromString(q.value(5).toString(), "yyyy-MM-dd HH:mm:ss"));
    }
    // A row on the first reply more than 5 s after the last: 5.2 s apart at 400 ms.
    ASSERT_GE(times.size(), 2u);
    for (std::size_t i = 1; i < times.size(); ++i) {
        const int gap = times[i - 1].secsTo(times[i]);
        EXPECT_TRUE(gap == 5 || gap == 6) << gap;
    }
}

TEST_F(LinkEndToEnd, SilenceShowsLostAndStopHandsTheSupplyBack) {
    form_->btnRunClick();
    ASSERT_TRUE(WaitLinkGood());
    form_->btnPowerControlClick();
    ASSERT_TRUE(WaitModeCommandTaken(device::MODE_PC_OUTPUT_OFF));
    ASSERT_TRUE(sim_->CurrentState().pcControl);

    sim_->ClearFrames();
    sim_->SetFault(Fault::Silent);
    // Lost after 3 s; then three ticks of set-mode frames, polling held off.
    ASSERT_TRUE(WaitUntil(
        [this] { return form_->LinkLost && form_->LabelControl->text() == "Self"; }, 10000));
    ASSERT_TRUE(WaitModeCommandTaken(device::MODE_FRONT_PANEL));
    EXPECT_TRUE(form_->LinkLost);
    // Polling comes back after the command, and its next frame repaints the panel.
    EXPECT_TRUE(WaitUntil([this] { return !form_->ImageError->isHidden(); }));
    EXPECT_FALSE(form_->PowerError->isHidden());
    EXPECT_EQ(form_->LabelControl->text(), "Self");
    const auto fallback = SetModeFrames();
    ASSERT_EQ(fallback.size(), 3u);
    for (const auto& f : fallback) {
        EXPECT_EQ(f[3], device::MODE_FRONT_PANEL);
    }

    sim_->SetFault(Fault::None);
    EXPECT_TRUE(WaitLinkGood());

    // Stop under PC control: the supply gets its front panel back before the
    // port closes, and nothing follows the close.
    form_->btnPowerControlClick();
    ASSERT_TRUE(WaitModeCommandTaken(device::MODE_PC_OUTPUT_OFF));
    ASSERT_TRUE(sim_->CurrentState().pcControl);
    sim_->ClearFrames();
    form_->btnStopClick();
    // Bytes written just before the close reach the supply a moment later.
    ASSERT_TRUE(sim_->Settle(kSettle));
    const std::size_t atClose = sim_->Frames().size();
    const auto modes = SetModeFrames();
    ASSERT_FALSE(modes.empty());
    EXPECT_EQ(modes.back()[3], device::MODE_FRONT_PANEL);
    EXPECT_FALSE(sim_->CurrentState().pcControl);
    RunFor(1000);
    ASSERT_TRUE(sim_->Settle(kSettle));
    EXPECT_EQ(sim_->Frames().size(), atClose);
}

TEST_F(LinkEndToEnd, HangUpIsReportedOnceAndANewPortRecovers) {
    form_->btnRunClick();
    ASSERT_TRUE(WaitLinkGood());
    sim_->HangUp();
    ASSERT_TRUE(WaitUntil([this] { return LinkBoxes() > 0; }));
    RunFor(500);
    // The link reports the dead port once, by its write; polling on does not repeat it.
    const std::size_t boxes = LinkBoxes();
    ASSERT_EQ(boxes, 1u);
    {
        std::lock_guard lock(mutex_);
        EXPECT_EQ(linkBoxes_[0].rfind("COM WriteFile Error: ", 0), 0u) << linkBoxes_[0];
    }
    RunFor(2500);
    EXPECT_EQ(LinkBoxes(), boxes);
    EXPECT_TRUE(WaitUntil([this] { return form_->LinkLost; }));

    form_->btnStopClick();
    std::unique_ptr<SupplySim> fresh = NewSupply();
    ASSERT_TRUE(fresh->Ok()) << fresh->Error();
    sim_ = std::move(fresh);
    form_->btnRunClick();
    EXPECT_TRUE(WaitLinkGood());
    EXPECT_GT(sim_->RepliesSent(), 0u);
    EXPECT_EQ(LinkBoxes(), boxes);
}

std::size_t EntriesOf(const char* folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++n;
    }
    return n;
}

// The adapter pulled twenty times in a row while polling: one box each time,
// Stop and Start on a fresh line recover, and nothing piles up.
TEST_F(LinkEndToEnd, TwentyUnplugsInARowEachGiveOneBoxAndRecover) {
    std::size_t fds = 0;
    std::size_t threads = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const std::size_t repliesBefore = sim_->RepliesSent();
        form_->btnRunClick();
        ASSERT_TRUE(
            WaitUntil([&] { return !form_->LinkLost && sim_->RepliesSent() > repliesBefore; }));
        if (round == 1) {
            // Counted once a round has set everything up that stays.
            fds = EntriesOf("/proc/self/fd");
            threads = EntriesOf("/proc/self/task");
        }
        const std::size_t boxes = LinkBoxes();
        sim_->HangUp();
        ASSERT_TRUE(WaitUntil([&] { return LinkBoxes() > boxes; }));
        // Polling on against the dead line (a write every 400 ms) adds none.
        RunFor(500);
        EXPECT_EQ(LinkBoxes(), boxes + 1) << BoxTexts();

        form_->btnStopClick();
        sim_.reset();
        sim_ = NewSupply();
        ASSERT_TRUE(sim_->Ok()) << sim_->Error();
    }
    EXPECT_TRUE(WaitUntil([&] {
        return EntriesOf("/proc/self/fd") <= fds && EntriesOf("/proc/self/task") <= threads;
    }));
    EXPECT_LE(EntriesOf("/proc/self/fd"), fds);
    EXPECT_LE(EntriesOf("/proc/self/task"), threads);
}

// The link's box is on screen, as the operator sees it, when Stop is
// pressed: closing the link must not wait for a box nobody can answer.
TEST_F(LinkEndToEnd, StopWhileTheLinksBoxIsShownReturns) {
    plat::SetMessageBoxPresenter(consolePresenter_);
    form_->btnRunClick();
    ASSERT_TRUE(WaitLinkGood());

    QPointer<QMessageBox> first;
    bool stopReturned = false;
    // Runs inside the box's own loop while the box is up.
    console_window::BoxWatcher watcher(
        [&](QMessageBox& box) {
            if (first.isNull() && !stopReturned) {
                first = &box;
                form_->btnStopClick();
                stopReturned = true;
            } else if (&box != first) {
                // A box raised while the link closes is still the operator's.
                box.done(0);
            }
        },
        20);
    sim_->HangUp();
    for (int i = 0; i < 100 && !stopReturned; ++i) {
        RunFor(100);
    }
    watcher.Stop();
    ASSERT_TRUE(stopReturned);
    EXPECT_TRUE(first.isNull() || first->isHidden());
    EXPECT_FALSE(form_->LinkOpen());
    EXPECT_EQ(form_->StatusBar1->PanelText(PANEL_LINK), "Stop ...");
}

}  // namespace
