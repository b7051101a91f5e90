// The user administration window's rules, apart from its widgets: the checks
// of Append and Modify in their order, the records the system keeps, and the
// reading of a typed date.
#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace dialogs::users {

enum class UserFieldCheck { Ok, EmptyName, NameExists, PasswordsDiffer };

// True when some user has this name, ignoring letter case.
using NameTaken = std::function<bool(const QString&)>;

// Append: a name, not taken, and the same password twice.
UserFieldCheck CheckAppend(const QString& name, const QString& password, const QString& confirm,
                           const NameTaken& taken);
// Modify: as Append, except that a user may keep its own name (`current`,
// compared exactly: a change of letter case is another name).
UserFieldCheck CheckModify(const QString& newName, const QString& current, const QString& password,
                           const QString& confirm, const NameTaken& taken);
// The warning of a refused check; empty for Ok.
QString CheckText(UserFieldCheck check);

// The user the system keeps: never modified.
bool KeptFromModify(const QString& name);
// The users the system keeps: never deleted.
bool KeptFromDelete(const QString& name, const QString& type);

// The date typed into a date box as the event table stores it
// ("yyyy-MM-dd"); nothing when it cannot be read as a date.
std::optional<QString> ReadDateText(const QString& typed);

}  // namespace dialogs::users
