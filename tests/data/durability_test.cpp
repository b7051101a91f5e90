// The measurement store survives the program being killed mid-insert.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

#include "data/data_moddul_ado.h"
#include "data/wal_checkpointer.h"

namespace {

class Durability : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir(dir_.path()).mkdir("Table"));
        ASSERT_TRUE(QFile::copy(VOLTIQ_EMPTY_DATABASE, dir_.filePath("Table/orvane2020.sdb")));
    }
    std::unique_ptr<TDataModdulADO> Open(const char* name) {
        auto dm = std::make_unique<TDataModdulADO>(dir_.path(), name);
        dm->DataModuleCreate();
        return dm;
    }
    static QString One(TDataModdulADO& dm, const QString& sql) {
        QSqlQuery q(dm.ASQLite3DB1());
        return q.exec(sql) && q.next() ? q.value(0).toString() : QString();
    }

    QTemporaryDir dir_;
};

TEST_F(Durability, TheDatabaseRunsWithAWriteAheadLog) {
    auto dm = Open("wal");
    EXPECT_EQ(One(*dm, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(One(*dm, "PRAGMA synchronous"), "1");  // NORMAL
}

// A child process stores measurements and reports each committed row on a
// pipe; it is killed with SIGKILL in the middle. Every reported row is there
// and the file passes SQLite's integrity check.
TEST_F(Durability, AKillDuringInsertsLosesNoCommittedRow) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        auto dm = Open("writer");
        for (int i = 1;; ++i) {
            TSaveRecords row;
            row.PowerName = QStringLiteral("QRM-3603");
            row.PowerAdd = 1;
            row.iVoltage = 12;
            row.iCurrent = 1.5;
            row.iPower = 18;
            row.uDateTime = QStringLiteral("2026-12-16 10:00:00");
            dm->InsertPowerData(row);
            if (write(fds[1], &i, sizeof i) != sizeof i) {
                _exit(1);
            }
        }
    }
    close(fds[1]);
    int committed = 0;
    int n = 0;
    while (committed < 300 && read(fds[0], &n, sizeof n) == sizeof n) {
        committed = n;
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status));

    auto dm = Open("reader");
    EXPECT_EQ(One(*dm, "PRAGMA integrity_check"), "ok");
    EXPECT_GE(One(*dm, "select count(*) from PowerData").toInt(), committed);
}

// Commits only append to the log; the checkpointer's thread copies it back
// into the file once it reaches its size, and nothing is lost on the way.
TEST_F(Durability, TheLogIsCheckpointedOffTheCommittingThread) {
    const QString path = dir_.filePath("Table/orvane2020.sdb");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "checkpointed");
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("PRAGMA journal_mode=WAL"));
        ASSERT_TRUE(q.exec("PRAGMA synchronous=NORMAL"));
        data::WalCheckpointer checkpointer(db);
        ASSERT_TRUE(
            q.prepare("insert into PowerData (PowerName, PowerAdd, iCurrent, iVoltage, "
                      "iPower, uDateTime) values ('QRM-3603', 1, 1.5, 12, 18, ?)"));
        for (int i = 0; i < 4000; ++i) {
            q.addBindValue(QStringLiteral("2026-12-16 10:00:%1").arg(i % 60, 2, 10, QChar('0')));
            ASSERT_TRUE(q.exec());
        }
        for (int i = 0; i < 500 && checkpointer.Checkpoints() == 0; ++i) {
            QThread::msleep(10);
        }
        EXPECT_GE(checkpointer.Checkpoints(), 1);
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase("checkpointed");
    auto dm = Open("after");
    EXPECT_EQ(One(*dm, "select count(*) from PowerData"), "4000");
    EXPECT_EQ(One(*dm, "PRAGMA integrity_check"), "ok");
}

}  // namespace
