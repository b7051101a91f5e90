// The library's own order frames, automatic off orders and address polling through the exports:
// the real libportix.so on a host thread, its port on a pseudo-terminal, on the virtual clock.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "link_host.h"
#include "platform/clock.h"
#include "pty_peer.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using link_host::MakeFrame;

constexpr int kPort = 1;
constexpr int kPollCurrentAddress = 0xff0000;
constexpr plat::DWORD kStartTick = 1000;

Bytes Order(std::uint8_t address, std::uint8_t command, std::uint8_t data) {
    return MakeFrame(address, 0x13, {command, data});
}
Bytes Off(std::uint8_t address) {
    return Order(address, 0xFF, 0);
}
Bytes Poll(std::uint8_t address) {
    return MakeFrame(address, 9);
}
// Five leading bytes, zeros, and the check byte as written down.
Bytes Golden(Bytes head, std::uint8_t check) {
    head.resize(26, 0);
    head[25] = check;
    return head;
}
std::vector<Bytes> Repeat(const Bytes& frame, int times) {
    return std::vector<Bytes>(static_cast<std::size_t>(times), frame);
}
std::vector<Bytes>& operator+=(std::vector<Bytes>& a, const std::vector<Bytes>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A frame the library wrote, with the virtual time since the link was set up.
struct Seen {
    plat::DWORD at = 0;
    Bytes frame;
    bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& seen, std::ostream* out) {
    *out << "{" << seen.at << " ms: " << ::testing::PrintToString(seen.frame) << "}";
}

// One loaded library whose COM1 is a pseudo-terminal, opened, with the clock started at
// `startTick`.
//
// Every write is seen as it happens: before each call or clock step the assembler is left
// holding a lone start byte, and any write drops it, so a step after which it is gone wrote a
// frame, the one now stored. A device answers each frame at once (no resends), and the line
// must have carried it before anything else happens, because the port keeps only one frame
// waiting to be written.
class OrderLink {
public:
    explicit OrderLink(plat::DWORD startTick = kStartTick) : start_(startTick) {
        plat::virtual_clock::Use(startTick);
        ports_.Link(kPort, peer_.SlavePath());
        EXPECT_TRUE(host_.loaded()) << host_.loadError();
        EXPECT_EQ(Open(), 1);
    }
    ~OrderLink() {
        host_.Unload();
        plat::virtual_clock::UseReal();
    }

    int Open() {
        const int opened = host_.Run([&] { return host_.x().OpenComm(kPort, 9600, 0, 8, 1); });
        open_ = opened == 1;
        return opened;
    }
    void Close() {
        host_.Run([&] { host_.x().CloseComm(); });
        open_ = false;
    }
    // sendorderframe(type): the frame it wrote, if any.
    std::optional<Bytes> Send(int type) {
        return host_.Run([&] { return Watch([&] { host_.x().sendorderframe(type, 0.0f); }); });
    }
    void SetMax(int highest) {
        host_.Run([&] { host_.x().setplccountmax(highest); });
    }
    void Exclude(std::vector<int> addresses, int count) {
        host_.Run([&] { host_.x().setrengqplcs(0, count, addresses.data()); });
    }
    void WriteHostFrame(const Bytes& frame) {
        host_.Run([&] {
            Watch([&] { host_.x().WriteBuffToPort(frame.data(), static_cast<int>(frame.size())); });
        });
    }
    // The library's stored frame, the one a resend repeats.
    Bytes Stored() {
        return host_.Run([&] { return StoredHere(); });
    }
    // Virtual milliseconds since the link was set up.
    plat::DWORD Now() const { return plat::GetTickCount() - start_; }

    // Moves the clock `ms` forward in steps of `step`: every frame written meanwhile.
    std::vector<Seen> Advance(plat::DWORD ms, plat::DWORD step = 100) {
        std::vector<Seen> seen;
        StartWatching();
        host_.Advance(ms, step, [&] {
            if (auto frame = Written()) {
                seen.push_back({Now(), std::move(*frame)});
            }
            StartWatching();
        });
        return seen;
    }

    // The frames the line carried since the last call; they must be those written while the
    // link was open, in order.
    std::vector<Bytes> Wire() {
        const Bytes got = peer_.Received();
        peer_.ClearReceived();
        Bytes expected;
        for (const auto& frame : sent_) {
            expected.insert(expected.end(), frame.begin(), frame.end());
        }
        EXPECT_EQ(got, expected) << "the line carried other bytes than the frames written";
        return std::exchange(sent_, {});
    }

private:
    std::optional<Bytes> Watch(const std::function<void()>& action) {
        StartWatching();
        action();
        return Written();
    }
    void StartWatching() {
        static constexpr std::uint8_t kStart = 0xAA;
        host_.x().ClearDebugDataBuff();
        host_.x().debugrxchar(&kStart, 1);
    }
    std::optional<Bytes> Written() {
        std::uint8_t buffer[128] = {};
        int length = 0;
        if (host_.x().GetDebugDataBuff(1, buffer, &length) != 0) {
            return std::nullopt;
        }
        Bytes frame = StoredHere();
        if (open_) {
            sent_.push_back(frame);
            std::size_t total = 0;
            for (const auto& f : sent_) {
                total += f.size();
            }
            EXPECT_TRUE(peer_.WaitForReceived(total, 5s))
                << "a frame written never reached the line";
        }
        Answer();
        return frame;
    }
    Bytes StoredHere() {
        std::uint8_t buffer[128] = {};
        int length = 0;
        const int n = host_.x().GetDebugDataBuff(0, buffer, &length);
        return Bytes(buffer, buffer + n);
    }
    // A device's reply, fed to the assembler: ends reply supervision.
    void Answer() {
        const Bytes reply = MakeFrame(1, 0x13, {0x5A});
        host_.x().ClearDebugDataBuff();
        host_.x().debugrxchar(reply.data(), static_cast<int>(reply.size()));
    }

    plat::DWORD start_;
    bool open_ = false;
    std::vector<Bytes> sent_;  // written while open, since the last Wire()
    pty_peer::PtyPeer peer_;
    pty_peer::PortsFolder ports_;
    link_host::LinkHost host_;
};

// Frames in a row that are alike, as (first time, frame, how many).
struct Streak {
    plat::DWORD at = 0;
    Bytes frame;
    int count = 0;
    bool operator==(const Streak&) const = default;
};

void PrintTo(const Streak& run, std::ostream* out) {
    *out << "{" << run.at << " ms: " << ::testing::PrintToString(run.frame) << " x" << run.count
         << "}";
}

std::vector<Streak> Streaks(const std::vector<Seen>& seen) {
    std::vector<Streak> runs;
    for (const auto& s : seen) {
        if (runs.empty() || runs.back().frame != s.frame) {
            runs.push_back({s.at, s.frame, 0});
        }
        ++runs.back().count;
    }
    return runs;
}

// ---- order frames -------------------------------------------------------------------------

TEST(OrderFrames, GoldenFramesOverTheHostsLastFrame) {
    OrderLink link;
    // A longer frame of the host's, full of other bytes, is in the store before each order.
    Bytes hostFrame(40, 0x55);
    hostFrame[0] = 0xAA;
    struct Case {
        int type;
        Bytes frame;
    };
    const std::vector<Case> cases = {
        {1, Golden({0xAA, 0x01, 0x13, 0xFF, 0x01}, 0xBE)},
        {kPollCurrentAddress, Golden({0xAA, 0x01, 0x09, 0x00, 0x00}, 0xB4)},
        {0x1234, Golden({0xAA, 0x01, 0x13, 0x12, 0x34}, 0x04)},
        {13, Golden({0xAA, 0x01, 0x13, 0x08, 0x08}, 0xCE)},
    };
    std::vector<Bytes> expectedWire;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        link.WriteHostFrame(hostFrame);
        EXPECT_EQ(link.Send(c.type), c.frame);
        EXPECT_EQ(link.Stored(), c.frame);
        expectedWire.push_back(hostFrame);
        expectedWire.push_back(c.frame);
    }
    EXPECT_EQ(link.Wire(), expectedWire);
}

