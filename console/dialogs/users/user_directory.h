// The accounts a log-in may use and the check of one log-in, apart from the
// window: the users of usercfg first, then those of the legacy Users.DB that
// usercfg does not already list.
#pragma once

#include <QList>
#include <QString>
#include <optional>

class TDataModdulADO;
namespace data {
class PowerDb;
}

namespace dialogs::users {

enum class AccountSource { Usercfg, Legacy };

struct LoginAccount {
    QString name;
    AccountSource source = AccountSource::Usercfg;
};

enum class LoginVerdict { Accepted, WrongPassword, UnknownRole };

struct LoginOutcome {
    LoginVerdict verdict = LoginVerdict::WrongPassword;
    QString type;  // the account's type when the password was right
};

class UserDirectory {
public:
    // Either source may be null; neither is owned. Look-ups raise
    // data::DatabaseError.
    UserDirectory(TDataModdulADO* usercfg, data::PowerDb* legacy);

    QList<LoginAccount> Accounts() const;
    // The password is checked before the type, so a wrong password tells
    // nothing about the account.
    LoginOutcome Check(const LoginAccount& account, const QString& password) const;

private:
    TDataModdulADO* usercfg_;
    data::PowerDb* legacy_;
};

}  // namespace dialogs::users
