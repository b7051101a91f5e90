// The reply path of the serial link: from the far end writing the last byte
// of a 26-byte reply to the owner window receiving the frame notice, through
// the real libportix.so, its worker and its frame assembler. Beside it, a bare
// termios read loop on the same kind of pseudo-terminal, measured in the same
// run. Each reports its median and 99th percentile in microseconds. Last, how
// long CloseComm takes while the far end floods the line. Replies here come
// back to back; console_reply_bench times them at polling's spacing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "link_host.h"
#include "pty_peer.h"
#include "reply_timing.h"

namespace {

using namespace reply_timing;
constexpr int kFrames = 10000;
constexpr int kPort = 5;

void BM_BareTermiosReadLoop(benchmark::State& state) {
    BareTermiosReadLoop(state, {});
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

    TimeReplies(state, peer, [&](size_t i) { return arrivals.Wait(i); });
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
