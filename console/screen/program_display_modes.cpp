// Kept apart from the XRandR unit: Xlib's macros (None, Bool, Status) clash
// with Qt's headers.
#include <QGuiApplication>

#include "xrandr_display_modes.h"

namespace voltiq {

std::unique_ptr<DisplayModes> OpenProgramDisplayModes() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    return OpenXrandrDisplayModes();
}

}  // namespace voltiq
