// The data report window on a real database file, offscreen: today's rows,
// the filters, delete, the template, the designer, the preview and a PDF.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <functional>
#include <memory>

#include "console_window.h"
#include "data/data_moddul_ado.h"
#include "data/date_time_text.h"
#include "dialogs/report/frm_power_event.h"
#include "dialogs/report/report_designer.h"
#include "dialogs/report/report_page.h"
#include "dialogs/report/report_preview.h"
#include "fifo_watch.h"
#include "recording_prompter.h"

namespace {

// Records every box and lets the test act inside each modal window.
class ModalPrompter : public RecordingPrompter {
public:
    // Records the dialog's short class name, then lets onModal act inside the dialog and return
    // its result. With no onModal set it returns mrOk at once, so no modal window waits for input
    // in these offscreen tests.
    int ShowModal(QDialog& dialog) override {
        // The class name without its namespace.
        modals << QString::fromLatin1(dialog.metaObject()->className())
                      .section(QStringLiteral("::"), -1);
        return onModal ? onModal(dialog) : mrOk;
    }
    // Short class names in the order the dialogs were shown. The Report button test compares this
    // list with {"TFrmPowerEvent"}.
    QStringList modals;
    // Set by a test to fill fields, click buttons or print inside a dialog. Tests reset it to
    // nullptr afterwards, so a later dialog does not run a lambda whose reference captures have
    // gone out of scope.
    std::function<int(QDialog&)> onModal;
};

// One measurement as Add stores it: the name comes from UTF-8, the address is narrowed to uint8_t,
// and when is the stored date-time text.
struct Row {
    const char* name;
    int address;
    double current;
    double voltage;
    double power;
    QString when;
};

// Each test gets a fresh copy of an empty database under a temporary folder's Table subfolder, a
// data module on that folder and the default template written beside it. The window itself is made
// only by Open.
class ReportWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // QFile::copy does not create folders, so Table must exist before the database is copied
        // into it.
        ASSERT_TRUE(QDir(dir_.path()).mkdir("Table"));
        // A copy, so no test ever changes EMPTY_DATABASE;
        // MeasurementsStoredWhileTheGridReadsAreCommitted opens this same file through a second
        // connection.
        ASSERT_TRUE(QFile::copy(EMPTY_DATABASE, dir_.filePath("Table/orvane2020.sdb")));
        data_ = std::make_unique<TDataModdulADO>(dir_.path(), "report");
        data_->DataModuleCreate();
        templatePath_ = dir_.filePath(dialogs::report::kTemplateFileName);
        // WriteTemplate returns an empty string on success, so on failure the comparison prints
        // its error text.
        ASSERT_EQ(dialogs::report::WriteTemplate(templatePath_, dialogs::report::DefaultTemplate()),
                  QString());
    }
    // The window is reset before the data module, so it goes while the connection it reads from is
    // still there.
    void TearDown() override {
        form_.reset();
        data_.reset();
    }

    // Inserts through the data module's own InsertPowerData; its result is not checked here.
    void Add(const Row& r) {
        TSaveRecords s;
        s.PowerName = QString::fromUtf8(r.name);
        s.PowerAdd = static_cast<std::uint8_t>(r.address);
        s.iCurrent = r.current;
        s.iVoltage = r.voltage;
        s.iPower = r.power;
        s.uDateTime = r.when;
        data_->InsertPowerData(s);
    }
    // Adds a configured supply, which is what fills the ComName list. The name is passed untrimmed
    // so tests can check how spaces are handled.
    void Register(const char* name, int address) {
        TPowerCfgRow row;
        row.PowerName = QString::fromUtf8(name);
        row.PowerAdd = static_cast<std::uint8_t>(address);
        ASSERT_TRUE(data_->InsertPowerCfg(row));
    }
    // A new window on the fixture's connection and template on every call. Returns FormShow's
    // result, which is false when the window refuses to open, as the template tests show.
    bool Open() {
        form_ =
            std::make_unique<dialogs::report::TFrmPowerEvent>(data_->ASQLite3DB1(), templatePath_);
        return form_->FormShow();
    }
    template <typename T>
    T* Find(const char* name) const {
        // Looks the widget up by objectName; a missing name is reported but the test goes on.
        T* w = form_->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void Check(const char* name, bool on = true) { Find<QCheckBox>(name)->setChecked(on); }
    void Spin(const char* name, int value) { Find<QSpinBox>(name)->setValue(value); }
    // Ticks the date filter and splits each bound into its separate date and time pickers.
    void Range(const QDateTime& start, const QDateTime& end) {
        Check("CheckDate");
        Find<QDateEdit>("DateStart")->setDate(start.date());
        Find<QTimeEdit>("TimeStart")->setTime(start.time());
        Find<QDateEdit>("DateEnd")->setDate(end.date());
        Find<QTimeEdit>("TimeEnd")->setTime(end.time());
    }
    // One column of every row the grid holds, fetched to the end.
    QStringList Shown(const char* field = "uDateTime") const {
        QSqlQueryModel& m = form_->Rows();
        // The model fetches lazily in batches, so without this loop rowCount would count only what
        // has been fetched so far.
        while (m.canFetchMore()) {
            m.fetchMore();
        }
        QStringList out;
        for (int r = 0; r < m.rowCount(); ++r) {
            // A field the record lacks gives an invalid value, which becomes an empty string.
            out << m.record(r).value(field).toString();
        }
        return out;
    }
    // Counts the table directly, apart from the grid; -1 means the count query failed.
    qint64 Stored() const {
        QSqlQuery q(data_->ASQLite3DB1());
        q.exec("select count(*) from PowerData");
        return q.next() ? q.value(0).toLongLong() : -1;
    }

    // QTemporaryDir removes the folder and the copied database when the fixture is destroyed.
    QTemporaryDir dir_;
    std::unique_ptr<TDataModdulADO> data_;
    QString templatePath_;
    ModalPrompter boxes_;
    std::unique_ptr<dialogs::report::TFrmPowerEvent> form_;
};

