// The bridge between Qt's event loop and the platform layer on the GUI
// thread, in three units with one job each:
//   bridge/message_pump.h    platform messages and window timers served from
//                            Qt's loop, also from nested loops
//   bridge/nested_wait.h     the nested waits (timed wait, box, modal window)
//                            and what is put off until they have ended
//   bridge/box_presenter.h   platform message boxes shown by Qt, from any
//                            thread, and their dismissal when the program closes
// Each unit owns its state and says which thread touches what.
#pragma once

#include "bridge/box_presenter.h"
#include "bridge/message_pump.h"
#include "bridge/nested_wait.h"

namespace bridge {

// Installs the message pump and the box presenter on the calling thread (the
// GUI thread; a QApplication must exist). Idempotent.
void Install();
// Restores the default presenter and removes the pump.
void Uninstall();
bool Installed();

}  // namespace bridge
