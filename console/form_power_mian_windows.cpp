// The toolbar's Setting and Power Setting buttons: each opens its window
// modally and applies what the window hands back.
#include <QComboBox>
#include <QScopeGuard>

#include "bridge/prompter.h"
#include "data/data_moddul_ado.h"
#include "dialogs/registration/com_setting_rules.h"
#include "dialogs/registration/form_com_setting.h"
#include "dialogs/registration/form_power_cfg.h"
#include "form_power_mian.h"
#include "program.h"

namespace {

TDataModdulADO& DataModule() {
    if (DataModdulADO == nullptr) {
        throw data::DatabaseError(TDataModdulADO::kConnectFailed);
    }
    return *DataModdulADO;
}

}  // namespace

// Both windows stop or reload the line: pressed while a command holds it,
// they open once that command has ended, never inside its wait.
void TFormPowerMian::btnSettingClick(QObject*) {
    // Pressed again during its own stop, it would open twice.
    if (Commands.Holder() == device::LineCommand::SettingWindow) {
        return;
    }
    if (DeferWhileHeld(device::Asked::SettingWindow)) {
        return;
    }
    // Held from the stop to the reload: a Start pressed meanwhile waits, so
    // the window never finds the link open again.
    RunLineCommand(device::LineCommand::SettingWindow, [this] { RunSettingWindow(); });
}

void TFormPowerMian::RunSettingWindow() {
    StopCommunication();
    dialogs::registration::ComSettingContext context;
    context.programFolder = ProgramFolder();
    context.supplyText = ListBoxPower->currentIndex() >= 0 ? ListBoxPower->currentText()
                                                           : ListBoxPower->placeholderText();
    context.pollInterval = static_cast<int>(TimerSend->Interval());
    dialogs::registration::TFormComSetting dialog(DataModule(), Prompter(), context, this);
    dialog.OnAccepted = [this](const dialogs::registration::ComSettingResult& accepted) {
        PortName = accepted.portName;
        ConfiguredBaud = accepted.baud;
        SupplyAddress = accepted.fields.powerAdd;
        TimerSend->SetInterval(static_cast<plat::UINT>(accepted.fields.interval));
    };
    Prompter().ShowModal(dialog);
    if (!dialog.Result()) {
        return;
    }
    StatusBar1->SetPanelText(PANEL_ADDRESS, dialogs::registration::AddressPanelText(SupplyAddress));
    // A new address belongs to another supply: its name, limits and stored
    // rows must follow, as after the registration window.
    supplyApplication_.ApplyConfigured(TApplyForm::Reload);
}

void TFormPowerMian::btnConfigClick(QObject*) {
    if (DeferWhileHeld(device::Asked::PowerSettingWindow)) {
        return;
    }
    // What is asked for while the window is up waits for its reload, which
    // would undo a Start run meanwhile; then it runs in the order asked.
    ++reloadsAhead_;
    RunThenAskedMeanwhile([this] {
        const auto reloaded = qScopeGuard([this] { --reloadsAhead_; });
        {
            dialogs::registration::TFrmPowerCfg window(DataModule(), Prompter(), ProgramFolder(),
                                                       this);
            Prompter().ShowModal(window);
        }
        // A close asked for while the window was up dismissed it; the close
        // hands the supply back, and a port test now would open the port
        // again.
        if (!CloseOnItsWay()) {
            Button1Click();
        }
    });
}
