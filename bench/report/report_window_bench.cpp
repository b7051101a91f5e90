// The data report window as an operator uses it on a year of rows, one
// every 5 s (6.3 million): opening on today's rows, a week's search to its
// first screen, the preview's first page of a month, a day printed to PDF,
// a month deleted. Each reports its time beside its target and the peak
// memory of the process while it ran (target < 200 MB throughout).
// "cold" runs each time on a fresh connection (nothing of the file in SQLite's
// cache; the system's file cache stays as it is), "warm" repeats it.
#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPrintDialog>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "bridge/prompter.h"
#include "data/data_moddul_ado.h"
#include "data/date_time_text.h"
#include "dialogs/report/frm_power_event.h"
#include "dialogs/report/report_preview.h"

namespace {

constexpr int kSpacing = 5;  // s between rows
const QDate kToday = QDate::currentDate();
const QDate kFirstDay = kToday.addDays(-364);

// Peak resident memory since the last reset, in MB.
double PeakMb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            double kb = 0;
            status >> kb;
            return kb / 1024.0;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The year ending today, in one transaction with one prepared insert. The
// file is named after its last day, so a later day makes a new year.
QString YearFile() {
    const QString cache = QStringLiteral(VOLTIQ_BENCH_CACHE_DIR "/powerdata-year-%1.sdb")
                              .arg(kToday.toString(Qt::ISODate));
    if (QFile::exists(cache)) {
        return cache;
    }
    for (const QString& old : QDir(VOLTIQ_BENCH_CACHE_DIR).entryList({"powerdata-year-*.sdb*"})) {
        QFile::remove(QStringLiteral(VOLTIQ_BENCH_CACHE_DIR "/") + old);
    }
    const QString partial = cache + ".partial";
    if (!QFile::copy(VOLTIQ_EMPTY_DATABASE, partial)) {
        std::abort();
    }
    QFile::setPermissions(partial, QFile::ReadOwner | QFile::WriteOwner);
    QElapsedTimer clock;
    clock.start();
    qint64 rows = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "generate");
        db.setDatabaseName(partial);
        bool ok = db.open() && db.transaction();
        QSqlQuery q(db);
        ok = ok && q.prepare(
                       "insert into PowerData (PowerName, PowerAdd, iCurrent, iVoltage, iPower, "
                       "uDateTime) values (?, ?, ?, ?, ?, ?)");
        for (QDate day = kFirstDay; ok && day <= kToday; day = day.addDays(1)) {
            const QString date = data::ShortDateText(day) + u' ';
            for (int s = 0; ok && s < 86400; s += kSpacing) {
                const double amps = 0.5 + (s % 300) / 100.0;
                q.bindValue(0, QStringLiteral("QRM-3603"));
                q.bindValue(1, 1 + (s / kSpacing) % 3);
                q.bindValue(2, amps);
                q.bindValue(3, 12.0);
                q.bindValue(4, amps * 12.0);
                q.bindValue(5, date + data::LongTimeText(QTime(0, 0).addSecs(s)));
                ok = q.exec();
                ++rows;
            }
        }
        ok = ok && db.commit();
        if (!ok) {
            std::fprintf(stderr, "generate: %s\n", q.lastError().text().toUtf8().constData());
            std::abort();
        }
    }
    QSqlDatabase::removeDatabase("generate");
    if (!QFile::rename(partial, cache)) {
        std::abort();
    }
    std::fprintf(stderr, "generated %lld rows in %.1f s into %s\n", rows, clock.elapsed() / 1000.0,
                 cache.toUtf8().constData());
    return cache;
}

