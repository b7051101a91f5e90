/*
 * Splits a signed thousandths count into whole-unit and zero-padded thousandths texts, or gives
 * the overflow mark when the whole part needs more than three cells.
 */
#include "logic/readout.h"

namespace voltiq {

ReadoutTexts SplitThousandths(std::int64_t milli) {
    const bool negative = milli < 0;
    // 1234567 gives whole 1234 and overflows; 5 gives "0" and "005".
    const std::uint64_t mag = negative ? 0 - static_cast<std::uint64_t>(milli) : milli;
    const std::uint64_t whole = mag / 1000;
    const std::uint64_t frac = mag % 1000;
    // A sign takes one of the three cells.
    const std::uint64_t limit = negative ? 99 : 999;
    if (whole > limit) {
        return {kReadoutOverflow, QString(), true};
    }
    ReadoutTexts t;
    t.whole = (negative ? QStringLiteral("-") : QString()) + QString::number(whole);
    t.thousandths = QStringLiteral("%1").arg(frac, 3, 10, QLatin1Char('0'));
    return t;
}

}  // namespace voltiq
