// The exports of the real libportix.so with its link closed: fixed results, the stores behind
// the data-access exports and the frame assembler, on the virtual clock.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "converter_standin.h"
#include "link/portix.h"
#include "link_host.h"
#include "platform/clock.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using link_host::Exports;
using link_host::LinkHost;
using link_host::MakeFrame;

// The contract as the far ends speak it: a change here breaks every host and
// every supply on the line.
static_assert(PORTIX_NOTICE_FRAME == 26 && PORTIX_NOTICE_NO_REPLY == 21 &&
              PORTIX_NOTICE_NETWORK == 5000);
// The assembler tests below rely on these values: frames of 26 bytes that start with 0xAA, held in
// a buffer of 128 bytes.
static_assert(PORTIX_FRAME_LENGTH == 26 && PORTIX_FRAME_START == 0xAA &&
              PORTIX_FRAME_BUFFER_SIZE == 128);

// Every test runs on the virtual clock, so Advance can drive timeouts without waiting; TearDown
// puts the real clock back for the next test.
class ExportsTest : public ::testing::Test {
protected:
    void SetUp() override { plat::virtual_clock::Use(); }
    void TearDown() override { plat::virtual_clock::UseReal(); }

    // GetDebugDataBuff(select) as bytes.
    Bytes Debug(int select) {
        // Select 0 gives the frame kept for resends and select 1 gives the bytes the assembler
        // holds, as the tests below use them. The count returned must match the length written
        // through the pointer.
        return host_.Run([&] {
            std::array<std::uint8_t, 128> buffer{};
            int length = -1;
            const int n = host_.x().GetDebugDataBuff(select, buffer.data(), &length);
            EXPECT_EQ(n, length);
            return Bytes(buffer.begin(), buffer.begin() + n);
        });
    }

    // Only frame notices are counted, so notices of any other kind do not change the assembler
    // counts.
    std::size_t FrameNotices() {
        std::size_t n = 0;
        for (const auto& notice : host_.notices()) {
            n += notice.wParam == portix::kNoticeFrame ? 1 : 0;
        }
        return n;
    }

    LinkHost host_;
};

TEST_F(ExportsTest, LoadsAndExportsEveryName) {
    ASSERT_TRUE(host_.loaded()) << host_.loadError();
    // The message on front() is only evaluated when the expectation fails, so an empty list is
    // never read.
    EXPECT_TRUE(host_.missing().empty()) << host_.missing().front();
    // One function under three names.
    EXPECT_EQ(reinterpret_cast<void*>(host_.x().CreateResource),
              reinterpret_cast<void*>(host_.x().DestroyResource));
    // Equal addresses show that CreateResource, DestroyResource and ShowDebugForm resolve to the
    // same code.
    EXPECT_EQ(reinterpret_cast<void*>(host_.x().CreateResource),
              reinterpret_cast<void*>(host_.x().ShowDebugForm));
}

