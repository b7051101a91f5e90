// Control mode (front panel "Self" or "PC") and output state ("Off"/"On")
// as the labels, the two switch pictures and the mode box show them, and the
// set-mode command each accepted choice queues.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <utility>

namespace voltiq {

inline const QString kControlSelf = QStringLiteral("Self");
inline const QString kControlPc = QStringLiteral("PC");
inline const QString kOutputOff = QStringLiteral("Off");
inline const QString kOutputOn = QStringLiteral("On");

enum ControlItem : int {
    kItemNone = -1,
    kItemOutputOff = 0,
    kItemOutputOn = 1,
    kItemPcControl = 2,
    kItemPowerSelf = 3,
};

// The control-mode box's items, by ControlItem.
inline const QStringList kControlItemTexts = {
    QStringLiteral("Output Off"), QStringLiteral("Output On "), QStringLiteral("PC Control"),
    QStringLiteral("Power Self")};

// Mode byte of the set-mode frame for an item (bit 1 PC control, bit 0 output on).
std::uint8_t ModeByteOf(int item);

// What the window must show after an action. Unset fields stay as they are.
struct ControlEffects {
    bool queued = false;                     // a set-mode command is to be queued
    std::optional<std::uint8_t> mode_byte;   // new ModeByte
    std::optional<bool> switch_shown_on;     // btnPowerSwitch and ImageSwitch pictures
    std::optional<bool> control_shown_on;    // btnPowerControl and ImageControl pictures
    std::optional<bool> switch_hand_cursor;  // btnPowerSwitch cursor: hand or default
    bool control_hand_cursor = false;        // btnPowerControl gets the hand cursor
};

class ControlMode {
public:
    ControlMode() = default;
    // Resumes from what the labels and the box show.
    ControlMode(QString control, QString output, int item)
        : control_(std::move(control)), output_(std::move(output)), item_(item) {}

    const QString& Control() const { return control_; }
    const QString& Output() const { return output_; }
    int Item() const { return item_; }

    // The box's choice (also run from code after setting the item).
    ControlEffects Choose(int item);
    // Click on the output switch picture.
    ControlEffects ClickSwitch();
    // Click on the control-mode switch picture.
    ControlEffects ClickControl();

private:
    void Run(ControlEffects& fx);

    QString control_ = kControlSelf;
    QString output_ = kOutputOff;
    int item_ = kItemNone;
};

}  // namespace voltiq
