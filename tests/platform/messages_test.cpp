// Message windows, sent/posted messages, retrieval order and window timers.
#include "platform/messages.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/events.h"

using namespace plat;

namespace {

// A message window that records what its procedure receives. Only the
// owning thread touches `seen` (cross-thread sends run on the owner too).
struct RecordingWindow {
    // Each received message and its wParam, in the order the procedure saw them.
    std::vector<std::pair<UINT, WPARAM>> seen;
    // Optional handler for the reply; without it every message returns 0.
    std::function<LRESULT(UINT, WPARAM, LPARAM)> on;
    HWND hwnd = nullptr;

    RecordingWindow() {
        hwnd = CreateMessageWindow("recorder", [this](HWND, UINT m, WPARAM w, LPARAM l) {
            seen.emplace_back(m, w);
            return on ? on(m, w, l) : LRESULT{0};
        });
        // Creation already delivered WM_CREATE, which the tests do not count.
        seen.clear();  // WM_CREATE
    }
    ~RecordingWindow() { DestroyWindow(hwnd); }
    bool Saw(UINT message) const {
        for (const auto& [m, w] : seen) {
            if (m == message) {
                return true;
            }
        }
        return false;
    }
};

// Blocks until something arrives in the calling thread's queue. Call
// PeekMessage first so that earlier arrivals do not count.
void AwaitArrival() {
    // Blocks with no timeout until the thread's queue descriptor is readable.
    pollfd p{ThreadQueueFd(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, -1), 1);
}

bool Readable(int fd) {
    // A zero timeout makes this a check, not a wait.
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
}

int TakeTimers(HWND hwnd, UINT_PTR id) {
    int count = 0;
    MSG m;
    // Removes every WM_TIMER for the window but counts only those carrying the given id.
    while (PeekMessage(&m, hwnd, WM_TIMER, WM_TIMER, PM_REMOVE)) {
        count += m.wParam == id ? 1 : 0;
    }
    return count;
}

// Time moves only through virtual_clock::Advance, so timer tests do not depend on scheduling;
// TearDown puts back the real clock.
class VirtualClock : public ::testing::Test {
protected:
    void SetUp() override { virtual_clock::Use(); }
    void TearDown() override { virtual_clock::UseReal(); }
};

}  // namespace

TEST(RegisteredMessages, OneIdPerNameFromC000) {
    const UINT a = RegisterWindowMessage("CommDLLPORTIX");
    EXPECT_GE(a, 0xC000u);
    EXPECT_EQ(RegisterWindowMessage("CommDLLPORTIX"), a);
    // Ids come from at least 0xC000, one per name regardless of case; an empty or null name gets
    // 0.
    EXPECT_EQ(RegisterWindowMessage("commdllportix"), a);  // atoms ignore case
    EXPECT_NE(RegisterWindowMessage("AnotherName"), a);
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
    EXPECT_EQ(RegisterWindowMessage(nullptr), 0u);
}

TEST(Windows, CreateFailsWhenCreateHandlerRefuses) {
    std::vector<UINT> seen;
    const HWND h = CreateMessageWindow("refuses", [&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
        seen.push_back(m);
        // Returning -1 from WM_CREATE makes creation fail; the procedure still gets WM_DESTROY,
        // and no handle is returned.
        return m == WM_CREATE ? -1 : 0;
    });
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(seen, (std::vector<UINT>{WM_CREATE, WM_DESTROY}));
}

