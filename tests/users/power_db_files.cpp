/*
 * Test helpers that make and read SQLite files through Qt's QSQLITE driver. Each call of
 * CreatePowerDb's writers, RunSql, ReadRows and ReadOne opens a uniquely named connection of its
 * own through WithConnection and removes it afterwards, so no two calls share a connection or
 * leave one registered. CreatePowerDb builds the two legacy table files from schema files cut into
 * statements by StatementsOf, and ReadRows and ReadOne give rows back as "|"-joined text.
 * WriteLockHolder keeps an immediate transaction open on a file, so another writer finds it locked
 * until the holder is destroyed.
 */
#include "power_db_files.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <functional>

namespace users_test {

namespace {

// Runs `work` on a connection of its own to `file`, then removes it.
template <typename Work>
auto WithConnection(const QString& file, Work work) {
    // The counter makes every connection name distinct: "users_test.1", then "users_test.2", and
    // so on.
    static int serial = 0;
    const QString name = QStringLiteral("users_test.%1").arg(++serial);
    // Declared before db, so this guard is destroyed after it; removeDatabase then runs only once
    // no QSqlDatabase handle to the connection is left.
    struct Remove {
        QString name;
        ~Remove() { QSqlDatabase::removeDatabase(name); }
    } remove{name};
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(file);
    // A failed open is not checked here; the statements then fail instead, so RunSql returns false
    // and ReadRows returns no rows.
    db.open();
    auto result = work(db);
    db.close();
    db = QSqlDatabase();
    return result;
}

// Whole lines whose trimmed text starts with "--" are dropped, the rest is split at every ";" and
// blank pieces are skipped; a file that cannot be opened gives an empty list.
QStringList StatementsOf(const QString& schemaFile) {
    QFile file(schemaFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList lines;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (!line.trimmed().startsWith(QLatin1String("--"))) {
            lines << line;
        }
    }
    QStringList statements;
    for (const QString& statement : lines.join(u'\n').split(u';')) {
        if (!statement.trimmed().isEmpty()) {
            statements << statement;
        }
    }
    return statements;
}

}  // namespace

bool RunSql(const QString& file, const QStringList& statements) {
    return WithConnection(file, [&](QSqlDatabase& db) {
        for (const QString& statement : statements) {
            QSqlQuery query(db);
            if (!query.exec(statement)) {
                // Stops at the first failing statement; the statements before it stay applied.
                return false;
            }
        }
        return true;
    });
}

bool CreatePowerDb(const QString& folder) {
    const QString schemas = QStringLiteral(POWERDB_SCHEMA_DIR);
    const QStringList users = StatementsOf(schemas + QStringLiteral("/Users.sql"));
    const QStringList events = StatementsOf(schemas + QStringLiteral("/UserEvent.sql"));
    // mkpath runs first, so the folder can be made even when a schema file yields no statements;
    // an empty list then fails the call before either database file is written.
    return QDir().mkpath(folder) && !users.isEmpty() && !events.isEmpty() &&
           RunSql(folder + QStringLiteral("/Users.DB"), users) &&
           RunSql(folder + QStringLiteral("/UserEvent.DB"), events);
}

QStringList ReadRows(const QString& file, const QString& sql) {
    return WithConnection(file, [&](QSqlDatabase& db) {
        QStringList rows;
        QSqlQuery query(db);
        if (query.exec(sql)) {
            while (query.next()) {
                QStringList columns;
                for (int c = 0; c < query.record().count(); ++c) {
                    columns << query.value(c).toString();
                }
                rows << columns.join(u'|');
            }
        }
        return rows;
    });
}

QString ReadOne(const QString& file, const QString& sql) {
    const QStringList rows = ReadRows(file, sql);
    // Only the first column of the first row; a failing query or no rows gives a null QString.
    return rows.isEmpty() ? QString() : rows.first().section(u'|', 0, 0);
}

WriteLockHolder::WriteLockHolder(const QString& file)
    : connection_(QStringLiteral("users_test.lock.%1").arg(reinterpret_cast<quintptr>(this))) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db.setDatabaseName(file);
    // "begin immediate" takes SQLite's write lock at once; held_ stays false when the open or that
    // statement fails.
    held_ = db.open() && QSqlQuery(db).exec(QStringLiteral("begin immediate"));
}

WriteLockHolder::~WriteLockHolder() {
    {
        // false asks for the connection without opening it; the inner scope drops this handle
        // before removeDatabase runs.
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        QSqlQuery(db).exec(QStringLiteral("rollback"));
        db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

}  // namespace users_test
