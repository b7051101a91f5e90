// The bridge between Qt's event loop and the platform layer's messages on
// the GUI thread: platform messages and window timers are served from Qt's
// loop (also from nested loops: modal windows, boxes, timed waits), and
// message boxes raised through the platform layer are shown by Qt.
#pragma once

#include <functional>

class QDialog;

namespace bridge {

// Installs the message pump on the calling thread (the GUI thread; a
// QApplication must exist) and the Qt presenter of platform message boxes.
// Idempotent.
void Install();
// Restores the default presenter and removes the pump.
void Uninstall();
bool Installed();

// Serves Qt events and platform messages until `ms` milliseconds of the
// platform's clock have passed (the virtual clock in tests); returns at once
// for 0 or less. Sleeps between messages: never spins.
void WaitServingMessages(int ms);

// Marks a nested wait (a timed wait, a box, a modal window) for as long as
// it lives.
class NestedScope {
public:
    NestedScope();
    ~NestedScope();
    NestedScope(const NestedScope&) = delete;
    NestedScope& operator=(const NestedScope&) = delete;
};
int NestedDepth();

// Runs `action` when no nested wait is running: now when none is, else from
// the event loop once the outermost one has ended, so after the handler that
// began it has returned. A wait that has begun again by then is waited out too.
void AfterNestedWaits(std::function<void()> action);

// Closes every box and modal window shown through the presenter or the
// prompter, each with its default answer (the program is closing).
void DismissBoxes();
// Closes the boxes that other threads raised through the presenter, with
// their default answer, and lets those threads go on at once, also while
// such a box is still waited for further down this thread's stack. Call it
// before a call that waits for those threads (closing or opening the link):
// nobody could answer the box during that wait.
void DismissForeignBoxes();
// From BeginDismissing() to EndDismissing() (a close is on its way) every
// open box and modal window is closed with its default answer, and every new
// one returns that answer at once without being shown.
void BeginDismissing();
void EndDismissing();
bool Dismissing();
// Lets DismissBoxes end `dialog` with done(dismissResult) while it is shown.
void RegisterOpenDialog(QDialog* dialog, int dismissResult);
void UnregisterOpenDialog(QDialog* dialog);

}  // namespace bridge
