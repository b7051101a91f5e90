// The data report's statements and the measurement store on a year of
// PowerData: one row every 5.2 s, about 6 million rows, on the connection as
// the program opens it. Queries read every column. Targets: today's rows
// under 100 ms (warm and on a fresh connection), a week ordered by time under
// 300 ms, deleting a month under 3 s, one stored measurement median under
// 0.5 ms and worst under 20 ms.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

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
    TDataModdulADO& Module() { return *dm_; }

private:
    QTemporaryDir dir_;
    std::unique_ptr<TDataModdulADO> dm_;
};

Year& TheYear() {
    static Year year;
    return year;
}

// Runs a select and reads every column of every row, as the report's grid
// and print do.
qint64 Fetch(QSqlQuery& q, const QString& first, const QString& last) {
    q.addBindValue(first);
    q.addBindValue(last);
    if (!q.exec()) {
        std::abort();
    }
    qint64 rows = 0;
    const int columns = q.record().count();
    while (q.next()) {
        for (int c = 0; c < columns; ++c) {
            benchmark::DoNotOptimize(q.value(c));
        }
        ++rows;
    }
    return rows;
}

qint64 TodaysRows(QSqlDatabase db) {
    const data::DateTimeRange today = data::DayRange(kToday);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare("select * from PowerData where uDateTime >= ? and uDateTime <= ?");
    return Fetch(q, today.first, today.last);
}

// Warm: the program's connection has read these pages before.
void BM_TodaysRows(benchmark::State& state) {
    TheYear();  // made (or copied) outside the timed loop
    qint64 rows = 0;
    for (auto _ : state) {
        rows = TodaysRows(TheYear().Db());
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["target_ms"] = 100;
}
BENCHMARK(BM_TodaysRows)->Unit(benchmark::kMillisecond);

// Fresh: a connection opened for the query, as after the program's start.
void BM_TodaysRowsFreshConnection(benchmark::State& state) {
    TheYear();
    qint64 rows = 0;
    int n = 0;
    for (auto _ : state) {
        const QString name = QStringLiteral("fresh%1").arg(n++);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
            db.setDatabaseName(TheYear().Db().databaseName());
            if (!db.open()) {
                std::abort();
            }
            rows = TodaysRows(db);
        }
        QSqlDatabase::removeDatabase(name);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["target_ms"] = 100;
}
BENCHMARK(BM_TodaysRowsFreshConnection)->Unit(benchmark::kMillisecond);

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
        // The first screenful, then the rest as the grid is scrolled through.
        while (model.canFetchMore()) {
            model.fetchMore();
        }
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

// The reply handler's store of one measurement, 10,000 times on the year, as
// the program's connection does it (write-ahead log, normal syncing), one
// every 2 ms so the disk's own write-back runs between them as it would.
// Targets: median below 0.5 ms, worst below 20 ms.
void BM_StoreMeasurement(benchmark::State& state) {
    TheYear();
    std::vector<double> micros;
    micros.reserve(10000);
    TSaveRecords row;
    row.PowerName = QStringLiteral("QRM-3603");
    row.PowerAdd = 1;
    row.iVoltage = 12;
    row.iCurrent = 1.5;
    row.iPower = 18;
    int second = 0;
    for (auto _ : state) {
        row.uDateTime = data::DateTimeText({kToday, QTime(0, 0, 0).addSecs(second++ % 86400)});
        const auto t0 = std::chrono::steady_clock::now();
        TheYear().Module().InsertPowerData(row);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
        state.SetIterationTime(took.count());
        micros.push_back(took.count() * 1e6);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    state.counters["max_us"] = micros.back();
    state.counters["target_median_us"] = 500;
    state.counters["target_max_us"] = 20000;
}
BENCHMARK(BM_StoreMeasurement)->Iterations(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);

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