// Read once at start-up, so every test compares against the same day.
const QDate kToday = QDate::currentDate();
// Builds the stored text for a day and time; for example, At(QDate(2024, 3, 1), 8, 0, 0) gives
// "2024-03-01 08:00:00", the form the where-clause tests show.
QString At(const QDate& day, int h, int m, int s) {
    return data::DateTimeText(day, QTime(h, m, s));
}

TEST_F(ReportWindow, OpensOnExactlyTodaysRowsWithTheQueryGroupAsDesigned) {
    // There are five rows around today: the last second of yesterday, today's first second, noon,
    // today's last second and tomorrow's first second. Only the middle three may show, so the
    // default range runs from 00:00:00 to 23:59:59 inclusive.
    for (const QString& when :
         {At(kToday.addDays(-1), 23, 59, 59), At(kToday, 0, 0, 0), At(kToday, 12, 0, 0),
          At(kToday, 23, 59, 59), At(kToday.addDays(1), 0, 0, 0)}) {
        Add({"PSU", 1, 1, 12, 12, when});
    }
    ASSERT_TRUE(Open());
    EXPECT_EQ(form_->windowTitle(), "Data Report");
    EXPECT_EQ(Shown(),
              (QStringList{At(kToday, 0, 0, 0), At(kToday, 12, 0, 0), At(kToday, 23, 59, 59)}));
    EXPECT_TRUE(boxes_.errors.isEmpty()) << boxes_.errors.join('\n').toStdString();

    // Each spin box's maximum, start value and tooltip as the window sets them. Each End box
    // carries its Start box's tooltip but a wider maximum.
    struct Spin {
        const char* name;
        int max;
        int value;
        const char* hint;
    };
    for (const Spin& s :
         {Spin{"CurStart", 3, 1, "0 ~ 3"}, Spin{"CurEnd", 100, 1, "0 ~ 3"},
          Spin{"VolStart", 36, 1, "0 ~ 36"}, Spin{"VolEnd", 1000, 1, "0 ~ 36"},
          Spin{"PowerStart", 108, 1, "0 ~ 108"}, Spin{"PowerEnd", 1000, 1, "0 ~ 108"},
          Spin{"AddStart", 255, 0, "0 ~ 255"}, Spin{"AddEnd", 255, 1, "0 ~ 255"}}) {
        const QSpinBox* box = Find<QSpinBox>(s.name);
        EXPECT_EQ(box->minimum(), 0) << s.name;
        EXPECT_EQ(box->maximum(), s.max) << s.name;
        EXPECT_EQ(box->value(), s.value) << s.name;
        EXPECT_EQ(box->toolTip(), s.hint) << s.name;
    }
    // Both pickers start on today, the same day the grid opened on.
    EXPECT_EQ(Find<QDateEdit>("DateStart")->date(), kToday);
    EXPECT_EQ(Find<QDateEdit>("DateEnd")->date(), kToday);
    EXPECT_TRUE(Find<QComboBox>("ComName")->isEnabled());
    // Every filter box starts unchecked.
    for (const char* name :
         {"CheckName", "CheckCur", "CheckVol", "CheckPower", "CheckAdd", "CheckDate"}) {
        EXPECT_FALSE(Find<QCheckBox>(name)->isChecked()) << name;
    }
}

