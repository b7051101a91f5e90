// Loading, using and unloading the library again and again in one process: each unload
// really unmaps it and leaves no thread behind (run under AddressSanitizer for leaks).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include "converter_standin.h"
#include "link_host.h"
#include "pty_peer.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::size_t ThreadCount() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task")) {
        ++n;
    }
    return n;
}

// A joined thread is gone for the process but may still be listed for a moment while the
// kernel finishes its exit: look again for a while before taking the count.
std::size_t ThreadCountSettledAt(std::size_t expected) {
    std::size_t n = ThreadCount();
    for (int look = 0; look < 1000 && n != expected; ++look) {
        std::this_thread::sleep_for(1ms);
        n = ThreadCount();
    }
    return n;
}

bool LibraryMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("libportix.so") != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(UnloadTest, HundredLoadsLeaveNothingBehind) {
    // A line for the port to open, so every round starts a worker that the unload must end.
    pty_peer::PtyPeer peer;
    pty_peer::PortsFolder ports;
    ports.Link(1, peer.SlavePath());
    ASSERT_FALSE(LibraryMapped());
    // Settled after the first round: the platform layer may keep a thread of its own.
    std::size_t threads = ThreadCount();
    const auto frame = link_host::MakeFrame(1, 0x81, {1, 2});
    for (int round = 0; round < 100; ++round) {
        peer.ClearReceived();
        {
            link_host::LinkHost host;
            ASSERT_TRUE(host.loaded()) << host.loadError();
            const auto [version, opened] = host.Run([&] {
                int version = 0;
                host.x().GetComDllVer(&version);
                const int opened = host.x().OpenComm(1, 9600, 0, 8, 1);
                host.x().WriteBuffToPort(frame.data(), 26);
                host.x().debugrxchar(frame.data(), 26);
                // Left open: the unload has to close the port and end its worker.
                return std::pair{version, opened};
            });
            EXPECT_EQ(version, 105);
            ASSERT_EQ(opened, 1) << "round " << round;
            // The worker runs: it wrote the frame.
            ASSERT_TRUE(peer.WaitForReceived(frame.size(), 5s)) << "round " << round;
            EXPECT_EQ(peer.Received(), frame);
            EXPECT_EQ(host.notices().size(), 1u);
        }
        ASSERT_FALSE(LibraryMapped()) << "round " << round;
        if (round == 0) {
            threads = ThreadCountSettledAt(threads);
        }
        ASSERT_EQ(ThreadCountSettledAt(threads), threads) << "round " << round;
    }
}

TEST(UnloadTest, FiftyNetworkLinksLeaveNothingBehind) {
    // Every round leaves its link connected: the unload has to end the auto-connect thread,
    // the receive thread and the connection.
    converter_standin::ConverterStandIn converter;
    ASSERT_TRUE(converter.Listen());
    const auto frame = link_host::MakeFrame(1, 0x81, {1, 2});
    const auto reply = link_host::MakeFrame(1, 0x81, {3, 4});
    converter.AnswerWith([&](const converter_standin::Bytes&) { return reply; });
    setenv(PORTIX_NET_ADDRESS, converter.Address().c_str(), 1);
    ASSERT_FALSE(LibraryMapped());
    std::size_t threads = ThreadCount();
    for (int round = 0; round < 50; ++round) {
        {
            link_host::LinkHost host;
            ASSERT_TRUE(host.loaded()) << host.loadError();
            host.Run([&] { return host.x().OpenComm(1, 9600, 0, 255, 0); });
            ASSERT_TRUE(host.WaitForNotices(1, 5s)) << "round " << round;
            EXPECT_EQ(host.notices().front().wParam, portix::kNoticeNetwork);
            host.Run([&] {
                host.x().sendorderframe(28, 0);  // no polls of its own in between
                return host.x().WriteBuffToPort(frame.data(), 26);
            });
            ASSERT_TRUE(host.WaitForNotices(
                [&](const std::vector<link_host::Notice>& n) { return n.back().frame == reply; },
                5s))
                << "round " << round;
        }
        ASSERT_FALSE(LibraryMapped()) << "round " << round;
        ASSERT_TRUE(converter.WaitForEnds(static_cast<std::size_t>(round) + 1, 5s));
        if (round == 0) {
            threads = ThreadCountSettledAt(threads);
        }
        ASSERT_EQ(ThreadCountSettledAt(threads), threads) << "round " << round;
    }
    unsetenv(PORTIX_NET_ADDRESS);
}

}  // namespace
