// The data module: the program's one SQLite connection and every lookup,
// insert, update and delete the windows need on its four tables.
//
// Errors: lookups raise data::DatabaseError with the driver's text; writes
// swallow every error (the supply writes return false, the others drop the
// row). Every value goes into a statement as a bound parameter.
// All calls belong on the GUI thread.
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>

#include "data/database_error.h"
#include "data/records.h"
#include "data/wal_checkpointer.h"

class QSqlRecord;

// What a log-in needs of one usercfg row: its role and the stored password
// (a hash; see data/password_hash.h).
struct TStoredUser {
    QString uType;
    QString uPassword;
};

class TDataModdulADO {
public:
    // Name under which the connection is registered with Qt, so the grids
    // can open their own queries on it.
    static inline const QString kConnectionName = QStringLiteral("orvane2020");
    // Name answered for an address that has no PowerCfg row.
    static inline const QString kNotExist = QStringLiteral("Not Exist");
    // Text of the error raised when the database cannot be opened.
    static inline const QString kConnectFailed = QStringLiteral("连接资料库失败！");

    // `programFolder` holds the folder Table with orvane2020.sdb. Nothing is
    // opened until DataModuleCreate.
    explicit TDataModdulADO(QString programFolder, QString connectionName = kConnectionName);
    ~TDataModdulADO();
    TDataModdulADO(const TDataModdulADO&) = delete;
    TDataModdulADO& operator=(const TDataModdulADO&) = delete;

    // Opens the database; raises DatabaseError(kConnectFailed) on failure,
    // and the module then stays without a connection.
    void DataModuleCreate();
    bool ConnectDatabase();

    // Lookups: raise DatabaseError.
    QString GetPowerName(std::uint8_t address);
    bool PowerAddressExists(std::uint8_t address);
    bool PowerNameExists(const QString& name);
    int GetPowerAddress(const QString& name);
    int FirstFreeAddress();
    bool UserExists(const QString& userName);
    // Every usercfg name, in row order, each once.
    QStringList UserNames();
    // The first usercfg row with exactly this name; nothing when there is none.
    std::optional<TStoredUser> FindUser(const QString& userName);
    // Copies the row a PowerCfg result stands on; false (row untouched) when
    // the result is closed or not on a row.
    static bool ReadPowerCfgRow(const QSqlQuery& result, TPowerCfgRow& row);
    // The same from a grid model's record; false for an empty record.
    static bool ReadPowerCfgRow(const QSqlRecord& record, TPowerCfgRow& row);

    // Supply writes: false on any database error.
    bool InsertPowerCfg(const TPowerCfgRow& row);
    bool UpdatePowerCfg(std::int32_t oldAddress, const TPowerCfgRow& row);
    bool DeletePowerCfg(std::int32_t address);

    // Writes that drop the row on any error. A measurement row tells whether
    // it was stored, so the window can say that rows are being lost.
    bool InsertPowerData(const TSaveRecords& record);
    void InsertUserEvent(const TUserEvent& event);
    // Stores the hash of the record's password, never the password.
    void InsertUser(const TUserinfo& user);

    // The database's message for the last write that failed.
    const QString& WriteErrorText() const { return writeError_; }

    // The connection and the shared query, for the grids and the supply loader.
    QSqlDatabase ASQLite3DB1() const { return db_; }
    QSqlQuery& ASQLite3QueryTemp() { return query_; }

private:
    // Closes the shared query, prepares `sql`, binds `values` in order and
    // runs it. False with the error in query_.lastError() or notConnected.
    bool Run(const QString& sql, std::initializer_list<QVariant> values);
    void RunLookup(const QString& sql, std::initializer_list<QVariant> values);
    bool RunWrite(const QString& sql, std::initializer_list<QVariant> values);
    QString LastErrorText() const;

    QString programFolder_;
    QString connectionName_;
    QSqlDatabase db_;
    QSqlQuery query_;
    std::unique_ptr<data::WalCheckpointer> checkpointer_;
    bool connected_ = false;
    QString writeError_;
};

// The program's one instance, created at start-up before the main window.
extern TDataModdulADO* DataModdulADO;
