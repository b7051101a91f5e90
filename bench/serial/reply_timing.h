// Timing of replies on a pseudo-terminal: the far end writes a 26-byte reply,
// a receiver marks when the whole frame has reached it. Shared by the link's
// benchmarks, so the bare termios loop and the real paths are timed alike.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "link_host.h"
#include "pty_peer.h"

namespace reply_timing {

using Clock = std::chrono::steady_clock;
constexpr size_t kFrameLength = 26;

// Arrival times of whole frames, handed from the receiving thread to the bench.
class Arrivals {
public:
    void Add(Clock::time_point at) {
        std::lock_guard lock(mu_);
        times_.push_back(at);
        changed_.notify_all();
    }
    Clock::time_point Wait(size_t index) {
        std::unique_lock lock(mu_);
        changed_.wait(lock, [&] { return times_.size() > index; });
        return times_[index];
    }
    size_t Count() {
        std::lock_guard lock(mu_);
        return times_.size();
    }

private:
    std::mutex mu_;
    std::condition_variable changed_;
    std::vector<Clock::time_point> times_;
};

// Median, 99th percentile and worst, in microseconds; the median is returned.
inline double Report(benchmark::State& state, std::vector<double>& micros) {
    if (micros.empty()) {
        return 0;
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    state.counters["max_us"] = micros.back();
    return micros[micros.size() / 2];
}

// Writes one reply per iteration and times it until `arrived(index)` gives its
// arrival. `pause` runs between replies (the spacing polling gives them).
inline double TimeReplies(benchmark::State& state, pty_peer::PtyPeer& peer,
                          const std::function<Clock::time_point(size_t)>& arrived,
                          const std::function<void()>& pause = {}) {
    const std::vector<std::uint8_t> reply = link_host::MakeFrame(1, 0x81, {1, 2, 3, 4});
    std::vector<double> micros;
    size_t index = 0;
    for (auto _ : state) {
        if (pause) {
            pause();
        }
        Clock::time_point sent;
        if (!peer.Write(reply, &sent)) {
            state.SkipWithError("the far end could not write");
            break;
        }
        const std::chrono::duration<double> took = arrived(index++) - sent;
        state.SetIterationTime(took.count());
        micros.push_back(took.count() * 1e6);
    }
    return Report(state, micros);
}

// The line's own end, raw at 9600 baud, as a port opens it.
inline int OpenRaw(const pty_peer::PtyPeer& peer) {
    const int fd = open(peer.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    cfsetspeed(&t, B9600);
    tcsetattr(fd, TCSANOW, &t);
    return fd;
}

// A bare termios read loop on its own thread, on the same kind of
// pseudo-terminal.
inline double BareTermiosReadLoop(benchmark::State& state, const std::function<void()>& pause) {
    pty_peer::PtyPeer peer;
    const int fd = OpenRaw(peer);
    const int stop = eventfd(0, EFD_CLOEXEC);
    Arrivals arrivals;
    std::thread reader([&] {
        std::uint8_t buffer[256];
        size_t held = 0;
        for (;;) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
            poll(fds, 2, -1);
            if (fds[1].revents) {
                return;
            }
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) {
                continue;
            }
            held += static_cast<size_t>(n);
            while (held >= kFrameLength) {
                held -= kFrameLength;
                arrivals.Add(Clock::now());
            }
        }
    });
    const double median = TimeReplies(
        state, peer, [&](size_t i) { return arrivals.Wait(i); }, pause);
    eventfd_write(stop, 1);
    reader.join();
    close(stop);
    close(fd);
    return median;
}

// The floor of a path with two blocking hand-overs per chunk, as the serial
// worker makes them, built from the operating system's own primitives alone
// (poll on the pseudo-terminal, an eventfd per thread, a mutex held for the
// copy of a message): no Qt, no link library, no platform layer. A reader
// thread wakes on the line and hands over to a receiving thread twice, each
// time waiting until the receiver has handled it: first the event, then the
// bytes it read. The receiver sleeps in poll on its descriptor, as the GUI
// thread sleeps in its event loop, and marks a frame when its bytes are in.
class TwoHandOverFloor {
public:
    TwoHandOverFloor()
        : toReceiver_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
          toReader_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
          stop_(eventfd(0, EFD_CLOEXEC)) {}
    ~TwoHandOverFloor() {
        close(toReceiver_);
        close(toReader_);
        close(stop_);
    }
    TwoHandOverFloor(const TwoHandOverFloor&) = delete;
    TwoHandOverFloor& operator=(const TwoHandOverFloor&) = delete;

