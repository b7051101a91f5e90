#include "supply_application.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>
#include <algorithm>
#include <exception>
#include <initializer_list>

#include "bridge/prompter.h"
#include "device/frames.h"
#include "form_power_mian.h"
#include "logic/control_mode.h"
#include "logic/number_text.h"
#include "widgets/curve_chart.h"
#include "widgets/knob_wheel.h"
#include "widgets/led_panel.h"
#include "widgets/timage.h"

namespace console {
namespace {

// The knob's range changes without reporting a change; true when the new
// range moved the knob.
bool SetKnobMaximum(QAbstractSlider* knob, int maximum) {
    const int before = knob->value();
    if (auto* wheel = qobject_cast<voltiq::KnobWheel*>(knob)) {
        wheel->SetRangeSilently(0, maximum);
    } else {
        const QSignalBlocker blocker(knob);
        knob->setMaximum(maximum);
    }
    return knob->value() != before;
}

void SetCurveAxisMax(QWidget* chart, double maximum) {
    if (auto* curve = qobject_cast<voltiq::CurveChart*>(chart)) {
        curve->SetAxis(curve->AxisMin(), maximum);
    }
}

void ShowSupplyPanels(TStatusBar* bar, const device::SupplyPanelTexts& t) {
    bar->SetPanelText(PANEL_SUPPLY, t.name);
    bar->SetPanelText(PANEL_ADDRESS, t.address);
    bar->SetPanelText(PANEL_VOL_LIMIT, t.volLimit);
    bar->SetPanelText(PANEL_CUR_LIMIT, t.curLimit);
    bar->SetPanelText(PANEL_POW_LIMIT, t.powLimit);
}

void SetControlItem(QComboBox* box, int item) {
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(item);
}

void ShowNotice(const device::Notice& notice) {
    Prompter().MessageDlg(
        notice.text,
        notice.kind == device::NoticeKind::Warning ? TMsgDlgType::Warning : TMsgDlgType::Error,
        mbOK);
}

}  // namespace

// ---- Configured supply ----

void SupplyApplication::ApplyConfigured(device::ApplyForm form) {
    // The supply polled until now goes back to its front panel, with its own
    // address, before the reload takes the line from it.
    if (form == device::ApplyForm::Reload && f_.LinkOpen()) {
        f_.StopCommunication();
    }
    device::ApplyInputs in;
    in.form = form;
    f_.ListBoxPower->clear();
    in.suppliesLoaded = f_.LoadSupplyTable();
    if (!in.suppliesLoaded) {
        if (!ApplyWithoutSupplies(in)) {
            return;
        }
    } else {
        f_.NoSupplyDefined = false;
        f_.ListBoxPower->setEnabled(true);
        f_.LoadCommSettings();
        // Frames carry one byte of address and replies are checked against
        // it: an address outside 0..255 counts as missing.
        f_.SupplyAddress = device::BusAddress(f_.SupplyAddress).value_or(0);
        // A failed lookup or a port name without a number ends the port test
        // without a box; the outcome below says what the window does then.
        try {
            ApplyRegistered(in);
            TestPort(in);
        } catch (const std::exception& error) {
            qWarning("Voltiq: the configured supply was not applied: %s", error.what());
            f_.PortTestPassed = false;
            in.portTest = device::PortTest::NotRun;
        }
        EnableAfterPortTest(in);
        if (form == device::ApplyForm::Reload && !f_.LinkOpen()) {
            // Polling may have been on before the reload: the window must not
            // go on saying so over a closed link. Start is offered only on a
            // port that passed its test.
            f_.ShowStopped();
            f_.Start->setEnabled(f_.PortTestPassed);
            f_.btnRun->setEnabled(f_.PortTestPassed);
        }
    }
    CommonEnd();
}

bool SupplyApplication::ApplyWithoutSupplies(device::ApplyInputs& in) {
    const device::ApplyOutcome out = device::DecideApplyOutcome(in);
    f_.ListBoxPower->setEnabled(false);
    f_.NoSupplyDefined = true;
    ShowNotice(*out.notice);
    if (out.disableStart) {
        f_.btnRun->setEnabled(false);
    }
    return out.runCommonEnd;
}

void SupplyApplication::ApplyRegistered(device::ApplyInputs& in) {
    f_.SupplyName = device::CutName(f_.GetPowerName(static_cast<std::uint8_t>(f_.SupplyAddress)),
                                    device::SUPPLY_NAME_LENGTH);
    in.supplyRegistered = f_.SupplyName != device::NOT_EXIST_NAME;
    for (std::size_t i = 0; i < f_.SupplyTable.Count(); ++i) {
        device::TSupplyEntry& entry = f_.SupplyTable[i];
        if (entry.PowerName != f_.SupplyName) {
            continue;
        }
        TakeLimits(entry);
        entry.LastVol = f_.VolSetting;
        entry.LastCur = f_.CurSetting;
        f_.ListBoxPower->setCurrentIndex(static_cast<int>(i));
        f_.SelectedSupply = static_cast<std::uint8_t>(i);
    }
    if (!f_.SupplyTable.LastIndexOfName(f_.SupplyName)) {
        f_.ListBoxPower->setCurrentIndex(-1);
    }
    ShowConfiguredSupply();
    SetKnobRanges(KnobClamp::RunsChangeRules);
    KeypadToVolts();
}

void SupplyApplication::ShowConfiguredSupply() {
    f_.ListBoxPower->setPlaceholderText(f_.SupplyName);
    ShowSupplyPanels(f_.StatusBar1,
                     device::AppliedSupplyTexts(f_.SupplyName, f_.SupplyAddress, f_.VolLimit,
                                                f_.CurLimit, f_.PowLimit, f_.DecimalSepChar()));
    voltiq::ShowThousandths(f_.LedVolSettingH, f_.LedVolSettingL, f_.VolSetting);
    voltiq::ShowThousandths(f_.LedCurSettingH, f_.LedCurSettingL, f_.CurSetting);
    voltiq::ShowThousandths(f_.LedPowerWriteH, f_.LedPowerWriteL, f_.PowSetting);
}

// The keypad takes the unit V as its V key sets it up.
void SupplyApplication::KeypadToVolts() {
    f_.LabelFlag->setText(QStringLiteral("V"));
    f_.LabelMax->setText(QStringLiteral("Max ") + QString::number(f_.VolLimit));
    f_.KeypadQuantity = 1;
    f_.KeypadDecimals = true;
    f_.btnKDot->setEnabled(true);
    f_.KeypadMaxLength = 6;
    f_.KeypadMax = f_.VolLimit;
}

void SupplyApplication::TestPort(device::ApplyInputs& in) {
    const bool opened = f_.OpenPort();
    in.portTest = opened ? device::PortTest::Opened : device::PortTest::Failed;
    f_.PortTestPassed = opened;
    in.portName = f_.PortName;
    in.supplyAddress = f_.SupplyAddress;
    const device::ApplyOutcome out = device::DecideApplyOutcome(in);
    if (out.link == device::LinkAfterTest::CloseQuietly) {
        f_.TimerSend->SetEnabled(false);
        f_.ClosePort();
    }
    if (out.notice) {
        ShowNotice(*out.notice);
    }
    if (out.link == device::LinkAfterTest::StopAndOfferStart) {
        f_.StopCommunication();
        f_.Start->setEnabled(true);
        f_.btnRun->setEnabled(true);
    }
}

void SupplyApplication::EnableAfterPortTest(const device::ApplyInputs& in) {
    const device::ApplyOutcome out = device::DecideApplyOutcome(in);
    if (out.listAndControlEnabled) {
        f_.ListBoxPower->setEnabled(*out.listAndControlEnabled);
        // With a close on its way the mode controls stay taken away.
        f_.cbControl->setEnabled(*out.listAndControlEnabled && !f_.CloseOnItsWay());
    }
    if (out.link == device::LinkAfterTest::StopAndWithholdStart) {
        f_.StopCommunication();
        f_.Start->setEnabled(false);
        f_.btnRun->setEnabled(false);
    }
}

void SupplyApplication::CommonEnd() {
    f_.btnUserManage->setEnabled(false);
    for (QWidget* control :
         std::initializer_list<QWidget*>{f_.btnConfig, f_.btnReport, f_.KnobVol, f_.KnobCur,
                                         f_.btnVol, f_.BtnCur, f_.btnKOk, f_.btnUserLogout}) {
        control->setEnabled(true);
    }
    f_.btnUserLogin->setEnabled(false);
    f_.CloseMenu->setEnabled(true);
    HandControlToSupply();
}

// ---- Picked supply ----

void SupplyApplication::ApplyPicked() {
    if (picking_.Busy()) {
        // The change under way finishes first; the combo keeps showing it.
        SetControlItem(f_.ListBoxPower, picking_.Noted());
        return;
    }
    if (f_.Commands.Busy()) {
        // Another command's frames are going out: the supply stays.
        SetControlItem(f_.ListBoxPower, ItemInUse());
        return;
    }
    const int index = f_.ListBoxPower->currentIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= f_.SupplyTable.Count()) {
        return;
    }
    f_.RunLineCommand(device::LineCommand::SupplyPick, [this, index] { Pick(index); });
}

