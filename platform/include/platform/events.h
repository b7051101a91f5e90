// Manual-reset events on eventfd and waits on several of them.
#pragma once

#include <cstdint>
#include <span>

#include "platform/types.h"

namespace plat {

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

// A manual-reset event: stays signalled until Reset(). Thread-safe.
//
// An event can also watch a file descriptor: while the watch is set, a wait
// that includes the event also polls that descriptor, and when the descriptor
// reports any of `pollEvents` (or POLLERR/POLLHUP) the event becomes signalled
// and the watch is dropped, so a hung-up descriptor is reported once and is
// never polled again. The serial layer uses this for overlapped event waits.
class Event {
public:
    explicit Event(bool initiallySet = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;

    void WatchFd(int fd, short pollEvents);
    void UnwatchFd();
    // poll() revents seen when the watch fired (0 when set otherwise).
    short WatchResult() const;

    int fd() const { return fd_; }

private:
    friend struct EventAccess;
    int fd_ = -1;
    struct Watch;
    Watch* watch_;
};

// Sleeps until one of `events` is signalled (result: lowest signalled index)
// or the time-out passes (WAIT_TIMEOUT). Serves no messages: for threads that
// own no window (the serial worker).
DWORD WaitForMultipleObjects(std::span<Event* const> events, DWORD timeoutMs);
DWORD WaitForSingleObject(Event& event, DWORD timeoutMs);

// Sleeps until one of `events` is signalled (lowest index), or a posted
// message or due timer is ready for the calling thread (result events.size()),
// or the time-out passes (WAIT_TIMEOUT). Messages that other threads send to
// the calling thread are served while it waits, so a thread blocked in a send
// to this one always finishes. Never spins.
DWORD MsgWaitForMultipleObjects(std::span<Event* const> events, DWORD timeoutMs);

// How many times the calling thread has gone to sleep in poll() inside the
// waits of this layer (event waits, message waits, blocked sends). Lets tests
// show that a wait sleeps rather than spins.
std::uint64_t WaitPollPasses();

}  // namespace plat
