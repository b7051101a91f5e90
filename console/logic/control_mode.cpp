/*
 * Keeps the output (on/off) and control (PC/self) states and turns a menu choice, or a click on
 * the switch or control image, into ControlEffects for the window. Choose, ClickSwitch and
 * ClickControl each set item_ and pass through Run, which checks the item, picks the mode byte,
 * updates the states and marks the effects as queued.
 */
#include "logic/control_mode.h"

namespace voltiq {

// Output off and PC control both map to 2 and output on to 3; power self and every other item map
// to 0.
std::uint8_t ModeByteOf(int item) {
    switch (item) {
        case kItemOutputOff:
        case kItemPcControl:
            return 2;
        case kItemOutputOn:
            return 3;
        default:
            return 0;
    }
}

ControlEffects ControlMode::Choose(int item) {
    item_ = item;
    ControlEffects fx;
    Run(fx);
    return fx;
}

void ControlMode::Run(ControlEffects& fx) {
    if (item_ < kItemOutputOff || item_ > kItemPowerSelf) {
        return;  // no item chosen: nothing changes
    }
    if ((item_ == kItemOutputOff || item_ == kItemOutputOn) && control_ == kControlSelf) {
        // The output is switched only under PC control. A refused choice
        // leaves the mode byte alone, so the frames still to come of a pending
        // command keep their mode: neither the output nor PC control can be
        // switched on by them.
        item_ = kItemOutputOff;
        // Returns before queued is set.
        return;
    }
    fx.mode_byte = ModeByteOf(item_);
    switch (item_) {
        case kItemOutputOff:
            // The output changes only under PC control; choosing output off while it is already
            // off still sets mode byte 2 and queues, but shows no switch change.
            if (output_ == kOutputOn && control_ == kControlPc) {
                output_ = kOutputOff;
                fx.switch_shown_on = false;
            }
            break;
        case kItemOutputOn:
            if (output_ == kOutputOff && control_ == kControlPc) {
                output_ = kOutputOn;
                fx.switch_shown_on = true;
            }
            break;
        case kItemPcControl:
            // The hand cursor is set even when PC control was already on.
            fx.switch_hand_cursor = true;
            if (control_ == kControlSelf) {
                control_ = kControlPc;
                fx.control_shown_on = true;
            }
            break;
        case kItemPowerSelf:
            fx.switch_hand_cursor = false;
            // Power self switches the output off whatever the control mode was.
            if (output_ == kOutputOn) {
                output_ = kOutputOff;
                fx.switch_shown_on = false;
            }
            if (control_ == kControlPc) {
                control_ = kControlSelf;
                fx.control_shown_on = false;
            }
            break;
        default:
            break;
    }
    fx.queued = true;
}

ControlEffects ControlMode::ClickSwitch() {
    ControlEffects fx;
    // Under self control a switch click does nothing: item_ stays as it was and Run is not called.
    if (control_ == kControlSelf) {
        return fx;
    }
    // The toggle happens here first, so Run finds the state already changed: from off, item_
    // becomes output on, Run sets mode byte 3, skips its own switch step and only queues.
    if (output_ == kOutputOff) {
        output_ = kOutputOn;
        fx.switch_shown_on = true;
        fx.control_hand_cursor = true;
        item_ = kItemOutputOn;
    } else {
        output_ = kOutputOff;
        fx.switch_shown_on = false;
        item_ = kItemOutputOff;
    }
    Run(fx);
    return fx;
}

ControlEffects ControlMode::ClickControl() {
    ControlEffects fx;
    // From self control, item_ becomes PC control and Run sets byte 2; from PC control, item_
    // becomes power self, Run sets byte 0 and switches an output that is on to off.
    if (control_ == kControlSelf) {
        control_ = kControlPc;
        fx.control_shown_on = true;
        fx.switch_hand_cursor = true;
        item_ = kItemPcControl;
    } else {
        control_ = kControlSelf;
        fx.control_shown_on = false;
        fx.switch_hand_cursor = false;
        item_ = kItemPowerSelf;
    }
    Run(fx);
    return fx;
}

}  // namespace voltiq
