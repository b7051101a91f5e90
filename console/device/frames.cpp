/*
 * Builds the fixed-length frames written to a supply. Each builder starts from a zeroed Frame and
 * sets the start byte, address and command. Multi-byte fields are stored little-endian through
 * Put16 and Put32, and Seal writes the checksum into the last byte. Seal must come after every
 * other byte is set, because the sum covers them. Current and power pass through Field16, so an
 * out-of-range value is held at a field end rather than cut to its low bits.
 */
#include "device/frames.h"

#include <algorithm>

namespace device {
namespace {

// Writes the low byte at `at` and the next byte above it; bits above 15 are dropped, so callers
// that need a full range clamp first.
void Put16(Frame& f, std::size_t at, std::uint32_t v) {
    f[at] = static_cast<std::uint8_t>(v);
    f[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Two Put16 calls give four bytes little-endian: 0x12345678 lands as 78 56 34 12.
void Put32(Frame& f, std::size_t at, std::uint32_t v) {
    Put16(f, at, v);
    Put16(f, at + 2, v >> 16);
}

// A current or power for its 16-bit field, held at the field's ends.
std::uint16_t Field16(std::int64_t v) {
    // Example: 70000 mA becomes 0xFFFF and -5 becomes 0.
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(v, 0, 0xFFFF));
}

void Seal(Frame& f) {
    f[FRAME_LENGTH - 1] = FrameChecksum(f);
}

}  // namespace

std::uint8_t ControlByte(int controlItem, bool self, bool on) {
    switch (controlItem) {
        case 0:  // "Output Off"
            return self ? 0 : 8;
        case 1:  // "Output On "
            return self ? 1 : 9;
        case 2:  // "PC Control"
            return on ? 9 : 8;
        case 3:  // "Power Self"
            return on ? 1 : 0;
        default:
            // Any other item, including -1 for none selected, gives 0.
            return 0;
    }
}

std::uint16_t PollPowerField(int knobCur, int knobVol) {
    const std::int64_t milliamps = static_cast<std::int64_t>(knobCur) * 100;
    const std::int64_t millivolts = static_cast<std::int64_t>(knobVol) * 100;
    // Example: knobCur 50 (5.0 A) and knobVol 120 (12.0 V) give 5000 × 12000 / 10000 = 6000, which
    // is 60 W in 10 mW units.
    return Field16(milliamps * millivolts / 10000);
}

Frame PollFrame(std::int32_t supplyAddress, int knobVol, int knobCur, std::uint8_t controlByte) {
    Frame f{};
    f[0] = FRAME_START;
    f[1] = static_cast<std::uint8_t>(supplyAddress);
    f[2] = CMD_POLL;
    Put16(f, 3, Field16(static_cast<std::int64_t>(knobCur) * 100));
    Put32(f, 5, static_cast<std::uint32_t>(knobVol) * 100u);
    Put16(f, 9, PollPowerField(knobCur, knobVol));
    f[15] = static_cast<std::uint8_t>(supplyAddress);
    f[23] = controlByte;
    Seal(f);
    return f;
}

Frame CommandFrame(std::uint32_t commandCode, const CommandValues& v) {
    Frame f{};
    const std::uint16_t cur = Field16(v.curSetting);
    f[0] = FRAME_START;
    f[1] = static_cast<std::uint8_t>(v.supplyAddress);
    f[2] = static_cast<std::uint8_t>(commandCode);
    // Byte 4 keeps the current's high byte even for set-mode, where byte 3 holds the mode instead
    // of the current's low byte.
    f[3] = f[2] == CMD_SET_MODE ? v.modeByte : static_cast<std::uint8_t>(cur);
    f[4] = static_cast<std::uint8_t>(cur >> 8);
    Put32(f, 5, v.volLimit * 1000u);
    Put16(f, 9, Field16(v.powLimit / 10u));
    Put32(f, 11, static_cast<std::uint32_t>(v.volSetting));
    f[15] = static_cast<std::uint8_t>(v.supplyAddress);
    Seal(f);
    return f;
}

}  // namespace device