TEST_F(VirtualClock, DestroyedWindowIsGoneForEveryone) {
    auto w = std::make_unique<RecordingWindow>();
    const HWND old = w->hwnd;
    ASSERT_TRUE(IsWindow(old));
    SetTimer(old, 1, 100);
    PostMessage(old, WM_USER, 0, 0);

    ASSERT_TRUE(DestroyWindow(old));
    EXPECT_TRUE(w->Saw(WM_DESTROY));
    w->seen.clear();
    // Clearing the handle keeps the RecordingWindow destructor from destroying it a second time.
    w->hwnd = nullptr;

    // A new window may reuse the slot, but the stale handle never aliases it.
    RecordingWindow fresh;
    EXPECT_NE(fresh.hwnd, old);
    EXPECT_FALSE(IsWindow(old));
    // Sends, posts and timers to the stale handle all fail and reach neither window.
    EXPECT_EQ(SendMessage(old, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessage(old, WM_USER, 0, 0));
    EXPECT_EQ(SetTimer(old, 1, 100), 0u);
    EXPECT_EQ(SendMessage(nullptr, WM_USER, 0, 0), 0);

    // Its timers died and its posted message was dropped.
    virtual_clock::Advance(1000);
    MSG m;
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_TRUE(w->seen.empty());
    EXPECT_TRUE(fresh.seen.empty());
}

TEST(Windows, DefWindowProcDestroysOnClose) {
    const HWND h = CreateMessageWindow("default", nullptr);
    ASSERT_NE(h, nullptr);
    // With no procedure, WM_CLOSE gets the default handling, which destroys the window.
    SendMessage(h, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(h));
}

TEST_F(VirtualClock, NestedPumpDeliversSentThenPostedThenTimers) {
    RecordingWindow w;
    // Arrival order is the reverse of delivery order: timer, post, send.
    SetTimer(w.hwnd, 7, 100);
    virtual_clock::Advance(100);
    PostMessage(w.hwnd, WM_USER + 2, 0, 0);
    MSG m;
    // Per AwaitArrival's rule, this takes note of the queued post and timer so that only the
    // cross-thread send counts as an arrival.
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
    std::thread sender([&] { EXPECT_EQ(SendMessage(w.hwnd, WM_USER + 1, 0, 0), 11); });
    AwaitArrival();

    // Pumping inside the WM_USER handler shows the delivery order: the waiting send first, then
    // the post, then the due timer.
    w.on = [&](UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == WM_USER) {
            MSG n;
            while (PeekMessage(&n, nullptr, 0, 0, PM_REMOVE)) {
                DispatchMessage(&n);
            }
        }
        // 11 is the reply the sender thread checks.
        return msg == WM_USER + 1 ? 11 : 0;
    };
    SendMessage(w.hwnd, WM_USER, 0, 0);  // own thread: a direct call
    sender.join();

    const std::vector<std::pair<UINT, WPARAM>> expected = {
        {WM_USER, 0}, {WM_USER + 1, 0}, {WM_USER + 2, 0}, {WM_TIMER, 7}};
    EXPECT_EQ(w.seen, expected);
}

TEST(Retrieval, FiltersByWindowAndRange) {
    RecordingWindow a, b;
    PostMessage(a.hwnd, WM_USER + 1, 1, 0);
    PostMessage(b.hwnd, WM_USER + 2, 2, 0);
    PostMessage(nullptr, WM_USER + 3, 3, 0);

    struct Case {
        HWND filter;
        UINT min, max;
        UINT expected;  // 0: nothing
    };
    const Case cases[] = {
        {nullptr, 0, 0, WM_USER + 1},
        {b.hwnd, 0, 0, WM_USER + 2},
        {nullptr, WM_USER + 2, WM_USER + 3, WM_USER + 2},
        {nullptr, WM_USER + 3, WM_USER + 3, WM_USER + 3},
        {a.hwnd, WM_USER + 2, WM_USER + 3, 0},
    };
    for (const Case& c : cases) {
        MSG m{};
        const BOOL got = PeekMessage(&m, c.filter, c.min, c.max, PM_NOREMOVE);
        EXPECT_EQ(got ? m.message : 0u, c.expected) << "range " << c.min << ".." << c.max;
    }
    // PM_NOREMOVE left everything queued; PM_REMOVE takes it in order.
    std::vector<UINT> taken;
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        taken.push_back(m.message);
    }
    EXPECT_EQ(taken, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3}));
}