// Every kind of type code in one run; 28 to 31 move the address of the orders after them.
TEST(OrderFrames, TypeTable) {
    struct Case {
        int type;
        std::optional<Bytes> frame;  // none: nothing is written
    };
    std::vector<Case> cases = {
        {1, Order(1, 0xFF, 1)},
        {2, Order(1, 15, 0)},
        {3, Order(1, 2, 0)},
        {4, Order(1, 2, 2)},
        {5, Order(1, 28, 0)},
        {6, Order(1, 28, 4)},
        {7, Order(1, 28, 8)},
        {8, Order(1, 28, 16)},
        {9, std::nullopt},
        {18, Order(1, 0, 0)},
        {19, Order(1, 0, 0)},
        {0, Order(1, 0, 0)},
        {-5, Order(1, 0, 0)},
        {INT_MIN, Order(1, 0, 0)},
        {32, Order(1, 0, 0)},
        {255, Order(1, 0, 0)},
        {256, Order(1, 1, 0)},
        {0x1234, Order(1, 0x12, 0x34)},
        {0xFFFF, Order(1, 0xFF, 0xFF)},
        {0x7FFFFFFF, Order(1, 0xFF, 0xFF)},
        {0xff0001, Order(1, 0x00, 0x01)},
        {kPollCurrentAddress, Poll(1)},
        {29, std::nullopt},
        {1, Order(2, 0xFF, 1)},
        {30, std::nullopt},
        {kPollCurrentAddress, Poll(3)},
        {31, std::nullopt},
        {6, Order(4, 28, 4)},
        {28, std::nullopt},
        {3, Order(1, 2, 0)},
    };
    for (int bit = 0; bit < 8; ++bit) {
        const auto value = static_cast<std::uint8_t>(1 << bit);
        cases.push_back({10 + bit, Order(1, value, value)});
        cases.push_back({20 + bit, Order(1, value, 0)});
    }

    OrderLink link;
    std::vector<Bytes> written;
    for (const auto& c : cases) {
        const auto frame = link.Send(c.type);
        EXPECT_EQ(frame, c.frame) << "type " << c.type;
        if (frame) {
            written.push_back(*frame);
        }
    }
    EXPECT_EQ(link.Wire(), written);
}

