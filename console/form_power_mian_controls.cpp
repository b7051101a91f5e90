// The analog meters, read-outs and curves, the setpoint knobs and keypad,
// and the control-mode and output switches of the main window.
#include <QAbstractButton>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

#include "bridge/prompter.h"
#include "data/config_ini.h"
#include "device/command_flow.h"
#include "device/frames.h"
#include "form_power_mian.h"
#include "logic/control_mode.h"
#include "logic/keypad.h"
#include "logic/knob_rules.h"
#include "logic/number_text.h"
#include "logic/scale_texts.h"
#include "logic/user_rights.h"
#include "platform/clock.h"
#include "program.h"
#include "widgets/curve_chart.h"
#include "widgets/knob_wheel.h"
#include "widgets/led_panel.h"
#include "widgets/meter_panel.h"
#include "widgets/picture_button.h"
#include "widgets/timage.h"

namespace {

// Drives the main window's live controls. It builds the knob, LED, curve and keypad widgets that
// the layout places, wires each control to a handler through Guard, and sets up the three analog
// meters over their border frames. Knob turns and keypad presses update VolSetting, CurSetting,
// the LED setting read-outs and the selected supply's SupplyTable entry. A knob release or the
// keypad's OK then sends the set-values command through SendSetpoints; both are skipped while
// Commands is busy. Control-mode clicks rebuild a ControlMode from the two state labels and the
// combo index, and ApplyControl writes its effects back to pictures, labels, cursors, ModeByte and
// the command queue.
voltiq::MeterPanel* Surface(const TCHMeter& meter) {
    return qobject_cast<voltiq::MeterPanel*>(meter.Panel);
}

// Moves a knob without running its change handler.
void PlaceKnob(QAbstractSlider* knob, int position) {
    // Used when a handler corrects its own knob, so valueChanged does not re-enter KnobVolChange
    // or KnobCurChange; the blocker restores signalling when it leaves scope.
    const QSignalBlocker block(knob);
    knob->setValue(position);
}

// Sends the set-values command three times, holding the line. Enabled
// states are left to whoever changes them during the waits.
void SendSetpoints(TFormPowerMian& f) {
    f.RunLineCommand(device::LineCommand::SetValues, [&f] {
        // The object Enter returns is held in a named constant, so it lasts until
        // SendCommandRepeated returns; an unnamed temporary would end at the semicolon.
        const auto sending = f.SetpointSend.Enter(false, [&f](bool okHeld) {
            // When okHeld is true the OK key is enabled again; the layout starts OK disabled and
            // the keypad's OK press leaves it disabled.
            if (okHeld) {
                f.btnKOk->setEnabled(true);
            }
        });
        // CommandCode is set before SendCommandRepeated is called, so the repeated send carries
        // the set-values code.
        f.CommandCode = device::CMD_SET_VALUES;
        f.SendCommandRepeated();
    });
}

// Another command's frames are going out: a set-values command is refused.
void ReleaseKnob(TFormPowerMian& f) {
    if (f.Commands.Busy()) {
        return;
    }
    // TryRelease decides from the current tick and the last send's tick whether this release may
    // send; when it refuses, nothing is sent and LastKnobSendTick stays as it was.
    voltiq::KnobReleaseGate gate(f.LastKnobSendTick);
    if (!gate.TryRelease(plat::GetTickCount())) {
        return;
    }
    // The gate's new last-send tick is copied back, so the next release is judged against this
    // one.
    f.LastKnobSendTick = gate.LastSend();
    SendSetpoints(f);
}

// Copies a hidden source image's picture onto a shown one; a null on either side leaves the target
// unchanged.
void ShowPicture(TImage* target, const TImage* source) {
    if (target != nullptr && source != nullptr) {
        target->SetPicture(source->Picture());
    }
}

// The mode is rebuilt on every click from what the window shows (the control and output label
// texts and the combo's item) rather than kept in a field.
voltiq::ControlMode CurrentControl(const TFormPowerMian& f) {
    return voltiq::ControlMode(f.LabelControl->text(), f.LabelOnOff->text(),
                               f.cbControl->currentIndex());
}

// Each effect is optional and only those the mode set are applied, so an empty effect leaves its
// widget as it was; the two label texts are always rewritten from the mode.
void ApplyControl(TFormPowerMian& f, const voltiq::ControlMode& mode,
                  const voltiq::ControlEffects& fx) {
    if (fx.switch_shown_on) {
        ShowPicture(f.btnPowerSwitch, *fx.switch_shown_on ? f.PowerOn : f.PowerOff);
        ShowPicture(f.ImageSwitch, *fx.switch_shown_on ? f.ImageOn : f.ImageOff);
    }
    if (fx.control_shown_on) {
        ShowPicture(f.btnPowerControl, *fx.control_shown_on ? f.PowerOn : f.PowerOff);
        ShowPicture(f.ImageControl, *fx.control_shown_on ? f.ImageOn : f.ImageOff);
    }
    f.LabelControl->setText(mode.Control());
    f.LabelOnOff->setText(mode.Output());
    if (fx.switch_hand_cursor) {
        f.btnPowerSwitch->setCursor(*fx.switch_hand_cursor ? Qt::PointingHandCursor
                                                           : Qt::ArrowCursor);
    }
    if (fx.control_hand_cursor) {
        f.btnPowerControl->setCursor(Qt::PointingHandCursor);
    }
    if (mode.Item() != f.cbControl->currentIndex()) {
        // Only the operator's choice runs the handler (the box's activation
        // signal), so setting the item from here runs nothing.
        f.cbControl->setCurrentIndex(mode.Item());
    }
    // ModeByte is updated before the queue step, so when both effects are present QueueMode
    // receives the new byte.
    if (fx.mode_byte) {
        f.ModeByte = *fx.mode_byte;
    }
    if (fx.queued) {
        f.Commands.QueueMode(f.ModeByte);
    }
}

}  // namespace

