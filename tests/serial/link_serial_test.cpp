// The serial link through the library's exports: the real libportix.so on a
// host thread, its port on a pseudo-terminal whose master plays the supply.
#include <gtest/gtest.h>
#include <termios.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link_host.h"
#include "platform/clock.h"
#include "pty_peer.h"

namespace {

using namespace std::chrono_literals;
using link_host::LinkHost;
using pty_peer::Bytes;

// Every SerialLink test links this port number to the pseudo-terminal and opens it, which is why
// the hang-up box text names COM3.
constexpr int kPort = 3;

// Each test runs on the virtual clock, with COM3 resolving to a fresh pseudo-terminal slave and
// the library loaded by LinkHost. Every call into the exports goes through host.Run.
class SerialLink : public ::testing::Test {
protected:
    void SetUp() override {
        // The virtual clock is in use before anything opens, so resend timing moves only when a
        // test calls host.Advance.
        plat::virtual_clock::Use();
        ports.Link(kPort, peer->SlavePath());
        ASSERT_TRUE(host.loaded()) << host.loadError();
    }
    void TearDown() override {
        // The library is unloaded while the virtual clock is still in use, and only then is the
        // real clock restored.
        host.Unload();
        plat::virtual_clock::UseReal();
    }

    // Returns the export's result: the tests expect 1 when the port opened and 0 when it did not.
    // Baud 9600, 8 data bits and 1 stop bit are fixed; only port and parity vary.
    int OpenComm(int port = kPort, int parity = 0) {
        return host.Run([&] { return host.x().OpenComm(port, 9600, parity, 8, 1); });
    }
    void CloseComm() {
        EXPECT_EQ(host.Run([&] { return host.x().CloseComm(); }), 1);
    }
    void Write(const Bytes& frame) {
        host.Run([&] { host.x().WriteBuffToPort(frame.data(), static_cast<int>(frame.size())); });
    }
    // The return of GetDebugDataBuff(1, ...) is read as the count of bytes held by the frame
    // assembler, as the two-piece test checks. The buffer and length it fills are thrown away.
    int HeldBytes() {
        return host.Run([&] {
            unsigned char buffer[128];
            int length = 0;
            return host.x().GetDebugDataBuff(1, buffer, &length);
        });
    }
    // Keeps only the recorded notices whose wParam equals kind, in the order the host recorded
    // them.
    std::vector<link_host::Notice> Notices(plat::WPARAM kind) {
        std::vector<link_host::Notice> found;
        for (const auto& n : host.notices()) {
            if (n.wParam == kind) {
                found.push_back(n);
            }
        }
        return found;
    }

    // Held by pointer so the hang-up test can replace the peer with a new pseudo-terminal and
    // relink COM3 to it.
    std::unique_ptr<pty_peer::PtyPeer> peer = std::make_unique<pty_peer::PtyPeer>();
    pty_peer::PortsFolder ports;
    LinkHost host;
};

TEST_F(SerialLink, OpenCommSetsTheLineTheFarEndSees) {
    struct Case {
        int parity;
        tcflag_t bits;
    };
    // A pseudo-terminal shows PARODD but clears PARENB: even parity looks
    // like none there (the platform's tests read the parity back).
    for (const Case c : {Case{0, 0}, Case{1, PARODD}, Case{2, 0}, Case{7, 0}}) {
        SCOPED_TRACE(c.parity);
        ASSERT_EQ(OpenComm(kPort, c.parity), 1);
        const termios t = peer->LineSettings();
        EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
        EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(t.c_cflag & PARODD, c.bits);
        EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        CloseComm();
    }
    // None of the opens may have shown a box, not even the one with parity 7.
    EXPECT_TRUE(host.boxes().empty());
}

TEST_F(SerialLink, MissingPortReturnsZeroWithoutABox) {
    // Port 4 links to a path that does not exist, and port 0 is not linked at all. Both opens
    // return 0.
    ports.Link(4, "/nowhere/tty");
    EXPECT_EQ(OpenComm(4), 0);
    EXPECT_EQ(OpenComm(0), 0);
    EXPECT_TRUE(host.boxes().empty());
}

TEST_F(SerialLink, FrameGoesOutAndTheReplyInTwoPiecesMakesOneNotice) {
    ASSERT_EQ(OpenComm(), 1);
    const Bytes poll = link_host::MakeFrame(1, 0x81, {1, 2, 3});
    Write(poll);
    // 26 bytes is one whole frame, and Received must equal the poll exactly.
    ASSERT_TRUE(peer->WaitForReceived(26, 5s));
    EXPECT_EQ(peer->Received(), poll);

    const Bytes reply = link_host::MakeFrame(1, 0x81, {0x0D, 0x0A, 0x11, 0x13, 0x03});
    // The reply is split after its 10th byte. The lambda runs between the first piece and the
    // rest.
    const size_t pieces[] = {10};
    ASSERT_TRUE(peer->WriteInPieces(reply, pieces, [&] {
        // The first piece is held by the assembler before the second goes out.
        for (int i = 0; i < 500 && HeldBytes() < 10; ++i) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_EQ(HeldBytes(), 10);
        // A partial frame must not produce a frame notice.
        EXPECT_TRUE(Notices(26).empty());
    }));
    ASSERT_TRUE(host.WaitForNotices(1, 5s));
    const auto frames = Notices(26);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].frame, reply);
    // After the frame is delivered, the assembler holds nothing.
    EXPECT_EQ(HeldBytes(), 0);
}

