/*
 * Tests the report query builder. BuildWhereClause turns a ReportFilter into where-text with ?
 * placeholders and a list of values to bind, and DayClause gives the first and last second of one
 * day. SelectInTimeOrder, CountStatement and DeleteStatement all append the same clause text to
 * their statements. The checks cover each filter alone, all six together in their fixed order, the
 * empty filter, and date-time bounds kept as zero-padded text so that text order is time order.
 */
#include <gtest/gtest.h>

#include "dialogs/report/report_query.h"

namespace {

using dialogs::report::BuildWhereClause;
using dialogs::report::ReportFilter;

// The last day of January, so a range ending the next day crosses a month end.
const QDate kDay(2024, 1, 31);

// Every filter is on. The name holds a quote and statement text, and the ranges match the values
// the per-filter cases expect.
ReportFilter AllChecked() {
    ReportFilter f;
    f.byName = f.byCurrent = f.byVoltage = f.byPower = f.byAddress = f.byDateTime = true;
    f.name = QStringLiteral(" O'Brien; drop table PowerData ");
    f.curStart = 2;
    f.curEnd = 3;
    f.volStart = 10;
    f.volEnd = 36;
    f.powerStart = 0;
    f.powerEnd = 108;
    f.addStart = 5;
    f.addEnd = 9;
    f.dateStart = kDay;
    f.timeStart = QTime(23, 0, 0);
    f.dateEnd = kDay.addDays(1);
    // The end time lies before the start time but on the next day, so the range spans two hours
    // across midnight.
    f.timeEnd = QTime(1, 0, 0);
    return f;
}

TEST(WhereClause, EachFilterAloneAndAllTogetherInTheFixedOrder) {
    const ReportFilter all = AllChecked();
    struct Case {
        const char* name;
        // A pointer to a member, so one loop can switch on a single flag per case.
        bool ReportFilter::*flag;
        QString text;
        QVariantList values;
    };
    const Case cases[] = {
        {"name", &ReportFilter::byName, "where PowerName = ?", {all.name}},
        {"current", &ReportFilter::byCurrent, "where iCurrent >= ? and iCurrent <= ?", {2.0, 3.0}},
        {"voltage",
         &ReportFilter::byVoltage,
         "where iVoltage >= ? and iVoltage <= ?",
         {10.0, 36.0}},
        {"power", &ReportFilter::byPower, "where iPower >= ? and iPower <= ?", {0.0, 108.0}},
        {"address", &ReportFilter::byAddress, "where PowerAdd >= ? and PowerAdd <= ?", {5, 9}},
        {"date",
         &ReportFilter::byDateTime,
         "where uDateTime >= ? and uDateTime <= ?",
         {QStringLiteral("2024-01-31 23:00:00"), QStringLiteral("2024-02-01 01:00:00")}},
    };
    QStringList together;
    QVariantList togetherValues;
    for (const Case& c : cases) {
        ReportFilter alone = all;
        alone.byName = alone.byCurrent = alone.byVoltage = alone.byPower = alone.byAddress =
            alone.byDateTime = false;
        alone.*c.flag = true;
        const dialogs::report::WhereClause w = BuildWhereClause(alone);
        EXPECT_EQ(w.Text(), c.text) << c.name;
        EXPECT_EQ(w.values, c.values) << c.name;
        // mid(6) drops the leading "where ", leaving each condition for the joined form.
        together << c.text.mid(6);
        togetherValues << c.values;
    }
    const dialogs::report::WhereClause w = BuildWhereClause(all);
    // All six conditions are joined with "and" in the order name, current, voltage, power,
    // address, date.
    EXPECT_EQ(w.Text(), QStringLiteral("where ") + together.join(QStringLiteral(" and ")));
    EXPECT_EQ(w.values, togetherValues);
    // Typed text reaches the statement only as a bound value.
    EXPECT_FALSE(w.Text().contains(QStringLiteral("Brien")));
    EXPECT_EQ(w.values.first().metaType(), QMetaType::fromType<QString>());
    EXPECT_EQ(w.values.at(1).metaType(), QMetaType::fromType<double>());
    // Index 7 follows the name (1) plus two values each for current, voltage and power (6), so it
    // is addStart, bound as an int.
    EXPECT_EQ(w.values.at(7).metaType(), QMetaType::fromType<int>());
}

TEST(WhereClause, NoFilterSelectsEverythingAndStatementsShareTheClause) {
    // The default filter gives empty text and no values, so every statement has no where part.
    const dialogs::report::WhereClause none = BuildWhereClause({});
    EXPECT_TRUE(none.Text().isEmpty());
    EXPECT_TRUE(none.values.isEmpty());
    EXPECT_EQ(dialogs::report::SelectInTimeOrder(none),
              "select PowerName, ID, PowerAdd, iCurrent, iPower, iVoltage, uDateTime from "
              "PowerData order by uDateTime, ID");
    EXPECT_EQ(dialogs::report::CountStatement(none), "select count(*) from PowerData");
    const dialogs::report::WhereClause all = BuildWhereClause(AllChecked());
    // Delete and count use the select's exact clause text, so they address the same rows.
    EXPECT_EQ(dialogs::report::DeleteStatement(all), "delete from PowerData " + all.Text());
    EXPECT_EQ(dialogs::report::CountStatement(all), "select count(*) from PowerData " + all.Text());
}

// Bounds in the stored form ("yyyy-MM-dd HH:mm:ss", zero-padded), so text
// order is time order across midnight, a month's end and a year's end.
TEST(WhereClause, DayAndRangeBoundsEncloseExactlyTheirSeconds) {
    struct Case {
        QDate day;
        QString first;
        QString last;
        QString before;  // the last second of the day before
        QString after;   // the first second of the next day
    };
    // The cases include a leap day and a year end, where the next day falls in the next month or
    // year.
    const Case cases[] = {
        {QDate(2024, 1, 31), "2024-01-31 00:00:00", "2024-01-31 23:59:59", "2024-01-30 23:59:59",
         "2024-02-01 00:00:00"},
        {QDate(2024, 2, 29), "2024-02-29 00:00:00", "2024-02-29 23:59:59", "2024-02-28 23:59:59",
         "2024-03-01 00:00:00"},
        {QDate(2023, 12, 31), "2023-12-31 00:00:00", "2023-12-31 23:59:59", "2023-12-30 23:59:59",
         "2024-01-01 00:00:00"},
    };
    for (const Case& c : cases) {
        const dialogs::report::WhereClause w = dialogs::report::DayClause(c.day);
        ASSERT_EQ(w.values.size(), 2);
        const QString first = w.values[0].toString();
        const QString last = w.values[1].toString();
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
        // String comparison is enough because every field is zero-padded.
        EXPECT_LT(c.before, first);
        EXPECT_GT(c.after, last);
    }
    // A range across midnight and a month's end, from the date and time pickers.
    ReportFilter f;
    f.byDateTime = true;
    f.dateStart = QDate(2024, 1, 31);
    f.timeStart = QTime(9, 5, 7);
    f.dateEnd = QDate(2024, 2, 1);
    f.timeEnd = QTime(0, 0, 0);
    const dialogs::report::WhereClause w = BuildWhereClause(f);
    // Seconds are kept and the range crosses both midnight and the month end.
    EXPECT_EQ(w.values, (QVariantList{QStringLiteral("2024-01-31 09:05:07"),
                                      QStringLiteral("2024-02-01 00:00:00")}));
}

}  // namespace
