/*
 * Prints a model as a boxed table, page by page, with the header row repeated at the top of each
 * page. ColumnWidths sizes each column from the header and the first 50 rows, and scales the
 * widths down to fit the page when needed. PrintGrid then draws one row at a time with DrawRow. It
 * asks the model for more rows whenever it runs out, so a lazily filled model prints in full.
 */
#include "dialogs/users/event_grid_printer.h"

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QMarginsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QVector>
#include <algorithm>

namespace dialogs::users {

namespace {

// Column widths in proportion to the longest text seen in the header and
// the first rows, so one long event text does not squeeze the others.
QVector<int> ColumnWidths(const QAbstractItemModel& model, const QFontMetrics& metrics,
                          int pageWidth) {
    const int columns = model.columnCount();
    QVector<int> widths(columns, 0);
    // Only the first 50 rows are measured, so the cost stays bounded for a long model.
    const int sample = std::min(model.rowCount(), 50);
    for (int c = 0; c < columns; ++c) {
        int widest = metrics.horizontalAdvance(model.headerData(c, Qt::Horizontal).toString());
        for (int r = 0; r < sample; ++r) {
            widest =
                std::max(widest, metrics.horizontalAdvance(model.index(r, c).data().toString()));
        }
        // Two average character widths are added as padding for the 4-pixel insets DrawRow uses on
        // each side.
        widths[c] = widest + metrics.averageCharWidth() * 2;
    }
    int total = 0;
    for (int w : widths) {
        total += w;
    }
    // Integer division rounds down, so the scaled widths never add up to more than pageWidth.
    // Example: widths 900, 1200 and 900 total 3000 on a 2000-wide page and become 600, 800 and
    // 600.
    if (total > pageWidth && total > 0) {
        for (int& w : widths) {
            w = w * pageWidth / total;
        }
    }
    return widths;
}

void DrawRow(QPainter& painter, const QVector<int>& widths, int top, int height,
             const QStringList& texts) {
    int left = 0;
    for (int c = 0; c < widths.size(); ++c) {
        const QRect cell(left, top, widths[c], height);
        painter.drawRect(cell);
        painter.drawText(cell.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         c < texts.size() ? texts[c] : QString());
        left += widths[c];
    }
}

}  // namespace

bool PrintGrid(QAbstractItemModel& model, QPrinter& printer) {
    printer.setPageMargins(QMarginsF(2, 2, 2, 2), QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(&printer)) {
        return false;
    }
    const QFontMetrics metrics(painter.font(), &printer);
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const int rowHeight = metrics.height() * 3 / 2;
    // One pixel less than the page width keeps the right-hand border of the last cell inside the
    // printable area.
    const QVector<int> widths = ColumnWidths(model, metrics, page.width() - 1);
    QStringList header;
    for (int c = 0; c < model.columnCount(); ++c) {
        header << model.headerData(c, Qt::Horizontal).toString();
    }
    int top = 0;
    DrawRow(painter, widths, top, rowHeight, header);
    top += rowHeight;
    // When the known rows run out, the loop asks the model for more. It stops when the model has
    // nothing left to fetch, or when a fetch adds no rows, which guards against looping forever.
    for (int r = 0;; ++r) {
        if (r >= model.rowCount()) {
            if (!model.canFetchMore({})) {
                break;
            }
            model.fetchMore({});
            if (r >= model.rowCount()) {
                break;
            }
        }
        // A row that would cross the bottom edge starts a new page, which begins with the header
        // again.
        if (top + rowHeight > page.height()) {
            printer.newPage();
            top = 0;
            DrawRow(painter, widths, top, rowHeight, header);
            top += rowHeight;
        }
        QStringList texts;
        for (int c = 0; c < model.columnCount(); ++c) {
            texts << model.index(r, c).data().toString();
        }
        DrawRow(painter, widths, top, rowHeight, texts);
        top += rowHeight;
    }
    return painter.end();
}

}  // namespace dialogs::users
