/*
 * Tests how a received supply reply is handled: the order of checks applied to a frame, decoding
 * of current, voltage and power, the integer meter readouts and floating measurement derived from
 * the decoded values, alarm flags driven by the status byte, the fixed-length history shift and a
 * wrapping tick comparison. A helper builds a valid frame from chosen values, so each test can
 * spoil one field and see which check fires or which value comes out.
 */
#include "device/reply.h"

#include <gtest/gtest.h>

#include <vector>

namespace device {
namespace {

// A well-formed reply from `address`: I mA, V mV, P in 10 mW, status byte.
std::vector<std::uint8_t> Reply(std::uint8_t address, std::uint16_t ma, std::int32_t mv,
                                std::uint16_t p, std::uint8_t status) {
    // Fields are little-endian: current in bytes 3 and 4, voltage as 32 bits in bytes 5 to 8,
    // power in bytes 9 and 10 and status at 23. The checksum in byte 25 is computed last, over the
    // filled frame, so any later change to a byte breaks it.
    std::vector<std::uint8_t> r(FRAME_LENGTH, 0);
    // The cast keeps the two's-complement bytes of a negative voltage, so -1500 mV is stored as
    // its 32-bit pattern and decoded back to -1500.
    const auto umv = static_cast<std::uint32_t>(mv);
    r[0] = FRAME_START;
    r[1] = address;
    r[2] = CMD_POLL;
    r[3] = ma & 0xFF;
    r[4] = ma >> 8;
    r[5] = umv & 0xFF;
    r[6] = (umv >> 8) & 0xFF;
    r[7] = (umv >> 16) & 0xFF;
    r[8] = umv >> 24;
    r[9] = p & 0xFF;
    r[10] = p >> 8;
    r[23] = status;
    r[25] = FrameChecksum(r);
    return r;
}

TEST(Reply, ChecksInOrder) {
    struct Row {
        const char* what;
        void (*spoil)(std::vector<std::uint8_t>&);
        std::int32_t supplyAddress;
        ReplyCheck expected;
    };
    // Each row spoils a fresh valid frame from address 1. The expected address 257 has a low byte
    // of 1, yet it is still refused, so the address is not cut to 8 bits before comparing.
    const Row rows[] = {
        {"valid", [](auto&) {}, 1, ReplyCheck::Accepted},
        {"too short", [](auto& r) { r.pop_back(); }, 1, ReplyCheck::TooShort},
        {"wrong start", [](auto& r) { r[0] = 0xAB; }, 1, ReplyCheck::WrongStart},
        {"other address", [](auto&) {}, 2, ReplyCheck::WrongAddress},
        {"address above 255", [](auto&) {}, 257, ReplyCheck::WrongAddress},
        {"wrong sum", [](auto& r) { r[25] ^= 1; }, 1, ReplyCheck::WrongSum},
        {"wrong command",
         [](auto& r) {
             r[2] = CMD_SET_VALUES;
             // The sum is recomputed after the command changes, so only the command check can
             // fail.
             r[25] = FrameChecksum(r);
         },
         1, ReplyCheck::WrongCommand},
        // The first failing check names the fault.
        {"start and sum", [](auto& r) { r[0] = 0; }, 1, ReplyCheck::WrongStart},
        {"address and sum", [](auto& r) { r[25] ^= 1; }, 3, ReplyCheck::WrongAddress},
        {"sum and command", [](auto& r) { r[2] = 0x80; }, 1, ReplyCheck::WrongSum},
        {"longer is fine",
         [](auto& r) {
             // Bytes beyond FRAME_LENGTH are ignored, so a longer buffer still passes.
             r.insert(r.end(), {0xAA, 0x01});
         },
         1, ReplyCheck::Accepted},
    };
    // The sum-and-command row changes the command without fixing the sum and gets WrongSum, so the
    // sum is checked before the command.
    for (const Row& row : rows) {
        auto r = Reply(1, 1200, 12000, 1440, 0);
        row.spoil(r);
        EXPECT_EQ(CheckReply(r, row.supplyAddress), row.expected) << row.what;
    }
}

TEST(Reply, DecodedValuesGiveMetersAndMeasurement) {
    struct Row {
        std::uint16_t ma;
        std::int32_t mv;
        std::uint16_t p;
        ReadOuts expected;
    };
    // The meters are integer quotients: 12345 mV / 1000 gives 12, 1234 mA / 100 gives 12 and 1523
    // tens of mW / 100 gives 15. The limit row shows that the 16- and 32-bit maxima do not
    // overflow.
    const Row rows[] = {
        {1234, 12345, 1523, {12, 12, 15}},
        {0, 0, 0, {0, 0, 0}},
        {65535, 2147483647, 65535, {2147483, 655, 655}},
        // Truncated towards zero.
        {5, -1500, 99, {-1, 0, 0}},
    };
    for (const Row& row : rows) {
        const auto r = Reply(7, row.ma, row.mv, row.p, 0);
        ASSERT_EQ(CheckReply(r, 7), ReplyCheck::Accepted);
        const ResponseValues v =
            DecodeReply(std::span<const std::uint8_t, FRAME_LENGTH>(r.data(), FRAME_LENGTH));
        EXPECT_EQ(v.currentMa, row.ma);
        EXPECT_EQ(v.voltageMv, row.mv);
        EXPECT_EQ(v.power10mW, row.p);
        const ReadOuts o = ComputeReadOuts(v);
        const ReadOuts& e = row.expected;
        EXPECT_EQ(std::vector<int>({o.meterVol, o.meterCur, o.meterPow}),
                  std::vector<int>({e.meterVol, e.meterCur, e.meterPow}))
            << row.mv << " mV";
    }

    // The stored power is voltage times current, not the supply's own reading.
    const MeasuredValues m = ComputeMeasured({1200, 12000, 9999, 0});
    // Millivolts and milliamps become volts and amps: 12000 mV is 12.0 V and 1200 mA is 1.2 A.
    EXPECT_DOUBLE_EQ(m.iVoltage, 12.0);
    EXPECT_DOUBLE_EQ(m.iCurrent, 1.2);
    EXPECT_DOUBLE_EQ(m.iPower, 12.0 * 1.2);
}

TEST(Reply, AlarmFlagsChangeOnEdgesOnly) {
    struct Step {
        std::uint8_t status;
        AlarmFlag cur;
        AlarmFlag pow;
    };
    // Bit 0x02 drives the current alarm and bit 0x04 the power alarm. A bit rising gives Red, a
    // bit falling gives Blue and an unchanged bit gives Keep. 0xF9 has both alarm bits clear, so
    // both fall at once.
    const Step steps[] = {
        {0x00, AlarmFlag::Keep, AlarmFlag::Keep}, {0x02, AlarmFlag::Red, AlarmFlag::Keep},
        {0x02, AlarmFlag::Keep, AlarmFlag::Keep}, {0x06, AlarmFlag::Keep, AlarmFlag::Red},
        {0xF9, AlarmFlag::Blue, AlarmFlag::Blue}, {0x00, AlarmFlag::Keep, AlarmFlag::Keep},
    };
    // UpdateAlarms updates these shown flags between steps, and the edges are judged against them.
    bool curShown = false;
    bool powShown = false;
    for (const Step& s : steps) {
        const AlarmChange c = UpdateAlarms(s.status, curShown, powShown);
        EXPECT_EQ(c.cur, s.cur) << int(s.status);
        EXPECT_EQ(c.pow, s.pow) << int(s.status);
        EXPECT_EQ(curShown, (s.status & 2) != 0);
        EXPECT_EQ(powShown, (s.status & 4) != 0);
    }
}

TEST(Reply, HistoryKeepsTheNewestLast) {
    std::array<double, HISTORY_LENGTH> h{};
    for (int i = 1; i <= 150; ++i) {
        // ShiftIn drops the front value and puts the new one at the back. After 150 values the
        // front holds 51, so the history holds 100 values.
        ShiftIn(h, i);
    }
    EXPECT_EQ(h.front(), 51);
    EXPECT_EQ(h.back(), 150);
    EXPECT_EQ(h[98], 149);
}

TEST(Reply, SaveIntervalIsStrictAndWraps) {
    // The elapsed time must exceed the interval: exactly 5000 ticks is not enough.
    EXPECT_FALSE(ElapsedMoreThan(105000, 100000, 5000));
    EXPECT_TRUE(ElapsedMoreThan(105001, 100000, 5000));
    // Counting in unsigned 32-bit ticks, 0xFFFFF000 to 3000 is 4096 + 3000 = 7096 ticks, which is
    // more than 5000.
    EXPECT_TRUE(ElapsedMoreThan(3000, 0xFFFFF000u, 5000));  // across the tick wrap
    // 0xFFFFFF00 to 100 is 256 + 100 = 356 ticks, which is too few.
    EXPECT_FALSE(ElapsedMoreThan(100, 0xFFFFFF00u, 5000));
}

}  // namespace
}  // namespace device
