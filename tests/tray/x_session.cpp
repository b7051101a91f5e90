/*
 * Starts and stops the programs a suite needs on a private X display, and reads back what the X
 * server and a window manager report. Spawn forks a program with a chosen environment, sends its
 * output to /dev/null and closes what it would inherit. Child owns such a process until it is
 * reaped, and Xvfb learns its display number through a pipe the server writes to. Client holds one
 * Xlib connection and the screen's first RandR output; most of its queries read a window's 32-bit
 * list properties through ListProperty. Every Client installs the same process-wide error handler,
 * which records refusals in one shared flag.
 */
#include "x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

namespace x_session {

namespace {

using Clock = std::chrono::steady_clock;

// Polls `done` every 20 ms until it holds or `wait` has passed.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds wait) {
    const auto end = Clock::now() + wait;
    while (!done()) {
        // Past the deadline `done` is checked once more, so a condition met during the last sleep
        // still counts; a zero wait checks it at most twice.
        if (Clock::now() > end) {
            return done();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

pid_t Spawn(const std::vector<std::string>& argv,
            const std::vector<std::pair<std::string, std::string>>& env, int keepFd = -1) {
    // The argument array is built before the fork, so the child only sets its environment,
    // redirects, closes and execs.
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    // In the parent a failed fork returns -1, which Started reports as false.
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (const auto& [name, value] : env) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        // Quiet programs: their output is not the test's.
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        // Descriptors 3 to 1023 are closed, except `keepFd`, so the child keeps none of the test's
        // pipes or X connections. If execvp then fails, the child exits with 127: it still counts
        // as started and ends at once.
        for (int fd = 3; fd < 1024; ++fd) {
            if (fd != keepFd) {
                ::close(fd);
            }
        }
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

}  // namespace

// ---- Child ----

Child::Child(const std::vector<std::string>& argv,
             const std::vector<std::pair<std::string, std::string>>& env)
    : pid_(Spawn(argv, env)) {}

// SIGKILL is sent only when SIGTERM and five seconds of waiting did not end the process; the kill
// is then reaped for up to five more seconds.
Child::~Child() {
    if (pid_ > 0 && !Terminate(std::chrono::seconds(5))) {
        ::kill(pid_, SIGKILL);
        Reap(std::chrono::seconds(5), nullptr);
    }
}

bool Child::Running() {
    // A zero-wait Reap: once the process has exited this reaps it and sets pid_ to -1, so Started
    // and Pid change from then on.
    return pid_ > 0 && !Reap(std::chrono::milliseconds(0), nullptr);
}

bool Child::Terminate(std::chrono::milliseconds wait, int* status) {
    // Never started, or already reaped: there is nothing to signal.
    if (pid_ <= 0) {
        return true;
    }
    ::kill(pid_, SIGTERM);
    return Reap(wait, status);
}

bool Child::Reap(std::chrono::milliseconds wait, int* status) {
    int got = 0;
    const bool done = WaitFor(
        [&] {
            // WNOHANG keeps each poll from blocking. An error such as no such child also ends the
            // wait, so a pid that is already gone cannot stall the loop.
            const pid_t r = ::waitpid(pid_, &got, WNOHANG);
            return r == pid_ || r < 0;
        },
        wait);
    if (done) {
        // Once the process is reaped its pid may be reused, so it is forgotten and no later
        // Terminate or destructor signals it.
        pid_ = -1;
        if (status != nullptr) {
            *status = got;
        }
    }
    return done;
}

// ---- Xvfb ----

Xvfb::Xvfb(const std::string& size) {
    int pipeFds[2];
    // On failure the name stays empty, so Ok reports false.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return;
    }
    // The write end must survive the exec: take it out of close-on-exec.
    const int writeEnd = ::dup(pipeFds[1]);
    ::close(pipeFds[1]);
    // -displayfd makes Xvfb pick a free display and write its number and a newline to that
    // descriptor. -noreset keeps the server as it is when its last client leaves, so a test's
    // modes and windows are not reset between connections.
    pid_ = Spawn({"Xvfb", "-displayfd", std::to_string(writeEnd), "-screen", "0", size, "-nolisten",
                  "tcp", "-noreset"},
                 {}, writeEnd);
    ::close(writeEnd);
    std::string number;
    pollfd p{pipeFds[0], POLLIN, 0};
    // Bytes are read one at a time; each poll waits up to 20 s. Reading stops at the newline, at
    // end of file, on an error or on silence. For example, "3\n" gives ":3".
    while (::poll(&p, 1, 20000) > 0) {
        char c = 0;
        if (::read(pipeFds[0], &c, 1) != 1 || c == '\n') {
            break;
        }
        number += c;
    }
    ::close(pipeFds[0]);
    // With no number read, Ok is false, yet a started server is still ended by the destructor.
    if (!number.empty()) {
        name_ = ":" + number;
    }
}

Xvfb::~Xvfb() {
    // The wait for Xvfb has no time limit.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

// ---- Client ----

namespace {

// A window may go between finding and asking it, and a refused mode is a
// result: neither may end the test program (Xlib's default handler would).
bool refused = false;

int NoteRefusal(Display*, XErrorEvent*) {
    // Returning, rather than exiting as Xlib's default handler does, lets the failed request's
    // caller carry on and check `refused`.
    refused = true;
    return 0;
}

}  // namespace

Client::Client(const std::string& display) {
    // The handler is process-wide and set before the connection opens, so it covers every Client
    // at once.
    XSetErrorHandler(&NoteRefusal);
    display_ = XOpenDisplay(display.c_str());
    if (display_ == nullptr) {
        return;
    }
    // Only the first output is used; with none, output_ stays 0, so AddMode returns false and
    // Current finds no mode.
    XRRScreenResources* res = XRRGetScreenResources(display_, DefaultRootWindow(display_));
    if (res != nullptr && res->noutput > 0) {
        output_ = res->outputs[0];
    }
    if (res != nullptr) {
        XRRFreeScreenResources(res);
    }
}

Client::~Client() {
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
}

bool Client::AddMode(int width, int height, int hz) {
    const std::string name =
        std::to_string(width) + "x" + std::to_string(height) + "_" + std::to_string(hz);
    XRRModeInfo info{};
    info.width = static_cast<unsigned>(width);
    info.height = static_cast<unsigned>(height);
    // The timings are fixed offsets from the size. For 800x600 at 60: hTotal is 1056, vTotal is
    // 628 and dotClock is 1056 × 628 × 60 = 39,790,080.
    info.hSyncStart = info.width + 40;
    info.hSyncEnd = info.width + 168;
    info.hTotal = info.width + 256;
    info.vSyncStart = info.height + 1;
    info.vSyncEnd = info.height + 5;
    info.vTotal = info.height + 28;
    info.dotClock =
        static_cast<unsigned long>(info.hTotal) * info.vTotal * static_cast<unsigned>(hz);
    info.name = const_cast<char*>(name.c_str());
    info.nameLength = static_cast<unsigned>(name.size());
    // Syncing first delivers errors from earlier requests before `refused` is cleared, so they are
    // not charged to this call.
    XSync(display_, False);
    refused = false;
    const RRMode mode = XRRCreateMode(display_, DefaultRootWindow(display_), &info);
    if (mode != None && output_ != 0) {
        XRRAddOutputMode(display_, output_, mode);
    }
    // The second sync makes any error from creating or adding the mode arrive before `refused` is
    // read.
    XSync(display_, False);
    return mode != None && output_ != 0 && !refused;
}

// XRRGetScreenResourcesCurrent reads the server's state without making it probe the outputs.
std::optional<ScreenMode> Client::Current() {
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(display_, DefaultRootWindow(display_));
    if (res == nullptr) {
        return std::nullopt;
    }
    std::optional<ScreenMode> found;
    XRROutputInfo* out = XRRGetOutputInfo(display_, res, output_);
    XRRCrtcInfo* crtc = out != nullptr ? XRRGetCrtcInfo(display_, res, out->crtc) : nullptr;
    for (int i = 0; crtc != nullptr && i < res->nmode; ++i) {
        const XRRModeInfo& m = res->modes[i];
        if (m.id == crtc->mode) {
            XWindowAttributes screen{};
            XGetWindowAttributes(display_, DefaultRootWindow(display_), &screen);
            const auto w = static_cast<unsigned>(screen.width);
            const auto h = static_cast<unsigned>(screen.height);
            // Refresh in milli-hertz is dotClock × 1000 / (hTotal × vTotal). The 800x600 mode
            // above gives 39,790,080,000 / 663,168 = 60,000.
            const unsigned long frame = static_cast<unsigned long>(m.hTotal) * m.vTotal;
            // The screen must be exactly the mode's size, not just hold it.
            found = ScreenMode{m.id, static_cast<int>(w), static_cast<int>(h),
                               frame == 0 ? 0u : static_cast<unsigned>(m.dotClock * 1000 / frame)};
            // The size reported stays the screen's own; only the mode id drops to 0 when the
            // screen is larger or smaller than the mode.
            if (w != m.width || h != m.height) {
                found->id = 0;
            }
        }
    }
    if (crtc != nullptr) {
        XRRFreeCrtcInfo(crtc);
    }
    if (out != nullptr) {
        XRRFreeOutputInfo(out);
    }
    XRRFreeScreenResources(res);
    return found;
}

bool Client::WaitForTrayHost(std::chrono::milliseconds wait) {
    // The selection is per screen: on screen 0 it is _NET_SYSTEM_TRAY_S0.
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display_));
    const Atom selection = XInternAtom(display_, name.c_str(), False);
    return WaitFor([&] { return XGetSelectionOwner(display_, selection) != None; }, wait);
}

bool Client::WaitForWindow(const std::string& title, std::chrono::milliseconds wait) {
    return WaitFor([&] { return FindWindow(title) != 0; }, wait);
}

unsigned long Client::FindWindow(const std::string& title) {
    // A manager's windows sit in its frames; without one they are the root's.
    std::vector<unsigned long> windows = Stacking();
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
        windows.insert(windows.end(), children, children + count);
        XFree(children);
    }
    for (const unsigned long window : windows) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display_, window, &attributes) &&
            attributes.map_state == IsViewable && Title(window) == title) {
            return window;
        }
    }
    return 0;
}

