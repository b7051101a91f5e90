// TCP client sockets on POSIX, waits on poll().
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/last_error.h"
#include "wait_internal.h"

namespace plat {

bool ParseIpv4(const char* text, Ipv4Address* address) {
    in_addr parsed{};
    if (text == nullptr || inet_pton(AF_INET, text, &parsed) != 1) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const BYTE*>(&parsed.s_addr);
    std::copy(bytes, bytes + 4, address->begin());
    return true;
}

std::string FormatIpv4(const Ipv4Address& address) {
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", address[0], address[1], address[2], address[3]);
    return text;
}

SOCKET OpenTcpSocket() {
    // SOCK_NONBLOCK is why ConnectSocket must wait out a connect in progress. SOCK_CLOEXEC keeps
    // the descriptor out of programs started by exec.
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) {
        SetLastErrorFromErrno(errno);
        return INVALID_SOCKET;
    }
    return s;
}

int WaitSocket(SOCKET socket, bool forWrite, DWORD timeoutMs, Event* interrupt) {
    const detail::Deadline deadline = detail::MakeDeadline(timeoutMs);
    for (;;) {
        // poll() ignores a negative descriptor, so with no interrupt event the second entry never
        // reports.
        pollfd fds[2] = {{socket, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0},
                         {interrupt != nullptr ? interrupt->fd() : -1, POLLIN, 0}};
        int waitMs = -1;
        if (!deadline.infinite) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const long long ns = (deadline.at.tv_sec - now.tv_sec) * 1000000000LL +
                                 (deadline.at.tv_nsec - now.tv_nsec);
            // Rounds up to whole milliseconds so poll never wakes just short of the deadline and
            // spins: 1.5 ms left gives (1500000+999999)/1000000 = 2. A deadline already passed
            // gives 0, one check without sleeping.
            waitMs = ns <= 0 ? 0 : static_cast<int>((ns + 999999) / 1000000);
        }
        const int n = ::poll(fds, 2, waitMs);
        if (n < 0) {
            if (errno == EINTR) {
                // A signal cut the sleep short; loop and recompute what is left of the deadline.
                continue;
            }
            SetLastErrorFromErrno(errno);
            return -1;
        }
        // The interrupt is checked first, so it wins when both are ready, and it returns 0 just as
        // a time-out does.
        if (fds[1].revents != 0) {
            return 0;
        }
        if (fds[0].revents & POLLNVAL) {
            SetLastErrorFromErrno(EBADF);
            return -1;
        }
        // An error or hang-up on the socket also lands here as 1; callers must tell which, as
        // ConnectSocket does with SO_ERROR.
        if (fds[0].revents != 0) {
            return 1;
        }
        // poll returned 0 on its rounded time-out; only a passed deadline ends the wait.
        if (detail::Expired(deadline)) {
            return 0;
        }
    }
}

bool ConnectSocket(SOCKET socket, const char* host, WORD port, DWORD timeoutMs, Event* interrupt) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // No name resolution: host must be an IPv4 literal.
    if (host == nullptr || inet_pton(AF_INET, host, &address.sin_addr) != 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // A non-blocking connect may still complete at once, for example to a local listener.
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        return true;
    }
    if (errno != EINPROGRESS) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    if (WaitSocket(socket, true, timeoutMs, interrupt) != 1) {
        return false;
    }
    // Writable is only the end of the attempt: a refused connect is writable too.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    if (error != 0) {
        SetLastErrorFromErrno(error);
        return false;
    }
    return true;
}

// Returns 0 once the peer has closed its side. On a non-blocking socket with nothing queued it
// returns -1 and records errno (EAGAIN).
int ReceiveSocket(SOCKET socket, void* buffer, int size) {
    const ssize_t n = ::recv(socket, buffer, static_cast<size_t>(size), 0);
    if (n < 0) {
        SetLastErrorFromErrno(errno);
        return -1;
    }
    return static_cast<int>(n);
}

int SendSocket(SOCKET socket, const void* data, int length) {
    // MSG_NOSIGNAL turns writing to a closed peer into an EPIPE error instead of a SIGPIPE. The
    // count returned may be below `length`.
    const ssize_t n = ::send(socket, data, static_cast<size_t>(length), MSG_NOSIGNAL);
    if (n < 0) {
        SetLastErrorFromErrno(errno);
        return -1;
    }
    return static_cast<int>(n);
}

// Ends both directions but keeps the descriptor, which CloseSocket still has to release.
void ShutdownSocket(SOCKET socket) {
    ::shutdown(socket, SHUT_RDWR);
}

void CloseSocket(SOCKET socket) {
    ::close(socket);
}

}  // namespace plat
