/*
 * Runs a dedicated thread with a platform message loop that loads the library, resolves its
 * exports into exports_, and owns two message windows: control_, which runs calls posted through
 * Run and ends the loop, and owner_, which records the library's notices. Other threads reach that
 * thread only through Run, which posts a RunRequest and waits on its event; Pump and Advance use
 * Run to drain the queue, Advance also moving the virtual clock. Notices and message boxes are
 * collected under mutex_ and announced on changed_, which every Wait method blocks on.
 */
#include "link_host.h"

#include <algorithm>
#include <cstring>

#include "link/frame_format.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/message_box.h"

namespace link_host {

namespace {

// Private messages of the control window: the first runs the RunRequest whose address is in
// wParam, the second ends the host's message loop.
constexpr plat::UINT kRunCall = plat::WM_USER + 1;
constexpr plat::UINT kQuit = plat::WM_USER + 2;

// Lives on the caller's stack in RunOnHost; it stays valid while the control window runs it
// because the caller does not return before done is set.
struct RunRequest {
    explicit RunRequest(std::function<void()>* c) : call(c) {}
    std::function<void()>* call;
    plat::Event done;
};

// A name the library lacks leaves `slot` null and is appended to `missing`, so a missing export
// never stops the load.
template <class Fn>
void Resolve(plat::HMODULE module, const char* name, Fn& slot, std::vector<std::string>& missing) {
    slot = reinterpret_cast<Fn>(plat::GetProcAddress(module, name));
    if (slot == nullptr) {
        missing.emplace_back(name);
    }
}

}  // namespace

std::string Options::DefaultLibrary() {
    return LINK_HOST_PORTIX;
}

std::vector<std::uint8_t> MakeFrame(std::uint8_t address, std::uint8_t command,
                                    std::vector<std::uint8_t> payload) {
    std::vector<std::uint8_t> frame(portix::kFrameLength, 0);
    frame[0] = portix::kFrameStart;
    frame[1] = address;
    frame[2] = command;
    // Copies at most 22 payload bytes from index 3 on; a shorter payload leaves the rest zero and
    // a 30-byte one keeps only its first 22, all before the check byte is computed over the frame.
    std::copy_n(payload.begin(), std::min<std::size_t>(payload.size(), 22), frame.begin() + 3);
    frame[portix::kCheckByteAt] = portix::CheckByte(frame);
    return frame;
}

LinkHost::LinkHost(Options options) : options_(std::move(options)) {
    std::promise<void> ready;
    auto started = ready.get_future();
    // The thread takes `ready` by reference; waiting on its future keeps the promise alive until
    // ThreadMain has set it and makes windows, module and exports visible before the constructor
    // returns.
    thread_ = std::thread([this, &ready] { ThreadMain(ready); });
    started.wait();
}

LinkHost::~LinkHost() {
    // Unload goes through Run, so it must come before the quit message, while the loop still
    // serves calls.
    Unload();
    plat::PostMessage(control_, kQuit, 0, 0);
    thread_.join();
}

void LinkHost::ThreadMain(std::promise<void>& ready) {
    // Every message box is recorded and answered IDOK at once, so nothing waits for a user; the
    // previous presenter is put back when the loop ends.
    auto previousPresenter = plat::SetMessageBoxPresenter(
        [this](plat::HWND, const std::string& text, const std::string& caption, plat::UINT flags) {
            std::lock_guard lock(mutex_);
            boxes_.push_back({text, caption, flags});
            changed_.notify_all();
            return plat::IDOK;
        });
    control_ = plat::CreateMessageWindow(
        "link_host", [](plat::HWND hwnd, plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
            if (msg == kRunCall) {
                auto* request = reinterpret_cast<RunRequest*>(wParam);
                (*request->call)();
                request->done.Set();
                return plat::LRESULT{0};
            }
            if (msg == kQuit) {
                plat::PostQuitMessage(0);
                return plat::LRESULT{0};
            }
            return plat::DefWindowProc(hwnd, msg, wParam, lParam);
        });
    owner_ = plat::CreateMessageWindow(
        "link_host_owner",
        [this](plat::HWND hwnd, plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
            return OwnerProc(hwnd, msg, wParam, lParam);
        });
    notifyMessage_ = plat::RegisterWindowMessage(portix::kNoticeMessage);

    // Loading on this thread runs the library's start-up here, so its window is ours.
    module_ = plat::LoadLibrary(options_.library.c_str());
    // A failed load leaves module_ null, so loaded() is false, loadError_ keeps the reason and no
    // export is resolved.
    if (module_ == nullptr) {
        loadError_ = plat::LastLoadError();
    } else {
#define LINK_HOST_RESOLVE(name) Resolve(module_, #name, exports_.name, missing_)
        LINK_HOST_RESOLVE(OpenComm);
        LINK_HOST_RESOLVE(Commopen);
        LINK_HOST_RESOLVE(CloseComm);
        LINK_HOST_RESOLVE(CommClose);
        LINK_HOST_RESOLVE(WriteBuffToPort);
        LINK_HOST_RESOLVE(SendData);
        LINK_HOST_RESOLVE(SetWinHandle);
        LINK_HOST_RESOLVE(SetHandle);
        LINK_HOST_RESOLVE(ReceiveData);
        LINK_HOST_RESOLVE(GetDebugDataBuff);
        LINK_HOST_RESOLVE(ClearDebugDataBuff);
        LINK_HOST_RESOLVE(InitData);
        LINK_HOST_RESOLVE(debugrxchar);
        LINK_HOST_RESOLVE(SelfPortSendbuff);
        LINK_HOST_RESOLVE(ctrlpinrts);
        LINK_HOST_RESOLVE(ctrlpindtr);
        LINK_HOST_RESOLVE(sendorderframe);
        LINK_HOST_RESOLVE(setplccountmax);
        LINK_HOST_RESOLVE(setrengqplcs);
        LINK_HOST_RESOLVE(GetComDllVer);
        LINK_HOST_RESOLVE(ReadVer);
        LINK_HOST_RESOLVE(CheckRece);
        LINK_HOST_RESOLVE(DataExe2Dll);
        LINK_HOST_RESOLVE(DataDll2Exe);
        LINK_HOST_RESOLVE(GetDllBuff);
        LINK_HOST_RESOLVE(modbusorder);
        LINK_HOST_RESOLVE(CreateResource);
        LINK_HOST_RESOLVE(DestroyResource);
        LINK_HOST_RESOLVE(ShowDebugForm);
#undef LINK_HOST_RESOLVE
        if (options_.setOwner && exports_.SetWinHandle != nullptr) {
            exports_.SetWinHandle(owner_);
        }
    }
    // Set only after loading and resolving, and never touched afterwards, since the promise
    // belongs to the constructor's frame.
    ready.set_value();

    plat::MSG msg;
    while (plat::GetMessage(&msg, nullptr, 0, 0)) {
        // A notice posted to the thread queue has no window procedure to record it, so the loop
        // records it itself, with a null hwnd and no frame.
        if (msg.hwnd == nullptr && msg.message == notifyMessage_) {
            Record({nullptr, msg.wParam, msg.lParam, {}, plat::GetTickCount()});
        }
        plat::DispatchMessage(&msg);
    }

    // Reached after kQuit; the windows are destroyed on the thread that created them.
    plat::DestroyWindow(owner_);
    plat::DestroyWindow(control_);
    plat::SetMessageBoxPresenter(std::move(previousPresenter));
}

// Posted, not sent: a host's own calls come from its event loop, never from inside a wait of
// the library's that serves sent messages (a close or unload there would pull the ground from
// under the handler that waits).
void LinkHost::RunOnHost(std::function<void()>& call) {
    RunRequest request(&call);
    plat::PostMessage(control_, kRunCall, reinterpret_cast<plat::WPARAM>(&request), 0);
    plat::Event* waits[] = {&request.done};
    // Serves what the library's threads send to this thread meanwhile; a message posted here
    // waits for this thread's own loop.
    while (plat::MsgWaitForMultipleObjects(waits, plat::INFINITE) != plat::WAIT_OBJECT_0) {
        // Any result other than the event, such as a message arriving, is followed by a wait of at
        // most 1 ms on the event before waiting again.
        plat::WaitForSingleObject(request.done, 1);
    }
}

void LinkHost::Unload() {
    Run([this] {
        // The library is freed on the thread that loaded it; clearing exports_ leaves every x()
        // pointer null, and a second Unload does nothing.
        if (module_ != nullptr) {
            plat::FreeLibrary(module_);
            module_ = nullptr;
            exports_ = {};
        }
    });
}

plat::LRESULT LinkHost::OwnerProc(plat::HWND hwnd, plat::UINT msg, plat::WPARAM wParam,
                                  plat::LPARAM lParam) {
    // A zero notifyMessage_ means registration failed, so then no message counts as a notice.
    if (notifyMessage_ == 0 || msg != notifyMessage_) {
        return plat::DefWindowProc(hwnd, msg, wParam, lParam);
    }
    Notice notice{hwnd, wParam, lParam, {}, plat::GetTickCount()};
    // Only a frame notice with a non-zero lParam carries bytes; kFrameLength bytes are copied at
    // once, so the recorded notice no longer depends on that memory.
    if (wParam == portix::kNoticeFrame && lParam != 0) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(lParam);
        notice.frame.assign(bytes, bytes + portix::kFrameLength);
    }
    Record(std::move(notice));
    return 0;
}

