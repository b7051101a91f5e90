/*
 * Caches each meter's dial geometry and warn and alarm colours, copied from its fields. Entries
 * are keyed by the meter's address and found by a linear search.
 */
#include "meter_dials.h"

#include <algorithm>

#include "form_power_mian.h"

namespace console {
namespace {

// Copies the scale fields at call time, so a later change to the meter shows only after Update.
MeterDials::Look LookOf(const TCHMeter& meter) {
    MeterDials::Look look;
    look.dial.width = meter.Width;
    look.dial.height = meter.Height;
    look.dial.max_value = meter.MaxValue;
    look.dial.unit_letter = meter.UnitLetter;
    look.dial.start_angle = meter.StartAngle;
    look.dial.span = meter.Span;
    look.dial.step = meter.Step;
    look.colours.warn = meter.WarnColor;
    look.colours.alarm = meter.AlarmColor;
    return look;
}

}  // namespace

void MeterDials::Update(const TCHMeter& meter) {
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const Entry& e) { return e.meter == &meter; });
    if (it == entries_.end()) {
        entries_.push_back({&meter, LookOf(meter)});
    } else {
        it->look = LookOf(meter);
    }
}

const MeterDials::Look& MeterDials::Of(const TCHMeter& meter) {
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const Entry& e) { return e.meter == &meter; });
    if (it != entries_.end()) {
        return it->look;
    }
    // A meter seen for the first time is appended, so back() is its entry; the reference stays
    // valid only until a later insertion grows the vector.
    Update(meter);
    return entries_.back().look;
}

}  // namespace console
