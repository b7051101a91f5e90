// Message windows, per-thread queues, sent/posted messages and window timers.
//
// One process-wide lock guards every window slot and every thread queue:
// the traffic is a few messages per frame, and a single lock leaves no lock
// order to get wrong between a sender and the window's owner. It is held to
// change the queues only: window procedures and the system calls that wake a
// thread run with it released.
//
// A thread is woken once per sent message and once per completion, on the
// one descriptor it sleeps on: a wait of this layer polls wakeFd (and says
// so in `sleeping` before it polls), anything else (the event loop's
// bridge) polls bridgeFd.
#include "platform/messages.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/clock.h"
#include "platform/events.h"
#include "platform/last_error.h"
#include "thread_state.h"
#include "wait_internal.h"

namespace plat {
namespace detail {
struct ThreadQueue;
}
namespace {

using detail::ThreadQueue;

constexpr BOOL kTrue = 1;
constexpr BOOL kFalse = 0;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
// Windows raises shorter periods to this, and caps longer ones so that
// due-time arithmetic on the 32-bit tick count stays unambiguous.
constexpr UINT kTimerMinimumMs = 10;
constexpr UINT kTimerMaximumMs = 0x7FFFFFFF;

struct SentMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::shared_ptr<ThreadQueue> sender;
    LRESULT result = 0;
    bool done = false;
};

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    DWORD period;
    DWORD due;
    bool pending = false;
    DWORD firedAt = 0;
};

}  // namespace

struct detail::ThreadQueue {
    // wakeFd serves this layer's own waits and is drained by them;
    // bridgeFd is the event-loop bridge's and only PeekMessage drains it,
    // so neither consumer can swallow the other's wake-up.
    int wakeFd = -1;
    int bridgeFd = -1;
    std::deque<std::shared_ptr<SentMessage>> inbox;
    std::deque<MSG> posted;
    std::vector<Timer> timers;
    bool quit = false;
    int quitCode = 0;
    // True while the thread polls wakeFd in a wait of this layer; a wait sets
    // it in the same hold of the lock in which it last found nothing to do.
    bool sleeping = false;
    // The due time the thread last planned to wake for (its waits and its
    // bridge), or none. Only a timer due sooner than that has to wake the
    // bridge: a later one is found when it wakes and looks again.
    bool wakePlanned = false;
    DWORD plannedDue = 0;

    ThreadQueue() {
        wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        bridgeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeFd < 0 || bridgeFd < 0) {
            const int err = errno;
            CloseFds();
            throw std::system_error(err, std::generic_category(), "eventfd");
        }
    }
    ~ThreadQueue() { CloseFds(); }
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    void CloseFds() {
        if (wakeFd >= 0) {
            close(wakeFd);
        }
        if (bridgeFd >= 0) {
            close(bridgeFd);
        }
    }
    // Caller holds S().mu. The descriptor that wakes this thread for a sent
    // message: a wait of this layer serves every sent message, so while one
    // sleeps its own descriptor suffices.
    int SentWakeFd() const { return sleeping ? wakeFd : bridgeFd; }
    // For posted messages, quit and timers, which only some waits take:
    // both consumers look.
    void Wake() const {
        detail::SignalEventFd(wakeFd);
        detail::SignalEventFd(bridgeFd);
    }
};

