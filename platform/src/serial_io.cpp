// Serial ports: the event wait, queue status, reads and writes.
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "platform/last_error.h"
#include "serial_internal.h"

namespace plat {

namespace {

using serial_detail::Enter;
using serial_detail::FailCode;
using serial_detail::FailErrno;
using serial_detail::FailHungUp;
using serial_detail::InjectedFault;
using serial_detail::Lookup;
using serial_detail::Port;
using Step = serial_faults::Step;
using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

// Any of these returned events means the line has hung up or the descriptor is no longer usable;
// the event wait and the queue status both treat them as a hang-up.
constexpr short kLineGone = POLLHUP | POLLERR | POLLNVAL;

// Stores the outcome where GetOverlappedResult reads it later: Internal takes the Windows code and
// InternalHigh the byte count. A null record is skipped.
void Record(OVERLAPPED* overlapped, DWORD code, DWORD bytes) {
    if (overlapped != nullptr) {
        overlapped->Internal = code;
        overlapped->InternalHigh = bytes;
    }
}

// Marks the line hung up and records it; `overlapped` gets the outcome.
BOOL FailLineGone(Port& port, OVERLAPPED* overlapped, DWORD bytes) {
    {
        // Only the flag is set under the port's lock; the last error is per thread and is recorded
        // outside it.
        std::lock_guard lock(port.mu);
        port.hungUp = true;
    }
    FailHungUp();
    Record(overlapped, ERROR_BAD_COMMAND, bytes);
    return FALSE;
}

// EIO from a read, write or ioctl on a tty counts as a hung-up line. Any other errno is recorded,
// and the code it maps to is copied into the overlapped record.
BOOL FailIo(Port& port, int err, OVERLAPPED* overlapped, DWORD bytes) {
    if (err == EIO) {
        return FailLineGone(port, overlapped, bytes);
    }
    FailErrno(err);
    Record(overlapped, GetLastError(), bytes);
    return FALSE;
}

// Milliseconds left until `deadline` (0 when passed), for poll().
int MillisLeft(Clock::time_point deadline) {
    // Rounding up keeps a deadline 0.3 ms away at 1 ms rather than 0, which callers would take as
    // expired; a past deadline clamps to 0, and the cap keeps the value within an int.
    const auto left = std::chrono::ceil<Millis>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

// No deadline when both parts are zero, so the caller waits without a limit.
std::optional<Clock::time_point> TotalDeadline(DWORD multiplier, DWORD constant, DWORD length) {
    if (multiplier == 0 && constant == 0) {
        return std::nullopt;
    }
    // Widened to 64 bits so a large multiplier times length cannot wrap. Example: multiplier 2,
    // constant 50, length 100 gives 250 ms from now.
    return Clock::now() + Millis(std::uint64_t{multiplier} * length + constant);
}

bool HungUp(Port& port) {
    std::lock_guard lock(port.mu);
    return port.hungUp;
}

// How a read or write begins: nothing transferred yet, an injected fault
// recorded on the overlapped record, the handle's port, and a buffer for any
// non-zero length.
std::shared_ptr<Port> EnterTransfer(Step step, HANDLE handle, const void* buffer, DWORD length,
                                    DWORD* transferred, OVERLAPPED* overlapped) {
    // Zeroed first, so every failure path reports 0 bytes.
    if (transferred != nullptr) {
        *transferred = 0;
    }
    if (InjectedFault(step)) {
        Record(overlapped, GetLastError(), 0);
        return nullptr;
    }
    auto port = Lookup(handle);
    // The handle is checked before the buffer, so a bad handle reports ERROR_INVALID_HANDLE even
    // with a null buffer; a null buffer with length 0 is accepted.
    if (port && buffer == nullptr && length > 0) {
        FailCode(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return port;
}

}  // namespace

BOOL WaitCommEvent(HANDLE handle, DWORD* events, OVERLAPPED* overlapped) {
    const auto port = Enter(Step::WaitCommEvent, handle);
    if (!port) {
        return FALSE;
    }
    // An event is required, because the wait completes by setting it.
    if (overlapped == nullptr || overlapped->hEvent == nullptr) {
        FailCode(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (events != nullptr) {
        *events = 0;
    }
    Event* event = overlapped->hEvent;
    std::lock_guard lock(port->mu);
    // A second wait while the first is still unsignalled is refused; a finished one is ended
    // first, dropping its watch and noting any hang-up it saw.
    if (port->pendingWait != nullptr) {
        if (!port->pendingWait->IsSet()) {
            FailCode(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        serial_detail::EndPendingWaitLocked(*port);
    }
    event->Reset();
    if (port->hungUp) {
        FailHungUp();
        return FALSE;
    }
    if (port->mask == 0) {
        FailCode(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Only the receive events are detected. With neither in the mask, want is 0 and the poll
    // reports only the error and hang-up events that poll always returns.
    const DWORD received = port->mask & (EV_RXCHAR | EV_RXFLAG);
    const short want = received != 0 ? POLLIN : 0;
    pollfd p{port->fd, want, 0};
    // A zero-timeout poll checks whether the wait can complete at once.
    if (poll(&p, 1, 0) > 0) {
        int queued = 0;
        // Bytes must actually be queued; POLLIN with an empty queue does not complete the wait.
        // Both receive bits in the mask are reported together.
        if ((p.revents & POLLIN) && ioctl(port->fd, FIONREAD, &queued) == 0 && queued > 0) {
            if (events != nullptr) {
                *events = received;
            }
            overlapped->Internal = ERROR_SUCCESS;
            event->Set();
            return TRUE;
        }
        if (p.revents & kLineGone) {
            port->hungUp = true;
            FailHungUp();
            return FALSE;
        }
    }
    // Otherwise the event watches the descriptor. pendingWait lets GetOverlappedResult,
    // SetCommMask and CloseHandle end the watch; FALSE with ERROR_IO_PENDING marks the wait as
    // still running.
    event->WatchFd(port->fd, want);
    port->pendingWait = event;
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
}

BOOL ClearCommError(HANDLE handle, DWORD* errors, COMSTAT* stat) {
    if (errors != nullptr) {
        *errors = 0;
    }
    const auto port = Enter(Step::ClearCommError, handle);
    if (!port) {
        return FALSE;
    }
    int queued = 0;
    if (ioctl(port->fd, FIONREAD, &queued) < 0) {
        return FailIo(*port, errno, nullptr, 0);
    }
    // The hang-up check runs only on an empty queue, so bytes received before a hang-up can still
    // be counted and read.
    if (queued == 0) {
        pollfd p{port->fd, 0, 0};
        if (HungUp(*port) || (poll(&p, 1, 0) > 0 && (p.revents & kLineGone))) {
            return FailLineGone(*port, nullptr, 0);
        }
    }
    if (stat != nullptr) {
        *stat = COMSTAT{};
        stat->cbInQue = static_cast<DWORD>(queued);
        int pending = 0;
        // If TIOCOUTQ fails, cbOutQue stays 0 and the call still succeeds.
        if (ioctl(port->fd, TIOCOUTQ, &pending) == 0) {
            stat->cbOutQue = static_cast<DWORD>(pending);
        }
    }
    return TRUE;
}

BOOL ReadFile(HANDLE handle, void* buffer, DWORD length, DWORD* read, OVERLAPPED* overlapped) {
    const auto port = EnterTransfer(Step::ReadFile, handle, buffer, length, read, overlapped);
    if (!port) {
        return FALSE;
    }
    COMMTIMEOUTS timeouts;
    {
        std::lock_guard lock(port->mu);
        // A snapshot, so a concurrent SetCommTimeouts cannot change the limits partway through
        // this read.
        timeouts = port->timeouts;
    }
    if (HungUp(*port)) {
        return FailLineGone(*port, overlapped, 0);
    }
    // MAXDWORD interval with both totals at zero returns at once with whatever is queued, possibly
    // 0 bytes.
    const bool noWait = timeouts.ReadIntervalTimeout == MAXDWORD &&
                        timeouts.ReadTotalTimeoutMultiplier == 0 &&
                        timeouts.ReadTotalTimeoutConstant == 0;
    const auto total = TotalDeadline(timeouts.ReadTotalTimeoutMultiplier,
                                     timeouts.ReadTotalTimeoutConstant, length);
    // The interval limit starts only after the first byte (got > 0); 0 and MAXDWORD turn it off.
    const bool useInterval =
        timeouts.ReadIntervalTimeout != 0 && timeouts.ReadIntervalTimeout != MAXDWORD;
    auto* bytes = static_cast<unsigned char*>(buffer);
    DWORD got = 0;
    Clock::time_point lastByte{};
    while (got < length) {
        const ssize_t n = ::read(port->fd, bytes + got, length - got);
        if (n > 0) {
            got += static_cast<DWORD>(n);
            lastByte = Clock::now();
            continue;
        }
        if (n == 0) {
            // A tty in raw mode reads end-of-file only when its line hung up.
            return FailLineGone(*port, overlapped, got);
        }
        const int err = errno;
        if (err == EINTR) {
            continue;
        }
        if (err != EAGAIN) {
            return FailIo(*port, err, overlapped, got);
        }
        if (noWait) {
            break;
        }
        // -1 means poll without a limit: with no total and no interval, the read waits until the
        // buffer is full or the line hangs up. Example: 100 ms of the total left, a 20 ms interval
        // and the last byte 5 ms ago gives a 15 ms wait.
        int waitMs = -1;
        if (total) {
            waitMs = MillisLeft(*total);
        }
        if (useInterval && got > 0) {
            const int gap = MillisLeft(lastByte + Millis(timeouts.ReadIntervalTimeout));
            waitMs = waitMs < 0 ? gap : std::min(waitMs, gap);
        }
        // Out of time: the read succeeds with what it got.
        if (waitMs == 0) {
            break;  // out of time: the read succeeds with what it got
        }
        pollfd p{port->fd, POLLIN, 0};
        // The poll result is ignored; the next read shows whether data, a hang-up or nothing
        // arrived.
        poll(&p, 1, waitMs);  // a hang-up shows in the next read
    }
    if (read != nullptr) {
        *read = got;
    }
    Record(overlapped, ERROR_SUCCESS, got);
    return TRUE;
}

BOOL WriteFile(HANDLE handle, const void* buffer, DWORD length, DWORD* written,
               OVERLAPPED* overlapped) {
    const auto port = EnterTransfer(Step::WriteFile, handle, buffer, length, written, overlapped);
    if (!port) {
        return FALSE;
    }
    COMMTIMEOUTS timeouts;
    DWORD baud = 0;
    {
        std::lock_guard lock(port->mu);
        timeouts = port->timeouts;
        // The baud rate drives the drain estimate below; 0 before any SetCommState.
        baud = port->dcb.BaudRate;
    }
    if (HungUp(*port)) {
        return FailLineGone(*port, overlapped, 0);
    }
    // Writes have only the total limit; there is no interval limit between bytes.
    const auto deadline = TotalDeadline(timeouts.WriteTotalTimeoutMultiplier,
                                        timeouts.WriteTotalTimeoutConstant, length);
    // A time-out still reports the bytes already sent, in the count and in the overlapped record.
    const auto timedOut = [&](DWORD sent) {
        if (written != nullptr) {
            *written = sent;
        }
        FailCode(ERROR_SEM_TIMEOUT);
        Record(overlapped, ERROR_SEM_TIMEOUT, sent);
        return FALSE;
    };
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    DWORD sent = 0;
    while (sent < length) {
        const ssize_t n = ::write(port->fd, bytes + sent, length - sent);
        if (n > 0) {
            sent += static_cast<DWORD>(n);
            continue;
        }
        // A write that returns 0 is treated like EIO, that is, as a hung-up line.
        const int err = n < 0 ? errno : EIO;
        if (err == EINTR) {
            continue;
        }
        if (err != EAGAIN) {
            if (written != nullptr) {
                *written = sent;
            }
            return FailIo(*port, err, overlapped, sent);
        }
        // With no deadline, the call waits without a limit for the queue to make room.
        const int waitMs = deadline ? MillisLeft(*deadline) : -1;
        if (waitMs == 0) {
            return timedOut(sent);
        }
        pollfd p{port->fd, POLLOUT, 0};
        poll(&p, 1, waitMs);
    }
    // Complete only once the line has sent the bytes: sleep for about the
    // time the rest of the queue takes on the wire, then look again.
    const long long usPerByte = 10'000'000LL / (baud != 0 ? baud : 9600);
    // About 10 bit times per byte, at 9600 baud when no rate is set: 9600 gives 1041 µs a byte.
    for (;;) {
        int pending = 0;
        // A failed ioctl counts as drained, as does an empty queue.
        if (ioctl(port->fd, TIOCOUTQ, &pending) < 0 || pending <= 0) {
            break;
        }
        const int waitMs = deadline ? MillisLeft(*deadline) : -1;
        if (waitMs == 0) {
            return timedOut(sent);
        }
        // At least 1 ms per pass and capped at the time left; 100 bytes pending at 9600 sleeps
        // about 104 ms.
        long long sleepUs = std::max<long long>(1000, pending * usPerByte);
        if (waitMs > 0) {
            sleepUs = std::min<long long>(sleepUs, waitMs * 1000LL);
        }
        usleep(static_cast<useconds_t>(sleepUs));
    }
    if (written != nullptr) {
        *written = sent;
    }
    Record(overlapped, ERROR_SUCCESS, sent);
    return TRUE;
}

// Handles two kinds of record: this port's pending event wait, or a read or write whose outcome
// Record has already stored.
BOOL GetOverlappedResult(HANDLE handle, OVERLAPPED* overlapped, DWORD* transferred, BOOL wait) {
    if (transferred != nullptr) {
        *transferred = 0;
    }
    const auto port = Enter(Step::GetOverlappedResult, handle, overlapped);
    if (!port) {
        return FALSE;
    }
    Event* event = overlapped->hEvent;
    std::unique_lock lock(port->mu);
    // Only the event this port's wait is using takes the wait path; any other event, or none,
    // reads the stored outcome.
    if (event != nullptr && port->pendingWait == event) {
        if (!event->IsSet()) {
            if (!wait) {
                FailCode(ERROR_IO_INCOMPLETE);
                return FALSE;
            }
            // The lock is released while waiting so SetCommMask or CloseHandle can set the event
            // and end the wait.
            lock.unlock();
            WaitForSingleObject(*event, INFINITE);
            lock.lock();
        }
        // SetCommMask may have ended the wait meanwhile.
        if (port->pendingWait == event) {
            serial_detail::EndPendingWaitLocked(*port);
        }
        if (port->hungUp) {
            FailHungUp();
            return FALSE;
        }
        // A finished wait succeeds with transferred left at 0; the events are not reported here.
        return TRUE;
    }
    if (transferred != nullptr) {
        *transferred = static_cast<DWORD>(overlapped->InternalHigh);
    }
    // A failure code stored by a read or write becomes this thread's last error.
    if (overlapped->Internal != ERROR_SUCCESS) {
        FailCode(static_cast<DWORD>(overlapped->Internal));
        return FALSE;
    }
    return TRUE;
}

}  // namespace plat