// ---- Factories ----

QWidget* TFormPowerMian::CreateLedPanel(const QString& name, QWidget* parent) {
    auto* led = new voltiq::LedPanel(parent);
    led->setObjectName(name);
    return led;
}

// The knob handlers pass these positions, 0 to 30, to the knob rules together with the limit that
// sets the scale.
QAbstractSlider* TFormPowerMian::CreateKnob(const QString& name, QWidget* parent) {
    auto* knob = new voltiq::KnobWheel(parent);
    knob->setObjectName(name);
    knob->setRange(0, 30);
    return knob;
}

QWidget* TFormPowerMian::CreateCurve(const QString& name, const QString& title, QWidget* parent) {
    auto* curve = new voltiq::CurveChart(title, parent);
    curve->setObjectName(name);
    // Design axes: 80 V down to -1 V, 5 A down to -0.1 A.
    if (name == QStringLiteral("ChartVol")) {
        curve->SetAxis(-1, 80);
    } else {
        curve->SetAxis(-0.1, 5);
    }
    return curve;
}

QAbstractButton* TFormPowerMian::CreateKeypadKey(const QString& name, const QString& face,
                                                 const QString& hint, int tag, QWidget* parent) {
    // The resource path is built from the object name filling the %1 slot. The Tag property is
    // what btnK7Click reads to tell keys apart.
    auto* key =
        new voltiq::PictureButton(face, QStringLiteral(":/voltiq/%1.svg").arg(name), parent);
    key->setObjectName(name);
    key->setToolTip(hint);
    key->setProperty("Tag", tag);
    return key;
}

