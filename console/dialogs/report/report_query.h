// The data report's statements on PowerData, without widgets: the filter
// the query group stands for, its where clause with the values to bind, and
// the selects, count and delete built on it. Every operator value is bound.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariantList>

namespace dialogs::report {

// The checked filters and their values, as the query group holds them.
struct ReportFilter {
    bool byName = false;
    QString name;  // bound unchanged: the stored name or the typed text
    bool byCurrent = false;
    int curStart = 1;
    int curEnd = 1;
    bool byVoltage = false;
    int volStart = 1;
    int volEnd = 1;
    bool byPower = false;
    int powerStart = 1;
    int powerEnd = 1;
    bool byAddress = false;
    int addStart = 0;
    int addEnd = 1;
    bool byDateTime = false;
    QDate dateStart;
    QTime timeStart;
    QDate dateEnd;
    QTime timeEnd;
};

// Conditions joined with "and", each with its own placeholders; `values`
// bind them in order.
struct WhereClause {
    QStringList conditions;
    QVariantList values;

    // "where a and b ...", or empty when there is no condition.
    QString Text() const;
    // A copy with one more condition and its values.
    WhereClause And(const QString& condition, const QVariantList& more) const;
};

// The checked filters in their fixed order, whatever the order of the clicks.
WhereClause BuildWhereClause(const ReportFilter& filter);
// Today's rows: the first to the last second of `day`.
WhereClause DayClause(const QDate& day);

// The grid's columns, in the order shown.
inline const QStringList kGridFields = {QStringLiteral("PowerName"), QStringLiteral("ID"),
                                        QStringLiteral("PowerAdd"),  QStringLiteral("iCurrent"),
                                        QStringLiteral("iPower"),    QStringLiteral("iVoltage"),
                                        QStringLiteral("uDateTime")};

// Rows of `where` in the stored order (today's rows).
QString SelectStatement(const WhereClause& where);
// Rows of `where` in time order, ties in the order stored.
QString SelectInTimeOrder(const WhereClause& where);
QString CountStatement(const WhereClause& where);
QString DeleteStatement(const WhereClause& where);

}  // namespace dialogs::report
