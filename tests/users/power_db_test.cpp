// The legacy user tables on real SQLite files made from the repository's
// schema files.
#include "data/power_db.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "data/config_ini.h"
#include "permission_bits.h"
#include "power_db_files.h"
#include "qt_print.h"

namespace users_test {
namespace {

// Each test gets a fresh temporary folder holding PowerDb/Users.DB and UserEvent.DB made from the
// schema files; db_ points at that folder but is opened only where a test calls OpenTables.
class PowerDbTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(CreatePowerDb(Folder()));
    }
    QString Folder() const { return dir_.filePath(QStringLiteral("PowerDb")); }
    QString UsersFile() const { return Folder() + QStringLiteral("/Users.DB"); }
    QString EventsFile() const { return Folder() + QStringLiteral("/UserEvent.DB"); }
    // An ASSERT inside a void helper leaves only the helper, so the calling test keeps running
    // after a failed open.
    void OpenTables() { ASSERT_EQ(db_.Open(), std::nullopt); }
    QStringList Users() const {
        return ReadRows(UsersFile(),
                        QStringLiteral("select ID, Name, Type from Users order by rowid"));
    }
    // Gives the rowid of the nth record (counting from 0) with exactly this name, in LoadUsers
    // order, or 0 when there is no such record.
    qint64 RowIdOf(const QString& name, int nth = 0) {
        int seen = 0;
        for (const data::LegacyUser& user : db_.LoadUsers()) {
            // seen counts only records with a matching name, so nth=1 picks the second "Dup".
            if (user.name == name && seen++ == nth) {
                return user.rowId;
            }
        }
        return 0;
    }

    QTemporaryDir dir_;
    // Initialised after dir_ because of declaration order, so the path is inside the temporary
    // folder already made.
    data::PowerDb db_{dir_.filePath(QStringLiteral("PowerDb"))};
};

// Removes the events file, then the users file, then the whole folder; after each removal Open
// must fail with text naming what is missing and must not make it again.
TEST_F(PowerDbTest, OpenNamesWhatIsMissingAndCreatesNothing) {
    struct Row {
        const char* remove;  // relative to the temporary folder
        const char* named;   // in the error text
    };
    const Row rows[] = {
        {"PowerDb/UserEvent.DB", "UserEvent.DB does not exist"},
        {"PowerDb/Users.DB", "Users.DB does not exist"},
        {"PowerDb", "folder"},
    };
    // Removals add up: when the folder row runs, both files are already gone.
    for (const Row& row : rows) {
        const QString path = dir_.filePath(QString::fromLatin1(row.remove));
        if (QFileInfo(path).isDir()) {
            QDir(path).removeRecursively();
        } else {
            QFile::remove(path);
        }
        const std::optional<QString> error = db_.Open();
        ASSERT_TRUE(error.has_value()) << row.remove;
        EXPECT_TRUE(error->contains(QString::fromLatin1(row.named))) << error->toStdString();
        EXPECT_FALSE(QFile::exists(path)) << "created " << row.remove;
    }
}

// A file that exists but lacks its Users table fails Open with text naming the table.
TEST_F(PowerDbTest, OpenRefusesAFileWithoutItsTable) {
    ASSERT_TRUE(RunSql(UsersFile(), {QStringLiteral("drop table Users")}));
    const std::optional<QString> error = db_.Open();
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains(QStringLiteral("Users"))) << error->toStdString();
}

// With no ini file the folder is PowerDb beside the program; an [Alias] PowerDb entry is taken
// relative to the program folder, so "../Legacy" becomes the cleaned path of Legacy beside it.
TEST_F(PowerDbTest, AliasFolderFromConfigIni) {
    QTemporaryDir program;
    const data::ConfigIni ini(program.path());
    EXPECT_EQ(ini.ReadPowerDbFolder(), program.filePath(QStringLiteral("PowerDb")));
    QFile file(ini.Path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Alias]\nPowerDb=../Legacy\n");
    file.close();
    EXPECT_EQ(ini.ReadPowerDbFolder(),
              QDir::cleanPath(program.path() + QStringLiteral("/../Legacy")));
}