void TFormPowerMian::ConnectControls() {
    // Every handler runs inside Guard and receives its sender. The lambda captures the sender, so
    // shared handlers such as btnK7Click can tell which control fired.
    const auto on = [this](auto* sender, auto signal, void (TFormPowerMian::*handler)(QObject*)) {
        connect(sender, signal, this, [this, sender, handler] {
            Guard([this, sender, handler] { (this->*handler)(sender); });
        });
    };
    on(KnobVol, &QAbstractSlider::valueChanged, &TFormPowerMian::KnobVolChange);
    on(KnobCur, &QAbstractSlider::valueChanged, &TFormPowerMian::KnobCurChange);
    // mouseUp exists only on KnobWheel; qobject_cast gives null for any other slider, and then no
    // release handler is connected.
    if (auto* wheel = qobject_cast<voltiq::KnobWheel*>(KnobVol)) {
        on(wheel, &voltiq::KnobWheel::mouseUp, &TFormPowerMian::KnobVolMouseUp);
    }
    if (auto* wheel = qobject_cast<voltiq::KnobWheel*>(KnobCur)) {
        on(wheel, &voltiq::KnobWheel::mouseUp, &TFormPowerMian::KnobCurMouseUp);
    }
    on(VolValue, &QLineEdit::textChanged, &TFormPowerMian::VolValueChange);
    on(CurValue, &QLineEdit::textChanged, &TFormPowerMian::CurValueChange);
    // All digit keys and the dot share btnK7Click, which tells them apart by the Tag set in
    // CreateKeypadKey.
    for (QAbstractButton* key : btnK) {
        on(key, &QAbstractButton::clicked, &TFormPowerMian::btnK7Click);
    }
    on(btnKDot, &QAbstractButton::clicked, &TFormPowerMian::btnK7Click);
    on(btnVol, &QAbstractButton::clicked, &TFormPowerMian::btnVolClick);
    on(BtnCur, &QAbstractButton::clicked, &TFormPowerMian::btnCurClick);
    on(btnmV, &QAbstractButton::clicked, &TFormPowerMian::btnmVClick);
    on(btnmA, &QAbstractButton::clicked, &TFormPowerMian::btnmAClick);
    on(btnKMaxV, &QAbstractButton::clicked, &TFormPowerMian::btnKMaxVClick);
    on(btnKMaxA, &QAbstractButton::clicked, &TFormPowerMian::btnKMaxAClick);
    on(btnKBack, &QAbstractButton::clicked, &TFormPowerMian::btnKBackClick);
    on(btnKClear, &QAbstractButton::clicked, &TFormPowerMian::btnKClearClick);
    on(btnKOk, &QAbstractButton::clicked, &TFormPowerMian::btnKOkClick);
    on(cbControl, &QComboBox::activated, &TFormPowerMian::cbControlClick);
    on(btnPowerSwitch, &TImage::clicked, &TFormPowerMian::btnPowerSwitchClick);
    on(btnPowerControl, &TImage::clicked, &TFormPowerMian::btnPowerControlClick);
}

// ---- Analog meters, read-outs and curves ----

void TFormPowerMian::InitMeters() {
    LastNeedleVol = 0;
    LastNeedleCur = 0;
    LastNeedlePow = 0;
    VolHistory.fill(0);
    CurHistory.fill(0);
    // The maxima are read from the configuration here, so a changed maximum takes effect when the
    // meters are built again.
    const data::MeterMaxima maxima = Config().ReadMeterMaxima();
    struct Setup {
        TCHMeter& meter;
        QFrame* frame;
        int max;
        const char* letter;
    };
    const Setup meters[] = {{MeterVol, MMBorderVol, maxima.vol, "V"},
                            {MeterCur, MMBorderCur, maxima.cur, "A"},
                            {MeterPow, MMBorderPow, maxima.pow, "W"}};
    for (const Setup& s : meters) {
        // Each meter takes PV1's left edge and size and is centred vertically in its border frame.
        // For the voltage frame at y 10 with height 78, and PV1's height 62, Top is 10 + (78 - 62)
        // / 2 = 18.
        s.meter.Left = PV1->x();
        s.meter.Top = s.frame->y() + (s.frame->height() - PV1->height()) / 2;
        s.meter.Width = PV1->width();
        s.meter.Height = PV1->height();
        s.meter.MaxValue = s.max;
        s.meter.UnitLetter = QString::fromLatin1(s.letter);
        // CreateMeter reads Left, Top, Width, Height, MaxValue and UnitLetter, so they are all set
        // before the call.
        CreateMeter(s.meter);
        s.meter.Panel->show();
    }
    for (QWidget* chart : {ChartVol, ChartCur}) {
        if (auto* curve = qobject_cast<voltiq::CurveChart*>(chart)) {
            curve->SetDecimalSep(DecimalSepChar());
        }
    }
    KeypadMaxLength = 6;
}