std::optional<Rect> Client::Place(unsigned long window) {
    XWindowAttributes attributes{};
    int x = 0;
    int y = 0;
    Window child = None;
    // Translating the inside's origin to root coordinates gives its place however deep a manager's
    // frames nest it. The size comes from the window's attributes and leaves the frame out.
    if (!XGetWindowAttributes(display_, window, &attributes) ||
        !XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y,
                               &child)) {
        return std::nullopt;
    }
    return Rect{x, y, attributes.width, attributes.height};
}

bool Client::Embedded(unsigned long window) {
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, window, &root, &parent, &children, &count)) {
        return false;
    }
    XFree(children);
    // Under a reparenting manager such as openbox, a framed top-level window also has a non-root
    // parent and counts here.
    return parent != None && parent != root;
}

bool Client::WaitForWindowManager(std::chrono::milliseconds wait) {
    const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    return WaitFor(
        [&] {
            Atom type = None;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            // The manager sets this root property to one window once it is running, so a count of
            // 1 means it has named itself.
            const bool named =
                XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False,
                                   XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                count == 1;
            XFree(data);
            return named;
        },
        wait);
}

namespace {

// A property holding a list of 32-bit items (windows, atoms).
std::vector<unsigned long> ListProperty(Display* display, Window window, const char* name,
                                        Atom itemType) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    // The length is in 32-bit units, so at most 4096 items are read. A property of another type or
    // format gives an empty list. Xlib hands format-32 items over as unsigned long each, hence the
    // cast.
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False,
                           itemType, &type, &format, &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        items.assign(values, values + count);
    }
    XFree(data);
    return items;
}

}  // namespace

