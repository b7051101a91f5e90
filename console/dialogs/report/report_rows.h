// The rows a report shows, read from the one connection as pages are laid
// out: a count for "page n of m", one page's rows at a time (continuing
// after the last row of the page before when it is known, so paging on
// through a year stays as quick as its first page), or every row streamed
// once in order for printing. Never the whole result in memory.
// Errors raise data::DatabaseError with the driver's text.
#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <functional>
#include <map>
#include <optional>

#include "dialogs/report/report_query.h"

namespace dialogs::report {

// Prepares `sql`, binds `values` in order and runs it on `db`; raises
// data::DatabaseError with the driver's text when it fails.
QSqlQuery RunStatement(const QSqlDatabase& db, const QString& sql, const QVariantList& values,
                       bool forwardOnly = true);

class ReportRows {
public:
    // The rows of `where`; none at all, without asking the database, when
    // there is no clause.
    ReportRows(QSqlDatabase db, std::optional<WhereClause> where);

    qint64 Count() const;
    // The rows of page `page` (from 0) of `rowsPerPage` rows, in time order.
    QList<QSqlRecord> Page(qint64 page, int rowsPerPage);
    // Hands every row to `sink` in time order; stops when it returns false.
    void ForEach(const std::function<bool(const QSqlRecord&)>& sink) const;

private:
    struct Key {
        QString dateTime;
        qint64 id = 0;
    };

    QSqlDatabase db_;
    std::optional<WhereClause> where_;
    int keyedRowsPerPage_ = 0;
    std::map<qint64, Key> lastKeyOfPage_;
};

}  // namespace dialogs::report
