// The supply application of the main window: the selected supply's limits,
// setpoints, status panels, knobs, meters and keypad, applied from the
// configured supply (first show, reload) or from the operator's pick in
// ListBoxPower. TFormPowerMian's ApplyConfiguredSupply and ListBoxPowerClick
// delegate here; the steps both need are written once.
//
// Threads: GUI thread only. A pick waits (the previous supply's hand-back),
// so it holds its guard across that wait: see form_power_mian.h.
#pragma once

#include "device/supply_apply.h"
#include "device/supply_table.h"
#include "reentry_guard.h"

class TFormPowerMian;

namespace console {

class SupplyApplication {
public:
    explicit SupplyApplication(TFormPowerMian& form) : f_(form) {}
    SupplyApplication(const SupplyApplication&) = delete;
    SupplyApplication& operator=(const SupplyApplication&) = delete;

    // The configured supply (Config.ini's address) with the port test; the
    // caller holds the line, so its stops run as part of this command.
    void ApplyConfigured(device::ApplyForm form);
    // The supply picked in ListBoxPower.
    void ApplyPicked();

private:
    // ---- Configured supply ----
    // No supply registered: the notice, and whether the common end follows.
    bool ApplyWithoutSupplies(device::ApplyInputs& in);
    void ApplyRegistered(device::ApplyInputs& in);
    void ShowConfiguredSupply();
    void KeypadToVolts();
    void TestPort(device::ApplyInputs& in);
    void EnableAfterPortTest(const device::ApplyInputs& in);
    void CommonEnd();

    // ---- Picked supply ----
    // The pick, holding the line.
    void Pick(int index);
    // The item of the supply in use; -1 when the list holds none of its name.
    int ItemInUse() const;
    void ScaleMetersAndCurves();
    void PlaceKnobsAtSetpoints();
    void ShowOutputOff();

    // ---- Both ----
    void TakeLimits(const device::TSupplyEntry& entry);
    // A knob that stays where it stands runs its change rules when the new
    // range clamps it, so the value field, the setpoint, its read-outs and the
    // frames agree; a pick places both knobs at the supply's own setpoints
    // right after, so its clamp stays silent.
    enum class KnobClamp { RunsChangeRules, Silent };
    void SetKnobRanges(KnobClamp clamp);
    void HandControlToSupply();

    TFormPowerMian& f_;
    // A pick in progress, noting the item it goes to.
    ReentryGuard<int> picking_;
};

}  // namespace console
