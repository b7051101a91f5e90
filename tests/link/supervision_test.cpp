// Opening, writing and reply supervision through the exports, with the library built around a
// recording serial port so every write is seen at once, on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "converter_standin.h"
#include "link_host.h"
#include "platform/clock.h"
#include "recording_port.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using link_host::Exports;
using link_host::LinkHost;
using link_host::MakeFrame;
using recording::Call;
using recording::PortCall;

// The port's hand-over of received bytes to the library's window.
constexpr plat::UINT kLinkBytes = 0x407;

class SupervisionTest : public ::testing::Test {
protected:
    SupervisionTest() : host_(link_host::Options{RECORDING_PORTIX, true}) {}

    void SetUp() override {
        // The virtual clock is switched on before anything else, so every tick in the log and on
        // the notices comes from it and moves only through Advance; TearDown puts the real clock
        // back.
        plat::virtual_clock::Use();
        ASSERT_TRUE(host_.loaded()) << host_.loadError();
        // The log lives in the loaded library, so its address comes from the module's export
        // rather than from this test's own link.
        auto find = reinterpret_cast<recording::PortLog* (*)()>(
            plat::GetProcAddress(host_.module(), "recording_port_log"));
        ASSERT_NE(find, nullptr);
        log_ = find();
    }
    void TearDown() override { plat::virtual_clock::UseReal(); }

    int Open() {
        return host_.Run([&] { return host_.x().OpenComm(1, 9600, 0, 8, 1); });
    }

    void Write(const Bytes& frame) {
        host_.Run([&] { host_.x().WriteBuffToPort(frame.data(), static_cast<int>(frame.size())); });
    }

    // Keeps the matching calls in the order they were made; the log, like every log access here,
    // is read inside host_.Run.
    std::vector<PortCall> Calls(Call kind) {
        return host_.Run([&] {
            std::vector<PortCall> out;
            std::copy_if(log_->calls.begin(), log_->calls.end(), std::back_inserter(out),
                         [&](const PortCall& c) { return c.call == kind; });
            return out;
        });
    }

    std::vector<Call> Kinds() {
        return host_.Run([&] {
            std::vector<Call> out;
            for (const auto& c : log_->calls) {
                out.push_back(c.call);
            }
            return out;
        });
    }

    // Only notices with wParam kNoticeNoReply are kept; other notices the host collected are
    // dropped.
    std::vector<link_host::Notice> NoReplies() {
        std::vector<link_host::Notice> out;
        for (const auto& n : host_.notices()) {
            if (n.wParam == portix::kNoticeNoReply) {
                out.push_back(n);
            }
        }
        return out;
    }

    LinkHost host_;
    recording::PortLog* log_ = nullptr;
};

// Parity codes reach the port as letters: 0 as 'N', 1 as 'O', 2 and 7 as 'E', 254 as 'O'. The data
// and stop bits given here (0, 8, 9, 254, -9) all reach the port as 8 and 1, while port and baud
// pass through unchanged, 65535 included.
TEST_F(SupervisionTest, OpenArguments) {
    const Exports& x = host_.x();
    struct Case {
        const char* call;
        std::function<int()> open;
        plat::UINT port;
        int baud;
        char parity;
    };
    const std::vector<Case> cases = {
        {"OpenComm(1, 9600, 0, 8, 1)", [&] { return x.OpenComm(1, 9600, 0, 8, 1); }, 1, 9600, 'N'},
        {"OpenComm(3, 19200, 1, 0, 0)", [&] { return x.OpenComm(3, 19200, 1, 0, 0); }, 3, 19200,
         'O'},
        {"OpenComm(2, 4800, 2, 254, 0)", [&] { return x.OpenComm(2, 4800, 2, 254, 0); }, 2, 4800,
         'E'},
        {"OpenComm(4, 9600, 7, -9, 0)", [&] { return x.OpenComm(4, 9600, 7, -9, 0); }, 4, 9600,
         'E'},
        {"Commopen(1, 9600, 254, 0, 1)", [&] { return x.Commopen(1, 9600, 254, 0, 1); }, 1, 9600,
         'O'},
        {"Commopen(12, 65535, 0, 9, 0)", [&] { return x.Commopen(12, 65535, 0, 9, 0); }, 12, 65535,
         'N'},
    };
    for (const auto& c : cases) {
        // The link stays open from the case before, so each open also closes it first; only Open
        // and StartWorker are counted, so those close entries do not disturb the counts.
        host_.Run([&] { log_->calls.clear(); });
        EXPECT_EQ(host_.Run(c.open), 1) << c.call;
        const auto opens = Calls(Call::Open);
        ASSERT_EQ(opens.size(), 1u) << c.call;
        const PortCall& open = opens[0];
        EXPECT_EQ(open.port, c.port) << c.call;
        EXPECT_EQ(open.baud, c.baud) << c.call;
        EXPECT_EQ(open.parity, c.parity) << c.call;
        EXPECT_EQ(open.dataBits, 8) << c.call;
        EXPECT_EQ(open.stopBits, 1) << c.call;
        EXPECT_EQ(open.eventMask, 3u) << c.call;
        EXPECT_EQ(open.bufferSize, 2156u) << c.call;
        // The port reports to the library's own window, never to the host's.
        EXPECT_NE(open.owner, nullptr) << c.call;
        EXPECT_NE(open.owner, host_.owner()) << c.call;
        EXPECT_EQ(Calls(Call::StartWorker).size(), 1u) << c.call;
    }
}

