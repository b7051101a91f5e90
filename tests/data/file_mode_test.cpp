// The files that hold password hashes are owner-only (0600) whoever makes
// them, and a write never widens the mode of a file the program writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "data/config_ini.h"
#include "data/data_moddul_ado.h"
#include "data/date_time_text.h"
#include "permission_bits.h"

namespace {

constexpr unsigned kOwnerOnly = 0600;
constexpr auto kOwnerReadWrite = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Under the common umask 022 a file made without a mode of its own is readable
// by everyone, so what is checked here does not depend on the caller's umask.
class FileModeTest : public ::testing::Test {
protected:
    void SetUp() override { previous_ = ::umask(022); }
    void TearDown() override { ::umask(previous_); }

private:
    mode_t previous_ = 0;
};

// The empty database the build makes, which the program folder's copy takes its mode from.
TEST(BuildDatabase, IsOwnerOnly) {
    EXPECT_EQ(PermissionBits(VOLTIQ_EMPTY_DATABASE), kOwnerOnly);
}

// The data module on a database it makes (none in Table/) and on an existing
// owner-only one: the file, its write-ahead log and its index stay owner-only
// through writes, a user's password hash among them, and after the close.
TEST_F(FileModeTest, TheDatabaseAndItsLogFilesStayOwnerOnly) {
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "existing database" : "database made by the module");
        QTemporaryDir dir;
        ASSERT_TRUE(QDir(dir.path()).mkdir("Table"));
        const QString table = dir.filePath("Table");
        if (existing) {
            const QString file = table + "/orvane2020.sdb";
            ASSERT_TRUE(QFile::copy(VOLTIQ_EMPTY_DATABASE, file));
            ASSERT_TRUE(QFile::setPermissions(file, kOwnerReadWrite));
        }
        {
            TDataModdulADO dm(dir.path(), existing ? "mode-existing" : "mode-made");
            dm.DataModuleCreate();
            QSqlQuery q(dm.ASQLite3DB1());
            ASSERT_TRUE(
                q.exec("create table if not exists usercfg (username, uDate, uTime, "
                       "uPassword, uType)"))
                << q.lastError().text().toStdString();
            TUserinfo user;
            user.username = "Manager";
            user.uPassword = "5291";
            user.uType = "Manager";
            user.uDate = data::NowTexts().date;
            user.uTime = data::NowTexts().time;
            dm.InsertUser(user);
            ASSERT_TRUE(dm.UserExists("Manager"));

            const auto files = PermissionBitsOfFiles(table);
            EXPECT_TRUE(files.contains("orvane2020.sdb-wal"));
            for (const auto& [name, bits] : files) {
                EXPECT_EQ(bits, kOwnerOnly) << name << std::oct << " has " << bits;
            }
        }
        for (const auto& [name, bits] : PermissionBitsOfFiles(table)) {
            EXPECT_EQ(bits, kOwnerOnly)
                << name << std::oct << " has " << bits << " after the close";
        }
    }
}

// Config.ini is replaced whole by every write: the new file takes the old one's mode.
TEST_F(FileModeTest, AWriteKeepsTheModeOfConfigIni) {
    QTemporaryDir dir;
    const data::ConfigIni ini(dir.path());
    QFile file(ini.Path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Setup]\n");
    file.close();
    ASSERT_TRUE(QFile::setPermissions(ini.Path(), kOwnerReadWrite));
    ASSERT_TRUE(ini.WriteCloseSettings({}));
    EXPECT_EQ(PermissionBits(ini.Path()), kOwnerOnly);
}

}  // namespace