// ---- automatic off order ------------------------------------------------------------------

// A lone order gets its off order 505 s later. The scan ticks once more 5 s after that and
// stops: an order before that tick keeps the running scan's beat, one after it starts afresh.
TEST(AutoOff, LoneOrderAndTheTickAfterTheLastOffOrder) {
    const Bytes off = Golden({0xAA, 0x01, 0x13, 0xFF, 0x00}, 0xBD);
    struct Case {
        plat::DWORD pause;       // after the first off order
        plat::DWORD secondWait;  // from the second order to its off order
    };
    for (const Case c : {Case{2000, 503000}, Case{7000, 505000}}) {
        SCOPED_TRACE(c.pause);
        OrderLink link;
        link.Send(1);
        EXPECT_EQ(link.Advance(505000), (std::vector<Seen>{{505000, off}}));
        EXPECT_TRUE(link.Advance(c.pause).empty());
        const plat::DWORD second = link.Now();
        link.Send(1);
        EXPECT_EQ(link.Advance(520000), (std::vector<Seen>{{second + c.secondWait, off}}));
        EXPECT_EQ(link.Wire(),
                  (std::vector<Bytes>{Order(1, 0xFF, 1), off, Order(1, 0xFF, 1), off}));
    }
}

TEST(AutoOff, WhoGetsTheOffOrder) {
    std::vector<int> manyNines(300, 9);
    manyNines[255] = 1;  // past the 255 that are kept
    struct Case {
        const char* name;
        std::function<void(OrderLink&)> setUp;
        std::vector<Seen> offs;  // at: ms since the link was set up
    };
    const std::vector<Case> cases = {
        {"type 4 (data 2)", [](OrderLink& l) { l.Send(4); }, {{505000, Off(1)}}},
        {"type 17 (data 128)", [](OrderLink& l) { l.Send(17); }, {{505000, Off(1)}}},
        {"composed, data 0x34", [](OrderLink& l) { l.Send(0x1234); }, {{505000, Off(1)}}},
        {"composed, data 0", [](OrderLink& l) { l.Send(0x1200); }, {}},
        {"type 20 (data 0)", [](OrderLink& l) { l.Send(20); }, {}},
        {"an order with data 0 clears the stamp",
         [](OrderLink& l) {
             l.Send(1);
             l.Send(5);
         },
         {}},
        {"address 4 never",
         [](OrderLink& l) {
             l.Send(31);
             l.Send(1);
         },
         {}},
        {"type 2 stops the scan for every address",
         [](OrderLink& l) {
             l.Send(1);
             l.Send(30);
             l.Send(2);
         },
         {}},
        {"type 3 stops the scan for every address",
         [](OrderLink& l) {
             l.Send(1);
             l.Send(30);
             l.Send(3);
         },
         {}},
        {"stamps left by type 2 go with the next scan",
         [](OrderLink& l) {
             l.Send(1);
             l.Send(30);
             l.Send(2);
             l.Advance(10000);
             l.Send(29);
             l.Send(1);
         },
         {{505000, Off(1)}, {515000, Off(2)}}},
        {"an open clears the stamps",
         [](OrderLink& l) {
             l.Send(1);
             EXPECT_EQ(l.Open(), 1);
         },
         {}},
        {"excluded address 1",
         [](OrderLink& l) {
             l.Exclude({1}, 1);
             l.Send(1);
             l.Send(29);
             l.Send(1);
         },
         {{505000, Off(2)}}},
        {"excluded second of two",
         [](OrderLink& l) {
             l.Exclude({7, 2}, 2);
             l.Send(1);
             l.Send(29);
             l.Send(1);
         },
         {{505000, Off(1)}}},
        {"count 0 excludes nothing",
         [](OrderLink& l) {
             l.Exclude({1}, 0);
             l.Send(1);
         },
         {{505000, Off(1)}}},
        {"negative count excludes nothing",
         [](OrderLink& l) {
             l.Exclude({1}, -1);
             l.Send(1);
         },
         {{505000, Off(1)}}},
        {"only the first 255 count",
         [&](OrderLink& l) {
             l.Exclude(manyNines, 300);
             l.Send(1);
         },
         {{505000, Off(1)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OrderLink link;
        c.setUp(link);
        EXPECT_EQ(link.Advance(530000 - link.Now()), c.offs);
        link.Wire();
    }
}

// Supplies whose off orders fall due in one tick each get theirs on the line, one per tick in
// address order: the port keeps a single frame waiting, so two handed over at once would leave
// only the last. The scan stops one tick after the last off order.
TEST(AutoOff, SuppliesDueInOneTickEachGetTheirOffOrder) {
    const Bytes off1 = Golden({0xAA, 0x01, 0x13, 0xFF, 0x00}, 0xBD);
    const Bytes off2 = Golden({0xAA, 0x02, 0x13, 0xFF, 0x00}, 0xBE);
    const Bytes off3 = Golden({0xAA, 0x03, 0x13, 0xFF, 0x00}, 0xBF);
    struct Case {
        const char* name;
        std::vector<int> addresses;  // each gets type 1, in this order
        plat::DWORD gap;             // between two orders
        std::vector<Seen> offs;
    };
    const std::vector<Case> cases = {
        {"one", {1}, 0, {{505000, off1}}},
        {"two at once", {1, 2}, 0, {{505000, off1}, {510000, off2}}},
        {"two, 1 s apart", {1, 2}, 1000, {{505000, off1}, {510000, off2}}},
        {"three at once, from the highest address",
         {3, 2, 1},
         0,
         {{505000, off1}, {510000, off2}, {515000, off3}}},
        {"three, address 4 among them",
         {4, 2, 3, 1},
         0,
         {{505000, off1}, {510000, off2}, {515000, off3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OrderLink link;
        for (const int address : c.addresses) {
            if (address != c.addresses.front()) {
                link.Advance(c.gap);
            }
            link.Send(27 + address);  // types 28 to 31 select addresses 1 to 4
            link.Send(1);
        }
        link.Wire();
        EXPECT_EQ(link.Advance(530000 - link.Now()), c.offs);
        std::vector<Bytes> offs;
        for (const Seen& s : c.offs) {
            offs.push_back(s.frame);
        }
        EXPECT_EQ(link.Wire(), offs);
        // The scan has stopped: a new order starts it afresh, its off order 505 s later.
        const plat::DWORD again = link.Now();
        link.Send(28);
        link.Send(1);
        EXPECT_EQ(link.Advance(510000), (std::vector<Seen>{{again + 505000, off1}}));
        link.Wire();
    }
}

// Own polling started right after the order falls due with the scan: the off order goes, and
// the polls go on 500 ms after it.
TEST(AutoOff, OffOrderDueWithAPoll) {
    OrderLink link;
    link.Send(1);
    link.Send(9);
    link.Advance(504900);
    link.Wire();
    std::vector<Seen> expected = {{505000, Off(1)}};
    for (plat::DWORD at = 505500; at <= 506500; at += 500) {
        expected.push_back({at, Poll(1)});
    }
    EXPECT_EQ(link.Advance(1600), expected);
    EXPECT_EQ(link.Wire(), (std::vector<Bytes>{Off(1), Poll(1), Poll(1), Poll(1)}));
}

// An excluded address neither counts nor is touched: the scan stops at its first tick, and
// the stamp is still there when a later order starts the scan again.
TEST(AutoOff, ExcludedAddressKeepsItsStampAndStopsTheScan) {
    OrderLink link;
    link.Exclude({1}, 1);
    link.Send(1);
    EXPECT_TRUE(link.Advance(7000).empty());
    link.Exclude({}, 0);
    link.Send(29);
    link.Send(1);
    // Started afresh at 7 s; a scan still running would have sent address 1's at 505 s.
    EXPECT_EQ(link.Advance(520000), (std::vector<Seen>{{502000, Off(1)}, {512000, Off(2)}}));
}

// The stamp counts whatever the tick count reads: 0, past 2^31 (24.8 days of uptime) or
// wrapping past 2^32 on the way.
TEST(AutoOff, AnyTickCount) {
    for (const plat::DWORD start : {0u, 0x7FFFFFFFu, 0x80000000u, 0xFFF00000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(start);
        OrderLink link(start);
        link.Send(1);
        EXPECT_EQ(link.Advance(520000), (std::vector<Seen>{{505000, Off(1)}}));
        EXPECT_EQ(link.Wire(), (std::vector<Bytes>{Order(1, 0xFF, 1), Off(1)}));
    }
}

// Orders to address 1 every 3 s for ten minutes do not starve the scan: address 2, ordered
// once at the start, gets its off order on time, and address 1 after its last order.
TEST(AutoOff, OrdersEveryThreeSecondsDoNotStarveTheScan) {
    OrderLink link;
    link.Send(29);
    link.Send(1);
    link.Send(28);
    std::vector<Seen> offs;
    plat::DWORD last = 0;
    for (int i = 0; i < 200; ++i) {
        last = link.Now();
        link.Send(1);
        const auto more = link.Advance(3000);
        offs.insert(offs.end(), more.begin(), more.end());
    }
    const auto more = link.Advance(520000);
    offs.insert(offs.end(), more.begin(), more.end());
    // The scan keeps the beat it started with: first tick at least 501 s after the last order.
    EXPECT_EQ(offs, (std::vector<Seen>{{505000, Off(2)}, {last + 503000, Off(1)}}));
}

// ---- own polling --------------------------------------------------------------------------

TEST(OwnPolling, ElevenPollsEachAfterTenToTheFirst) {
    OrderLink link;
    link.SetMax(3);
    EXPECT_EQ(link.Send(9), std::nullopt);
    const auto polls = link.Advance(22500);
    EXPECT_EQ(Streaks(polls), (std::vector<Streak>{{500, Poll(1), 10},
                                                   {5500, Poll(2), 11},
                                                   {11000, Poll(3), 11},
                                                   {16500, Poll(1), 11},
                                                   {22000, Poll(2), 2}}));
    for (std::size_t i = 1; i < polls.size(); ++i) {
        EXPECT_EQ(polls[i].at - polls[i - 1].at, 500u) << "poll " << i;
    }
    EXPECT_EQ(link.Wire().size(), polls.size());
}

// The highest address as given: 0 or less behaves as 1, above 255 as 255.
TEST(OwnPolling, HighestAddress) {
    struct Case {
        int highest;
        int effective;
    };
    for (const Case c : {Case{1, 1}, Case{0, 1}, Case{-3, 1}, Case{255, 255}, Case{300, 255}}) {
        SCOPED_TRACE(c.highest);
        OrderLink link;
        link.SetMax(c.highest);
        link.Send(9);
        const auto lastStart = 5500u * static_cast<plat::DWORD>(c.effective);
        std::vector<Streak> expected;
        if (c.effective == 1) {
            expected = {{500, Poll(1), 13}};
        } else {
            expected = {{500, Poll(1), 10}};
            for (int address = 2; address <= c.effective; ++address) {
                expected.push_back({5500u * static_cast<plat::DWORD>(address - 1),
                                    Poll(static_cast<std::uint8_t>(address)), 11});
            }
            expected.push_back({lastStart, Poll(1), 3});
        }
        EXPECT_EQ(Streaks(link.Advance(lastStart + 1000, 500)), expected);
        link.Wire();
    }
}

// Any other order stops the polling; type 9 starts it again where it stopped.
TEST(OwnPolling, StopsAndResumesWhereItStopped) {
    OrderLink link;
    link.SetMax(3);
    link.Send(9);
    EXPECT_EQ(Streaks(link.Advance(7500)),
              (std::vector<Streak>{{500, Poll(1), 10}, {5500, Poll(2), 5}}));
    EXPECT_EQ(link.Send(kPollCurrentAddress), Poll(1));
    EXPECT_TRUE(link.Advance(5000).empty());
    link.Send(9);
    EXPECT_EQ(Streaks(link.Advance(5500)),
              (std::vector<Streak>{{13000, Poll(2), 6}, {16000, Poll(3), 5}}));
    link.Wire();
}

// A close stops neither the polling nor the scan: their frames are written to no line, and the
// polling goes on on the line once the link is open again.
TEST(OwnPolling, ClosedLinkDropsFramesButStopsNothing) {
    OrderLink link;
    link.SetMax(3);
    link.Send(1);
    link.Send(9);
    EXPECT_EQ(link.Advance(4000).size(), 8u);
    link.Close();
    EXPECT_EQ(Streaks(link.Advance(2000)),
              (std::vector<Streak>{{4500, Poll(1), 2}, {5500, Poll(2), 2}}));
    EXPECT_EQ(link.Send(kPollCurrentAddress), Poll(1));  // stops the polling, not the scan
    EXPECT_EQ(link.Advance(505000), (std::vector<Seen>{{505000, Off(1)}}));
    link.Send(9);
    EXPECT_EQ(link.Advance(1000).size(), 2u);

    std::vector<Bytes> whileOpen = {Order(1, 0xFF, 1)};
    whileOpen += Repeat(Poll(1), 8);
    EXPECT_EQ(link.Wire(), whileOpen);
    EXPECT_EQ(link.Open(), 1);
    EXPECT_EQ(Streaks(link.Advance(1000)), (std::vector<Streak>{{512500, Poll(2), 2}}));
    EXPECT_EQ(link.Wire(), Repeat(Poll(2), 2));
}

}  // namespace
