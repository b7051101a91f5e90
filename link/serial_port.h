// One serial port of the host computer and the worker thread that serves it.
//
// Threads. Two threads touch a port:
//  - the owner's thread (the thread that owns the owner window, the host's
//    GUI thread) runs every public operation and the destructor;
//  - the worker waits on the port's events and on write requests, hands each
//    chunk of received bytes to the owner window with a blocking
//    WM_LINK_BYTES send, and writes the queued bytes.
// Waits of the owner's thread for the worker (open, close, destruction) keep
// serving the messages sent to that thread and the owner window's own
// messages, so a worker blocked in a hand-over (or in a box shown on the
// owner's thread) always finishes.
//
// What guards what:
//  - PortLock guards each sequence of calls on the port handle that must not
//    interleave (the open's set-up, purge, ClearCommError and ReadFile,
//    WriteFile with the close of a broken handle) and the write request
//    (WriteBuffer's bytes, QueuedLength). It is never held while a box is
//    shown or a message is sent to the owner: the owner's thread may be the
//    one that has to serve them. Recursive, as the worker's steps nest.
//  - PortHandle is atomic: the line-control calls and StopWorker read it
//    without the lock, and the worker replaces it with kNoPort when a write
//    meets a broken port. kNoPort is the one "no port" value.
//  - WorkerEnd: begun by StartWorker, finished by the worker as the last
//    thing it does; the owner's waits sleep on it and then join.
//  - WritePending is atomic: QueueWrite sets it on the owner's thread, the
//    worker clears it once the request is taken, so a wake by the write
//    event is told from a wake by a port event.
//  - WorkerStarted belongs to the owner's thread (written by StartWorker and
//    the close, read by the link window); atomic so that a reader on another
//    thread stays safe.
//  - The events, WaitTable, IoRecord, Owner, ComNumber, EventMask and the
//    buffer's size are set by OpenSerialPort while no worker runs, and only
//    read afterwards.
//  - WaitBoxShown and LineGone belong to the worker once it runs; the open
//    resets them before it starts.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/events.h"
#include "platform/serial.h"
#include "platform/types.h"
#include "thread_end.h"

// Comm event bits the frame link window watches.
constexpr plat::DWORD EV_RXCHAR = plat::EV_RXCHAR;
constexpr plat::DWORD EV_RXFLAG = plat::EV_RXFLAG;

// Private messages of the port to its owner window (sent, blocking); lParam
// is the port number, but for WM_LINK_BYTES (wParam the bytes, lParam their
// count, valid during the call only).
constexpr plat::UINT WM_LINK_BREAK = 0x401;
constexpr plat::UINT WM_LINK_CTS = 0x402;
constexpr plat::UINT WM_LINK_LINE_ERROR = 0x404;
constexpr plat::UINT WM_LINK_RING = 0x405;
constexpr plat::UINT WM_LINK_BYTES = 0x407;
constexpr plat::UINT WM_LINK_EVENT_CHAR = 0x408;
constexpr plat::UINT WM_LINK_WAIT_FAILED = 0x40A;

class CSerialPort {
public:
    CSerialPort();
    virtual ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Opens COM<port> ("\\.\COM<port>" from 10 on) at the given settings; a
    // worker still running from the last open is stopped first. Result 1 when
    // the port opened (also when a later setup step failed and its box was
    // shown), 0 when it could not be opened (no box).
    int OpenSerialPort(plat::HWND owner, plat::UINT port, int baud, char parity, int dataBits,
                       int stopBits, plat::DWORD eventMask, plat::DWORD bufferSize);
    // Starts the worker; WorkerStarted tells whether it could be created.
    void StartWorker();
    // Copies `length` bytes for the worker to write; a write not yet taken is
    // replaced. Waits while a write is in progress. More bytes than the write
    // buffer holds are refused.
    void QueueWrite(const plat::BYTE* bytes, plat::DWORD length);
    // Stops the worker (waiting for it, see above) and closes the port.
    void CloseSerialPort();
    // Clears the event mask, which completes the worker's event wait; does not wait.
    void StopWorker();

    // The escape function on the open port; 0 on a closed port. No lock.
    plat::BOOL RaiseRts();
    plat::BOOL ClearRts();
    plat::BOOL RaiseDtr();
    plat::BOOL ClearDtr();

    // The port's error box for a failed step, with the calling thread's last error.
    void ShowApiError(const char* step);

private:
    static unsigned WorkerThread(CSerialPort* port);
    void DrainInput();
    void FlushWrite();
    // Signals the shutdown until the worker has left its loop, serving the
    // owner's thread's sent messages and the owner window's own meanwhile,
    // then joins it.
    void AwaitWorkerEnd(bool clearMask);
    void SendToOwner(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam);

    // The one value of PortHandle while no port is open, also after a write
    // found the port broken.
    static inline const plat::HANDLE kNoPort = nullptr;
    static bool IsOpen(plat::HANDLE handle) { return handle != kNoPort; }

    plat::DWORD QueuedLength = 0;
    std::atomic<plat::HANDLE> PortHandle{kNoPort};

public:
    // 1 after StartWorker created the worker; 0 after a failed creation and after a close.
    std::atomic<int> WorkerStarted{0};

private:
    std::thread Worker;
    std::recursive_mutex PortLock;
    ThreadEnd WorkerEnd;
    std::unique_ptr<plat::Event> ShutdownEvent;
    std::unique_ptr<plat::Event> WriteEvent;
    std::array<plat::Event*, 3> WaitTable{};
    std::unique_ptr<plat::Event> IoEvent;
    plat::OVERLAPPED IoRecord{};
    plat::COMMTIMEOUTS PortTimeouts{};
    plat::DCB PortSettings{};
    plat::HWND Owner = nullptr;
    plat::UINT ComNumber = 0;
    std::unique_ptr<plat::BYTE[]> WriteBuffer;
    plat::DWORD EventMask = 0;
    plat::DWORD WriteBufferSize = 0;
    std::atomic<int> WritePending{0};

    // Worker only: a failed event wait has shown its box since the open.
    bool WaitBoxShown = false;
    // Worker only: the device is gone (hang-up, unplugged adapter); its failed
    // event waits show no box, the write that meets it shows the one box.
    bool LineGone = false;
};
