#include "supply_sim.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace supply_sim {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

Frame Command(std::uint8_t address, std::uint8_t command, std::uint16_t field3,
              std::uint32_t field5, std::uint16_t field9, std::uint32_t field11) {
    Frame f{};
    f[0] = 0xAA;
    f[1] = address;
    f[2] = command;
    f[3] = field3 & 0xFF;
    f[4] = field3 >> 8;
    for (int i = 0; i < 4; ++i) {
        f[5 + i] = static_cast<std::uint8_t>(field5 >> (8 * i));
        f[11 + i] = static_cast<std::uint8_t>(field11 >> (8 * i));
    }
    f[9] = field9 & 0xFF;
    f[10] = field9 >> 8;
    f[25] = Checksum(f.data());
    return f;
}

Frame Poll(std::uint8_t address) {
    return Command(address, 0x81, 0, 0, 0, 0);
}

// The console's end of the line: the slave opened through the port link.
class Line {
public:
    explicit Line(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios tio{};
        if (fd_ >= 0 && ::tcgetattr(fd_, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(fd_, TCSANOW, &tio);
        }
    }
    ~Line() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    bool Open() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    void Write(const Frame& f) { ASSERT_EQ(::write(fd_, f.data(), f.size()), 26); }
    // Reads `n` bytes; fewer when the line stays quiet for 2 s or fails.
    std::vector<std::uint8_t> Read(std::size_t n) {
        std::vector<std::uint8_t> got;
        while (got.size() < n) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) {
                break;
            }
            std::uint8_t buf[64];
            const ssize_t r = ::read(fd_, buf, std::min(sizeof buf, n - got.size()));
            if (r <= 0) {
                break;
            }
            got.insert(got.end(), buf, buf + r);
        }
        return got;
    }
    Frame ReadFrame() {
        const auto bytes = Read(26);
        Frame f{};
        EXPECT_EQ(bytes.size(), 26u);
        std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), 26), f.begin());
        return f;
    }

private:
    int fd_ = -1;
};

class SupplySimTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/supply_sim_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        link_ = dir_ + "/COM1";
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string dir_;
    std::string link_;
};

TEST(SupplySimModel, ConstantVoltageThenConstantCurrent) {
    struct Row {
        const char* what;
        State s;
        Reading expected;
    };
    auto state = [](std::uint8_t mode, std::uint32_t mv, std::uint16_t ma, double ohms,
                    std::uint16_t powLimit) {
        State s;
        s.mode = mode;
        s.pcControl = (mode & 2) != 0;
        s.outputOn = !s.pcControl || (mode & 1) != 0;
        s.volSetMv = mv;
        s.curSetMa = ma;
        s.loadOhms = ohms;
        s.powLimit10mW = powLimit;
        return s;
    };
    const Row rows[] = {
        {"front panel, CV", state(0, 12000, 2000, 10, 0), {1200, 12000, 1440, 0x01}},
        {"PC on, CC", state(3, 12000, 1000, 10, 0), {1000, 10000, 1000, 0x0B}},
        {"PC off", state(2, 12000, 2000, 10, 0), {0, 0, 0, 0x08}},
        {"short circuit", state(0, 5000, 1500, 0, 0), {1500, 0, 0, 0x03}},
        {"power limit", state(3, 12000, 2000, 10, 1000), {1200, 12000, 1440, 0x0D}},
    };
    for (const Row& r : rows) {
        const Reading got = Compute(r.s);
        EXPECT_EQ(got.currentMa, r.expected.currentMa) << r.what;
        EXPECT_EQ(got.voltageMv, r.expected.voltageMv) << r.what;
        EXPECT_EQ(got.power10mW, r.expected.power10mW) << r.what;
        EXPECT_EQ(got.status, r.expected.status) << r.what;
    }
}

