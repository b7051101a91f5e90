// Measurement rows that cannot be stored: polling goes on, and the window
// says so once (a status-bar text and one non-modal notice with the
// database's message and the count lost) until a row is stored again.
#include "storage_notice.h"

#include <QFile>
#include <QMessageBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <functional>
#include <memory>

#include "console_window.h"
#include "device/supply_table.h"

namespace {

constexpr char kConfig[] = "[Config]\nSpeed=400\nPort=Com1\nPower_Add=0\n";
const QString kVersionText = QStringLiteral("Voltiq VER:3.4");

// Marks the database file as written by a newer engine, which SQLite then
// opens for reading only (also for root, whom file modes do not stop).
void MarkReadOnly(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(18));  // the file format's write version
    ASSERT_EQ(file.write("\x03", 1), 1);
}

class StorageNoticeTest : public console_window::RecordingWindowFixture {
protected:
    QString DatabasePath() const {
        return folder_.FilePath(QStringLiteral("Table/orvane2020.sdb"));
    }

    // Table/orvane2020.sdb with the default supplies, then `spoil`, then the
    // data module.
    void OpenSeeded(const std::function<void()>& spoil) {
        QFile::remove(DatabasePath());
        ASSERT_TRUE(folder_.PlaceDatabase());
        folder_.WriteConfig(kConfig);
        {
            TDataModdulADO seeding(folder_.Path(), QStringLiteral("seeding"));
            seeding.DataModuleCreate();
            for (const device::DefaultSupply& d : device::DEFAULT_SUPPLIES) {
                TPowerCfgRow row;
                row.PowerName = QString::fromLatin1(d.name);
                row.PowerAdd = d.address;
                ASSERT_TRUE(seeding.InsertPowerCfg(row));
            }
        }
        spoil();
        data_ = std::make_unique<TDataModdulADO>(folder_.Path());
        data_->DataModuleCreate();
        DataModdulADO = data_.get();
    }

    // Replies every 400 ms until `saves` more rows were due to be stored.
    void ReplyUntilSaved(int saves) {
        for (int done = 0; done < saves;) {
            const plat::DWORD before = form_->LastSaveTick;
            Run(400);
            Reply(0, {1200, 12000, 1440, 0x01});
            done += form_->LastSaveTick != before ? 1 : 0;
        }
    }

    int PowerDataRows() {
        QSqlQuery q(data_->ASQLite3DB1());
        q.exec(QStringLiteral("select count(*) from PowerData"));
        return q.next() ? q.value(0).toInt() : -1;
    }

    QList<QMessageBox*> Notices() const {
        QList<QMessageBox*> shown;
        for (QMessageBox* box : form_->findChildren<QMessageBox*>(TStorageNotice::kNoticeName)) {
            if (box->isVisible()) {
                shown << box;
            }
        }
        return shown;
    }

    std::size_t PollsWritten() const {
        std::size_t n = 0;
        for (const RecordedCall& c : link_->calls) {
            n += c.kind == RecordedCall::Kind::Write && c.bytes.size() == 26 && c.bytes[2] == 0x81;
        }
        return n;
    }
};

TEST_F(StorageNoticeTest, LostRowsAreSaidOnceAndCountedUntilARowIsStoredAgain) {
    std::unique_ptr<QSqlDatabase> other;
    struct Case {
        const char* what;
        const char* reason;
        std::function<void()> spoilBeforeOpen;
        std::function<void()> spoilWhileRunning;
        std::function<void()> mend;  // null: stays broken
    };
    const QString otherName = QStringLiteral("other program");
    const Case cases[] = {
        {"read-only database", "attempt to write a readonly database",
         [&] { MarkReadOnly(DatabasePath()); }, [] {}, nullptr},
        {"database locked by another program", "database is locked", [] {},
         [&] {
             other = std::make_unique<QSqlDatabase>(
                 QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), otherName));
             other->setDatabaseName(DatabasePath());
             ASSERT_TRUE(other->open());
             ASSERT_TRUE(QSqlQuery(*other).exec(QStringLiteral("begin exclusive")));
         },
         [&] {
             ASSERT_TRUE(QSqlQuery(*other).exec(QStringLiteral("rollback")));
             other->close();
             other.reset();
             QSqlDatabase::removeDatabase(otherName);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenSeeded(c.spoilBeforeOpen);
        CreateOnRecordingLink();
        ShowAndSettle();
        form_->btnRunClick();
        c.spoilWhileRunning();

        ReplyUntilSaved(3);
        EXPECT_EQ(form_->StatusBar1->PanelText(PANEL_VERSION), TStorageNotice::kPanelText);
        EXPECT_EQ(form_->StatusBar1->PanelColor(PANEL_VERSION), TStorageNotice::kWarningColor);
        ASSERT_EQ(Notices().size(), 1);
        EXPECT_EQ(Notices().first()->text(),
                  TStorageNotice::NoticeText(QString::fromLatin1(c.reason), 3));
        EXPECT_FALSE(Notices().first()->isModal());
        // Polling goes on.
        link_->calls.clear();
        Run(1000);
        EXPECT_GE(PollsWritten(), 2u);
        // Nothing was kept quietly: the operator's boxes stay untouched.
        EXPECT_TRUE(boxes_.errors.isEmpty()) << boxes_.errors.join('\n').toStdString();

        if (c.mend) {
            c.mend();
            ReplyUntilSaved(1);
            EXPECT_EQ(PowerDataRows(), 1);
            EXPECT_EQ(form_->StatusBar1->PanelText(PANEL_VERSION), kVersionText);
            EXPECT_FALSE(form_->StatusBar1->PanelColor(PANEL_VERSION).isValid());
            EXPECT_TRUE(Notices().isEmpty());
        }
        TearDown();
    }
}

// Seeding on a database that takes no writes says why no supply exists
// before the window asks for one.
TEST_F(StorageNoticeTest, SeedingAReadOnlyDatabaseReportsWhyItFailed) {
    ASSERT_TRUE(folder_.PlaceDatabase());
    MarkReadOnly(DatabasePath());
    folder_.WriteConfig(kConfig);
    data_ = std::make_unique<TDataModdulADO>(folder_.Path());
    data_->DataModuleCreate();
    DataModdulADO = data_.get();
    CreateOnRecordingLink();
    EXPECT_EQ(boxes_.errors,
              QStringList{"Failed to store the default supplies: attempt to write a readonly "
                          "database"});
    ShowAndSettle();
    EXPECT_EQ(boxes_.boxes, QStringList{"Please Define Power !"});
}

}  // namespace
