/*
 * Turns keypad presses into the entry text and setpoint writes, keeping every bound in thousandths
 * of the shown unit. ApplyUnit reads the limits stored by SetLimits and fixes quantity, length,
 * maximum and its caption, so SetLimits must come before the unit key; new limits take effect only
 * at the next ApplyUnit. PressKey appends a key, parses at most six characters into whole and
 * thousandths, and either accepts the value or replaces the entry with the maximum, returning a
 * write each time. PressOk only plans the apply from the setpoints it is given.
 */
#include "logic/keypad.h"

#include <algorithm>

#include "logic/knob_rules.h"
#include "logic/number_text.h"

namespace voltiq {

namespace {

// One unit key's settings: the flag text, the quantity written, whether the separator is allowed,
// and the longest entry.
struct UnitRow {
    const char* flag;
    int quantity;
    bool decimals;
    int max_length;
};

// The mA row is returned after the switch, so every path returns a row, and any value outside the
// four listed units also gets the mA row.
UnitRow RowOf(KeypadUnit unit) {
    switch (unit) {
        case KeypadUnit::V:
            return {"V", kKeypadVoltage, true, 6};
        case KeypadUnit::A:
            return {"A", kKeypadCurrent, true, 5};
        case KeypadUnit::mV:
            return {"mV", kKeypadVoltage, false, 5};
        case KeypadUnit::mA:
            break;
    }
    return {"mA", kKeypadCurrent, false, 4};
}

// Digits only, as a number; empty gives 0.
std::int64_t DigitsValue(const QString& digits) {
    // Every character is taken as a digit; callers pass only digit runs, and an empty run gives 0.
    std::int64_t v = 0;
    for (QChar c : digits) {
        v = v * 10 + (c.unicode() - '0');
    }
    return v;
}

bool AllDigits(const QString& s) {
    for (QChar c : s) {
        if (c.unicode() < '0' || c.unicode() > '9') {
            return false;
        }
    }
    return true;
}

// First three digits of a fraction, padded with zeros: thousandths.
std::int64_t Thousandths(const QString& frac) {
    // "5" becomes "500" and "1234" becomes "123": digits past the third are dropped, not rounded.
    return DigitsValue(frac.left(3).leftJustified(3, QLatin1Char('0')));
}

}  // namespace

void Keypad::SetLimits(std::uint32_t vol_limit, std::int32_t cur_limit) {
    vol_limit_ = vol_limit;
    cur_limit_ = cur_limit;
}

void Keypad::ApplyUnit(KeypadUnit unit, bool reset_entry) {
    const UnitRow row = RowOf(unit);
    st_.decimals = row.decimals;
    st_.dot_enabled = row.decimals;
    if (reset_entry) {
        st_.entry = QStringLiteral("0");
    }
    st_.quantity = row.quantity;
    st_.max_length = row.max_length;
    // Limits are whole volts and tenths of an ampere; for the milli units the maximum is
    // multiplied again so it stays in thousandths of mV or mA, e.g. 36 V gives 36000 for V and
    // 36000000 for mV.
    const std::int64_t vol_milli = static_cast<std::int64_t>(vol_limit_) * 1000;
    const std::int64_t cur_milli = CurrentMaxMilliamps();
    switch (unit) {
        case KeypadUnit::V:
            st_.max_milli = vol_milli;
            break;
        case KeypadUnit::A:
            st_.max_milli = cur_milli;
            break;
        case KeypadUnit::mV:
            st_.max_milli = vol_milli * 1000;
            break;
        case KeypadUnit::mA:
            st_.max_milli = cur_milli * 1000;
            break;
    }
    st_.flag = QString::fromLatin1(row.flag);
    // MaxAsText reads max_milli, so it must run after the switch has set it.
    st_.max_text = QStringLiteral("Max ") + MaxAsText();
}

bool Keypad::PressUnit(KeypadUnit unit) {
    if (restricted_) {
        return false;
    }
    ApplyUnit(unit, true);
    return true;
}

std::optional<SetpointWrite> Keypad::PressMaxVoltage() {
    if (!PressUnit(KeypadUnit::V)) {
        return std::nullopt;
    }
    // The entry is the limit's integer text and the write is in mV, e.g. 36 gives "36" and 36000.
    st_.entry = QString::number(vol_limit_);
    st_.ok_enabled = true;
    return SetpointWrite{kKeypadVoltage, static_cast<std::int32_t>(vol_limit_ * 1000LL)};
}

std::optional<SetpointWrite> Keypad::PressMaxCurrent() {
    if (!PressUnit(KeypadUnit::A)) {
        return std::nullopt;
    }
    st_.entry = MaxAsText();
    st_.ok_enabled = true;
    return SetpointWrite{kKeypadCurrent, static_cast<std::int32_t>(CurrentMaxMilliamps())};
}

QString Keypad::MaxAsText() const {
    return GeneralText(st_.max_milli / 1000.0, sep_);
}

std::int64_t Keypad::CurrentMaxMilliamps() const {
    // Tenths of an ampere times 100 is mA (15 gives 1500), then held at the ceiling.
    return std::min<std::int64_t>(static_cast<std::int64_t>(cur_limit_) * 100, cur_ceiling_ma_);
}

std::optional<SetpointWrite> Keypad::PressKey(int tag) {
    std::optional<SetpointWrite> write;
    if (tag < 0 || tag > kKeypadSeparatorTag) {
        return write;
    }
    const bool separator = tag == kKeypadSeparatorTag;
    // A restricted role and a second separator both skip the entry change; the current check below
    // still runs.
    if (!restricted_ && !(separator && st_.entry.contains(sep_))) {
        if (st_.entry == QStringLiteral("0")) {
            st_.entry.clear();  // a typed key replaces the lone zero
        }
        // Keys beyond max_length are dropped, but the value is still recomputed and written again.
        if (st_.entry.size() < st_.max_length) {
            st_.entry += separator ? sep_ : QChar(static_cast<char16_t>(u'0' + tag));
        }
        // Only the first six characters are parsed; a lone separator becomes "0" plus the
        // separator so the parse sees a digit.
        QString parsed = st_.entry.left(6);
        if (parsed == QString(sep_)) {
            st_.entry = QStringLiteral("0") + sep_;
            parsed = st_.entry;
        }
        const qsizetype at = parsed.indexOf(sep_);
        const std::int64_t whole = DigitsValue(at < 0 ? parsed : parsed.left(at));
        const std::int64_t frac = at < 0 ? 0 : Thousandths(parsed.mid(at + 1));
        const std::int64_t whole_milli = whole * 1000;
        // An equal whole part is accepted only with no fraction. With max 36000 (36 V): "3" gives
        // 3000 mV; "37" is refused, the entry becomes "36" and 36000 is written; "36" then the
        // separator is accepted and the trailing separator is removed by showing the maximum text.
        const bool accepted =
            whole_milli < st_.max_milli || (whole_milli == st_.max_milli && frac == 0);
        std::int64_t value = 0;
        if (accepted) {
            if (whole_milli == st_.max_milli && parsed.endsWith(sep_)) {
                st_.entry = MaxAsText();
            }
            // With no decimals (mV, mA) the whole part is already the value in the unit written.
            value = st_.decimals ? whole_milli + frac : whole;
        } else {
            st_.entry = MaxAsText();
            // Refused: the write is the maximum, converted to the unit written.
            value = st_.decimals ? st_.max_milli : st_.max_milli / 1000;
        }
        st_.ok_enabled = true;
        write = SetpointWrite{st_.quantity, static_cast<std::int32_t>(value)};
    }
    // Whole units compare only the integer part above; this catches a
    // fraction beyond a fractional maximum (1.8 against 1.5 A).
    if (st_.decimals && st_.flag == QStringLiteral("A") &&
        !ValueWithinMax(st_.entry, st_.max_milli)) {
        st_.entry = MaxAsText();
        write = SetpointWrite{kKeypadCurrent, static_cast<std::int32_t>(CurrentMaxMilliamps())};
    }
    return write;
}

void Keypad::PressBack() {
    // An entry of one character or none goes back to "0", so Back never leaves the entry empty.
    if (st_.entry.size() < 2) {
        st_.entry = QStringLiteral("0");
    } else {
        st_.entry.chop(1);
    }
}

void Keypad::PressClear() {
    st_.entry = QStringLiteral("0");
}

KeypadOkPlan Keypad::PressOk(std::int32_t vol_setting, std::int32_t cur_setting) {
    KeypadOkPlan plan;
    st_.ok_enabled = false;
    // A zero voltage setpoint is raised to 100 mV, the lowest the voltage knob sets.
    if (st_.quantity == kKeypadVoltage && vol_setting == 0) {
        vol_setting = 100;
    }
    plan.quantity = st_.quantity;
    plan.vol_setting = vol_setting;
    plan.cur_setting = cur_setting;
    if (st_.entry.isEmpty()) {
        plan.invalid = true;
        return plan;
    }
    if (st_.quantity == kKeypadVoltage) {
        plan.value_text = PadVoltageText(MilliToOneDecimal(vol_setting, sep_));
        // Knob positions count tenths: 12350 mV gives position 123 and the text " 12.4".
        plan.knob_position = vol_setting / 100;
    } else {
        plan.value_text = PadCurrentText(MilliToOneDecimal(cur_setting, sep_));
        plan.knob_position = cur_setting / 100;
    }
    return plan;
}

bool Keypad::ValueWithinMax(const QString& text, std::int64_t max_milli) const {
    const QString t = text.trimmed();
    const qsizetype at = t.indexOf(sep_);
    const QString whole = at < 0 ? t : t.left(at);
    const QString frac = at < 0 ? QString() : t.mid(at + 1);
    // The 12-digit bound keeps whole times 1000 well inside 64 bits. "." and "" are refused, "1."
    // reads 1000 and ".5" reads 500.
    if ((whole.isEmpty() && frac.isEmpty()) || !AllDigits(whole) || !AllDigits(frac) ||
        whole.size() > 12) {
        return false;
    }
    const std::int64_t milli = DigitsValue(whole) * 1000 + Thousandths(frac);
    // "1.5001" against 1500: the thousandths are equal, so the loop below sees the trailing "1"
    // and refuses it.
    if (milli != max_milli) {
        return milli < max_milli;
    }
    // Equal to the thousandth: any further non-zero digit lies above.
    for (QChar c : frac.mid(3)) {
        if (c != QLatin1Char('0')) {
            return false;
        }
    }
    return true;
}

}  // namespace voltiq
