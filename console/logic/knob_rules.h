// What a move of the voltage or current knob does to the setpoint, its text
// and read-outs, and when a knob release may send the setpoint.
//
// A knob follows the pointer's angle while dragged, so one move can carry it
// from one end of the scale to the other; the guards hold it at the end it
// came from. Both guards are judged once, against the position the change
// arrived with: they cannot both hold for one position, so the knob is moved
// at most once and the handler never feeds itself.
#pragma once

#include <QChar>
#include <QString>
#include <cstdint>
#include <optional>

#include "logic/readout.h"

namespace voltiq {

struct KnobOutcome {
    int position = 0;      // where the knob must stand (moved silently if it differs)
    QString text;          // padded text for the value field
    std::int32_t setting;  // mV or mA
    ReadoutTexts leds;     // setpoint read-out pair
};

// `shown` is the value field's text as the change arrives. Nothing when it
// does not convert (the change is then ignored). vol_limit in whole volts.
std::optional<KnobOutcome> VoltageKnobChange(int position, const QString& shown,
                                             std::uint32_t vol_limit, QChar sep);

// cur_limit is the knob's maximum, in tenths of an ampere: the supply's
// limit, or less where the frames carry less.
std::optional<KnobOutcome> CurrentKnobChange(int position, const QString& shown,
                                             std::int32_t cur_limit, QChar sep);

// The value fields are right-aligned by leading blanks.
QString PadVoltageText(const QString& text);
QString PadCurrentText(const QString& text);

// The shared stamp of the last knob send: a release sends only when more than
// 3000 ms have passed since the previous knob send, on either knob.
class KnobReleaseGate {
public:
    static constexpr std::int64_t kQuietMs = 3000;

    explicit KnobReleaseGate(std::uint32_t now) : last_send_(now) {}

    // True (and stamps `now`) when the release may send; false drops it.
    bool TryRelease(std::uint32_t now);
    std::uint32_t LastSend() const { return last_send_; }

private:
    std::uint32_t last_send_;
};

}  // namespace voltiq
