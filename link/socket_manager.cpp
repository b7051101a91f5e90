/*
 * Keeps a connection standing with an auto-connect thread and forwards its events and bytes to the
 * link window. Each thread run owns a ConnectRun holding its own host, port, stop event and end
 * marker. StartAutoConnect stops the current run before it starts a new one. StopAutoConnect
 * signals the run and joins it, except while that run is blocked sending SOCKET_EVENT_CONNECTED;
 * such a run moves to Retired, and JoinRetired joins it later. Connected and lost events are sent
 * and block the thread, while the other events are posted.
 */
#include "socket_manager.h"

#include <chrono>
#include <system_error>

#include "net_messages.h"
#include "platform/messages.h"

namespace {

bool Stopped(plat::Event& stop, plat::DWORD waitMs) {
    // True only when the stop event fires within `waitMs`; a time-out means carry on.
    return plat::WaitForSingleObject(stop, waitMs) == plat::WAIT_OBJECT_0;
}

}  // namespace

CSocketManager::~CSocketManager() {
    // Both threads call into this object: they end before any of it goes.
    StopAutoConnect();
    // `all` joins retired runs even if they have not finished yet, serving sent messages while it
    // waits.
    JoinRetired(true);
    StopSocket();
}

bool CSocketManager::StartAutoConnect(const std::string& host, int port) {
    StopAutoConnect();
    Host = host;
    Port = port;
    // The run keeps its own copy of the address, so later changes to Host and Port never reach a
    // thread that is running.
    auto run = std::make_unique<ConnectRun>(host, port);
    run->End.Begin();
    try {
        run->Thread = std::thread(AutoConnectThread, this, run.get());
    } catch (const std::system_error&) {
        // The unstarted run is destroyed here, and ConnectThread stays empty.
        return false;
    }
    ConnectThread = std::move(run);
    return true;
}

void CSocketManager::StopAutoConnect() {
    JoinRetired(false);
    if (!ConnectThread) {
        return;
    }
    ConnectThread->AutoConnectRun = 0;
    // The event wakes every wait of the run, including the connect and release waits inside
    // ConnectToHost, where it serves as the interrupt.
    ConnectThread->StopEvent.Set();
    if (ConnectThread->Sending == 1) {
        // Possibly called from inside that very send: joining here could wait for ever.
        Retired.push_back(std::move(ConnectThread));
        return;
    }
    ConnectThread->End.AwaitServingSent();
    ConnectThread->Thread.join();
    ConnectThread.reset();
}

void CSocketManager::JoinRetired(bool all) {
    for (auto it = Retired.begin(); it != Retired.end();) {
        ConnectRun& run = **it;
        // Without `all`, only finished runs are joined, so the wait below returns at once.
        if (!all && !run.End.Finished()) {
            ++it;
            continue;
        }
        run.End.AwaitServingSent();
        run.Thread.join();
        it = Retired.erase(it);
    }
}

void CSocketManager::AutoConnectThread(CSocketManager* manager, ConnectRun* run) {
    if (manager == nullptr || run == nullptr) {
        return;
    }
    while (run->AutoConnectRun == 1) {
        if (Stopped(run->StopEvent, CONNECT_WAIT_MS)) {
            break;
        }
        if (!manager->IsSocketOpen()) {
            const auto started = std::chrono::steady_clock::now();
            if (manager->ConnectToHost(run->Host.c_str(), run->Port, &run->StopEvent) == 1) {
                run->Sending = 1;
                manager->OnSocketEvent(SOCKET_EVENT_CONNECTED);
                run->Sending = 0;
            } else {
                // A refused connect fails at once: pace the attempts.
                const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - started)
                                       .count();
                // For example, a refusal after 40 ms leaves a 4960 ms pause, while an attempt that
                // used the whole connect limit gets none.
                const auto left = static_cast<long long>(RETRY_ROUND_MS) - spent;
                if (left > 0 && Stopped(run->StopEvent, static_cast<plat::DWORD>(left))) {
                    break;
                }
            }
        }
        if (Stopped(run->StopEvent, AFTER_ROUND_MS)) {
            break;
        }
    }
    run->End.Finish();
}

void CSocketManager::OnSocketEvent(plat::UINT code) {
    const plat::HWND window = LinkWindow;
    if (window == nullptr) {
        return;
    }
    const auto self = reinterpret_cast<plat::LPARAM>(this);
    if (code == SOCKET_EVENT_CONNECTED || code == SOCKET_EVENT_LOST) {
        // These two are sent, so the thread continues only after the window has handled them.
        plat::SendMessage(window, WM_LINK_NET_EVENT, code, self);
    } else {
        plat::PostMessage(window, WM_LINK_NET_EVENT, code, self);
    }
}

void CSocketManager::OnSocketData(const plat::BYTE* data, int length) {
    const plat::HWND window = LinkWindow;
    if (window != nullptr) {
        // Sent rather than posted, because `data` is the reader's buffer, which the next read
        // clears and refills.
        plat::SendMessage(window, WM_LINK_NET_DATA, reinterpret_cast<plat::WPARAM>(data), length);
    }
}