namespace {

struct WindowSlot {
    std::uint32_t generation = 1;
    bool alive = false;
    bool destroying = false;
    std::shared_ptr<ThreadQueue> owner;
    std::shared_ptr<WNDPROC> proc;
};

struct State {
    std::mutex mu;
    std::vector<WindowSlot> windows;
    std::vector<std::uint32_t> freeSlots;
    std::vector<ThreadQueue*> threads;
};

// Never destroyed: threads and library destructors may still reach the
// queues while the process exits.
State& S() {
    static State* state = new State;
    return *state;
}

// ---- handles ----------------------------------------------------------------

HWND MakeHandle(std::uint32_t index, std::uint32_t generation) {
    const std::uintptr_t value =
        (static_cast<std::uintptr_t>(generation) << 32) | (static_cast<std::uintptr_t>(index) + 1);
    return reinterpret_cast<HWND>(value);
}

// Caller holds S().mu. The live slot of `hwnd`, or null.
WindowSlot* Resolve(HWND hwnd) {
    const auto value = reinterpret_cast<std::uintptr_t>(hwnd);
    const auto low = static_cast<std::uint32_t>(value & 0xFFFFFFFFu);
    const auto generation = static_cast<std::uint32_t>(value >> 32);
    if (low == 0 || low > S().windows.size()) {
        return nullptr;
    }
    WindowSlot& slot = S().windows[low - 1];
    return slot.alive && slot.generation == generation ? &slot : nullptr;
}

// ---- the calling thread's queue -----------------------------------------------

const std::shared_ptr<ThreadQueue>& Current() {
    detail::ThreadState& state = detail::ThisThread();
    if (!state.queue) {
        auto q = std::make_shared<ThreadQueue>();
        std::lock_guard lock(S().mu);
        S().threads.push_back(q.get());
        state.queue = std::move(q);
    }
    return state.queue;
}

ThreadQueue* CurrentIfAny() {
    detail::ThreadState* state = detail::ThisThreadIfAny();
    return state != nullptr ? state->queue.get() : nullptr;
}

// Caller holds S().mu. Marks `sm` handled; returns the sender to wake after
// the lock is released, or null when it is not asleep yet (it looks at
// `done` before it sleeps).
std::shared_ptr<ThreadQueue> Complete(SentMessage& sm, LRESULT result) {
    sm.result = result;
    sm.done = true;
    return sm.sender->sleeping ? sm.sender : nullptr;
}

void WakeSender(const std::shared_ptr<ThreadQueue>& sender) {
    if (sender) {
        detail::SignalEventFd(sender->wakeFd);
    }
}

// Caller holds S().mu; for the rare sweeps (a window or a thread ending),
// which wake the senders they release inside the lock.
void CompleteAndWakeLocked(SentMessage& sm, LRESULT result) {
    WakeSender(Complete(sm, result));
}

// Caller holds S().mu. Invalidates the slot and sweeps everything queued for
// it; returns the procedure so that it is released outside the lock.
std::shared_ptr<WNDPROC> InvalidateLocked(std::uint32_t index) {
    WindowSlot& slot = S().windows[index];
    const HWND hwnd = MakeHandle(index, slot.generation);
    ThreadQueue& q = *slot.owner;
    std::erase_if(q.timers, [&](const Timer& t) { return t.hwnd == hwnd; });
    std::erase_if(q.posted, [&](const MSG& m) { return m.hwnd == hwnd; });
    std::erase_if(q.inbox, [&](const std::shared_ptr<SentMessage>& sm) {
        if (sm->hwnd != hwnd) {
            return false;
        }
        CompleteAndWakeLocked(*sm, 0);
        return true;
    });
    slot.alive = false;
    slot.destroying = false;
    ++slot.generation;
    slot.owner.reset();
    S().freeSlots.push_back(index);
    return std::move(slot.proc);
}

void ThreadExit(const std::shared_ptr<ThreadQueue>& q) {
    std::vector<std::shared_ptr<WNDPROC>> procs;
    {
        std::lock_guard lock(S().mu);
        for (std::uint32_t i = 0; i < S().windows.size(); ++i) {
            if (S().windows[i].alive && S().windows[i].owner == q) {
                procs.push_back(InvalidateLocked(i));
            }
        }
        for (auto& sm : q->inbox) {
            CompleteAndWakeLocked(*sm, 0);
        }
        q->inbox.clear();
        q->posted.clear();
        q->timers.clear();
        std::erase(S().threads, q.get());
    }
}

// ---- timers -----------------------------------------------------------------

bool Reached(DWORD now, DWORD due) {
    return static_cast<std::int32_t>(now - due) >= 0;
}

// Caller holds S().mu. Marks due timers pending; periods missed while a
// timer was not served collapse into its one pending WM_TIMER.
void UpdateTimers(ThreadQueue& q, DWORD now) {
    for (Timer& t : q.timers) {
        if (!Reached(now, t.due)) {
            continue;
        }
        if (!t.pending) {
            t.pending = true;
            t.firedAt = t.due;
        }
        const DWORD missed = (now - t.due) / t.period + 1;
        t.due += missed * t.period;
    }
}

// Caller holds S().mu. Real milliseconds until a timer that is not yet
// pending falls due; INFINITE when none is or the clock is virtual (then
// only Advance() makes timers due, and it wakes the thread). Records that
// due time as the one the thread is about to wake for.
DWORD PlanWake(ThreadQueue& q, DWORD now) {
    const Timer* next = nullptr;
    for (const Timer& t : q.timers) {
        if (!t.pending && (next == nullptr || static_cast<std::int32_t>(t.due - next->due) < 0)) {
            next = &t;
        }
    }
    q.wakePlanned = next != nullptr;
    q.plannedDue = next != nullptr ? next->due : 0;
    if (next == nullptr || virtual_clock::InUse()) {
        return INFINITE;
    }
    return Reached(now, next->due) ? 0 : next->due - now;
}

// ---- retrieval --------------------------------------------------------------

bool Matches(HWND filter, UINT minMsg, UINT maxMsg, HWND hwnd, UINT message) {
    if (filter != nullptr && hwnd != filter) {
        return false;
    }
    return (minMsg == 0 && maxMsg == 0) || (message >= minMsg && message <= maxMsg);
}

LRESULT CallProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<WNDPROC> proc;
    {
        std::lock_guard lock(S().mu);
        if (WindowSlot* slot = Resolve(hwnd)) {
            proc = slot->proc;
        }
    }
    return proc ? (*proc)(hwnd, message, wParam, lParam) : 0;
}