TEST_F(SupplySimTest, AnswersPollsAndTakesCommands) {
    SupplySim sim({link_, 5, 10.0, 12000, 2000});
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    EXPECT_EQ(fs::read_symlink(link_).string(), sim.SlavePath());
    Line line(link_);
    ASSERT_TRUE(line.Open());

    line.Write(Poll(5));
    EXPECT_EQ(line.ReadFrame(), ReplyFrame(5, {1200, 12000, 1440, 0x01}));

    // Set-values: 500 mA, limit 30 V, 40 W, 9 V; then PC control, output on.
    line.Write(Command(5, 0x80, 500, 30000, 4000, 9000));
    line.Write(Command(5, 0x82, 3, 30000, 4000, 9000));
    line.Write(Poll(4));  // another supply's poll: not answered
    line.Write(Poll(5));
    EXPECT_EQ(line.ReadFrame(), ReplyFrame(5, {500, 5000, 250, 0x0B}));
    const State s = sim.CurrentState();
    EXPECT_EQ(s.volSetMv, 9000u);
    EXPECT_EQ(s.curSetMa, 500);
    EXPECT_EQ(s.volLimitMv, 30000u);
    EXPECT_EQ(s.powLimit10mW, 4000);
    EXPECT_EQ(s.mode, 3);
    EXPECT_EQ(sim.Frames().size(), 5u);
    EXPECT_EQ(sim.RepliesSent(), 2u);
}

// Two supplies on one line: each answers its own polls with the values of
// its own load and setpoints and takes only its own commands; a poll to an
// address nobody holds stays unanswered. Replies come back in the order of
// the polls, so an answer to the third address would be read in place of
// the next one.
TEST_F(SupplySimTest, BusAnswersEachAddressWithItsOwnSupply) {
    Options options{link_, 0, 10.0};
    options.more.push_back({1, 20.0});
    SupplySim sim(options);
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    Line line(link_);
    ASSERT_TRUE(line.Open());

    line.Write(Poll(2));
    line.Write(Poll(0));
    EXPECT_EQ(line.ReadFrame(), ReplyFrame(0, {1200, 12000, 1440, 0x01}));
    line.Write(Poll(1));
    EXPECT_EQ(line.ReadFrame(), ReplyFrame(1, {600, 12000, 720, 0x01}));

    // 9 V and PC control, output on, for address 1 only.
    line.Write(Command(1, 0x80, 500, 30000, 4000, 9000));
    line.Write(Command(1, 0x82, 3, 30000, 4000, 9000));
    line.Write(Command(2, 0x80, 100, 30000, 4000, 1000));
    line.Write(Poll(2));
    line.Write(Poll(1));
    EXPECT_EQ(line.ReadFrame(), ReplyFrame(1, {450, 9000, 405, 0x09}));
    line.Write(Poll(0));
    EXPECT_EQ(line.ReadFrame(), ReplyFrame(0, {1200, 12000, 1440, 0x01}));

    sim.SetLoadOhms(0, 5.0);
    line.Write(Poll(0));
    EXPECT_EQ(line.ReadFrame(), ReplyFrame(0, {2000, 10000, 2000, 0x03}));

    EXPECT_EQ(sim.CurrentState(0).volSetMv, 12000u);
    EXPECT_EQ(sim.CurrentState(0).mode, 0);
    EXPECT_EQ(sim.CurrentState(1).volSetMv, 9000u);
    EXPECT_EQ(sim.CurrentState(1).mode, 3);
    EXPECT_EQ(sim.CurrentState(1).loadOhms, 20.0);
    ASSERT_TRUE(sim.Settle(5s));
    EXPECT_EQ(sim.Frames().size(), 10u);
    EXPECT_EQ(sim.RepliesSent(), 5u);
}

TEST_F(SupplySimTest, SkipsGarbageBetweenFrames) {
    SupplySim sim({link_, 0});
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    Line line(link_);
    Frame bad = Poll(0);
    bad[25] ^= 1;
    line.Write(bad);
    line.Write(Poll(0));
    EXPECT_EQ(line.ReadFrame(), ReplyFrame(0, Compute(sim.CurrentState())));
    EXPECT_EQ(sim.RepliesSent(), 1u);
}

