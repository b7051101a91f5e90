// The legacy user tables made the way the README tells a user to make them:
// from the schema files of the repository, in a folder of the test's own.
#pragma once

#include <QString>
#include <QStringList>

namespace users_test {

// Creates `folder`/Users.DB and `folder`/UserEvent.DB from the schema files;
// false when a statement fails.
bool CreatePowerDb(const QString& folder);
// Runs `statements` (each bound to nothing) on the file; false on any error.
bool RunSql(const QString& file, const QStringList& statements);
// One value of the first row of `sql` on the file.
QString ReadOne(const QString& file, const QString& sql);
// Every row of `sql` on the file, its columns joined with "|".
QStringList ReadRows(const QString& file, const QString& sql);

// A second program holding the write lock of a file until destroyed.
class WriteLockHolder {
public:
    explicit WriteLockHolder(const QString& file);
    ~WriteLockHolder();
    WriteLockHolder(const WriteLockHolder&) = delete;
    WriteLockHolder& operator=(const WriteLockHolder&) = delete;
    bool Held() const { return held_; }

private:
    QString connection_;
    bool held_ = false;
};

}  // namespace users_test
