#include "device/frames.h"

#include <gtest/gtest.h>

namespace device {
namespace {

TEST(Frames, PollFrameGolden) {
    // 36.0 V and 3.0 A on the knobs, PC control with the output on.
    const Frame expected{0xAA, 0x01, 0x81, 0xB8, 0x0B, 0xA0, 0x8C, 0x00, 0x00,
                         0x30, 0x2A, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
                         0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0x00, 0x7F};
    EXPECT_EQ(PollFrame(1, 360, 30, 9), expected);
}

TEST(Frames, CommandFramesGolden) {
    CommandValues v;
    v.supplyAddress = 0x12;
    v.curSetting = 1500;
    v.volSetting = 12345;
    v.volLimit = 36;
    v.powLimit = 108000;
    v.modeByte = MODE_PC_OUTPUT_ON;
    const Frame setValues{0xAA, 0x12, 0x80, 0xDC, 0x05, 0xA0, 0x8C, 0x00, 0x00,
                          0x30, 0x2A, 0x39, 0x30, 0x00, 0x00, 0x12, 0x00, 0x00,
                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1E};
    EXPECT_EQ(CommandFrame(CMD_SET_VALUES, v), setValues);

    // The mode goes into byte 3; byte 4 still carries the current's high byte.
    Frame setMode = setValues;
    setMode[2] = 0x82;
    setMode[3] = 0x03;
    setMode[25] = 0x47;
    EXPECT_EQ(CommandFrame(CMD_SET_MODE, v), setMode);
}

TEST(Frames, AddressIsTheLowByteTwice) {
    const Frame poll = PollFrame(0x1FE, 0, 0, 0);
    EXPECT_EQ(poll[1], 0xFE);
    EXPECT_EQ(poll[15], 0xFE);
    EXPECT_EQ(poll[25], FrameChecksum(poll));
}

TEST(Frames, ControlByteTable) {
    // Bit 0 output on, bit 3 PC control.
    struct Row {
        int item;
        bool controlSelf;  // LabelControl reads "Self"
        bool outputOn;     // LabelOnOff reads "On"
        std::uint8_t expected;
    };
    const Row rows[] = {
        {0, true, false, 0}, {0, false, false, 8}, {1, true, false, 1},
        {1, false, true, 9}, {2, false, true, 9},  {2, false, false, 8},
        {3, true, true, 1},  {3, true, false, 0},  {-1, false, true, 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ControlByte(r.item, r.controlSelf, r.outputOn), r.expected)
            << "item " << r.item << " self " << r.controlSelf << " on " << r.outputOn;
    }
}

TEST(Frames, PowerFieldSaturates) {
    struct Row {
        int cur;  // 0.1 A
        int vol;  // 0.1 V
        std::uint16_t expected;
    };
    const Row rows[] = {
        {30, 360, 10800},        // 3 A x 36 V
        {0, 360, 0},             //
        {60, 1092, 65520},       // just below the limit
        {100, 1000, 0xFFFF},     // 10 A x 100 V does not fit 16 bits
        {10000, 10000, 0xFFFF},  // the product overflows 32 bits
        {-5, 360, 0},            //
    };
    for (const Row& r : rows) {
        EXPECT_EQ(PollPowerField(r.cur, r.vol), r.expected) << r.cur << " x " << r.vol;
    }
    const Frame f = PollFrame(0, 10000, 10000, 0);
    EXPECT_EQ(f[9], 0xFF);
    EXPECT_EQ(f[10], 0xFF);
}

std::uint32_t Field(const Frame& f, std::size_t at, std::size_t bytes) {
    std::uint32_t v = 0;
    for (std::size_t i = bytes; i-- > 0;) {
        v = v << 8 | f[at + i];
    }
    return v;
}

// A current or power beyond its 16-bit field goes out at the field's largest
// value, never as its low bits (70 A would read 4.464 A, 1000 W 344.64 W).
TEST(Frames, CurrentAndPowerHoldAtTheirLargestValue) {
    struct Row {
        std::int32_t curSetting;  // mA
        std::uint32_t powLimit;   // mW
        std::uint32_t cur;        // bytes 3-4
        std::uint32_t pow;        // bytes 9-10, 10 mW
    };
    const Row rows[] = {
        {1500, 108000, 1500, 10800},       //
        {65535, 655350, 65535, 65535},     // 65.535 A, 655.35 W: the largest carried
        {65536, 655360, 65535, 65535},     //
        {70000, 1000000, 65535, 65535},    // 70 A, 1000 W
        {100000, 655359, 65535, 65535},    // 100 A
        {1000000, 1000000, 65535, 65535},  // 1000 A
        {-1, 0, 0, 0},                     // below the field
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.curSetting);
        CommandValues v;
        v.supplyAddress = 3;
        v.curSetting = r.curSetting;
        v.volSetting = 1000000;
        v.volLimit = 1000;
        v.powLimit = r.powLimit;
        v.modeByte = MODE_PC_OUTPUT_ON;
        const Frame values = CommandFrame(CMD_SET_VALUES, v);
        EXPECT_EQ(Field(values, 3, 2), r.cur);
        EXPECT_EQ(Field(values, 5, 4), 1000000u);
        EXPECT_EQ(Field(values, 9, 2), r.pow);
        EXPECT_EQ(Field(values, 11, 4), 1000000u);
        EXPECT_EQ(values[25], FrameChecksum(values));
        const Frame mode = CommandFrame(CMD_SET_MODE, v);
        EXPECT_EQ(mode[3], MODE_PC_OUTPUT_ON);
        EXPECT_EQ(mode[4], r.cur >> 8);
        EXPECT_EQ(Field(mode, 9, 2), r.pow);
    }

    // The poll frame's current from the knob (0.1 A steps), with 1000 V.
    struct Knob {
        int knobCur;
        std::uint32_t cur;
    };
    const Knob knobs[] = {{655, 65500}, {656, 65535}, {700, 65535}, {10000, 65535}};
    for (const Knob& k : knobs) {
        SCOPED_TRACE(k.knobCur);
        const Frame poll = PollFrame(3, 10000, k.knobCur, 0);
        EXPECT_EQ(Field(poll, 3, 2), k.cur);
        EXPECT_EQ(Field(poll, 5, 4), 1000000u);
        EXPECT_EQ(Field(poll, 9, 2), 0xFFFFu);
    }
}

TEST(Frames, ChecksumWrapsAndIgnoresByte25) {
    Frame f{};
    f.fill(0xFF);
    EXPECT_EQ(FrameChecksum(f), static_cast<std::uint8_t>(25 * 0xFF));
}

}  // namespace
}  // namespace device