TEST_F(ReportWindow, SearchShowsTheFilteredRowsInTimeOrder) {
    const QDate d(2024, 3, 1);
    // d.addDays(-1) is 2024-02-29, a leap day, so e is the last second of February and c is
    // midnight on March 2. The rows are inserted out of time order, so the expected order e, b, a,
    // c checks the sort.
    const QString a = At(d, 10, 0, 0), b = At(d, 8, 0, 0), c = At(d.addDays(1), 0, 0, 0),
                  e = At(d.addDays(-1), 23, 59, 59);
    Add({"PSU A", 1, 1, 12, 12, a});
    Add({"PSU A", 1, 2, 24, 48, b});
    Add({"PSU B", 2, 3, 36, 108, c});
    Add({"PSU B", 7, 0, 0, 0, e});
    ASSERT_TRUE(Open());
    struct Case {
        const char* what;
        std::function<void()> set;
        QStringList shown;
    };
    const Case cases[] = {
        {"no filter", [] {}, {e, b, a, c}},
        {"current", [&] { Check("CheckCur"), Spin("CurStart", 2), Spin("CurEnd", 3); }, {b, c}},
        {"voltage", [&] { Check("CheckVol"), Spin("VolStart", 20), Spin("VolEnd", 30); }, {b}},
        {"power",
         [&] { Check("CheckPower"), Spin("PowerStart", 100), Spin("PowerEnd", 108); },
         {c}},
        {"address", [&] { Check("CheckAdd"), Spin("AddStart", 2), Spin("AddEnd", 7); }, {e, c}},
        {"start above end", [&] { Check("CheckAdd"), Spin("AddStart", 7), Spin("AddEnd", 2); }, {}},
        {"day", [&] { Range(QDateTime(d, QTime(0, 0)), QDateTime(d, QTime(23, 59, 59))); }, {b, a}},
        {"across midnight and a month's end",
         [&] { Range(QDateTime(d.addDays(-1), QTime(23, 0)), QDateTime(d, QTime(9, 0))); },
         {e, b}},
        {"day and address",
         [&] {
             // The date range covers all four rows; combined with addresses 1 to 2, only e
             // (address 7) drops out.
             Range(QDateTime(d.addDays(-1), QTime(0, 0)), QDateTime(d.addDays(1), QTime(0, 0)));
             Check("CheckAdd"), Spin("AddStart", 1), Spin("AddEnd", 2);
         },
         {b, a, c}},
    };
    for (const Case& k : cases) {
        // Every box is cleared first so no filter from the previous case carries over.
        for (const char* name :
             {"CheckName", "CheckCur", "CheckVol", "CheckPower", "CheckAdd", "CheckDate"}) {
            Check(name, false);
        }
        k.set();
        // Calls the slot directly instead of clicking a button.
        form_->btnSearchClick();
        EXPECT_EQ(Shown(), k.shown) << k.what;
    }
    EXPECT_TRUE(boxes_.errors.isEmpty()) << boxes_.errors.join('\n').toStdString();
}

