// The message pump: serves the GUI thread's platform messages and window
// timers from Qt's event loop, also from nested loops (modal windows, boxes,
// timed waits), so a handler that waits keeps serving the link library.
//
// Threads: GUI thread only. Other threads reach it only through the platform
// layer (a message sent or posted to the GUI thread wakes its queue
// descriptor, which the pump watches).
#pragma once

namespace bridge {

// Installs the pump on the calling thread (the GUI thread; a QApplication
// must exist). Idempotent.
void InstallPump();
// Removes the pump; platform messages then wait until the next install.
void UninstallPump();
bool PumpInstalled();

}  // namespace bridge