// Answers every box Yes and lets the benchmark act inside modal windows.
class BenchPrompter : public TPrompter {
public:
    BenchPrompter() { previous_ = SetPrompter(this); }
    ~BenchPrompter() override { SetPrompter(previous_); }
    int MessageDlg(const QString&, TMsgDlgType, unsigned) override { return mrYes; }
    void ShowError(const QString& text) override {
        std::fprintf(stderr, "error box: %s\n", text.toUtf8().constData());
        std::abort();
    }
    int ShowModal(QDialog& dialog) override { return onModal ? onModal(dialog) : mrOk; }
    bool InputQuery(const QString&, const QString&, QString&) override { return true; }
    std::function<int(QDialog&)> onModal;

private:
    TPrompter* previous_ = nullptr;
};

// A program folder on a copy of the year, its data module and template.
class Program {
public:
    Program() {
        QDir(dir_.path()).mkdir("Table");
        if (!QFile::copy(YearFile(), dir_.filePath("Table/orvane2020.sdb"))) {
            std::abort();
        }
        templatePath_ = dir_.filePath(dialogs::report::kTemplateFileName);
        if (!dialogs::report::WriteTemplate(templatePath_, dialogs::report::DefaultTemplate())
                 .isEmpty()) {
            std::abort();
        }
        // The running program has drawn its main window before Report is
        // pressed: styles and fonts are loaded. One window shown warms them.
        Reconnect();
        Window()->show();
        QCoreApplication::processEvents();
    }
    // A fresh connection: nothing of the file in SQLite's page cache.
    void Reconnect() {
        data_.reset();
        data_ = std::make_unique<TDataModdulADO>(dir_.path(), "bench");
        data_->DataModuleCreate();
    }
    std::unique_ptr<dialogs::report::TFrmPowerEvent> Window() const {
        return std::make_unique<dialogs::report::TFrmPowerEvent>(data_->ASQLite3DB1(),
                                                                 templatePath_);
    }
    QString Path(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    QString templatePath_;
    std::unique_ptr<TDataModdulADO> data_;
};

Program& TheProgram() {
    static Program program;
    return program;
}

void Serve() {
    QCoreApplication::processEvents();
}

// The window opened and shown, as the Report button leaves it.
std::unique_ptr<dialogs::report::TFrmPowerEvent> OpenWindow() {
    auto form = TheProgram().Window();
    if (!form->FormShow()) {
        std::abort();
    }
    form->show();
    Serve();
    return form;
}

void SetRange(dialogs::report::TFrmPowerEvent& form, const QDate& first, const QDate& last) {
    form.findChild<QCheckBox*>("CheckDate")->setChecked(true);
    form.findChild<QDateEdit*>("DateStart")->setDate(first);
    form.findChild<QTimeEdit*>("TimeStart")->setTime(QTime(0, 0));
    form.findChild<QDateEdit*>("DateEnd")->setDate(last);
    form.findChild<QTimeEdit*>("TimeEnd")->setTime(QTime(23, 59, 59));
}

// Runs `step` once per iteration (each on a fresh connection when `cold`),
// with `setUp` outside the clock; records what `step` counted (rows or
// pages), the peak MB and the target.
// `window`, when given, is closed before each new connection and at the end.
void Measure(benchmark::State& state, bool cold, const char* target,
             const std::function<void()>& setUp, const std::function<qint64()>& step,
             std::unique_ptr<dialogs::report::TFrmPowerEvent>* window = nullptr) {
    TheProgram();
    qint64 rows = 0;
    ResetPeak();
    for (auto _ : state) {
        state.PauseTiming();
        if (window != nullptr) {
            window->reset();
        }
        if (cold) {
            TheProgram().Reconnect();
        }
        if (setUp) {
            setUp();
        }
        state.ResumeTiming();
        rows = step();
    }
    if (window != nullptr) {
        window->reset();
    }
    state.counters["count"] = static_cast<double>(rows);
    state.counters["peak_MB"] = PeakMb();
    state.SetLabel(std::string(target) + ", memory < 200 MB");
}

void BM_OpenOnTodaysRows(benchmark::State& state) {
    const bool cold = state.range(0) != 0;
    Measure(state, cold, "target < 100 ms", {}, [] {
        auto form = OpenWindow();
        return static_cast<qint64>(form->Rows().rowCount());
    });
}
BENCHMARK(BM_OpenOnTodaysRows)
    ->ArgName("cold")
    ->Arg(1)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenOnTodaysRows)
    ->ArgName("cold")
    ->Arg(0)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