// The list shows trimmed names; a picked one finds the rows stored under
// the name as registered, a typed one only what was typed.
TEST_F(ReportWindow, ANameFilterBindsThePickedNameAsStoredOrTheTypedText) {
    // The stored name keeps its spaces. The all-blank name tests that blanks are left out of the
    // list. O'Brien puts a quote into the bound value.
    Register(" PSU A ", 1);
    Register("   ", 2);
    Register("O'Brien", 3);
    Add({" PSU A ", 1, 1, 1, 1, At(kToday, 1, 0, 0)});
    Add({"O'Brien", 3, 1, 1, 1, At(kToday, 2, 0, 0)});
    ASSERT_TRUE(Open());
    QComboBox* names = Find<QComboBox>("ComName");
    // Two items: the blank name is not listed.
    EXPECT_EQ(names->count(), 2);
    EXPECT_EQ(names->currentText(), "");  // nothing looks picked that is not
    // Uses click, not setChecked, so the box's click handling runs as it would for a user.
    Find<QCheckBox>("CheckName")->click();
    EXPECT_TRUE(names->isEnabled());
    ASSERT_EQ(names->itemText(0), "PSU A");

    names->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, so the test emits it to act as a user's pick. The
    // pick must search by the stored " PSU A ", not the shown "PSU A".
    emit names->activated(0);
    form_->btnSearchClick();
    EXPECT_EQ(Shown(), QStringList{At(kToday, 1, 0, 0)});
    // Checking the box again reloads the list; the pick stands.
    Find<QCheckBox>("CheckName")->click();
    Find<QCheckBox>("CheckName")->click();
    EXPECT_EQ(names->currentText(), "PSU A");
    form_->btnSearchClick();
    EXPECT_EQ(Shown(), QStringList{At(kToday, 1, 0, 0)});

    // Typed text is bound exactly as typed. "PSU A" without the spaces finds nothing, the stored
    // form finds its row, the quote does no harm, and empty text finds nothing.
    for (const auto& [typed, shown] :
         std::initializer_list<std::pair<QString, QStringList>>{{"PSU A", {}},
                                                                {" PSU A ", {At(kToday, 1, 0, 0)}},
                                                                {"O'Brien", {At(kToday, 2, 0, 0)}},
                                                                {"", {}}}) {
        // Cleared first so keyClicks does not append to the previous text.
        names->lineEdit()->clear();
        QTest::keyClicks(names->lineEdit(), typed);
        form_->btnSearchClick();
        EXPECT_EQ(Shown(), shown) << typed.toStdString();
    }
    Find<QCheckBox>("CheckName")->click();
    EXPECT_FALSE(names->isEnabled());
}

