// Millisecond tick counter with a virtual clock for tests.
#pragma once

#include "platform/types.h"

namespace plat {

// uint32 milliseconds of CLOCK_MONOTONIC, wrapping as on Windows; while the
// virtual clock is in use, the virtual time instead.
DWORD GetTickCount();

// Sleeps the calling thread in real time (serves no messages).
void Sleep(DWORD ms);

namespace virtual_clock {
// Switches the whole process to a virtual clock that starts at `start` and
// moves only by Advance(). Window timers fall due by it. Thread waits with a
// time-out keep real time.
void Use(DWORD start = 1000);
// Moves the virtual clock forward and wakes every thread that waits for
// messages so that due timers are generated.
void Advance(DWORD ms);
// Back to CLOCK_MONOTONIC.
void UseReal();
bool InUse();
}  // namespace virtual_clock

}  // namespace plat
