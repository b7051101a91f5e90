#include "data/data_moddul_ado.h"

#include <QFile>
#include <QSqlError>
#include <QSqlRecord>
#include <cmath>
#include <set>
#include <vector>

#include "data/password_hash.h"

TDataModdulADO* DataModdulADO = nullptr;

namespace {

const QString kNotConnected = QStringLiteral("The database is not connected");

// Quantities are stored to the thousandth and bound as numbers, so the
// user's decimal separator never enters a statement.
double Thousandths(double value) {
    return std::round(value * 1000.0) / 1000.0;
}

// A measurement is inserted inside the reply handler on the GUI thread. With
// a write-ahead log and normal syncing a commit appends to the log without
// waiting for the disk; a crash or kill of the program loses no committed row
// and leaves the file consistent (only a power cut may lose the last rows).
// The log is copied back into the file by data::WalCheckpointer, off this
// thread. A database that cannot switch (read-only, say) keeps the mode it has.
void UseWriteAheadLog(const QSqlDatabase& db) {
    QSqlQuery pragma(db);
    pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
}

// SQLite makes a missing database file readable by everyone (0644 less the
// umask), and its log and index files take the mode of the database file.
// This one holds password hashes, so a missing file is made owner-only first
// and SQLite opens it as an empty database. An existing file keeps its mode;
// NewOnly never follows a link. A file that cannot be made here is left to
// SQLite's open to report.
void CreateOwnerOnlyIfMissing(const QString& path) {
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

}  // namespace

TDataModdulADO::TDataModdulADO(QString programFolder, QString connectionName)
    : programFolder_(std::move(programFolder)), connectionName_(std::move(connectionName)) {}

TDataModdulADO::~TDataModdulADO() {
    checkpointer_.reset();  // its hook is on the connection closed below
    // Qt wants every query and handle of a connection gone before it is removed.
    query_ = QSqlQuery();
    if (db_.isValid()) {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName_);
    }
}

void TDataModdulADO::DataModuleCreate() {
    ConnectDatabase();
}

bool TDataModdulADO::ConnectDatabase() {
    if (connected_) {
        return true;  // a second connection under the same name would orphan query_
    }
    const QString path = programFolder_ + QStringLiteral("/Table/orvane2020.sdb");
    CreateOwnerOnlyIfMissing(path);
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db_.setDatabaseName(path);
    // No busy wait: a row insert runs inside the reply handler, and a database
    // locked by another program must drop the row, not freeze the window.
    db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
    if (!db_.isValid() || !db_.open()) {
        throw data::DatabaseError(kConnectFailed);
    }
    UseWriteAheadLog(db_);
    checkpointer_ = std::make_unique<data::WalCheckpointer>(db_);
    query_ = QSqlQuery(db_);
    query_.setForwardOnly(true);
    connected_ = true;
    return true;
}

QString TDataModdulADO::LastErrorText() const {
    const QString text = connected_ ? query_.lastError().text() : QString();
    return text.isEmpty() ? kNotConnected : text;
}

bool TDataModdulADO::Run(const QString& sql, std::initializer_list<QVariant> values) {
    if (!connected_) {
        return false;
    }
    query_.finish();
    if (!query_.prepare(sql)) {
        return false;
    }
    for (const QVariant& v : values) {
        query_.addBindValue(v);
    }
    return query_.exec();
}

void TDataModdulADO::RunLookup(const QString& sql, std::initializer_list<QVariant> values) {
    if (!Run(sql, values)) {
        const QString text = LastErrorText();
        query_.finish();
        throw data::DatabaseError(text);
    }
}

bool TDataModdulADO::RunWrite(const QString& sql, std::initializer_list<QVariant> values) {
    const bool ok = Run(sql, values);
    if (!ok) {
        // The engine's own words ("database is locked"), without the driver's
        // addition, when there are any.
        const QString engine = connected_ ? query_.lastError().databaseText() : QString();
        writeError_ = engine.isEmpty() ? LastErrorText() : engine;
    }
    query_.finish();
    return ok;
}

// Each lookup reads what it needs and then finishes its statement: a select
// left pending would hold a read lock on the file until the next statement.

QString TDataModdulADO::GetPowerName(std::uint8_t address) {
    QString name = kNotExist;
    RunLookup(QStringLiteral("select * from PowerCfg where PowerAdd = ? "), {int{address}});
    if (query_.next()) {
        name = query_.value(QStringLiteral("PowerName")).toString();
    }
    query_.finish();
    return name;
}

bool TDataModdulADO::PowerAddressExists(std::uint8_t address) {
    RunLookup(QStringLiteral("select * from PowerCfg where PowerAdd = ? "), {int{address}});
    const bool found = query_.next();
    query_.finish();
    return found;
}

bool TDataModdulADO::PowerNameExists(const QString& name) {
    RunLookup(QStringLiteral("select * from PowerCfg where PowerName = ?"), {name});
    const bool found = query_.next();
    query_.finish();
    return found;
}

int TDataModdulADO::GetPowerAddress(const QString& name) {
    if (name.isEmpty()) {
        return 0;
    }
    RunLookup(QStringLiteral("select * from PowerCfg where PowerName = ?"), {name});
    int address = 0;
    if (query_.next()) {
        address = query_.value(QStringLiteral("PowerAdd")).toInt();
    }
    query_.finish();
    return address;
}

