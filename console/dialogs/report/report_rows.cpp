/*
 * Runs the report's statements on one connection. RunStatement prepares, binds and executes,
 * turning any failure into data::DatabaseError. ReportRows answers a count, one page, or a
 * streamed pass, and returns nothing when it has no clause. Page remembers the last (uDateTime,
 * ID) of each page it fetched, keyed by page number, so the next page can seek past that key
 * instead of using an offset. The map is cleared when rowsPerPage changes, because keys from
 * another page size no longer mark page boundaries.
 */
#include "dialogs/report/report_rows.h"

#include <QSqlError>
#include <QSqlQuery>

#include "data/database_error.h"

namespace dialogs::report {

QSqlQuery RunStatement(const QSqlDatabase& db, const QString& sql, const QVariantList& values,
                       bool forwardOnly) {
    QSqlQuery q(db);
    q.setForwardOnly(forwardOnly);
    bool ok = q.prepare(sql);
    if (ok) {
        for (const QVariant& v : values) {
            q.addBindValue(v);
        }
        ok = q.exec();
    }
    if (!ok) {
        const QString text = q.lastError().text();
        // An empty driver message is replaced, so the error always has text.
        throw data::DatabaseError(text.isEmpty() ? QStringLiteral("The database is not connected")
                                                 : text);
    }
    return q;
}

ReportRows::ReportRows(QSqlDatabase db, std::optional<WhereClause> where)
    : db_(std::move(db)), where_(std::move(where)) {}

qint64 ReportRows::Count() const {
    if (!where_) {
        return 0;
    }
    QSqlQuery q = RunStatement(db_, CountStatement(*where_), where_->values);
    // A count with no result row reads as 0.
    return q.next() ? q.value(0).toLongLong() : 0;
}

QList<QSqlRecord> ReportRows::Page(qint64 page, int rowsPerPage) {
    if (!where_) {
        return {};
    }
    if (rowsPerPage != keyedRowsPerPage_) {
        lastKeyOfPage_.clear();
        keyedRowsPerPage_ = rowsPerPage;
    }
    QSqlQuery q;
    // Only the key of the page just before is used: jumping from page 1 to page 10 falls back to
    // limit/offset.
    const auto before = lastKeyOfPage_.find(page - 1);
    if (before != lastKeyOfPage_.end()) {
        // After the page before: the index seeks there instead of counting
        // off every row in front.
        const Key& k = before->second;
        const WhereClause after =
            where_->And(QStringLiteral("uDateTime >= ? and (uDateTime > ? or ID > ?)"),
                        {k.dateTime, k.dateTime, k.id});
        q = RunStatement(db_, SelectInTimeOrder(after) + QStringLiteral(" limit ?"),
                         after.values + QVariantList{rowsPerPage});
    } else {
        // The offset is page × rowsPerPage: page 2 of 64-row pages skips 128 rows.
        q = RunStatement(db_, SelectInTimeOrder(*where_) + QStringLiteral(" limit ? offset ?"),
                         where_->values + QVariantList{rowsPerPage, page * rowsPerPage});
    }
    QList<QSqlRecord> rows;
    while (q.next()) {
        rows << q.record();
    }
    if (!rows.isEmpty()) {
        const QSqlRecord& last = rows.constLast();
        // Keys are stored only for pages that returned rows.
        lastKeyOfPage_[page] = {last.value(QStringLiteral("uDateTime")).toString(),
                                last.value(QStringLiteral("ID")).toLongLong()};
    }
    return rows;
}

void ReportRows::ForEach(const std::function<bool(const QSqlRecord&)>& sink) const {
    if (!where_) {
        return;
    }
    QSqlQuery q = RunStatement(db_, SelectInTimeOrder(*where_), where_->values);
    while (q.next()) {
        if (!sink(q.record())) {
            break;
        }
    }
    // A failure partway through ends next() without throwing, so the query's error is checked
    // after the loop.
    if (q.lastError().isValid()) {
        throw data::DatabaseError(q.lastError().text());
    }
}

}  // namespace dialogs::report
