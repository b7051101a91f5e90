/*
 * Pure checks for the user window. Each check returns the first rule that fails, in a fixed order:
 * empty name, then a taken name, then differing passwords. So at most one warning is ever
 * produced.
 */
#include "dialogs/users/user_manage_rules.h"

#include <QDate>

#include "data/date_time_text.h"
#include "logic/user_rights.h"

namespace dialogs::users {

UserFieldCheck CheckAppend(const QString& name, const QString& password, const QString& confirm,
                           const NameTaken& taken) {
    if (name.isEmpty()) {
        return UserFieldCheck::EmptyName;
    }
    // `taken` is only reached with a non-empty name.
    if (taken(name)) {
        return UserFieldCheck::NameExists;
    }
    if (password != confirm) {
        return UserFieldCheck::PasswordsDiffer;
    }
    return UserFieldCheck::Ok;
}

UserFieldCheck CheckModify(const QString& newName, const QString& current, const QString& password,
                           const QString& confirm, const NameTaken& taken) {
    if (newName.isEmpty()) {
        return UserFieldCheck::EmptyName;
    }
    // Example: with current "Bob" and new "bob", the names differ. `taken("bob")` ignores case and
    // finds Bob himself, so the result is NameExists.
    if (newName != current && taken(newName)) {
        return UserFieldCheck::NameExists;
    }
    if (password != confirm) {
        return UserFieldCheck::PasswordsDiffer;
    }
    return UserFieldCheck::Ok;
}

QString CheckText(UserFieldCheck check) {
    switch (check) {
        case UserFieldCheck::EmptyName:
            return QStringLiteral("User name is empty,Please input angin !");
        case UserFieldCheck::NameExists:
            return QStringLiteral("User name is exist,Please input angin !");
        case UserFieldCheck::PasswordsDiffer:
            return QStringLiteral("Please input password angin !");
        case UserFieldCheck::Ok:
            // Ok breaks out and yields the empty string below.
            break;
    }
    return {};
}

bool KeptFromModify(const QString& name) {
    return name == voltiq::kRoleLowest;
}

bool KeptFromDelete(const QString& name, const QString& type) {
    // Any user whose type is the manager role is kept whatever its name. A user named after the
    // lowest role is kept whatever its type.
    return type == voltiq::kRoleManager || name == voltiq::kRoleLowest;
}

std::optional<QString> ReadDateText(const QString& typed) {
    // "M" and "d" read one or two digits, so 2001-1-5 and 2001-01-05 are one day.
    const QDate date = QDate::fromString(typed.trimmed(), QStringLiteral("yyyy-M-d"));
    // A day that does not exist, such as 2001-2-30, also gives an invalid date and so returns
    // nothing.
    if (!date.isValid()) {
        return std::nullopt;
    }
    return data::ShortDateText(date);
}

}  // namespace dialogs::users
