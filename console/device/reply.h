// Checking and decoding the supply's 0x81 reply, and what an accepted reply
// shows: meter values, alarm flags, the measurement values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "device/frames.h"

namespace device {

// Notices longer than this are ignored whole.
constexpr std::size_t REPLY_BUFFER_SIZE = 1024;
// Samples kept for each curve.
constexpr std::size_t HISTORY_LENGTH = 100;

// Outcome of the checks, in the order they are made.
enum class ReplyCheck {
    Accepted,
    TooShort,      // fewer than 26 bytes
    WrongStart,    // byte 0 is not 0xAA
    WrongAddress,  // byte 1 is not the selected supply's address
    WrongSum,      // byte 25 is not the checksum
    WrongCommand,  // byte 2 is not 0x81
};

ReplyCheck CheckReply(std::span<const std::uint8_t> reply, std::int32_t supplyAddress);

struct ResponseValues {
    std::uint16_t currentMa = 0;  // bytes 3-4
    std::int32_t voltageMv = 0;   // bytes 5-8
    std::uint16_t power10mW = 0;  // bytes 9-10
    std::uint8_t status = 0;      // byte 23: bit 1 current alarm, bit 2 power alarm
};

// Reads the fields of a frame that passed CheckReply.
ResponseValues DecodeReply(std::span<const std::uint8_t, FRAME_LENGTH> reply);

// The meters' values; division truncates towards zero.
struct ReadOuts {
    int meterVol = 0;  // V
    int meterCur = 0;  // 0.1 A
    int meterPow = 0;  // W
};

ReadOuts ComputeReadOuts(const ResponseValues& v);

// The two alarm pictures: which flag to copy in, if any.
enum class AlarmFlag { Keep, Red, Blue };

struct AlarmChange {
    AlarmFlag cur = AlarmFlag::Keep;
    AlarmFlag pow = AlarmFlag::Keep;
};

// Compares the status bits with what is shown and updates the shown state;
// a flag is copied only on an edge.
AlarmChange UpdateAlarms(std::uint8_t status, bool& curAlarmShown, bool& powAlarmShown);

// The measurement row's quantities: V, A and W (voltage times current).
struct MeasuredValues {
    double iVoltage = 0;
    double iCurrent = 0;
    double iPower = 0;
};

MeasuredValues ComputeMeasured(const ResponseValues& v);

// Drops the oldest sample (index 0) and puts `sample` last.
void ShiftIn(std::array<double, HISTORY_LENGTH>& history, double sample);

// True when more than `intervalMs` passed since `since` (wrapping ticks).
constexpr bool ElapsedMoreThan(std::uint32_t now, std::uint32_t since, std::uint32_t intervalMs) {
    return static_cast<std::uint32_t>(now - since) > intervalMs;
}

}  // namespace device
