#include "logic/user_rights.h"

namespace voltiq {

bool IsRole(const QString& type) {
    return type == kRoleManager || type == kRoleGeneral || type == kRoleLowest;
}

std::optional<UserRights> RightsAtLogin(const QString& role) {
    if (role == kRoleManager) {
        return UserRights{true, true, true, true, true, true};
    }
    if (role == kRoleGeneral) {
        return UserRights{false, false, false, true, true, true};
    }
    if (role == kRoleLowest) {
        // Quit stays as it was: a Lowest log-in after a log-out keeps it off.
        return UserRights{false, false, false, false, false, std::nullopt};
    }
    return std::nullopt;
}

UserRights RightsAfterLogout() {
    return UserRights{false, false, false, false, false, false};
}

bool KeypadRefuses(const QString& role) {
    return role == kRoleLowest;
}

}  // namespace voltiq
