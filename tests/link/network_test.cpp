// The network link of the real libportix.so against a converter stand-in on 127.A.B.N:4196,
// on the real clock: automatic connection, connect and loss notices, frames both ways, close,
// and the paced retries. Every test uses its own N, so the tests run side by side.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "converter_standin.h"
#include "link_host.h"

namespace {

using namespace std::chrono_literals;
using converter_standin::Bytes;
using converter_standin::ConverterStandIn;
using link_host::LinkHost;
using link_host::MakeFrame;
using link_host::Notice;

constexpr plat::WPARAM kFrameNotice = portix::kNoticeFrame;
constexpr plat::WPARAM kNetworkNotice = portix::kNoticeNetwork;
constexpr plat::LPARAM kConnected = portix::kNetworkConnected;
constexpr plat::LPARAM kLost = portix::kNetworkLost;
constexpr int kNetworkLink = 255;
// Generous limits for waits that end as soon as the awaited thing happens.
constexpr auto kSoon = 5s;
// One round of the auto-connect thread after a failed attempt, with room for a loaded machine.
constexpr auto kRetryRound = 8s;

// The lParams of the network notices, in order.
std::vector<plat::LPARAM> NetworkStates(const std::vector<Notice>& notices) {
    std::vector<plat::LPARAM> states;
    for (const Notice& n : notices) {
        if (n.wParam == kNetworkNotice) {
            states.push_back(n.lParam);
        }
    }
    return states;
}

// The converter's answer to any frame: a reply frame from the frame's address that carries
// the frame's command byte, so that each answer can be told apart.
Bytes Answer(const Bytes& frame) {
    return MakeFrame(frame[1], 0x81, {frame[2], 0x5A});
}

class NetworkLinkTest : public ::testing::Test {
protected:
    // OpenComm for the network link to `converter`; its result.
    int OpenTo(const ConverterStandIn& converter) {
        setenv(PORTIX_NET_ADDRESS, converter.Address().c_str(), 1);
        return host_.Run([&] { return host_.x().OpenComm(1, 9600, 0, kNetworkLink, 0); });
    }

    bool WaitForStates(std::vector<plat::LPARAM> states, std::chrono::milliseconds timeout) {
        return host_.WaitForNotices(
            [&](const std::vector<Notice>& n) { return NetworkStates(n) == states; }, timeout);
    }

    // The library's own polling stops at any order but the one that starts it; this one only
    // selects address 1, which it is already.
    void StopOwnPolling() {
        host_.Run([&] { host_.x().sendorderframe(28, 0); });
    }

    void Write(const Bytes& frame) {
        host_.Run([&] { return host_.x().WriteBuffToPort(frame.data(), 26); });
    }

    static std::size_t FrameNoticesOf(const Bytes& frame, const std::vector<Notice>& notices) {
        std::size_t n = 0;
        for (const Notice& notice : notices) {
            n += notice.wParam == kFrameNotice && notice.frame == frame ? 1 : 0;
        }
        return n;
    }

    void TearDown() override { unsetenv(PORTIX_NET_ADDRESS); }

