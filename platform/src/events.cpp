// Manual-reset events on eventfd, fd watches, and the poll-based waits.
#include "platform/events.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/last_error.h"
#include "wait_internal.h"

namespace plat {

// Everything here is guarded by mu. `set` is the event's signalled state, fd and events are the
// watched descriptor and its poll mask (fd -1: none), and result holds the revents that fired the
// watch.
struct Event::Watch {
    mutable std::mutex mu;
    bool set = false;
    int fd = -1;
    short events = 0;
    short result = 0;
    // Bumped on every change of the watch, so a poll result that belongs to
    // an older watch never fires a newer one.
    std::uint64_t generation = 0;
};

// Lets this file's free functions reach an Event's private watch state.
struct EventAccess {
    using Watch = Event::Watch;
    static Watch& watch(const Event& e) { return *e.watch_; }
};

namespace {

// Counts this thread's ppoll calls, which WaitPollPasses reports.
thread_local std::uint64_t tPollPasses = 0;

// poll reports these bits even when they are not requested, so a watch fires on an error or
// hang-up whatever its mask.
constexpr short kAlwaysReported = POLLERR | POLLHUP | POLLNVAL;

// Caller holds w.mu.
void SetLocked(EventAccess::Watch& w, int eventFd) {
    // Only the unset-to-set change writes the eventfd, so its counter is nonzero exactly while
    // `set` holds, and a single read in Reset clears it.
    if (!w.set) {
        w.set = true;
        detail::SignalEventFd(eventFd);
    }
}

// Caller holds w.mu. Fires the watch when `revents` is an answer to it.
void FireWatchLocked(EventAccess::Watch& w, int eventFd, short revents) {
    // No watch, or revents holds none of the bits asked for: the result is ignored and the watch
    // stays armed.
    if (w.fd < 0 || (revents & (w.events | kAlwaysReported)) == 0) {
        return;
    }
    // Dropping the watch here is what keeps a hung-up descriptor from being
    // polled again and turning every later wait into a busy loop.
    w.result = revents;
    w.fd = -1;
    ++w.generation;
    SetLocked(w, eventFd);
}

timespec Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts;
}

// Negative once `at` has passed.
long long NanosUntil(const timespec& at) {
    const timespec now = Now();
    return (at.tv_sec - now.tv_sec) * 1000000000LL + (at.tv_nsec - now.tv_nsec);
}

}  // namespace

Event::Event(bool initiallySet) : watch_(new Watch) {
    fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd_ < 0) {
        const int err = errno;
        // The constructor throws here, so the destructor never runs and watch_ has to be freed
        // now.
        delete watch_;
        throw std::system_error(err, std::generic_category(), "eventfd");
    }
    if (initiallySet) {
        Set();
    }
}

Event::~Event() {
    close(fd_);
    delete watch_;
}

void Event::Set() {
    std::lock_guard lock(watch_->mu);
    SetLocked(*watch_, fd_);
}

void Event::Reset() {
    std::lock_guard lock(watch_->mu);
    if (watch_->set) {
        watch_->set = false;
        detail::DrainEventFd(fd_);
    }
}

bool Event::IsSet() const {
    std::lock_guard lock(watch_->mu);
    // Polls with a zero time-out and does not block. It only runs while unset and still watching.
    if (!watch_->set && watch_->fd >= 0) {
        // Look at the watched descriptor now, as a kernel-signalled event
        // would already be set.
        pollfd p{watch_->fd, watch_->events, 0};
        if (poll(&p, 1, 0) > 0) {
            FireWatchLocked(*watch_, fd_, p.revents);
        }
    }
    return watch_->set;
}

void Event::WatchFd(int fd, short pollEvents) {
    std::lock_guard lock(watch_->mu);
    watch_->fd = fd;
    watch_->events = pollEvents;
    watch_->result = 0;
    // The generation bump makes a poll result that SleepOnce took for the previous watch be
    // discarded. The `set` state is left as it is.
    ++watch_->generation;
}

void Event::UnwatchFd() {
    std::lock_guard lock(watch_->mu);
    watch_->fd = -1;
    watch_->result = 0;
    ++watch_->generation;
}

short Event::WatchResult() const {
    std::lock_guard lock(watch_->mu);
    return watch_->result;
}

std::uint64_t WaitPollPasses() {
    return tPollPasses;
}

