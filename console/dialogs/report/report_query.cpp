/*
 * Builds the SQL text of the report's statements on PowerData. Each condition is kept as text with
 * ? placeholders, and its values go into a parallel list in the same order. Callers bind
 * WhereClause::values in that order, so filter values never enter the statement text.
 */
#include "dialogs/report/report_query.h"

#include "data/date_time_text.h"

namespace dialogs::report {

namespace {

// Joined once from kGridFields, so selected columns come in the grid's order.
const QString kColumns = kGridFields.join(QStringLiteral(", "));

}  // namespace

QString WhereClause::Text() const {
    if (conditions.isEmpty()) {
        return {};
    }
    // Two conditions give "where a and b"; none gives an empty string.
    return QStringLiteral("where ") + conditions.join(QStringLiteral(" and "));
}

// Returns a new clause and leaves this one untouched; ReportRows::Page relies on this when it adds
// its seek condition to where_.
WhereClause WhereClause::And(const QString& condition, const QVariantList& more) const {
    WhereClause out = *this;
    out.conditions << condition;
    out.values << more;
    return out;
}

WhereClause BuildWhereClause(const ReportFilter& f) {
    WhereClause w;
    const auto range = [&w](const char* column, const QVariant& start, const QVariant& end) {
        const QString c = QString::fromLatin1(column);
        // Both ends are inclusive; a start above the end matches no rows.
        w = w.And(c + QStringLiteral(" >= ? and ") + c + QStringLiteral(" <= ?"), {start, end});
    };
    if (f.byName) {
        w = w.And(QStringLiteral("PowerName = ?"), {f.name});
    }
    if (f.byCurrent) {
        range("iCurrent", double(f.curStart), double(f.curEnd));
    }
    if (f.byVoltage) {
        range("iVoltage", double(f.volStart), double(f.volEnd));
    }
    if (f.byPower) {
        range("iPower", double(f.powerStart), double(f.powerEnd));
    }
    if (f.byAddress) {
        range("PowerAdd", f.addStart, f.addEnd);
    }
    if (f.byDateTime) {
        // Date and time are joined into text by data::DateTimeText and compared with uDateTime as
        // bound values.
        range("uDateTime", data::DateTimeText(f.dateStart, f.timeStart),
              data::DateTimeText(f.dateEnd, f.timeEnd));
    }
    return w;
}

WhereClause DayClause(const QDate& day) {
    const data::DateTimeRange r = data::DayRange(day);
    return WhereClause{}.And(QStringLiteral("uDateTime >= ? and uDateTime <= ?"),
                             {r.first, r.last});
}

QString SelectStatement(const WhereClause& where) {
    // trimmed drops the trailing space left when Text() is empty.
    return (QStringLiteral("select ") + kColumns + QStringLiteral(" from PowerData ") +
            where.Text())
        .trimmed();
}

QString SelectInTimeOrder(const WhereClause& where) {
    // ID breaks ties between equal times, which gives the strict order ReportRows::Page needs to
    // continue after a page's last row.
    return SelectStatement(where) + QStringLiteral(" order by uDateTime, ID");
}

QString CountStatement(const WhereClause& where) {
    return (QStringLiteral("select count(*) from PowerData ") + where.Text()).trimmed();
}

QString DeleteStatement(const WhereClause& where) {
    return (QStringLiteral("delete from PowerData ") + where.Text()).trimmed();
}

}  // namespace dialogs::report
