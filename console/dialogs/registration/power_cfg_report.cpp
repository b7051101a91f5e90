/*
 * Draws the supply list onto a printer page by page, with every measure in points from the top
 * left of the printable area. SetUpReportPrinter sets Letter portrait paper with equal margins in
 * millimetres. PrintPowerCfgReport then scales the painter from device dots to points and works
 * out how many rows fit between the caption bar and the footer. On each page it repeats the title,
 * the caption bar, that page's boxed rows and the footer. The column table gives each column a
 * share of the width, and both the captions and the rows use it, so they line up.
 */
#include "dialogs/registration/power_cfg_report.h"

#include <QFont>
#include <QLocale>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <algorithm>
#include <array>

namespace dialogs::registration {

namespace {

// Everything below is laid out in points (1/72 inch) from the top left of
// the printable area.
constexpr double kMarginMm = 6.35;
constexpr double kTitleHeight = 34;
constexpr double kBarHeight = 18;
constexpr double kRowHeight = 18;
constexpr double kFooterHeight = 20;
constexpr double kCellPad = 4;

struct Column {
    const char* caption;
    double share;  // of the page width
};
// The shares add up to 1.00 (0.30 + 0.10 + 0.12 + 3 × 0.16), so the last column ends at the right
// edge of the printable area.
constexpr std::array<Column, 6> kColumns = {{
    {"PowerName", 0.30},
    {"ID", 0.10},
    {"Address", 0.12},
    {"Voltage", 0.16},
    {"Current", 0.16},
    {"Power", 0.16},
}};

// setPixelSize gives the size in painter units, and the painter is scaled to points. At 300 dpi
// the scale is about 4.17, so a size of 10 draws a 10-point font.
QFont ReportFont(int points, bool bold, bool italic = false) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(points);  // the painter is scaled to points
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

// Gives the texts in column order. The three readings use the current locale with up to 15
// significant digits, so the decimal separator follows the locale.
std::array<QString, 6> Cells(const TPowerCfgRow& row) {
    const QLocale locale;
    return {row.PowerName.str(),
            QString::number(row.ID),
            QString::number(row.PowerAdd),
            locale.toString(row.VolCfg, 'g', 15),
            locale.toString(row.CurUp, 'g', 15),
            locale.toString(row.PowerUp, 'g', 15)};
}

// Cells run left to right, and each takes its share of `width`. The text is inset 4 points on both
// sides and vertically centred in the 18-point row.
void DrawCells(QPainter& painter, double top, double width, const std::array<QString, 6>& texts,
               bool boxed) {
    double left = 0;
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
        const QRectF cell(left, top, width * kColumns[c].share, kRowHeight);
        // The caption bar passes false: its cells sit unboxed on the black fill.
        if (boxed) {
            painter.drawRect(cell);
        }
        painter.drawText(cell.adjusted(kCellPad, 0, -kCellPad, 0),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, texts[c]);
        left += cell.width();
    }
}

}  // namespace

void SetUpReportPrinter(QPrinter& printer) {
    printer.setDocName(QStringLiteral("Report"));
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                      QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                                      QPageLayout::Millimeter));
}

void PrintPowerCfgReport(QPrinter& printer, const std::vector<TPowerCfgRow>& rows,
                         const QDateTime& printedAt) {
    QPainter painter;
    if (!painter.begin(&printer)) {
        return;
    }
    // Converts device dots to points. At a resolution of 600 dpi the scale is 8.33, so one painter
    // unit is 1/72 inch.
    const double scale = printer.resolution() / 72.0;
    painter.scale(scale, scale);
    // The paint rectangle in points is the page less its margins. Here that is 612 × 792 minus 18
    // points (6.35 mm) on each side.
    const QRectF area = printer.pageLayout().paintRect(QPageLayout::Point);
    const double width = area.width();
    const double bodyTop = kTitleHeight + kBarHeight;
    const double bodyHeight = area.height() - bodyTop - kFooterHeight;
    // On Letter paper the area is 756 points high, so the body is 756 − 52 − 20 = 684 points,
    // which holds 38 rows. The max keeps at least one row a page on a very small page.
    const auto perPage = static_cast<std::size_t>(std::max(1.0, bodyHeight / kRowHeight));
    // Rounds up: 39 rows at 38 a page give 2 pages. An empty list still prints one page, with its
    // title, captions and footer.
    const std::size_t pages = std::max<std::size_t>(1, (rows.size() + perPage - 1) / perPage);
    // Formatted once, so every page's footer shows the same printing time.
    const QString printed = QLocale().toString(printedAt, QLocale::ShortFormat);

    std::array<QString, 6> captions;
    std::transform(kColumns.begin(), kColumns.end(), captions.begin(),
                   [](const Column& c) { return QString::fromLatin1(c.caption); });

    for (std::size_t page = 0; page < pages; ++page) {
        if (page > 0) {
            // begin() already opened the first page, so a new page is started only before the
            // second and later ones.
            printer.newPage();
        }
        painter.setFont(ReportFont(18, true, true));
        painter.setPen(Qt::blue);
        painter.drawText(QRectF(0, 0, width, kTitleHeight), Qt::AlignCenter, kReportTitle);

        painter.fillRect(QRectF(0, kTitleHeight, width, kBarHeight), Qt::black);
        painter.setFont(ReportFont(10, true));
        painter.setPen(Qt::white);
        DrawCells(painter, kTitleHeight, width, captions, false);

        painter.setFont(ReportFont(10, false));
        painter.setPen(Qt::blue);
        // Page 1 (index 0) takes rows 0..37, and page 2 takes rows 38 up to the end of the list.
        const std::size_t first = page * perPage;
        const std::size_t last = std::min(rows.size(), first + perPage);
        for (std::size_t i = first; i < last; ++i) {
            DrawCells(painter, bodyTop + static_cast<double>(i - first) * kRowHeight, width,
                      Cells(rows[i]), true);
        }

        painter.setPen(Qt::black);
        // The footer is the bottom 20 points of the area. Both texts are drawn into the same
        // rectangle, one aligned left and one centred.
        const QRectF footer(0, area.height() - kFooterHeight, width, kFooterHeight);
        painter.drawText(footer, Qt::AlignLeft | Qt::AlignVCenter, printed);
        painter.drawText(footer, Qt::AlignHCenter | Qt::AlignVCenter,
                         QStringLiteral("Page %1 of %2").arg(page + 1).arg(pages));
    }
    painter.end();
}

}  // namespace dialogs::registration