void SupplyApplication::Pick(int index) {
    const auto picking = picking_.Enter(index);
    const auto i = static_cast<std::uint8_t>(index);
    const QString itemText = f_.ListBoxPower->itemText(index);
    // The previous supply first goes back to its front panel, with its own
    // address, limits and setpoints in the frames. The table stays as it is
    // meanwhile: a reload waits for the line.
    f_.HandBackToFrontPanel();
    f_.SelectedSupply = i;
    const device::TSupplyEntry& entry = f_.SupplyTable[i];
    f_.SupplyName = device::CutName(itemText, device::SUPPLY_NAME_LENGTH);
    TakeLimits(entry);
    ScaleMetersAndCurves();

    ShowSupplyPanels(
        f_.StatusBar1,
        device::PickedSupplyTexts(itemText, static_cast<std::uint8_t>(entry.PowerAdd), f_.VolLimit,
                                  f_.CurLimit, f_.PowLimit, f_.DecimalSepChar()));
    // The power the set-values frames carry; the status bar keeps the limit.
    f_.PowSetting = static_cast<std::int32_t>(std::min(f_.PowLimit, device::FRAME_MAX_POWER_MW));
    voltiq::ShowThousandths(f_.LedPowerWriteH, f_.LedPowerWriteL, f_.PowSetting);
    f_.ResetKeypadForSupply();
    f_.VolSetting = entry.LastVol;
    f_.CurSetting = entry.LastCur;
    SetKnobRanges(KnobClamp::Silent);

    // From here on frames and the reply check belong to the new supply.
    f_.SupplyAddress = static_cast<std::uint8_t>(entry.PowerAdd);
    HandControlToSupply();
    PlaceKnobsAtSetpoints();
    f_.StopCommunication();
    f_.btnRun->setEnabled(true);
    ShowOutputOff();
}

