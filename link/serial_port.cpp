#include "serial_port.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "platform/clock.h"
#include "platform/last_error.h"
#include "platform/message_box.h"
#include "platform/messages.h"

namespace {

constexpr plat::DWORD kPurgeAll =
    plat::PURGE_TXABORT | plat::PURGE_RXABORT | plat::PURGE_TXCLEAR | plat::PURGE_RXCLEAR;
constexpr plat::DWORD kPortTimeoutMs = 1000;
constexpr plat::DWORD kAfterWorkerMs = 50;

// Line events and the message each one sends, in the order they are sent.
struct LineEvent {
    plat::DWORD bit;
    plat::UINT message;
};
constexpr LineEvent kLineEvents[] = {
    {plat::EV_CTS, WM_LINK_CTS},     {plat::EV_RXFLAG, WM_LINK_EVENT_CHAR},
    {plat::EV_BREAK, WM_LINK_BREAK}, {plat::EV_ERR, WM_LINK_LINE_ERROR},
    {plat::EV_RING, WM_LINK_RING},
};

// The last error of the calling thread, kept across calls that may replace it.
struct SavedError {
    plat::DWORD code = plat::GetLastError();
    std::string text = plat::LastErrorText();
    void Restore() const { plat::SetLastError(code, text); }
};

void ResetOrCreate(std::unique_ptr<plat::Event>& event) {
    if (event) {
        event->Reset();
    } else {
        event = std::make_unique<plat::Event>();
    }
}

}  // namespace

CSerialPort::CSerialPort() = default;

CSerialPort::~CSerialPort() {
    AwaitWorkerEnd(false);
    if (PortHandle.load() != kNoPort) {
        CloseSerialPort();
    }
}

int CSerialPort::OpenSerialPort(plat::HWND owner, plat::UINT port, int baud, char parity,
                                int dataBits, int stopBits, plat::DWORD eventMask,
                                plat::DWORD bufferSize) {
    WritePending = 0;
    if (!WorkerEnd.Finished()) {
        AwaitWorkerEnd(false);
        plat::Sleep(kAfterWorkerMs);
    }

    ResetOrCreate(IoEvent);
    ResetOrCreate(WriteEvent);
    ResetOrCreate(ShutdownEvent);
    IoRecord.hEvent = IoEvent.get();
    WaitTable = {ShutdownEvent.get(), IoEvent.get(), WriteEvent.get()};

    Owner = owner;
    WriteBuffer = std::make_unique<plat::BYTE[]>(bufferSize);
    ComNumber = port;
    WriteBufferSize = bufferSize;
    EventMask = eventMask;
    WaitBoxShown = false;
    LineGone = false;

    char portName[50];
    char settings[50];
    std::snprintf(portName, sizeof portName, port < 10 ? "COM%d" : "\\\\.\\COM%d",
                  static_cast<int>(port));
    std::snprintf(settings, sizeof settings, "baud=%d parity=%c data=%d stop=%d", baud, parity,
                  dataBits, stopBits);

    const char* failedStep = nullptr;
    SavedError failure;
    {
        std::lock_guard lock(PortLock);
        const plat::HANDLE old = PortHandle.exchange(kNoPort);
        if (IsOpen(old)) {
            plat::CloseHandle(old);
        }
        const plat::HANDLE handle =
            plat::CreateFile(portName, plat::GENERIC_READ | plat::GENERIC_WRITE, 0, nullptr,
                             plat::OPEN_EXISTING, plat::FILE_FLAG_OVERLAPPED, nullptr);
        if (handle == plat::INVALID_HANDLE_VALUE) {
            return 0;
        }
        PortHandle = handle;

        PortTimeouts = {kPortTimeoutMs, kPortTimeoutMs, kPortTimeoutMs, kPortTimeoutMs,
                        kPortTimeoutMs};
        if (!plat::SetCommTimeouts(handle, &PortTimeouts)) {
            failedStep = "SetCommTimeouts()";
        } else if (!plat::SetCommMask(handle, EventMask)) {
            failedStep = "SetCommMask()";
        } else if (!plat::GetCommState(handle, &PortSettings)) {
            failedStep = "GetCommState()";
        } else {
            PortSettings.fRtsControl = plat::RTS_CONTROL_ENABLE;
            if (!plat::BuildCommDCB(settings, &PortSettings)) {
                failedStep = "BuildCommDCB()";
            } else if (!plat::SetCommState(handle, &PortSettings)) {
                failedStep = "SetCommState()";
            }
        }
        if (failedStep != nullptr) {
            failure = SavedError{};
        }
        plat::PurgeComm(handle, kPurgeAll);
    }
    // Never a box while the lock is held.
    if (failedStep != nullptr) {
        failure.Restore();
        ShowApiError(failedStep);
    }
    return 1;
}

