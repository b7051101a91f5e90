// A TCP client with a receive thread of its own: connects within a time limit, reads in a loop
// on its receive thread and reports through two callbacks, and sends with a time limit on the
// caller's thread. The callbacks are empty here; the network link's manager overrides them.
//
// Threads:
// - ConnectToHost runs on one thread at a time (the auto-connect thread).
// - SendBytes, CloseSocket and IsSocketOpen run on the thread that owns the link (the host's
//   thread), beside the receive thread. CloseSocket only shuts the socket down: the receive
//   loop then ends by itself, and the socket stays allocated until its reader is joined.
// - StopSocket and the destructor join the receive thread and close the socket. They never
//   run at the same time as ConnectToHost, nor from inside a callback of the receive thread
//   (there, CloseSocket now and StopSocket later). The wait serves the messages that other
//   threads send to the waiting thread, so a reader blocked handing data over finishes.
// - OnSocketEvent and OnSocketData run on the receive thread; the auto-connect thread raises
//   SOCKET_EVENT_CONNECTED itself.
// A socket is closed only by the thread that joins its reader, so no thread ever reads from or
// closes a number that the system has handed out again.
#pragma once

#include <atomic>
#include <thread>

#include "platform/events.h"
#include "platform/sockets.h"
#include "platform/types.h"
#include "thread_end.h"

class CSocketComm {
public:
    // Event codes passed to OnSocketEvent.
    static constexpr plat::UINT SOCKET_EVENT_CONNECTED = 0;
    static constexpr plat::UINT SOCKET_EVENT_LOST = 2;
    static constexpr plat::UINT SOCKET_EVENT_READ_FAILED = 3;
    static constexpr plat::UINT SOCKET_EVENT_DATA = 4;

    static constexpr int RECEIVE_BUFFER_SIZE = 1024;
    static constexpr int FAILED_READS_FOR_LOSS = 30;
    static constexpr plat::DWORD CONNECT_PAUSE_MS = 100;
    static constexpr plat::DWORD CONNECT_LIMIT_MS = 5000;
    static constexpr int READ_PERIOD_MS = 1000;

    CSocketComm() = default;
    virtual ~CSocketComm();
    CSocketComm(const CSocketComm&) = delete;
    CSocketComm& operator=(const CSocketComm&) = delete;

    bool IsSocketOpen() const { return Socket.load() != plat::INVALID_SOCKET; }

    // 1 when a connection to `host` (dotted-decimal IPv4) and `port` stands and its receive
    // thread runs; 0 when the attempt failed, timed out (CONNECT_LIMIT_MS) or `interrupt` was
    // signalled. Releases the previous connection first. Takes at least CONNECT_PAUSE_MS.
    int ConnectToHost(const char* host, int port, plat::Event* interrupt = nullptr);

    // Bytes read (1 or more); 0 when nothing arrived within `timeoutMs` (negative: no limit)
    // or `buffer` is null or `size` 0; -1 when the read failed or the peer closed its end.
    int ReceiveBytes(plat::BYTE* buffer, int size, int timeoutMs);

    // Bytes the system took (possibly fewer than `length`; sent once); 0 without a connection,
    // for null `data`, or when the socket did not become writable within `timeoutMs`
    // (negative: no limit); -1 when the send failed. Never raises SIGPIPE.
    int SendBytes(const plat::BYTE* data, int length, int timeoutMs);

    // Ends the connection: the peer sees the end and the receive loop leaves. Does not wait.
    void CloseSocket();
    // CloseSocket, then joins the receive thread and closes the socket.
    void StopSocket();

    static unsigned ReceiveThreadEntry(CSocketComm* object);

protected:
    virtual void OnSocketData(const plat::BYTE* /*data*/, int /*length*/) {}
    virtual void OnSocketEvent(plat::UINT /*code*/) {}
    virtual void ReceiveLoop();

private:
    // Joins the last connection's reader and closes its socket. Without `interrupt` the wait
    // serves sent messages; with it, false when it was signalled first (nothing released).
    bool ReleaseConnection(plat::Event* interrupt);

    // The connected socket as the link sees it; INVALID_SOCKET once closing has begun.
    std::atomic<plat::SOCKET> Socket{plat::INVALID_SOCKET};
    std::thread ReceiveThread;
    // The socket of the attempt in progress.
    std::atomic<plat::SOCKET> PendingSocket{plat::INVALID_SOCKET};
    std::atomic<int> StopRequested{0};
    std::atomic<int> ErrorCount{0};
    // The last connection's socket, kept until its reader has been joined.
    plat::SOCKET Connection = plat::INVALID_SOCKET;
    ThreadEnd ReaderEnd;
};
