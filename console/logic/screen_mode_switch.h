// The screen's display mode while the console runs: an optional switch to an
// exact mode at start-up and the way back to the very mode the screen had.
// The display itself sits behind DisplayModes, so this is tested without one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace voltiq {

struct DisplayMode {
    std::uint64_t id = 0;  // the display's own name for the mode
    int width = 0;
    int height = 0;
    std::uint32_t milliHz = 0;  // refresh rate; 0 when the display gives none
    friend bool operator==(const DisplayMode&, const DisplayMode&) = default;
};

// One display's modes. Changes are never stored as the display's default:
// they last until changed back or until the desktop session ends.
class DisplayModes {
public:
    virtual ~DisplayModes() = default;
    virtual std::optional<DisplayMode> Current() = 0;
    // The modes the screen can be switched to.
    virtual std::vector<DisplayMode> Modes() = 0;
    // False when the display refused; the screen then stays as it was.
    virtual bool Set(const DisplayMode& mode) = 0;
};

// Opens the display of the running program; null when it offers no mode
// changes (no such source set, Wayland, a display without XRandR).
using DisplayModesSource = std::function<std::unique_ptr<DisplayModes>()>;
void SetDisplayModesSource(DisplayModesSource source);

class ScreenModeSwitch {
public:
    // Switches to a mode of exactly width x height (the highest rate among
    // them) and remembers the mode it leaves. False when nothing changed: no
    // display, no such mode, the screen already in it, or a refusal.
    bool SwitchTo(int width, int height);
    // Back to the remembered mode after a switch that succeeded; otherwise
    // nothing happens.
    void Restore();
    bool Switched() const { return left_.has_value(); }

private:
    DisplayModes* Display();

    std::unique_ptr<DisplayModes> display_;
    bool opened_ = false;
    std::optional<DisplayMode> left_;
};

}  // namespace voltiq