int SupplyApplication::ItemInUse() const {
    if (f_.SelectedSupply < f_.SupplyTable.Count() &&
        f_.SupplyTable[f_.SelectedSupply].PowerName == f_.SupplyName) {
        return f_.SelectedSupply;
    }
    const std::optional<std::size_t> last = f_.SupplyTable.LastIndexOfName(f_.SupplyName);
    return last ? static_cast<int>(*last) : -1;
}

void SupplyApplication::ScaleMetersAndCurves() {
    SetCurveAxisMax(f_.ChartVol, voltiq::VoltageAxisMax(f_.VolLimit));
    SetCurveAxisMax(f_.ChartCur, voltiq::CurrentAxisMax(static_cast<std::uint32_t>(f_.CurLimit)));
    f_.MeterVol.MaxValue = static_cast<std::int32_t>(f_.VolLimit);
    f_.MeterCur.MaxValue = f_.CurLimit;
    f_.MeterPow.MaxValue = device::PowerMeterRange(f_.PowLimit);

    f_.TimerShowChart->SetEnabled(false);
    f_.ResetMeter(f_.MeterVol);
    f_.ResetMeter(f_.MeterPow);
    f_.ResetMeter(f_.MeterCur);
    f_.ClearHistories();
    f_.TimerShowChart->SetEnabled(true);
}

// The knobs' change handlers run and show the setpoints as usual.
void SupplyApplication::PlaceKnobsAtSetpoints() {
    const QChar sep = f_.DecimalSepChar();
    const int volPosition = f_.VolSetting / 100;
    const int curPosition = f_.CurSetting / 100;
    f_.VolValue->setText(voltiq::FixedText(volPosition <= 0 ? 0.1 : volPosition / 10.0, 3, 1, sep));
    f_.CurValue->setText(voltiq::GeneralText(curPosition / 10.0, sep));
    f_.KnobVol->setValue(volPosition);
    f_.KnobCur->setValue(curPosition);
}

void SupplyApplication::ShowOutputOff() {
    f_.btnPowerSwitch->SetPicture(f_.PowerOff->Picture());
    f_.LabelOnOff->setText(voltiq::kOutputOff);
    f_.ImageSwitch->SetPicture(f_.ImageOff->Picture());
}

// ---- Both ----

void SupplyApplication::TakeLimits(const device::TSupplyEntry& entry) {
    f_.VolLimit = static_cast<std::uint32_t>(entry.MaxVol);
    f_.CurLimit = entry.MaxCur;
    f_.PowLimit = static_cast<std::uint32_t>(entry.MaxPow);
}

void SupplyApplication::SetKnobRanges(KnobClamp clamp) {
    const bool volMoved = SetKnobMaximum(f_.KnobVol, static_cast<int>(f_.VolLimit * 10));
    const bool curMoved = SetKnobMaximum(f_.KnobCur, device::CurrentKnobTop(f_.CurLimit));
    f_.UpdateKnobLabels();
    if (clamp == KnobClamp::Silent) {
        return;
    }
    if (volMoved) {
        f_.KnobVolChange();
    }
    if (curMoved) {
        f_.KnobCurChange();
    }
}

// The supply starts under its own front panel ("Power Self").
void SupplyApplication::HandControlToSupply() {
    SetControlItem(f_.cbControl, voltiq::kItemPowerSelf);
    f_.cbControlClick();
}

}  // namespace console
