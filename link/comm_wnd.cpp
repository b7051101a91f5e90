/*
 * Runs one link over a serial port or a network socket through a hidden message window. Received
 * bytes arrive as window messages and go through one frame assembler. Timers on the same window
 * supervise replies, frame assembly, auto-off and polling. Results reach the owner window as
 * WM_LINK_NOTIFY. TransmitFrame keeps each frame in ResendStore, so a reply timeout can send it
 * again before NOTIFY_NO_REPLY is posted. A complete frame is copied to LastReceivedFrame and
 * announced with SendMessage, so the owner's handler runs before the accumulator is reset. The
 * port, the sockets and every timer are tied to WindowHandle.
 */
#include "comm_wnd.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <span>
#include <string>

#include "frame_format.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/sockets.h"
#include "portix_app.h"
#include "serial_port.h"

namespace {

// A file of this name, as FileExists finds it, turns LogEnabled on at construction.
constexpr const char* DEBUG_MARKER_FILE = "VelmoraPort.DLL";
// The converter's IPv4 address, read at every open of the network link.
plat::Ipv4Address ConverterAddress() {
    plat::Ipv4Address address{};
    // Takes the address from the environment variable named by PORTIX_NET_ADDRESS when ParseIpv4
    // accepts it, else the built-in default.
    if (!plat::ParseIpv4(std::getenv(PORTIX_NET_ADDRESS), &address)) {
        plat::ParseIpv4(PORTIX_NET_DEFAULT_ADDRESS, &address);
    }
    return address;
}

}  // namespace

CommWnd::CommWnd() : LogEnabled(CPortixApp::FileExists(DEBUG_MARKER_FILE)) {}

CommWnd::~CommWnd() = default;

// ---- window -------------------------------------------------------------------------------

void CommWnd::CreateSerialPort() {
    // The old port is destroyed before the new one is made, so two port objects never coexist.
    SerialPort.reset();
    SerialPort = std::make_unique<CSerialPort>();
}

plat::BOOL CommWnd::CreateHiddenWindow() {
    // The lambda captures this, so every message of the window reaches this object's WindowProc;
    // the object has to outlive the window.
    WindowHandle = plat::CreateMessageWindow(
        "rsCommWnd", [this](plat::HWND hwnd, plat::UINT msg, plat::WPARAM wParam,
                            plat::LPARAM lParam) { return WindowProc(hwnd, msg, wParam, lParam); });
    return WindowHandle != nullptr ? 1 : 0;
}

void CommWnd::DestroyHiddenWindow() {
    if (WindowHandle != nullptr) {
        plat::DestroyWindow(WindowHandle);
        WindowHandle = nullptr;
    }
}

