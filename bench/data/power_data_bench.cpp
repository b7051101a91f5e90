// The data report's statements on a year of PowerData: one row every 5.2 s,
// about 6 million rows. Targets: today's rows under 10 ms, a week ordered by
// time under 300 ms, deleting a month under 3 s.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "data/data_moddul_ado.h"
#include "data/date_time_text.h"

namespace {

constexpr qint64 kRows = 365LL * 86400 * 10 / 52;  // a year at one row per 5.2 s
const QDate kFirstDay(2024, 1, 1);
const QDate kToday = kFirstDay.addDays(364);

// Fills PowerData with the year's rows, in time order, in one statement.
bool Generate(const QString& path) {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "generate");
    db.setDatabaseName(path);
    bool ok = db.open();
    if (ok) {
        QSqlQuery q(db);
        const QString start = data::DateTimeText({kFirstDay, QTime(0, 0, 0)});
        ok = q.exec("pragma journal_mode = off") && q.exec("pragma synchronous = off") &&
             q.prepare(
                 "with recursive n(i) as (select 0 union all select i + 1 from n where i < ?) "
                 "insert into PowerData (PowerName, PowerAdd, iCurrent, iVoltage, iPower, "
                 "uDateTime) select 'QRM-3603', 1, 1.5, 12.0, 18.0, "
                 "strftime('%Y-%m-%d %H:%M:%S', ?, printf('+%d seconds', i * 52 / 10)) from n");
        if (ok) {
            q.addBindValue(kRows - 1);
            q.addBindValue(start);
            ok = q.exec();
        }
        if (!ok) {
            std::fprintf(stderr, "generate: %s\n", q.lastError().text().toUtf8().constData());
        }
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("generate");
    return ok;
}

// A working copy of the generated year, opened by the data module as the
// program opens it.
class Year {
public:
    Year() {
        const QString cache = VOLTIQ_BENCH_CACHE;
        if (!QFile::exists(cache)) {
            std::fprintf(stderr, "generating %lld rows into %s ...\n", kRows,
                         cache.toUtf8().constData());
            const QString partial = cache + ".partial";
            QFile::remove(partial);
            if (!QFile::copy(VOLTIQ_EMPTY_DATABASE, partial) || !Generate(partial) ||
                !QFile::rename(partial, cache)) {
                std::abort();
            }
        }
        QDir(dir_.path()).mkdir("Table");
        if (!QFile::copy(cache, dir_.filePath("Table/orvane2020.sdb"))) {
            std::abort();
        }
        dm_ = std::make_unique<TDataModdulADO>(dir_.path());
        dm_->DataModuleCreate();
    }
    QSqlDatabase Db() const { return dm_->ASQLite3DB1(); }

private:
    QTemporaryDir dir_;
    std::unique_ptr<TDataModdulADO> dm_;
};

Year& TheYear() {
    static Year year;
    return year;
}

// Runs a select and reads every row, as the report's grid and print do.
qint64 Fetch(QSqlQuery& q, const QString& first, const QString& last) {
    q.addBindValue(first);
    q.addBindValue(last);
    if (!q.exec()) {
        std::abort();
    }
    qint64 rows = 0;
    double sum = 0;
    while (q.next()) {
        sum += q.value(3).toDouble();
        benchmark::DoNotOptimize(q.value(6).toString());
        ++rows;
    }
    benchmark::DoNotOptimize(sum);
    return rows;
}

void BM_TodaysRows(benchmark::State& state) {
    const data::DateTimeRange today = data::DayRange(kToday);
    TheYear();  // made (or copied) outside the timed loop
    qint64 rows = 0;
    for (auto _ : state) {
        QSqlQuery q(TheYear().Db());
        q.setForwardOnly(true);
        q.prepare("select * from PowerData where uDateTime >= ? and uDateTime <= ?");
        rows = Fetch(q, today.first, today.last);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_TodaysRows)->Unit(benchmark::kMillisecond);

// The same statement behind a grid's model, which reads a first screenful
// of rows and fetches the rest as the grid scrolls.
void BM_TodaysRowsInGrid(benchmark::State& state) {
    const data::DateTimeRange today = data::DayRange(kToday);
    TheYear();
    for (auto _ : state) {
        QSqlQuery q(TheYear().Db());
        q.prepare("select * from PowerData where uDateTime >= ? and uDateTime <= ?");
        q.addBindValue(today.first);
        q.addBindValue(today.last);
        q.exec();
        QSqlQueryModel model;
        model.setQuery(std::move(q));
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_TodaysRowsInGrid)->Unit(benchmark::kMillisecond);

void BM_WeekOrderedByTime(benchmark::State& state) {
    const QString first = data::DayRange(kToday.addDays(-6)).first;
    const QString last = data::DayRange(kToday).last;
    TheYear();
    qint64 rows = 0;
    for (auto _ : state) {
        QSqlQuery q(TheYear().Db());
        q.setForwardOnly(true);
        q.prepare(
            "select * from PowerData where uDateTime >= ? and uDateTime <= ? "
            "order by uDateTime");
        rows = Fetch(q, first, last);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_WeekOrderedByTime)->Unit(benchmark::kMillisecond);

// Deletes one month of rows per iteration, each time a different month, so
// every iteration removes a full month from the year.
void BM_DeleteOneMonth(benchmark::State& state) {
    TheYear();
    int month = 1;
    qint64 rows = 0;
    for (auto _ : state) {
        const QDate from(2024, month, 1);
        const QString first = data::DayRange(from).first;
        const QString last = data::DayRange(from.addMonths(1).addDays(-1)).last;
        QSqlQuery q(TheYear().Db());
        q.prepare("delete from PowerData where uDateTime >= ? and uDateTime <= ?");
        q.addBindValue(first);
        q.addBindValue(last);
        if (!q.exec()) {
            std::abort();
        }
        rows = q.numRowsAffected();
        ++month;
    }
    state.counters["rows"] = static_cast<double>(rows);
}
// Last, since it removes rows; months 1 to 3 leave the week and today alone.
BENCHMARK(BM_DeleteOneMonth)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
