// TCP client sockets over IPv4, non-blocking, with poll() waits.
//
// Sockets are plain descriptors. Every socket this layer makes is non-blocking
// and close-on-exec; every wait is a poll() on the one descriptor and, when
// given, an event that interrupts it, so descriptors of any number work and a
// time-out of INFINITE waits without a limit. Sends never raise SIGPIPE: a
// send to a peer that has gone fails with its error instead.
//
// Threads: any call may run on any thread. ShutdownSocket may run on one
// thread while another waits on, reads from or sends on the same socket: it
// wakes them. Closing a socket while another thread may still use it is never
// safe (the number can be reused at once): close it only after those threads
// have finished with it.
//
// Errors: failing calls record the system's error (GetLastError, LastErrorText).
#pragma once

#include <array>
#include <string>

#include "platform/events.h"
#include "platform/types.h"

namespace plat {

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;

using Ipv4Address = std::array<BYTE, 4>;

// Reads a dotted-decimal IPv4 address ("192.168.0.7"); no name lookup. False
// for anything else.
bool ParseIpv4(const char* text, Ipv4Address* address);
std::string FormatIpv4(const Ipv4Address& address);

// A new TCP socket (IPv4, stream), non-blocking. INVALID_SOCKET on failure.
SOCKET OpenTcpSocket();

// Connects `socket` to `host`:`port` and waits at most `timeoutMs` for the
// outcome. True only when the connection stands: a refused or failed attempt
// (a socket that becomes writable with an error) is false, as are an
// unreadable `host`, the time-out and `interrupt` becoming signalled.
bool ConnectSocket(SOCKET socket, const char* host, WORD port, DWORD timeoutMs,
                   Event* interrupt = nullptr);

// Waits until `socket` is readable (`forWrite` false: bytes, the peer's end or
// an error are waiting) or writable. 1 ready, 0 time-out or `interrupt`
// signalled, -1 the wait failed.
int WaitSocket(SOCKET socket, bool forWrite, DWORD timeoutMs, Event* interrupt = nullptr);

// Reads what is waiting, at most `size` bytes, without waiting. The count, 0
// when the peer has closed its end, -1 on failure (also when nothing waits).
int ReceiveSocket(SOCKET socket, void* buffer, int size);

// Sends once without waiting and without SIGPIPE. The count the system took,
// -1 on failure.
int SendSocket(SOCKET socket, const void* data, int length);

// Shuts both directions down: the peer sees the end, and every wait, read or
// send on the socket on any thread returns at once.
void ShutdownSocket(SOCKET socket);
void CloseSocket(SOCKET socket);

}  // namespace plat
