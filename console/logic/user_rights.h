// Roles of the console's users and what each may do on the main window.
// Roles are compared exactly: "manager" is no role.
#pragma once

#include <QString>
#include <optional>

namespace voltiq {

inline const QString kRoleManager = QStringLiteral("Manager");
inline const QString kRoleGeneral = QStringLiteral("General");
inline const QString kRoleLowest = QStringLiteral("Lowest");

// The enabled state of the main window's controls that a role governs.
struct UserRights {
    bool userManage = false;  // btnUserManage
    bool config = false;      // btnConfig
    bool report = false;      // btnReport
    bool knobs = false;       // KnobVol, KnobCur
    bool keypadKeys = false;  // btnVol, BtnCur, btnKOk
    // Tray menu Quit; nothing when the role leaves it as it is.
    std::optional<bool> quit;
    friend bool operator==(const UserRights&, const UserRights&) = default;
};

bool IsRole(const QString& type);

// The rights of `role` at a log-in; nothing for a text that is no role,
// which changes no control.
std::optional<UserRights> RightsAtLogin(const QString& role);
// The rights once the user has logged out: nothing but the log-in.
UserRights RightsAfterLogout();

// True when the keypad's unit, maximum, digit and separator keys refuse `role`.
bool KeypadRefuses(const QString& role);

}  // namespace voltiq