void TFormPowerMian::CreateMeter(TCHMeter& meter) {
    // Panels share PV1's parent, so their coordinates are in the same space as PV1 and the border
    // frames.
    auto* panel = new voltiq::MeterPanel(PV1->parentWidget());
    panel->setObjectName(QStringLiteral("Meter%1").arg(meter.UnitLetter));
    meter.Panel = panel;
    meter.PictureName = QStringLiteral("Test.bmp");
    meter.StartAngle = 45;
    meter.Span = 90;
    meter.WarnColor = Qt::yellow;
    meter.AlarmColor = Qt::red;
    // The cast avoids integer division: with MaxValue 30 and Span 90, Step is 0.333 rather than 0.
    meter.Step = static_cast<double>(meter.MaxValue) / meter.Span;
    meterDials_.Update(meter);
    panel->resize(meter.Width, meter.Height);
    // PanelHeight records the height after resize, which can differ from meter.Height if the
    // widget limits its own size.
    meter.PanelHeight = panel->height();
    panel->move(meter.Left, meter.Top);
    // Raised so the surface sits above the border frame, which shares its parent.
    panel->raise();
}

void TFormPowerMian::DrawMeterScale(TCHMeter& meter) {
    // Surface is null when Panel is not a MeterPanel, and then nothing is drawn.
    if (voltiq::MeterPanel* panel = Surface(meter)) {
        const console::MeterDials::Look& look = meterDials_.Of(meter);
        DrawMeterScaleOn(*panel, look.dial, look.colours, DecimalSepChar());
    }
}

void TFormPowerMian::DrawMeterNeedle(const QColor& colour, TCHMeter& meter, std::int32_t value) {
    // No needle is drawn while no supply is defined.
    if (NoSupplyDefined) {
        return;
    }
    if (voltiq::MeterPanel* panel = Surface(meter)) {
        DrawMeterNeedleOn(*panel, meterDials_.Of(meter).dial, colour, value);
    }
}

void TFormPowerMian::ResetMeter(TCHMeter& meter) {
    if (voltiq::MeterPanel* panel = Surface(meter)) {
        voltiq::ResetMeterSurface(*panel);
    }
    // Step is recomputed from MaxValue, so a maximum changed before the reset changes the scale;
    // the dial look is refreshed after Value is zeroed.
    meter.Step = static_cast<double>(meter.MaxValue) / meter.Span;
    meter.Value = 0;
    meterDials_.Update(meter);
}

void TFormPowerMian::ClearHistories() {
    // Zeroes the same histories and needle positions that InitMeters zeroes, without rebuilding
    // the meters.
    VolHistory.fill(0);
    CurHistory.fill(0);
    LastNeedleVol = 0;
    LastNeedleCur = 0;
    LastNeedlePow = 0;
}

void TFormPowerMian::UpdateKnobLabels() {
    // The current scale uses device::CurrentKnobTop(CurLimit), the same top that KnobCurChange
    // passes, so the captions match the knob's values.
    const voltiq::KnobCaptions captions =
        voltiq::MakeKnobCaptions(VolLimit, device::CurrentKnobTop(CurLimit), DecimalSepChar());
    // The voltage captions' size bounds the index for both lists; LabelVol and LabelCur hold five
    // labels each.
    for (size_t i = 0; i < captions.vol.size(); ++i) {
        LabelVol[i]->setText(captions.vol[i]);
        LabelCur[i]->setText(captions.cur[i]);
    }
}

// ---- Setpoint knobs and keypad ----