TEST_F(SupplySimTest, Faults) {
    SupplySim sim({link_, 9});
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    Line line(link_);
    const Frame good = ReplyFrame(9, Compute(sim.CurrentState()));

    // Silent: the poll is read but the next bytes on the line are the next reply.
    sim.SetFault(Fault::Silent);
    line.Write(Poll(9));
    ASSERT_TRUE(sim.WaitFor([](const auto& f) { return f.size() == 1; }, 5s));
    sim.SetFault(Fault::None);
    line.Write(Poll(9));
    EXPECT_EQ(line.ReadFrame(), good);

    sim.SetFault(Fault::BadChecksum);
    line.Write(Poll(9));
    Frame f = line.ReadFrame();
    EXPECT_NE(f[25], Checksum(f.data()));
    EXPECT_TRUE(std::equal(f.begin(), f.begin() + 25, good.begin()));

    sim.SetFault(Fault::WrongAddress);
    line.Write(Poll(9));
    f = line.ReadFrame();
    EXPECT_EQ(f[1], 10);
    EXPECT_EQ(f[25], Checksum(f.data()));

    sim.SetFault(Fault::Noise);
    line.Write(Poll(9));
    EXPECT_NE(line.ReadFrame(), good);

    // Well formed, so the console takes it, with values nobody set.
    sim.SetFault(Fault::RandomPayload);
    line.Write(Poll(9));
    f = line.ReadFrame();
    EXPECT_TRUE(std::equal(f.begin(), f.begin() + 3, good.begin()));
    EXPECT_EQ(f[25], Checksum(f.data()));
    EXPECT_FALSE(std::equal(f.begin() + 3, f.begin() + 25, good.begin() + 3));
}

// Everything the console wrote before it closed its end is counted once
// Settle returns, and the mark itself is neither a frame nor a command.
TEST_F(SupplySimTest, SettleTakesAllBytesWrittenBefore) {
    SupplySim sim({link_, 2});
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    constexpr std::size_t kSent = 100;
    {
        Line line(link_);
        for (std::size_t i = 0; i < kSent; ++i) {
            line.Write(Command(2, 0x82, 3, 0, 0, 0));
        }
    }
    ASSERT_TRUE(sim.Settle(5s));
    EXPECT_EQ(sim.Frames().size(), kSent);
    ASSERT_TRUE(sim.Settle(5s));
    EXPECT_EQ(sim.Frames().size(), kSent);
    EXPECT_EQ(sim.CurrentState().mode, 3);

    sim.HangUp();
    EXPECT_FALSE(sim.Settle(5s));
}

TEST_F(SupplySimTest, HangUpAndTakeOver) {
    auto first = std::make_unique<SupplySim>(Options{link_, 1});
    ASSERT_TRUE(first->Ok()) << first->Error();
    {
        Line line(link_);
        first->HangUp();
        // A hung-up terminal reads end-of-file and refuses writes.
        EXPECT_TRUE(line.Read(1).empty());
        const Frame poll = Poll(1);
        EXPECT_EQ(::write(line.Fd(), poll.data(), poll.size()), -1);
        EXPECT_EQ(errno, EIO);
    }
    // Once nobody holds it, the terminal's number may be given out again.

    // A new supply takes the port name over; the old one leaves it alone.
    SupplySim second({link_, 1});
    ASSERT_TRUE(second.Ok()) << second.Error();
    first.reset();
    EXPECT_EQ(fs::read_symlink(link_).string(), second.SlavePath());
    Line again(link_);
    again.Write(Poll(1));
    EXPECT_EQ(again.ReadFrame()[2], 0x81);
}

}  // namespace
}  // namespace supply_sim
