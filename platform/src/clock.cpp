// Tick counter on CLOCK_MONOTONIC and the process-wide virtual clock.
#include "platform/clock.h"

#include <time.h>

#include <atomic>
#include <cerrno>

#include "wait_internal.h"

namespace plat {
namespace {

// While gVirtual is true GetTickCount returns gVirtualNow. Both are stored with release and read
// with acquire, so a thread that sees the flag set also sees the start value that Use stored
// before it.
std::atomic<bool> gVirtual{false};
std::atomic<DWORD> gVirtualNow{0};

}  // namespace

DWORD GetTickCount() {
    if (gVirtual.load(std::memory_order_acquire)) {
        return gVirtualNow.load(std::memory_order_acquire);
    }
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Computed in 64 bits and then cut to 32, e.g. 5 s and 250000000 ns give 5250 ms.
    const auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                    static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<DWORD>(ms);  // wraps after 49.7 days, as on Windows
}

void Sleep(DWORD ms) {
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // On EINTR nanosleep writes the time still left into `left`, so the loop sleeps only the
    // remainder; any other error ends the sleep early.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

namespace virtual_clock {

void Use(DWORD start) {
    // SwitchClockKeepingTimers reads the tick count before and after this switch and shifts every
    // timer by the difference, so a timer 30 ms away stays 30 ms away on the new clock.
    detail::SwitchClockKeepingTimers([start] {
        gVirtualNow.store(start, std::memory_order_release);
        gVirtual.store(true, std::memory_order_release);
    });
}

void Advance(DWORD ms) {
    if (!gVirtual.load(std::memory_order_acquire)) {
        return;
    }
    // Wraps modulo 2^32 like the real count. Every thread is then woken so its waits check timers
    // against the new time.
    gVirtualNow.fetch_add(ms, std::memory_order_acq_rel);
    detail::WakeAllThreads();
}

void UseReal() {
    detail::SwitchClockKeepingTimers([] { gVirtual.store(false, std::memory_order_release); });
}

bool InUse() {
    return gVirtual.load(std::memory_order_acquire);
}

}  // namespace virtual_clock
}  // namespace plat
