// The frame link window: link state, writes with reply supervision and resends, and the
// assembly of received bytes into frames. Lives on the thread that loaded the library.
#pragma once

#include <array>
#include <cstdio>
#include <memory>

#include "net_messages.h"
#include "platform/types.h"
#include "portix.h"
#include "socket_manager.h"

class CSerialPort;

class CommWnd {
public:
    static constexpr int FRAME_LENGTH = portix::kFrameLength;
    static constexpr int FRAME_BUFFER_SIZE = portix::kFrameBufferSize;
    static constexpr int ADDRESS_BYTE = 1;
    static constexpr int COMMAND_BYTE = 2;
    // Command classes of the library's own frames.
    static constexpr plat::BYTE ORDER_COMMAND = 0x13;
    static constexpr plat::BYTE ADDRESS_POLL_COMMAND = 9;
    static constexpr plat::DWORD REPLY_WAIT_MS = 1000;
    static constexpr plat::DWORD ASSEMBLY_LIMIT_MS = 15000;
    static constexpr plat::DWORD WORKER_START_WAIT_MS = 50;

    static constexpr plat::UINT_PTR TIMER_REPLY = 100;
    static constexpr plat::UINT_PTR TIMER_ASSEMBLY = 101;
    static constexpr plat::UINT_PTR TIMER_AUTO_OFF = 102;
    static constexpr plat::UINT_PTR TIMER_POLL = 3000;
    static constexpr plat::UINT TIMER_REPLY_MS = 500;
    static constexpr plat::UINT TIMER_ASSEMBLY_MS = 500;
    static constexpr plat::UINT TIMER_AUTO_OFF_MS = 5000;
    static constexpr plat::UINT TIMER_POLL_MS = 500;

    // An order with non-zero data is followed by the off order this long after it.
    static constexpr plat::DWORD AUTO_OFF_SECONDS = 500;
    // The automatic off scan looks at addresses 1 to this one.
    static constexpr int AUTO_OFF_LAST_ADDRESS = 15;
    // Address 4 never gets the automatic off order.
    static constexpr int AUTO_OFF_SPARED_ADDRESS = 4;
    static constexpr int MAX_POLL_ADDRESS = 255;
    // Own polling moves on when an address's count passes this.
    static constexpr int POLLS_PER_ADDRESS = 10;

    static constexpr plat::WPARAM NOTIFY_FRAME = portix::kNoticeFrame;
    static constexpr plat::WPARAM NOTIFY_NO_REPLY = portix::kNoticeNoReply;
    static constexpr plat::WPARAM NOTIFY_NETWORK = portix::kNoticeNetwork;

    // Addresses 0 to 254 may carry an automatic off stamp; polling counts 0 to 255.
    static constexpr int STAMP_ADDRESSES = 255;
    static constexpr int POLL_ADDRESSES = 256;
    static constexpr int NETWORK_LINK_SELECT = 255;
    static constexpr plat::DWORD SERIAL_WRITE_BUFFER_SIZE = 2156;
    // How long a frame may wait for the converter's socket to take it.
    static constexpr int NETWORK_SEND_LIMIT_MS = 500;

    CommWnd();
    ~CommWnd();
    CommWnd(const CommWnd&) = delete;
    CommWnd& operator=(const CommWnd&) = delete;

    int OpenLink(int port, int baud, int parity, int linkSelect, int reserved);
    int CloseLink();
    int TransmitFrame(const plat::BYTE* bytes, int length);
    void SetOwnerWindow(plat::HWND window);
    void CreateSerialPort();
    plat::BOOL CreateHiddenWindow();
    void DestroyHiddenWindow();
    void OpenDebugLog();

    int ResetReceiveState();
    int ClearReceiveBuffer();
    int CopyDebugData(int select, plat::BYTE* buffer, int* length);
    int CopyLastFrame(plat::BYTE* buffer);
    void InjectReceivedBytes(const plat::BYTE* bytes, int count);
    void InjectBytesOneByOne(const plat::BYTE* bytes, int count);
    int SetRts(int on);
    int SetDtr(int on);

