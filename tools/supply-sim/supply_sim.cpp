/*
 * Simulates power supplies behind a pseudo-terminal. The constructor opens the terminal, links its
 * slave path to the requested name, and starts a worker running Run. Run reads bytes from the
 * master, finds frames by start byte and check byte, and passes them to Handle. Handle logs each
 * frame, updates the addressed supply's State on set commands, and answers polls with a reply
 * built by Compute and ReplyFrame, altered by the chosen fault. The log, states, fault, counters
 * and flags are shared under mutex_. changed_ wakes waiters on new frames, settle marks and
 * hang-up, and an eventfd wakes the worker for HangUp and the destructor.
 */
#include "supply_sim.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace supply_sim {
namespace {

// Frames begin with kStart; byte 2 holds one of the three command bytes.
constexpr std::uint8_t kStart = 0xAA;
constexpr std::uint8_t kSetValues = 0x80;
constexpr std::uint8_t kPoll = 0x81;
constexpr std::uint8_t kSetMode = 0x82;
// A long run keeps only the recent frames.
constexpr std::size_t kFramesKept = 100000;
// A frame no console sends: command byte 0 and this tag, then the mark's number.
constexpr std::uint8_t kSettleTag[] = {'S', 'Y', 'N', 'C'};
// Offset 3 + 4 = 7: the mark's number follows the start, address and command bytes and the four
// tag bytes.
constexpr std::size_t kSettleSeqAt = 3 + sizeof kSettleTag;

// Little-endian: bytes 0x10 0x27 0x00 0x00 give 10000.
std::uint32_t Le32(const Frame& f, std::size_t at) {
    return static_cast<std::uint32_t>(f[at]) | (static_cast<std::uint32_t>(f[at + 1]) << 8) |
           (static_cast<std::uint32_t>(f[at + 2]) << 16) |
           (static_cast<std::uint32_t>(f[at + 3]) << 24);
}

std::uint16_t Le16(const Frame& f, std::size_t at) {
    return static_cast<std::uint16_t>(f[at] | (f[at + 1] << 8));
}

std::string Errno(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// Points `link` at `target` in one step, so a running console never sees the
// name missing while a new supply takes it over.
bool Relink(const std::string& target, const std::string& link, std::string& error) {
    // The process id in the temporary name keeps simulators on the same link from colliding; a
    // leftover from an earlier run is removed first. rename then replaces the link in one step.
    const std::string tmp = link + ".tmp" + std::to_string(::getpid());
    ::unlink(tmp.c_str());
    if (::symlink(target.c_str(), tmp.c_str()) != 0) {
        error = Errno("symlink");
        return false;
    }
    if (::rename(tmp.c_str(), link.c_str()) != 0) {
        error = Errno("rename");
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace

// Its own check byte, independent of the link's (see kFrameLength).
std::uint8_t Checksum(const std::uint8_t* bytes) {
    // The sum of every byte but the last, kept to its low eight bits by the cast.
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < kFrameLength; ++i) {
        sum += bytes[i];
    }
    return static_cast<std::uint8_t>(sum);
}

// Current in mA sits at bytes 3–4, voltage in mV at 5–8 and power in 10 mW at 9–10, all
// little-endian. The address is repeated at 15, status is at 23, and the check byte is at 25; all
// other bytes are zero.
Frame ReplyFrame(std::uint8_t address, const Reading& r) {
    Frame f{};
    const auto mv = static_cast<std::uint32_t>(r.voltageMv);
    f[0] = kStart;
    f[1] = address;
    f[2] = kPoll;
    f[3] = static_cast<std::uint8_t>(r.currentMa);
    f[4] = static_cast<std::uint8_t>(r.currentMa >> 8);
    for (int i = 0; i < 4; ++i) {
        f[5 + i] = static_cast<std::uint8_t>(mv >> (8 * i));
    }
    f[9] = static_cast<std::uint8_t>(r.power10mW);
    f[10] = static_cast<std::uint8_t>(r.power10mW >> 8);
    f[15] = address;
    f[23] = r.status;
    f[25] = Checksum(f.data());
    return f;
}

// Constant voltage until the load would draw more than the current setpoint, then constant
// current. For example, 12000 mV into 10 ohms asks for 1200 mA; with a setpoint of 1000 mA the
// reading is 1000 mA at 10000 mV, power 10000·1000/10000 = 1000 (10 W), and status 0x03. With the
// output off, only bit 0x08 can be set.
Reading Compute(const State& s) {
    Reading r;
    if (s.outputOn) {
        r.status |= 0x01;
        double mv = s.volSetMv;
        // A load of 0 is a short: the demand is infinite, so the current limit always takes over
        // and the voltage falls to 0.
        double ma = s.loadOhms > 0 ? mv / s.loadOhms : INFINITY;
        if (ma > s.curSetMa) {
            ma = s.curSetMa;
            mv = s.loadOhms > 0 ? ma * s.loadOhms : 0;
            r.status |= 0x02;
        }
        // The clamp keeps lround's result within int32.
        r.voltageMv = static_cast<std::int32_t>(std::lround(std::min(mv, 2147483647.0)));
        r.currentMa = static_cast<std::uint16_t>(std::lround(ma));
        // mV times mA is microwatts, and dividing by 10000 gives 10 mW units. The reported value
        // is clamped to 16 bits, but the over-power test uses the unclamped p.
        const double p = std::round(mv * ma / 10000.0);
        r.power10mW = static_cast<std::uint16_t>(std::min(p, 65535.0));
        // A power limit of 0 is never flagged.
        if (s.powLimit10mW > 0 && p > s.powLimit10mW) {
            r.status |= 0x04;
        }
    }
    if (s.pcControl) {
        r.status |= 0x08;
    }
    return r;
}

// Element 0 is always the supply built from Options' own fields; entries from more follow in the
// order given.
std::vector<Supply> Options::Supplies() const {
    std::vector<Supply> all{{address, loadOhms, volSetMv, curSetMa}};
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

// Every supply starts with its output on. try_emplace keeps the first State if an address repeats.
SupplySim::SupplySim(Options options) : options_(std::move(options)) {
    for (const Supply& supply : options_.Supplies()) {
        State s;
        s.volSetMv = supply.volSetMv;
        s.curSetMa = supply.curSetMa;
        s.loadOhms = supply.loadOhms;
        s.outputOn = true;
        supplies_.try_emplace(supply.address, s);
    }

    char name[128] = {};
    // slaveHold_ keeps the slave side open while no console has it open, which Run's read relies
    // on.
    if (::openpty(&master_, &slaveHold_, name, nullptr, nullptr) != 0) {
        error_ = Errno("openpty");
        return;
    }
    slavePath_ = name;
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slaveHold_, F_SETFD, FD_CLOEXEC);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    // No echo, no translation until the console sets its own line up.
    termios tio{};
    ::tcgetattr(slaveHold_, &tio);
    ::cfmakeraw(&tio);
    ::cfsetspeed(&tio, B9600);
    ::tcsetattr(slaveHold_, TCSANOW, &tio);

    // Writing to this eventfd makes the worker's poll return, so HangUp and the destructor can
    // wake it.
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) {
        error_ = Errno("eventfd");
        return;
    }
    // With no link path, no link is made. Otherwise link_ records the link's own identity, through
    // lstat, for the destructor to compare.
    if (!options_.linkPath.empty()) {
        if (!Relink(slavePath_, options_.linkPath, error_)) {
            return;
        }
        ::lstat(options_.linkPath.c_str(), &link_);
    }
    // ok_ is set only when every step succeeded, and the worker starts last, after all descriptors
    // exist; on failure, no thread is started.
    ok_ = true;
    worker_ = std::thread([this] { Run(); });
}

// Order matters: flag the stop, wake the worker, and join it before removing the link and closing
// descriptors, so the worker never polls a closed descriptor.
SupplySim::~SupplySim() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    if (wake_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wake_, &one, sizeof one);
    }
    if (worker_.joinable()) {
        worker_.join();
    }
    if (ok_ && !options_.linkPath.empty()) {
        // Leave a link that another supply has taken over alone. The link
        // itself is compared, not its target: a new terminal may get the
        // number of one that was hung up.
        struct stat now {};
        if (::lstat(options_.linkPath.c_str(), &now) == 0 && now.st_dev == link_.st_dev &&
            now.st_ino == link_.st_ino) {
            ::unlink(options_.linkPath.c_str());
        }
    }
    // Taken because CloseMasterLocked expects mutex_ held.
    std::lock_guard lock(mutex_);
    CloseMasterLocked();
    if (wake_ >= 0) {
        ::close(wake_);
    }
}