TEST(Retrieval, GetMessageStopsAtQuitAfterThreadMessages) {
    PostMessage(nullptr, WM_USER, 5, 0);
    PostQuitMessage(3);
    MSG m;
    // Messages posted earlier still come before the quit.
    ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
    EXPECT_EQ(m.hwnd, nullptr);
    EXPECT_EQ(m.message, WM_USER);
    EXPECT_EQ(m.wParam, 5u);
    // GetMessage returns false at WM_QUIT and puts the exit code in wParam.
    EXPECT_FALSE(GetMessage(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
}

TEST(Retrieval, QueueDescriptorSignalsArrivalsUntilPeeked) {
    RecordingWindow w;
    MSG m;
    PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);
    const int fd = ThreadQueueFd();
    // A post from another thread makes the descriptor readable, and removing that message clears
    // it again.
    EXPECT_FALSE(Readable(fd));
    std::thread([&] { PostMessage(w.hwnd, WM_USER, 0, 0); }).join();
    EXPECT_TRUE(Readable(fd));
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(Readable(fd));
}

TEST(Retrieval, QueueDescriptorStaysSignalledForMessagesAFilteredPeekLeaves) {
    RecordingWindow a;
    RecordingWindow b;
    MSG m;
    PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);
    const int fd = ThreadQueueFd();
    PostMessage(a.hwnd, WM_USER, 0, 0);
    // A filtered peek that finds nothing must leave the descriptor signalled, since a message is
    // still waiting.
    EXPECT_FALSE(PeekMessage(&m, b.hwnd, 0, 0, PM_REMOVE));
    EXPECT_TRUE(Readable(fd));
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    // Only once the queue is empty does the descriptor stop being readable.
    EXPECT_FALSE(Readable(fd));
}

TEST(CrossThread, SendReachesThreadBlockedInMessageWaitOnEvent) {
    RecordingWindow w;
    w.on = [](UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        return msg == WM_USER ? static_cast<LRESULT>(wp) + lp : 0;
    };
    Event finished;
    LRESULT result = 0;
    std::thread sender([&] {
        result = SendMessage(w.hwnd, WM_USER, 40, 2);
        finished.Set();
    });
    Event* events[] = {&finished};
    // The send is served inside the wait, which goes on until the event.
    EXPECT_EQ(MsgWaitForMultipleObjects(events, 20000), WAIT_OBJECT_0);
    sender.join();
    // The procedure returns wParam plus lParam, 40 + 2.
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(w.Saw(WM_USER));
}

TEST(CrossThread, TwoThreadsSendingToEachOtherBothFinish) {
    RecordingWindow mine;
    mine.on = [](UINT, WPARAM, LPARAM) -> LRESULT { return 1; };
    MSG m;
    // Per AwaitArrival's rule, the queue is looked at once before the other thread can send to it.
    PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);
    HWND theirs = nullptr;
    Event ready, mainDone, otherDone;
    LRESULT theirResult = 0;
    std::thread other([&] {
        RecordingWindow w;
        w.on = [](UINT, WPARAM, LPARAM) -> LRESULT { return 2; };
        theirs = w.hwnd;
        ready.Set();
        theirResult = SendMessage(mine.hwnd, WM_USER, 0, 0);
        otherDone.Set();
        Event* until[] = {&mainDone};
        MsgWaitForMultipleObjects(until, INFINITE);
    });
    WaitForSingleObject(ready, INFINITE);
    AwaitArrival();  // the other thread is blocked in its send to us
    // Neither thread pumps: each send must serve the other's while blocked.
    const LRESULT myResult = SendMessage(theirs, WM_USER, 0, 0);
    mainDone.Set();
    Event* until[] = {&otherDone};
    MsgWaitForMultipleObjects(until, INFINITE);
    other.join();
    EXPECT_EQ(myResult, 2);
    EXPECT_EQ(theirResult, 1);
}

// A sender already blocked when the window dies gets 0 at once.
TEST(CrossThread, SendToWindowThatDiesWhileSenderWaitsReturnsZero) {
    enum class Death { Destroyed, OwnerThreadEnds };
    for (const Death death : {Death::Destroyed, Death::OwnerThreadEnds}) {
        std::atomic<bool> handled{false};
        Event created;
        HWND target = nullptr;
        std::thread owner([&] {
            target = CreateMessageWindow("dies", [&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
                // Records whether WM_USER ever reached the procedure.
                handled = handled || m == WM_USER;
                return 99;
            });
            MSG m;
            PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);
            created.Set();
            AwaitArrival();  // the send is queued, not served
            if (death == Death::Destroyed) {
                DestroyWindow(target);
            }
        });
        WaitForSingleObject(created, INFINITE);
        // The window dies with the send unserved, so the sender gets 0, not the 99 the procedure
        // would return.
        EXPECT_EQ(SendMessage(target, WM_USER, 0, 0), 0);
        owner.join();
        EXPECT_FALSE(handled);
        EXPECT_FALSE(IsWindow(target));
    }
}

