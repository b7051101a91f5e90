/*
 * Tests the SQLite data module behind TDataModdulADO. Each test gets its own temporary folder with
 * a fresh copy of the empty database, and builds and connects a module on it. The helpers run SQL
 * on the module's own connection, so a test can check exactly what the module's methods stored.
 * The tests cover address allocation, supply lookups, text kept verbatim or cut,
 * locale-independent numbers, update and delete, dropped tables, read locks, day ranges, password
 * hashes and a failed connect.
 */
#include "data/data_moddul_ado.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "data/date_time_text.h"
#include "data/password_hash.h"
#include "data/short_text.h"
#include "qt_print.h"

namespace {

using data::DatabaseError;

// A data module on a fresh copy of the empty database in a folder of its own.
class DataModuleTest : public ::testing::Test {
protected:
    // The order matters: the Table folder must exist before the copy, and the file must be in
    // place before DataModuleCreate opens Table/orvane2020.sdb; the last test shows that a missing
    // folder makes the connect throw.
    void SetUp() override {
        ASSERT_TRUE(QDir(dir_.path()).mkdir("Table"));
        ASSERT_TRUE(QFile::copy(VOLTIQ_EMPTY_DATABASE, dir_.filePath("Table/orvane2020.sdb")));
        dm_ = std::make_unique<TDataModdulADO>(dir_.path(), "test");
        dm_->DataModuleCreate();
    }

    // Runs `sql` on the module's connection; the values of the first column.
    QStringList Column(const QString& sql, const QVariantList& values = {}) {
        // Uses the module's connection, not a new one, so the check reads the same database file
        // through the same handle the module wrote with.
        QSqlQuery q(dm_->ASQLite3DB1());
        q.prepare(sql);
        for (const QVariant& v : values) {
            q.addBindValue(v);
        }
        // EXPECT rather than ASSERT because gtest's ASSERT only works in functions returning void;
        // on failure the list simply comes back empty.
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        QStringList out;
        while (q.next()) {
            out << q.value(0).toString();
        }
        return out;
    }

    void Exec(const QString& sql) {
        QSqlQuery q(dm_->ASQLite3DB1());
        // An ASSERT failure here returns from this helper only; gtest still records the failure
        // for the test.
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    }

    // Only the name and address vary; the fixed quantities are what the later tests check (for
    // example VolCfg 36). The address is narrowed to uint8_t, so only 0..255 are stored as given.
    bool AddSupply(const QString& name, int address) {
        TPowerCfgRow row;
        row.PowerName = name;
        row.PowerAdd = static_cast<std::uint8_t>(address);
        row.CurUp = 3;
        row.VolCfg = 36;
        row.PowerUp = 108;
        return dm_->InsertPowerCfg(row);
    }

    // Only the time text varies, which is all the range and dropped-table tests look at.
    void AddMeasurement(const QString& when) {
        TSaveRecords r;
        r.PowerName = "QRM-3603";
        r.PowerAdd = 1;
        r.iVoltage = 12;
        r.iCurrent = 0.5;
        r.iPower = 6;
        r.uDateTime = when;
        dm_->InsertPowerData(r);
    }