int TDataModdulADO::FirstFreeAddress() {
    RunLookup(QStringLiteral("select * from PowerCfg order by PowerAdd "), {});
    std::set<int> used;
    int rows = 0;
    while (query_.next()) {
        used.insert(query_.value(QStringLiteral("PowerAdd")).toInt());
        ++rows;
    }
    query_.finish();
    if (rows == 0) {
        return 0;
    }
    for (int candidate = 0; candidate <= rows + 10; ++candidate) {
        if (!used.contains(candidate)) {
            return candidate;
        }
    }
    return 0;  // n rows use at most n values, so a candidate up to n is free
}

bool TDataModdulADO::UserExists(const QString& userName) {
    RunLookup(QStringLiteral("select * from usercfg where username = ?"), {userName});
    const bool found = query_.next();
    query_.finish();
    return found;
}

QStringList TDataModdulADO::UserNames() {
    RunLookup(QStringLiteral("select username from usercfg order by rowid"), {});
    QStringList names;
    while (query_.next()) {
        const QString name = query_.value(0).toString();
        if (!name.isEmpty() && !names.contains(name)) {
            names.append(name);
        }
    }
    query_.finish();
    return names;
}

std::optional<TStoredUser> TDataModdulADO::FindUser(const QString& userName) {
    RunLookup(QStringLiteral("select uType, uPassword from usercfg where username = ? "
                             "order by rowid limit 1"),
              {userName});
    std::optional<TStoredUser> user;
    if (query_.next()) {
        user = TStoredUser{query_.value(0).toString(), query_.value(1).toString()};
    }
    query_.finish();
    return user;
}

bool TDataModdulADO::ReadPowerCfgRow(const QSqlQuery& result, TPowerCfgRow& row) {
    if (!result.isActive() || !result.isValid()) {
        return false;
    }
    return ReadPowerCfgRow(result.record(), row);
}

bool TDataModdulADO::ReadPowerCfgRow(const QSqlRecord& record, TPowerCfgRow& row) {
    if (record.isEmpty()) {
        return false;
    }
    row.ID = record.value(QStringLiteral("ID")).toInt();
    row.PowerName = record.value(QStringLiteral("PowerName")).toString();
    row.PowerAdd = static_cast<std::uint8_t>(record.value(QStringLiteral("PowerAdd")).toInt());
    row.CurUp = record.value(QStringLiteral("CurUp")).toDouble();
    row.VolCfg = record.value(QStringLiteral("VolCfg")).toDouble();
    row.PowerUp = record.value(QStringLiteral("PowerUp")).toDouble();
    return true;
}

bool TDataModdulADO::InsertPowerCfg(const TPowerCfgRow& row) {
    return RunWrite(QStringLiteral("insert into PowerCfg (PowerName, PowerAdd, CurUp, VolCfg, "
                                   "PowerUp) values (?, ?, ?, ?, ?)"),
                    {row.PowerName.str(), int{row.PowerAdd}, Thousandths(row.CurUp),
                     Thousandths(row.VolCfg), Thousandths(row.PowerUp)});
}

bool TDataModdulADO::UpdatePowerCfg(std::int32_t oldAddress, const TPowerCfgRow& row) {
    return RunWrite(QStringLiteral("update PowerCfg set PowerName = ?, PowerAdd = ?, CurUp = ?, "
                                   "VolCfg = ?, PowerUp = ? where PowerAdd = ?"),
                    {row.PowerName.str(), int{row.PowerAdd}, Thousandths(row.CurUp),
                     Thousandths(row.VolCfg), Thousandths(row.PowerUp), oldAddress});
}

bool TDataModdulADO::DeletePowerCfg(std::int32_t address) {
    return RunWrite(QStringLiteral("delete  from  PowerCfg where PowerAdd=?"), {address});
}

bool TDataModdulADO::InsertPowerData(const TSaveRecords& record) {
    return RunWrite(
        QStringLiteral("insert into PowerData (PowerName, PowerAdd, iCurrent, iVoltage, "
                       "iPower, uDateTime) values (?, ?, ?, ?, ?, ?)"),
        {record.PowerName, int{record.PowerAdd}, Thousandths(record.iCurrent),
         Thousandths(record.iVoltage), Thousandths(record.iPower), record.uDateTime});
}

void TDataModdulADO::InsertUserEvent(const TUserEvent& event) {
    RunWrite(QStringLiteral("insert into UserEvent (uName, uDate, uTime, Event) "
                            "values (?, ?, ?, ?)"),
             {event.uName.str(), event.uDate, event.uTime, event.Event.str()});
}

void TDataModdulADO::InsertUser(const TUserinfo& user) {
    const QByteArray hash = data::HashPassword(user.uPassword);
    if (hash.isEmpty()) {
        return;  // never store a password we could not hash
    }
    RunWrite(QStringLiteral("insert into usercfg (username, uDate, uTime, uPassword, uType) "
                            "values (?, ?, ?, ?, ?)"),
             {user.username.str(), user.uDate, user.uTime, QString::fromLatin1(hash), user.uType});
}