TEST_F(ExportsTest, FixedResults) {
    ASSERT_TRUE(host_.loaded()) << host_.loadError();
    // The network open below connects to an address held by no other process, refusing.
    converter_standin::ConverterStandIn refusing;
    setenv(PORTIX_NET_ADDRESS, refusing.Address().c_str(), 1);
    const Exports& x = host_.x();
    std::uint8_t frame[26] = {0xAA};
    std::uint8_t buffer[128] = {};
    // untouched starts at 42 so that later rows can show which calls leave their output argument
    // alone.
    int untouched = 42;
    struct Case {
        const char* call;
        std::function<int()> fn;
        int expected;
    };
    // The rows run in order and some depend on earlier ones: each "leaves" row reads what the call
    // before it left, and the final ReadVer shows that the whole sequence did not change the
    // version.
    const std::vector<Case> cases = {
        {"ReadVer()", [&] { return x.ReadVer(); }, 105},
        {"GetComDllVer(&v)",
         [&] {
             int v = 0;
             x.GetComDllVer(&v);
             return v;
         },
         105},
        {"CheckRece()", [&] { return x.CheckRece(); }, 1},
        {"DataExe2Dll(0, 5, 0, 0)", [&] { return x.DataExe2Dll(0, 5, 0, 0); }, 1},
        {"DataExe2Dll(7, 0, 7, 7)", [&] { return x.DataExe2Dll(7, 0, 7, 7); }, 0},
        {"DataDll2Exe(0, 0, &42, 0)", [&] { return x.DataDll2Exe(0, 0, &untouched, 0); }, -1},
        {"  leaves the integer", [&] { return untouched; }, 42},
        {"DataDll2Exe(0, 1, &v, 0)",
         [&] {
             int v = 9;
             // The result times 100 plus v packs both into one number; 0 means that the call
             // returned 0 and set v from 9 to 0.
             return x.DataDll2Exe(0, 1, &v, 0) * 100 + v;
         },
         0},
        {"GetDllBuff(1, 2, 3)", [&] { return x.GetDllBuff(1, 2, 3); }, 0},
        {"modbusorder()", [&] { return x.modbusorder(); }, 0},
        {"GetDebugDataBuff(2, ..)", [&] { return x.GetDebugDataBuff(2, buffer, &untouched); }, 0},
        {"  leaves *length", [&] { return untouched; }, 42},
        {"ReceiveData() before any frame", [&] { return x.ReceiveData(buffer); }, 0},
        {"InitData(7)", [&] { return x.InitData(7); }, 1},
        {"ClearDebugDataBuff()", [&] { return x.ClearDebugDataBuff(); }, 0},
        {"ctrlpinrts(1), closed", [&] { return x.ctrlpinrts(1); }, 1},
        {"ctrlpinrts(2), closed", [&] { return x.ctrlpinrts(2); }, 1},
        {"ctrlpindtr(0), closed", [&] { return x.ctrlpindtr(0); }, 1},
        {"SetHandle(owner)", [&] { return x.SetHandle(host_.owner()); }, 1},
        {"WriteBuffToPort(frame, 26)", [&] { return x.WriteBuffToPort(frame, 26); }, 0},
        {"SendData(frame)", [&] { return x.SendData(frame); }, 0},
        {"CloseComm(), closed", [&] { return x.CloseComm(); }, 1},
        {"OpenComm(.., 255, ..): network", [&] { return x.OpenComm(1, 9600, 0, 255, 0); }, 0},
        {"ReadVer() after all that", [&] { return x.ReadVer(); }, 105},
    };
    // Every export is called inside host_.Run, the same way throughout this file.
    for (const auto& c : cases) {
        EXPECT_EQ(host_.Run(c.fn), c.expected) << c.call;
    }
    // These exports return nothing; the only check on them is that none posted a notice.
    host_.Run([&] {
        x.CommClose();
        x.CreateResource();
        x.sendorderframe(1, 0.0f);
        x.setplccountmax(3);
        const int exempt[] = {1};
        x.setrengqplcs(0, 1, exempt);
    });
    EXPECT_TRUE(host_.notices().empty());
    // Its connecting ends before the address is given up.
    host_.Unload();
    unsetenv(PORTIX_NET_ADDRESS);
}

// A frame written on a closed link is kept for resends, and nothing supervises it.
TEST_F(ExportsTest, FrameWrittenWhileClosedIsStored) {
    ASSERT_TRUE(host_.loaded()) << host_.loadError();
    const Bytes frame = MakeFrame(1, 0x81, {1, 2, 3});
    host_.Run([&] { host_.x().WriteBuffToPort(frame.data(), 26); });
    EXPECT_EQ(Debug(0), frame);
    // Ten seconds of virtual time pass with no notice, so the stored frame is neither resent nor
    // timed out.
    host_.Advance(10000, 500);
    EXPECT_TRUE(host_.notices().empty());
}

