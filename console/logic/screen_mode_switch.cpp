/*
 * Switches the screen through a DisplayModes opened lazily from the process-wide source. SwitchTo
 * remembers the first mode it leaves, and Restore sets that mode again and forgets it.
 */
#include "screen_mode_switch.h"

#include <utility>

namespace voltiq {

namespace {

DisplayModesSource& Source() {
    static DisplayModesSource source;
    return source;
}

}  // namespace

void SetDisplayModesSource(DisplayModesSource source) {
    Source() = std::move(source);
}

// Opens at most once, so a missing source or a null display stays null for this switch's lifetime.
DisplayModes* ScreenModeSwitch::Display() {
    if (!opened_) {
        opened_ = true;
        if (Source()) {
            display_ = Source()();
        }
    }
    return display_.get();
}

bool ScreenModeSwitch::SwitchTo(int width, int height) {
    DisplayModes* display = Display();
    if (display == nullptr) {
        return false;
    }
    const std::optional<DisplayMode> current = display->Current();
    if (!current) {
        return false;
    }
    // Only modes of the exact size count; the highest refresh wins, and on a tie the first listed
    // is kept.
    std::optional<DisplayMode> best;
    for (const DisplayMode& mode : display->Modes()) {
        if (mode.width == width && mode.height == height &&
            (!best || mode.milliHz > best->milliHz)) {
            best = mode;
        }
    }
    if (!best || best->id == current->id || !display->Set(*best)) {
        return false;
    }
    // A second switch still returns to where the screen was at first.
    if (!left_) {
        left_ = current;
    }
    return true;
}

void ScreenModeSwitch::Restore() {
    if (!left_) {
        return;
    }
    const DisplayMode mode = *std::exchange(left_, std::nullopt);
    if (DisplayModes* display = Display()) {
        display->Set(mode);
    }
}

}  // namespace voltiq
