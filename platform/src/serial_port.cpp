// Serial ports: handles, opening by the Windows name, line settings,
// time-outs, event masks, purge and the modem lines.
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/last_error.h"
#include "platform/modules.h"
#include "serial_internal.h"

namespace plat {

namespace serial_detail {

namespace {

std::mutex gHandlesMutex;
std::unordered_map<std::uintptr_t, std::shared_ptr<Port>> gHandles;
// Handle values are never reused: a stale handle cannot reach a newer port.
std::uintptr_t gNextHandle = 0x5e41;

// Closes the descriptor unless released: one cleanup path for CreateFile's failures.
class UniqueFd {
public:
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// A port held by another open: Windows reports it as access denied.
void FailPortInUse() {
    SetLastError(ERROR_ACCESS_DENIED, std::strerror(EBUSY));
}

// Modem-line ioctls fail this way on devices without modem lines (pseudo-terminals).
bool NoModemLines(int err) {
    return err == ENOTTY || err == EINVAL;
}

bool SetModemLine(int fd, int line, bool raised, int& err) {
    if (ioctl(fd, raised ? TIOCMBIS : TIOCMBIC, &line) < 0) {
        err = errno;
        return false;
    }
    return true;
}

// A pseudo-terminal has no parity and no byte size: its driver forces CS8 and
// clears PARENB, and the C library reports that as EINVAL whenever nothing
// else changed. The line then runs as asked in every other respect.
bool AppliedButParityAndSize(int fd, const termios& wanted) {
    termios got{};
    if (tcgetattr(fd, &got) < 0) {
        return false;
    }
    const tcflag_t ignored = CSIZE | PARENB;
    return got.c_iflag == wanted.c_iflag && got.c_oflag == wanted.c_oflag &&
           got.c_lflag == wanted.c_lflag &&
           (got.c_cflag & ~ignored) == (wanted.c_cflag & ~ignored) &&
           cfgetospeed(&got) == cfgetospeed(&wanted);
}

}  // namespace

Port::~Port() {
    // The exclusive flag belongs to the tty, not to this descriptor: left set,
    // it outlives the close while anyone else holds the line (a pseudo-
    // terminal's master), and every later open by a non-root user fails.
    ioctl(fd, TIOCNXCL);
    close(fd);
}

std::shared_ptr<Port> Lookup(HANDLE handle) {
    {
        std::lock_guard lock(gHandlesMutex);
        const auto it = gHandles.find(reinterpret_cast<std::uintptr_t>(handle));
        if (it != gHandles.end()) {
            return it->second;
        }
    }
    FailCode(ERROR_INVALID_HANDLE);
    return nullptr;
}

std::shared_ptr<Port> Enter(serial_faults::Step step, HANDLE handle) {
    if (InjectedFault(step)) {
        return nullptr;
    }
    return Lookup(handle);
}

std::shared_ptr<Port> Enter(serial_faults::Step step, HANDLE handle, const void* required) {
    auto port = Enter(step, handle);
    if (port && required == nullptr) {
        FailCode(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return port;
}

HANDLE Register(std::shared_ptr<Port> port) {
    std::lock_guard lock(gHandlesMutex);
    const std::uintptr_t value = gNextHandle++;
    gHandles.emplace(value, std::move(port));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<Port> Unregister(HANDLE handle) {
    std::lock_guard lock(gHandlesMutex);
    const auto it = gHandles.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == gHandles.end()) {
        return nullptr;
    }
    std::shared_ptr<Port> port = std::move(it->second);
    gHandles.erase(it);
    return port;
}

void FailErrno(int err) {
    SetLastErrorFromErrno(err);
}

void FailHungUp() {
    SetLastError(ERROR_BAD_COMMAND, std::strerror(EIO));
}

void FailCode(DWORD code) {
    SetLastError(code);
}

void EndPendingWaitLocked(Port& port) {
    if (port.pendingWait == nullptr) {
        return;
    }
    if (port.pendingWait->WatchResult() & (POLLHUP | POLLERR | POLLNVAL)) {
        port.hungUp = true;
    }
    port.pendingWait->UnwatchFd();
    port.pendingWait = nullptr;
}

void MakeRaw(termios& t) {
    t.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR |
                               ICRNL | IUCLC | IXON | IXANY | IXOFF | IMAXBEL | IUTF8);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST | OLCUC | ONLCR | OCRNL | ONOCR | ONLRET | OFILL |
                                        OFDEL | NLDLY | CRDLY | TABDLY | BSDLY | VTDLY | FFDLY);
    t.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | XCASE | ECHO | ECHOE | ECHOK | ECHONL |
                                        ECHOCTL | ECHOPRT | ECHOKE | FLUSHO | NOFLSH | TOSTOP |
                                        PENDIN | IEXTEN | EXTPROC);
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    // CLOCAL: no carrier needed to open or read; CREAD: the receiver is on.
    t.c_cflag |= CLOCAL | CREAD;
    // With the descriptor non-blocking, VMIN 1 makes an empty queue read as
    // EAGAIN and only a hung-up line as end-of-file (VMIN 0 would read 0 for
    // both); every wait is a poll with its own deadline.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

}  // namespace serial_detail

using serial_detail::Enter;
using serial_detail::FailCode;
using serial_detail::FailErrno;
using serial_detail::InjectedFault;
using serial_detail::Lookup;
using serial_detail::Port;
using Step = serial_faults::Step;

std::string CommPortsDirectory() {
    const char* env = std::getenv("PORTIX_PORTS_DIR");
    if (env != nullptr && *env != '\0') {
        return env;
    }
    const std::string dir = ProgramDirectory();
    return dir.empty() ? std::string("ports") : dir + "/ports";
}

std::string ResolveCommPortPath(const std::string& name) {
    std::string_view rest(name);
    if (rest.starts_with("\\\\.\\")) {
        rest.remove_prefix(4);
    }
    if (rest.size() < 4 || strncasecmp(rest.data(), "COM", 3) != 0) {
        return {};
    }
    rest.remove_prefix(3);
    // Digits only, no leading zero, at most 9 of them: the name can never
    // reach outside the ports folder, and COM0 names no port.
    if (rest.size() > 9 || rest.front() == '0') {
        return {};
    }
    unsigned long number = 0;
    for (const char c : rest) {
        if (c < '0' || c > '9') {
            return {};
        }
        number = number * 10 + static_cast<unsigned long>(c - '0');
    }
    const std::string entry = CommPortsDirectory() + "/COM" + std::to_string(number);
    struct stat st {};
    if (lstat(entry.c_str(), &st) == 0) {
        return entry;
    }
    return "/dev/ttyS" + std::to_string(number - 1);
}

HANDLE CreateFile(const char* name, DWORD, DWORD, void*, DWORD, DWORD, HANDLE) {
    serial_detail::NoteCreateFileName(name);
    if (InjectedFault(Step::CreateFile)) {
        return INVALID_HANDLE_VALUE;
    }
    const std::string path = name == nullptr ? std::string() : ResolveCommPortPath(name);
    if (path.empty()) {
        FailErrno(ENOENT);
        return INVALID_HANDLE_VALUE;
    }
    serial_detail::UniqueFd fd(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        const int err = errno;
        if (err == EBUSY) {
            serial_detail::FailPortInUse();
        } else {
            FailErrno(err);
        }
        return INVALID_HANDLE_VALUE;
    }
    // Both locks, because each misses a case of the other: flock is advisory
    // and binds only programs that take it too, but it holds against root and
    // within this process; TIOCEXCL makes the kernel refuse every later open
    // of the tty, also by programs that never lock, but root passes it.
    if (flock(fd.get(), LOCK_EX | LOCK_NB) < 0) {
        const int err = errno;
        if (err == EWOULDBLOCK) {
            serial_detail::FailPortInUse();
        } else {
            FailErrno(err);
        }
        return INVALID_HANDLE_VALUE;
    }
    termios t{};
    if (tcgetattr(fd.get(), &t) < 0) {
        FailErrno(errno);  // ENOTTY: not a serial device
        return INVALID_HANDLE_VALUE;
    }
    serial_detail::MakeRaw(t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    t.c_cflag |= CS8;
    if (tcsetattr(fd.get(), TCSANOW, &t) < 0) {
        FailErrno(errno);
        return INVALID_HANDLE_VALUE;
    }
    // Last, so that no failure path closes the line with the flag still set;
    // from here the port object clears it when it closes.
    if (ioctl(fd.get(), TIOCEXCL) < 0) {
        FailErrno(errno);
        return INVALID_HANDLE_VALUE;
    }
    return serial_detail::Register(std::make_shared<Port>(fd.release()));
}

BOOL CloseHandle(HANDLE handle) {
    const std::shared_ptr<Port> port = serial_detail::Unregister(handle);
    if (!port) {
        FailCode(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard lock(port->mu);
    if (port->pendingWait != nullptr) {
        port->pendingWait->UnwatchFd();
        port->pendingWait = nullptr;
    }
    return TRUE;
}

BOOL SetCommTimeouts(HANDLE handle, const COMMTIMEOUTS* timeouts) {
    const auto port = Enter(Step::SetCommTimeouts, handle, timeouts);
    if (!port) {
        return FALSE;
    }
    std::lock_guard lock(port->mu);
    port->timeouts = *timeouts;
    return TRUE;
}

BOOL GetCommTimeouts(HANDLE handle, COMMTIMEOUTS* timeouts) {
    const auto port = Lookup(handle);
    if (!port) {
        return FALSE;
    }
    if (timeouts == nullptr) {
        FailCode(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard lock(port->mu);
    *timeouts = port->timeouts;
    return TRUE;
}

BOOL SetCommMask(HANDLE handle, DWORD mask) {
    const auto port = Enter(Step::SetCommMask, handle);
    if (!port) {
        return FALSE;
    }
    std::lock_guard lock(port->mu);
    port->mask = mask;
    if (Event* wait = port->pendingWait) {
        serial_detail::EndPendingWaitLocked(*port);
        wait->Set();
    }
    return TRUE;
}

BOOL GetCommMask(HANDLE handle, DWORD* mask) {
    const auto port = Enter(Step::GetCommMask, handle, mask);
    if (!port) {
        return FALSE;
    }
    std::lock_guard lock(port->mu);
    *mask = port->mask;
    return TRUE;
}

BOOL GetCommState(HANDLE handle, DCB* dcb) {
    const auto port = Enter(Step::GetCommState, handle, dcb);
    if (!port) {
        return FALSE;
    }
    termios t{};
    if (tcgetattr(port->fd, &t) < 0) {
        FailErrno(errno);
        return FALSE;
    }
    std::lock_guard lock(port->mu);
    if (port->dcbApplied) {
        // The settings the port runs with, as SetCommState accepted them: a
        // pseudo-terminal, for one, keeps no parity or byte size in termios.
        *dcb = port->dcb;
        return TRUE;
    }
    *dcb = port->dcb;
    dcb->DCBlength = sizeof(DCB);
    dcb->BaudRate = serial_detail::BaudFor(cfgetospeed(&t));
    switch (t.c_cflag & CSIZE) {
        case CS5:
            dcb->ByteSize = 5;
            break;
        case CS6:
            dcb->ByteSize = 6;
            break;
        case CS7:
            dcb->ByteSize = 7;
            break;
        default:
            dcb->ByteSize = 8;
            break;
    }
    if (!(t.c_cflag & PARENB)) {
        dcb->Parity = NOPARITY;
    } else if (t.c_cflag & CMSPAR) {
        dcb->Parity = (t.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
    } else {
        dcb->Parity = (t.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
    }
    dcb->StopBits = (t.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
    return TRUE;
}

BOOL SetCommState(HANDLE handle, const DCB* dcb) {
    const auto port = Enter(Step::SetCommState, handle, dcb);
    if (!port) {
        return FALSE;
    }
    const speed_t speed = serial_detail::SpeedFor(dcb->BaudRate);
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    if (speed == B0 || dcb->ByteSize < 5 || dcb->ByteSize > 8 || dcb->Parity > SPACEPARITY ||
        (dcb->StopBits != ONESTOPBIT && dcb->StopBits != TWOSTOPBITS)) {
        FailCode(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    termios t{};
    if (tcgetattr(port->fd, &t) < 0) {
        FailErrno(errno);
        return FALSE;
    }
    serial_detail::MakeRaw(t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    t.c_cflag |= kSizes[dcb->ByteSize - 5];
    switch (dcb->Parity) {
        case ODDPARITY:
            t.c_cflag |= PARENB | PARODD;
            break;
        case EVENPARITY:
            t.c_cflag |= PARENB;
            break;
        case MARKPARITY:
            t.c_cflag |= PARENB | CMSPAR | PARODD;
            break;
        case SPACEPARITY:
            t.c_cflag |= PARENB | CMSPAR;
            break;
        default:
            break;
    }
    if (dcb->StopBits == TWOSTOPBITS) {
        t.c_cflag |= CSTOPB;
    }
    if (cfsetispeed(&t, speed) < 0 || cfsetospeed(&t, speed) < 0) {
        FailErrno(errno);
        return FALSE;
    }
    if (tcsetattr(port->fd, TCSANOW, &t) < 0) {
        const int err = errno;
        if (err != EINVAL || !serial_detail::AppliedButParityAndSize(port->fd, t)) {
            FailErrno(err);
            return FALSE;
        }
    }
    // Only the plain levels apply: the line never runs a handshake.
    int err = 0;
    bool ok = true;
    if (dcb->fDtrControl == DTR_CONTROL_ENABLE || dcb->fDtrControl == DTR_CONTROL_DISABLE) {
        ok = serial_detail::SetModemLine(port->fd, TIOCM_DTR,
                                         dcb->fDtrControl == DTR_CONTROL_ENABLE, err);
    }
    if (ok && (dcb->fRtsControl == RTS_CONTROL_ENABLE || dcb->fRtsControl == RTS_CONTROL_DISABLE)) {
        ok = serial_detail::SetModemLine(port->fd, TIOCM_RTS,
                                         dcb->fRtsControl == RTS_CONTROL_ENABLE, err);
    }
    if (!ok && !serial_detail::NoModemLines(err)) {
        FailErrno(err);
        return FALSE;
    }
    std::lock_guard lock(port->mu);
    port->dcb = *dcb;
    port->dcb.DCBlength = sizeof(DCB);
    port->dcbApplied = true;
    return TRUE;
}

BOOL PurgeComm(HANDLE handle, DWORD flags) {
    const auto port = Enter(Step::PurgeComm, handle);
    if (!port) {
        return FALSE;
    }
    if (flags & ~(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)) {
        FailCode(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const bool rx = flags & PURGE_RXCLEAR;
    const bool tx = flags & PURGE_TXCLEAR;
    if (!rx && !tx) {
        return TRUE;
    }
    if (tcflush(port->fd, rx && tx ? TCIOFLUSH : (rx ? TCIFLUSH : TCOFLUSH)) < 0) {
        FailErrno(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL EscapeCommFunction(HANDLE handle, DWORD function) {
    const auto port = Enter(Step::EscapeCommFunction, handle);
    if (!port) {
        return FALSE;
    }
    int line = 0;
    bool raise = false;
    switch (function) {
        case SETRTS:
            line = TIOCM_RTS;
            raise = true;
            break;
        case CLRRTS:
            line = TIOCM_RTS;
            break;
        case SETDTR:
            line = TIOCM_DTR;
            raise = true;
            break;
        case CLRDTR:
            line = TIOCM_DTR;
            break;
        default:
            FailCode(ERROR_INVALID_PARAMETER);
            return FALSE;
    }
    int err = 0;
    if (!serial_detail::SetModemLine(port->fd, line, raise, err)) {
        FailErrno(err);
        return FALSE;
    }
    return TRUE;
}

}  // namespace plat
