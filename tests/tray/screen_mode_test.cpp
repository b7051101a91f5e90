// The 800 x 600 screen mode with the console running as a program on a
// display of the test's own, whose modes the test adds through XRandR.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "console_window.h"
#include "x_session.h"

namespace {

using namespace std::chrono_literals;
using x_session::ScreenMode;

const std::string kTitle = "Voltiq(2020)v2.0";

struct Size {
    int width;
    int height;
    int hz;
};

struct Case {
    const char* name;
    const char* screen;       // Xvfb's screen at start
    std::vector<Size> added;  // modes the test adds
    bool use800X600;
    bool switches;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class ScreenModeWhileRunning : public ::testing::TestWithParam<Case> {};

// The same room, or overhang, on either side of the window along one axis,
// give or take the rounding of two odd sizes.
void ExpectCentred(const char* axis, int at, int size, int screen) {
    const int left = at;
    const int right = screen - (at + size);
    EXPECT_LE(std::abs(left - right), 2)
        << axis << ": " << size << " at " << at << " on " << screen;
}

TEST_P(ScreenModeWhileRunning, SwitchesOnlyToAnExact800x600OpensCentredAndRestoresTheStartMode) {
    const Case& c = GetParam();
    x_session::Xvfb xvfb(c.screen);
    ASSERT_TRUE(xvfb.Ok());
    x_session::Client client(xvfb.Name());
    ASSERT_TRUE(client.Ok());
    for (const Size& s : c.added) {
        ASSERT_TRUE(client.AddMode(s.width, s.height, s.hz));
    }
    const std::optional<ScreenMode> start = client.Current();
    ASSERT_TRUE(start.has_value());

    console_window::TempProgramFolder folder;
    ASSERT_TRUE(folder.PlaceDatabase());
    folder.WriteConfig(std::string("[Config]\r\nUse800X600=") + (c.use800X600 ? "1" : "0") +
                       "\r\n");
    x_session::Child voltiq({CONSOLE_HOST, folder.Path().toStdString()},
                            {{"DISPLAY", xvfb.Name()}, {"QT_QPA_PLATFORM", "xcb"}});
    ASSERT_TRUE(voltiq.Started());
    ASSERT_TRUE(client.WaitForWindow(kTitle, 60s));

    const std::optional<ScreenMode> running = client.Current();
    ASSERT_TRUE(running.has_value());
    if (c.switches) {
        EXPECT_EQ(running->width, 800);
        EXPECT_EQ(running->height, 600);
        EXPECT_NE(running->id, 0u) << "the screen is not exactly the mode's size";
    } else {
        EXPECT_EQ(*running, *start);
    }
    // Centred on the screen as it is now, switched or not.
    const std::optional<x_session::Rect> place = client.Place(client.FindWindow(kTitle));
    ASSERT_TRUE(place.has_value());
    ExpectCentred("x", place->x, place->width, running->width);
    ExpectCentred("y", place->y, place->height, running->height);

    int status = 0;
    ASSERT_TRUE(voltiq.Terminate(60s, &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    const std::optional<ScreenMode> after = client.Current();
    ASSERT_TRUE(after.has_value());
    // The same mode, size and rate; never the fastest mode of the width.
    EXPECT_EQ(*after, *start);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenModeWhileRunning,
    ::testing::Values(
        // A faster mode of the start size must not be taken for the way back.
        Case{"SwitchAndBack",
             "1024x768x24",
             {{800, 600, 60}, {800, 600, 75}, {1024, 768, 85}},
             true,
             true},
        Case{"SettingOff", "1024x768x24", {{800, 600, 60}}, false, false},
        // Xvfb's screen cannot grow past its start size: the faster 800 x 600
        // mode shows a switch that should not happen.
        Case{"AlreadyEightHundredWide", "800x600x24", {{800, 600, 75}}, true, false},
        // A mode of width 800 but another height is no 800 x 600 mode.
        Case{"NoEightHundredBySixHundredMode", "1024x768x24", {{800, 480, 60}}, true, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
