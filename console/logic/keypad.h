// The on-screen keypad: a unit key chooses quantity, unit, entry length and
// maximum; digit keys build the entry and give a new setpoint after every
// key; OK applies it. All values are kept in integers (thousandths of the
// shown unit) so a limit such as 1.5 A is compared and stored exactly.
#pragma once

#include <QChar>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>

namespace voltiq {

enum class KeypadUnit { V, A, mV, mA };

inline constexpr int kKeypadVoltage = 1;  // writes VolSetting
inline constexpr int kKeypadCurrent = 2;  // writes CurSetting
inline constexpr int kKeypadSeparatorTag = 10;
inline const QString kValueInvalidText = QStringLiteral("Value is invalid !");

struct SetpointWrite {
    int quantity = kKeypadVoltage;
    std::int32_t value = 0;  // mV or mA
    friend bool operator==(const SetpointWrite&, const SetpointWrite&) = default;
};

// What OK asks the window to do.
struct KeypadOkPlan {
    bool invalid = false;  // empty entry: warn, send nothing
    int quantity = kKeypadVoltage;
    std::int32_t vol_setting = 0;  // setpoints to keep after the knob moved
    std::int32_t cur_setting = 0;
    QString value_text;     // padded text for VolValue or CurValue
    int knob_position = 0;  // new position of KnobVol or KnobCur
};

// Everything the keypad shows and keeps between keys.
struct KeypadState {
    QString entry = QStringLiteral("0");
    QString flag = QStringLiteral("V");
    QString max_text = QStringLiteral("Max");
    int quantity = kKeypadVoltage;
    bool decimals = true;
    bool dot_enabled = true;
    bool ok_enabled = false;
    int max_length = 6;
    // The largest value accepted, in thousandths of the shown unit.
    std::int64_t max_milli = 36000;
};

class Keypad {
public:
    explicit Keypad(QChar sep, KeypadState state = {}) : sep_(sep), st_(std::move(state)) {}
    const KeypadState& State() const { return st_; }

    // Limits of the selected supply: whole volts, tenths of an ampere.
    void SetLimits(std::uint32_t vol_limit, std::int32_t cur_limit);
    // The largest current in mA a setpoint may have whatever the limit: what
    // the frames carry.
    void SetCurrentCeiling(std::int32_t milliamps) { cur_ceiling_ma_ = milliamps; }
    // Operators of the restricted role may not enter values.
    void SetRestricted(bool restricted) { restricted_ = restricted; }

    // Unit keys; false when refused (restricted role).
    bool PressUnit(KeypadUnit unit);
    // Sets a unit up as its key does, without the role check; the entry
    // becomes "0" only when `reset_entry`.
    void ApplyUnit(KeypadUnit unit, bool reset_entry);
    // Max keys: the whole limit as entry and setpoint; nothing when refused.
    std::optional<SetpointWrite> PressMaxVoltage();
    std::optional<SetpointWrite> PressMaxCurrent();
    // Digit keys (tag 0 to 9) and the separator (tag 10).
    std::optional<SetpointWrite> PressKey(int tag);
    void PressBack();
    void PressClear();
    // OK: plans the apply and send; OK is disabled afterwards in every case.
    KeypadOkPlan PressOk(std::int32_t vol_setting, std::int32_t cur_setting);

    // Exact test that `text` is a number not above `max_milli` thousandths.
    // A text that is not a number is not within any maximum.
    bool ValueWithinMax(const QString& text, std::int64_t max_milli) const;

    const QString& Entry() const { return st_.entry; }
    const QString& Flag() const { return st_.flag; }
    const QString& MaxText() const { return st_.max_text; }
    int Quantity() const { return st_.quantity; }
    bool Decimals() const { return st_.decimals; }
    int MaxLength() const { return st_.max_length; }
    std::int64_t MaxMilli() const { return st_.max_milli; }
    bool SeparatorEnabled() const { return st_.dot_enabled; }
    bool OkEnabled() const { return st_.ok_enabled; }

private:
    QString MaxAsText() const;
    // The supply's current limit in mA, held at the ceiling.
    std::int64_t CurrentMaxMilliamps() const;

    QChar sep_;
    KeypadState st_;
    std::uint32_t vol_limit_ = 0;
    std::int32_t cur_limit_ = 0;
    std::int32_t cur_ceiling_ma_ = INT32_MAX;
    bool restricted_ = false;
};

}  // namespace voltiq