void TFormPowerMian::KnobVolChange(QObject*) {
    // On an empty result the handler returns and leaves the field, the setting and the LEDs
    // untouched.
    const auto out =
        voltiq::VoltageKnobChange(KnobVol->value(), VolValue->text(), VolLimit, DecimalSepChar());
    if (!out) {
        return;
    }
    // When the rules move the knob to another position, it is placed with signals blocked, so this
    // handler does not run again for its own correction.
    if (out->position != KnobVol->value()) {
        PlaceKnob(KnobVol, out->position);
    }
    VolValue->setText(out->text);
    VolSetting = out->setting;
    voltiq::ShowThousandths(LedVolSettingH, LedVolSettingL, VolSetting);
    // The setting is also kept in the selected supply's table entry, so it stays with that supply.
    SupplyTable[SelectedSupply].LastVol = VolSetting;
}

void TFormPowerMian::KnobCurChange(QObject*) {
    const auto out = voltiq::CurrentKnobChange(KnobCur->value(), CurValue->text(),
                                               device::CurrentKnobTop(CurLimit), DecimalSepChar());
    if (!out) {
        return;
    }
    if (out->position != KnobCur->value()) {
        PlaceKnob(KnobCur, out->position);
    }
    CurValue->setText(out->text);
    CurSetting = out->setting;
    SupplyTable[SelectedSupply].LastCur = CurSetting;
    voltiq::ShowThousandths(LedCurSettingH, LedCurSettingL, CurSetting);
}

void TFormPowerMian::KnobVolMouseUp(QObject*) {
    ReleaseKnob(*this);
}

void TFormPowerMian::KnobCurMouseUp(QObject*) {
    ReleaseKnob(*this);
}

void TFormPowerMian::btnVolClick(QObject*) {
    // The unit keys return no SetpointWrite. The max and digit keys pass on whatever the pad
    // returns.
    keypad_.With([](voltiq::Keypad& pad) {
        pad.PressUnit(voltiq::KeypadUnit::V);
        return std::optional<voltiq::SetpointWrite>();
    });
}

void TFormPowerMian::btnCurClick(QObject*) {
    keypad_.With([](voltiq::Keypad& pad) {
        pad.PressUnit(voltiq::KeypadUnit::A);
        return std::optional<voltiq::SetpointWrite>();
    });
}

void TFormPowerMian::btnmVClick(QObject*) {
    keypad_.With([](voltiq::Keypad& pad) {
        pad.PressUnit(voltiq::KeypadUnit::mV);
        return std::optional<voltiq::SetpointWrite>();
    });
}

void TFormPowerMian::btnmAClick(QObject*) {
    keypad_.With([](voltiq::Keypad& pad) {
        pad.PressUnit(voltiq::KeypadUnit::mA);
        return std::optional<voltiq::SetpointWrite>();
    });
}

void TFormPowerMian::btnKMaxVClick(QObject*) {
    keypad_.With([](voltiq::Keypad& pad) { return pad.PressMaxVoltage(); });
}

void TFormPowerMian::btnKMaxAClick(QObject*) {
    keypad_.With([](voltiq::Keypad& pad) { return pad.PressMaxCurrent(); });
}

void TFormPowerMian::btnK7Click(QObject* Sender) {
    // Sender is the control captured in ConnectControls; a null sender is ignored.
    if (Sender == nullptr) {
        return;
    }
    // Digits carry their own value as Tag and the dot carries 10, as set in the keypad table.
    const int tag = Sender->property("Tag").toInt();
    keypad_.With([tag](voltiq::Keypad& pad) { return pad.PressKey(tag); });
}

void TFormPowerMian::btnKBackClick(QObject*) {
    keypad_.With([](voltiq::Keypad& pad) {
        pad.PressBack();
        return std::optional<voltiq::SetpointWrite>();
    });
}

void TFormPowerMian::btnKClearClick(QObject*) {
    keypad_.With([](voltiq::Keypad& pad) {
        pad.PressClear();
        return std::optional<voltiq::SetpointWrite>();
    });
}

