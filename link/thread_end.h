// The end of one run of a thread of the library, for the threads that wait for it.
//
// The starting thread calls Begin() before it starts the thread; the thread calls Finish() as
// its very last use of its owner's state. Whoever waits for it joins the thread after the wait,
// so the object outlives Finish().
//
// Threads without windows wait on Ended() beside their own events. A thread that owns windows
// (the host's GUI thread) waits with AwaitServingSent: it keeps serving the messages other
// threads send to it, because the library's threads hand their data over by blocking sends,
// and it sleeps on a window of its own that only Finish() posts to, so whatever else is queued
// for that thread (the host's own messages) never turns the wait into a spin.
#pragma once

#include <atomic>
#include <functional>

#include "platform/events.h"
#include "platform/types.h"

class ThreadEnd {
public:
    ThreadEnd() = default;
    ThreadEnd(const ThreadEnd&) = delete;
    ThreadEnd& operator=(const ThreadEnd&) = delete;

    void Begin();
    void Finish();
    bool Finished() const { return finished_.load(); }
    // Signalled from Finish() until the next Begin().
    plat::Event& Ended() { return ended_; }

    // Sleeps until Finish(), serving the calling thread's sent messages. `eachTurn` runs before
    // every look (for a waiter that has to repeat its stop request or serve its own window).
    // A quit request taken meanwhile is posted again before the wait returns.
    void AwaitServingSent(const std::function<void()>& eachTurn = {});

private:
    std::atomic<bool> finished_{true};
    plat::Event ended_{true};
    // The wake window of the thread waiting in AwaitServingSent, if one waits.
    std::atomic<plat::HWND> waiter_{nullptr};
};
