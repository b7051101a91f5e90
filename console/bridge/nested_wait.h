// Nested waits on the GUI thread: a timed wait, a box, a modal window. While
// one runs, Qt's loop (and the message pump inside it) runs handlers inside
// the handler that waits; the scope counts them so that what must not run
// nested (the window's close) can be put off until the outermost has ended.
//
// Threads: GUI thread only.
#pragma once

#include <functional>

namespace bridge {

// Marks a nested wait for as long as it lives.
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

// Serves Qt events and platform messages until `ms` milliseconds of the
// platform's clock have passed (the virtual clock in tests); returns at once
// for 0 or less. Sleeps between messages: never spins. Installs the bridge
// when it is not yet.
void WaitServingMessages(int ms);

}  // namespace bridge
