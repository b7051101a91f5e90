// The on-screen keypad of the main window: its state (quantity, decimals,
// largest value, entry length) and the step that loads it, with the entry,
// unit and key states the window shows, into the keypad logic and stores the
// result back. The window's names KeypadQuantity, KeypadDecimals, KeypadMax
// and KeypadMaxLength refer to the fields here.
//
// Threads: GUI thread only.
#pragma once

#include <cstdint>
#include <optional>

#include "logic/keypad.h"

class TFormPowerMian;

namespace console {

class KeypadPanel {
public:
    explicit KeypadPanel(TFormPowerMian& form) : f_(form) {}
    KeypadPanel(const KeypadPanel&) = delete;
    KeypadPanel& operator=(const KeypadPanel&) = delete;

    std::uint8_t& Quantity() { return quantity_; }  // 1 voltage, 2 current
    bool& Decimals() { return decimals_; }
    double& Max() { return max_; }
    std::uint8_t& MaxLength() { return maxLength_; }

    // The keypad as the window shows it now.
    voltiq::Keypad Load() const;
    // Back to the window. During a set-values send OK stays as the send
    // leaves it; what the entry asks for is noted in the OK hold.
    void Store(const voltiq::Keypad& pad);
    // Load, `op` on the keypad (its setpoint write, if any, applied), store.
    template <typename Op>
    void With(Op op) {
        voltiq::Keypad pad = Load();
        ApplySetpoint(op(pad));
        Store(pad);
    }

private:
    void ApplySetpoint(const std::optional<voltiq::SetpointWrite>& write);

    TFormPowerMian& f_;
    std::uint8_t quantity_ = 1;
    bool decimals_ = true;
    double max_ = 36.0;
    std::uint8_t maxLength_ = 6;
};

}  // namespace console
