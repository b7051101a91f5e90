// A host for libportix.so in tests: a thread with a platform message loop that loads the
// library (so its window and timers belong to that thread, as in the console), a recording
// owner window, and a way to run calls on that thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "link/portix.h"
#include "platform/messages.h"
#include "platform/modules.h"

namespace link_host {

// Every export of the library, resolved by name.
struct Exports {
    decltype(&::OpenComm) OpenComm = nullptr;
    decltype(&::Commopen) Commopen = nullptr;
    decltype(&::CloseComm) CloseComm = nullptr;
    decltype(&::CommClose) CommClose = nullptr;
    decltype(&::WriteBuffToPort) WriteBuffToPort = nullptr;
    decltype(&::SendData) SendData = nullptr;
    decltype(&::SetWinHandle) SetWinHandle = nullptr;
    decltype(&::SetHandle) SetHandle = nullptr;
    decltype(&::ReceiveData) ReceiveData = nullptr;
    decltype(&::GetDebugDataBuff) GetDebugDataBuff = nullptr;
    decltype(&::ClearDebugDataBuff) ClearDebugDataBuff = nullptr;
    decltype(&::InitData) InitData = nullptr;
    decltype(&::debugrxchar) debugrxchar = nullptr;
    decltype(&::SelfPortSendbuff) SelfPortSendbuff = nullptr;
    decltype(&::ctrlpinrts) ctrlpinrts = nullptr;
    decltype(&::ctrlpindtr) ctrlpindtr = nullptr;
    decltype(&::sendorderframe) sendorderframe = nullptr;
    decltype(&::setplccountmax) setplccountmax = nullptr;
    decltype(&::setrengqplcs) setrengqplcs = nullptr;
    decltype(&::GetComDllVer) GetComDllVer = nullptr;
    decltype(&::ReadVer) ReadVer = nullptr;
    decltype(&::CheckRece) CheckRece = nullptr;
    decltype(&::DataExe2Dll) DataExe2Dll = nullptr;
    decltype(&::DataDll2Exe) DataDll2Exe = nullptr;
    decltype(&::GetDllBuff) GetDllBuff = nullptr;
    decltype(&::modbusorder) modbusorder = nullptr;
    decltype(&::CreateResource) CreateResource = nullptr;
    decltype(&::DestroyResource) DestroyResource = nullptr;
    decltype(&::ShowDebugForm) ShowDebugForm = nullptr;
};

// One "CommDLLPORTIX" message as the host saw it.
struct Notice {
    plat::HWND hwnd = nullptr;  // the owner window, or null for a message to the thread queue
    plat::WPARAM wParam = 0;
    plat::LPARAM lParam = 0;
    std::vector<std::uint8_t> frame;  // for a frame notice: the 26 bytes at lParam
    plat::DWORD tick = 0;             // GetTickCount() when it was handled
};

// One message box shown while the host was alive.
struct Box {
    std::string text;
    std::string caption;
    plat::UINT flags = 0;
};

struct Options {
    std::string library = DefaultLibrary();
    bool setOwner = true;  // hand the recording owner window to SetWinHandle after loading

    static std::string DefaultLibrary();  // libportix.so of the program folder
};

class LinkHost {
public:
    explicit LinkHost(Options options = {});
    ~LinkHost();
    LinkHost(const LinkHost&) = delete;
    LinkHost& operator=(const LinkHost&) = delete;

    bool loaded() const { return module_ != nullptr; }
    const std::string& loadError() const { return loadError_; }
    // Names the library does not export.
    const std::vector<std::string>& missing() const { return missing_; }
    const Exports& x() const { return exports_; }
    plat::HMODULE module() const { return module_; }
    plat::HWND owner() const { return owner_; }
    plat::UINT notifyMessage() const { return notifyMessage_; }
    std::thread::id threadId() const { return thread_.get_id(); }

    // Runs `fn` on the host thread, from its own message loop, and returns its result. The
    // caller's thread serves the platform's sent messages while it waits.
    template <class F>
    auto Run(F&& fn) -> std::invoke_result_t<F> {
        using R = std::invoke_result_t<F>;
        std::packaged_task<R()> task(std::forward<F>(fn));
        auto result = task.get_future();
        std::function<void()> call = [&task] { task(); };
        RunOnHost(call);
        return result.get();
    }

    // On the host thread: moves the virtual clock forward `ms` in steps of `step`, serving
    // every message that falls due after each step.
    void Advance(plat::DWORD ms, plat::DWORD step = 100);
    // The same, calling `afterStep` on the host thread once the messages of each step are served.
    void Advance(plat::DWORD ms, plat::DWORD step, const std::function<void()>& afterStep);
    // On the host thread: serves every message that is ready now.
    void Pump();

    // Called on the host thread inside the owner window's handling of each notice.
    void SetNoticeHandler(std::function<void(const Notice&)> handler);

    std::vector<Notice> notices() const;
    void ClearNotices();
    // Waits in real time until at least `count` notices were recorded; for tests whose bytes
    // come from the serial worker.
    bool WaitForNotices(std::size_t count, std::chrono::milliseconds timeout) const;
    // Waits in real time until `done` holds for the notices recorded so far.
    bool WaitForNotices(const std::function<bool(const std::vector<Notice>&)>& done,
                        std::chrono::milliseconds timeout) const;
    std::vector<Box> boxes() const;
    // Waits in real time until `done` holds for the boxes shown so far.
    bool WaitForBoxes(const std::function<bool(const std::vector<Box>&)>& done,
                      std::chrono::milliseconds timeout) const;

    // Unloads the library on the host thread (also done by the destructor).
    void Unload();

private:
    void ThreadMain(std::promise<void>& ready);
    void RunOnHost(std::function<void()>& call);
    plat::LRESULT OwnerProc(plat::HWND hwnd, plat::UINT msg, plat::WPARAM wParam,
                            plat::LPARAM lParam);
    void Record(Notice notice);
    void ServePending();

    Options options_;
    std::thread thread_;
    plat::HWND control_ = nullptr;
    plat::HWND owner_ = nullptr;
    plat::HMODULE module_ = nullptr;
    plat::UINT notifyMessage_ = 0;
    std::string loadError_;
    std::vector<std::string> missing_;
    Exports exports_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Notice> notices_;
    std::vector<Box> boxes_;
    std::function<void(const Notice&)> noticeHandler_;
};

// A 26-byte device frame with the check byte set: 0xAA, address, command, payload.
std::vector<std::uint8_t> MakeFrame(std::uint8_t address, std::uint8_t command,
                                    std::vector<std::uint8_t> payload = {});

}  // namespace link_host
