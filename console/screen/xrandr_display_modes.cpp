/*
 * Changes the screen mode of an X display through XRandR 1.2 or later, over a connection each
 * object owns and closes. Every query re-reads the current screen resources and finds the output
 * the screen is shown on, then reads its CRTC and that CRTC's mode. A change grabs the server and
 * takes the new screen size as the box around all lit CRTCs. It checks that size against the
 * server's range, then grows the screen, sets the CRTC and shrinks last, while an error trap turns
 * X errors into a false result.
 */
#include "xrandr_display_modes.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace voltiq {

namespace {

// Xlib's default error handler ends the process; a refused request must only
// fail the change. All calls run on the GUI thread.
bool requestFailed = false;

// Only records the failure in the shared flag; the process goes on, and Xlib ignores the return
// value.
int NoteError(Display*, XErrorEvent*) {
    requestFailed = true;
    return 0;
}

// The constructor syncs first, so errors from earlier requests reach the old handler before the
// flag is cleared. The destructor syncs, so errors from requests made in scope reach NoteError
// before the old handler returns.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) : display_(display) {
        XSync(display_, False);
        requestFailed = false;
        previous_ = XSetErrorHandler(&NoteError);
    }
    ~ErrorTrap() {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    // True once every request sent so far was carried out.
    bool Ok() {
        // XSync waits until the server has handled every request sent, so any error has been
        // delivered before the flag is read.
        XSync(display_, False);
        return !requestFailed;
    }

private:
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*) = nullptr;
};

// Refresh in thousandths of a hertz is dotClock / (hTotal × lines), with lines doubled for double
// scan and halved for interlace, then rounded. Example: 148500000 / (2200 × 1125) = 60, giving
// 60000.
std::uint32_t MilliHz(const XRRModeInfo& info) {
    double lines = info.vTotal;
    if ((info.modeFlags & RR_DoubleScan) != 0) {
        lines *= 2;
    }
    if ((info.modeFlags & RR_Interlace) != 0) {
        lines /= 2;
    }
    // A zero total gives 0 instead of dividing by zero.
    if (info.hTotal == 0 || lines == 0) {
        return 0;
    }
    return static_cast<std::uint32_t>(
        static_cast<double>(info.dotClock) * 1000.0 / (info.hTotal * lines) + 0.5);
}