TEST_F(ReportWindow, DeleteAsksThenRemovesOnlyTheFilteredRange) {
    const QDate d(2024, 3, 1);
    Add({"PSU A", 1, 1, 1, 1, At(d, 10, 0, 0)});
    Add({"PSU A", 1, 1, 1, 1, At(d, 8, 0, 0)});
    Add({"PSU B", 2, 1, 1, 1, At(d, 9, 0, 0)});
    Add({"PSU A", 1, 1, 1, 1, At(d.addDays(1), 0, 0, 0)});
    ASSERT_TRUE(Open());

    // With no date range, delete refuses with a box and removes nothing.
    form_->btnDeleteClick();
    EXPECT_EQ(boxes_.boxes, QStringList{"Please choose date range !"});
    EXPECT_EQ(Stored(), 4);

    // March 1 with address 1 covers the 08:00 and 10:00 rows. PSU B (address 2) and the March 2
    // row fall outside.
    Range(QDateTime(d, QTime(0, 0)), QDateTime(d, QTime(23, 59, 59)));
    Check("CheckAdd"), Spin("AddStart", 1), Spin("AddEnd", 1);
    boxes_.boxes.clear();
    // Answering No keeps all four rows, yet the grid shows the range, so delete runs the search
    // before it asks.
    boxes_.answers = {mrNo};
    form_->btnDeleteClick();
    // The question gives the matching count and both bounds in stored form.
    const QString question = "Delete 2 rows from 2024-03-01 00:00:00 to 2024-03-01 23:59:59 ?";
    EXPECT_EQ(boxes_.boxes, QStringList{question});
    EXPECT_EQ(Stored(), 4);
    EXPECT_EQ(Shown(), (QStringList{At(d, 8, 0, 0), At(d, 10, 0, 0)}));

    // Yes removes the two rows, and the grid shows the now empty range.
    boxes_.answers = {mrYes};
    form_->btnDeleteClick();
    EXPECT_EQ(Stored(), 2);
    EXPECT_TRUE(Shown().isEmpty());
    form_->btnSearchClick();
    EXPECT_TRUE(Shown().isEmpty());
    // With the address filter off, the remaining March 1 row (PSU B at 09:00) shows.
    Check("CheckAdd", false);
    form_->btnSearchClick();
    EXPECT_EQ(Shown(), QStringList{At(d, 9, 0, 0)});

    // Twice: nothing left to go, no question, nothing removed.
    Check("CheckAdd");
    // With zero matching rows, delete asks nothing.
    boxes_.boxes.clear();
    form_->btnDeleteClick();
    EXPECT_TRUE(boxes_.boxes.isEmpty());
    EXPECT_EQ(Stored(), 2);
    EXPECT_TRUE(Shown().isEmpty());
    EXPECT_TRUE(boxes_.errors.isEmpty()) << boxes_.errors.join('\n').toStdString();
}

TEST_F(ReportWindow, WithoutAReadableTemplateTheWindowStaysClosedWithTheError) {
    // With the template gone, FormShow fails and a single error names the missing path.
    QFile::remove(templatePath_);
    EXPECT_FALSE(Open());
    ASSERT_EQ(boxes_.errors.size(), 1);
    EXPECT_TRUE(boxes_.errors[0].contains(templatePath_)) << boxes_.errors[0].toStdString();
}

// A FIFO in place of the template: the window stays closed with the usual
// error at once, instead of the whole console waiting in open.
TEST_F(ReportWindow, AFifoTemplateIsRefusedWithoutBlocking) {
    QFile::remove(templatePath_);
    // A named pipe stands at the template path. BlockWatch reports through Blocked() whether Open
    // waited on it.
    ASSERT_TRUE(fifo_watch::MakeFifo(templatePath_.toStdString()));
    fifo_watch::BlockWatch watch(templatePath_.toStdString(), std::chrono::seconds(5));
    EXPECT_FALSE(Open());
    watch.Done();
    EXPECT_FALSE(watch.Blocked()) << "the window waited on the FIFO";
    ASSERT_EQ(boxes_.errors.size(), 1);
    EXPECT_TRUE(boxes_.errors[0].contains(templatePath_)) << boxes_.errors[0].toStdString();
    // The error names both the path and the reason.
    EXPECT_TRUE(boxes_.errors[0].contains("not a regular file")) << boxes_.errors[0].toStdString();
}

