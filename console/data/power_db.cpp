/*
 * Opens the two legacy SQLite files through Qt's SQL module, each under its own connection name,
 * and runs every look-up and write on them with bound values. Open checks the folder, then the
 * users file, then the events file, and closes both on the first failure. Close removes the named
 * connections so that a later Open can add them again. Look-ups throw DatabaseError. Writes run
 * inside a Transaction that takes the write lock first and rolls back in its destructor unless
 * Commit succeeded.
 */
#include "data/power_db.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>
#include <utility>

#include "data/date_time_text.h"
#include "data/password_hash.h"

namespace data {

namespace {

// Each instance has its own connections, so a window opened while another
// one closes never shares or removes the other's.
QString NextConnectionName(const QString& table) {
    // This counter is shared by every instance. The first PowerDb built gets PowerDb.Users.1 and
    // PowerDb.UserEvent.2, and the second gets .3 and .4.
    static int serial = 0;
    return QStringLiteral("PowerDb.%1.%2").arg(table).arg(++serial);
}

QString CannotOpen(const QString& reason) {
    return QStringLiteral("Cannot open the user tables of the alias PowerDb: %1").arg(reason);
}

// The where clause of an event filter and the values it binds, in order.
struct Where {
    QString clause;
    QVariantList values;
};

// Adds one equality term for each filter member that is set, and keeps the values in placeholder
// order. With both members set this gives " where Name = ? and Date = ?". With neither set the
// clause stays empty, so the statement covers the whole table. The leading space lets the clause
// follow the table name directly.
Where WhereOf(const EventFilter& filter) {
    Where where;
    QStringList terms;
    if (filter.name) {
        terms << QStringLiteral("Name = ?");
        where.values << *filter.name;
    }
    if (filter.date) {
        terms << QStringLiteral("Date = ?");
        where.values << *filter.date;
    }
    if (!terms.isEmpty()) {
        where.clause = QStringLiteral(" where ") + terms.join(QStringLiteral(" and "));
    }
    return where;
}

// Values are bound only when prepare succeeded. A failed prepare then shows up as a failed exec.
QSqlQuery Prepared(const QSqlDatabase& db, const QString& sql, const QVariantList& values) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (query.prepare(sql)) {
        for (const QVariant& value : values) {
            query.addBindValue(value);
        }
    }
    return query;
}

// Runs a look-up; raises the driver's error.
QSqlQuery Lookup(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {}) {
    QSqlQuery query = Prepared(db, sql, values);
    if (!query.exec()) {
        throw DatabaseError(query.lastError().text());
    }
    return query;
}

// A write transaction: rolled back unless committed, so a failing step
// leaves the table as it was.
class Transaction {
public:
    explicit Transaction(QSqlDatabase db) : db_(std::move(db)) {}
    // Runs after a failed step or a failed commit, whenever open_ is still set. An error from the
    // rollback itself is not reported.
    ~Transaction() {
        if (open_) {
            QSqlQuery(db_).exec(QStringLiteral("rollback"));
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Takes the write lock at once rather than at the first write, so that
    // the count read under it is still true when the record goes in.
    WriteError Begin() {
        WriteError error = Exec(QStringLiteral("begin immediate"));
        open_ = !error;
        return error;
    }
    WriteError Run(const QString& sql, const QVariantList& values, int* affected = nullptr) {
        QSqlQuery query = Prepared(db_, sql, values);
        if (!query.exec()) {
            return query.lastError().text();
        }
        if (affected != nullptr) {
            *affected = query.numRowsAffected();
        }
        return std::nullopt;
    }
    WriteError Commit() {
        WriteError error = Exec(QStringLiteral("commit"));
        // A successful commit clears open_, so the destructor skips the rollback. A failed commit
        // leaves open_ set, so the rollback still runs.
        open_ = open_ && error.has_value();
        return error;
    }

private:
    WriteError Exec(const QString& sql) {
        QSqlQuery query(db_);
        if (!query.exec(sql)) {
            return query.lastError().text();
        }
        return std::nullopt;
    }

    QSqlDatabase db_;
    bool open_ = false;
};

const QString kNoSuchUser = QStringLiteral("The user no longer exists.");
const QString kNoHash = QStringLiteral("The password could not be hashed.");

}  // namespace

PowerDb::PowerDb(QString folder)
    : folder_(std::move(folder)),
      usersConnection_(NextConnectionName(kUsersTable)),
      eventsConnection_(NextConnectionName(kEventsTable)) {}

PowerDb::~PowerDb() {
    Close();
}

void PowerDb::Close() {
    // The handle is reset before removeDatabase because Qt warns when a connection is removed
    // while a handle to it still exists.
    for (auto* entry : {&users_, &events_}) {
        if (entry->isValid()) {
            const QString name = entry->connectionName();
            entry->close();
            *entry = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
        }
    }
}

std::optional<QString> PowerDb::OpenOne(QSqlDatabase& db, const QString& connection,
                                        const QString& file, const QString& table) {
    const QString path = QDir(folder_).filePath(file);
    if (!QFileInfo(path).isFile()) {
        return CannotOpen(QStringLiteral("the file %1 does not exist.").arg(path));
    }
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    // mode=rw: a file that vanished since the check is an error, never an
    // empty database made in its place.
    db.setDatabaseName(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) +
                       QStringLiteral("?mode=rw"));
    // QSQLITE_OPEN_URI makes SQLite honour the mode parameter of the URI. The busy timeout waits
    // up to 1000 ms for another connection's lock.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=1000"));
    if (!db.open()) {
        return CannotOpen(QStringLiteral("%1: %2").arg(path, db.lastError().text()));
    }
    // Opening is lazy: reading the table shows a missing table or a file
    // that is not a database.
    QSqlQuery probe(db);
    // limit 0 fetches no rows, yet the statement still needs a database file that holds the table.
    if (!probe.exec(QStringLiteral("select * from %1 limit 0").arg(table))) {
        return CannotOpen(QStringLiteral("%1: %2").arg(path, probe.lastError().text()));
    }
    return std::nullopt;
}

// Close comes first so that the connection names are free again. The events file is tried only
// once the users file has opened.
std::optional<QString> PowerDb::Open() {
    Close();
    if (!QFileInfo(folder_).isDir()) {
        return CannotOpen(QStringLiteral("the folder %1 does not exist.").arg(folder_));
    }
    std::optional<QString> error = OpenOne(users_, usersConnection_, kUsersFile, kUsersTable);
    if (!error) {
        error = OpenOne(events_, eventsConnection_, kEventsFile, kEventsTable);
    }
    if (error) {
        Close();
    }
    return error;
}

QList<LegacyUser> PowerDb::LoadUsers() {
    QSqlQuery query =
        Lookup(users_, QStringLiteral("select rowid, ID, Name, Type from Users order by rowid"));
    QList<LegacyUser> users;
    while (query.next()) {
        users.append(LegacyUser{query.value(0).toLongLong(), query.value(1).toInt(),
                                query.value(2).toString(), query.value(3).toString()});
    }
    return users;
}

bool PowerDb::UserExists(const QString& name) {
    // Compared here, not in SQL: SQLite folds the case of ASCII letters only.
    QSqlQuery query = Lookup(users_, QStringLiteral("select Name from Users order by rowid"));
    while (query.next()) {
        if (query.value(0).toString().compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

bool PowerDb::CheckPassword(qint64 rowId, const QString& password) {
    QSqlQuery query =
        Lookup(users_, QStringLiteral("select Password from Users where rowid = ?"), {rowId});
    // Gives false both when no record has this rowid and when the password does not match.
    return query.next() && PasswordMatches(password, query.value(0).toString());
}

std::optional<TStoredUser> PowerDb::FindUser(const QString& name) {
    // Unlike UserExists, this matches by SQL equality. Among duplicates, the lowest rowid wins.
    QSqlQuery query = Lookup(
        users_,
        QStringLiteral("select Type, Password from Users where Name = ? order by rowid limit 1"),
        {name});
    if (!query.next()) {
        return std::nullopt;
    }
    return TStoredUser{query.value(0).toString(), query.value(1).toString()};
}

WriteError PowerDb::AppendUser(const QString& name, const QString& password, const QString& type) {
    const QByteArray hash = HashPassword(password);
    // An empty hash means hashing failed. This is checked before any lock is taken.
    if (hash.isEmpty()) {
        return kNoHash;
    }
    Transaction transaction(users_);
    if (WriteError error = transaction.Begin()) {
        return error;
    }
    // The count is taken after begin immediate, so no other connection can insert before this
    // insert. With 4 records, the new record gets ID 5.
    QSqlQuery count = Prepared(users_, QStringLiteral("select count(*) from Users"), {});
    if (!count.exec() || !count.next()) {
        return count.lastError().text();
    }
    const qint64 records = count.value(0).toLongLong();
    // Finishing releases the count's statement before the insert and the commit run.
    count.finish();
    const DateTimeTexts now = NowTexts();
    if (WriteError error = transaction.Run(
            QStringLiteral("insert into Users (ID, Name, Password, Type, Date, Time) "
                           "values (?, ?, ?, ?, ?, ?)"),
            {records + 1, name, QString::fromLatin1(hash), type, now.date, now.time})) {
        return error;
    }
    return transaction.Commit();
}

WriteError PowerDb::ModifyUser(qint64 rowId, const QString& name, const QString& password) {
    const QByteArray hash = HashPassword(password);
    if (hash.isEmpty()) {
        return kNoHash;
    }
    Transaction transaction(users_);
    if (WriteError error = transaction.Begin()) {
        return error;
    }
    int affected = 0;
    if (WriteError error = transaction.Run(
            QStringLiteral("update Users set Name = ?, Password = ? where rowid = ?"),
            {name, QString::fromLatin1(hash), rowId}, &affected)) {
        return error;
    }
    if (affected != 1) {
        return kNoSuchUser;
    }
    return transaction.Commit();
}

WriteError PowerDb::DeleteUser(qint64 rowId) {
    Transaction transaction(users_);
    if (WriteError error = transaction.Begin()) {
        return error;
    }
    int affected = 0;
    if (WriteError error = transaction.Run(QStringLiteral("delete from Users where rowid = ?"),
                                           {rowId}, &affected)) {
        return error;
    }
    if (affected != 1) {
        return kNoSuchUser;
    }
    QList<qint64> rows;
    {
        // This read happens inside the transaction after the delete, so the list already lacks the
        // deleted record.
        QSqlQuery query =
            Prepared(users_, QStringLiteral("select rowid from Users order by rowid"), {});
        if (!query.exec()) {
            return query.lastError().text();
        }
        while (query.next()) {
            rows.append(query.value(0).toLongLong());
        }
    }
    // If rowids 2, 5 and 9 remain, they get IDs 1, 2 and 3. A failed update rolls back the delete
    // as well.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (WriteError error =
                transaction.Run(QStringLiteral("update Users set ID = ? where rowid = ?"),
                                {static_cast<qint64>(i + 1), rows[i]})) {
            return error;
        }
    }
    return transaction.Commit();
}

// This never throws: a failed prepare or exec stays in the returned query's lastError.
QSqlQuery PowerDb::EventQuery(const EventFilter& filter) const {
    const Where where = WhereOf(filter);
    // Scrollable, as a grid's model needs it.
    QSqlQuery query(events_);
    if (query.prepare(
            QStringLiteral("select * from UserEvent%1 order by rowid").arg(where.clause))) {
        for (const QVariant& value : where.values) {
            query.addBindValue(value);
        }
        query.exec();
    }
    return query;
}

// Uses the same WhereOf as EventQuery, so the clear removes the rows the grid showed. With no
// filter set, every event is deleted.
WriteError PowerDb::ClearEvents(const EventFilter& filter) {
    const Where where = WhereOf(filter);
    Transaction transaction(events_);
    if (WriteError error = transaction.Begin()) {
        return error;
    }
    if (WriteError error = transaction.Run(
            QStringLiteral("delete from UserEvent%1").arg(where.clause), where.values)) {
        return error;
    }
    return transaction.Commit();
}

}  // namespace data
