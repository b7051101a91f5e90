/*
 * Builds the list of accounts a log-in may pick and checks one log-in. Accounts come from usercfg
 * first and then from the legacy table. Each account records the source it came from, and Check
 * looks the account up only in that source.
 */
#include "dialogs/users/user_directory.h"

#include "data/data_moddul_ado.h"
#include "data/password_hash.h"
#include "data/power_db.h"
#include "logic/user_rights.h"

namespace dialogs::users {

UserDirectory::UserDirectory(TDataModdulADO* usercfg, data::PowerDb* legacy)
    : usercfg_(usercfg), legacy_(legacy) {}

QList<LoginAccount> UserDirectory::Accounts() const {
    QList<LoginAccount> accounts;
    QStringList listed;
    if (usercfg_ != nullptr) {
        // Every usercfg name is taken as it stands. The names are also collected so that legacy
        // duplicates can be skipped below.
        for (const QString& name : usercfg_->UserNames()) {
            accounts.append({name, AccountSource::Usercfg});
            listed.append(name);
        }
    }
    if (legacy_ != nullptr) {
        for (const data::LegacyUser& user : legacy_->LoadUsers()) {
            // The duplicate test is exact. For example, with "admin" in usercfg, a legacy "admin"
            // is dropped but a legacy "Admin" is still listed as Legacy.
            if (!user.name.isEmpty() && !listed.contains(user.name)) {
                accounts.append({user.name, AccountSource::Legacy});
                listed.append(user.name);
            }
        }
    }
    return accounts;
}

LoginOutcome UserDirectory::Check(const LoginAccount& account, const QString& password) const {
    std::optional<TStoredUser> stored;
    // A null source leaves `stored` empty, which ends as WrongPassword.
    if (account.source == AccountSource::Usercfg && usercfg_ != nullptr) {
        stored = usercfg_->FindUser(account.name);
    } else if (account.source == AccountSource::Legacy && legacy_ != nullptr) {
        stored = legacy_->FindUser(account.name);
    }
    if (!stored || !data::PasswordMatches(password, stored->uPassword)) {
        return {LoginVerdict::WrongPassword, {}};
    }
    // The role is tested only after the password matched.
    if (!voltiq::IsRole(stored->uType)) {
        return {LoginVerdict::UnknownRole, stored->uType};
    }
    return {LoginVerdict::Accepted, stored->uType};
}

}  // namespace dialogs::users
