/*
 * Computes the pixel geometry of an analog meter from a MeterDial: DialPoint places every point by
 * angle and radius around a centre a quarter of the height below the bottom edge, and the ticks,
 * labels and needle are all built from it. The needle angle is the value per step plus the start
 * angle, clamped, and the needle is drawn toward where its ray from the centre crosses the bottom
 * edge. All coordinates are rounded half to even.
 */
#include "logic/meter_geometry.h"

#include <algorithm>
#include <cmath>

#include "logic/number_text.h"

namespace voltiq {

namespace {

double Radians(double degrees) {
    return degrees * kMeterPi / 180.0;
}

int Coord(double v) {
    return static_cast<int>(RoundHalfEven(v));
}

// First `n` characters of `text`.
QString Cut(const QString& text, qsizetype n) {
    return text.left(n);
}

}  // namespace

MeterPoint DialPoint(const MeterDial& dial, double degrees, double r) {
    const double a = Radians(degrees);
    const double cx = dial.width / 2.0;
    // y grows downward, so the centre at 5H/4 lies below the surface and 90 degrees points
    // straight up; with 178 x 62 and r 62, 90 degrees gives (89, 16).
    const double cy = 5.0 * dial.height / 4.0;
    return {Coord(cx - r * std::cos(a)), Coord(cy - r * std::sin(a))};
}

MeterPoint UnitLetterPos(const MeterDial& dial) {
    return {Coord(dial.width / 2.0) - 4, dial.height - 20};
}

std::vector<MeterTick> ScaleTicks(const MeterDial& dial) {
    // With span 90, half is 45: ticks i = 0 to 45 sit every 2 degrees from 45 to 135, left end
    // first since the cosine is positive there; every fifth is long, reaching radius H.
    const int half = (dial.span + 1) / 2;
    const int h = dial.height;
    std::vector<MeterTick> ticks;
    ticks.reserve(half + 1);
    for (int i = 0; i <= half; ++i) {
        const double angle = half + 2 * i;
        MeterTick tick;
        tick.major = i % 5 == 0;
        tick.line = {DialPoint(dial, angle, tick.major ? h : h - 4),
                     DialPoint(dial, angle, h - 10)};
        // Of the 46 ticks, i up to 38 are normal, 39 to 41 warn and 42 to 45 alarm, at the right
        // end.
        if (i <= half - 7) {
            tick.zone = TickZone::Normal;
        } else if (i <= half - 4) {
            tick.zone = TickZone::Warn;
        } else {
            tick.zone = TickZone::Alarm;
        }
        ticks.push_back(tick);
    }
    return ticks;
}

std::vector<MeterLabel> ScaleLabels(const MeterDial& dial, QChar sep) {
    const int half = (dial.span + 1) / 2;
    const double step = dial.Step();
    const bool amperes = dial.unit_letter == QStringLiteral("A");
    std::vector<MeterLabel> labels;
    // With max 36 and span 90 (step 0.4), i = 5 gives "4" and the last label, i = 45, gives "36".
    for (int i = 0; i <= half; i += 5) {
        const bool last = i == half;
        // The offset of pi/12 is applied in degrees, as it always was.
        const double angle = dial.start_angle + 2 * i + (last ? kMeterPi / 12 : -kMeterPi / 12);
        const double radius = dial.height + (last ? 10 : 15);
        QString text;
        if (amperes) {
            // The ampere value is divided by 10, and a single-character text gets a separator and
            // zero, so 0 shows as "0.0".
            text = Cut(GeneralText(2 * i * step / 10, sep), 3);
            if (text.size() == 1) {
                text = Cut(text + sep + QLatin1Char('0'), 3);
            }
        } else {
            text = Cut(GeneralText(2 * i * step, sep), 3);
        }
        // A three-character cut that ends in the separator, such as "10." from "10.5", loses it.
        if (text.size() == 3 && text.at(2) == sep) {
            text = Cut(text, 2);
        }
        labels.push_back({DialPoint(dial, angle, radius), text});
    }
    return labels;
}

std::optional<double> NeedleAngle(const MeterDial& dial, double value) {
    const double step = dial.Step();
    // A zero or non-finite step, as with maximum 0, or a NaN value gives no angle.
    if (step == 0.0 || !std::isfinite(step) || std::isnan(value)) {
        return std::nullopt;
    }
    const double lo = dial.start_angle - kNeedleOverrun;
    const double hi = dial.start_angle + dial.span + kNeedleOverrun;
    // Max 36, span 90: value 12 gives 12/0.4 + 45 = 75 degrees; value 40 gives 145, clamped to
    // 140.
    const double t = value / step + dial.start_angle;
    // An infinite quotient clamps like any other out-of-range value.
    return std::clamp(t, lo, hi);
}

std::optional<MeterLine> NeedleLine(const MeterDial& dial, double value) {
    const std::optional<double> t = NeedleAngle(dial, value);
    if (!t) {
        return std::nullopt;
    }
    const double a = Radians(*t);
    const double s = std::sin(a);
    // Near a zero sine the needle is horizontal and its ray never reaches the bottom row, so no
    // line is drawn.
    if (std::abs(s) < 1e-9) {
        return std::nullopt;
    }
    const int h = dial.height;
    // Solving 5H/4 - r·sin a = H gives r = H/(4·sin a), the radius at which the needle's ray meets
    // the bottom edge.
    const MeterPoint bottom{Coord(dial.width / 2.0 - h * std::cos(a) / (4 * s)), h};
    return MeterLine{DialPoint(dial, *t, h - 11), bottom};
}

MeterLine BaseLine(int w, int h) {
    return {{1, h - 1}, {w - 1, h - 1}};
}

}  // namespace voltiq
