// The frame link window: link state, writes with reply supervision and resends, and the
// assembly of received bytes into frames. Lives on the thread that loaded the library.
#pragma once

#include <array>
#include <cstdio>
#include <memory>

#include "platform/types.h"
#include "portix.h"

class CSerialPort;

class CommWnd {
public:
    static constexpr int FRAME_LENGTH = portix::kFrameLength;
    static constexpr int FRAME_BUFFER_SIZE = portix::kFrameBufferSize;
    static constexpr plat::DWORD REPLY_WAIT_MS = 1000;
    static constexpr plat::DWORD ASSEMBLY_LIMIT_MS = 15000;
    static constexpr plat::DWORD WORKER_START_WAIT_MS = 50;

    static constexpr plat::UINT_PTR TIMER_REPLY = 100;
    static constexpr plat::UINT_PTR TIMER_ASSEMBLY = 101;
    static constexpr plat::UINT_PTR TIMER_AUTO_OFF = 102;
    static constexpr plat::UINT_PTR TIMER_POLL = 3000;
    static constexpr plat::UINT TIMER_REPLY_MS = 500;
    static constexpr plat::UINT TIMER_ASSEMBLY_MS = 500;

    static constexpr plat::WPARAM NOTIFY_FRAME = portix::kNoticeFrame;
    static constexpr plat::WPARAM NOTIFY_NO_REPLY = portix::kNoticeNoReply;
    static constexpr plat::WPARAM NOTIFY_NETWORK = portix::kNoticeNetwork;

    static constexpr plat::UINT WM_LINK_NET_EVENT = 0x1634;
    static constexpr plat::UINT WM_LINK_NET_DATA = 0x1635;

    // Addresses 0 to 254 may carry an automatic off stamp; polling counts 0 to 255.
    static constexpr int STAMP_ADDRESSES = 255;
    static constexpr int POLL_ADDRESSES = 256;
    static constexpr int NETWORK_LINK_SELECT = 255;
    static constexpr plat::DWORD SERIAL_WRITE_BUFFER_SIZE = 2156;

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

    // Left for the library's own orders and polling.
    void DispatchOrder(int type);
    void SetMaxPollAddress(int highest);
    void SetAutoOffExclusions(int count, const int* addresses);
    // Left for the network link.
    void OpenNetwork();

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
    int MaxPollAddress = 1;

    // Closes of the serial port in progress (nested when a host closes again from inside
    // one): a close waits for the worker and serves this window's messages meanwhile, and
    // nothing may then start a worker or queue a write on the port that is going away.
    int Closing = 0;
    plat::HWND WindowHandle = nullptr;
};