TEST_F(SupervisionTest, OpenWhileOpenClosesFirst) {
    ASSERT_EQ(Open(), 1);
    ASSERT_EQ(Open(), 1);
    // A second open on an open link runs a full close (CloseBegin then CloseEnd) before the new
    // Open and StartWorker.
    EXPECT_EQ(Kinds(), (std::vector<Call>{Call::Open, Call::StartWorker, Call::CloseBegin,
                                          Call::CloseEnd, Call::Open, Call::StartWorker}));
    EXPECT_EQ(host_.Run([&] { return host_.x().ReadVer(); }), 105);
}

TEST_F(SupervisionTest, FailedOpenLeavesTheLinkClosed) {
    // With openResult 0 the port refuses, and the link must then start no worker and supervise
    // nothing.
    host_.Run([&] { log_->openResult = 0; });
    EXPECT_EQ(Open(), 0);
    Write(MakeFrame(1, 0x81));
    host_.Advance(10000, 500);
    // The write after the failed open reaches no port, so in 10000 ticks there is no resend and no
    // notice.
    EXPECT_TRUE(Calls(Call::QueueWrite).empty());
    EXPECT_TRUE(Calls(Call::StartWorker).empty());
    EXPECT_TRUE(host_.notices().empty());
}

TEST_F(SupervisionTest, NetworkSelectionSticksForTheLoad) {
    // The network link connects to an address held by no other process, refusing.
    converter_standin::ConverterStandIn refusing;
    setenv(PORTIX_NET_ADDRESS, refusing.Address().c_str(), 1);
    // The first open picks the network link; the opens that follow, the plain Open included, also
    // fail and reach no serial port, so the choice holds for the rest of the load.
    EXPECT_EQ(host_.Run([&] { return host_.x().Commopen(1, 9600, 255, 0, 0); }), 0);
    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(host_.Run([&] { return host_.x().OpenComm(1, 9600, 0, 255, 0); }), 0);
    EXPECT_TRUE(Calls(Call::Open).empty());
    // Its connecting ends before the address is given up.
    host_.Unload();
    unsetenv(PORTIX_NET_ADDRESS);
}

TEST_F(SupervisionTest, LineControl) {
    ASSERT_EQ(Open(), 1);
    const Exports& x = host_.x();
    struct Case {
        std::function<int()> fn;
        Call expected;
    };
    // ctrlpinrts raises RTS only for 1 and clears it for the other values shown, 2 and 0;
    // ctrlpindtr does the same, with -1 clearing.
    const std::vector<Case> cases = {
        {[&] { return x.ctrlpinrts(1); }, Call::RaiseRts},
        {[&] { return x.ctrlpinrts(2); }, Call::ClearRts},
        {[&] { return x.ctrlpinrts(0); }, Call::ClearRts},
        {[&] { return x.ctrlpindtr(1); }, Call::RaiseDtr},
        {[&] { return x.ctrlpindtr(-1); }, Call::ClearDtr},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The log is cleared per case so that Kinds holds exactly the one line-control call.
        host_.Run([&] { log_->calls.clear(); });
        EXPECT_EQ(host_.Run(cases[i].fn), 1) << "case " << i;
        EXPECT_EQ(Kinds(), std::vector<Call>{cases[i].expected}) << "case " << i;
    }
}