TEST_F(VirtualClock, RearmingRestartsPeriodAndDueTimersCoalesce) {
    RecordingWindow w;
    ASSERT_EQ(SetTimer(w.hwnd, 1, 400), 1u);
    virtual_clock::Advance(300);
    // Rearmed at 300 ms, so it is next due at 700 ms, not at 400 ms.
    SetTimer(w.hwnd, 1, 400);  // restarts: next due 400 ms from here
    virtual_clock::Advance(300);
    // At 600 ms nothing is due; at 700 ms one timer message is.
    EXPECT_EQ(TakeTimers(w.hwnd, 1), 0);
    virtual_clock::Advance(100);
    EXPECT_EQ(TakeTimers(w.hwnd, 1), 1);

    // Periods missed while unserved add up to a single pending message.
    virtual_clock::Advance(400 * 5);  // five periods unserved: one message
    EXPECT_EQ(MillisecondsToNextTimer(), 0u);
    EXPECT_EQ(TakeTimers(w.hwnd, 1), 1);
    virtual_clock::Advance(400);
    // After the catch-up, the next period still brings exactly one message.
    EXPECT_EQ(TakeTimers(w.hwnd, 1), 1);

    virtual_clock::Advance(400);
    // The period has just fallen due; killing the timer removes that queued message as well.
    ASSERT_TRUE(KillTimer(w.hwnd, 1));  // also takes back the pending one
    EXPECT_EQ(TakeTimers(w.hwnd, 1), 0);
    EXPECT_FALSE(KillTimer(w.hwnd, 1));
    // With no timer armed, the time to the next one is INFINITE.
    EXPECT_EQ(MillisecondsToNextTimer(), INFINITE);
}

// A bridge sleeps on the queue descriptor until the due time it last planned
// for; arming a timer must wake it when that timer falls due sooner.
TEST_F(VirtualClock, ArmingATimerWakesTheQueueWhenItFallsDueSoonerThanPlanned) {
    RecordingWindow w;
    const int fd = ThreadQueueFd();
    const struct {
        const char* what;
        UINT plannedMs;  // 0: no timer armed when the bridge planned
        UINT_PTR armedId;
        UINT armedMs;
        bool wakes;
    } cases[] = {
        {"nothing planned", 0, 2, 5000, true},
        {"sooner than planned", 5000, 2, 1000, true},
        {"later than planned", 1000, 2, 5000, false},
        {"planned timer re-armed", 1000, 1, 1000, false},
    };
    for (const auto& c : cases) {
        // Each case starts with no timer armed.
        KillTimer(w.hwnd, 1);
        KillTimer(w.hwnd, 2);
        if (c.plannedMs != 0) {
            SetTimer(w.hwnd, 1, c.plannedMs);
        }
        MSG m;
        PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);  // drains the descriptor
        // This records the due time a bridge would sleep until, which the following arm is
        // compared against.
        MillisecondsToNextTimer();                    // what the bridge plans with
        ASSERT_FALSE(Readable(fd)) << c.what;
        SetTimer(w.hwnd, c.armedId, c.armedMs);
        // Only a timer due sooner than that recorded time, or any timer when none was planned,
        // wakes the queue; re-arming the planned timer with the same period does not.
        EXPECT_EQ(Readable(fd), c.wakes) << c.what;
    }
}

TEST_F(VirtualClock, AdvanceWakesThreadWaitingForItsTimer) {
    Event armed;
    DWORD waitResult = WAIT_FAILED;
    int timers = 0;
    std::thread owner([&] {
        RecordingWindow w;
        SetTimer(w.hwnd, 5, 15000);
        armed.Set();
        // The timer must end the wait through Advance on another thread; with an empty span the
        // result is 0, which is events.size().
        waitResult = MsgWaitForMultipleObjects({}, 20000);
        timers = TakeTimers(w.hwnd, 5);
    });
    WaitForSingleObject(armed, INFINITE);
    virtual_clock::Advance(15000);
    owner.join();
    EXPECT_EQ(waitResult, 0u);  // events.size(): a timer is due
    EXPECT_EQ(timers, 1);
}

TEST(Timers, RealClockTimerEndsGetMessage) {
    RecordingWindow w;
    SetTimer(w.hwnd, 3, 20);
    const DWORD left = MillisecondsToNextTimer();
    // On the real clock some time may already have passed, so the remainder lies between 1 and 20
    // ms.
    EXPECT_GT(left, 0u);
    EXPECT_LE(left, 20u);
    MSG m;
    ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_EQ(m.wParam, 3u);
}
