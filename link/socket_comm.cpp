/*
 * Keeps one TCP client connection and reads from it on a thread of its own, reporting through the
 * virtual callbacks. ConnectToHost first releases any previous connection by joining its reader
 * and closing its socket. It then pauses, connects within a time limit and publishes the socket in
 * both Connection and Socket before starting the reader. CloseSocket clears Socket and shuts the
 * socket down, which ends the reader's wait. ReleaseConnection then joins the reader and only
 * afterwards closes Connection. ErrorCount counts consecutive failed reads.
 */
#include "socket_comm.h"

#include <array>
#include <system_error>

#include "platform/clock.h"

namespace {

// A time-out in the callers' convention, where a negative value means no limit.
plat::DWORD Limit(int timeoutMs) {
    // For example, -1 becomes INFINITE and 250 stays 250 ms.
    return timeoutMs < 0 ? plat::INFINITE : static_cast<plat::DWORD>(timeoutMs);
}

// Sleeps `ms`, or until `interrupt` is signalled (true then).
bool Pause(plat::DWORD ms, plat::Event* interrupt) {
    if (interrupt == nullptr) {
        plat::Sleep(ms);
        return false;
    }
    // True only when the event fires within `ms`; a time-out gives false.
    return plat::WaitForSingleObject(*interrupt, ms) == plat::WAIT_OBJECT_0;
}

}  // namespace

CSocketComm::~CSocketComm() {
    StopSocket();
}

int CSocketComm::ConnectToHost(const char* host, int port, plat::Event* interrupt) {
    // When `interrupt` fires while the old reader is awaited, nothing is released and the attempt
    // returns 0.
    if (!ReleaseConnection(interrupt)) {
        return 0;
    }
    ErrorCount = 0;
    if (Pause(CONNECT_PAUSE_MS, interrupt)) {
        return 0;
    }
    StopRequested = 0;
    const plat::SOCKET pending = plat::OpenTcpSocket();
    if (pending == plat::INVALID_SOCKET) {
        return 0;
    }
    PendingSocket = pending;
    // The range check comes before narrowing to WORD: port 70000 fails without a connect, and the
    // pending socket is closed below.
    bool connected = port >= 0 && port <= 0xFFFF &&
                     plat::ConnectSocket(pending, host, static_cast<plat::WORD>(port),
                                         CONNECT_LIMIT_MS, interrupt);
    if (connected) {
        Connection = pending;
        Socket = pending;
        // Begin comes before the thread starts, so Finished() reads false until the loop has
        // ended.
        ReaderEnd.Begin();
        try {
            ReceiveThread = std::thread(ReceiveThreadEntry, this);
        } catch (const std::system_error&) {
            // A connection nobody reads from would look open and stay deaf.
            ReaderEnd.Finish();
            // Clearing both lets the failed-attempt path below close the socket, and keeps
            // ReleaseConnection from closing it again.
            Socket = plat::INVALID_SOCKET;
            Connection = plat::INVALID_SOCKET;
            connected = false;
        }
    }
    PendingSocket = plat::INVALID_SOCKET;
    if (!connected) {
        plat::CloseSocket(pending);
        return 0;
    }
    return 1;
}

int CSocketComm::ReceiveBytes(plat::BYTE* buffer, int size, int timeoutMs) {
    const plat::SOCKET socket = Socket;
    if (buffer == nullptr || size <= 0 || socket == plat::INVALID_SOCKET) {
        return 0;
    }
    if (plat::WaitSocket(socket, false, Limit(timeoutMs)) != 1) {
        return 0;
    }
    const int n = plat::ReceiveSocket(socket, buffer, size);
    // A zero-byte read (peer closed) and a failure both become -1, because 0 already means nothing
    // arrived.
    return n > 0 ? n : -1;
}

int CSocketComm::SendBytes(const plat::BYTE* data, int length, int timeoutMs) {
    const plat::SOCKET socket = Socket;
    if (socket == plat::INVALID_SOCKET || data == nullptr) {
        return 0;
    }
    if (plat::WaitSocket(socket, true, Limit(timeoutMs)) != 1) {
        return 0;
    }
    return plat::SendSocket(socket, data, length);
}

void CSocketComm::CloseSocket() {
    // The exchange lets only one caller see the live socket, so the stop flag and the shutdown
    // happen once per connection.
    const plat::SOCKET socket = Socket.exchange(plat::INVALID_SOCKET);
    if (socket != plat::INVALID_SOCKET) {
        StopRequested = 1;
        // Wakes the reader at once; the socket itself is closed by whoever joins it.
        plat::ShutdownSocket(socket);
    }
}

void CSocketComm::StopSocket() {
    CloseSocket();
    // ReleaseConnection calls CloseSocket again; that second call finds Socket already invalid and
    // does nothing.
    ReleaseConnection(nullptr);
}

bool CSocketComm::ReleaseConnection(plat::Event* interrupt) {
    CloseSocket();
    if (ReceiveThread.joinable()) {
        if (interrupt == nullptr) {
            ReaderEnd.AwaitServingSent();
        } else {
            plat::Event* waits[] = {&ReaderEnd.Ended(), interrupt};
            // Index 0 is the reader's end. When the interrupt wins, the thread and Connection stay
            // for a later release.
            if (plat::WaitForMultipleObjects(waits, plat::INFINITE) != plat::WAIT_OBJECT_0) {
                return false;
            }
        }
        ReceiveThread.join();
    }
    if (Connection != plat::INVALID_SOCKET) {
        plat::CloseSocket(Connection);
        Connection = plat::INVALID_SOCKET;
    }
    ErrorCount = 0;
    return true;
}

unsigned CSocketComm::ReceiveThreadEntry(CSocketComm* object) {
    object->ReceiveLoop();
    // Finish runs after the loop as the thread's last use of the object, so a waiter may join
    // right after it.
    object->ReaderEnd.Finish();
    return 1;
}

void CSocketComm::ReceiveLoop() {
    std::array<plat::BYTE, RECEIVE_BUFFER_SIZE> buffer;
    while (StopRequested == 0 && IsSocketOpen()) {
        buffer.fill(0);
        const int n = ReceiveBytes(buffer.data(), RECEIVE_BUFFER_SIZE, READ_PERIOD_MS);
        // A stop that arrives during the wait discards the read, so the shutdown's failed read is
        // not reported.
        if (StopRequested == 1) {
            break;
        }
        if (n < 0) {
            OnSocketEvent(SOCKET_EVENT_READ_FAILED);
            // Only FAILED_READS_FOR_LOSS consecutive failures raise LOST. For example, 29 failures
            // followed by data or a quiet period reset the count to 0.
            if (++ErrorCount >= FAILED_READS_FOR_LOSS) {
                ErrorCount = 0;
                OnSocketEvent(SOCKET_EVENT_LOST);
            }
        } else if (n > 0) {
            ErrorCount = 0;
            OnSocketEvent(SOCKET_EVENT_DATA);
            OnSocketData(buffer.data(), n);
        } else {
            ErrorCount = 0;
        }
        std::this_thread::yield();
    }
    ErrorCount = 0;
}
