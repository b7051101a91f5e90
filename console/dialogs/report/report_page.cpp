/*
 * Lays out and paints one report page in millimetres, turning them into device units only as it
 * draws. LayOut takes every band height from font point sizes alone, so rowsPerPage comes out the
 * same for the preview image and for a printer. PaintPage uses that geometry and builds font
 * metrics on the painter's own device. It then draws the title, the caption bar, the rows and the
 * footer from top to bottom, clipped to the margins. PageCount and PageText supply the page total
 * and the footer's page text, which callers hand back in through PageInfo.
 */
#include "dialogs/report/report_page.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <vector>

namespace dialogs::report {

namespace {

// A point is 1/72 inch and an inch is 25.4 mm, so a 12 pt font is about 4.23 mm.
constexpr double kMmPerPoint = 25.4 / 72.0;
constexpr double kLineSpacing = 1.25;
constexpr double kGap = 2.0;  // mm between bands
constexpr double kPad = 1.0;  // mm inside the caption bar and cells

// One line of a font, in mm, from its point size alone: the same on every device.
double LineHeight(const FontSpec& f) {
    // For example, a 10 pt font gives 10 × 1.25 × 0.3528 ≈ 4.41 mm, whatever the device's
    // resolution.
    return f.pointSize * kLineSpacing * kMmPerPoint;
}

QFont FontOf(const FontSpec& f) {
    QFont font(f.family);
    font.setPointSize(f.pointSize);
    font.setBold(f.bold);
    font.setItalic(f.italic);
    return font;
}

// Millimetres to the painter's device units.
class Scale {
public:
    // Device units per millimetre, kept apart for x and y because a device's horizontal and
    // vertical dpi can differ; at 96 dpi one mm is about 3.78 units.
    explicit Scale(const QPaintDevice& d)
        : x_(d.logicalDpiX() / 25.4), y_(d.logicalDpiY() / 25.4) {}
    QRectF Rect(double left, double top, double width, double height) const {
        return {left * x_, top * y_, width * x_, height * y_};
    }
    double X(double mm) const { return mm * x_; }
    double Y(double mm) const { return mm * y_; }

private:
    double x_;
    double y_;
};

// A font with its metrics on the page's device, made once a page.
struct PageFont {
    // `metrics` is built from `font` and so must stay declared after it; the metrics belong to the
    // page's device, so elision widths match what is actually drawn.
    PageFont(const FontSpec& spec, QPaintDevice* device)
        : font(FontOf(spec)), metrics(font, device) {}
    QFont font;
    QFontMetricsF metrics;
};

// Draws `text` in `f`, cut with an ellipsis where it would leave its box.
void DrawText(QPainter& p, const PageFont& f, const QRectF& box, const QString& text,
              Qt::Alignment align) {
    // A run of cells in one font then sets the font only once.
    if (p.font() != f.font) {
        p.setFont(f.font);
    }
    // Text that fits is drawn whole; otherwise elidedText trims its right end and adds an ellipsis
    // within the box's width in device units.
    const QString shown = f.metrics.horizontalAdvance(text) <= box.width()
                              ? text
                              : f.metrics.elidedText(text, Qt::ElideRight, box.width());
    // Vertical centring is always added, so text sits in the middle of its band whatever
    // horizontal alignment the caller asks for.
    p.drawText(box, static_cast<int>(align | Qt::AlignVCenter), shown);
}

}  // namespace

// Worked example on 297 mm paper with 10 mm top and bottom margins, fonts 16/10/9/8 pt: title
// 7.06+2, captions 4.41+2, row 3.97, footer 2+3.53. That leaves a body of about 256.0 mm, and
// floor(256.0/3.97) gives 64 rows a page.
PageGeometry LayOut(const ReportTemplate& t) {
    PageGeometry g;
    g.title = LineHeight(t.titleFont) + kGap;
    g.captions = LineHeight(t.captionFont) + 2 * kPad;
    g.row = LineHeight(t.detailFont);
    for (const ReportColumn& c : t.columns) {
        // The row band is as tall as the tallest of the detail font and every column's font, so a
        // column set in a larger font still fits its line.
        g.row = std::max(g.row, LineHeight(c.font));
    }
    g.footer = kGap + LineHeight(t.footerFont);
    const double body =
        t.paperHeight - t.marginTop - t.marginBottom - g.title - g.captions - g.footer;
    // The result is at least one row even when the fixed bands fill the whole paper.
    g.rowsPerPage = std::max(1, static_cast<int>(std::floor(body / g.row)));
    return g;
}

qint64 PageCount(qint64 rows, int rowsPerPage) {
    // Rounds up: 130 rows at 64 a page gives (130+63)/64 = 3. Zero rows gives 0, which is raised
    // to 1.
    return std::max<qint64>(1, (rows + rowsPerPage - 1) / rowsPerPage);
}

QString PageText(const PageInfo& page) {
    return QStringLiteral("page %1 of %2").arg(page.number).arg(page.count);
}

void PaintPage(QPainter& p, const ReportTemplate& t, const QList<QSqlRecord>& rows,
               const PageInfo& page) {
    // The same millimetre layout maps onto whatever device the painter has, whether the preview's
    // image or a printer.
    const Scale s(*p.device());
    const PageGeometry g = LayOut(t);
    const double left = t.marginLeft;
    const double width = t.paperWidth - t.marginLeft - t.marginRight;
    double y = t.marginTop;
    // save/restore keeps the clip, pen and font changes below from leaking back into the caller's
    // painter.
    p.save();
    // Anything that runs past the margins is cut off, such as columns wider than the printable
    // width.
    p.setClipRect(s.Rect(left, t.marginTop, width, t.paperHeight - t.marginTop - t.marginBottom));

    p.setPen(t.titleColor);
    // The title's box leaves out kGap, so the gap below the title stays blank.
    DrawText(p, PageFont(t.titleFont, p.device()), s.Rect(left, y, width, g.title - kGap), t.title,
             Qt::AlignHCenter);
    y += g.title;

    // The bar spans the full printable width, while each caption sits inside its own column, inset
    // by kPad on both sides.
    p.fillRect(s.Rect(left, y, width, g.captions), t.captionBarColor);
    p.setPen(t.captionTextColor);
    const PageFont captionFont(t.captionFont, p.device());
    double x = left;
    for (const ReportColumn& c : t.columns) {
        DrawText(p, captionFont, s.Rect(x + kPad, y, c.width - 2 * kPad, g.captions), c.caption,
                 Qt::AlignLeft);
        // Columns sit left to right by their widths; any that extend past the right margin are
        // clipped.
        x += c.width;
    }
    y += g.captions;

    p.setPen(Qt::black);
    // One PageFont per column, built once a page and indexed in step with t.columns, rather than
    // once per cell.
    std::vector<PageFont> columnFonts;
    columnFonts.reserve(t.columns.size());
    for (const ReportColumn& c : t.columns) {
        columnFonts.emplace_back(c.font, p.device());
    }
    // Callers hand in at most rowsPerPage rows; this loop itself does not stop at the footer.
    for (const QSqlRecord& row : rows) {
        x = left;
        for (qsizetype i = 0; i < t.columns.size(); ++i) {
            const ReportColumn& c = t.columns[i];
            DrawText(p, columnFonts[i], s.Rect(x + kPad, y, c.width - 2 * kPad, g.row),
                     row.value(c.field).toString(), Qt::AlignLeft);
            x += c.width;
        }
        y += g.row;
    }

    // The footer is anchored to the bottom margin rather than to the last row, so it stays in the
    // same place on a short last page.
    const double footerTop = t.paperHeight - t.marginBottom - g.footer;
    if (t.footerLine) {
        // The rule is 0.3 mm wide in device units and runs through the middle of the gap above the
        // footer text.
        p.setPen(QPen(Qt::black, s.Y(0.3)));
        p.drawLine(QPointF(s.X(left), s.Y(footerTop + kGap / 2)),
                   QPointF(s.X(left + width), s.Y(footerTop + kGap / 2)));
    }
    p.setPen(Qt::black);
    const PageFont footerFont(t.footerFont, p.device());
    // The printed time (left-aligned) and the page text (centred) share this one line box, so both
    // can appear together.
    const QRectF line = s.Rect(left, footerTop + kGap, width, g.footer - kGap);
    if (t.footerPrintedAt) {
        DrawText(p, footerFont, line, page.printedAt, Qt::AlignLeft);
    }
    if (t.footerPageNumbers) {
        DrawText(p, footerFont, line, PageText(page), Qt::AlignHCenter);
    }
    p.restore();
}

}  // namespace dialogs::report
