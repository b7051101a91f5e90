// One page of the measurement report, laid out from its template and drawn
// with a painter on any device (the preview's image, a printer, a PDF): the
// title, the caption bar, one line a row, the footer. No widgets.
#pragma once

#include <QList>
#include <QSqlRecord>
#include <QString>

#include "dialogs/report/report_template.h"

class QPainter;

namespace dialogs::report {

// Heights of the page's bands, in mm, and how many rows a page holds.
struct PageGeometry {
    double title = 0;
    double captions = 0;
    double row = 0;
    double footer = 0;
    int rowsPerPage = 1;
};
PageGeometry LayOut(const ReportTemplate& t);

// Pages for `rows` rows, at least one (an empty report still has its page).
qint64 PageCount(qint64 rows, int rowsPerPage);

struct PageInfo {
    qint64 number = 1;  // from 1
    qint64 count = 1;
    QString printedAt;
};

// "page n of m".
QString PageText(const PageInfo& page);

// Draws the page on `painter`, whose device's origin is the paper's corner.
void PaintPage(QPainter& painter, const ReportTemplate& t, const QList<QSqlRecord>& rows,
               const PageInfo& page);

}  // namespace dialogs::report
