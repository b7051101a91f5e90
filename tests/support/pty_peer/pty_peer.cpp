/*
 * Gives a test the master side of a pseudo-terminal whose slave device can be opened as a serial
 * port, plus a temporary folder of COMn links named by PORTIX_PORTS_DIR. A reader thread polls the
 * master and stores each read with its arrival time under mu_, waking WaitForReceived through
 * arrived_; Write and WriteInPieces send bytes the other way, and a flood thread can keep the line
 * full. Each thread has its own eventfd, which StopThread signals to end its poll, and HangUp
 * stops both threads before closing the master.
 */
#include "pty_peer.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace pty_peer {

namespace {

// Reads errno when it runs, so it must be called right after the failing call.
[[noreturn]] void Throw(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

int MakeWakeFd() {
    // Non-blocking so that draining it in StopThread never hangs; a write makes it readable and
    // ends any poll watching it.
    const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) {
        Throw("eventfd");
    }
    return fd;
}

}  // namespace

PtyPeer::PtyPeer() {
    char name[128] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) < 0) {
        Throw("openpty");
    }
    slavePath_ = name;
    // A terminal's cooked line, whatever the system's default: the port has
    // to make it raw itself, or echo, editing, flow control and CR/NL
    // translation show in what crosses the line.
    termios t{};
    tcgetattr(master_, &t);
    t.c_iflag |= ICRNL | IXON;
    t.c_oflag |= OPOST | ONLCR;
    t.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    tcsetattr(master_, TCSANOW, &t);
    // A non-blocking master makes read and write return EAGAIN instead of stalling; the reader and
    // Write handle that by polling.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    readerWake_ = MakeWakeFd();
    floodWake_ = MakeWakeFd();
    // Started last, once master_ and readerWake_ exist, because ReadLoop polls both.
    reader_ = std::thread([this] { ReadLoop(); });
}

PtyPeer::~PtyPeer() {
    HangUp();
    close(slave_);
    close(readerWake_);
    close(floodWake_);
}