// A refused write stores and sends nothing, yet still drops a partial frame.
TEST_F(ExportsTest, RefusedWritesDropThePartialFrame) {
    ASSERT_TRUE(host_.loaded()) << host_.loadError();
    const Bytes stored = MakeFrame(1, 0x81);
    // 129 bytes is one more than the 128-byte buffer.
    const Bytes big(129, 0xAA);
    struct Case {
        const char* what;
        const std::uint8_t* bytes;
        int length;
    };
    const Case cases[] = {
        {"null", nullptr, 26},
        {"1 byte", stored.data(), 1},
        {"129 bytes", big.data(), 129},
    };
    // A valid frame is stored first, so each refused write can be seen to leave it in place.
    host_.Run([&] { host_.x().WriteBuffToPort(stored.data(), 26); });
    const Bytes partial = MakeFrame(2, 0x81);
    for (const auto& c : cases) {
        // Ten bytes of a second frame are fed before each case, so that every refused write has a
        // partial frame to drop.
        host_.Run([&] { host_.x().debugrxchar(partial.data(), 10); });
        ASSERT_EQ(Debug(1).size(), 10u) << c.what;
        EXPECT_EQ(host_.Run([&] { return host_.x().WriteBuffToPort(c.bytes, c.length); }), 0)
            << c.what;
        EXPECT_TRUE(Debug(1).empty()) << c.what;
        EXPECT_EQ(Debug(0), stored) << c.what;
    }
}

// Both injecting exports run the assembler inside the call: the notice is there on return.
TEST_F(ExportsTest, InjectedFrameIsNoticedBeforeTheCallReturns) {
    ASSERT_TRUE(host_.loaded()) << host_.loadError();
    const Bytes frame = MakeFrame(1, 0x81, {0x10, 0x20});
    struct Case {
        const char* what;
        void (*inject)(const unsigned char*, int);
    };
    const Case cases[] = {{"debugrxchar", host_.x().debugrxchar},
                          {"SelfPortSendbuff", host_.x().SelfPortSendbuff}};
    for (const auto& c : cases) {
        host_.ClearNotices();
        const auto seen = host_.Run([&] {
            // The first 25 bytes give no notice and the 26th completes the frame. Both injections
            // happen inside one Run, so the notice count is read before the call returns.
            c.inject(frame.data(), 25);
            const std::size_t before = host_.notices().size();
            c.inject(frame.data() + 25, 1);
            return std::make_pair(before, host_.notices());
        });
        EXPECT_EQ(seen.first, 0u) << c.what;
        ASSERT_EQ(seen.second.size(), 1u) << c.what;
        EXPECT_EQ(seen.second[0].hwnd, host_.owner()) << c.what;
        EXPECT_EQ(seen.second[0].wParam, portix::kNoticeFrame) << c.what;
        EXPECT_EQ(seen.second[0].frame, frame) << c.what;
    }
    // The notice points at the library's copy of the last frame.
    std::array<std::uint8_t, 128> last{};
    // ReceiveData copies the last completed frame and returns its length, 26.
    EXPECT_EQ(host_.Run([&] { return host_.x().ReceiveData(last.data()); }), 26);
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), last.begin()));
}

TEST_F(ExportsTest, NoticesGoToTheLatestOwner) {
    ASSERT_TRUE(host_.loaded()) << host_.loadError();
    const Bytes frame = MakeFrame(1, 0x81);
    host_.Run([&] {
        // With a null owner the completed frame posts no notice; after SetHandle the next frame's
        // notice reaches the owner.
        host_.x().SetWinHandle(nullptr);
        host_.x().debugrxchar(frame.data(), 26);
    });
    EXPECT_TRUE(host_.notices().empty());
    host_.Run([&] {
        host_.x().SetHandle(host_.owner());
        host_.x().debugrxchar(frame.data(), 26);
    });
    EXPECT_EQ(host_.notices().size(), 1u);
}

// ---- the frame assembler -------------------------------------------------------------------

struct Step {
    Bytes chunk;
    plat::DWORD advanceAfter = 0;  // virtual ms after the chunk
    std::size_t framesAfter = 0;   // frame notices so far
    std::size_t heldAfter = 0;     // GetDebugDataBuff(1) count
};

struct AssemblerCase {
    const char* name;
    std::vector<Step> steps;
    int lastLength;  // ReceiveData at the end
};

// Lets failure output name the parameter by its case name instead of raw bytes.
void PrintTo(const AssemblerCase& c, std::ostream* os) {
    *os << c.name;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Copies count bytes starting at from; the caller keeps from + count within the vector.
Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t count) {
    return Bytes(bytes.begin() + static_cast<long>(from),
                 bytes.begin() + static_cast<long>(from + count));
}

