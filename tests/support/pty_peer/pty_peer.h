// The far end of a serial line for tests: a pseudo-terminal whose slave the
// code under test opens as its port and whose master this peer holds.
//
// The peer reads the master continuously on its own thread (a purge on the
// slave discards what the master has not read yet), records each arrival with
// its time, writes replies whole or piece by piece, floods the line on
// request, and can hang up by closing the master.
#pragma once

#include <termios.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace pty_peer {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

struct Arrival {
    Bytes bytes;
    Clock::time_point at;
};

class PtyPeer {
public:
    // Opens the pair and starts reading. Throws std::system_error on failure.
    PtyPeer();
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    // The slave's device path, for the port to open.
    const std::string& SlavePath() const { return slavePath_; }
    // The line settings as the port left them (tcgetattr on the master).
    // Before the port opens, the line is cooked.
    termios LineSettings() const;
    // Whether the line is still held exclusively (TIOCEXCL), as the peer's own
    // slave descriptor sees it.
    bool SlaveExclusive() const;

    // Everything received so far, in order, and each read with its time.
    Bytes Received() const;
    std::vector<Arrival> Arrivals() const;
    void ClearReceived();
    // Sleeps until at least `count` bytes have arrived in all (true), or the
    // time-out passes (false).
    bool WaitForReceived(size_t count, std::chrono::milliseconds timeout) const;

    // Writes all bytes to the line; false when the line is gone. The time
    // just before the write that handed over the last byte is returned
    // through `lastByteAt`.
    bool Write(std::span<const std::uint8_t> bytes, Clock::time_point* lastByteAt = nullptr);
    // Writes the bytes in pieces of the given sizes (the rest as a last
    // piece) and calls `between` after every piece but the last, so a test
    // can wait until the port has taken one piece before the next goes out.
    bool WriteInPieces(std::span<const std::uint8_t> bytes, std::span<const size_t> sizes,
                       const std::function<void()>& between);

    // Writes `pattern` over and over until StopFlood() or HangUp().
    void StartFlood(Bytes pattern);
    void StopFlood();

    // Closes the master, as an unplugged adapter would vanish.
    void HangUp();

private:
    void ReadLoop();
    void FloodLoop(Bytes pattern);
    void StopThread(std::thread& thread, int wakeFd);

    int master_ = -1;
    int slave_ = -1;  // held open so the master never sees a hang-up of its own
    std::string slavePath_;

    int readerWake_ = -1;
    int floodWake_ = -1;
    std::thread reader_;
    std::thread flood_;

    mutable std::mutex mu_;
    mutable std::condition_variable arrived_;
    std::vector<Arrival> arrivals_;
    size_t receivedCount_ = 0;
};

// A temporary ports folder, named by $PORTIX_PORTS_DIR while it exists, whose
// entries COMn link to devices.
class PortsFolder {
public:
    PortsFolder();
    ~PortsFolder();
    PortsFolder(const PortsFolder&) = delete;
    PortsFolder& operator=(const PortsFolder&) = delete;

    // Makes COM<number> a link to `device` (replacing an older link).
    void Link(unsigned number, const std::string& device);
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace pty_peer
