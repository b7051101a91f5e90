// The box presenter: message boxes that the platform layer raises (the link
// library's error boxes) are shown by Qt on the GUI thread, and every open
// box or modal window can be dismissed when the program closes or when the
// GUI thread is about to wait for the thread that asked for a box.
//
// Threads: a box may be raised on any thread. On the GUI thread it is shown
// at once; from another thread a carrier thread sends the request to the
// presenter's window on the GUI thread (so every wait there that serves sent
// messages shows it) and the asking thread waits for the answer alone. The
// GUI thread's identity and the presenter's window are atomics, read by any
// asking thread; the carriers' list has its own lock; everything else (the
// open boxes, the dismissal state) belongs to the GUI thread.
#pragma once

class QDialog;

namespace bridge {

// Installs the Qt presenter of platform message boxes for the calling thread
// (the GUI thread). Idempotent.
void InstallPresenter();
// Restores the default presenter, answers the requests not yet shown, and
// waits for the carriers.
void UninstallPresenter();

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
