// Geometry and texts of one drawn analog meter: a 90-degree dial whose
// centre lies below the drawing surface. Pure arithmetic; the widget only
// strokes what these functions return.
#pragma once

#include <QChar>
#include <QString>
#include <optional>
#include <vector>

namespace voltiq {

// The dial's pi: the meters have always been drawn with this value.
inline constexpr double kMeterPi = 3.1415;

struct MeterPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const MeterPoint&, const MeterPoint&) = default;
};

struct MeterLine {
    MeterPoint from;
    MeterPoint to;
    friend bool operator==(const MeterLine&, const MeterLine&) = default;
};

enum class TickZone { Normal, Warn, Alarm };

struct MeterTick {
    MeterLine line;
    TickZone zone = TickZone::Normal;
    bool major = false;
};

struct MeterLabel {
    MeterPoint top_left;
    QString text;
};

struct MeterDial {
    int width = 178;
    int height = 62;
    int max_value = 0;
    QString unit_letter = QStringLiteral("V");
    int start_angle = 45;
    int span = 90;
    // Meter value per degree as the meter keeps it; unset, it follows from
    // the maximum and the span.
    std::optional<double> step;

    double Step() const { return step.value_or(static_cast<double>(max_value) / span); }
};

// P(a, r): the point at angle `degrees` and radius `r`, rounded half to even.
MeterPoint DialPoint(const MeterDial& dial, double degrees, double r);

// Top-left corner of the unit letter.
MeterPoint UnitLetterPos(const MeterDial& dial);

// The 46 ticks from 45 to 135 degrees, green, then three warning, then four alarm.
std::vector<MeterTick> ScaleTicks(const MeterDial& dial);

// The ten scale labels, 0 to the maximum in ninths.
std::vector<MeterLabel> ScaleLabels(const MeterDial& dial, QChar sep);

// Angle in degrees at which the needle for `value` is drawn, or nothing when
// the dial has no usable step (maximum 0). Values beyond the scale are held a
// little past its ends, so the needle never wraps round onto the dial.
std::optional<double> NeedleAngle(const MeterDial& dial, double value);

// Needle stroke for `value`: from radius H - 11 down to the bottom edge.
std::optional<MeterLine> NeedleLine(const MeterDial& dial, double value);

// How far past either end of the scale a needle may go, in degrees.
inline constexpr double kNeedleOverrun = 5.0;

// Base line along the bottom row of a surface of w x h pixels.
MeterLine BaseLine(int w, int h);

}  // namespace voltiq
