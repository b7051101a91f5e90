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

}  // namespace data