void CSerialPort::StartWorker() {
    if (!ShutdownEvent) {
        WorkerStarted = 0;  // never opened: nothing to serve
        return;
    }
    if (Worker.joinable()) {
        if (!WorkerEnd.Finished()) {
            WorkerStarted = 1;  // one worker per port: the running one goes on
            return;
        }
        Worker.join();
    }
    WorkerEnd.Begin();
    try {
        Worker = std::thread(WorkerThread, this);
        WorkerStarted = 1;
    } catch (const std::system_error&) {
        WorkerEnd.Finish();
        WorkerStarted = 0;
    }
}

void CSerialPort::QueueWrite(const plat::BYTE* bytes, plat::DWORD length) {
    {
        std::lock_guard lock(PortLock);
        if (!WriteBuffer || length > WriteBufferSize) {
            return;
        }
        if (length > 0) {
            std::memcpy(WriteBuffer.get(), bytes, length);
        }
        QueuedLength = length;
        WritePending = 1;
    }
    WriteEvent->Reset();
    WriteEvent->Set();
}

void CSerialPort::CloseSerialPort() {
    WritePending = 0;
    WorkerStarted = 0;
    StopWorker();
    AwaitWorkerEnd(true);
    const plat::HANDLE handle = PortHandle.exchange(kNoPort);
    if (IsOpen(handle)) {
        plat::CloseHandle(handle);
    }
}

void CSerialPort::StopWorker() {
    const plat::HANDLE handle = PortHandle;
    if (IsOpen(handle)) {
        plat::SetCommMask(handle, 0);
    }
    // The thread object is kept until the worker has left its loop: it is
    // joined then, never abandoned.
}

void CSerialPort::AwaitWorkerEnd(bool clearMask) {
    bool quit = false;
    int quitCode = 0;
    // Sleeps until the worker ends, serving the messages other threads send to this one
    // meanwhile, so a worker blocked in a hand-over (or in a box shown on this thread)
    // finishes and sees the shutdown.
    WorkerEnd.AwaitServingSent([&] {
        if (clearMask) {
            StopWorker();
        }
        if (ShutdownEvent) {
            ShutdownEvent->Set();
        }
        // The owner window's own messages (its timers) go on being handled at every turn,
        // as in the host's loop.
        plat::MSG msg;
        while (Owner != nullptr && plat::PeekMessage(&msg, Owner, 0, 0, plat::PM_REMOVE)) {
            if (msg.message == plat::WM_QUIT) {
                quit = true;
                quitCode = static_cast<int>(msg.wParam);
                continue;
            }
            plat::DispatchMessage(&msg);
        }
    });
    if (Worker.joinable()) {
        Worker.join();
    }
    if (quit) {
        plat::PostQuitMessage(quitCode);  // not ours to take
    }
}

void CSerialPort::SendToOwner(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
    plat::SendMessage(Owner, msg, wParam, lParam);
}

