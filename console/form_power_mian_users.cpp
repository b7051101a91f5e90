// Log-in, log-out and the user administration window of the main window.
#include "form_power_mian_users.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QToolButton>

#include "bridge/prompter.h"
#include "data/config_ini.h"
#include "data/data_moddul_ado.h"
#include "data/power_db.h"
#include "data/short_text.h"
#include "dialogs/users/form_user_login.h"
#include "dialogs/users/form_user_manage.h"
#include "form_power_mian.h"
#include "logic/user_rights.h"
#include "program.h"

namespace {

// Event texts handed to LogEvent exactly as written; they become the Event of each log-in and
// log-out record.
const QString kLoginAgain = QStringLiteral("Login to System angin!");
const QString kLogoutAgain = QStringLiteral("Logout to System angin!");

// Each right enables or disables its controls: both knobs share one flag, and the voltage, current
// and OK keys share another.
void ApplyRights(TFormPowerMian& f, const voltiq::UserRights& rights) {
    f.btnUserManage->setEnabled(rights.userManage);
    f.btnConfig->setEnabled(rights.config);
    f.btnReport->setEnabled(rights.report);
    for (QWidget* knob : std::initializer_list<QWidget*>{f.KnobVol, f.KnobCur}) {
        knob->setEnabled(rights.knobs);
    }
    for (QWidget* key : std::initializer_list<QWidget*>{f.btnVol, f.BtnCur, f.btnKOk}) {
        key->setEnabled(rights.keypadKeys);
    }
    // quit is optional: when it holds nothing, the close menu item keeps whatever state it had.
    if (rights.quit) {
        f.CloseMenu->setEnabled(*rights.quit);
    }
}

// LogUserEvent takes no arguments, so name and text reach it through PendingUserEvent, which must
// be filled before the call.
void LogEvent(TFormPowerMian& f, const QString& name, const QString& event) {
    f.PendingUserEvent.uName = name;
    f.PendingUserEvent.Event = event;
    f.LogUserEvent();
}

// Read anew from the configuration in the program folder on each call; nothing is cached here.
QString PowerDbFolder() {
    return data::ConfigIni(ProgramFolder()).ReadPowerDbFolder();
}

}  // namespace

void ApplyLogin(TFormPowerMian& form, const QString& name, const QString& type) {
    // Both texts are cut to 20 characters first, so rights are looked up, and the event logged,
    // with the cut type and name.
    form.UserName = data::CutText(name, 20);
    form.UserType = data::CutText(type, 20);
    // For a type that is no role, RightsAtLogin yields nothing and every control keeps its state,
    // yet the buttons still swap and the event is still logged.
    if (const std::optional<voltiq::UserRights> rights = voltiq::RightsAtLogin(form.UserType)) {
        ApplyRights(form, *rights);
    }
    form.btnUserLogout->setEnabled(true);
    form.btnUserLogin->setEnabled(false);
    LogEvent(form, form.UserName, kLoginAgain);
}

void TFormPowerMian::btnUserLoginClick(QObject*) {
    if (DeferWhileHeld(device::Asked::UserLogin)) {
        return;
    }
    // The result is copied out inside the inner block, so the log-in window is destroyed before
    // the rights are applied; any answer but OK leaves the current user unchanged.
    dialogs::users::TUserLoginResult accepted;
    {
        dialogs::users::TFormUserLogin login(DataModdulADO, PowerDbFolder(), this);
        if (Prompter().ShowModal(login) != mrOk) {
            return;
        }
        accepted = login.Result();
    }
    ApplyLogin(*this, accepted.userName, accepted.userType);
}

void TFormPowerMian::btnUserLogoutClick(QObject*) {
    // Logged under the outgoing name, before UserName is reset.
    LogEvent(*this, UserName, kLogoutAgain);
    btnUserLogout->setEnabled(false);
    btnUserLogin->setEnabled(true);
    // Type and name both become kRoleLowest, so a logged-out window reads as the lowest role.
    UserType = voltiq::kRoleLowest;
    UserName = voltiq::kRoleLowest;
    ApplyRights(*this, voltiq::RightsAfterLogout());
}

void TFormPowerMian::btnUserManageClick(QObject*) {
    if (DeferWhileHeld(device::Asked::UserManage)) {
        return;
    }
    // The tables are opened on each press; if Open returns an error text, it is shown and the
    // manage window never opens.
    data::PowerDb tables(PowerDbFolder());
    if (const std::optional<QString> error = tables.Open()) {
        Prompter().ShowError(*error);
        return;
    }
    dialogs::users::TFormUserManage manage(tables, this);
    Prompter().ShowModal(manage);
}