// Callers hold mutex_. Setting -1 makes a second call harmless.
void SupplySim::CloseMasterLocked() {
    if (master_ >= 0) {
        ::close(master_);
        master_ = -1;
    }
    if (slaveHold_ >= 0) {
        ::close(slaveHold_);
        slaveHold_ = -1;
    }
}

void SupplySim::SetFault(Fault fault) {
    std::lock_guard lock(mutex_);
    fault_ = fault;
}

// The one-argument forms act on the first supply's address.
void SupplySim::SetLoadOhms(double ohms) {
    SetLoadOhms(options_.address, ohms);
}

// An address with no supply is ignored.
void SupplySim::SetLoadOhms(std::uint8_t address, double ohms) {
    std::lock_guard lock(mutex_);
    if (const auto it = supplies_.find(address); it != supplies_.end()) {
        it->second.loadOhms = ohms;
    }
}

// Caller holds mutex_. An unknown address gives a default-constructed State.
State SupplySim::StateAt(std::uint8_t address) const {
    const auto it = supplies_.find(address);
    return it != supplies_.end() ? it->second : State{};
}

// Only flags the hang-up and wakes the worker; the worker closes the terminal on its next pass.
void SupplySim::HangUp() {
    std::lock_guard lock(mutex_);
    hungUp_ = true;
    if (wake_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wake_, &one, sizeof one);
    }
}