plat::LRESULT CommWnd::WindowProc(plat::HWND hwnd, plat::UINT msg, plat::WPARAM wParam,
                                  plat::LPARAM lParam) {
    switch (msg) {
        case plat::WM_CREATE:
            return OnCreate(hwnd);
        case plat::WM_DESTROY:
            OnDestroy(hwnd);
            return 0;
        case plat::WM_TIMER:
            OnTimer(wParam);
            return plat::DefWindowProc(hwnd, msg, wParam, lParam);
        case WM_LINK_BYTES:
            // Here wParam carries the byte pointer and lParam the count, and the bytes are
            // consumed within the call.
            return OnBytesReceived(reinterpret_cast<const plat::BYTE*>(wParam),
                                   static_cast<int>(lParam));
        case WM_LINK_NET_DATA:
            return OnNetworkData(reinterpret_cast<const plat::BYTE*>(wParam),
                                 static_cast<int>(lParam));
        case WM_LINK_NET_EVENT:
            return OnNetworkEvent(static_cast<plat::UINT>(wParam),
                                  reinterpret_cast<CSocketManager*>(lParam));
        default:
            return plat::DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

plat::LRESULT CommWnd::OnCreate(plat::HWND hwnd) {
    if (plat::DefWindowProc(hwnd, plat::WM_CREATE, 0, 0) == -1) {
        return -1;
    }
    WindowHandle = hwnd;
    // Each new window allows up to 5 resends per frame and has no owner until SetOwnerWindow is
    // called.
    MaxResends = 5;
    ResendCount = 0;
    OwnerWindow = nullptr;
    return 0;
}

void CommWnd::OnDestroy(plat::HWND hwnd) {
    plat::DefWindowProc(hwnd, plat::WM_DESTROY, 0, 0);
    ResendCount = 0;
}

void CommWnd::OnTimer(plat::UINT_PTR id) {
    const plat::DWORD now = plat::GetTickCount();
    switch (id) {
        case TIMER_REPLY:
            // The timer ticks every TIMER_REPLY_MS but acts only once REPLY_WAIT_MS has passed
            // since the last send; unsigned subtraction keeps the test right when the tick count
            // wraps.
            if (now - LastSendTick >= REPLY_WAIT_MS) {
                OnReplyTimeout();
            }
            break;
        case TIMER_ASSEMBLY:
            // A frame still partial ASSEMBLY_LIMIT_MS after its start byte is dropped and this
            // timer stops; the next start byte sets both again.
            if (now - FrameStartTick >= ASSEMBLY_LIMIT_MS) {
                ReceiveCount = 0;
                plat::KillTimer(WindowHandle, TIMER_ASSEMBLY);
            }
            break;
        case TIMER_AUTO_OFF:
            ScanAutoOff();
            break;
        case TIMER_POLL:
            PollNextAddress();
            break;
        default:
            // An unknown id is killed so it stops firing.
            plat::KillTimer(WindowHandle, id);
            break;
    }
}

// ---- link ---------------------------------------------------------------------------------

int CommWnd::OpenLink(int port, int baud, int parity, int linkSelect, int /*reserved*/) {
    // This method only ever sets NetworkMode, never clears it.
    if (linkSelect >= NETWORK_LINK_SELECT) {
        NetworkMode = 1;
    }
    OpenDebugLog();
    // Auto-off bookkeeping restarts with each open.
    AutoOffStamps.fill(0);
    AutoOffPending.fill(false);
    if (NetworkMode == 1) {
        const plat::Ipv4Address address = ConverterAddress();
        // Returns 0 at once; LinkOpen becomes 1 only when OnNetworkEvent later sees
        // SOCKET_EVENT_CONNECTED.
        OpenNetwork(address[0], address[1], address[2], address[3], CSocketManager::CONVERTER_PORT);
        return 0;
    }
    if (!SerialPort) {
        return 0;
    }
    if (LinkOpen == 1) {
        CloseLink();
    }
    // Parity 0 is none, 1 odd, any other value even; the port is always 8 data bits and 1 stop
    // bit.
    const char parityLetter = parity == 0 ? 'N' : parity == 1 ? 'O' : 'E';
    if (SerialPort->OpenSerialPort(WindowHandle, static_cast<plat::UINT>(port), baud, parityLetter,
                                   8, 1, EV_RXCHAR | EV_RXFLAG, SERIAL_WRITE_BUFFER_SIZE) != 0) {
        SerialPort->StartWorker();
        LinkOpen = 1;
        return 1;
    }
    LinkOpen = 0;
    return 0;
}

int CommWnd::CloseLink() {
    // The debug log is closed whichever kind of link is open.
    LogFile.reset();
    if (NetworkMode == 1) {
        // Also while still connecting: a close stops the auto-connect, so no connection
        // opens the link behind the host's back.
        NetworkRequested = 0;
        SocketManager.StopAutoConnect();
        SocketManager.CloseSocket();
    } else if (LinkOpen == 1) {
        if (SerialPort) {
            // Counted: a host may close again from a notice handled inside this close's
            // wait, and the outer close still waits after the inner one has returned.
            ++Closing;
            SerialPort->CloseSerialPort();
            --Closing;
        }
    }
    LinkOpen = 0;
    return 1;
}

int CommWnd::TransmitFrame(const plat::BYTE* bytes, int length) {
    // Any reply wait and partial received frame are abandoned first, even when the frame is then
    // refused.
    AwaitingReply = 0;
    plat::KillTimer(WindowHandle, TIMER_REPLY);
    ReceiveCount = 0;
    if (bytes == nullptr || length < 2 || length > FRAME_BUFFER_SIZE) {
        return 0;
    }
    // Resends pass ResendStore itself, which skips the copy; memmove also copes with an
    // overlapping caller buffer.
    if (bytes != ResendStore.data()) {
        std::memmove(ResendStore.data(), bytes, static_cast<size_t>(length));
    }
    // The frame is stored even if the link is closed, so CopyDebugData(0) still returns it.
    ResendLength = length;
    // While the port is being closed the frame would be dropped anyway; writing it could
    // start a new worker on a port that is going away.
    if (LinkOpen == 0 || Closing > 0) {
        return 0;
    }
    if (NetworkMode == 1) {
        SendOverNetwork(ResendStore.data(), length);
    } else {
        // A stopped worker is started and given WORKER_START_WAIT_MS before the write is queued.
        if (SerialPort->WorkerStarted == 0) {
            SerialPort->StartWorker();
            plat::Sleep(WORKER_START_WAIT_MS);
        }
        SerialPort->QueueWrite(ResendStore.data(), static_cast<plat::DWORD>(length));
    }
    // Returns 0 even when sent; the send time and reply timer start what OnReplyTimeout
    // supervises.
    LastSendTick = plat::GetTickCount();
    AwaitingReply = 1;
    plat::SetTimer(WindowHandle, TIMER_REPLY, TIMER_REPLY_MS);
    return 0;
}

void CommWnd::OnReplyTimeout() {
    if (Closing > 0 || AwaitingReply == 0) {
        return;
    }
    // With MaxResends 5 a frame goes out at most six times: the caller's send plus five resends,
    // and the sixth timeout posts NOTIFY_NO_REPLY.
    if (ResendCount < MaxResends) {
        ResendCount += 1;
        TransmitFrame(ResendStore.data(), ResendLength);
        return;
    }
    ResendCount = 0;
    // An address poll keeps being supervised until something answers it.
    if (ResendStore[COMMAND_BYTE] != ADDRESS_POLL_COMMAND) {
        AwaitingReply = 0;
        plat::KillTimer(WindowHandle, TIMER_REPLY);
    }
    // Posted, not sent: the owner hears of the failure after this tick has returned.
    plat::PostMessage(OwnerWindow, WM_LINK_NOTIFY, NOTIFY_NO_REPLY, 1);
}

void CommWnd::SetOwnerWindow(plat::HWND window) {
    OwnerWindow = window;
}

// ---- frame assembler ----------------------------------------------------------------------

plat::LRESULT CommWnd::OnBytesReceived(const plat::BYTE* bytes, int count) {
    if (count <= 0) {
        return 0;
    }
    // With no frame in progress, bytes before the first start byte are dropped and the start byte
    // starts the assembly clock; during a frame, every byte is taken.
    const plat::BYTE* taken = bytes;
    int takenCount = count;
    if (ReceiveCount == 0) {
        const plat::BYTE* start = std::find(bytes, bytes + count, portix::kFrameStart);
        if (start == bytes + count) {
            return 0;
        }
        FrameStartTick = plat::GetTickCount();
        plat::SetTimer(WindowHandle, TIMER_ASSEMBLY, TIMER_ASSEMBLY_MS);
        taken = start;
        takenCount = static_cast<int>(bytes + count - start);
    }
    // A chunk that does not fit drops the partial frame and itself: with room for 128 and 120
    // held, a 10-byte chunk leaves nothing held.
    if (takenCount > FRAME_BUFFER_SIZE - ReceiveCount) {
        ReceiveCount = 0;
        return 0;
    }
    std::memcpy(ReceiveAccumulator.data() + ReceiveCount, taken, static_cast<size_t>(takenCount));
    ReceiveCount += takenCount;
    // Only the check byte is tested, so bytes past it in the same chunk stay in the frame and
    // reach the owner with it.
    if (!IsFrameComplete()) {
        return 0;
    }
    plat::KillTimer(WindowHandle, TIMER_ASSEMBLY);
    ResendCount = 0;
    AwaitingReply = 0;
    plat::KillTimer(WindowHandle, TIMER_REPLY);
    // ReceiveCount is cleared only after SendMessage returns, so bytes fed from inside the owner's
    // handler are appended to this frame rather than starting a new one.
    std::memcpy(LastReceivedFrame.data(), ReceiveAccumulator.data(),
                static_cast<size_t>(ReceiveCount));
    LastReceivedLength = ReceiveCount;
    // The owner's handler runs before this returns, with lParam pointing at LastReceivedFrame.
    plat::SendMessage(OwnerWindow, WM_LINK_NOTIFY, NOTIFY_FRAME,
                      reinterpret_cast<plat::LPARAM>(LastReceivedFrame.data()));
    ReceiveCount = 0;
    return 0;
}

bool CommWnd::IsFrameComplete() const {
    return portix::CheckByteMatches(
        std::span(ReceiveAccumulator.data(), static_cast<std::size_t>(ReceiveCount)));
}

// ---- data access --------------------------------------------------------------------------

int CommWnd::ResetReceiveState() {
    ReceiveCount = 0;
    return 1;
}

int CommWnd::ClearReceiveBuffer() {
    // Has the same effect as ResetReceiveState; only the return value differs.
    ReceiveCount = 0;
    return 0;
}

int CommWnd::CopyDebugData(int select, plat::BYTE* buffer, int* length) {
    // Select 0 copies the last frame sent and 1 the partial frame being assembled. Any other
    // select copies nothing, leaves *length untouched and returns 0. The buffer must hold
    // FRAME_BUFFER_SIZE bytes.
    int n = 0;
    if (select == 0) {
        n = ResendLength;
        *length = n;
        std::memcpy(buffer, ResendStore.data(), static_cast<size_t>(n));
    } else if (select == 1) {
        n = std::min(ReceiveCount, FRAME_BUFFER_SIZE);
        *length = n;
        std::memcpy(buffer, ReceiveAccumulator.data(), static_cast<size_t>(n));
    }
    return n;
}

int CommWnd::CopyLastFrame(plat::BYTE* buffer) {
    std::memcpy(buffer, LastReceivedFrame.data(),
                static_cast<size_t>(std::min(LastReceivedLength, FRAME_BUFFER_SIZE)));
    return LastReceivedLength;
}

void CommWnd::InjectReceivedBytes(const plat::BYTE* bytes, int count) {
    // The bytes go through WM_LINK_BYTES, so they take OnBytesReceived's path synchronously.
    plat::SendMessage(WindowHandle, WM_LINK_BYTES, reinterpret_cast<plat::WPARAM>(bytes), count);
}

void CommWnd::InjectBytesOneByOne(const plat::BYTE* bytes, int count) {
    // With one message per byte, a frame is announced as soon as its check byte arrives, and the
    // bytes after it start a fresh search for a start byte.
    for (int i = 0; i < count; ++i) {
        plat::SendMessage(WindowHandle, WM_LINK_BYTES, reinterpret_cast<plat::WPARAM>(bytes + i),
                          1);
    }
}

int CommWnd::SetRts(int on) {
    if (SerialPort) {
        // Only 1 raises the line and any other value clears it; without a port nothing happens,
        // and 1 is returned either way.
        if (on == 1) {
            SerialPort->RaiseRts();
        } else {
            SerialPort->ClearRts();
        }
    }
    return 1;
}

int CommWnd::SetDtr(int on) {
    if (SerialPort) {
        if (on == 1) {
            SerialPort->RaiseDtr();
        } else {
            SerialPort->ClearDtr();
        }
    }
    return 1;
}

// ---- network link -------------------------------------------------------------------------

int CommWnd::OpenNetwork(int a, int b, int c, int d, int port) {
    SocketManager.SetLinkWindow(WindowHandle);
    char host[16];
    std::snprintf(host, sizeof host, "%d.%d.%d.%d", a & 0xFF, b & 0xFF, c & 0xFF, d & 0xFF);
    // CloseLink clears this flag, and OnNetworkEvent ignores reports while it is 0.
    NetworkRequested = 1;
    SocketManager.StartAutoConnect(host, port);
    return 1;
}

int CommWnd::SendOverNetwork(const plat::BYTE* bytes, int length) {
    if (!SocketManager.IsSocketOpen()) {
        return 0;
    }
    // Returns 1 whatever SendBytes reports, and 0 only when no socket is open.
    SocketManager.SendBytes(bytes, length, NETWORK_SEND_LIMIT_MS);
    return 1;
}

plat::LRESULT CommWnd::OnNetworkData(const plat::BYTE* bytes, int count) {
    // Network bytes share the serial assembler, so framing and the assembly timeout are the same
    // on both links.
    return OnBytesReceived(bytes, count);
}

plat::LRESULT CommWnd::OnNetworkEvent(plat::UINT code, CSocketManager* /*manager*/) {
    // A report that was on its way while the host closed the link (and perhaps opened it
    // again) is about a connection that the close has ended already: it changes nothing.
    if (NetworkRequested == 0 || !SocketManager.IsSocketOpen()) {
        return 0;
    }
    if (code == CSocketComm::SOCKET_EVENT_CONNECTED) {
        LinkOpen = 1;
        plat::SendMessage(OwnerWindow, WM_LINK_NOTIFY, NOTIFY_NETWORK, portix::kNetworkConnected);
        // Polling starts only after the owner has handled the connected notice.
        StartOwnPolling();
    } else if (code == CSocketComm::SOCKET_EVENT_LOST) {
        LinkOpen = 0;
        plat::SendMessage(OwnerWindow, WM_LINK_NOTIFY, NOTIFY_NETWORK, portix::kNetworkLost);
        // The owner may have closed the link while it handled the notice.
        if (NetworkRequested == 1) {
            // Closes the socket and reconnects to the same host and port.
            RestartAutoConnect();
        }
    }
    return 0;
}

void CommWnd::RestartAutoConnect() {
    SocketManager.StopAutoConnect();
    SocketManager.CloseSocket();
    LinkOpen = 0;
    SocketManager.StartAutoConnect(SocketManager.HostText(), SocketManager.HostPort());
}

// ---- debug log ----------------------------------------------------------------------------

void CommWnd::OpenDebugLog() {
    if (LogEnabled == 0) {
        return;
    }
    LogFile.reset();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[16];
    // The stamp is 14 characters (year to seconds), so the 16-byte buffer fits it with its
    // terminator.
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    const std::string path = CPortixApp::GetModuleDirectory() + "/temp/" + stamp + ".txt";
    // Nothing is ever written: the file only marks when the link was opened. A missing temp
    // folder leaves the log closed.
    LogFile.reset(std::fopen(path.c_str(), CPortixApp::FileExists(path) ? "r+e" : "w+e"));
}
