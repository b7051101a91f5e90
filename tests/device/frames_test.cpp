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

TEST(Frames, ChecksumWrapsAndIgnoresByte25) {
    Frame f{};
    f.fill(0xFF);
    EXPECT_EQ(FrameChecksum(f), static_cast<std::uint8_t>(25 * 0xFF));
}

}  // namespace
}  // namespace device