bool SupplySim::HungUp() const {
    std::lock_guard lock(mutex_);
    return hungUp_;
}

State SupplySim::CurrentState() const {
    return CurrentState(options_.address);
}

State SupplySim::CurrentState(std::uint8_t address) const {
    std::lock_guard lock(mutex_);
    return StateAt(address);
}

Reading SupplySim::CurrentReading() const {
    return CurrentReading(options_.address);
}

Reading SupplySim::CurrentReading(std::uint8_t address) const {
    std::lock_guard lock(mutex_);
    return Compute(StateAt(address));
}

// Returns a copy, so the caller may read it without the lock.
std::vector<Received> SupplySim::Frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

std::size_t SupplySim::RepliesSent() const {
    std::lock_guard lock(mutex_);
    return replies_;
}

void SupplySim::ClearFrames() {
    std::lock_guard lock(mutex_);
    frames_.clear();
}

// done runs under mutex_, once at once and again after each notify, so it must not call locking
// members of this class. The result is done's last answer when the timeout passes.
bool SupplySim::WaitFor(const std::function<bool(const std::vector<Received>&)>& done,
                        std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return done(frames_); });
}

// Returns the mark written, or 0 if none was written: hung up, no slave, or a failed dup or write.
std::uint32_t SupplySim::WriteSettleMark() {
    std::uint32_t mark = 0;
    int slave = -1;
    {
        std::lock_guard lock(mutex_);
        if (hungUp_ || slaveHold_ < 0) {
            return 0;
        }
        mark = ++settleAsked_;
        // Its own descriptor: a hang-up may close the held one meanwhile.
        slave = ::fcntl(slaveHold_, F_DUPFD_CLOEXEC, 0);
        if (slave < 0) {
            return 0;
        }
    }
    // Mark frame: start byte, address 0, command 0, the tag at 3–6, the number little-endian at
    // 7–10, and the check byte last.
    Frame f{};
    f[0] = kStart;
    std::copy(std::begin(kSettleTag), std::end(kSettleTag), f.begin() + 3);
    for (std::size_t i = 0; i < 4; ++i) {
        f[kSettleSeqAt + i] = static_cast<std::uint8_t>(mark >> (8 * i));
    }
    f[kFrameLength - 1] = Checksum(f.data());
    // Written on the console's side of the line, so it reaches the worker
    // behind every byte the console wrote before: a terminal keeps its order.
    // Not under the lock: the worker takes the lock to empty the line.
    const bool written = ::write(slave, f.data(), f.size()) == static_cast<ssize_t>(f.size());
    ::close(slave);
    return written ? mark : 0;
}