unsigned CSerialPort::WorkerThread(CSerialPort* port) {
    if (port == nullptr) {
        return 0;
    }
    CSerialPort& self = *port;
    {
        std::lock_guard lock(self.PortLock);
        const plat::HANDLE handle = self.PortHandle;
        if (IsOpen(handle)) {
            plat::PurgeComm(handle, kPurgeAll);
        }
    }
    plat::DWORD mask = 0;  // the event mask read last
    for (;;) {
        plat::DWORD events = 0;
        if (plat::WaitCommEvent(self.PortHandle, &events, &self.IoRecord)) {
            plat::DWORD errors = 0;
            plat::COMSTAT stat{};
            {
                std::lock_guard lock(self.PortLock);
                plat::ClearCommError(self.PortHandle, &errors, &stat);
            }
            if (stat.cbInQue == 0) {
                continue;
            }
        } else {
            const plat::DWORD error = plat::GetLastError();
            if (error != plat::ERROR_IO_PENDING && error != plat::ERROR_INVALID_PARAMETER) {
                // A device that is gone is reported once, by the write that
                // meets it. Other failures show one box until the port is
                // closed or opened again: a broken port fails every wait, and
                // a box per wake would never end.
                if (error == plat::ERROR_BAD_COMMAND) {
                    self.LineGone = true;
                }
                if (!self.LineGone && !self.WaitBoxShown) {
                    self.WaitBoxShown = true;
                    self.ShowApiError("WaitCommEvent()");
                }
                self.SendToOwner(WM_LINK_WAIT_FAILED, 0, self.ComNumber);
                // Nothing is pending on the record now: sleep until a write or the shutdown.
                self.IoEvent->Reset();
            }
        }

        plat::DWORD result = plat::WaitForMultipleObjects(self.WaitTable, plat::INFINITE);
        if (self.WritePending == 1 && result == 1) {
            self.WritePending = 0;
            result = 2;
        }
        switch (result) {
            case 0: {
                // The last step: waiters join the thread before they release anything.
                self.WorkerEnd.Finish();
                return 100;
            }
            case 1: {
                plat::DWORD current = 0;
                if (plat::GetCommMask(self.PortHandle, &current)) {
                    mask = current;
                }
                for (const LineEvent& line : kLineEvents) {
                    if (mask & line.bit) {
                        self.SendToOwner(line.message, 0, self.ComNumber);
                    }
                }
                if (mask & plat::EV_RXCHAR) {
                    self.DrainInput();
                }
                break;
            }
            case 2:
                self.FlushWrite();
                break;
            default:
                break;
        }
    }
}

void CSerialPort::DrainInput() {
    plat::DWORD errors = 0;
    plat::COMSTAT stat{};
    {
        std::lock_guard lock(PortLock);
        if (!plat::ClearCommError(PortHandle, &errors, &stat)) {
            return;
        }
    }
    while (stat.cbInQue > 0) {
        const plat::DWORD queued = stat.cbInQue;
        auto chunk = std::make_unique<plat::BYTE[]>(queued);
        plat::DWORD got = 0;
        bool read = false;
        const char* failedStep = nullptr;
        {
            std::lock_guard lock(PortLock);
            const plat::HANDLE handle = PortHandle;
            if (plat::ReadFile(handle, chunk.get(), queued, &got, &IoRecord)) {
                read = true;
            } else if (plat::GetLastError() == plat::ERROR_IO_PENDING) {
                read = plat::GetOverlappedResult(handle, &IoRecord, &got, 1) != 0;
                if (!read) {
                    failedStep = "GetOverlappedResults() in ReadFile()";
                }
            } else {
                failedStep = "ReadFile()";
            }
        }
        if (failedStep != nullptr) {
            // A device that is gone is reported once, by the write that meets
            // it; bytes still queued when it went fail their read the same way.
            if (plat::GetLastError() == plat::ERROR_BAD_COMMAND) {
                LineGone = true;
            } else {
                ShowApiError(failedStep);
            }
        }
        if (read && got > 0) {
            SendToOwner(WM_LINK_BYTES, reinterpret_cast<plat::WPARAM>(chunk.get()),
                        static_cast<plat::LPARAM>(got));
        }
        chunk.reset();
        // A line that never goes quiet must not keep the worker from its shutdown.
        if (ShutdownEvent->IsSet()) {
            return;
        }
        std::lock_guard lock(PortLock);
        if (!plat::ClearCommError(PortHandle, &errors, &stat)) {
            stat.cbInQue = 0;
        }
    }
}