// Handles every message other threads have sent to this one.
void ServeSent(ThreadQueue& q) {
    for (;;) {
        std::shared_ptr<SentMessage> sm;
        std::shared_ptr<WNDPROC> proc;
        {
            std::lock_guard lock(S().mu);
            if (q.inbox.empty()) {
                return;
            }
            sm = std::move(q.inbox.front());
            q.inbox.pop_front();
            if (WindowSlot* slot = Resolve(sm->hwnd)) {
                proc = slot->proc;
            }
        }
        LRESULT result = 0;
        try {
            result = proc ? (*proc)(sm->hwnd, sm->message, sm->wParam, sm->lParam) : 0;
        } catch (...) {
            // The sender must never be left blocked, and what is still queued
            // is left to the event loop, which this wait no longer serves.
            std::shared_ptr<ThreadQueue> sender;
            int bridge = -1;
            {
                std::lock_guard lock(S().mu);
                sender = Complete(*sm, 0);
                if (!q.inbox.empty()) {
                    bridge = q.bridgeFd;
                }
            }
            WakeSender(sender);
            if (bridge >= 0) {
                detail::SignalEventFd(bridge);
            }
            throw;
        }
        std::shared_ptr<ThreadQueue> sender;
        {
            std::lock_guard lock(S().mu);
            sender = Complete(*sm, result);
        }
        WakeSender(sender);
    }
}

// Sleeps once on the thread's wake descriptor, which a wait of this layer
// polls; the caller set `sleeping` in the hold of the lock in which it found
// nothing to do. A signal decided while `sleeping` was set is written after
// the lock is released and may come after the drain: the next sleep then
// returns at once and its caller looks again, a spare turn, never a lost one.
void SleepOnWakeFd(ThreadQueue& q, std::span<Event* const> events, const detail::Deadline& deadline,
                   DWORD cap = INFINITE) {
    const bool woken = detail::SleepOnce(events, q.wakeFd, deadline, cap);
    {
        std::lock_guard lock(S().mu);
        q.sleeping = false;
    }
    if (woken) {
        detail::DrainEventFd(q.wakeFd);
    }
}

