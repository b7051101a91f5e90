// Passwords of the usercfg table: yescrypt hashes from libxcrypt with a fresh
// random salt per account. Neither the password nor the hash is ever logged.
#pragma once

#include <QByteArray>
#include <QString>

namespace data {

// "$y$..." hash of the password; empty when the library cannot make one.
QByteArray HashPassword(const QString& password);

// True when `password` hashes to `storedHash` under that hash's own salt and
// parameters. The two hashes are compared in constant time.
bool VerifyPassword(const QString& password, const QByteArray& storedHash);

// True when `stored` is a yescrypt hash ("$y$...") of `password`, or, for a
// value kept from before passwords were hashed, when it is the password
// itself. Both comparisons take constant time.
bool PasswordMatches(const QString& password, const QString& stored);

// True when `stored` is a hash this program writes.
bool IsPasswordHash(const QString& stored);

}  // namespace data