const Bytes kFrame = MakeFrame(1, 0x81, {0x12, 0x34, 0x56, 0x78});

// Flipping every bit of the check byte leaves the start and length right but the checksum wrong.
Bytes BadCheck() {
    Bytes frame = kFrame;
    frame[25] ^= 0xFF;
    return frame;
}

// Each parameter gets its own host and the virtual clock through ExportsTest.
class AssemblerTest : public ExportsTest, public ::testing::WithParamInterface<AssemblerCase> {};

TEST_P(AssemblerTest, Assembles) {
    ASSERT_TRUE(host_.loaded()) << host_.loadError();
    const AssemblerCase& c = GetParam();
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        // Each chunk is fed through debugrxchar, time advances only when the step asks for it, and
        // both the notice count and the held count are checked after every step.
        host_.Run(
            [&] { host_.x().debugrxchar(step.chunk.data(), static_cast<int>(step.chunk.size())); });
        if (step.advanceAfter != 0) {
            host_.Advance(step.advanceAfter);
        }
        EXPECT_EQ(FrameNotices(), step.framesAfter) << "after step " << i;
        EXPECT_EQ(Debug(1).size(), step.heldAfter) << "after step " << i;
    }
    std::array<std::uint8_t, 128> last{};
    // ReceiveData reports the length of the last completed frame, or 0 when none completed.
    EXPECT_EQ(host_.Run([&] { return host_.x().ReceiveData(last.data()); }), c.lastLength);
    // Every notice must carry exactly kFrame.
    for (const auto& notice : host_.notices()) {
        EXPECT_EQ(notice.frame, kFrame);
    }
}

// Bytes are held until 26 arrive, and bytes before a start byte are dropped. A chunk without a
// start byte is lost when nothing is held. A 30-byte chunk completes and keeps all 30 bytes. A
// start byte inside a held frame does not restart it. With 128 bytes held, the next chunk empties
// the buffer and is lost. A bad check byte stays held, and a good frame appended to reach 52 never
// completes. Held bytes go once 14900 + 100 = 15000 ms pass, so the rest of that frame arrives
// without a start and is dropped.
INSTANTIATE_TEST_SUITE_P(
    Chunks, AssemblerTest,
    ::testing::Values(
        AssemblerCase{"WholeFrame", {{kFrame, 0, 1, 0}}, 26},
        AssemblerCase{"SplitTenTenSix",
                      {{Slice(kFrame, 0, 10), 0, 0, 10},
                       {Slice(kFrame, 10, 10), 0, 0, 20},
                       {Slice(kFrame, 20, 6), 0, 1, 0}},
                      26},
        AssemblerCase{"NoiseBeforeStartIsDropped",
                      {{Cat({{0x01, 0x02, 0x03}, Slice(kFrame, 0, 10)}), 0, 0, 10},
                       {Slice(kFrame, 10, 16), 0, 1, 0}},
                      26},
        AssemblerCase{"ChunkWithoutStartIsDropped", {{{0x01, 0x81, 0x00}, 0, 0, 0}}, 0},
        AssemblerCase{
            "ThirtyByteChunkKeepsAllThirty", {{Cat({kFrame, {1, 2, 3, 4}}), 0, 1, 0}}, 30},
        AssemblerCase{"StartByteInMiddleIsAppendedWhole",
                      {{Slice(kFrame, 0, 10), 0, 0, 10}, {{0x00, 0xAA, 0x00}, 0, 0, 13}},
                      0},
        AssemblerCase{"OverflowEmptiesAndLosesTheChunk",
                      {{Slice(kFrame, 0, 10), 0, 0, 10},
                       {Bytes(118, 0x00), 0, 0, 128},
                       {{0x00}, 0, 0, 0},
                       {kFrame, 0, 1, 0}},
                      26},
        AssemblerCase{
            "BadCheckByteNeverCompletes", {{BadCheck(), 0, 0, 26}, {kFrame, 0, 0, 52}}, 0},
        AssemblerCase{"StaleAfterFifteenSeconds",
                      {{Slice(kFrame, 0, 10), 14900, 0, 10},
                       {{}, 100, 0, 0},
                       {Slice(kFrame, 10, 16), 0, 0, 0}},
                      0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
