/*
 * Builds the five knob caption texts, rounded-up axis maxima, and evenly spaced axis ticks with
 * their labels.
 */
#include "logic/scale_texts.h"

#include <cmath>

#include "logic/number_text.h"

namespace voltiq {

namespace {

QString Cut3(const QString& s) {
    return s.left(3);
}

QString Int2(double v) {
    // Rounded half to even, then written at least two wide: 9 gives " 9".
    return Cut3(QString::asprintf("%2lld", static_cast<long long>(RoundHalfEven(v))));
}

QString Fixed31(double v, QChar sep) {
    return Cut3(FixedText(v, 3, 1, sep));
}

std::uint32_t RoundUpTen(std::uint32_t v) {
    // 36 becomes 40; a multiple of ten is kept.
    return v % 10 == 0 ? v : v + (10 - v % 10);
}

}  // namespace

KnobCaptions MakeKnobCaptions(std::uint32_t vol_limit, std::int32_t cur_limit, QChar sep) {
    const double v = vol_limit;
    const double a = cur_limit / 10.0;
    KnobCaptions c;
    // Marks at 0, a quarter, half, three quarters and the limit: for 36 V, "0", " 9", "18", "27",
    // "36". Current limits are tenths, so 15 gives a = 1.5 and, for instance, 1.125 shows as
    // "1.1".
    c.vol = {QStringLiteral("0"), Int2(v / 12 * 3), Int2(v / 2), Int2(v / 12 * 9),
             Cut3(QString::number(vol_limit))};
    c.cur = {QStringLiteral("0") + sep + QStringLiteral("0"), Fixed31(a / 12 * 3, sep),
             Fixed31(a / 2, sep), Fixed31(a / 12 * 9, sep), Fixed31(a, sep)};
    return c;
}

std::uint32_t VoltageAxisMax(std::uint32_t vol_limit) {
    return RoundUpTen(vol_limit);
}

std::uint32_t CurrentAxisMax(std::uint32_t cur_limit) {
    // Rounds the count up to ten and drops a digit: 15 gives 2.
    return RoundUpTen(cur_limit) / 10;
}

std::vector<double> AxisTicks(double min, double max, int max_intervals) {
    std::vector<double> ticks;
    const double range = max - min;
    if (!(range > 0) || !std::isfinite(range) || max_intervals < 1) {
        return ticks;
    }
    const double raw = range / max_intervals;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    // The step is the smallest of 1, 2 or 5 times the power of ten not below range over intervals,
    // else ten times it: 0 to 36 in 5 gives raw 7.2, step 10 and ticks 0, 10, 20, 30.
    double step = 10 * magnitude;
    for (const double m : {1.0, 2.0, 5.0}) {
        if (m * magnitude >= raw * (1 - 1e-12)) {
            step = m * magnitude;
            break;
        }
    }
    // Each value from its own index, so steps such as 0.2 do not drift; the
    // count is bounded, so no rounding can keep the loop going.
    const double first = std::ceil(min / step - 1e-9);
    for (int k = 0; k <= max_intervals; ++k) {
        const double v = (first + k) * step;
        if (v > max + step * 1e-9) {
            break;
        }
        // A negative zero is stored as plain zero.
        ticks.push_back(v == 0 ? 0.0 : v);
    }
    return ticks;
}

QString AxisLabel(double value, QChar sep) {
    // At most four significant digits, so 0.30000000000000004 shows as "0.3".
    QString text = QString::number(value, 'g', 4);
    text.replace(QLatin1Char('.'), sep);
    return text;
}

}  // namespace voltiq
