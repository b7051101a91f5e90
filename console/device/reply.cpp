/*
 * Turns a received frame into displayed values. CheckReply must accept the bytes before
 * DecodeReply reads its fixed fields. The decoded ResponseValues then feed ComputeReadOuts for the
 * meters, ComputeMeasured for the measurement row and, through ShiftIn, the curve histories.
 * UpdateAlarms reads the status byte together with the caller's shown flags and changes those
 * flags only on edges.
 */
#include "device/reply.h"

#include <algorithm>

namespace device {

ReplyCheck CheckReply(std::span<const std::uint8_t> reply, std::int32_t supplyAddress) {
    // Longer input passes this check; the later checks read only its leading bytes.
    if (reply.size() < FRAME_LENGTH) {
        return ReplyCheck::TooShort;
    }
    if (reply[0] != FRAME_START) {
        return ReplyCheck::WrongStart;
    }
    if (static_cast<std::int32_t>(reply[1]) != supplyAddress) {
        return ReplyCheck::WrongAddress;
    }
    // The address is tested before the sum, so a frame for another supply reports WrongAddress
    // even when it is also corrupt.
    if (FrameChecksum(reply) != reply[FRAME_LENGTH - 1]) {
        return ReplyCheck::WrongSum;
    }
    if (reply[2] != CMD_POLL) {
        return ReplyCheck::WrongCommand;
    }
    return ReplyCheck::Accepted;
}

ResponseValues DecodeReply(std::span<const std::uint8_t, FRAME_LENGTH> r) {
    ResponseValues v;
    // Example: bytes 3-4 of 0x88 0x13 give 0x1388, which is 5000 mA.
    v.currentMa = static_cast<std::uint16_t>(r[3] | (r[4] << 8));
    v.voltageMv = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(r[5]) | (static_cast<std::uint32_t>(r[6]) << 8) |
        (static_cast<std::uint32_t>(r[7]) << 16) | (static_cast<std::uint32_t>(r[8]) << 24));
    v.power10mW = static_cast<std::uint16_t>(r[9] | (r[10] << 8));
    v.status = r[23];
    return v;
}

ReadOuts ComputeReadOuts(const ResponseValues& v) {
    ReadOuts o;
    // Example: 12345 mV shows as 12 V, and 5678 mA as 56 (5.6 A).
    o.meterVol = v.voltageMv / 1000;
    o.meterCur = v.currentMa / 100;
    o.meterPow = v.power10mW / 100;
    return o;
}

AlarmChange UpdateAlarms(std::uint8_t status, bool& curAlarmShown, bool& powAlarmShown) {
    const auto edge = [](bool bit, bool& shown) {
        if (bit && !shown) {
            shown = true;
            return AlarmFlag::Red;
        }
        if (!bit && shown) {
            shown = false;
            return AlarmFlag::Blue;
        }
        return AlarmFlag::Keep;
    };
    AlarmChange c;
    c.cur = edge((status & 0x02) != 0, curAlarmShown);
    c.pow = edge((status & 0x04) != 0, powAlarmShown);
    return c;
}

MeasuredValues ComputeMeasured(const ResponseValues& v) {
    MeasuredValues m;
    m.iVoltage = v.voltageMv / 1000.0;
    m.iCurrent = v.currentMa / 1000.0;
    // Power here is voltage times current, not the frame's power field.
    m.iPower = m.iVoltage * m.iCurrent;
    return m;
}

void ShiftIn(std::array<double, HISTORY_LENGTH>& history, double sample) {
    std::shift_left(history.begin(), history.end(), 1);
    history.back() = sample;
}

}  // namespace device