    double Run(benchmark::State& state, const std::function<void()>& pause) {
        pty_peer::PtyPeer peer;
        const int fd = OpenRaw(peer);
        Arrivals arrivals;
        std::thread receiver([&] { Receive(arrivals); });
        std::thread reader([&] { Read(fd); });
        const double median = TimeReplies(
            state, peer, [&](size_t i) { return arrivals.Wait(i); }, pause);
        eventfd_write(stop_, 1);
        reader.join();
        receiver.join();
        close(fd);
        return median;
    }

private:
    enum Kind { kStop, kEvent, kBytes };

    // Blocks until the receiver has handled the message.
    void HandOver(Kind kind, const std::uint8_t* bytes, size_t count) {
        {
            std::lock_guard lock(mu_);
            kind_ = kind;
            bytes_ = bytes;
            count_ = count;
            pending_ = true;
        }
        eventfd_write(toReceiver_, 1);
        for (;;) {
            pollfd p{toReader_, POLLIN, 0};
            poll(&p, 1, -1);
            eventfd_t value = 0;
            eventfd_read(toReader_, &value);
            std::lock_guard lock(mu_);
            if (!pending_) {
                return;
            }
        }
    }

    void Read(int fd) {
        std::uint8_t chunk[256];
        for (;;) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {stop_, POLLIN, 0}};
            poll(fds, 2, -1);
            if (fds[1].revents) {
                HandOver(kStop, nullptr, 0);
                return;
            }
            HandOver(kEvent, nullptr, 0);
            int queued = 0;
            ioctl(fd, FIONREAD, &queued);
            while (queued > 0) {
                const ssize_t n =
                    read(fd, chunk, std::min(sizeof chunk, static_cast<size_t>(queued)));
                if (n <= 0) {
                    break;
                }
                HandOver(kBytes, chunk, static_cast<size_t>(n));
                ioctl(fd, FIONREAD, &queued);
            }
        }
    }

    void Receive(Arrivals& arrivals) {
        std::uint8_t copy[256];
        size_t held = 0;
        for (;;) {
            pollfd p{toReceiver_, POLLIN, 0};
            poll(&p, 1, -1);
            eventfd_t value = 0;
            eventfd_read(toReceiver_, &value);
            Kind kind;
            size_t count;
            {
                std::lock_guard lock(mu_);
                if (!pending_) {
                    continue;
                }
                kind = kind_;
                count = std::min(count_, sizeof copy);
                if (kind == kBytes) {
                    std::memcpy(copy, bytes_, count);  // valid only during the hand-over
                }
            }
            benchmark::DoNotOptimize(copy);
            if (kind == kBytes) {
                held += count;
                while (held >= kFrameLength) {
                    held -= kFrameLength;
                    arrivals.Add(Clock::now());
                }
            }
            {
                std::lock_guard lock(mu_);
                pending_ = false;
            }
            eventfd_write(toReader_, 1);
            if (kind == kStop) {
                return;
            }
        }
    }

    const int toReceiver_;
    const int toReader_;
    const int stop_;
    std::mutex mu_;
    bool pending_ = false;
    Kind kind_ = kStop;
    const std::uint8_t* bytes_ = nullptr;
    size_t count_ = 0;
};

}  // namespace reply_timing
