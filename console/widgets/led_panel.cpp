/*
 * Draws a row of seven-segment cells: paintEvent right-justifies the text into the cells,
 * SegmentsOf turns each character into a segment mask, and DrawCell strokes all seven segments lit
 * or dim. ShowThousandths feeds a split reading into two panels.
 */
#include "widgets/led_panel.h"

#include <QPainter>
#include <algorithm>

#include "logic/readout.h"

namespace voltiq {

namespace {

// Segments a..g as bits 0..6.
int SegmentsOf(QChar c) {
    // Lower case maps like upper case; any other character, a blank included, lights no segment.
    switch (c.toUpper().unicode()) {
        case '0':
        case 'O':
            return 0x3F;
        case '1':
            return 0x06;
        case '2':
            return 0x5B;
        case '3':
            return 0x4F;
        case '4':
            return 0x66;
        case '5':
            return 0x6D;
        case '6':
            return 0x7D;
        case '7':
            return 0x07;
        case '8':
            return 0x7F;
        case '9':
            return 0x6F;
        case '-':
            return 0x40;
        case 'L':
            return 0x38;
        case 'E':
            return 0x79;
        default:
            return 0;
    }
}

void DrawCell(QPainter& p, const QRectF& cell, int segments, const QColor& on, const QColor& off) {
    // Segments sit half a stroke inside the cell so their flat caps stay within it, and each stops
    // a stroke short of corners and middle, leaving gaps between neighbours.
    const double t = std::max(2.0, cell.width() / 6);  // stroke thickness
    const double l = cell.left() + t / 2, r = cell.right() - t / 2;
    const double top = cell.top() + t / 2, bottom = cell.bottom() - t / 2;
    const double mid = (top + bottom) / 2;
    // Indexed by bit: top, upper right, lower right, bottom, lower left, upper left, middle.
    const QLineF lines[7] = {
        {l + t, top, r - t, top},        {r, top + t, r, mid - t / 2},
        {r, mid + t / 2, r, bottom - t}, {l + t, bottom, r - t, bottom},
        {l, mid + t / 2, l, bottom - t}, {l, top + t, l, mid - t / 2},
        {l + t, mid, r - t, mid},
    };
    for (int s = 0; s < 7; ++s) {
        QPen pen((segments >> s) & 1 ? on : off, t, Qt::SolidLine, Qt::FlatCap);
        p.setPen(pen);
        p.drawLine(lines[s]);
    }
}

}  // namespace

LedPanel::LedPanel(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(30, 18);
}

void LedPanel::SetText(const QString& text) {
    // Keeps the last cells, e.g. "-1234" shows "234"; an unchanged result skips the repaint.
    const QString shown = text.right(kCells);
    if (shown != text_) {
        text_ = shown;
        update();
    }
}

void ShowThousandths(QWidget* whole, QWidget* thousandths, std::int64_t milli) {
    const ReadoutTexts t = SplitThousandths(milli);
    // qobject_cast gives null for a null pointer or another widget type, so that target is
    // skipped.
    if (auto* led = qobject_cast<LedPanel*>(whole)) {
        led->SetText(t.whole);
    }
    if (auto* led = qobject_cast<LedPanel*>(thousandths)) {
        led->SetText(t.thousandths);
    }
}

void LedPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0x10, 0x10, 0x10));
    p.setRenderHint(QPainter::Antialiasing, true);
    const QString cells = text_.rightJustified(kCells, QLatin1Char(' '));
    const double w = width() / static_cast<double>(kCells);
    const double pad = std::max(2.0, w / 8);
    for (int i = 0; i < kCells; ++i) {
        // With the 54-pixel hint each cell is 18 wide and pad is max(2, 2.25) = 2.25.
        const QRectF cell(i * w + pad, pad, w - 2 * pad, height() - 2 * pad);
        DrawCell(p, cell, SegmentsOf(cells.at(i)), LitColour(), QColor(0x30, 0x10, 0x10));
    }
}

}  // namespace voltiq