// Appends are numbered 1 and 2 in order, store each password with the "$y$" prefix instead of as
// typed, fill in a Date, and UserExists compares whole names ignoring case.
TEST_F(PowerDbTest, AppendNumbersHashesAndFindsNamesIgnoringCase) {
    OpenTables();
    ASSERT_EQ(
        db_.AppendUser(QStringLiteral("Bob"), QStringLiteral("pw1"), QStringLiteral("General")),
        std::nullopt);
    ASSERT_EQ(
        db_.AppendUser(QStringLiteral("Ann"), QStringLiteral("pw2"), QStringLiteral("Lowest")),
        std::nullopt);
    EXPECT_EQ(Users(), (QStringList{"1|Bob|General", "2|Ann|Lowest"}));
    for (const QString& stored :
         ReadRows(UsersFile(), QStringLiteral("select Password from Users"))) {
        EXPECT_TRUE(stored.startsWith(QLatin1String("$y$"))) << stored.toStdString();
    }
    EXPECT_FALSE(ReadOne(UsersFile(), QStringLiteral("select Date from Users")).isEmpty());
    EXPECT_TRUE(db_.UserExists(QStringLiteral("bob")));
    EXPECT_TRUE(db_.UserExists(QStringLiteral("ANN")));
    // A prefix of a name is not a match.
    EXPECT_FALSE(db_.UserExists(QStringLiteral("Bo")));
    EXPECT_TRUE(db_.CheckPassword(RowIdOf(QStringLiteral("Bob")), QStringLiteral("pw1")));
    EXPECT_FALSE(db_.CheckPassword(RowIdOf(QStringLiteral("Bob")), QStringLiteral("pw2")));
}

