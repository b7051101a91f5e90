// TCP client sockets against a converter stand-in on 127.A.B.N: what counts as connected, the
// waits, and sends to a peer that is gone.
#include "platform/sockets.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "converter_standin.h"

namespace {

using namespace std::chrono_literals;
using converter_standin::Bytes;
using converter_standin::ConverterStandIn;
using converter_standin::kConverterPort;

// The limit that the failing, uninterrupted connects must run out on.
constexpr plat::DWORD kShortLimitMs = 300;

// A socket that closes itself.
struct Client {
    // The socket is opened at construction and the destructor closes whatever fd holds, so a test
    // may swap in another descriptor.
    plat::SOCKET fd = plat::OpenTcpSocket();
    ~Client() { plat::CloseSocket(fd); }
};

TEST(SocketsTest, ParsesDottedDecimalAddressesOnly) {
    plat::Ipv4Address a{};
    EXPECT_TRUE(plat::ParseIpv4("192.168.0.7", &a));
    EXPECT_EQ(a, (plat::Ipv4Address{192, 168, 0, 7}));
    EXPECT_EQ(plat::FormatIpv4(a), "192.168.0.7");
    // Only four dotted decimal parts, each 0..255, are accepted: no names, short forms, parts
    // above 255 or leading spaces.
    for (const char* text : {"", "localhost", "1.2.3", "1.2.3.256", " 1.2.3.4"}) {
        EXPECT_FALSE(plat::ParseIpv4(text, &a)) << text;
    }
    EXPECT_FALSE(plat::ParseIpv4(nullptr, &a));
}

// A connect stands only when the peer accepted it: a refusal makes the socket writable too.
TEST(SocketsTest, ConnectsOnlyWhenThePeerAccepts) {
    struct Case {
        const char* name;
        int n;
        bool listen;
        bool hold;
        bool interrupted;
        bool connected;
    };
    const Case cases[] = {
        {"listening", 30, true, false, false, true},
        {"nothing listening", 31, false, false, false, false},
        {"connect held past the limit", 32, false, true, false, false},
        {"connect held, then interrupted", 33, false, true, true, false},
    };
    for (const Case& c : cases) {
        ConverterStandIn converter(c.n);
        if (c.listen) {
            ASSERT_TRUE(converter.Listen()) << c.name;
        }
        if (c.hold) {
            ASSERT_TRUE(converter.HoldConnects()) << c.name;
        }
        // In the interrupted case the event starts set. The connect, which has no limit, must then
        // return false instead of waiting forever.
        plat::Event interrupt(c.interrupted);
        Client client;
        // The held connect without an interrupt must fail once the 300 ms limit ends.
        const auto limit = c.interrupted ? plat::INFINITE : kShortLimitMs;
        EXPECT_EQ(plat::ConnectSocket(client.fd, converter.Address().c_str(), kConverterPort, limit,
                                      &interrupt),
                  c.connected)
            << c.name;
    }
}

TEST(SocketsTest, SendingToAPeerThatIsGoneFailsWithoutASignal) {
    ConverterStandIn converter(34);
    ASSERT_TRUE(converter.Listen());
    Client client;
    ASSERT_TRUE(plat::ConnectSocket(client.fd, converter.Address().c_str(), kConverterPort, 5000));
    ASSERT_TRUE(converter.WaitForConnections(1, 5s));
    converter.EndConnections(false);
    const Bytes frame(26, 0xAA);
    // The first send may still be taken; the peer's reset makes a later one fail (EPIPE),
    // which without care would raise SIGPIPE and end this process.
    int result = 0;
    // Sends every 10 ms, up to 100 times, until one returns a negative value. The process must
    // still be running to reach the check.
    for (int i = 0; i < 100 && result >= 0; ++i) {
        result = plat::SendSocket(client.fd, frame.data(), 26);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(result, -1);
}

TEST(SocketsTest, WaitsWithoutALimitOnDescriptorsAbove1023) {
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    // 1500 is above 1023, beyond what a select() fd_set can hold, so the waits below must work
    // without it.
    constexpr int kHighFd = 1500;
    if (limit.rlim_max <= kHighFd) {
        GTEST_SKIP() << "the process may not hold descriptor " << kHighFd;
    }
    if (limit.rlim_cur <= kHighFd) {
        limit.rlim_cur = kHighFd + 1;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    ConverterStandIn converter(35);
    ASSERT_TRUE(converter.Listen());
    const Bytes answer(26, 0x55);
    converter.AnswerWith([&](const Bytes&) { return answer; });
    Client client;
    // Moves the socket to descriptor 1500 and closes the original. Storing 1500 in fd lets
    // Client's destructor close the high one.
    ASSERT_EQ(dup2(client.fd, kHighFd), kHighFd);
    close(client.fd);
    client.fd = kHighFd;

    ASSERT_TRUE(plat::ConnectSocket(client.fd, converter.Address().c_str(), kConverterPort,
                                    plat::INFINITE));
    const Bytes frame(26, 0xAA);
    // Waits to write before the send and to read before the receive; 1 means ready.
    ASSERT_EQ(plat::WaitSocket(client.fd, true, plat::INFINITE), 1);
    ASSERT_EQ(plat::SendSocket(client.fd, frame.data(), 26), 26);
    ASSERT_EQ(plat::WaitSocket(client.fd, false, plat::INFINITE), 1);
    Bytes got(26);
    EXPECT_GT(plat::ReceiveSocket(client.fd, got.data(), 26), 0);
    EXPECT_EQ(got[0], 0x55);
}

}  // namespace