// Sent messages first, then posted ones, then WM_QUIT, then due timers.
bool PeekCore(ThreadQueue& q, MSG* out, HWND filter, UINT minMsg, UINT maxMsg, bool remove) {
    ServeSent(q);
    std::lock_guard lock(S().mu);
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (Matches(filter, minMsg, maxMsg, it->hwnd, it->message)) {
            *out = *it;
            if (remove) {
                q.posted.erase(it);
            }
            return true;
        }
    }
    if (q.quit) {
        *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, GetTickCount()};
        if (remove) {
            q.quit = false;
        }
        return true;
    }
    const DWORD now = GetTickCount();
    UpdateTimers(q, now);
    Timer* chosen = nullptr;
    for (Timer& t : q.timers) {
        if (t.pending && Matches(filter, minMsg, maxMsg, t.hwnd, WM_TIMER) &&
            (chosen == nullptr || static_cast<std::int32_t>(t.firedAt - chosen->firedAt) < 0)) {
            chosen = &t;
        }
    }
    if (chosen == nullptr) {
        return false;
    }
    *out = MSG{chosen->hwnd, WM_TIMER, chosen->id, 0, now};
    if (remove) {
        chosen->pending = false;
    }
    return true;
}

}  // namespace

// ---- registered messages ------------------------------------------------------