    // The library's own order frames, automatic off orders and address polling.
    void DispatchOrder(int type);
    void SetMaxPollAddress(int highest);
    void SetAutoOffExclusions(int count, const int* addresses);
    void SendOrderFrame(int command, int data);
    void SendOrderFrameTo(int address, int command, int data);
    void PollCurrentAddress();
    void PollNextAddress();
    // Arms the own polling (order type 9, a network connect); a running one restarts its period.
    void StartOwnPolling();
    void StopOwnPolling();

    // The network link: starts connecting to the converter at a.b.c.d:port. Result: 1.
    int OpenNetwork(int a, int b, int c, int d, int port);
    // 1 when a connection stood and the bytes were handed to it, else 0.
    int SendOverNetwork(const plat::BYTE* bytes, int length);
    void RestartAutoConnect();

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    plat::LRESULT WindowProc(plat::HWND hwnd, plat::UINT msg, plat::WPARAM wParam,
                             plat::LPARAM lParam);
    plat::LRESULT OnCreate(plat::HWND hwnd);
    void OnDestroy(plat::HWND hwnd);
    void OnTimer(plat::UINT_PTR id);
    plat::LRESULT OnBytesReceived(const plat::BYTE* bytes, int count);
    bool IsFrameComplete() const;
    void OnReplyTimeout();
    void ScanAutoOff();
    bool IsExcludedFromAutoOff(int address) const;
    void ApplyStampRule(int address, int data);
    void ArmAutoOff();
    void StopAutoOff();
    void TransmitBuiltFrame(int address, plat::BYTE command, plat::BYTE byte3, plat::BYTE byte4);
    plat::LRESULT OnNetworkData(const plat::BYTE* bytes, int count);
    plat::LRESULT OnNetworkEvent(plat::UINT code, CSocketManager* manager);

    int LogEnabled = 0;
    std::unique_ptr<std::FILE, FileCloser> LogFile;
    plat::HWND OwnerWindow = nullptr;
    std::unique_ptr<CSerialPort> SerialPort;
    int MaxResends = 0;
    int ResendCount = 0;
    int LinkOpen = 0;
    int AwaitingReply = 0;
    std::array<plat::BYTE, FRAME_BUFFER_SIZE> ResendStore{};
    int ResendLength = 0;
    plat::DWORD LastSendTick = 0;
    std::array<plat::BYTE, FRAME_BUFFER_SIZE> ReceiveAccumulator{};
    int ReceiveCount = 0;
    std::array<plat::BYTE, FRAME_BUFFER_SIZE> LastReceivedFrame{};
    int LastReceivedLength = 0;
    int CurrentAddress = 1;
    int ExclusionsOn = 0;
    int ExclusionCount = 0;
    std::array<int, STAMP_ADDRESSES> AutoOffExclusions{};
    plat::DWORD FrameStartTick = 0;
    std::array<plat::DWORD, STAMP_ADDRESSES> AutoOffStamps{};
    int PollAddress = 1;
    std::array<int, POLL_ADDRESSES> PollCounters{};
    int NetworkMode = 0;
    CSocketManager SocketManager;
    int MaxPollAddress = 1;

    // A stamp of any value (0, or past 2^31 after 24.8 days of uptime) can be pending, so the
    // pending state is kept apart from the tick.
    std::array<bool, STAMP_ADDRESSES> AutoOffPending{};
    // Re-arming a running scan timer would restart its period: orders less than 5 s apart
    // would then starve the scan for good.
    bool AutoOffRunning = false;
    // TIMER_POLL is armed: an off order restarts its period.
    bool OwnPollingOn = false;

    // Closes of the serial port in progress (nested when a host closes again from inside
    // one): a close waits for the worker and serves this window's messages meanwhile, and
    // nothing may then start a worker or queue a write on the port that is going away.
    int Closing = 0;
    // 1 from an open of the network link until the next close: a connect or a loss that the
    // link's threads report after a close has stopped them changes nothing.
    int NetworkRequested = 0;
    plat::HWND WindowHandle = nullptr;
};
