// The frame assembler of libportix.so, driven through its exports, against a model of its
// rules: bytes before the first start byte are dropped; a frame collects at most 128 bytes
// (a chunk that does not fit drops the frame and itself); once 26 or more bytes are held and
// byte 25 is the check byte of bytes 0 to 24, all bytes held go to the owner window, whose
// handler may feed more bytes from inside; a frame still partial 15 s after its start byte
// is dropped; a write drops a partial frame.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "link/portix.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/modules.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr plat::DWORD kAssemblyLimitMs = 15000;
constexpr plat::DWORD kPastLimitMs = 16000;

struct Library {
    portix::SetWinHandleFn SetWinHandle = nullptr;
    portix::debugrxcharFn debugrxchar = nullptr;
    portix::SelfPortSendbuffFn SelfPortSendbuff = nullptr;
    portix::ReceiveDataFn ReceiveData = nullptr;
    portix::GetDebugDataBuffFn GetDebugDataBuff = nullptr;
    portix::ClearDebugDataBuffFn ClearDebugDataBuff = nullptr;
    portix::WriteBuffToPortFn WriteBuffToPort = nullptr;
};

Library lib;
plat::UINT noticeMessage = 0;

// What the owner window saw, and the chunks its handler feeds back from inside.
std::vector<Bytes> seen;
std::deque<Bytes> feedFromHandler;

template <class Fn>
void Bind(plat::HMODULE module, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(plat::GetProcAddress(module, name));
    if (fn == nullptr) {
        std::abort();
    }
}

plat::LRESULT OwnerProc(plat::HWND hwnd, plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
    if (msg != noticeMessage || wParam != portix::kNoticeFrame) {
        return plat::DefWindowProc(hwnd, msg, wParam, lParam);
    }
    unsigned char copy[portix::kFrameBufferSize];
    const int length = lib.ReceiveData(copy);
    // The notice points at the library's copy of the frame it counts.
    if (length < portix::kFrameLength || length > portix::kFrameBufferSize ||
        std::memcmp(copy, reinterpret_cast<const void*>(lParam), length) != 0) {
        std::abort();
    }
    seen.emplace_back(copy, copy + length);
    if (!feedFromHandler.empty()) {
        const Bytes chunk = std::move(feedFromHandler.front());
        feedFromHandler.pop_front();
        lib.debugrxchar(chunk.data(), static_cast<int>(chunk.size()));
    }
    return 0;
}

// The rules, written out plainly.
struct Model {
    Bytes held;
    plat::DWORD startedAt = 0;
    std::vector<Bytes> noticed;
    std::deque<Bytes> feedFromHandler;

    static bool CheckByteMatches(const Bytes& b) {
        if (b.size() < static_cast<std::size_t>(portix::kFrameLength)) {
            return false;
        }
        unsigned sum = 0;
        for (int i = 0; i < portix::kFrameLength - 1; ++i) {
            sum += b[static_cast<std::size_t>(i)];
        }
        return (sum & 0xFFu) == b[portix::kFrameLength - 1];
    }

    void Feed(const Bytes& chunk, plat::DWORD now) {
        auto from = chunk.begin();
        if (held.empty()) {
            from = std::find(chunk.begin(), chunk.end(), portix::kFrameStart);
            if (from == chunk.end()) {
                return;
            }
            startedAt = now;
        }
        const auto count = static_cast<std::size_t>(chunk.end() - from);
        if (count == 0) {
            return;
        }
        if (count > portix::kFrameBufferSize - held.size()) {
            held.clear();
            return;
        }
        held.insert(held.end(), from, chunk.end());
        if (!CheckByteMatches(held)) {
            return;
        }
        noticed.push_back(held);
        if (!feedFromHandler.empty()) {
            const Bytes inner = std::move(feedFromHandler.front());
            feedFromHandler.pop_front();
            // The frame is still held while the handler runs.
            Feed(inner, now);
        }
        held.clear();
    }
};

plat::HWND owner = nullptr;

void Pump() {
    plat::MSG msg;
    while (plat::PeekMessage(&msg, nullptr, 0, 0, plat::PM_REMOVE)) {
        plat::DispatchMessage(&msg);
    }
}

void Advance(plat::DWORD ms) {
    plat::virtual_clock::Advance(ms);
    Pump();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    plat::virtual_clock::Use(1000);
    plat::HMODULE module = plat::LoadLibrary(PORTIX_PATH);
    if (module == nullptr) {
        std::abort();
    }
    Bind(module, "SetWinHandle", lib.SetWinHandle);
    Bind(module, "debugrxchar", lib.debugrxchar);
    Bind(module, "SelfPortSendbuff", lib.SelfPortSendbuff);
    Bind(module, "ReceiveData", lib.ReceiveData);
    Bind(module, "GetDebugDataBuff", lib.GetDebugDataBuff);
    Bind(module, "ClearDebugDataBuff", lib.ClearDebugDataBuff);
    Bind(module, "WriteBuffToPort", lib.WriteBuffToPort);
    noticeMessage = plat::RegisterWindowMessage(portix::kNoticeMessage);
    owner = plat::CreateMessageWindow("FuzzOwner", &OwnerProc);
    lib.SetWinHandle(owner);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // A clean start: nothing held, no assembly timer left from the last input.
    lib.ClearDebugDataBuff();
    Advance(kPastLimitMs);
    seen.clear();
    feedFromHandler.clear();
    Model model;

    while (in.remaining_bytes() > 0) {
        const auto chunk = [&in] {
            const auto n = in.ConsumeIntegralInRange<std::size_t>(0, 140);
            return in.ConsumeBytes<std::uint8_t>(n);
        };
        switch (in.ConsumeIntegralInRange(0, 6)) {
            case 0: {
                const Bytes c = chunk();
                lib.debugrxchar(c.data(), static_cast<int>(c.size()));
                model.Feed(c, plat::GetTickCount());
                break;
            }
            case 1: {
                const Bytes c = chunk();
                lib.SelfPortSendbuff(c.data(), static_cast<int>(c.size()));
                for (std::uint8_t byte : c) {
                    model.Feed(Bytes{byte}, plat::GetTickCount());
                }
                break;
            }
            case 2: {
                const Bytes c = chunk();
                feedFromHandler.push_back(c);
                model.feedFromHandler.push_back(c);
                break;
            }
            case 3: {
                // Short steps stay below the limit, so the oracle never depends on when the
                // library's timer happens to look.
                plat::DWORD ms = in.ConsumeIntegralInRange<plat::DWORD>(1, 3000);
                if (!model.held.empty() &&
                    plat::GetTickCount() + ms - model.startedAt >= kAssemblyLimitMs) {
                    ms = kPastLimitMs;
                }
                Advance(ms);
                if (ms == kPastLimitMs) {
                    model.held.clear();
                }
                break;
            }
            case 4:
                Advance(kPastLimitMs);
                model.held.clear();
                break;
            case 5:
                lib.ClearDebugDataBuff();
                model.held.clear();
                break;
            case 6: {
                const Bytes c = chunk();
                lib.WriteBuffToPort(c.data(), static_cast<int>(c.size()));
                model.held.clear();
                break;
            }
        }
        unsigned char held[portix::kFrameBufferSize];
        int heldLength = -1;
        lib.GetDebugDataBuff(1, held, &heldLength);
        if (heldLength != static_cast<int>(model.held.size()) ||
            !std::equal(model.held.begin(), model.held.end(), held) || seen != model.noticed) {
            std::abort();
        }
    }
    return 0;
}