void BM_WeekSearchFirstScreen(benchmark::State& state) {
    const bool cold = state.range(0) != 0;
    std::unique_ptr<dialogs::report::TFrmPowerEvent> form;
    Measure(
        state, cold, "target < 300 ms",
        [&] {
            form = OpenWindow();
            SetRange(*form, kToday.addDays(-6), kToday);
        },
        [&] {
            form->btnSearchClick();
            Serve();
            return static_cast<qint64>(form->Rows().rowCount());
        },
        &form);
}
BENCHMARK(BM_WeekSearchFirstScreen)
    ->ArgName("cold")
    ->Arg(1)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeekSearchFirstScreen)
    ->ArgName("cold")
    ->Arg(0)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// From the Print button to the preview on the screen with its first page.
void BM_MonthPreviewFirstPage(benchmark::State& state) {
    const bool cold = state.range(0) != 0;
    std::unique_ptr<dialogs::report::TFrmPowerEvent> form;
    BenchPrompter prompter;
    qint64 pages = 0;
    prompter.onModal = [&](QDialog& dialog) {
        auto* preview = qobject_cast<dialogs::report::ReportPreview*>(&dialog);
        pages = preview != nullptr ? preview->PageTotal() : 0;
        return mrOk;
    };
    Measure(
        state, cold, "target < 1 s",
        [&] {
            form = OpenWindow();
            SetRange(*form, kToday.addDays(-30), kToday);
            form->btnSearchClick();
        },
        [&] {
            form->btnPrintClick();
            return pages;
        },
        &form);
    state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(BM_MonthPreviewFirstPage)
    ->ArgName("cold")
    ->Arg(1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthPreviewFirstPage)
    ->ArgName("cold")
    ->Arg(0)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// From the preview's Print button, the print dialog confirmed, to the file written.
void BM_PrintDayToPdf(benchmark::State& state) {
    std::unique_ptr<dialogs::report::TFrmPowerEvent> form;
    BenchPrompter prompter;
    const QString pdf = TheProgram().Path("day.pdf");
    qint64 pages = 0;
    Measure(
        state, false, "no target set",
        [&] {
            form = OpenWindow();
            SetRange(*form, kToday.addDays(-1), kToday.addDays(-1));
            form->btnSearchClick();
        },
        [&] {
            prompter.onModal = [&](QDialog& dialog) {
                auto* preview = qobject_cast<dialogs::report::ReportPreview*>(&dialog);
                if (preview != nullptr) {
                    pages = preview->PageTotal();
                    preview->Printer().setOutputFormat(QPrinter::PdfFormat);
                    preview->Printer().setOutputFileName(pdf);
                    preview->btnPrintClick();
                }
                return mrOk;
            };
            form->btnPrintClick();
            return pages;
        },
        &form);
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["pdf_KB"] = static_cast<double>(QFile(pdf).size() / 1024);
}
BENCHMARK(BM_PrintDayToPdf)->Iterations(1)->Unit(benchmark::kMillisecond);

// Delete with a month's range: the search first, the count for the
// question, the delete, the search again. Each time an earlier month.
void BM_DeleteAMonth(benchmark::State& state) {
    std::unique_ptr<dialogs::report::TFrmPowerEvent> form;
    BenchPrompter prompter;
    int month = 0;
    Measure(
        state, false, "target < 3 s",
        [&] {
            form = OpenWindow();
            const QDate first = kFirstDay.addMonths(month++);
            SetRange(*form, first, first.addMonths(1).addDays(-1));
        },
        [&] {
            form->btnDeleteClick();
            return static_cast<qint64>(form->Rows().rowCount());
        },
        &form);
}
// Last: it removes rows (the first months, far from today and the week).
BENCHMARK(BM_DeleteAMonth)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
