// Captions around the two setpoint knobs and the value axes of the curves,
// both derived from the selected supply's limits.
#pragma once

#include <QChar>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace voltiq {

struct KnobCaptions {
    std::array<QString, 5> vol;  // LabelVol01 .. LabelVol05
    std::array<QString, 5> cur;  // LabelCur01 .. LabelCur05
};

// vol_limit in whole volts, cur_limit in tenths of an ampere.
KnobCaptions MakeKnobCaptions(std::uint32_t vol_limit, std::int32_t cur_limit, QChar sep);

// Voltage curve axis maximum: the limit rounded up to a multiple of 10 V.
std::uint32_t VoltageAxisMax(std::uint32_t vol_limit);
// Current curve axis maximum in whole amperes: the limit (0.1 A) rounded up
// to a multiple of 10, then divided by 10.
std::uint32_t CurrentAxisMax(std::uint32_t cur_limit);

// Where a curve's value axis is labelled: the multiples, between `min` and
// `max`, of the smallest step of 1, 2 or 5 times a power of ten that cuts the
// axis into at most `max_intervals` parts. Empty for an empty axis.
std::vector<double> AxisTicks(double min, double max, int max_intervals);

// A curve axis label: up to four significant digits with `sep` as the
// decimal separator.
QString AxisLabel(double value, QChar sep);

}  // namespace voltiq