void TFormPowerMian::btnKOkClick(QObject*) {
    // While another command is sending, OK is ignored and the pad is not touched.
    if (Commands.Busy()) {
        return;
    }
    // The pad is worked on as a copy and stored back before any early return, so the press is kept
    // even when the value is refused.
    voltiq::Keypad pad = keypad_.Load();
    const voltiq::KeypadOkPlan plan = pad.PressOk(VolSetting, CurSetting);
    keypad_.Store(pad);  // OK stays disabled from here on
    VolSetting = plan.vol_setting;
    // An invalid value shows a warning and leaves the fields, knobs and LEDs unchanged.
    if (plan.invalid) {
        Prompter().MessageDlg(voltiq::kValueInvalidText, TMsgDlgType::Warning, mbYes);
        return;
    }
    if (plan.quantity == voltiq::kKeypadVoltage) {
        VolValue->setText(plan.value_text);
        // This setValue is not blocked. When the position changes, the knob handler runs and
        // rewrites the field and setting from the knob, and the lines below put the keypad's
        // values back.
        KnobVol->setValue(plan.knob_position);
    } else {
        CurValue->setText(plan.value_text);
        KnobCur->setValue(plan.knob_position);
    }
    // The exact keypad value outlives the knob's steps of 0.1.
    VolSetting = plan.vol_setting;
    CurSetting = plan.cur_setting;
    voltiq::ShowThousandths(LedVolSettingH, LedVolSettingL, VolSetting);
    voltiq::ShowThousandths(LedCurSettingH, LedCurSettingL, CurSetting);
    // The power LED shows PowSetting as it stands; this handler does not change it.
    voltiq::ShowThousandths(LedPowerWriteH, LedPowerWriteL, PowSetting);
    SendSetpoints(*this);
}

void TFormPowerMian::VolValueChange(QObject*) {
    // setText fires textChanged again and re-enters this handler; the comparison stops that once
    // padding leaves the shown text unchanged.
    const QString padded = voltiq::PadVoltageText(VolValue->text());
    if (padded != VolValue->text()) {
        VolValue->setText(padded);
    }
}

void TFormPowerMian::CurValueChange(QObject*) {
    const QString padded = voltiq::PadCurrentText(CurValue->text());
    if (padded != CurValue->text()) {
        CurValue->setText(padded);
    }
}

bool TFormPowerMian::ValueWithinMax(const QString& text, double max) {
    // The maximum is turned into thousandths with half-even rounding (1.5 becomes 1500) and
    // checked by a new pad built with the current decimal separator, not by the stored keypad_.
    return voltiq::Keypad(DecimalSepChar()).ValueWithinMax(text, voltiq::RoundHalfEven(max * 1000));
}

void TFormPowerMian::ResetKeypadForSupply() {
    voltiq::Keypad pad = keypad_.Load();
    // The unit follows KeypadQuantity: voltage gives V and any other quantity gives A.
    pad.ApplyUnit(
        KeypadQuantity == voltiq::kKeypadVoltage ? voltiq::KeypadUnit::V : voltiq::KeypadUnit::A,
        true);
    keypad_.Store(pad);
}

// ---- Control mode and output switching ----

void TFormPowerMian::cbControlClick(QObject*) {
    // The three switch handlers share one path: rebuild the mode from the widgets, ask it for the
    // effects of the action, then apply them.
    voltiq::ControlMode mode = CurrentControl(*this);
    const voltiq::ControlEffects fx = mode.Choose(cbControl->currentIndex());
    ApplyControl(*this, mode, fx);
}

void TFormPowerMian::btnPowerSwitchClick(QObject*) {
    voltiq::ControlMode mode = CurrentControl(*this);
    const voltiq::ControlEffects fx = mode.ClickSwitch();
    ApplyControl(*this, mode, fx);
}

void TFormPowerMian::btnPowerControlClick(QObject*) {
    voltiq::ControlMode mode = CurrentControl(*this);
    const voltiq::ControlEffects fx = mode.ClickControl();
    ApplyControl(*this, mode, fx);
}