// True once the worker has taken a mark from this call. Each round writes a mark and waits up to
// 200 ms, so a 1 s timeout writes about five marks. The do-while writes at least one, even with a
// zero timeout.
bool SupplySim::Settle(std::chrono::milliseconds timeout) {
    // A purge of the console's output (before each of its writes) drops a mark
    // still in the terminal's hands: then another mark follows. Any mark taken
    // from the first on was written after the call.
    constexpr auto kRemark = std::chrono::milliseconds(200);
    const auto end = std::chrono::steady_clock::now() + timeout;
    std::uint32_t first = 0;
    do {
        const std::uint32_t mark = WriteSettleMark();
        if (mark == 0) {
            return false;
        }
        if (first == 0) {
            first = mark;
        }
        std::unique_lock lock(mutex_);
        // A hang-up ends the wait early, and the result is then false unless the mark had already
        // arrived.
        if (changed_.wait_for(lock, kRemark, [&] { return settled_ >= first || hungUp_; })) {
            return settled_ >= first;
        }
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

// Only command-0 frames carrying the tag count as marks. settled_ only grows, so an older mark
// arriving late cannot lower it.
bool SupplySim::TakeSettleMark(const Frame& f) {
    if (f[2] != 0 || !std::equal(std::begin(kSettleTag), std::end(kSettleTag), f.begin() + 3)) {
        return false;
    }
    std::uint32_t mark = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        mark |= static_cast<std::uint32_t>(f[kSettleSeqAt + i]) << (8 * i);
    }
    std::lock_guard lock(mutex_);
    settled_ = std::max(settled_, mark);
    changed_.notify_all();
    return true;
}

// Each turn checks the stop and hang-up flags under the lock, then blocks in poll until the master
// has data or the eventfd is written.
void SupplySim::Run() {
    std::vector<std::uint8_t> pending;
    std::uint8_t chunk[512];
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                return;
            }
            if (hungUp_) {
                CloseMasterLocked();
                changed_.notify_all();
                return;
            }
        }
        pollfd fds[2] = {{master_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // A wake is drained and the flags are checked again before any read of the master.
        if (fds[1].revents & POLLIN) {
            std::uint64_t v;
            [[maybe_unused]] auto n = ::read(wake_, &v, sizeof v);
            continue;
        }
        // The master is non-blocking, so an empty line gives EAGAIN instead of blocking.
        const ssize_t n = ::read(master_, chunk, sizeof chunk);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
            // Cannot happen while the slave is held open; do not spin if it does.
            ::poll(nullptr, 0, 10);
            continue;
        }
        pending.insert(pending.end(), chunk, chunk + n);
        // Frames start at 0xAA and end with a good sum; anything else is skipped.
        for (;;) {
            // Bytes before the next start byte are dropped. On a bad sum only that start byte
            // goes, so a real frame beginning inside the rejected bytes is still found.
            const auto start = std::find(pending.begin(), pending.end(), kStart);
            pending.erase(pending.begin(), start);
            if (pending.size() < kFrameLength) {
                break;
            }
            if (Checksum(pending.data()) != pending[kFrameLength - 1]) {
                pending.erase(pending.begin());
                continue;
            }
            Frame f;
            std::copy_n(pending.begin(), kFrameLength, f.begin());
            pending.erase(pending.begin(), pending.begin() + kFrameLength);
            // Settle marks never reach Handle: they are neither logged nor answered.
            if (!TakeSettleMark(f)) {
                Handle(f);
            }
        }
    }
}