// Print prints what the grid shows: the rows of the last search that
// succeeded, and none after a search that failed.
TEST_F(ReportWindow, PrintShowsTheRowsOfTheGridAfterAFailedSearchToo) {
    Add({"PSU A", 1, 1, 1, 1, At(kToday, 1, 0, 0)});
    Add({"PSU B", 2, 1, 1, 1, At(kToday, 2, 0, 0)});
    ASSERT_TRUE(Open());
    // The supplies on the page Print made; a page must have been made, with
    // the grid's captions on it.
    const auto printed = [this] {
        const QString pdf = dir_.filePath("grid.pdf");
        // Removed first, so the exists check proves that this call wrote the file.
        QFile::remove(pdf);
        boxes_.onModal = [&](QDialog& dialog) {
            if (auto* preview = qobject_cast<dialogs::report::ReportPreview*>(&dialog)) {
                preview->Printer().setOutputFormat(QPrinter::PdfFormat);
                preview->Printer().setOutputFileName(pdf);
                preview->btnPrintClick();
            }
            return mrOk;
        };
        form_->btnPrintClick();
        // Cleared so later dialogs are not printed by a lambda that captures locals of this call.
        boxes_.onModal = nullptr;
        EXPECT_TRUE(QFileInfo::exists(pdf));
        QProcess text;
        text.start(PDFTOTEXT, {"-layout", pdf, "-"});
        EXPECT_TRUE(text.waitForFinished(30000));
        EXPECT_EQ(text.exitCode(), 0);
        const QString out = QString::fromUtf8(text.readAllStandardOutput());
        EXPECT_TRUE(out.contains("Power Name")) << out.toStdString();
        QStringList names;
        for (const char* name : {"PSU A", "PSU B"}) {
            if (out.contains(name)) {
                names << name;
            }
        }
        return names;
    };
    // Address 2 alone leaves only PSU B, both in the grid and on the page.
    Check("CheckAdd");
    Spin("AddStart", 2);
    Spin("AddEnd", 2);
    form_->btnSearchClick();
    ASSERT_EQ(Shown("PowerName"), QStringList{"PSU B"});
    EXPECT_EQ(printed(), QStringList{"PSU B"});

    QSqlQuery q(data_->ASQLite3DB1());
    form_->Rows().clear();
    // With the table renamed, the next search fails with a database error.
    ASSERT_TRUE(q.exec("alter table PowerData rename to Gone"));
    form_->btnSearchClick();
    ASSERT_EQ(boxes_.errors.size(), 1);
    // The table is restored before printing, so an empty page can come only from the empty grid.
    // Print lays out the grid's rows instead of querying again.
    ASSERT_TRUE(q.exec("alter table Gone rename to PowerData"));
    EXPECT_EQ(form_->Rows().rowCount(), 0);
    EXPECT_EQ(printed(), QStringList());
    // Printing an empty grid adds no error box.
    EXPECT_EQ(boxes_.errors.size(), 1);
}

TEST_F(ReportWindow, ADatabaseErrorIsShownAndTheWindowStaysUsable) {
    Add({"PSU", 1, 1, 1, 1, At(kToday, 1, 0, 0)});
    ASSERT_TRUE(Open());
    QSqlQuery q(data_->ASQLite3DB1());
    form_->Rows().clear();
    ASSERT_TRUE(q.exec("alter table PowerData rename to Gone"));
    form_->btnSearchClick();
    ASSERT_EQ(boxes_.errors.size(), 1);
    // The error text names the table the failed query used.
    EXPECT_TRUE(boxes_.errors[0].contains("PowerData")) << boxes_.errors[0].toStdString();
    EXPECT_EQ(form_->Rows().rowCount(), 0);
    ASSERT_TRUE(q.exec("alter table Gone rename to PowerData"));
    // With the table restored, the same window searches again and shows the row.
    form_->btnSearchClick();
    EXPECT_EQ(Shown().size(), 1);
}

