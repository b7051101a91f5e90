/*
 * Sets the printer to the template's paper and prints every page in one pass. The row count fixes
 * the page total first. ForEach then streams rows into a buffer of one page, which is painted and
 * cleared each time it fills or the last counted row arrives.
 */
#include "dialogs/report/report_print.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

#include "dialogs/report/report_page.h"

namespace dialogs::report {

void PreparePrinter(QPrinter& printer, const ReportTemplate& t) {
    printer.setDocName(QStringLiteral("Report"));
    // Full page with zero margins puts the device origin at the paper's corner; PaintPage adds the
    // template's margins itself.
    printer.setFullPage(true);
    const QPageSize paper(QSizeF(t.paperWidth, t.paperHeight), QPageSize::Millimeter, QString(),
                          QPageSize::ExactMatch);
    printer.setPageLayout(
        QPageLayout(paper, QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter));
}

qint64 PrintReport(QPrinter& printer, const ReportTemplate& t, ReportRows& rows,
                   const QString& printedAt) {
    const PageGeometry g = LayOut(t);
    // Rows stored while printing (the poll goes on) stay out: the page count is fixed.
    const qint64 total = rows.Count();
    PageInfo page{1, PageCount(total, g.rowsPerPage), printedAt};
    QPainter painter;
    // begin fails when the device cannot be opened; the message names the output file if one is
    // set, otherwise the printer.
    if (!painter.begin(&printer)) {
        const QString target =
            printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
        throw PrintError(QStringLiteral("Cannot print to \"%1\".").arg(target));
    }
    QList<QSqlRecord> pending;
    pending.reserve(g.rowsPerPage);
    const auto flush = [&] {
        // begin already opened the first page, so newPage is called only before the second and
        // later pages.
        if (page.number > 1 && !printer.newPage()) {
            throw PrintError(QStringLiteral("The printer refused a new page."));
        }
        PaintPage(painter, t, pending, page);
        pending.clear();
        ++page.number;
    };
    qint64 seen = 0;
    if (total > 0) {
        rows.ForEach([&](const QSqlRecord& row) {
            pending << row;
            ++seen;
            if (pending.size() == g.rowsPerPage || seen == total) {
                flush();
            }
            // Returning false ends the read once `total` rows are seen, leaving out rows stored
            // after the count.
            return seen < total;
        });
    }
    // With total 0, ForEach is skipped and page.number is still 1, so one empty page prints. The
    // function returns the number of pages flushed.
    if (!pending.isEmpty() || page.number == 1) {
        flush();  // fewer rows than counted, or none: the page still comes out
    }
    painter.end();
    return page.number - 1;
}

}  // namespace dialogs::report
