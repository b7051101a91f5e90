// The device frames the console writes to a supply: poll, set-values and
// set-mode. Length, start byte and check byte are the link's frame format;
// the fields are little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "link/frame_format.h"

namespace device {

constexpr std::size_t FRAME_LENGTH = portix::kFrameLength;
constexpr std::size_t FRAME_BUFFER_SIZE = portix::kFrameBufferSize;
constexpr std::uint8_t FRAME_START = portix::kFrameStart;

constexpr std::uint8_t CMD_SET_VALUES = 0x80;
constexpr std::uint8_t CMD_POLL = 0x81;
constexpr std::uint8_t CMD_SET_MODE = 0x82;

// Mode bytes of the set-mode frame.
constexpr std::uint8_t MODE_FRONT_PANEL = 0;
constexpr std::uint8_t MODE_PC_OUTPUT_OFF = 2;
constexpr std::uint8_t MODE_PC_OUTPUT_ON = 3;

using Frame = std::array<std::uint8_t, FRAME_LENGTH>;

// The largest current and power the 16-bit fields carry: 65.535 A and
// 655.35 W. Supplies register up to 1000 A and 1000 W; a larger value goes
// out as these, never as its low bits.
constexpr std::int32_t FRAME_MAX_CURRENT_MA = 0xFFFF;
constexpr std::uint32_t FRAME_MAX_POWER_MW = 0xFFFF * 10u;

// The current knob's top in its 0.1 A steps: the supply's limit, but no
// step beyond what the frame carries (655).
constexpr std::int32_t CurrentKnobTop(std::int32_t curLimit) {
    return curLimit < FRAME_MAX_CURRENT_MA / 100 ? curLimit : FRAME_MAX_CURRENT_MA / 100;
}

// Low byte of the sum of bytes 0..24 (the first 25 of `bytes`, fewer if short).
constexpr std::uint8_t FrameChecksum(std::span<const std::uint8_t> bytes) {
    return portix::CheckByte(bytes);
}

// Byte 23 of the poll frame from the item of cbControl (-1: none selected),
// whether LabelControl reads "Self" and whether LabelOnOff reads "On".
std::uint8_t ControlByte(int controlItem, bool controlSelf, bool outputOn);

// Power field of the poll frame in 10 mW units: mA x mV / 10000 taken in
// 64 bits and held at 0xFFFF when it does not fit the 16-bit field.
std::uint16_t PollPowerField(int knobCur, int knobVol);

// Poll (0x81) from the knob positions: knobVol in 0.1 V, knobCur in 0.1 A.
// Current and power are held within their fields.
Frame PollFrame(std::int32_t supplyAddress, int knobVol, int knobCur, std::uint8_t controlByte);

struct CommandValues {
    std::int32_t supplyAddress = 0;
    std::int32_t curSetting = 0;  // mA
    std::int32_t volSetting = 0;  // mV
    std::uint32_t volLimit = 0;   // V
    std::uint32_t powLimit = 0;   // mW
    std::uint8_t modeByte = 0;
};

// SetValuesFrame (0x80) or SetModeFrame (0x82) by `commandCode`. Byte 3 is
// the mode for 0x82 and the low byte of the current setpoint otherwise. The
// current setpoint and the power limit are held within their fields.
Frame CommandFrame(std::uint32_t commandCode, const CommandValues& values);

}  // namespace device