namespace detail {

Deadline MakeDeadline(DWORD timeoutMs) {
    Deadline d;
    if (timeoutMs == INFINITE) {
        // A default Deadline is infinite. Otherwise the time is now + timeout with a nanosecond
        // carry, e.g. now .8 s + 1500 ms gives tv_nsec 1.3e9, which becomes +2 s and .3 s.
        return d;
    }
    d.infinite = false;
    d.at = Now();
    d.at.tv_sec += timeoutMs / 1000;
    d.at.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (d.at.tv_nsec >= 1000000000L) {
        d.at.tv_sec += 1;
        d.at.tv_nsec -= 1000000000L;
    }
    return d;
}

bool Expired(const Deadline& deadline) {
    return !deadline.infinite && NanosUntil(deadline.at) <= 0;
}

// When several events are set, the lowest index wins. IsSet may fire a pending watch on the way.
int FirstSignalled(std::span<Event* const> events) {
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i]->IsSet()) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool SleepOnce(std::span<Event* const> events, int extraFd, const Deadline& deadline, DWORD capMs) {
    struct WatchRef {
        Event* event;
        size_t pollIndex;
        std::uint64_t generation;
    };
    // The waits of this layer watch a handful of descriptors: kept on the
    // stack, a wait makes no allocation.
    constexpr size_t kOnStack = 8;
    std::array<pollfd, kOnStack> stackFds;
    std::array<WatchRef, kOnStack> stackWatches;
    std::vector<pollfd> heapFds;
    std::vector<WatchRef> heapWatches;
    // Each event needs at most two slots (its eventfd and its watched descriptor), plus one for
    // extraFd. For example 3 events need 7 and fit on the stack, while 4 need 9 and use the
    // vectors.
    const size_t most = events.size() * 2 + 1;
    if (most > kOnStack) {
        heapFds.resize(most);
        heapWatches.resize(events.size());
    }
    pollfd* fds = most > kOnStack ? heapFds.data() : stackFds.data();
    WatchRef* watches = most > kOnStack ? heapWatches.data() : stackWatches.data();
    size_t fdCount = 0;
    size_t watchCount = 0;
    for (Event* e : events) {
        fds[fdCount++] = {e->fd(), POLLIN, 0};
        EventAccess::Watch& w = EventAccess::watch(*e);
        std::lock_guard lock(w.mu);
        if (w.fd >= 0) {
            // The generation is copied under the watch's lock at the moment its descriptor is
            // queued for polling.
            watches[watchCount++] = {e, fdCount, w.generation};
            fds[fdCount++] = {w.fd, w.events, 0};
        }
    }
    size_t extraIndex = 0;
    if (extraFd >= 0) {
        extraIndex = fdCount;
        fds[fdCount++] = {extraFd, POLLIN, 0};
    }

    // -1 means no limit. The cap shortens the wait, e.g. a deadline 500 ms away with capMs 20
    // polls for 20 ms.
    long long waitNs = -1;
    if (!deadline.infinite) {
        waitNs = NanosUntil(deadline.at);
        if (waitNs < 0) {
            waitNs = 0;
        }
    }
    if (capMs != INFINITE) {
        const long long capNs = static_cast<long long>(capMs) * 1000000LL;
        if (waitNs < 0 || capNs < waitNs) {
            waitNs = capNs;
        }
    }
    timespec ts{};
    if (waitNs >= 0) {
        ts.tv_sec = waitNs / 1000000000LL;
        ts.tv_nsec = waitNs % 1000000000LL;
    }
    ++tPollPasses;
    const int n = ppoll(fds, fdCount, waitNs >= 0 ? &ts : nullptr, nullptr);
    if (n <= 0) {
        return false;  // time-out or EINTR: the caller's loop looks again
    }
    // Only watched descriptors are handled here; the events' own eventfds are left for the
    // caller's FirstSignalled to see. A watch changed since the snapshot (generation differs)
    // ignores the result.
    for (size_t i = 0; i < watchCount; ++i) {
        const WatchRef& ref = watches[i];
        const short revents = fds[ref.pollIndex].revents;
        if (revents == 0) {
            continue;
        }
        EventAccess::Watch& w = EventAccess::watch(*ref.event);
        std::lock_guard lock(w.mu);
        if (w.generation == ref.generation) {
            FireWatchLocked(w, ref.event->fd(), revents);
        }
    }
    // True only when extraFd has something, which tells the caller to drain it.
    return extraFd >= 0 && fds[extraIndex].revents != 0;
}

// One read takes the whole count: these descriptors are not semaphores.
void DrainEventFd(int fd) {
    eventfd_t value = 0;
    // On a counter already at 0 the non-blocking read just fails, and that is ignored.
    eventfd_read(fd, &value);
}

void SignalEventFd(int fd) {
    eventfd_write(fd, 1);
}

}  // namespace detail

DWORD WaitForMultipleObjects(std::span<Event* const> events, DWORD timeoutMs) {
    // An empty set fails with 87 and a null entry fails with 6, both before any waiting.
    if (events.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    for (Event* e : events) {
        if (e == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
    }
    const detail::Deadline deadline = detail::MakeDeadline(timeoutMs);
    // Events are checked before the deadline, so a zero time-out still reports a signalled event.
    // SleepOnce may return early, so the loop always checks again.
    for (;;) {
        const int index = detail::FirstSignalled(events);
        if (index >= 0) {
            return WAIT_OBJECT_0 + static_cast<DWORD>(index);
        }
        if (detail::Expired(deadline)) {
            return WAIT_TIMEOUT;
        }
        detail::SleepOnce(events, -1, deadline);
    }
}

DWORD WaitForSingleObject(Event& event, DWORD timeoutMs) {
    Event* one[] = {&event};
    return WaitForMultipleObjects(one, timeoutMs);
}

}  // namespace plat