    LinkHost host_;
};

TEST_F(NetworkLinkTest, ConnectsOnItsOwnAndCarriesFramesBothWays) {
    ConverterStandIn converter(21);
    ASSERT_TRUE(converter.Listen());
    // A reply in two blocks, as a converter passes on what the line brings.
    converter.AnswerWith(Answer, {10});

    EXPECT_EQ(OpenTo(converter), 0);
    ASSERT_TRUE(WaitForStates({kConnected}, kSoon));
    ASSERT_TRUE(converter.WaitForConnections(1, kSoon));
    // Once connected, the library polls address 1 on its own.
    ASSERT_TRUE(converter.WaitForFrames(2, kSoon));
    for (const Bytes& poll : converter.Frames()) {
        EXPECT_EQ(poll, MakeFrame(1, 9));
    }
    StopOwnPolling();
    // Every poll already sent is answered; the host's frame goes out once those answers are
    // in, so its reply does not meet one of them half-way through the assembler.
    ASSERT_TRUE(host_.WaitForNotices(
        [&](const std::vector<Notice>& n) {
            return FrameNoticesOf(Answer(MakeFrame(1, 9)), n) >= converter.Frames().size();
        },
        kSoon));

    const Bytes frame = MakeFrame(1, 0x81, {1, 2, 3});
    const std::size_t before = converter.Frames().size();
    Write(frame);
    ASSERT_TRUE(converter.WaitForFrames(before + 1, kSoon));
    EXPECT_EQ(converter.Frames().back(), frame);
    ASSERT_TRUE(host_.WaitForNotices(
        [&](const std::vector<Notice>& n) { return FrameNoticesOf(Answer(frame), n) > 0; }, kSoon));
    EXPECT_EQ(FrameNoticesOf(Answer(frame), host_.notices()), 1u);
    EXPECT_EQ(NetworkStates(host_.notices()), std::vector<plat::LPARAM>{kConnected});
}

// The converter ends the connection: the host hears of the loss once, the link connects again
// by itself, and the host goes on (a send to the gone peer must not end the process).
class NetworkLossTest : public NetworkLinkTest, public ::testing::WithParamInterface<bool> {};

TEST_P(NetworkLossTest, ReportsTheLossOnceAndConnectsAgain) {
    const bool reset = GetParam();
    ConverterStandIn converter(reset ? 23 : 22);
    ASSERT_TRUE(converter.Listen());
    converter.AnswerWith(Answer);
    EXPECT_EQ(OpenTo(converter), 0);
    ASSERT_TRUE(WaitForStates({kConnected}, kSoon));
    ASSERT_TRUE(converter.WaitForConnections(1, kSoon));  // accepted, so there is one to end

    converter.EndConnections(reset);
    // Frames written into the loss go to a peer that is gone.
    const Bytes frame = MakeFrame(1, 0x81);
    for (int i = 0; i < 3; ++i) {
        Write(frame);
    }
    ASSERT_TRUE(WaitForStates({kConnected, kLost, kConnected}, kRetryRound))
        << ::testing::PrintToString(NetworkStates(host_.notices()));
    ASSERT_TRUE(converter.WaitForConnections(2, kSoon));

    StopOwnPolling();
    const std::size_t before = converter.Frames().size();
    Write(frame);
    ASSERT_TRUE(converter.WaitForFrames(before + 1, kSoon));
    EXPECT_EQ(converter.Frames().back(), frame);
}

INSTANTIATE_TEST_SUITE_P(FinOrReset, NetworkLossTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Reset" : "Fin"; });

TEST_F(NetworkLinkTest, RetriesAtAPacedRoundWhileNothingListens) {
    ConverterStandIn converter(24);
    EXPECT_EQ(OpenTo(converter), 0);
    // Refused connects are no connection.
    std::this_thread::sleep_for(3s);
    EXPECT_TRUE(NetworkStates(host_.notices()).empty());

    ASSERT_TRUE(converter.Listen());
    // The next attempt is due about 5 s after the first, not right after the last refusal.
    EXPECT_FALSE(converter.WaitForConnections(1, 1s));
    ASSERT_TRUE(converter.WaitForConnections(1, kRetryRound));
    EXPECT_TRUE(WaitForStates({kConnected}, kSoon));
}

TEST_F(NetworkLinkTest, CloseEndsTheConnectionAndReopenConnectsAgain) {
    ConverterStandIn converter(25);
    ASSERT_TRUE(converter.Listen());
    EXPECT_EQ(OpenTo(converter), 0);
    ASSERT_TRUE(WaitForStates({kConnected}, kSoon));
    ASSERT_TRUE(converter.WaitForConnections(1, kSoon));

    EXPECT_EQ(host_.Run([&] { return host_.x().CloseComm(); }), 1);
    ASSERT_TRUE(converter.WaitForEnds(1, kSoon));
    // Nothing more goes out: neither the host's frames nor the library's own polls.
    const std::size_t sent = converter.Frames().size();
    Write(MakeFrame(1, 0x81));
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(converter.Frames().size(), sent);
    EXPECT_EQ(converter.Connections(), 1u);

    EXPECT_EQ(OpenTo(converter), 0);
    ASSERT_TRUE(WaitForStates({kConnected, kConnected}, kSoon));
    ASSERT_TRUE(converter.WaitForConnections(2, kSoon));
}

TEST_F(NetworkLinkTest, CloseWhileConnectingStopsTheAttempt) {
    ConverterStandIn converter(26);
    ASSERT_TRUE(converter.HoldConnects());
    EXPECT_EQ(OpenTo(converter), 0);
    std::this_thread::sleep_for(1s);  // the connect is under way, unanswered
    EXPECT_EQ(host_.Run([&] { return host_.x().CloseComm(); }), 1);

    // A listener now would complete a connect that were still going on.
    ASSERT_TRUE(converter.Listen());
    std::this_thread::sleep_for(4s);
    EXPECT_EQ(converter.Connections(), 0u);
    EXPECT_TRUE(NetworkStates(host_.notices()).empty());
}

TEST_F(NetworkLinkTest, UnloadDuringAHeldConnectReturnsWithinTheConnectLimit) {
    ConverterStandIn converter(27);
    ASSERT_TRUE(converter.HoldConnects());
    EXPECT_EQ(OpenTo(converter), 0);
    std::this_thread::sleep_for(1s);
    const auto started = std::chrono::steady_clock::now();
    host_.Unload();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_TRUE(NetworkStates(host_.notices()).empty());
}

}  // namespace