void LinkHost::Record(Notice notice) {
    // The handler is copied under the lock and called after releasing it, so it may call
    // notices(), ClearNotices() or SetNoticeHandler without deadlocking on mutex_.
    std::function<void(const Notice&)> handler;
    {
        std::lock_guard lock(mutex_);
        notices_.push_back(notice);
        handler = noticeHandler_;
        changed_.notify_all();
    }
    if (handler) {
        handler(notice);
    }
}

void LinkHost::ServePending() {
    plat::MSG msg;
    while (plat::PeekMessage(&msg, nullptr, 0, 0, plat::PM_REMOVE)) {
        // A quit removed here would be lost to the outer GetMessage loop, so it is posted again
        // and serving stops.
        if (msg.message == plat::WM_QUIT) {
            plat::PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        if (msg.hwnd == nullptr && msg.message == notifyMessage_) {
            Record({nullptr, msg.wParam, msg.lParam, {}, plat::GetTickCount()});
        }
        plat::DispatchMessage(&msg);
    }
}

void LinkHost::Pump() {
    Run([this] { ServePending(); });
}

void LinkHost::Advance(plat::DWORD ms, plat::DWORD step) {
    Advance(ms, step, [] {});
}

void LinkHost::Advance(plat::DWORD ms, plat::DWORD step, const std::function<void()>& afterStep) {
    // Capturing by reference is sound because Run blocks until the lambda has finished.
    Run([&] {
        // Example: ms 250 with step 100 gives deltas 100, 100 and 50, serving messages and calling
        // afterStep after each; ms 0 runs no step.
        for (plat::DWORD elapsed = 0; elapsed < ms;) {
            const plat::DWORD delta = std::min(step, ms - elapsed);
            plat::virtual_clock::Advance(delta);
            elapsed += delta;
            ServePending();
            afterStep();
        }
    });
}

void LinkHost::SetNoticeHandler(std::function<void(const Notice&)> handler) {
    std::lock_guard lock(mutex_);
    noticeHandler_ = std::move(handler);
}

std::vector<Notice> LinkHost::notices() const {
    std::lock_guard lock(mutex_);
    return notices_;
}

void LinkHost::ClearNotices() {
    std::lock_guard lock(mutex_);
    notices_.clear();
}

bool LinkHost::WaitForNotices(std::size_t count, std::chrono::milliseconds timeout) const {
    return WaitForNotices([count](const std::vector<Notice>& n) { return n.size() >= count; },
                          timeout);
}

bool LinkHost::WaitForNotices(const std::function<bool(const std::vector<Notice>&)>& done,
                              std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // changed_ is notified for both notices and boxes, so each waiter rechecks its own predicate
    // after either.
    return changed_.wait_for(lock, timeout, [&] { return done(notices_); });
}

std::vector<Box> LinkHost::boxes() const {
    std::lock_guard lock(mutex_);
    return boxes_;
}

bool LinkHost::WaitForBoxes(const std::function<bool(const std::vector<Box>&)>& done,
                            std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return done(boxes_); });
}

}  // namespace link_host
