// Shared pieces of the waits: deadlines, the poll set of events and their
// fd watches, and the hooks between the clock and the message queues.
#pragma once

#include <time.h>

#include <functional>
#include <span>

#include "platform/events.h"

namespace plat::detail {

// A point in CLOCK_MONOTONIC, or none for an infinite wait. Time-outs of
// waits always run in real time, whatever clock the timers use.
struct Deadline {
    bool infinite = true;
    timespec at{};
};
Deadline MakeDeadline(DWORD timeoutMs);
bool Expired(const Deadline& deadline);

// Lowest index of a signalled event, -1 when none is (checks fd watches
// without sleeping).
int FirstSignalled(std::span<Event* const> events);

// Sleeps once in ppoll() on the events, their watched descriptors and
// `extraFd` (-1: none) until something is ready, the deadline passes or
// `capMs` passes (INFINITE: no cap). Watches that fire set their event.
// True when `extraFd` is ready (signalled, or in error).
bool SleepOnce(std::span<Event* const> events, int extraFd, const Deadline& deadline,
               DWORD capMs = INFINITE);

// Reads an eventfd down to zero (non-blocking descriptor).
void DrainEventFd(int fd);
void SignalEventFd(int fd);

// Hooks of the message queues for the clock: switches the clock inside the
// queues' lock and keeps every armed timer's remaining time; wakes every
// thread that may wait for messages.
void SwitchClockKeepingTimers(const std::function<void()>& switchClock);
void WakeAllThreads();

}  // namespace plat::detail
