// Simulated power supplies on a pseudo-terminal: one, or a bus of several
// that share the line, each at its own address with its own state and load.
// The supply a frame addresses answers the console's polls (0x81) with reply
// frames computed from a small electrical model, takes setpoints from
// set-values frames (0x80) and its control state from set-mode frames (0x82);
// frames to an address no supply holds are read and left unanswered. The
// slave side is linked under a port name (ports/COMn) so that the link library
// opens it like any serial port.
//
// Model: a resistive load R. With the output on, the supply holds the voltage
// setpoint until the load draws more than the current setpoint, then holds the
// current (alarm bit 1). Power above the power limit of the last set-values
// frame raises alarm bit 2. Under front-panel control the output is on; under
// PC control it follows the mode byte (2 off, 3 on).
//
// Every public member is thread-safe. The worker thread reads the master side
// all the time, so a purge on the slave loses only bytes the terminal has not
// handed over yet.
#pragma once

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace supply_sim {

// The supply's side of the wire, written out here on purpose rather than taken
// from link/: the simulated supply is the other end of the line, so a change
// to the link's frame format shows up as frames it refuses, not as a silent
// agreement with itself.
constexpr std::size_t kFrameLength = 26;
using Frame = std::array<std::uint8_t, kFrameLength>;

constexpr double kDefaultLoadOhms = 10.0;
constexpr std::uint32_t kDefaultVolSetMv = 12000;
constexpr std::uint16_t kDefaultCurSetMa = 2000;

// One supply on the line.
struct Supply {
    std::uint8_t address = 0;
    double loadOhms = kDefaultLoadOhms;
    std::uint32_t volSetMv = kDefaultVolSetMv;
    std::uint16_t curSetMa = kDefaultCurSetMa;
};

struct Options {
    std::string linkPath;  // symlink to create, e.g. <dir>/ports/COM1; empty: none
    // The first supply on the line, the only one unless `more` names others.
    std::uint8_t address = 0;                   // bus address answered
    double loadOhms = kDefaultLoadOhms;         // <= 0 is a short circuit
    std::uint32_t volSetMv = kDefaultVolSetMv;  // setpoints before any set-values frame
    std::uint16_t curSetMa = kDefaultCurSetMa;
    // Further supplies on the same line. An address already taken is not
    // played twice: the first supply given with it holds it.
    std::vector<Supply> more{};

    // Every supply on the line, the first one first.
    std::vector<Supply> Supplies() const;
};

// What the supply holds now.
struct State {
    std::uint8_t mode = 0;  // last set-mode byte: 0 front panel, 2 PC off, 3 PC on
    std::uint32_t volSetMv = 0;
    std::uint16_t curSetMa = 0;
    std::uint32_t volLimitMv = 0;    // from the last set-values frame (0 before)
    std::uint16_t powLimit10mW = 0;  // 0: no power alarm
    double loadOhms = 0;
    bool pcControl = false;
    bool outputOn = false;
};

// One reading as the reply carries it.
struct Reading {
    std::uint16_t currentMa = 0;
    std::int32_t voltageMv = 0;
    std::uint16_t power10mW = 0;
    std::uint8_t status = 0;  // bit 0 output on, 1 current limit, 2 power limit, 3 PC control
};

// A complete frame the supply received (any address), with its arrival time.
struct Received {
    std::chrono::steady_clock::time_point at;
    Frame frame;
};

// How the supply misbehaves when asked to.
enum class Fault {
    None,
    Silent,         // reads but never answers
    Noise,          // answers each poll with random bytes
    BadChecksum,    // answers with a wrong byte 25
    WrongAddress,   // answers as address + 1
    RandomPayload,  // a well-formed reply whose bytes 3 to 24 are random
};

// The reading the model gives for a state (pure, for tests).
Reading Compute(const State& s);

// Frame helpers shared with the tests.
std::uint8_t Checksum(const std::uint8_t* bytes);  // low byte of the sum of bytes 0..24
Frame ReplyFrame(std::uint8_t address, const Reading& r);

class SupplySim {
public:
    explicit SupplySim(Options options);
    ~SupplySim();
    SupplySim(const SupplySim&) = delete;
    SupplySim& operator=(const SupplySim&) = delete;

    // False when the pseudo-terminal or the link could not be made; Error() says why.
    bool Ok() const { return ok_; }
    const std::string& Error() const { return error_; }
    // The slave device, e.g. /dev/pts/7.
    const std::string& SlavePath() const { return slavePath_; }

    // The fault is the line's: every supply on it plays it.
    void SetFault(Fault fault);
    // The calls without an address are about the first supply; an address
    // that no supply holds changes nothing and reads a default State.
    void SetLoadOhms(double ohms);
    void SetLoadOhms(std::uint8_t address, double ohms);
    // Closes the master side: the slave reads EIO from now on. Final.
    void HangUp();
    bool HungUp() const;

    State CurrentState() const;
    State CurrentState(std::uint8_t address) const;
    Reading CurrentReading() const;
    Reading CurrentReading(std::uint8_t address) const;
    std::vector<Received> Frames() const;
    std::size_t RepliesSent() const;
    void ClearFrames();

    // Waits (real time) until `done` holds for the frames received so far.
    bool WaitFor(const std::function<bool(const std::vector<Received>&)>& done,
                 std::chrono::milliseconds timeout) const;
    // Waits (real time) until the supply has taken every byte written to the
    // line before the call, however late the pseudo-terminal hands them on.
    // False at the timeout or once hung up.
    bool Settle(std::chrono::milliseconds timeout);

private:
    void Run();
    void Handle(const Frame& f);
    void WriteAll(const std::uint8_t* bytes, std::size_t n);
    // The next random byte of the faults that send some (mutex held).
    std::uint8_t NextNoise();
    void CloseMasterLocked();
    std::uint32_t WriteSettleMark();  // 0 when none could be written
    bool TakeSettleMark(const Frame& f);
    // The state of the supply at `address`; a default one when none is there (mutex held).
    State StateAt(std::uint8_t address) const;

    Options options_;
    bool ok_ = false;
    std::string error_;
    std::string slavePath_;
    int master_ = -1;
    int slaveHold_ = -1;   // keeps the master from seeing a hang-up between opens
    int wake_ = -1;        // eventfd: stop or hang up
    struct stat link_ {};  // the link made, to know it again

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::uint8_t, State> supplies_;  // by bus address
    Fault fault_ = Fault::None;
    bool hungUp_ = false;
    bool stopping_ = false;
    std::vector<Received> frames_;
    std::size_t replies_ = 0;
    std::uint32_t settleAsked_ = 0;  // marks written behind the console's bytes
    std::uint32_t settled_ = 0;      // the last mark the worker took
    std::uint32_t noiseSeed_ = 12345;
    std::thread worker_;
};

}  // namespace supply_sim