std::vector<unsigned long> Client::Stacking() {
    // The list runs bottom to top, so a higher index means a window stands higher.
    return ListProperty(display_, DefaultRootWindow(display_), "_NET_CLIENT_LIST_STACKING",
                        XA_WINDOW);
}

std::vector<unsigned long> Client::FrameExtents(unsigned long window) {
    // Four items once framed: left, right, top, bottom.
    return ListProperty(display_, window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
}

std::vector<std::string> Client::AtomNames(unsigned long window, const std::string& property) {
    std::vector<std::string> names;
    for (const unsigned long atom : ListProperty(display_, window, property.c_str(), XA_ATOM)) {
        // Atoms whose names cannot be read are skipped, so the list may be shorter than the
        // property.
        char* name = XGetAtomName(display_, atom);
        if (name != nullptr) {
            names.emplace_back(name);
            XFree(name);
        }
    }
    return names;
}

std::string Client::Title(unsigned long window) {
    XTextProperty text{};
    std::string title;
    if (XGetWMName(display_, window, &text) && text.value != nullptr) {
        // The title is taken as raw bytes, text.nitems of them, with no conversion of encoding.
        title.assign(reinterpret_cast<const char*>(text.value), text.nitems);
    }
    XFree(text.value);
    return title;
}

unsigned long Client::Pid(unsigned long window) {
    const std::vector<unsigned long> pid =
        ListProperty(display_, window, "_NET_WM_PID", XA_CARDINAL);
    // 0 when the window has not set _NET_WM_PID.
    return pid.empty() ? 0 : pid.front();
}

std::vector<unsigned long> Client::MotifHints(unsigned long window) {
    const Atom hints = XInternAtom(display_, "_MOTIF_WM_HINTS", False);
    // The property's type is the _MOTIF_WM_HINTS atom itself, so the same atom is passed as the
    // item type.
    return ListProperty(display_, window, "_MOTIF_WM_HINTS", hints);
}

// --sm-disable keeps openbox from connecting to a session manager.
std::unique_ptr<Child> StartWindowManager(const std::string& display) {
    // The package's own configuration, never the user's: the same manager on
    // every machine.
    return std::make_unique<Child>(
        std::vector<std::string>{"openbox", "--config-file", "/etc/xdg/openbox/rc.xml",
                                 "--sm-disable"},
        std::vector<std::pair<std::string, std::string>>{{"DISPLAY", display}});
}

// Xvfb starts first, then openbox, whose start is waited on through a short-lived second
// connection. Then the environment is set and `run` is called.
int OnOwnDisplay(bool windowManager, const std::function<int(const std::string& display)>& run) {
    Xvfb xvfb;
    if (!xvfb.Ok()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    std::unique_ptr<Child> manager;
    if (windowManager) {
        manager = StartWindowManager(xvfb.Name());
        if (!Client(xvfb.Name()).WaitForWindowManager(std::chrono::seconds(20))) {
            std::fprintf(stderr, "no window manager (openbox) on the display\n");
            return 1;
        }
    }
    ::setenv("DISPLAY", xvfb.Name().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // The tray must be the X11 one that trayer hosts, not a desktop's.
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("WAYLAND_DISPLAY");
    // When `run` returns, openbox is ended before Xvfb, since objects are destroyed in reverse
    // order of declaration.
    return run(xvfb.Name());
}

std::unique_ptr<Child> StartTrayHost(const std::string& display) {
    // Trayer docks at the top right, 32 pixels high, and is as wide as its icons request.
    return std::make_unique<Child>(
        std::vector<std::string>{"trayer", "--edge", "top", "--align", "right", "--height", "32",
                                 "--widthtype", "request", "--SetDockType", "false"},
        std::vector<std::pair<std::string, std::string>>{{"DISPLAY", display}});
}

}  // namespace x_session
