// The legacy user tables under the alias PowerDb: Users.DB (the accounts of
// the user administration window) and UserEvent.DB (its event list), two
// SQLite files in the alias's folder, each one table, each on a connection
// of its own. The console never creates them (see powerdb/*.sql).
//
// Errors: look-ups raise data::DatabaseError with the driver's text; writes
// return the driver's text and change nothing. Every value is bound.
// All calls belong on the GUI thread.
#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

#include "data/data_moddul_ado.h"

namespace data {

// One record of Users.DB as the window lists it; never its password.
struct LegacyUser {
    qint64 rowId = 0;  // the record itself, whatever its name
    int id = 0;        // field ID: its position in table order, from 1
    QString name;
    QString type;
};

// The narrowing of the event rows; a member left empty is not in force.
struct EventFilter {
    std::optional<QString> name;
    std::optional<QString> date;  // "yyyy-MM-dd"
};

// The error text of a write that failed; nothing when it succeeded.
using WriteError = std::optional<QString>;

class PowerDb {
public:
    static inline const QString kAlias = QStringLiteral("PowerDb");
    static inline const QString kUsersFile = QStringLiteral("Users.DB");
    static inline const QString kEventsFile = QStringLiteral("UserEvent.DB");
    static inline const QString kUsersTable = QStringLiteral("Users");
    static inline const QString kEventsTable = QStringLiteral("UserEvent");

    // `folder` is the folder the alias names; nothing is opened yet.
    explicit PowerDb(QString folder);
    ~PowerDb();
    PowerDb(const PowerDb&) = delete;
    PowerDb& operator=(const PowerDb&) = delete;

    // Opens both tables. On failure the reason, naming the missing folder,
    // file or table or giving the driver's error, and nothing stays open.
    std::optional<QString> Open();

    // The connection of each table, for the grids.
    QSqlDatabase UsersConnection() const { return users_; }
    QSqlDatabase EventsConnection() const { return events_; }

    // ---- Users.DB look-ups (raise DatabaseError) ----
    QList<LegacyUser> LoadUsers();
    // True when some record's Name equals `name` ignoring letter case.
    bool UserExists(const QString& name);
    // True when the record `rowId` holds `password` (hash or legacy value).
    bool CheckPassword(qint64 rowId, const QString& password);
    // The first record named exactly `name`: its type and stored password.
    std::optional<TStoredUser> FindUser(const QString& name);

    // ---- Users.DB writes ----
    // Under an immediate transaction (the table's write lock): ID is the
    // number of records plus one, Date and Time are now, Password a hash.
    WriteError AppendUser(const QString& name, const QString& password, const QString& type);
    // New name and password (stored as a hash) of the record `rowId`.
    WriteError ModifyUser(qint64 rowId, const QString& name, const QString& password);
    // Deletes the record `rowId` alone and renumbers the IDs of the rest
    // 1, 2, 3 ... in table order, in one transaction.
    WriteError DeleteUser(qint64 rowId);

    // ---- UserEvent.DB ----
    // All fields of the events under `filter`, in table order, for the grid.
    QSqlQuery EventQuery(const EventFilter& filter) const;
    // Deletes the events under `filter` (all of them when none is in force).
    WriteError ClearEvents(const EventFilter& filter);

private:
    std::optional<QString> OpenOne(QSqlDatabase& db, const QString& connection, const QString& file,
                                   const QString& table);
    void Close();

    QString folder_;
    QString usersConnection_;
    QString eventsConnection_;
    QSqlDatabase users_;
    QSqlDatabase events_;
};

}  // namespace data