// Users.DB holds password hashes: an owner-only file stays owner-only through
// writes (the program never makes it; the README's commands make it owner-only).
TEST_F(PowerDbTest, WritesKeepAnOwnerOnlyUsersFileOwnerOnly) {
    // With Users.DB set to owner read and write only, an append and a modify must leave it, and
    // every file whose name starts with Users.DB, at 0600.
    ASSERT_TRUE(
        QFile::setPermissions(UsersFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    OpenTables();
    ASSERT_EQ(
        db_.AppendUser(QStringLiteral("Bob"), QStringLiteral("pw1"), QStringLiteral("General")),
        std::nullopt);
    ASSERT_EQ(db_.ModifyUser(RowIdOf(QStringLiteral("Bob")), QStringLiteral("Bob"),
                             QStringLiteral("pw2")),
              std::nullopt);
    const std::map<std::string, unsigned> files = PermissionBitsOfFiles(Folder());
    ASSERT_TRUE(files.contains("Users.DB"));
    for (const auto& [name, bits] : files) {
        // The prefix test also covers companion files SQLite keeps beside a database, such as the
        // "-journal" file.
        if (name.starts_with("Users.DB")) {
            EXPECT_EQ(bits, 0600u) << name << std::oct << " has " << bits;
        }
    }
}

// A record whose password column holds the typed text is accepted on an exact match only;
// ModifyUser with the same password rewrites it in the hashed form, which still checks.
TEST_F(PowerDbTest, LegacyValueIsAcceptedAndHashedAtTheNextModify) {
    ASSERT_TRUE(RunSql(UsersFile(), {QStringLiteral("insert into Users (ID, Name, Password, Type) "
                                                    "values (1, 'Old', '4321', 'General')")}));
    OpenTables();
    const qint64 old = RowIdOf(QStringLiteral("Old"));
    EXPECT_TRUE(db_.CheckPassword(old, QStringLiteral("4321")));
    EXPECT_FALSE(db_.CheckPassword(old, QStringLiteral("432")));
    ASSERT_EQ(db_.ModifyUser(old, QStringLiteral("Old"), QStringLiteral("4321")), std::nullopt);
    EXPECT_TRUE(ReadOne(UsersFile(), QStringLiteral("select Password from Users"))
                    .startsWith(QLatin1String("$y$")));
    EXPECT_TRUE(db_.CheckPassword(old, QStringLiteral("4321")));
}

// Deleting longA (ID 1) and the second Dup (ID 4) must leave longB and the first Dup, renumbered 1
// and 2 in their old order.
TEST_F(PowerDbTest, DeleteRemovesOnlyThatRecordAndRenumbers) {
    // Two names alike in their first 30 characters, and a second record of
    // one name: deleting one record leaves every other.
    const QString longA = QString(30, u'x') + QStringLiteral("A");
    const QString longB = QString(30, u'x') + QStringLiteral("B");
    ASSERT_TRUE(
        RunSql(UsersFile(),
               {QStringLiteral("insert into Users (ID, Name, Type) values (1, '%1', 'General')")
                    .arg(longA),
                QStringLiteral("insert into Users (ID, Name, Type) values (2, '%1', 'General')")
                    .arg(longB),
                QStringLiteral("insert into Users (ID, Name, Type) values (3, 'Dup', 'General')"),
                QStringLiteral("insert into Users (ID, Name, Type) values (4, 'Dup', 'Lowest')")}));
    OpenTables();
    ASSERT_EQ(db_.DeleteUser(RowIdOf(longA)), std::nullopt);
    // nth=1 is the Lowest Dup, so the General one remains.
    ASSERT_EQ(db_.DeleteUser(RowIdOf(QStringLiteral("Dup"), 1)), std::nullopt);
    EXPECT_EQ(Users(), (QStringList{"1|" + longB + "|General", "2|Dup|General"}));
    // A record that is gone is an error, not a silent success.
    EXPECT_NE(db_.DeleteUser(987654), std::nullopt);
    EXPECT_NE(db_.ModifyUser(987654, QStringLiteral("X"), QStringLiteral("x")), std::nullopt);
}

// While another connection holds the write lock, append, modify and delete each return an error
// whose text contains "locked", and the table keeps only Bob.
TEST_F(PowerDbTest, AWriteLockHeldElsewhereFailsTheWriteWithTheDatabasesText) {
    OpenTables();
    ASSERT_EQ(
        db_.AppendUser(QStringLiteral("Bob"), QStringLiteral("pw"), QStringLiteral("General")),
        std::nullopt);
    const qint64 bob = RowIdOf(QStringLiteral("Bob"));
    WriteLockHolder lock(UsersFile());
    ASSERT_TRUE(lock.Held());
    // All three calls run while the list is built, before the loop checks any of them.
    for (const data::WriteError& error :
         {db_.AppendUser(QStringLiteral("Ann"), QStringLiteral("pw"), QStringLiteral("General")),
          db_.ModifyUser(bob, QStringLiteral("Bobby"), QStringLiteral("pw")),
          db_.DeleteUser(bob)}) {
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(error->contains(QStringLiteral("locked"))) << error->toStdString();
    }
    EXPECT_EQ(Users(), QStringList{"1|Bob|General"});
}

// The fourth name is made of quotes and "or" so that a query built by pasting the text in would
// match every row; the filters must treat it as plain text.
TEST_F(PowerDbTest, ClearDeletesTheFilteredEventsOnly) {
    ASSERT_TRUE(RunSql(
        EventsFile(),
        {QStringLiteral("insert into UserEvent values ('Bob', '2024-02-09', '10:00:00', 'in')"),
         QStringLiteral("insert into UserEvent values ('Bob', '2024-02-10', '10:00:00', 'out')"),
         QStringLiteral("insert into UserEvent values ('Ann', '2024-02-09', '11:00:00', 'in')"),
         QStringLiteral("insert into UserEvent values ('x'' or ''1''=''1', '2024-02-09', "
                        "'11:00:00', 'odd')")}));
    OpenTables();
    // Lists "Name/Date" of each row the filter's query returns, in the query's order.
    auto shown = [&](const data::EventFilter& filter) {
        QStringList rows;
        QSqlQuery query = db_.EventQuery(filter);
        while (query.next()) {
            rows << query.value(QStringLiteral("Name")).toString() + u'/' +
                        query.value(QStringLiteral("Date")).toString();
        }
        return rows;
    };
    // A name-only filter on that text matches its one row and nothing else.
    EXPECT_EQ(shown({QStringLiteral("x' or '1'='1"), std::nullopt}),
              QStringList{"x' or '1'='1/2024-02-09"});
    EXPECT_EQ(shown({QStringLiteral("Bob"), QStringLiteral("2024-02-09")}),
              QStringList{"Bob/2024-02-09"});
    // Clearing Bob with no date removes both of his rows; an empty filter then shows the two left
    // and, given to ClearEvents, removes them too.
    ASSERT_EQ(db_.ClearEvents({QStringLiteral("Bob"), std::nullopt}), std::nullopt);
    EXPECT_EQ(shown({}), (QStringList{"Ann/2024-02-09", "x' or '1'='1/2024-02-09"}));
    ASSERT_EQ(db_.ClearEvents({}), std::nullopt);
    EXPECT_TRUE(shown({}).isEmpty());
}

}  // namespace
}  // namespace users_test