// Every valid frame is logged, including frames for other addresses. The reply is built under the
// lock but written after it is released.
void SupplySim::Handle(const Frame& f) {
    std::vector<std::uint8_t> out;
    {
        std::lock_guard lock(mutex_);
        // At kFramesKept entries, the oldest half goes: from 100000, the newest 50000 are kept
        // before the new frame is appended.
        if (frames_.size() >= kFramesKept) {
            frames_.erase(frames_.begin(), frames_.begin() + kFramesKept / 2);
        }
        frames_.push_back({std::chrono::steady_clock::now(), f});
        changed_.notify_all();
        const std::uint8_t address = f[1];
        const auto addressed = supplies_.find(address);
        if (addressed == supplies_.end()) {
            return;  // another supply's frame, or nobody's
        }
        State& state = addressed->second;
        switch (f[2]) {
            case kSetValues:
                state.curSetMa = Le16(f, 3);
                state.volLimitMv = Le32(f, 5);
                state.powLimit10mW = Le16(f, 9);
                state.volSetMv = Le32(f, 11);
                return;
            // Bit 0x02 selects PC control, and only then does bit 0x01 switch the output: 0x02
            // turns it off, 0x03 on, and 0x00 leaves it on.
            case kSetMode:
                state.mode = f[3];
                state.pcControl = (f[3] & 0x02) != 0;
                state.outputOn = !state.pcControl || (f[3] & 0x01) != 0;
                return;
            case kPoll:
                break;
            default:
                return;
        }
        Frame reply = ReplyFrame(address, Compute(state));
        // Silent returns before replies_ is counted, so replies_ counts only replies actually
        // sent.
        switch (fault_) {
            case Fault::Silent:
                return;
            case Fault::Noise:
                out.resize(kFrameLength);
                for (auto& b : out) {
                    b = NextNoise();
                }
                break;
            case Fault::RandomPayload:
                // The start, address and command bytes are kept and the check byte is recomputed,
                // so these frames pass the framing checks.
                for (std::size_t i = 3; i < kFrameLength - 1; ++i) {
                    reply[i] = NextNoise();
                }
                reply[kFrameLength - 1] = Checksum(reply.data());
                out.assign(reply.begin(), reply.end());
                break;
            case Fault::BadChecksum:
                // Flipping bits of byte 25 makes the check byte wrong while the rest of the frame
                // stays correct.
                reply[25] ^= 0x5A;
                out.assign(reply.begin(), reply.end());
                break;
            case Fault::WrongAddress:
                // The cast wraps 255 to 0.
                reply = ReplyFrame(static_cast<std::uint8_t>(address + 1), Compute(state));
                out.assign(reply.begin(), reply.end());
                break;
            case Fault::None:
                out.assign(reply.begin(), reply.end());
                break;
        }
        ++replies_;
    }
    // Outside the lock, so WriteAll's waits for room do not hold up other callers.
    WriteAll(out.data(), out.size());
}

// A linear congruential step on noiseSeed_, returning bits 16–23 of the new value; the same seed
// gives the same bytes.
std::uint8_t SupplySim::NextNoise() {
    noiseSeed_ = noiseSeed_ * 1103515245u + 12345u;
    return static_cast<std::uint8_t>(noiseSeed_ >> 16);
}

// Handles partial writes and EAGAIN by waiting up to 100 ms for room before retrying; any other
// error drops the rest of the reply.
void SupplySim::WriteAll(const std::uint8_t* bytes, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(master_, bytes, n);
        if (w < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                pollfd p{master_, POLLOUT, 0};
                ::poll(&p, 1, 100);
                continue;
            }
            return;
        }
        bytes += w;
        n -= static_cast<std::size_t>(w);
    }
}

}  // namespace supply_sim
