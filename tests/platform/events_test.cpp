// Manual-reset events, descriptor watches and the waits built on poll().
#include "platform/events.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <thread>

#include "platform/clock.h"
#include "platform/messages.h"

using namespace plat;

namespace {

using WaitFn = DWORD (*)(std::span<Event* const>, DWORD);

// Pairs each wait function with its name so that every loop runs the same checks on both functions
// and SCOPED_TRACE names the one that failed.
struct NamedWait {
    const char* name;
    WaitFn wait;
};

const NamedWait kWaits[] = {
    {"WaitForMultipleObjects", &WaitForMultipleObjects},
    {"MsgWaitForMultipleObjects", &MsgWaitForMultipleObjects},
};

// Arrays convert to spans in a direct call only (g++ 12 keeps the decayed
// pointer when calling through a function pointer).
DWORD Call(const NamedWait& w, std::span<Event* const> events, DWORD timeoutMs) {
    return w.wait(events, timeoutMs);
}

// Owns both ends of a pipe; closing the writer makes the reader report hang-up, and setting w to
// -1 keeps the destructor from closing it a second time.
struct Pipe {
    int r = -1, w = -1;
    Pipe() {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        r = fds[0];
        w = fds[1];
    }
    ~Pipe() {
        CloseWriter();
        close(r);
    }
    void CloseWriter() {
        if (w >= 0) {
            close(w);
            w = -1;
        }
    }
};

}  // namespace

TEST(Events, ManualResetStaysSetUntilReset) {
    Event a, b(true);
    EXPECT_FALSE(a.IsSet());
    EXPECT_TRUE(b.IsSet());
    Event* both[] = {&a, &b};
    for (const NamedWait& w : kWaits) {
        SCOPED_TRACE(w.name);
        a.Set();
        // Both signalled: the lowest index wins, and waiting resets nothing.
        EXPECT_EQ(Call(w, both, 0), WAIT_OBJECT_0);
        EXPECT_EQ(Call(w, both, 0), WAIT_OBJECT_0);
        a.Reset();
        EXPECT_EQ(Call(w, both, 0), WAIT_OBJECT_0 + 1);
        b.Reset();
        EXPECT_EQ(Call(w, both, 20), WAIT_TIMEOUT);
        // Restores b to set, the state the next wait function in the loop starts from.
        b.Set();
    }
    // An empty set of events is an error, not a wait.
    EXPECT_EQ(WaitForMultipleObjects({}, 0), WAIT_FAILED);
}

TEST(Events, SetFromAnotherThreadEndsInfiniteWait) {
    for (const NamedWait& w : kWaits) {
        SCOPED_TRACE(w.name);
        Event idle, e;
        // The setter may run before or during the wait; either way, an INFINITE wait must end with
        // index 1.
        std::thread setter([&] { e.Set(); });
        Event* events[] = {&idle, &e};
        EXPECT_EQ(Call(w, events, INFINITE), WAIT_OBJECT_0 + 1);
        setter.join();
    }
}

TEST(Events, WatchedDescriptorSetsEventOnceThenIsDropped) {
    for (const NamedWait& w : kWaits) {
        SCOPED_TRACE(w.name);
        Pipe p;
        Event e;
        e.WatchFd(p.r, POLLIN);
        Event* events[] = {&e};
        EXPECT_EQ(Call(w, events, 0), WAIT_TIMEOUT);
        ASSERT_EQ(write(p.w, "x", 1), 1);
        EXPECT_EQ(Call(w, events, 5000), WAIT_OBJECT_0);
        EXPECT_TRUE(e.WatchResult() & POLLIN);
        // The byte is still unread, but the watch is spent.
        e.Reset();
        EXPECT_EQ(Call(w, events, 0), WAIT_TIMEOUT);
        e.WatchFd(p.r, POLLIN);
        // Rewatching with data already pending sets the event immediately.
        EXPECT_TRUE(e.IsSet());  // seen without a wait
    }
}

TEST(Events, HangUpIsReportedOnceAndLaterWaitsSleep) {
    for (const NamedWait& w : kWaits) {
        SCOPED_TRACE(w.name);
        Pipe p;
        Event e;
        e.WatchFd(p.r, POLLIN);
        p.CloseWriter();
        Event* events[] = {&e};
        EXPECT_EQ(Call(w, events, 5000), WAIT_OBJECT_0);
        EXPECT_TRUE(e.WatchResult() & POLLHUP);
        e.Reset();

        // A spinning wait would make thousands of passes in 200 ms.
        const auto before = WaitPollPasses();
        EXPECT_EQ(Call(w, events, 200), WAIT_TIMEOUT);
        // A hang-up stays pending on the descriptor, so a spent watch must not be polled again; at
        // most three passes show the wait slept.
        EXPECT_LE(WaitPollPasses() - before, 3u);
    }
}

TEST(Events, UnwatchStopsTheWatch) {
    Pipe p;
    Event e;
    e.WatchFd(p.r, POLLIN);
    e.UnwatchFd();
    ASSERT_EQ(write(p.w, "x", 1), 1);
    EXPECT_EQ(WaitForSingleObject(e, 20), WAIT_TIMEOUT);
    // Unwatching also leaves no result behind.
    EXPECT_EQ(e.WatchResult(), 0);
}

TEST(MessageWait, ReturnsEventsSizeForPostedMessageOnly) {
    Event e;
    Event* events[] = {&e};
    EXPECT_EQ(MsgWaitForMultipleObjects(events, 0), WAIT_TIMEOUT);

    const HWND h = CreateMessageWindow("wait", nullptr);
    // The join makes sure the message is queued before the wait starts.
    std::thread([&] { PostMessage(h, WM_USER, 0, 0); }).join();
    // A posted message makes the wait return events.size(), here 1, which is one past the last
    // event index.
    EXPECT_EQ(MsgWaitForMultipleObjects(events, 5000), 1u);
    e.Set();
    EXPECT_EQ(MsgWaitForMultipleObjects(events, 0), WAIT_OBJECT_0);  // events come first
    e.Reset();
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(MsgWaitForMultipleObjects(events, 0), WAIT_TIMEOUT);
    DestroyWindow(h);
}

TEST(MessageWait, IdleWaitSleepsInsteadOfSpinning) {
    // On the virtual clock the 60000 ms timer never falls due, so only the wait's own timeout can
    // end it.
    virtual_clock::Use();
    const HWND h = CreateMessageWindow("idle", nullptr);
    SetTimer(h, 1, 60000);  // armed, far from due on the virtual clock
    Event e;
    Event* events[] = {&e};
    const auto before = WaitPollPasses();
    EXPECT_EQ(MsgWaitForMultipleObjects(events, 200), WAIT_TIMEOUT);
    EXPECT_LE(WaitPollPasses() - before, 3u);
    DestroyWindow(h);
    // Restores the real clock for the tests that follow.
    virtual_clock::UseReal();
}
