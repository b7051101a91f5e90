/*
 * Moves the keypad between the main window's labels and keys and the keypad logic. Load builds a
 * voltiq::Keypad from the shown entry, flag, maximum text and key states plus the panel's own
 * fields; Store writes its state back; With runs one operation between the two. While a setpoint
 * send is busy, the state OK should have is kept in SetpointSend's note instead of on the button.
 */
#include "keypad_panel.h"

#include <QAbstractButton>
#include <QLabel>

#include "device/frames.h"
#include "form_power_mian.h"
#include "logic/number_text.h"
#include "logic/user_rights.h"

namespace console {

voltiq::Keypad KeypadPanel::Load() const {
    // During a send that has noted OK as wanted, the keypad sees OK enabled even though the button
    // is off, so an edit in the meantime does not lose it.
    const bool okHeld = f_.SetpointSend.Busy() && f_.SetpointSend.Noted();
    voltiq::KeypadState st;
    st.entry = f_.LabelValue->text();
    st.flag = f_.LabelFlag->text();
    st.max_text = f_.LabelMax->text();
    st.quantity = quantity_;
    st.decimals = decimals_;
    st.dot_enabled = f_.btnKDot->isEnabled();
    st.ok_enabled = f_.btnKOk->isEnabled() || okHeld;
    st.max_length = maxLength_;
    // Max travels as whole thousandths, rounded half to even: 36.0 becomes 36000, and Store
    // divides by 1000 to get 36.0 back.
    st.max_milli = voltiq::RoundHalfEven(max_ * 1000);
    voltiq::Keypad pad(f_.DecimalSepChar(), st);
    pad.SetLimits(f_.VolLimit, f_.CurLimit);
    pad.SetCurrentCeiling(device::FRAME_MAX_CURRENT_MA);
    pad.SetRestricted(voltiq::KeypadRefuses(f_.UserType));
    return pad;
}

void KeypadPanel::Store(const voltiq::Keypad& pad) {
    const voltiq::KeypadState& st = pad.State();
    f_.LabelValue->setText(st.entry);
    f_.LabelFlag->setText(st.flag);
    f_.LabelMax->setText(st.max_text);
    quantity_ = static_cast<std::uint8_t>(st.quantity);
    decimals_ = st.decimals;
    f_.btnKDot->setEnabled(st.dot_enabled);
    if (!f_.SetpointSend.Busy()) {
        f_.btnKOk->setEnabled(st.ok_enabled);
    } else {
        // OK comes back when the command is out, if the entry still wants it.
        f_.SetpointSend.Noted() = st.ok_enabled;
        if (!st.ok_enabled) {
            f_.btnKOk->setEnabled(false);
        }
    }
    maxLength_ = static_cast<std::uint8_t>(st.max_length);
    max_ = static_cast<double>(st.max_milli) / 1000;
}

void KeypadPanel::ApplySetpoint(const std::optional<voltiq::SetpointWrite>& write) {
    if (write) {
        (write->quantity == voltiq::kKeypadVoltage ? f_.VolSetting : f_.CurSetting) = write->value;
    }
}

}  // namespace console