void CSerialPort::FlushWrite() {
    WriteEvent->Reset();
    std::unique_lock lock(PortLock);
    IoRecord.Offset = 0;
    IoRecord.OffsetHigh = 0;
    // Taken, so that a request already served is not written a second time.
    const plat::DWORD length = std::exchange(QueuedLength, 0);
    if (length == 0) {
        lock.unlock();
        WritePending = 0;
        return;
    }
    const plat::HANDLE handle = PortHandle;
    plat::PurgeComm(handle, plat::PURGE_TXABORT | plat::PURGE_TXCLEAR);
    plat::DWORD written = 0;
    if (plat::WriteFile(handle, WriteBuffer.get(), length, &written, &IoRecord)) {
        lock.unlock();
    } else {
        const plat::DWORD error = plat::GetLastError();
        if (error == plat::ERROR_IO_PENDING) {
            const bool done = plat::GetOverlappedResult(handle, &IoRecord, &written, 1) != 0;
            lock.unlock();
            if (!done) {
                ShowApiError("GetOverlappedResults() in WriteFile()");
            }
        } else if (error == plat::ERROR_ACCESS_DENIED || error == plat::ERROR_BAD_COMMAND) {
            if (IsOpen(handle)) {
                plat::CloseHandle(handle);
            }
            PortHandle = kNoPort;
            if (error == plat::ERROR_BAD_COMMAND) {
                LineGone = true;  // the waits on the broken port say nothing more
            }
            lock.unlock();
            // The comma is the full-width U+FF0C, as the box has always shown it.
            char text[200];
            std::snprintf(text, sizeof text,
                          error == plat::ERROR_ACCESS_DENIED
                              ? "COM%d ERROR_ACCESS_DENIED\xEF\xBC\x8CWriteFile() Error Code:%d"
                              : "COM%d ERROR_BAD_COMMAND\xEF\xBC\x8CWriteFile() Error Code:%d",
                          static_cast<int>(ComNumber), static_cast<int>(error));
            plat::MessageBox(nullptr, text, "COM WriteFile Error", plat::MB_ICONSTOP);
        } else if (error == plat::ERROR_INVALID_HANDLE) {
            // A handle the system still holds must not outlive the marker.
            if (IsOpen(handle)) {
                plat::CloseHandle(handle);
            }
            PortHandle = kNoPort;
            lock.unlock();
        } else {
            lock.unlock();
            ShowApiError("WriteFile()");
        }
    }
    WritePending = 0;
}

void CSerialPort::ShowApiError(const char* step) {
    const std::string system = plat::LastErrorText();
    char text[200];
    std::snprintf(text, sizeof text,
                  "WARNING:  %s Failed with the following error: \n%s\nPort: %d\n", step,
                  system.c_str(), static_cast<int>(ComNumber));
    plat::MessageBox(nullptr, text, "Application Error", plat::MB_ICONERROR);
}

plat::BOOL CSerialPort::RaiseRts() {
    return plat::EscapeCommFunction(PortHandle, plat::SETRTS);
}

plat::BOOL CSerialPort::ClearRts() {
    return plat::EscapeCommFunction(PortHandle, plat::CLRRTS);
}

plat::BOOL CSerialPort::RaiseDtr() {
    return plat::EscapeCommFunction(PortHandle, plat::SETDTR);
}

plat::BOOL CSerialPort::ClearDtr() {
    return plat::EscapeCommFunction(PortHandle, plat::CLRDTR);
}
