// Throughput of the frame assembler: bytes handed to debugrxchar per second, with the library
// loaded on the benchmark's thread and an owner window that copies each frame, as the console
// does. The line brings 960 bytes/s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "link/frame_format.h"
#include "link/portix.h"
#include "platform/messages.h"
#include "platform/modules.h"

namespace {

constexpr int kFrameLength = portix::kFrameLength;

std::array<std::uint8_t, kFrameLength> Frame() {
    std::array<std::uint8_t, kFrameLength> frame{0xAA, 0x01, 0x81, 0x12, 0x34, 0x56, 0x78};
    frame[portix::kCheckByteAt] = portix::CheckByte(frame);
    return frame;
}

// The library and a copying owner window on the calling thread.
class LoadedLink {
public:
    LoadedLink() {
        const plat::UINT notice = plat::RegisterWindowMessage(portix::kNoticeMessage);
        owner_ = plat::CreateMessageWindow(
            "bench_owner", [this, notice](plat::HWND hwnd, plat::UINT msg, plat::WPARAM wParam,
                                          plat::LPARAM lParam) {
                if (msg == notice && wParam == portix::kNoticeFrame) {
                    std::memcpy(copy_.data(), reinterpret_cast<const void*>(lParam), kFrameLength);
                    ++frames_;
                    return plat::LRESULT{0};
                }
                return plat::DefWindowProc(hwnd, msg, wParam, lParam);
            });
        module_ = plat::LoadLibrary(PORTIX_LIBRARY);
        if (module_ != nullptr) {
            inject_ = reinterpret_cast<decltype(&debugrxchar)>(
                plat::GetProcAddress(module_, "debugrxchar"));
            auto setOwner = reinterpret_cast<decltype(&SetWinHandle)>(
                plat::GetProcAddress(module_, "SetWinHandle"));
            setOwner(owner_);
        }
    }
    ~LoadedLink() {
        if (module_ != nullptr) {
            plat::FreeLibrary(module_);
        }
        plat::DestroyWindow(owner_);
    }
    bool ok() const { return inject_ != nullptr; }
    void Inject(const std::uint8_t* bytes, int count) const { inject_(bytes, count); }
    std::int64_t frames() const { return frames_; }

private:
    plat::HWND owner_ = nullptr;
    plat::HMODULE module_ = nullptr;
    decltype(&debugrxchar) inject_ = nullptr;
    std::array<std::uint8_t, kFrameLength> copy_{};
    std::int64_t frames_ = 0;
};

void Finish(benchmark::State& state, const LoadedLink& link) {
    state.SetBytesProcessed(state.iterations() * kFrameLength);
    if (link.frames() != state.iterations()) {
        state.SkipWithError("a frame was not noticed");
    }
}

// Feeds whole frames to the assembler in chunks of `chunk` bytes for as long
// as the benchmark runs.
void FeedFrames(benchmark::State& state, int chunk) {
    LoadedLink link;
    if (!link.ok()) {
        state.SkipWithError("libportix.so not loaded");
        return;
    }
    const auto frame = Frame();
    for (auto _ : state) {
        for (int at = 0; at < kFrameLength; at += chunk) {
            link.Inject(frame.data() + at, std::min(chunk, kFrameLength - at));
        }
    }
    Finish(state, link);
}

void BM_WholeFrames(benchmark::State& state) {
    FeedFrames(state, kFrameLength);
}
// Wall-clock time: the assembler's sends and the owner's handling are the
// path a frame takes, and CPU time alone would hide any sleep on it.
BENCHMARK(BM_WholeFrames)->UseRealTime();

void BM_OneByteChunks(benchmark::State& state) {
    FeedFrames(state, 1);
}
BENCHMARK(BM_OneByteChunks)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