// Written once and never answered: 5 resends about a second apart, then one no-reply notice,
// then quiet. The count starts afresh for the next frame.
TEST_F(SupervisionTest, ResendsThenOneNoReplyNotice) {
    ASSERT_EQ(Open(), 1);
    const Bytes frame = MakeFrame(1, 0x81, {7});
    // The second series checks that the resend count starts afresh: after clearing, the same frame
    // again gives 6 writes and one notice.
    for (int series = 0; series < 2; ++series) {
        SCOPED_TRACE(series);
        host_.Run([&] { log_->calls.clear(); });
        host_.ClearNotices();
        Write(frame);
        // 6 writes are the first one plus 5 resends, each 1000 to 1500 ticks after the one before;
        // the notice comes 6000 to 9000 ticks after the first write, so a wait of about one more
        // gap follows the last resend.
        host_.Advance(30000);
        const auto writes = Calls(Call::QueueWrite);
        ASSERT_EQ(writes.size(), 6u);
        for (std::size_t i = 1; i < writes.size(); ++i) {
            EXPECT_EQ(writes[i].bytes, frame);
            const plat::DWORD gap = writes[i].tick - writes[i - 1].tick;
            EXPECT_GE(gap, 1000u);
            EXPECT_LE(gap, 1500u);
        }
        const auto noReplies = NoReplies();
        ASSERT_EQ(noReplies.size(), 1u);
        EXPECT_EQ(noReplies[0].hwnd, host_.owner());
        EXPECT_EQ(noReplies[0].lParam, 1);
        EXPECT_GE(noReplies[0].tick - writes[0].tick, 6000u);
        EXPECT_LE(noReplies[0].tick - writes[0].tick, 9000u);
        // The no-reply notice is the only notice in the series, and it goes to the host's window.
        EXPECT_EQ(host_.notices().size(), 1u);
    }
}

// A frame with 9 in byte 2 stays supervised: a notice after every 5 resends.
TEST_F(SupervisionTest, AddressPollIsResentWithoutEnd) {
    ASSERT_EQ(Open(), 1);
    Write(MakeFrame(2, 9));
    // 60000 ticks leave room for at least 3 notices at about 6000 ticks each.
    host_.Advance(60000);
    const auto writes = Calls(Call::QueueWrite);
    const auto noReplies = NoReplies();
    ASSERT_GE(noReplies.size(), 3u);
    std::size_t w = 0;
    for (const auto& notice : noReplies) {
        std::size_t before = 0;
        // w is not reset between notices, so each count covers only the writes after the notice
        // before; writes stamped on the notice's tick are left for the next count.
        while (w < writes.size() && writes[w].tick < notice.tick) {
            ++w;
            ++before;
        }
        // The first notice follows 6 writes (the write plus 5 resends), each later one 5 resends.
        EXPECT_EQ(before, notice.tick == noReplies.front().tick ? 6u : 5u);
    }
}

// A complete frame ends supervision.
TEST_F(SupervisionTest, ReplyStopsSupervision) {
    ASSERT_EQ(Open(), 1);
    const Bytes reply = MakeFrame(1, 0x81, {3});
    Write(MakeFrame(1, 0x81));
    // After 1500 ticks one resend has gone out, so the 2 writes checked below are that resend and
    // the first write.
    host_.Advance(1500);
    host_.Run([&] { host_.x().debugrxchar(reply.data(), 26); });
    host_.Advance(30000);
    EXPECT_EQ(Calls(Call::QueueWrite).size(), 2u);
    EXPECT_TRUE(NoReplies().empty());
}

// Each new write comes 400 ticks after the last, before a resend of about 1000 ticks falls due, so
// 30 writes give exactly 30 port writes and no notice.
TEST_F(SupervisionTest, WritingEvery400msNeverResends) {
    ASSERT_EQ(Open(), 1);
    for (std::uint8_t i = 0; i < 30; ++i) {
        Write(MakeFrame(1, 0x81, {i}));
        host_.Advance(400);
    }
    EXPECT_EQ(Calls(Call::QueueWrite).size(), 30u);
    EXPECT_TRUE(host_.notices().empty());
}

TEST_F(SupervisionTest, CloseDuringSupervisionIsSilent) {
    ASSERT_EQ(Open(), 1);
    Write(MakeFrame(1, 0x81));
    // 700 ticks is before the first resend, so the single QueueWrite is the first write, and after
    // the close none follows.
    host_.Advance(700);
    EXPECT_EQ(host_.Run([&] { return host_.x().CloseComm(); }), 1);
    host_.Advance(30000);
    EXPECT_EQ(Calls(Call::QueueWrite).size(), 1u);
    EXPECT_EQ(Calls(Call::StartWorker).size(), 1u);
    EXPECT_TRUE(host_.notices().empty());
}

