/*
 * Maps a knob position to the setpoint in mV or mA, its padded text and read-out pair, snapping a
 * knob that jumped across its scale back to the end it left; KnobReleaseGate holds the one stamp
 * both knobs' releases share. Positions count tenths of a volt or ampere, so the setpoint is the
 * position times 100, apart from the voltage floor.
 */
#include "logic/knob_rules.h"

#include <cstdlib>

#include "logic/number_text.h"

namespace voltiq {

namespace {

QString Pad(const QString& text, bool voltage) {
    // Lengths 1, 2 and 3 get 6, 4 and 3 blanks, so "0.1" becomes "   0.1". A four-character text
    // gets one blank only for voltage, longer texts none.
    switch (text.size()) {
        case 1:
            return QString(6, QLatin1Char(' ')) + text;
        case 2:
            return QString(4, QLatin1Char(' ')) + text;
        case 3:
            return QString(3, QLatin1Char(' ')) + text;
        case 4:
            return voltage ? QLatin1Char(' ') + text : text;
        default:
            return text;
    }
}

}  // namespace

QString PadVoltageText(const QString& text) {
    return Pad(text, true);
}
QString PadCurrentText(const QString& text) {
    return Pad(text, false);
}

std::optional<KnobOutcome> VoltageKnobChange(int position, const QString& shown,
                                             std::uint32_t vol_limit, QChar sep) {
    const std::optional<double> x = ParseNumber(shown, sep);
    if (!x) {
        return std::nullopt;
    }
    // For 36 V, top is 360 and half 180: shown "0.5" with position 350 snaps to 0, giving 100 mV
    // and "   0.1"; shown "35.5" with position 10 snaps to 360, giving 36000 mV and " 36.0".
    const std::int64_t top = static_cast<std::int64_t>(vol_limit) * 10;
    const std::int64_t half = top / 2;
    const double limit = vol_limit;
    std::int64_t p = position;
    if (*x >= 0 && *x < 1.0 && half < p && p <= top) {
        p = 0;
    } else if (limit - 1 <= *x && *x <= limit && 0 <= p && p <= half) {
        p = top;
    }
    KnobOutcome out;
    out.position = static_cast<int>(p);
    if (p <= 0) {
        // 0.1 V is the lowest voltage setpoint.
        out.setting = 100;
    } else {
        out.setting = static_cast<std::int32_t>(p * 100);
    }
    out.text = PadVoltageText(MilliToOneDecimal(out.setting, sep));
    out.leds = SplitThousandths(out.setting);
    return out;
}

std::optional<KnobOutcome> CurrentKnobChange(int position, const QString& shown,
                                             std::int32_t cur_limit, QChar sep) {
    const std::optional<double> x = ParseNumber(shown, sep);
    if (!x) {
        return std::nullopt;
    }
    const std::int64_t m = cur_limit;
    const std::int64_t half = m / 2;
    const double amps = cur_limit / 10.0;
    std::int64_t q = position;
    // The same guards with a 0.5 A band; here position 0 gives 0 mA, with no lowest setpoint. A q
    // of 15 gives "1.5" and 1500 mA.
    if (*x >= 0 && *x < 0.5 && half < q && q <= m) {
        q = 0;
    } else if (amps - 0.5 <= *x && *x <= amps && 0 <= q && q <= half) {
        q = m;
    }
    KnobOutcome out;
    out.position = static_cast<int>(q);
    out.setting = static_cast<std::int32_t>(q * 100);
    out.text = PadCurrentText(GeneralText(static_cast<double>(q) / 10, sep));
    out.leds = SplitThousandths(out.setting);
    return out;
}

bool KnobReleaseGate::TryRelease(std::uint32_t now) {
    // Signed difference, so the stamp survives the tick counter's wrap.
    const std::int64_t diff = static_cast<std::int32_t>(now - last_send_);
    if (std::llabs(diff) <= kQuietMs) {
        return false;
    }
    last_send_ = now;
    return true;
}

}  // namespace voltiq
