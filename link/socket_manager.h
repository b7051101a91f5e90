// The network link's socket client: keeps one connection to the serial-to-network converter
// standing with an auto-connect thread, and forwards the client's events and received bytes
// to the frame link window as its private messages.
//
// Threads: every public operation runs on the thread that owns the link window (the host's
// thread). The auto-connect thread connects whenever no connection stands and sends
// SOCKET_EVENT_CONNECTED to the window; the receive thread sends SOCKET_EVENT_LOST and the
// bytes, and posts the other events. StopAutoConnect waits for the auto-connect thread while
// serving the messages sent to the waiting thread; called from inside that thread's own send,
// it stops the thread and leaves the join to the next start, stop or the destructor. The
// destructor stops and joins both threads before anything of the manager goes away.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/events.h"
#include "platform/types.h"
#include "portix.h"
#include "socket_comm.h"
#include "thread_end.h"

class CSocketManager : public CSocketComm {
public:
    static constexpr int CONVERTER_PORT = PORTIX_NET_PORT;
    static constexpr const char* LOOPBACK_ADDRESS = "127.0.0.1";
    // Auto-connect rounds: a stop is looked for every CONNECT_WAIT_MS; a failed attempt is
    // followed by a pause so that attempts start no more often than every RETRY_ROUND_MS,
    // however fast the system refuses them.
    static constexpr plat::DWORD CONNECT_WAIT_MS = 200;
    static constexpr plat::DWORD AFTER_ROUND_MS = 10;
    static constexpr plat::DWORD RETRY_ROUND_MS = 5000;

    CSocketManager() = default;
    ~CSocketManager() override;

    // The window that receives WM_LINK_NET_EVENT and WM_LINK_NET_DATA; none: nothing is sent.
    void SetLinkWindow(plat::HWND window) { LinkWindow = window; }

    // Stops a running auto-connect thread, stores the address and starts a new one. False when
    // the thread could not be started.
    bool StartAutoConnect(const std::string& host, int port);
    void StopAutoConnect();

    const std::string& HostText() const { return Host; }
    int HostPort() const { return Port; }

protected:
    void OnSocketData(const plat::BYTE* data, int length) override;
    void OnSocketEvent(plat::UINT code) override;

private:
    // One run of the auto-connect thread, with what it reads.
    struct ConnectRun {
        ConnectRun(std::string host, int port) : Host(std::move(host)), Port(port) {}
        const std::string Host;
        const int Port;
        plat::Event StopEvent;
        std::atomic<int> AutoConnectRun{1};
        // 1 while the thread is blocked sending SOCKET_EVENT_CONNECTED.
        std::atomic<int> Sending{0};
        ThreadEnd End;
        std::thread Thread;
    };

    static void AutoConnectThread(CSocketManager* manager, ConnectRun* run);
    // Joins the stopped runs that have ended, or all of them (`all`: serving sent messages).
    void JoinRetired(bool all);

    std::atomic<plat::HWND> LinkWindow{nullptr};
    std::string Host = LOOPBACK_ADDRESS;
    int Port = CONVERTER_PORT;
    std::unique_ptr<ConnectRun> ConnectThread;
    // Runs stopped from inside their own send, waiting to be joined.
    std::vector<std::unique_ptr<ConnectRun>> Retired;
};
