// The reply path of the serial link: from the far end writing the last byte
// of a 26-byte reply to the owner window receiving the frame notice, through
// the real libportix.so, its worker and its frame assembler. Beside it, a bare
// termios read loop on the same kind of pseudo-terminal, measured in the same
// run. Each reports its median and 99th percentile in microseconds. Last, how
// long CloseComm takes while the far end floods the line.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "link_host.h"
#include "pty_peer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFrames = 10000;
constexpr int kPort = 5;
constexpr size_t kFrameLength = portix::kFrameLength;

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

private:
    std::mutex mu_;
    std::condition_variable changed_;
    std::vector<Clock::time_point> times_;
};

void Report(benchmark::State& state, std::vector<double>& micros) {
    if (micros.empty()) {
        return;
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    state.counters["max_us"] = micros.back();
}

// Writes one reply per iteration and times it until `arrivals` has it.
void TimeReplies(benchmark::State& state, pty_peer::PtyPeer& peer, Arrivals& arrivals) {
    const std::vector<std::uint8_t> reply = link_host::MakeFrame(1, 0x81, {1, 2, 3, 4});
    std::vector<double> micros;
    micros.reserve(kFrames);
    size_t index = 0;
    for (auto _ : state) {
        Clock::time_point sent;
        if (!peer.Write(reply, &sent)) {
            state.SkipWithError("the far end could not write");
            break;
        }
        const std::chrono::duration<double> took = arrivals.Wait(index++) - sent;
        state.SetIterationTime(took.count());
        micros.push_back(took.count() * 1e6);
    }
    Report(state, micros);
}

void BM_BareTermiosReadLoop(benchmark::State& state) {
    pty_peer::PtyPeer peer;
    const int fd = open(peer.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    cfsetspeed(&t, B9600);
    tcsetattr(fd, TCSANOW, &t);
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
    TimeReplies(state, peer, arrivals);
    eventfd_write(stop, 1);
    reader.join();
    close(stop);
    close(fd);
}

// The real library on a host thread, its port COMn a pseudo-terminal whose
// far end the benchmark plays.
struct LinkOnPty {
    pty_peer::PtyPeer peer;
    pty_peer::PortsFolder ports;
    // Linked before the library is loaded, as a console finds its ports.
    bool linked = (ports.Link(kPort, peer.SlavePath()), true);
    link_host::LinkHost host;

    bool Ready(benchmark::State& state) {
        if (!host.loaded()) {
            state.SkipWithError(host.loadError().c_str());
        }
        return host.loaded();
    }
};

void BM_ReplyPathToFrameNotice(benchmark::State& state) {
    LinkOnPty line;
    if (!line.Ready(state)) {
        return;
    }
    auto& peer = line.peer;
    auto& host = line.host;
    Arrivals arrivals;
    host.SetNoticeHandler([&](const link_host::Notice& notice) {
        if (notice.wParam == portix::kNoticeFrame) {
            arrivals.Add(Clock::now());
        }
    });
    if (host.Run([&] { return host.x().OpenComm(kPort, 9600, 0, 8, 1); }) != 1) {
        state.SkipWithError("OpenComm failed");
        return;
    }
    // Let the worker pass its start (its purge would discard the first reply).
    const std::vector<std::uint8_t> poll = link_host::MakeFrame(1, 0x81);
    host.Run([&] { host.x().WriteBuffToPort(poll.data(), static_cast<int>(poll.size())); });
    peer.WaitForReceived(kFrameLength, std::chrono::seconds(5));

    TimeReplies(state, peer, arrivals);
    host.Run([&] { return host.x().CloseComm(); });
}

// CloseComm on the host's thread while the far end writes without pause: the
// worker must leave its drain and the close must not wait for a quiet line.
void BM_CloseCommUnderFlood(benchmark::State& state) {
    LinkOnPty line;
    if (!line.Ready(state)) {
        return;
    }
    auto& peer = line.peer;
    auto& host = line.host;
    const std::vector<std::uint8_t> flood = link_host::MakeFrame(1, 0x81);
    std::vector<double> micros;
    for (auto _ : state) {
        if (host.Run([&] { return host.x().OpenComm(kPort, 9600, 0, 8, 1); }) != 1) {
            state.SkipWithError("OpenComm failed");
            break;
        }
        host.ClearNotices();
        peer.StartFlood(flood);
        if (!host.WaitForNotices(3, std::chrono::seconds(5))) {
            state.SkipWithError("the flood did not arrive");
            break;
        }
        const std::chrono::duration<double> took = host.Run([&] {
            const Clock::time_point start = Clock::now();
            host.x().CloseComm();
            return Clock::now() - start;
        });
        peer.StopFlood();
        state.SetIterationTime(took.count());
        micros.push_back(took.count() * 1e6);
    }
    Report(state, micros);
}

BENCHMARK(BM_BareTermiosReadLoop)
    ->Iterations(kFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReplyPathToFrameNotice)
    ->Iterations(kFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CloseCommUnderFlood)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