    QTemporaryDir dir_;
    std::unique_ptr<TDataModdulADO> dm_;
};

TEST_F(DataModuleTest, FirstFreeAddressIsTheSmallestUnused) {
    struct Case {
        const char* name;
        std::vector<int> used;
        int expected;
    };
    // All 256 byte addresses are stored in descending order, so the expected 256 shows that a full
    // table yields one past 255 rather than wrapping to 0.
    std::vector<int> all(256);
    for (int i = 0; i < 256; ++i) {
        all[i] = 255 - i;  // stored out of order on purpose
    }
    const Case cases[] = {
        {"none", {}, 0}, {"gap", {3, 0, 1}, 2}, {"zero free", {1, 2}, 0}, {"all", all, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty table; for "gap", addresses 0, 1 and 3 are used, so the
        // smallest unused one is 2.
        Exec("delete from PowerCfg");
        for (int a : c.used) {
            ASSERT_TRUE(AddSupply(QString("P%1").arg(a), a));
        }
        EXPECT_EQ(dm_->FirstFreeAddress(), c.expected);
    }
}

TEST_F(DataModuleTest, LookupsOfSupplies) {
    EXPECT_EQ(dm_->GetPowerName(0), "Not Exist");
    EXPECT_FALSE(dm_->PowerAddressExists(0));
    EXPECT_EQ(dm_->GetPowerAddress(""), 0);
    EXPECT_EQ(dm_->GetPowerAddress("nobody"), 0);

    ASSERT_TRUE(AddSupply("QRM-1805", 0));
    ASSERT_TRUE(AddSupply("QRM-3603", 7));
    // A second row at address 7 is accepted, so the lookups must cope with duplicates.
    ASSERT_TRUE(AddSupply("Second at 7", 7));
    EXPECT_EQ(dm_->GetPowerName(7), "QRM-3603");  // the first row wins
    EXPECT_TRUE(dm_->PowerAddressExists(7));
    EXPECT_FALSE(dm_->PowerAddressExists(8));
    EXPECT_TRUE(dm_->PowerNameExists("QRM-1805"));
    EXPECT_FALSE(dm_->PowerNameExists("qrm-1805"));  // exactly this name
    EXPECT_EQ(dm_->GetPowerAddress("QRM-3603"), 7);
}

TEST_F(DataModuleTest, TextsAreStoredAndFoundVerbatim) {
    const QString names[] = {
        "O'Brien's \"bench\" supply",
        "'; drop table PowerCfg; --",
        QString::fromUtf8("电源 Ünïcødé 😀"),
        "50% _under_ \\ [x]",
    };
    // The four names get addresses 10 to 13 in turn.
    int address = 10;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(AddSupply(name, address));
        EXPECT_TRUE(dm_->PowerNameExists(name));
        EXPECT_EQ(dm_->GetPowerAddress(name), address);
        EXPECT_EQ(dm_->GetPowerName(static_cast<std::uint8_t>(address)), name);
        ++address;

        TUserEvent event;
        event.uName = name;
        event.uDate = "2024-03-05";
        event.uTime = "10:00:00";
        event.Event = "Login to System! " + name;
        dm_->InsertUserEvent(event);
        // The user name keeps its first 20 characters.
        EXPECT_EQ(
            Column("select uName from UserEvent where Event = ?", {"Login to System! " + name}),
            QStringList{data::CutText(name, 20)});
    }
    // Four rows after the injection-shaped name shows that it was bound as text and not run as
    // SQL.
    EXPECT_EQ(Column("select count(*) from PowerCfg"), QStringList{"4"});
}

TEST_F(DataModuleTest, NamesAreCutToThirtyCharacters) {
    // Two characters plus 38 gives 40, so cutting to 30 keeps 电源 followed by 28 n.
    const QString forty = QString::fromUtf8("电源") + QString(38, u'n');
    ASSERT_TRUE(AddSupply(forty, 5));
    EXPECT_EQ(dm_->GetPowerName(5), forty.left(30));

    // A longer name put in from outside is cut when a row is read back.
    Exec("update PowerCfg set PowerName = '" + forty + "' where PowerAdd = 5");
    QSqlQuery q(dm_->ASQLite3DB1());
    TPowerCfgRow row;
    // The -1 sentinel shows that ReadPowerCfgRow leaves the row untouched when the query is not
    // positioned on a record.
    row.ID = -1;
    ASSERT_TRUE(q.exec("select * from PowerCfg"));
    EXPECT_FALSE(TDataModdulADO::ReadPowerCfgRow(q, row));  // not on a row yet
    EXPECT_EQ(row.ID, -1);
    ASSERT_TRUE(q.next());
    ASSERT_TRUE(TDataModdulADO::ReadPowerCfgRow(q, row));
    EXPECT_EQ(row.PowerName.str(), forty.left(30));
    EXPECT_EQ(row.PowerAdd, 5);
    EXPECT_DOUBLE_EQ(row.VolCfg, 36);
    EXPECT_GT(row.ID, 0);
}

TEST_F(DataModuleTest, QuantitiesAreThousandthsBoundAsNumbers) {
    // A decimal comma in the user's locale must not reach the statement.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TPowerCfgRow row;
    row.PowerName = "A";
    row.PowerAdd = 9;
    row.CurUp = 1.23456;
    row.VolCfg = 18.0004;
    row.PowerUp = 108.5;
    ASSERT_TRUE(dm_->InsertPowerCfg(row));
    // Restored so later tests do not run under the German default.
    QLocale::setDefault(QLocale::c());
    // Quantities are rounded to thousandths: 1.23456 is stored as 1.235 and 18.0004 as 18.0, while
    // PowerAdd stays integer.
    EXPECT_EQ(Column("select typeof(CurUp) || ' ' || CurUp || ' ' || VolCfg || ' ' || PowerUp "
                     "|| ' ' || typeof(PowerAdd) from PowerCfg"),
              QStringList{"real 1.235 18.0 108.5 integer"});
}

TEST_F(DataModuleTest, UpdateAndDeleteByAddress) {
    ASSERT_TRUE(AddSupply("A", 1));
    TPowerCfgRow row;
    row.PowerName = "B";
    row.PowerAdd = 4;
    // Address 99 matches no row; the update changes nothing and still reports true.
    EXPECT_TRUE(dm_->UpdatePowerCfg(99, row));  // no such row: still a success
    EXPECT_EQ(dm_->GetPowerName(1), "A");
    // The row at address 1 takes both the new name and the new address 4, so address 1 is then
    // free.
    EXPECT_TRUE(dm_->UpdatePowerCfg(1, row));
    EXPECT_EQ(dm_->GetPowerName(4), "B");
    EXPECT_FALSE(dm_->PowerAddressExists(1));
    EXPECT_TRUE(dm_->DeletePowerCfg(4));
    EXPECT_EQ(dm_->FirstFreeAddress(), 0);
}

TEST_F(DataModuleTest, MissingTablesRaiseOnLookupsAndFailWrites) {
    // Every table the module uses is dropped, so each call below hits SQLite's "no such table"
    // error.
    for (const char* t : {"PowerCfg", "PowerData", "UserEvent", "usercfg"}) {
        Exec(QString("drop table ") + t);
    }
    const std::pair<const char*, std::function<void()>> lookups[] = {
        {"GetPowerName", [&] { dm_->GetPowerName(0); }},
        {"PowerAddressExists", [&] { dm_->PowerAddressExists(0); }},
        {"PowerNameExists", [&] { dm_->PowerNameExists("x"); }},
        {"GetPowerAddress", [&] { dm_->GetPowerAddress("x"); }},
        {"FirstFreeAddress", [&] { dm_->FirstFreeAddress(); }},
        {"UserExists", [&] { dm_->UserExists("Manager"); }},
    };
    for (const auto& [name, lookup] : lookups) {
        try {
            lookup();
            // Reached only when the lookup returned instead of throwing DatabaseError.
            ADD_FAILURE() << name << " did not raise";
        } catch (const DatabaseError& e) {
            EXPECT_TRUE(e.text().contains("no such table")) << name << ": " << e.what();
        }
    }
    TPowerCfgRow row;
    // Writes to PowerCfg report failure by returning false; the three writes below must neither
    // throw nor fail the test.
    EXPECT_FALSE(dm_->InsertPowerCfg(row));
    EXPECT_FALSE(dm_->UpdatePowerCfg(0, row));
    EXPECT_FALSE(dm_->DeletePowerCfg(0));
    EXPECT_NO_THROW(AddMeasurement("2024-03-05 10:00:00"));
    EXPECT_NO_THROW(dm_->InsertUserEvent({}));
    EXPECT_NO_THROW(dm_->InsertUser({}));

    // A dropped row leaves nothing behind, and the next insert runs normally.
    Exec(
        "create table PowerData (ID integer primary key, PowerName text, PowerAdd integer, "
        "iCurrent real, iVoltage real, iPower real, uDateTime text)");
    AddMeasurement("2024-03-05 10:00:05");
    EXPECT_EQ(Column("select uDateTime from PowerData"), QStringList{"2024-03-05 10:00:05"});
}

TEST_F(DataModuleTest, LookupsLeaveNoReadLockOnTheFile) {
    ASSERT_TRUE(AddSupply("A", 1));
    // Two rows share address 1, so the lookup reads the first of two; a statement left open on the
    // second row would keep a read lock.
    ASSERT_TRUE(AddSupply("B", 1));
    ASSERT_EQ(dm_->GetPowerName(1), "A");  // reads one row of two
    // Another process (here: another connection) can still write the file.
    {
        // A separate named connection on the same file; a busy timeout of 0 makes the insert fail
        // at once, instead of waiting, if a lock is still held.
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other");
        other.setDatabaseName(dir_.filePath("Table/orvane2020.sdb"));
        other.setConnectOptions("QSQLITE_BUSY_TIMEOUT=0");
        ASSERT_TRUE(other.open());
        QSqlQuery q(other);
        EXPECT_TRUE(q.exec("insert into PowerData (uDateTime) values ('2024-03-05 10:00:00')"))
            << q.lastError().text().toStdString();
    }
    // Called after the scope so that the connection and its query are destroyed first, as
    // QSqlDatabase requires.
    QSqlDatabase::removeDatabase("other");
}

TEST_F(DataModuleTest, ADayRangeHoldsItsFirstAndLastSecond) {
    // Fixed-width time texts compare as strings in the same order as in time, which is what the >=
    // and <= bounds rely on.
    const char* stored[] = {
        "2024-01-30 23:59:59", "2024-01-31 00:00:00", "2024-01-31 09:59:59", "2024-01-31 10:00:00",
        "2024-01-31 23:59:59", "2024-02-01 00:00:00", "2024-02-01 00:59:59", "2024-02-01 01:00:01",
    };
    for (const char* when : stored) {
        AddMeasurement(when);
    }
    const QString range =
        "select uDateTime from PowerData where uDateTime >= ? and uDateTime <= ? "
        "order by uDateTime";
    // Both bounds are inclusive: 2024-01-30 23:59:59 and 2024-02-01 00:00:00 fall outside the day.
    const data::DateTimeRange day = data::DayRange(QDate(2024, 1, 31));
    EXPECT_EQ(Column(range, {day.first, day.last}),
              (QStringList{"2024-01-31 00:00:00", "2024-01-31 09:59:59", "2024-01-31 10:00:00",
                           "2024-01-31 23:59:59"}));

    const QString from = data::DateTimeText({QDate(2024, 1, 31), QTime(10, 0, 0)});
    const QString to = data::DateTimeText({QDate(2024, 2, 1), QTime(1, 0, 0)});
    // From 10:00:00 to 01:00:00 the next day, so 09:59:59 and 01:00:01 are excluded.
    EXPECT_EQ(Column(range, {from, to}),
              (QStringList{"2024-01-31 10:00:00", "2024-01-31 23:59:59", "2024-02-01 00:00:00",
                           "2024-02-01 00:59:59"}));
}

TEST_F(DataModuleTest, UsersAreStoredWithAHashOfTheirPassword) {
    TUserinfo user;
    user.username = "Manager";
    user.uPassword = "5291";
    user.uType = "Manager";
    // Taken once so that the stored date and time can be compared with the same dateTime text.
    const data::DateTimeTexts now = data::NowTexts();
    user.uDate = now.date;
    user.uTime = now.time;
    EXPECT_FALSE(dm_->UserExists("Manager"));
    dm_->InsertUser(user);
    user.username = "Lowest";
    dm_->InsertUser(user);
    EXPECT_TRUE(dm_->UserExists("Manager"));
    // Usernames match with exact case.
    EXPECT_FALSE(dm_->UserExists("manager"));

    const QStringList hashes = Column("select uPassword from usercfg order by username");
    ASSERT_EQ(hashes.size(), 2);
    for (const QString& h : hashes) {
        EXPECT_TRUE(h.startsWith("$y$")) << h.toStdString();
        EXPECT_TRUE(data::VerifyPassword("5291", h.toLatin1()));
        EXPECT_FALSE(data::VerifyPassword("5292", h.toLatin1()));
    }
    // The same password gives two different stored hashes.
    EXPECT_NE(hashes[0], hashes[1]);  // a salt of its own per account
    EXPECT_EQ(Column("select uDate || ' ' || uTime from usercfg where username = 'Lowest'"),
              QStringList{now.dateTime});
}

// With no Table folder, DataModuleCreate throws DatabaseError with the module's connect text.
TEST(DataModuleConnect, AMissingTableFolderFailsWithTheConnectText) {
    QTemporaryDir dir;
    TDataModdulADO dm(dir.path(), "no-table");
    try {
        dm.DataModuleCreate();
        FAIL() << "connected without a Table folder";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.text(), QString::fromUtf8("连接资料库失败！"));
    }
    // After the failed connect, lookups still throw, a PowerCfg insert returns false, a
    // measurement insert stays quiet, and the module does not create the Table folder.
    EXPECT_THROW(dm.GetPowerName(0), DatabaseError);
    EXPECT_THROW(dm.FirstFreeAddress(), DatabaseError);
    EXPECT_FALSE(dm.InsertPowerCfg({}));
    EXPECT_NO_THROW(dm.InsertPowerData({}));
    EXPECT_FALSE(QDir(dir.path()).exists("Table"));
}

}  // namespace
