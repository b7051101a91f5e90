// A display of the test's own: an Xvfb server, a tray host on it, a client
// connection that adds display modes and reads the screen, and the other
// programs a test starts on it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using Display = struct _XDisplay;

namespace x_session {

// A program started by the test, ended (SIGTERM, then SIGKILL) and reaped at
// the latest when the object goes.
class Child {
public:
    Child(const std::vector<std::string>& argv,
          const std::vector<std::pair<std::string, std::string>>& env = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    bool Running();
    // SIGTERM, then waits up to `wait` for the exit; its status in `status`.
    bool Terminate(std::chrono::milliseconds wait, int* status = nullptr);

private:
    bool Reap(std::chrono::milliseconds wait, int* status);

    pid_t pid_ = -1;
};

// Xvfb on the first free display number, which the server picks itself
// (-displayfd), so suites can run side by side.
class Xvfb {
public:
    explicit Xvfb(const std::string& size = "1024x768x24");
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool Ok() const { return !name_.empty(); }
    // ":N"
    const std::string& Name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

struct ScreenMode {
    unsigned long id = 0;
    int width = 0;
    int height = 0;
    unsigned milliHz = 0;
    friend bool operator==(const ScreenMode&, const ScreenMode&) = default;
    friend std::ostream& operator<<(std::ostream& out, const ScreenMode& m) {
        return out << m.width << "x" << m.height << " at " << m.milliHz << " mHz (mode " << m.id
                   << ")";
    }
};

// A rectangle on the screen, in root coordinates.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The test's own connection to a display. Modes it adds live as long as it
// stays connected, so the object is kept for the whole test.
class Client {
public:
    explicit Client(const std::string& display);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Ok() const { return display_ != nullptr; }
    // Adds a width x height mode at `hz` to the screen's output.
    bool AddMode(int width, int height, int hz);
    // The screen's size and its output's mode, asked from the server now.
    std::optional<ScreenMode> Current();
    // Waits until a tray host owns the system tray selection.
    bool WaitForTrayHost(std::chrono::milliseconds wait);
    // Waits until a top-level window titled `title` is mapped.
    bool WaitForWindow(const std::string& title, std::chrono::milliseconds wait);
    // The mapped top-level window titled `title`, on the root or in a window
    // manager's frame; 0 when there is none.
    unsigned long FindWindow(const std::string& title);
    // Where a window's inside (without a manager's frame) lies on the screen.
    std::optional<Rect> Place(unsigned long window);
    // The frame a window manager drew around `window` (_NET_FRAME_EXTENTS):
    // left, right, top, bottom; empty before the manager has framed it.
    std::vector<unsigned long> FrameExtents(unsigned long window);
    // True when `window` sits inside another program's window, not on the root.
    bool Embedded(unsigned long window);
    // Waits until a window manager names itself on the root (_NET_SUPPORTING_WM_CHECK).
    bool WaitForWindowManager(std::chrono::milliseconds wait);
    // The window manager's managed windows, bottom to top (_NET_CLIENT_LIST_STACKING).
    std::vector<unsigned long> Stacking();
    // The names of the atoms of a window's ATOM list `property`, e.g. its
    // _NET_WM_WINDOW_TYPE or the _NET_WM_ALLOWED_ACTIONS its manager grants.
    std::vector<std::string> AtomNames(unsigned long window, const std::string& property);
    // A window's title (WM_NAME).
    std::string Title(unsigned long window);
    // The process that owns a window, as it says itself (_NET_WM_PID); 0 when unknown.
    unsigned long Pid(unsigned long window);
    // A window's _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
    std::vector<unsigned long> MotifHints(unsigned long window);

private:
    Display* display_ = nullptr;
    unsigned long output_ = 0;
};

// Runs `run` on a display of the suite's own: Xvfb, with openbox on it when
// `windowManager`, DISPLAY and the Qt platform pointed at it, and no desktop
// services of the machine's (its tray, its session bus). 1 when the display
// does not start.
int OnOwnDisplay(bool windowManager, const std::function<int(const std::string& display)>& run);

// openbox, a window manager that draws title bars, on `display`.
std::unique_ptr<Child> StartWindowManager(const std::string& display);

// trayer, a small tray host, on `display`.
std::unique_ptr<Child> StartTrayHost(const std::string& display);

}  // namespace x_session