// A 90° or 270° rotation swaps a mode's width and height on the screen.
bool Sideways(Rotation rotation) {
    return (rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0;
}

// Owns one snapshot of the screen resources; get may be null, and callers check it before calling
// Mode.
struct Resources {
    explicit Resources(Display* display, Window root)
        : get(XRRGetScreenResourcesCurrent(display, root)) {}
    ~Resources() {
        if (get != nullptr) {
            XRRFreeScreenResources(get);
        }
    }
    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;

    // Linear search by mode XID; null when the snapshot does not list it.
    const XRRModeInfo* Mode(RRMode id) const {
        for (int i = 0; i < get->nmode; ++i) {
            if (get->modes[i].id == id) {
                return &get->modes[i];
            }
        }
        return nullptr;
    }

    XRRScreenResources* get;
};

// Frees the pointer with Free when it is not null; copying is deleted so it is freed once.
template <typename T, void (*Free)(T*)>
struct Owned {
    explicit Owned(T* p) : get(p) {}
    ~Owned() {
        if (get != nullptr) {
            Free(get);
        }
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    T* get;
};
using OutputInfo = Owned<XRROutputInfo, XRRFreeOutputInfo>;
using CrtcInfo = Owned<XRRCrtcInfo, XRRFreeCrtcInfo>;

// The mode's XID becomes the id that Set casts back to an RRMode.
DisplayMode ModeOf(const XRRModeInfo& info) {
    return {info.id, static_cast<int>(info.width), static_cast<int>(info.height), MilliHz(info)};
}

class XrandrDisplayModes : public DisplayModes {
public:
    // Millimetres per pixel are taken from the core screen size at connect time; max(1, …) avoids
    // a zero divisor. Example: 508 mm over 1920 px gives about 0.2646.
    explicit XrandrDisplayModes(Display* display)
        : display_(display), root_(DefaultRootWindow(display)) {
        const int screen = DefaultScreen(display);
        mmPerPixelX_ = static_cast<double>(DisplayWidthMM(display, screen)) /
                       std::max(1, DisplayWidth(display, screen));
        mmPerPixelY_ = static_cast<double>(DisplayHeightMM(display, screen)) /
                       std::max(1, DisplayHeight(display, screen));
    }
    ~XrandrDisplayModes() override { XCloseDisplay(display_); }

    std::optional<DisplayMode> Current() override {
        Resources res(display_, root_);
        if (res.get == nullptr) {
            return std::nullopt;
        }
        const RROutput output = ScreenOutput(res);
        if (output == None) {
            return std::nullopt;
        }
        OutputInfo out(XRRGetOutputInfo(display_, res.get, output));
        // A CRTC id that is not valid yields null, and the query reports no mode.
        CrtcInfo crtc(XRRGetCrtcInfo(display_, res.get, out.get->crtc));
        if (crtc.get == nullptr) {
            return std::nullopt;
        }
        const XRRModeInfo* info = res.Mode(crtc.get->mode);
        if (info == nullptr) {
            return std::nullopt;
        }
        return ModeOf(*info);
    }

    // Modes come in the output's own order; ids missing from the snapshot are skipped, and any
    // failure gives an empty list.
    std::vector<DisplayMode> Modes() override {
        std::vector<DisplayMode> modes;
        Resources res(display_, root_);
        if (res.get == nullptr) {
            return modes;
        }
        const RROutput output = ScreenOutput(res);
        if (output == None) {
            return modes;
        }
        OutputInfo out(XRRGetOutputInfo(display_, res.get, output));
        for (int i = 0; i < out.get->nmode; ++i) {
            if (const XRRModeInfo* info = res.Mode(out.get->modes[i])) {
                modes.push_back(ModeOf(*info));
            }
        }
        return modes;
    }

    bool Set(const DisplayMode& mode) override {
        // Nobody else may change the screen between the steps.
        XGrabServer(display_);
        const bool done = SetGrabbed(mode);
        // The ungrab runs whatever SetGrabbed returned, and XSync sends it at once so the server
        // is not left grabbed.
        XUngrabServer(display_);
        XSync(display_, False);
        return done;
    }

private:
    // The output the screen is shown on: the primary one, else the first
    // one that is lit.
    RROutput ScreenOutput(const Resources& res) {
        // The loop returns the primary output only when it is lit. With no primary set it returns
        // the first lit output.
        const RROutput primary = XRRGetOutputPrimary(display_, root_);
        for (int i = 0; i < res.get->noutput; ++i) {
            OutputInfo out(XRRGetOutputInfo(display_, res.get, res.get->outputs[i]));
            if (out.get != nullptr && out.get->crtc != None &&
                (primary == None || res.get->outputs[i] == primary)) {
                return res.get->outputs[i];
            }
        }
        return None;
    }

    bool SetGrabbed(const DisplayMode& mode) {
        Resources res(display_, root_);
        if (res.get == nullptr) {
            return false;
        }
        const RROutput output = ScreenOutput(res);
        // The mode has to be listed in the screen resources, not necessarily among this output's
        // modes.
        const XRRModeInfo* info = res.Mode(static_cast<RRMode>(mode.id));
        if (output == None || info == nullptr) {
            return false;
        }
        OutputInfo out(XRRGetOutputInfo(display_, res.get, output));
        const RRCrtc crtcId = out.get->crtc;
        CrtcInfo crtc(XRRGetCrtcInfo(display_, res.get, crtcId));
        if (crtc.get == nullptr) {
            return false;
        }
        const bool sideways = Sideways(crtc.get->rotation);
        // Example: 1920×1080 on a CRTC rotated 90° takes 1080×1920 of the screen.
        const int modeWidth = static_cast<int>(sideways ? info->height : info->width);
        const int modeHeight = static_cast<int>(sideways ? info->width : info->height);

        // The screen becomes the box around every lit CRTC, this one in its
        // new mode.
        int width = crtc.get->x + modeWidth;
        int height = crtc.get->y + modeHeight;
        // CRTCs whose mode is None are off and do not widen the box. Example: this CRTC at 0,0
        // going to 1280×1024, another at x=1920 showing 1920×1080, gives 3840×1080.
        for (int i = 0; i < res.get->ncrtc; ++i) {
            if (res.get->crtcs[i] == crtcId) {
                continue;
            }
            CrtcInfo other(XRRGetCrtcInfo(display_, res.get, res.get->crtcs[i]));
            if (other.get != nullptr && other.get->mode != None) {
                width = std::max(width, other.get->x + static_cast<int>(other.get->width));
                height = std::max(height, other.get->y + static_cast<int>(other.get->height));
            }
        }
        int minWidth = 0;
        int minHeight = 0;
        int maxWidth = 0;
        int maxHeight = 0;
        // A failed range query or an out-of-range size fails before anything changes.
        if (!XRRGetScreenSizeRange(display_, root_, &minWidth, &minHeight, &maxWidth, &maxHeight) ||
            width < minWidth || height < minHeight || width > maxWidth || height > maxHeight) {
            return false;
        }

        int oldWidth = 0;
        int oldHeight = 0;
        if (!ScreenSize(oldWidth, oldHeight)) {
            return false;
        }

        // The trap covers only the requests that change the screen.
        ErrorTrap trap(display_);
        // The CRTC must fit the screen at every step: grow first, shrink last.
        const int growWidth = std::max(width, oldWidth);
        const int growHeight = std::max(height, oldHeight);
        if (growWidth != oldWidth || growHeight != oldHeight) {
            SetScreenSize(growWidth, growHeight);
        }
        const Status status =
            XRRSetCrtcConfig(display_, res.get, crtcId, CurrentTime, crtc.get->x, crtc.get->y,
                             info->id, crtc.get->rotation, crtc.get->outputs, crtc.get->noutput);
        // On failure a grown screen is put back to its old size.
        if (status != RRSetConfigSuccess || !trap.Ok()) {
            if (growWidth != oldWidth || growHeight != oldHeight) {
                SetScreenSize(oldWidth, oldHeight);
            }
            return false;
        }
        if (width != growWidth || height != growHeight) {
            SetScreenSize(width, height);
        }
        // This check also catches errors from the final shrink.
        return trap.Ok();
    }

    // The screen's size now (Xlib's own copy is only updated by events).
    bool ScreenSize(int& width, int& height) {
        Window root = None;
        int x = 0;
        int y = 0;
        unsigned w = 0;
        unsigned h = 0;
        unsigned border = 0;
        unsigned depth = 0;
        // A round trip to the server, so the size is current even before any event arrives.
        if (!XGetGeometry(display_, root_, &root, &x, &y, &w, &h, &border, &depth)) {
            return false;
        }
        width = static_cast<int>(w);
        height = static_cast<int>(h);
        return true;
    }

    // Resizes the screen at the pixel density it had when we connected.
    void SetScreenSize(int width, int height) {
        // The size is rounded to whole millimetres and is never below 1. Example: 2560 px × 0.2646
        // gives 677 mm.
        const auto millimetres = [](int pixels, double mmPerPixel) {
            return std::max(1, static_cast<int>(pixels * mmPerPixel + 0.5));
        };
        XRRSetScreenSize(display_, root_, width, height, millimetres(width, mmPerPixelX_),
                         millimetres(height, mmPerPixelY_));
    }

    Display* display_;
    Window root_;
    double mmPerPixelX_ = 0;
    double mmPerPixelY_ = 0;
};

}  // namespace

std::unique_ptr<DisplayModes> OpenXrandrDisplayModes(const std::string& displayName) {
    // An empty name passes null, so Xlib uses $DISPLAY.
    Display* display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (display == nullptr) {
        return nullptr;
    }
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // Outputs and CRTCs need version 1.2. The display is closed on refusal, so nothing leaks.
    if (!XRRQueryExtension(display, &eventBase, &errorBase) ||
        !XRRQueryVersion(display, &major, &minor) || major < 1 || (major == 1 && minor < 2)) {
        XCloseDisplay(display);
        return nullptr;
    }
    return std::make_unique<XrandrDisplayModes>(display);
}

}  // namespace voltiq
