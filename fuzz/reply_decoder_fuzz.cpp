// The console's reply checks and decoding against the rules they follow: checks in the order
// length, start byte, address, check byte, command; little-endian fields; read-outs that
// truncate towards zero; alarm flags copied only on an edge; power as voltage times current.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "device/reply.h"

namespace {

using device::ReplyCheck;

// Mirrors CheckReply's order, reporting only the first check that fails: a 25-byte reply is
// TooShort even with a wrong first byte, and a bad sum gives WrongSum even when the command byte
// is also wrong.
ReplyCheck Expected(const std::vector<std::uint8_t>& r, std::int32_t address) {
    if (r.size() < 26) {
        return ReplyCheck::TooShort;
    }
    if (r[0] != 0xAA) {
        return ReplyCheck::WrongStart;
    }
    if (static_cast<std::int32_t>(r[1]) != address) {
        return ReplyCheck::WrongAddress;
    }
    unsigned sum = 0;
    // The check byte is the low 8 bits of the sum of bytes 0 to 24; bytes summing to 0x1F3 need
    // r[25] == 0xF3.
    for (int i = 0; i < 25; ++i) {
        sum += r[static_cast<std::size_t>(i)];
    }
    if ((sum & 0xFFu) != r[25]) {
        return ReplyCheck::WrongSum;
    }
    return r[2] == 0x81 ? ReplyCheck::Accepted : ReplyCheck::WrongCommand;
}

void Require(bool holds) {
    if (!holds) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // The range includes -1 and 256 to 300, which no byte can equal, so such addresses must always
    // fail with WrongAddress.
    const auto address = in.ConsumeIntegralInRange<std::int32_t>(-1, 300);
    bool curShown = in.ConsumeBool();
    bool powShown = in.ConsumeBool();
    const std::vector<std::uint8_t> r = in.ConsumeRemainingBytes<std::uint8_t>();

    const ReplyCheck check = device::CheckReply(r, address);
    Require(check == Expected(r, address));
    if (check != ReplyCheck::Accepted) {
        return 0;
    }
    // Accepted implies at least 26 bytes, so the fixed-extent span over the first 26 is in range;
    // any further bytes are ignored.
    const device::ResponseValues v =
        device::DecodeReply(std::span<const std::uint8_t, device::FRAME_LENGTH>(r.data(), 26));
    Require(v.currentMa == (r[3] | r[4] << 8));
    // The four bytes are reinterpreted as signed, so a top byte of 0x80 or more gives a negative
    // voltage.
    Require(v.voltageMv == static_cast<std::int32_t>(static_cast<std::uint32_t>(r[5]) |
                                                     static_cast<std::uint32_t>(r[6]) << 8 |
                                                     static_cast<std::uint32_t>(r[7]) << 16 |
                                                     static_cast<std::uint32_t>(r[8]) << 24));
    Require(v.power10mW == (r[9] | r[10] << 8));
    Require(v.status == r[23]);

    const device::ReadOuts o = device::ComputeReadOuts(v);
    // Integer division truncates towards zero: -1500 mV reads as -1, not -2.
    Require(o.meterVol == v.voltageMv / 1000);
    Require(o.meterCur == v.currentMa / 100);
    Require(o.meterPow == v.power10mW / 100);

    const bool curBefore = curShown;
    const bool powBefore = powShown;
    const device::AlarmChange alarms = device::UpdateAlarms(v.status, curShown, powShown);
    const auto edge = [](bool on, bool before) {
        return on == before ? device::AlarmFlag::Keep
                            : (on ? device::AlarmFlag::Red : device::AlarmFlag::Blue);
    };
    // UpdateAlarms writes the new states back through both references: status bit 1 is the current
    // alarm and bit 2 the power alarm.
    Require(curShown == ((v.status & 0x02) != 0) && powShown == ((v.status & 0x04) != 0));
    // Turning on maps to Red, turning off to Blue, and no change to Keep.
    Require(alarms.cur == edge(curShown, curBefore) && alarms.pow == edge(powShown, powBefore));

    const device::MeasuredValues m = device::ComputeMeasured(v);
    Require(m.iVoltage == v.voltageMv / 1000.0 && m.iCurrent == v.currentMa / 1000.0);
    Require(m.iPower == m.iVoltage * m.iCurrent);
    return 0;
}