// Rows stored while the grid still reads its result are committed at once.
TEST_F(ReportWindow, MeasurementsStoredWhileTheGridReadsAreCommitted) {
    QSqlDatabase db = data_->ASQLite3DB1();
    // The 600 rows go in under one transaction. They are 5 s apart from midnight, so the last is
    // at 00:49:55, all today.
    ASSERT_TRUE(db.transaction());
    for (int i = 0; i < 600; ++i) {
        Add({"PSU", 1, 1, 1, 1, data::DateTimeText(QDateTime(kToday, QTime(0, 0)).addSecs(i * 5))});
    }
    ASSERT_TRUE(db.commit());
    ASSERT_TRUE(Open());
    // This is more than one fetch batch, so the grid still holds an unfinished read.
    ASSERT_TRUE(form_->Rows().canFetchMore());
    Add({"PSU", 1, 1, 1, 1, At(kToday, 23, 0, 0)});
    {
        // A second connection on the same file sees 601 rows, so the row added during the read was
        // committed and not left in an open transaction.
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other");
        other.setDatabaseName(dir_.filePath("Table/orvane2020.sdb"));
        ASSERT_TRUE(other.open());
        QSqlQuery q(other);
        ASSERT_TRUE(q.exec("select count(*) from PowerData"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 601);
    }
    // Removed after the block closes, once other and q no longer use the connection.
    QSqlDatabase::removeDatabase("other");
}

// The designer's save reaches what Print lays out; the PDF holds the title,
// the captions, the page count and the rows in time order.
TEST_F(ReportWindow, ADesignerSaveChangesThePrintedPdf) {
    // 80 rows, 15 s apart from 23:50 on May 31, are inserted newest first. The last is at 23:50 +
    // 79 × 15 s = 00:09:45 on June 1, so the rows cross midnight and a month end.
    const QDate d(2024, 5, 31);
    QStringList times;
    for (int i = 79; i >= 0; --i) {
        Add({"PSU A", 1, 1.5, 12, 18,
             data::DateTimeText(QDateTime(d, QTime(23, 50)).addSecs(i * 15))});
    }
    for (int i = 0; i < 80; ++i) {
        times << data::DateTimeText(QDateTime(d, QTime(23, 50)).addSecs(i * 15));
    }
    ASSERT_TRUE(Open());
    Range(QDateTime(d, QTime(0, 0)), QDateTime(d.addDays(1), QTime(23, 59, 59)));
    form_->btnSearchClick();
    ASSERT_EQ(Shown(), times);

    // The title is saved, then changed again without saving. Only the saved title may reach the
    // file and the PDF.
    boxes_.onModal = [](QDialog& dialog) {
        auto* designer = qobject_cast<dialogs::report::ReportDesigner*>(&dialog);
        EXPECT_NE(designer, nullptr);
        EXPECT_EQ(dialog.windowTitle(), "PowerRepor");
        EXPECT_EQ(dialog.size(), QSize(600, 400));
        dialog.findChild<QLineEdit*>("TitleText")->setText("Night shift log");
        dialog.findChild<QPushButton*>("btnSave")->click();
        dialog.findChild<QLineEdit*>("TitleText")->setText("Not saved");
        return mrOk;
    };
    form_->btnReportClick();
    EXPECT_TRUE(boxes_.errors.isEmpty()) << boxes_.errors.join('\n').toStdString();
    // Reads the file back directly to prove that the save reached the disk.
    const dialogs::report::TemplateResult saved = dialogs::report::ReadTemplate(templatePath_);
    ASSERT_TRUE(saved.layout);
    EXPECT_EQ(saved.layout->title, "Night shift log");

    const QString pdf = dir_.filePath("report.pdf");
    qint64 pages = 0;
    // The print dialog is accepted as it stands. The preview records its page count, checks that
    // page 1 is rendered and prints to the PDF.
    boxes_.onModal = [&](QDialog& dialog) {
        if (qobject_cast<QPrintDialog*>(&dialog) != nullptr) {
            return mrOk;
        }
        auto* preview = qobject_cast<dialogs::report::ReportPreview*>(&dialog);
        EXPECT_NE(preview, nullptr);
        if (preview != nullptr) {
            pages = preview->PageTotal();
            EXPECT_EQ(preview->CurrentPage(), 1);
            EXPECT_FALSE(preview->PageImage().isNull());
            preview->Printer().setOutputFormat(QPrinter::PdfFormat);
            preview->Printer().setOutputFileName(pdf);
            preview->btnPrintClick();
        }
        return mrOk;
    };
    form_->btnPrintClick();
    EXPECT_TRUE(boxes_.errors.isEmpty()) << boxes_.errors.join('\n').toStdString();
    const int perPage = dialogs::report::LayOut(*saved.layout).rowsPerPage;
    // This is ceiling division: with 30 rows per page, (80 + 29) / 30 gives 3 pages.
    EXPECT_EQ(pages, (80 + perPage - 1) / perPage);
    // More than one page makes "page 1 of N" and "page N of N" two distinct checks.
    ASSERT_GT(pages, 1);

    QProcess text;
    text.start(PDFTOTEXT, {"-layout", pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(out.contains("Night shift log"));
    EXPECT_FALSE(out.contains("Not saved"));
    for (const char* caption :
         {"Power Name", "ID", "Address", "Corrent", "Power", "Voltage", "Date Time"}) {
        EXPECT_TRUE(out.contains(caption)) << caption;
    }
    EXPECT_TRUE(out.contains(QStringLiteral("page 1 of %1").arg(pages)));
    EXPECT_TRUE(out.contains(QStringLiteral("page %1 of %1").arg(pages)));
    // Each time must appear after the previous one in the text, so the order holds across page
    // breaks.
    qsizetype at = -1;
    for (const QString& t : times) {
        const qsizetype next = out.indexOf(t);
        EXPECT_GT(next, at) << t.toStdString();
        at = next;
    }
}

// The designer opens at its design size; its sample page takes the room
// beside the editors and grows with the window.
TEST_F(ReportWindow, TheDesignerOpensAtItsSizeWithTheSamplePageBesideTheEditors) {
    ASSERT_TRUE(Open());
    boxes_.onModal = [](QDialog& dialog) {
        // Shown and settled so the layouts have placed the widgets before anything is measured.
        dialog.show();
        QCoreApplication::processEvents();
        const QWidget* sample = dialog.findChild<QWidget*>("SamplePage");
        const QWidget* tabs = dialog.findChild<QWidget*>("DesignTabs");
        EXPECT_NE(sample, nullptr);
        EXPECT_NE(tabs, nullptr);
        if (sample == nullptr || tabs == nullptr) {
            return mrOk;
        }
        EXPECT_EQ(dialog.size(), QSize(600, 400));
        // The page beside the editors, wider than they are.
        EXPECT_GE(sample->x(), tabs->geometry().right());
        EXPECT_GT(sample->width(), tabs->width());
        const int sampleWidth = sample->width();
        const int tabsWidth = tabs->width();
        // Growing the dialog by 400 × 300 gives the sample page all 400 extra pixels of width,
        // while the editor tabs keep their width.
        dialog.resize(1000, 700);
        QCoreApplication::processEvents();
        EXPECT_EQ(sample->width(), sampleWidth + 400);
        EXPECT_EQ(tabs->width(), tabsWidth);
        EXPECT_GT(sample->height(), 600);
        return mrOk;
    };
    form_->btnReportClick();
}

// The main window's Report button: the window with no owner, modal, and with
// no template in the current folder an error box instead; the main window
// carries on either way.
class ReportButton : public console_window::RecordingWindowFixture {};

TEST_F(ReportButton, OpensTheReportWindowOrShowsWhyNot) {
    // MakeProgramFolder, CreateOnRecordingLink and ShowAndSettle come from RecordingWindowFixture.
    MakeProgramFolder("[Config]\nSpeed=400\nPort=Com1\nPower_Add=0\n");
    CreateOnRecordingLink();
    ShowAndSettle();
    // The Report button looks for the template in the current folder, so the test switches into
    // the program folder and restores the old folder at the end.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder_.Path()));
    ModalPrompter boxes;
    form_->btnReportClick();
    EXPECT_TRUE(boxes.modals.isEmpty());
    ASSERT_EQ(boxes.errors.size(), 1);
    EXPECT_TRUE(boxes.errors[0].contains(folder_.FilePath(dialogs::report::kTemplateFileName)));

    // A bare file name, so WriteTemplate writes into the current folder, which is now the program
    // folder.
    ASSERT_EQ(dialogs::report::WriteTemplate(dialogs::report::kTemplateFileName,
                                             dialogs::report::DefaultTemplate()),
              QString());
    // The window has no parent, the expected title, and a maximized state.
    boxes.onModal = [](QDialog& d) {
        EXPECT_EQ(d.parent(), nullptr);
        EXPECT_EQ(d.windowTitle(), "Data Report");
        EXPECT_TRUE(d.windowState() & Qt::WindowMaximized);
        return mrOk;
    };
    form_->btnReportClick();
    EXPECT_EQ(boxes.modals, QStringList{"TFrmPowerEvent"});
    EXPECT_EQ(boxes.errors.size(), 1);
    // The main window is still shown after the report window closes.
    EXPECT_TRUE(form_->isVisible());
    ASSERT_TRUE(QDir::setCurrent(before));
}

}  // namespace
