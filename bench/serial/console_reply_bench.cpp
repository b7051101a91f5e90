// The reply path as the console lives it: replies spaced as polling spaces
// them (one per 100 ms, the GUI thread idle in Qt's loop in between), from the
// far end writing a 26-byte reply to the frame notice reaching a window of
// the console's GUI thread, through the real libportix.so (bound as the
// console binds it), its serial worker, the platform messages and the Qt
// bridge. Beside it, in the same run and at the same spacing:
// - a bare termios read loop (one thread reading the line);
// - the floor of any path with the serial worker's two blocking hand-overs
//   per reply (the event, then the bytes), built from the operating system's
//   primitives alone: no Qt, no link library, no platform layer;
// - one thread waking another, the unit of what the hand-overs add.
// Target: the console's median within 1.15 times the floor's; the floor's
// ratio to the bare loop is printed beside it.
#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "bridge/qt_bridge.h"
#include "device/portix_binding.h"
#include "link/portix.h"
#include "platform/messages.h"
#include "reply_timing.h"

namespace {

using namespace reply_timing;
constexpr int kReplies = 300;
constexpr int kPort = 6;
constexpr std::chrono::milliseconds kSpacing(100);

double bare_median_us = 0;
double floor_median_us = 0;

// The spacing, spent in Qt's event loop as the console spends it.
void IdleInQtLoop() {
    QEventLoop idle;
    QTimer::singleShot(kSpacing, &idle, &QEventLoop::quit);
    idle.exec();
}

void BM_BareTermiosReadLoopSpaced(benchmark::State& state) {
    bare_median_us = BareTermiosReadLoop(state, [] { std::this_thread::sleep_for(kSpacing); });
    state.counters["target_us"] = 0;
}

void BM_TwoHandOverFloorSpaced(benchmark::State& state) {
    TwoHandOverFloor floor;
    floor_median_us = floor.Run(state, [] { std::this_thread::sleep_for(kSpacing); });
    if (bare_median_us > 0) {
        state.counters["ratio_to_bare"] = floor_median_us / bare_median_us;
    }
}

void BM_ThreadWakeSpaced(benchmark::State& state) {
    const int fd = eventfd(0, EFD_CLOEXEC);
    std::atomic<bool> stop{false};
    Arrivals woken;
    std::thread waiter([&] {
        pollfd p{fd, POLLIN, 0};
        while (!stop) {
            if (poll(&p, 1, -1) > 0) {
                woken.Add(Clock::now());
                eventfd_t value = 0;
                eventfd_read(fd, &value);
            }
        }
    });
    std::vector<double> micros;
    size_t index = 0;
    for (auto _ : state) {
        std::this_thread::sleep_for(kSpacing);
        const Clock::time_point sent = Clock::now();
        eventfd_write(fd, 1);
        const double us =
            std::chrono::duration<double, std::micro>(woken.Wait(index++) - sent).count();
        state.SetIterationTime(us / 1e6);
        micros.push_back(us);
    }
    stop = true;
    eventfd_write(fd, 1);
    waiter.join();
    close(fd);
    Report(state, micros);
    state.counters["target_us"] = 0;
}

void BM_ConsoleLoopSpaced(benchmark::State& state) {
    pty_peer::PtyPeer peer;
    pty_peer::PortsFolder ports;
    ports.Link(kPort, peer.SlavePath());
    bridge::Install();
    SetPortDllPath(PORTIX_PATH);
    if (!LoadPortDll()) {
        state.SkipWithError("libportix.so did not load");
        return;
    }
    const plat::UINT notice = plat::RegisterWindowMessage(PORTIX_NOTICE_MESSAGE);
    std::vector<Clock::time_point> arrivals;
    QEventLoop* waiting = nullptr;
    const plat::HWND owner = plat::CreateMessageWindow(
        "bench owner", [&](plat::HWND hwnd, plat::UINT msg, plat::WPARAM w, plat::LPARAM l) {
            if (msg == notice && w == PORTIX_NOTICE_FRAME) {
                arrivals.push_back(Clock::now());
                if (waiting != nullptr) {
                    waiting->quit();
                }
                return plat::LRESULT{0};
            }
            return plat::DefWindowProc(hwnd, msg, w, l);
        });
    DllSetWinHandle(owner);
    if (DllOpenComm(kPort, 9600, 0, 8, 1) != 1) {
        state.SkipWithError("OpenComm failed");
        return;
    }
    // Let the worker pass its start (its purge would discard the first reply).
    const std::vector<std::uint8_t> poll = link_host::MakeFrame(1, 0x81);
    DllWriteBuffToPort(poll.data(), static_cast<std::uint16_t>(poll.size()));
    peer.WaitForReceived(kFrameLength, std::chrono::seconds(5));
    IdleInQtLoop();

    const double median = TimeReplies(
        state, peer,
        [&](size_t index) {
            while (arrivals.size() <= index) {
                QEventLoop loop;
                waiting = &loop;
                QTimer::singleShot(std::chrono::seconds(5), &loop, &QEventLoop::quit);
                loop.exec();
                waiting = nullptr;
            }
            return arrivals[index];
        },
        IdleInQtLoop);
    if (bare_median_us > 0) {
        state.counters["bare_median_us"] = bare_median_us;
        state.counters["ratio_to_bare"] = median / bare_median_us;
    }
    if (floor_median_us > 0) {
        state.counters["floor_median_us"] = floor_median_us;
        state.counters["ratio_to_floor"] = median / floor_median_us;
        state.counters["target_ratio_to_floor"] = 1.15;
    }
    DllCloseComm();
    DllSetWinHandle(nullptr);
    plat::DestroyWindow(owner);
    UnloadPortDll();
    bridge::Uninstall();
}

BENCHMARK(BM_BareTermiosReadLoopSpaced)
    ->Iterations(kReplies)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TwoHandOverFloorSpaced)
    ->Iterations(kReplies)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThreadWakeSpaced)
    ->Iterations(kReplies)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConsoleLoopSpaced)
    ->Iterations(kReplies)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