// The close serves the library's window while it waits for the worker. A reply timer that
// falls due then must not start a worker or queue a write on the port being closed.
TEST_F(SupervisionTest, TimerDuringCloseTouchesNoPort) {
    ASSERT_EQ(Open(), 1);
    Write(MakeFrame(1, 0x81));
    host_.Run([&] {
        // The clock is moved past the resend time inside the same Run as the close, so the reply
        // timer is due when the close serves the window.
        plat::virtual_clock::Advance(1000);
        host_.x().CloseComm();
    });
    host_.Advance(30000);
    EXPECT_EQ(Kinds(), (std::vector<Call>{Call::Open, Call::StartWorker, Call::QueueWrite,
                                          Call::CloseBegin, Call::CloseEnd}));
    EXPECT_TRUE(host_.notices().empty());
}

// A host that answers a frame handed over during the close with a write: the frame is
// stored, not sent, and no worker is started for it.
TEST_F(SupervisionTest, WriteFromANoticeDuringCloseIsStoredOnly) {
    ASSERT_EQ(Open(), 1);
    const Bytes reply = MakeFrame(1, 0x81, {5});
    const Bytes answer = MakeFrame(1, 0x80, {6});
    // The handler answers the notice for the handed-over frame with a write of answer.
    host_.SetNoticeHandler(
        [&](const link_host::Notice&) { host_.x().WriteBuffToPort(answer.data(), 26); });
    host_.Run([&] {
        // SendMessage delivers kLinkBytes to the library's window with the reply's address and 26
        // bytes, and it returns only once the window is done, so the notice and the handler's
        // write both happen inside the close.
        log_->duringClose = [&](plat::HWND window) {
            plat::SendMessage(window, kLinkBytes, reinterpret_cast<plat::WPARAM>(reply.data()), 26);
        };
        host_.x().CloseComm();
        // Cleared at once, so no later close hands the reply over again.
        log_->duringClose = nullptr;
    });
    host_.SetNoticeHandler(nullptr);
    ASSERT_EQ(host_.notices().size(), 1u);
    EXPECT_EQ(Kinds(),
              (std::vector<Call>{Call::Open, Call::StartWorker, Call::CloseBegin, Call::CloseEnd}));
    std::uint8_t stored[128] = {};
    int length = 0;
    // The stored frame is read back through GetDebugDataBuff into a 128-byte buffer.
    host_.Run([&] { host_.x().GetDebugDataBuff(0, stored, &length); });
    EXPECT_EQ(Bytes(stored, stored + length), answer);
    // The stored frame is never sent and never supervised: 30000 ticks later there is still only
    // the one notice.
    host_.Advance(30000);
    EXPECT_EQ(host_.notices().size(), 1u);
}

// A host that closes and opens again from a notice handled inside a close's wait: the outer
// close still waits after the inner calls have returned, so a write then is stored only.
TEST_F(SupervisionTest, NestedCloseKeepsTheOuterCloseInForce) {
    ASSERT_EQ(Open(), 1);
    const Bytes reply = MakeFrame(1, 0x81, {5});
    const Bytes answer = MakeFrame(1, 0x80, {6});
    // Inside the outer close's wait the handler closes, opens again and writes, so the write comes
    // after the inner open has started a worker.
    host_.SetNoticeHandler([&](const link_host::Notice&) {
        EXPECT_EQ(host_.x().CloseComm(), 1);
        EXPECT_EQ(host_.x().OpenComm(1, 9600, 0, 8, 1), 1);
        host_.x().WriteBuffToPort(answer.data(), 26);
    });
    // The inner close also runs duringClose; std::exchange lets only the first run, the outer
    // close's, hand the reply over, so the inner close does not deliver it again.
    bool handedOver = false;  // by the outer close only
    host_.Run([&] {
        log_->duringClose = [&](plat::HWND window) {
            if (!std::exchange(handedOver, true)) {
                plat::SendMessage(window, kLinkBytes, reinterpret_cast<plat::WPARAM>(reply.data()),
                                  26);
            }
        };
        host_.x().CloseComm();
        log_->duringClose = nullptr;
    });
    host_.SetNoticeHandler(nullptr);
    ASSERT_EQ(host_.notices().size(), 1u);
    // The inner CloseBegin, CloseEnd, Open and StartWorker fall between the outer CloseBegin and
    // CloseEnd, and no QueueWrite appears, because the outer close is still in force when the
    // write is made.
    EXPECT_EQ(Kinds(),
              (std::vector<Call>{Call::Open, Call::StartWorker, Call::CloseBegin, Call::CloseBegin,
                                 Call::CloseEnd, Call::Open, Call::StartWorker, Call::CloseEnd}));
    std::uint8_t stored[128] = {};
    int length = 0;
    host_.Run([&] { host_.x().GetDebugDataBuff(0, stored, &length); });
    EXPECT_EQ(Bytes(stored, stored + length), answer);
}

}  // namespace
