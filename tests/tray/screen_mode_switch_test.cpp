// The choice of the mode to switch to and the way back, on a display that
// the test plays.
#include "logic/screen_mode_switch.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace voltiq {
namespace {

// A display played in memory. Set records every mode it is asked for and returns accepts_, but
// moves current_ only when accepts_ is true. A refused switch therefore leaves the start mode
// current, while sets still shows that it was tried.
class FakeDisplay : public DisplayModes {
public:
    FakeDisplay(std::vector<DisplayMode> modes, DisplayMode current, bool accepts)
        : modes_(std::move(modes)), current_(current), accepts_(accepts) {}

    std::optional<DisplayMode> Current() override { return current_; }
    std::vector<DisplayMode> Modes() override { return modes_; }
    bool Set(const DisplayMode& mode) override {
        sets.push_back(mode);
        if (accepts_) {
            current_ = mode;
        }
        return accepts_;
    }

    std::vector<DisplayMode> sets;

private:
    std::vector<DisplayMode> modes_;
    DisplayMode current_;
    bool accepts_;
};

const DisplayMode kStart{1, 1024, 768, 60000};
// kFast1024 has the start mode's size but a larger last field, so a way back chosen by size alone
// could land on it instead of kStart.
const DisplayMode kFast1024{2, 1024, 768, 85000};
const DisplayMode k800x600At60{3, 800, 600, 60000};
const DisplayMode k800x600At75{4, 800, 600, 75000};
const DisplayMode k800x480{5, 800, 480, 60000};

struct Case {
    const char* name;
    std::vector<DisplayMode> modes;
    DisplayMode current;
    bool accepts;
    std::optional<DisplayMode> switchedTo;  // the mode set at start, if any
};

// With two 800 x 600 modes the one with the larger last field (kk800x600At75) is chosen. An 800 x
// 480 mode is not taken for 800 x 600. Being in the mode already sets nothing. A refused Set is
// still tried, but SwitchTo returns false and Restore sets nothing.
TEST(ScreenModeSwitch, TakesOnlyAnExactModeAndGoesBackOnlyAfterASwitch) {
    const Case cases[] = {
        {"fastest exact mode, back to the start mode",
         {kStart, kFast1024, k800x600At60, k800x600At75, k800x480},
         kStart,
         true,
         k800x600At75},
        {"only a mode of the width", {kStart, k800x480}, kStart, true, std::nullopt},
        {"already in the mode", {kStart, k800x600At60}, k800x600At60, true, std::nullopt},
        {"refused", {kStart, k800x600At60}, kStart, false, k800x600At60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto display = std::make_unique<FakeDisplay>(c.modes, c.current, c.accepts);
        FakeDisplay* fake = display.get();
        // The source hands the prepared display over by moving it out of the captured pointer, so
        // only the first call receives it. fake keeps a raw pointer for the checks.
        SetDisplayModesSource([&display] { return std::move(display); });
        ScreenModeSwitch screen;
        const bool switched = screen.SwitchTo(800, 600);
        // A switch counts only when a mode was chosen and the display accepted it; the refused
        // case picks a mode yet returns false.
        EXPECT_EQ(switched, c.switchedTo.has_value() && c.accepts);
        EXPECT_EQ(fake->sets.empty(), !c.switchedTo.has_value());
        if (c.switchedTo) {
            EXPECT_EQ(fake->sets.front(), *c.switchedTo);
        }
        const size_t setsBefore = fake->sets.size();
        screen.Restore();
        // Restore sets exactly one mode, the one that was current at the start, and does so only
        // after a switch that succeeded.
        if (switched) {
            ASSERT_EQ(fake->sets.size(), setsBefore + 1);
            EXPECT_EQ(fake->sets.back(), c.current);
        } else {
            EXPECT_EQ(fake->sets.size(), setsBefore);
        }
        // A second restore changes nothing.
        screen.Restore();
        EXPECT_EQ(fake->sets.size(), setsBefore + (switched ? 1 : 0));
    }
    // The source is cleared because its lambda holds a reference to the local display, which is
    // gone once the test ends.
    SetDisplayModesSource(nullptr);
}

TEST(ScreenModeSwitch, WithoutADisplayNothingChanges) {
    // A source that returns no display: SwitchTo fails, Restore sets nothing and Switched stays
    // false.
    SetDisplayModesSource([] { return std::unique_ptr<DisplayModes>(); });
    ScreenModeSwitch screen;
    EXPECT_FALSE(screen.SwitchTo(800, 600));
    screen.Restore();
    EXPECT_FALSE(screen.Switched());
    SetDisplayModesSource(nullptr);
}

TEST(ScreenModeSwitch, ASecondSwitchStillReturnsToTheFirstMode) {
    auto display = std::make_unique<FakeDisplay>(
        std::vector<DisplayMode>{kStart, k800x600At60, k800x480}, kStart, true);
    FakeDisplay* fake = display.get();
    SetDisplayModesSource([&display] { return std::move(display); });
    ScreenModeSwitch screen;
    ASSERT_TRUE(screen.SwitchTo(800, 600));
    // The second switch must not replace the remembered start mode; Restore still goes back to
    // kStart rather than to 800 x 600.
    ASSERT_TRUE(screen.SwitchTo(800, 480));
    screen.Restore();
    EXPECT_EQ(fake->sets.back(), kStart);
    SetDisplayModesSource(nullptr);
}

}  // namespace
}  // namespace voltiq