bool PtyPeer::SlaveExclusive() const {
    int exclusive = 0;
    // True only when the ioctl succeeds and exclusive mode is set on the slave.
    return ioctl(slave_, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
}

termios PtyPeer::LineSettings() const {
    termios t{};
    tcgetattr(master_, &t);
    return t;
}

void PtyPeer::ReadLoop() {
    std::uint8_t buffer[4096];
    for (;;) {
        pollfd fds[2] = {{master_, POLLIN, 0}, {readerWake_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // A wake signal ends the loop even when data is still pending.
        if (fds[1].revents) {
            return;
        }
        if (fds[0].revents & POLLIN) {
            const ssize_t n = read(master_, buffer, sizeof buffer);
            // Each successful read becomes one Arrival, timestamped after the read, so bursts
            // written apart usually show as separate blocks.
            if (n > 0) {
                const Clock::time_point at = Clock::now();
                std::lock_guard lock(mu_);
                arrivals_.push_back({Bytes(buffer, buffer + n), at});
                receivedCount_ += static_cast<size_t>(n);
                arrived_.notify_all();
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
            // End of file or any other read error ends the reader, and later bytes are no longer
            // recorded.
            return;
        }
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            return;
        }
    }
}

Bytes PtyPeer::Received() const {
    std::lock_guard lock(mu_);
    Bytes all;
    // receivedCount_ equals the sum of all arrival sizes, since ReadLoop and ClearReceived change
    // both together under mu_.
    all.reserve(receivedCount_);
    for (const Arrival& a : arrivals_) {
        all.insert(all.end(), a.bytes.begin(), a.bytes.end());
    }
    return all;
}

std::vector<Arrival> PtyPeer::Arrivals() const {
    std::lock_guard lock(mu_);
    return arrivals_;
}

void PtyPeer::ClearReceived() {
    std::lock_guard lock(mu_);
    arrivals_.clear();
    receivedCount_ = 0;
}

bool PtyPeer::WaitForReceived(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mu_);
    // Counts bytes over all arrivals since the last ClearReceived, not arrivals.
    return arrived_.wait_for(lock, timeout, [&] { return receivedCount_ >= count; });
}

bool PtyPeer::Write(std::span<const std::uint8_t> bytes, Clock::time_point* lastByteAt) {
    // After HangUp master_ is -1, so every write fails at once.
    if (master_ < 0) {
        return false;
    }
    size_t done = 0;
    Clock::time_point attempt{};
    while (done < bytes.size()) {
        // Taken before each try, so lastByteAt receives the start of the write that sent the final
        // bytes.
        attempt = Clock::now();
        const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN) {
            return false;
        }
        // The slave's input queue is full: the port is not reading. Give up
        // after a while rather than hang the test.
        pollfd p{master_, POLLOUT, 0};
        if (poll(&p, 1, 5000) <= 0) {
            return false;
        }
    }
    if (lastByteAt != nullptr) {
        *lastByteAt = attempt;
    }
    return true;
}

bool PtyPeer::WriteInPieces(std::span<const std::uint8_t> bytes, std::span<const size_t> sizes,
                            const std::function<void()>& between) {
    size_t offset = 0;
    for (const size_t size : sizes) {
        // A piece that would reach or pass the end stops the cutting and the rest goes whole; 26
        // bytes with sizes {10, 20} write 10, call `between`, then write 16.
        if (offset + size >= bytes.size()) {
            break;
        }
        if (!Write(bytes.subspan(offset, size))) {
            return false;
        }
        offset += size;
        if (between) {
            between();
        }
    }
    return Write(bytes.subspan(offset));
}

void PtyPeer::StartFlood(Bytes pattern) {
    StopFlood();
    // An empty pattern would make FloodLoop wrap its offset modulo zero, so no thread starts.
    if (master_ < 0 || pattern.empty()) {
        return;
    }
    flood_ = std::thread([this, p = std::move(pattern)] { FloodLoop(p); });
}

void PtyPeer::FloodLoop(Bytes pattern) {
    size_t offset = 0;
    for (;;) {
        const ssize_t n = write(master_, pattern.data() + offset, pattern.size() - offset);
        if (n > 0) {
            // Example: a 5-byte pattern at offset 3 with 2 bytes written gives 5 % 5 = 0,
            // restarting the pattern.
            offset = (offset + static_cast<size_t>(n)) % pattern.size();
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return;
        }
        pollfd fds[2] = {{master_, POLLOUT, 0}, {floodWake_, POLLIN, 0}};
        // Sleeps until the master takes bytes again or StopFlood signals.
        poll(fds, 2, -1);
        if (fds[1].revents) {
            return;
        }
    }
}

void PtyPeer::StopFlood() {
    StopThread(flood_, floodWake_);
}

void PtyPeer::StopThread(std::thread& thread, int wakeFd) {
    if (!thread.joinable()) {
        return;
    }
    // Signal, join, then drain: reading the counter back to zero keeps the next thread on the same
    // eventfd from quitting at once.
    eventfd_write(wakeFd, 1);
    thread.join();
    eventfd_t value = 0;
    eventfd_read(wakeFd, &value);
}

void PtyPeer::HangUp() {
    StopFlood();
    StopThread(reader_, readerWake_);
    // Threads stop first so none uses master_ after it closes; -1 makes later Write and StartFlood
    // do nothing and a second HangUp harmless.
    if (master_ >= 0) {
        close(master_);
        master_ = -1;
    }
}

PortsFolder::PortsFolder() {
    // mkdtemp replaces the XXXXXX in place, so `pattern` becomes the folder's path.
    char pattern[] = "/tmp/voltiq-ports.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        Throw("mkdtemp");
    }
    path_ = pattern;
    // Overwrites any earlier value; the setting is process-wide until the destructor removes it.
    setenv("PORTIX_PORTS_DIR", path_.c_str(), 1);
}

PortsFolder::~PortsFolder() {
    unsetenv("PORTIX_PORTS_DIR");
    // Removes only the folder's top-level entries, then the folder itself.
    if (DIR* dir = opendir(path_.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                unlink((path_ + "/" + name).c_str());
            }
        }
        closedir(dir);
    }
    rmdir(path_.c_str());
}

void PortsFolder::Link(unsigned number, const std::string& device) {
    const std::string entry = path_ + "/COM" + std::to_string(number);
    // symlink fails on an existing name, so an older entry is removed first; number 3 gives path_
    // + "/COM3".
    unlink(entry.c_str());
    if (symlink(device.c_str(), entry.c_str()) < 0) {
        Throw("symlink");
    }
}

}  // namespace pty_peer
