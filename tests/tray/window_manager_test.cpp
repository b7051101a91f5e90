// The console's windows under a window manager (openbox on the suite's own
// Xvfb): what the manager is asked for and how it stacks the windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "console_window.h"
#include "dialogs/registration/form_power_cfg.h"
#include "fifo_watch.h"
#include "recording_prompter.h"
#include "x_session.h"

namespace {

using namespace std::chrono_literals;

std::string displayName;

bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

class UnderWindowManager : public console_window::MainWindowFixture {};

// The Power Setting window is left through Quit only: it asks the window
// manager for a title bar with maximize and no close (the Motif hints that
// managers such as metacity, mutter, KWin and xfwm4 follow). openbox ignores
// the hint's functions by design and keeps its close button, whose close the
// window ignores.
TEST_F(UnderWindowManager, PowerSettingAsksForNoCloseButton) {
    MakeProgramFolder("[Config]\r\nPower_Add=0\r\n");
    RecordingPrompter prompter;
    dialogs::registration::TFrmPowerCfg window(*data_, prompter, folder_.Path(), nullptr);
    window.show();
    x_session::Client client(displayName);
    ASSERT_TRUE(WaitUntil(
        [&] { return !client.AtomNames(window.winId(), "_NET_WM_ALLOWED_ACTIONS").empty(); },
        20000))
        << "the window manager took no charge of the window";
    const std::vector<unsigned long> motif = client.MotifHints(window.winId());
    ASSERT_GE(motif.size(), 3u);
    constexpr unsigned long kFunctions = 1, kDecorations = 2;            // flags
    constexpr unsigned long kMove = 4, kMaximize = 0x10, kClose = 0x20;  // functions
    constexpr unsigned long kTitle = 8;                                  // decorations
    EXPECT_EQ(motif[0] & (kFunctions | kDecorations), kFunctions | kDecorations);
    EXPECT_EQ(motif[1] & kClose, 0u) << "the window asks for a close button";
    EXPECT_EQ(motif[1] & (kMove | kMaximize), kMove | kMaximize);
    EXPECT_NE(motif[2] & kTitle, 0u);
    window.close();  // as the manager's close button does: ignored
    Serve();
    EXPECT_TRUE(window.isVisible());
    window.btnClose->click();
    EXPECT_FALSE(window.isVisible());
}

// A box shown while the splash is up, here the database's when the Table
// folder is missing, stands above the splash: the program does not look
// stuck on its splash.
TEST_F(UnderWindowManager, ABoxShownDuringTheSplashStandsAboveIt) {
    console_window::TempProgramFolder folder;  // no Table folder
    x_session::Child voltiq({CONSOLE_HOST, folder.Path().toStdString()},
                            {{"DISPLAY", displayName}, {"QT_QPA_PLATFORM", "xcb"}});
    ASSERT_TRUE(voltiq.Started());
    x_session::Client client(displayName);
    long splashAt = -1;
    long boxAt = -1;
    // Where the program's splash and box stand in the manager's stacking.
    const auto look = [&] {
        splashAt = boxAt = -1;
        const std::vector<unsigned long> stacking = client.Stacking();
        for (std::size_t i = 0; i < stacking.size(); ++i) {
            if (client.Pid(stacking[i]) != static_cast<unsigned long>(voltiq.Pid())) {
                continue;
            }
            const std::vector<std::string> type =
                client.AtomNames(stacking[i], "_NET_WM_WINDOW_TYPE");
            if (Has(type, "_NET_WM_WINDOW_TYPE_SPLASH")) {
                splashAt = static_cast<long>(i);
            } else if (Has(type, "_NET_WM_WINDOW_TYPE_DIALOG")) {
                boxAt = static_cast<long>(i);
            }
        }
        return splashAt >= 0 && boxAt >= 0;
    };
    ASSERT_TRUE(WaitUntil(look, 60000)) << "splash at " << splashAt << ", box at " << boxAt;
    // The manager may take a moment to restack a window it has just mapped.
    EXPECT_TRUE(WaitUntil([&] { return look() && boxAt > splashAt; }, 10000))
        << "the box stands under the splash: box at " << boxAt << ", splash at " << splashAt;
}

// FIFOs in place of Config.ini and logo.bmp: the program starts and shows
// its main window as with files it cannot read, instead of waiting in open.
TEST_F(UnderWindowManager, StartsWithFifosInPlaceOfItsFiles) {
    console_window::TempProgramFolder folder;
    ASSERT_TRUE(folder.PlaceDatabase());
    for (const char* name : {"Config.ini", "logo.bmp"}) {
        ASSERT_TRUE(fifo_watch::MakeFifo((folder.FsPath() / name).string()));
    }
    x_session::Child voltiq({CONSOLE_HOST, folder.Path().toStdString()},
                            {{"DISPLAY", displayName}, {"QT_QPA_PLATFORM", "xcb"}});
    ASSERT_TRUE(voltiq.Started());
    x_session::Client client(displayName);
    // Managed windows sit in the manager's frames: look them up in its list.
    EXPECT_TRUE(WaitUntil(
        [&] {
            for (const unsigned long window : client.Stacking()) {
                if (client.Title(window) == "Voltiq(2020)v2.0") {
                    return true;
                }
            }
            return false;
        },
        60000));
}

// Switched to 800 x 600, the window's frame stands centred on the screen as
// it is after the switch: it overhangs both sides alike, up to the frame's own
// thickness.
TEST_F(UnderWindowManager, OpensCentredOnTheScreenSwitchedTo800x600) {
    x_session::Client client(displayName);
    ASSERT_TRUE(client.AddMode(800, 600, 60));
    console_window::TempProgramFolder folder;
    ASSERT_TRUE(folder.PlaceDatabase());
    folder.WriteConfig("[Config]\r\nUse800X600=1\r\n");
    x_session::Child voltiq({CONSOLE_HOST, folder.Path().toStdString()},
                            {{"DISPLAY", displayName}, {"QT_QPA_PLATFORM", "xcb"}});
    ASSERT_TRUE(voltiq.Started());
    unsigned long window = 0;
    std::vector<unsigned long> frame;
    ASSERT_TRUE(WaitUntil(
        [&] {
            window = client.FindWindow("Voltiq(2020)v2.0");
            frame = window != 0 ? client.FrameExtents(window) : std::vector<unsigned long>{};
            return frame.size() == 4;
        },
        60000))
        << "the main window was not framed";
    const std::optional<x_session::ScreenMode> screen = client.Current();
    ASSERT_TRUE(screen.has_value());
    ASSERT_EQ(screen->width, 800);
    ASSERT_EQ(screen->height, 600);
    const std::optional<x_session::Rect> inside = client.Place(window);
    ASSERT_TRUE(inside.has_value());
    // The frame on one axis: how far it overhangs the screen on either side,
    // against how thick it is there.
    const auto expectCentred = [](const char* axis, int at, int size, int near, int far,
                                  int screenSize) {
        const int overNear = near - at;
        const int overFar = at + size + far - screenSize;
        EXPECT_LE(std::abs(overNear - overFar), near + far + 2)
            << axis << ": overhangs " << overNear << " and " << overFar;
    };
    expectCentred("x", inside->x, inside->width, static_cast<int>(frame[0]),
                  static_cast<int>(frame[1]), screen->width);
    expectCentred("y", inside->y, inside->height, static_cast<int>(frame[2]),
                  static_cast<int>(frame[3]), screen->height);
    EXPECT_TRUE(voltiq.Terminate(60s));
}

}  // namespace

// The suite's display: its own Xvfb with openbox on it.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    return x_session::OnOwnDisplay(true, [&](const std::string& display) {
        displayName = display;
        QApplication app(argc, argv);
        return RUN_ALL_TESTS();
    });
}