UINT RegisterWindowMessage(const char* name) {
    struct Table {
        std::mutex mu;
        std::vector<std::string> names;  // index i holds id 0xC000 + i
    };
    static Table* table = new Table;
    if (name == nullptr || *name == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Names compare without regard to ASCII case, as the system's atoms do.
    auto same = [name](const std::string& other) { return strcasecmp(other.c_str(), name) == 0; };
    std::lock_guard lock(table->mu);
    auto it = std::find_if(table->names.begin(), table->names.end(), same);
    if (it != table->names.end()) {
        return 0xC000 + static_cast<UINT>(it - table->names.begin());
    }
    if (table->names.size() >= 0x4000) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    table->names.emplace_back(name);
    return 0xC000 + static_cast<UINT>(table->names.size() - 1);
}

// ---- windows ----------------------------------------------------------------

HWND CreateMessageWindow(const char* /*title*/, WNDPROC proc) {
    const auto& q = Current();
    HWND hwnd = nullptr;
    {
        std::lock_guard lock(S().mu);
        std::uint32_t index;
        if (!S().freeSlots.empty()) {
            index = S().freeSlots.back();
            S().freeSlots.pop_back();
        } else {
            index = static_cast<std::uint32_t>(S().windows.size());
            S().windows.emplace_back();
        }
        WindowSlot& slot = S().windows[index];
        slot.alive = true;
        slot.owner = q;
        slot.proc = std::make_shared<WNDPROC>(proc ? std::move(proc) : WNDPROC(DefWindowProc));
        hwnd = MakeHandle(index, slot.generation);
    }
    if (CallProc(hwnd, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
    ThreadQueue* self = CurrentIfAny();
    std::shared_ptr<WNDPROC> proc;
    {
        std::lock_guard lock(S().mu);
        WindowSlot* slot = Resolve(hwnd);
        if (slot == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return kFalse;
        }
        if (slot->owner.get() != self) {
            SetLastError(ERROR_ACCESS_DENIED);
            return kFalse;
        }
        if (slot->destroying) {
            return kFalse;  // already on its way out (called from WM_DESTROY)
        }
        slot->destroying = true;
        proc = slot->proc;
    }
    (*proc)(hwnd, WM_DESTROY, 0, 0);
    proc.reset();
    {
        std::lock_guard lock(S().mu);
        const auto index =
            static_cast<std::uint32_t>((reinterpret_cast<std::uintptr_t>(hwnd) & 0xFFFFFFFFu) - 1);
        proc = InvalidateLocked(index);
    }
    return kTrue;  // `proc` is released here, outside the lock
}

BOOL IsWindow(HWND hwnd) {
    std::lock_guard lock(S().mu);
    return Resolve(hwnd) != nullptr ? kTrue : kFalse;
}

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM, LPARAM) {
    if (msg == WM_CLOSE) {
        DestroyWindow(hwnd);
    }
    return 0;
}

// ---- sending and posting ------------------------------------------------------

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const auto& self = Current();
    std::shared_ptr<SentMessage> sm;
    std::shared_ptr<WNDPROC> direct;
    std::shared_ptr<ThreadQueue> target;
    int wakeFd = -1;
    {
        std::lock_guard lock(S().mu);
        WindowSlot* slot = Resolve(hwnd);
        if (slot == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        if (slot->owner == self) {
            direct = slot->proc;
        } else {
            sm = std::make_shared<SentMessage>(SentMessage{hwnd, msg, wParam, lParam, self});
            target = slot->owner;
            target->inbox.push_back(sm);
            wakeFd = target->SentWakeFd();
        }
    }
    if (direct) {
        return (*direct)(hwnd, msg, wParam, lParam);
    }
    detail::SignalEventFd(wakeFd);  // `target` keeps the descriptor open
    // Blocked, but still serving what other threads send to this one, so two
    // threads sending to each other both finish.
    for (;;) {
        ServeSent(*self);
        {
            std::lock_guard lock(S().mu);
            if (sm->done) {
                return sm->result;
            }
            if (!self->inbox.empty()) {
                continue;
            }
            self->sleeping = true;
        }
        SleepOnWakeFd(*self, {}, detail::Deadline{});
    }
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const DWORD now = GetTickCount();
    std::shared_ptr<ThreadQueue> target;
    if (hwnd == nullptr) {
        target = Current();  // made outside the lock, which making it takes
    }
    {
        std::lock_guard lock(S().mu);
        if (hwnd != nullptr) {
            WindowSlot* slot = Resolve(hwnd);
            if (slot == nullptr) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return kFalse;
            }
            target = slot->owner;
        }
        target->posted.push_back(MSG{hwnd, msg, wParam, lParam, now});
    }
    target->Wake();
    return kTrue;
}

void PostQuitMessage(int exitCode) {
    const auto& self = Current();
    {
        std::lock_guard lock(S().mu);
        self->quit = true;
        self->quitCode = exitCode;
    }
    self->Wake();
}

// ---- timers -----------------------------------------------------------------

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs) {
    ThreadQueue* self = CurrentIfAny();
    const DWORD period = std::clamp(elapseMs, kTimerMinimumMs, kTimerMaximumMs);
    std::unique_lock lock(S().mu);
    WindowSlot* slot = Resolve(hwnd);
    if (slot == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (slot->owner.get() != self) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    const DWORD due = GetTickCount() + period;
    auto it = std::find_if(self->timers.begin(), self->timers.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it != self->timers.end()) {
        *it = Timer{hwnd, id, period, due};
    } else {
        self->timers.push_back(Timer{hwnd, id, period, due});
    }
    // A bridge sleeping until the due time it planned must look again when
    // this timer falls due sooner (it re-reads MillisecondsToNextTimer when
    // woken). A later one needs no system call: it is found at that wake.
    if (!self->wakePlanned || static_cast<std::int32_t>(due - self->plannedDue) < 0) {
        self->wakePlanned = true;
        self->plannedDue = due;
        lock.unlock();
        detail::SignalEventFd(self->bridgeFd);  // the calling thread's own queue
    }
    return id != 0 ? id : 1;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    ThreadQueue* self = CurrentIfAny();
    if (self == nullptr) {
        return kFalse;
    }
    std::lock_guard lock(S().mu);
    const auto removed =
        std::erase_if(self->timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    return removed != 0 ? kTrue : kFalse;
}

// ---- retrieval --------------------------------------------------------------

BOOL PeekMessage(MSG* msg, HWND filter, UINT minMsg, UINT maxMsg, UINT removeFlag) {
    if (msg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return kFalse;
    }
    const auto& self = Current();
    // Drained before looking: a signal after the drain stays for the next
    // turn of the bridge, and what came before it is found by the look.
    detail::DrainEventFd(self->bridgeFd);
    const bool found = PeekCore(*self, msg, filter, minMsg, maxMsg, (removeFlag & PM_REMOVE) != 0);
    const bool filtered = filter != nullptr || minMsg != 0 || maxMsg != 0;
    if (filtered) {
        // A filtered peek (a nested wait's) may leave other messages behind:
        // the bridge must still be woken for them, or they wait for an
        // unrelated wake.
        bool left = false;
        {
            std::lock_guard lock(S().mu);
            left = !self->posted.empty() || !self->inbox.empty();
        }
        if (left) {
            detail::SignalEventFd(self->bridgeFd);
        }
    }
    return found ? kTrue : kFalse;
}

BOOL GetMessage(MSG* msg, HWND filter, UINT minMsg, UINT maxMsg) {
    if (msg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return kFalse;
    }
    const auto& self = Current();
    for (;;) {
        if (PeekCore(*self, msg, filter, minMsg, maxMsg, true)) {
            return msg->message == WM_QUIT ? kFalse : kTrue;
        }
        DWORD cap;
        {
            std::lock_guard lock(S().mu);
            if (!self->inbox.empty()) {
                continue;
            }
            cap = PlanWake(*self, GetTickCount());
            self->sleeping = true;
        }
        SleepOnWakeFd(*self, {}, detail::Deadline{}, cap);
    }
}

LRESULT DispatchMessage(const MSG* msg) {
    if (msg == nullptr || msg->hwnd == nullptr) {
        return 0;
    }
    return CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

DWORD MsgWaitForMultipleObjects(std::span<Event* const> events, DWORD timeoutMs) {
    for (Event* e : events) {
        if (e == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
    }
    const auto& self = Current();
    const detail::Deadline deadline = detail::MakeDeadline(timeoutMs);
    for (;;) {
        ServeSent(*self);
        const int index = detail::FirstSignalled(events);
        if (index >= 0) {
            return WAIT_OBJECT_0 + static_cast<DWORD>(index);
        }
        DWORD cap;
        {
            std::lock_guard lock(S().mu);
            const DWORD now = GetTickCount();
            UpdateTimers(*self, now);
            const bool timerDue = std::any_of(self->timers.begin(), self->timers.end(),
                                              [](const Timer& t) { return t.pending; });
            if (!self->posted.empty() || self->quit || timerDue) {
                return static_cast<DWORD>(events.size());
            }
            if (!self->inbox.empty()) {
                continue;
            }
            if (detail::Expired(deadline)) {
                return WAIT_TIMEOUT;
            }
            cap = PlanWake(*self, now);
            self->sleeping = true;
        }
        SleepOnWakeFd(*self, events, deadline, cap);
    }
}

int ThreadQueueFd() {
    return Current()->bridgeFd;
}

DWORD MillisecondsToNextTimer() {
    ThreadQueue* self = CurrentIfAny();
    if (self == nullptr) {
        return INFINITE;
    }
    std::lock_guard lock(S().mu);
    const DWORD now = GetTickCount();
    UpdateTimers(*self, now);
    const DWORD delay = PlanWake(*self, now);
    const bool due = std::any_of(self->timers.begin(), self->timers.end(),
                                 [](const Timer& t) { return t.pending; });
    return due ? 0 : delay;
}

// ---- thread end ---------------------------------------------------------------

void detail::EndThreadQueue(std::shared_ptr<ThreadQueue>& queue) {
    ThreadExit(queue);
    queue.reset();
}

// ---- clock hooks --------------------------------------------------------------

namespace detail {

void SwitchClockKeepingTimers(const std::function<void()>& switchClock) {
    {
        std::lock_guard lock(S().mu);
        const DWORD before = GetTickCount();
        switchClock();
        const DWORD after = GetTickCount();
        for (ThreadQueue* q : S().threads) {
            for (Timer& t : q->timers) {
                t.due = after + (t.due - before);
            }
            q->plannedDue = after + (q->plannedDue - before);
        }
    }
    WakeAllThreads();
}

void WakeAllThreads() {
    std::lock_guard lock(S().mu);
    for (ThreadQueue* q : S().threads) {
        q->Wake();
    }
}

}  // namespace detail

}  // namespace plat
