// Display modes of an X11 screen through XRandR 1.2: the primary output's
// CRTC and the modes of that output.
#pragma once

#include <memory>
#include <string>

#include "logic/screen_mode_switch.h"

namespace voltiq {

// Opens its own connection to `displayName` (empty: $DISPLAY); null when
// there is no such display or it lacks XRandR 1.2.
std::unique_ptr<DisplayModes> OpenXrandrDisplayModes(const std::string& displayName = {});

// The display this program's windows are on, when it is an X11 display
// ($DISPLAY under Qt's xcb platform); null otherwise (Wayland, offscreen).
std::unique_ptr<DisplayModes> OpenProgramDisplayModes();

}  // namespace voltiq