TEST_F(SerialLink, NoReplyGivesTheResendsOnTheLineThenTheNotice) {
    ASSERT_EQ(OpenComm(), 1);
    const Bytes poll = link_host::MakeFrame(2, 0x81);
    Write(poll);
    ASSERT_TRUE(peer->WaitForReceived(26, 5s));
    // After resend n, the far end must have 26 * (n + 1) bytes. For example, resend 5 gives 156
    // bytes, and no kind-21 notice may appear before the last advance.
    for (size_t resend = 1; resend <= 5; ++resend) {
        host.Advance(1000, 500);
        ASSERT_TRUE(peer->WaitForReceived(26 * (resend + 1), 5s)) << "resend " << resend;
        EXPECT_TRUE(Notices(21).empty());
    }
    // The advance after the fifth resend puts nothing more on the line. Pump runs before the
    // notices are read, and exactly one kind-21 notice with lParam 1 must follow.
    host.Advance(1000, 500);
    host.Pump();
    const auto noReply = Notices(21);
    ASSERT_EQ(noReply.size(), 1u);
    EXPECT_EQ(noReply[0].lParam, 1);
    // The expected line traffic is the poll plus its five resends, six copies back to back.
    Bytes six;
    for (int i = 0; i < 6; ++i) {
        six.insert(six.end(), poll.begin(), poll.end());
    }
    EXPECT_EQ(peer->Received(), six);
}

TEST_F(SerialLink, HangUpShowsOneWriteErrorAndTheLinkReopens) {
    ASSERT_EQ(OpenComm(), 1);
    const Bytes poll = link_host::MakeFrame(1, 0x81);
    Write(poll);
    ASSERT_TRUE(peer->WaitForReceived(26, 5s));

    peer->HangUp();
    Write(poll);
    host.WaitForBoxes(
        [](const std::vector<link_host::Box>& shown) {
            return std::any_of(shown.begin(), shown.end(), [](const link_host::Box& b) {
                return b.caption == "COM WriteFile Error";
            });
        },
        5s);
    // Two more writes on the broken line must add no box, which the one-box check after the sleep
    // confirms.
    Write(poll);
    Write(poll);
    std::this_thread::sleep_for(200ms);  // room for wrong boxes to show
    const auto shown = host.boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "COM WriteFile Error");
    EXPECT_EQ(shown[0].text, "COM3 ERROR_BAD_COMMAND\xEF\xBC\x8CWriteFile() Error Code:22");

    // Recovery takes a close, a new pseudo-terminal and a relink of COM3 before the open succeeds
    // again.
    CloseComm();
    peer = std::make_unique<pty_peer::PtyPeer>();
    ports.Link(kPort, peer->SlavePath());
    ASSERT_EQ(OpenComm(), 1);
    Write(poll);
    ASSERT_TRUE(peer->WaitForReceived(26, 5s));
    EXPECT_EQ(peer->Received(), poll);
}

TEST_F(SerialLink, CloseCommReturnsWhileTheFarEndFloods) {
    ASSERT_EQ(OpenComm(), 1);
    peer->StartFlood(link_host::MakeFrame(1, 0x81));
    // Three notices show the flood is being received before the close is tried.
    ASSERT_TRUE(host.WaitForNotices(3, 5s));
    CloseComm();
    peer->StopFlood();
    // Open again: the port was released.
    ASSERT_EQ(OpenComm(), 1);
    CloseComm();
}

TEST_F(SerialLink, UnloadWithTheWorkerRunningIsClean) {
    ASSERT_EQ(OpenComm(), 1);
    peer->StartFlood(link_host::MakeFrame(1, 0x81));
    ASSERT_TRUE(host.WaitForNotices(3, 5s));
    // Unload happens while the worker is still receiving. Afterwards loaded() must be false and no
    // box may have appeared.
    host.Unload();
    peer->StopFlood();
    EXPECT_FALSE(host.loaded());
    EXPECT_TRUE(host.boxes().empty());
}

}  // namespace
