#include "widgets/meter_panel.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <cstddef>
#include <cstring>
#include <utility>

namespace voltiq {

namespace {

// Aliased one-pixel strokes and unsmoothed text, as a window canvas draws.
void PreparePainter(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
}

QPen Pen(const QColor& c) {
    QPen pen(c);
    pen.setWidth(1);
    pen.setCapStyle(Qt::SquareCap);
    return pen;
}

void Line(QPainter& p, const MeterLine& l) {
    p.drawLine(QPoint(l.from.x, l.from.y), QPoint(l.to.x, l.to.y));
}

// Every pixel a one-pixel line may set, its square caps included.
QRect Bounds(const MeterLine& l) {
    return QRect(QPoint(l.from.x, l.from.y), QPoint(l.to.x, l.to.y))
        .normalized()
        .adjusted(-1, -1, 1, 1);
}

// Text with its top-left corner at `at`, white on an opaque black cell.
void TextOut(QPainter& p, QFont font, MeterPoint at, const QString& text) {
    font.setStyleStrategy(QFont::NoAntialias);
    p.setFont(font);
    p.setPen(Qt::white);
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(Qt::black);
    const QFontMetrics fm(font);
    p.drawText(QRect(at.x, at.y, fm.horizontalAdvance(text) + 1, fm.height()),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    p.setBackgroundMode(Qt::TransparentMode);
}

void UnitLetter(QPainter& p, QFont& font, const MeterDial& dial) {
    font.setBold(true);
    TextOut(p, font, UnitLetterPos(dial), dial.unit_letter);
}

// The unit letter as the needle writes it on every tick: laid out once per
// font and letter on a transparent cell, then stamped.
QRect StampUnitLetter(QPainter& p, MeterPanel& panel, const MeterDial& dial) {
    QFont& font = panel.CanvasFont();
    font.setBold(true);
    MeterPanel::TextStamp& stamp = panel.CachedUnitLetter();
    if (stamp.image.isNull() || stamp.font != font || stamp.text != dial.unit_letter) {
        QFont face = font;
        face.setStyleStrategy(QFont::NoAntialias);
        const QFontMetrics fm(face);
        stamp.image = QImage(fm.horizontalAdvance(dial.unit_letter) + 1, fm.height(),
                             QImage::Format_ARGB32_Premultiplied);
        stamp.image.fill(Qt::transparent);
        QPainter cell(&stamp.image);
        PreparePainter(cell);
        TextOut(cell, font, MeterPoint{0, 0}, dial.unit_letter);
        stamp.font = font;
        stamp.text = dial.unit_letter;
    }
    const MeterPoint at = UnitLetterPos(dial);
    p.drawImage(at.x, at.y, stamp.image);
    return QRect(QPoint(at.x, at.y), stamp.image.size());
}

// The scale's label face.
void UseLabelFont(QFont& font) {
    font.setFamily(QStringLiteral("Times New Roman"));
    font.setPointSize(7);
    font.setBold(false);
    font.setItalic(false);
}

// Unit letter, ticks and labels on a transparent layer. Nothing is smoothed,
// so every pixel is either untouched or opaque, and stamping the layer onto
// the canvas gives the very pixels that drawing on the canvas would.
QImage LayOutScale(QSize size, QFont font, const MeterDial& dial, const MeterColours& colours,
                   QChar sep) {
    QImage layer(size, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    QPainter p(&layer);
    PreparePainter(p);
    UnitLetter(p, font, dial);
    for (const MeterTick& tick : ScaleTicks(dial)) {
        const QColor& c = tick.zone == TickZone::Normal ? colours.normal
                          : tick.zone == TickZone::Warn ? colours.warn
                                                        : colours.alarm;
        p.setPen(Pen(c));
        Line(p, tick.line);
    }
    UseLabelFont(font);
    for (const MeterLabel& label : ScaleLabels(dial, sep)) {
        TextOut(p, font, label.top_left, label.text);
    }
    return layer;
}

}  // namespace

MeterPanel::MeterPanel(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The canvas starts in the scale's label face, so the unit letter is
    // drawn the same way from the first tick on.
    font_ = QFont(QStringLiteral("Times New Roman"), 7);
}

QImage& MeterPanel::Canvas() {
    DrawingCanvas();
    DrewEverywhere();
    return canvas_;
}

QImage& MeterPanel::DrawingCanvas() {
    // A hidden surface gets its resize event only when shown; draw on the
    // size it has now.
    if (canvas_.size() != size()) {
        canvas_ = QImage(size(), QImage::Format_RGB32);
        canvas_.fill(Qt::black);
        DrewEverywhere();
    }
    return canvas_;
}

void MeterPanel::Drew(const QRect& bounds, bool overScale) {
    const QRect r = bounds & canvas_.rect();
    touched_ |= r;
    if (overScale) {
        overdrawn_ |= r;
    }
}

void MeterPanel::DrewEverywhere() {
    Drew(canvas_.rect());
}

QRect MeterPanel::TakeOverdrawn() {
    return std::exchange(overdrawn_, QRect());
}

void MeterPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    DrawingCanvas();
}

void MeterPanel::CanvasDrawn() {
    if (check_pending_) {
        return;
    }
    check_pending_ = true;
    QTimer::singleShot(0, this, &MeterPanel::ShowIfChanged);
}

// Compares only the part drawn on since the last check, and repaints only
// the rows that differ.
void MeterPanel::ShowIfChanged() {
    check_pending_ = false;
    const QRect r = std::exchange(touched_, QRect());
    if (shown_.size() != canvas_.size()) {
        shown_ = canvas_.copy();
        update();
        return;
    }
    if (r.isEmpty()) {
        return;
    }
    const std::size_t pixelBytes = std::size_t(canvas_.depth() / 8);
    const std::size_t offset = std::size_t(r.left()) * pixelBytes;
    const std::size_t bytes = std::size_t(r.width()) * pixelBytes;
    int first = -1;
    int last = -1;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const uchar* now = canvas_.constScanLine(y) + offset;
        uchar* was = shown_.scanLine(y) + offset;
        if (std::memcmp(now, was, bytes) != 0) {
            std::memcpy(was, now, bytes);
            first = first < 0 ? y : first;
            last = y;
        }
    }
    if (first >= 0) {
        update(QRect(r.left(), first, r.width(), last - first + 1));
    }
}

void MeterPanel::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.drawImage(event->rect(), DrawingCanvas(), event->rect());
}

void DrawMeterScaleOn(MeterPanel& panel, const MeterDial& dial, const MeterColours& colours,
                      QChar sep) {
    QImage& canvas = panel.DrawingCanvas();
    if (canvas.isNull()) {
        return;
    }
    QFont letter = panel.CanvasFont();
    letter.setBold(true);
    const MeterPanel::ScaleKey key{
        canvas.size(), dial.max_value,        dial.unit_letter,    dial.start_angle,     dial.span,
        dial.Step(),   colours.normal.rgba(), colours.warn.rgba(), colours.alarm.rgba(), sep,
        letter};
    MeterPanel::ScaleLayer& layer = panel.CachedScale();
    QRect stamp = panel.TakeOverdrawn();
    if (layer.key != key) {
        layer.image = LayOutScale(canvas.size(), letter, dial, colours, sep);
        layer.key = key;
        panel.CountScaleLayout();
        stamp = canvas.rect();
    }
    // Elsewhere the canvas still holds this very layer's pixels.
    if (!stamp.isEmpty()) {
        QPainter p(&canvas);
        p.drawImage(stamp.topLeft(), layer.image, stamp);
        panel.Drew(stamp, false);
    }
    // The canvas ends in the label face, as if the labels had been drawn on it.
    UseLabelFont(panel.CanvasFont());
    panel.CanvasDrawn();
}

void DrawMeterNeedleOn(MeterPanel& panel, const MeterDial& dial, const QColor& colour,
                       double value) {
    if (panel.DrawingCanvas().isNull()) {
        return;
    }
    const std::optional<MeterLine> needle = NeedleLine(dial, value);
    if (!needle) {
        return;
    }
    QPainter p(&panel.DrawingCanvas());
    PreparePainter(p);
    p.setPen(Pen(colour));
    Line(p, *needle);
    panel.Drew(Bounds(*needle));
    panel.Drew(StampUnitLetter(p, panel, dial));
    // A one-pixel horizontal line with square caps covers exactly the span of
    // its end points: filled, the same pixels cost a fraction of a stroke.
    const MeterLine base = BaseLine(panel.width(), panel.height());
    const QRect baseRow =
        QRect(QPoint(base.from.x, base.from.y), QPoint(base.to.x, base.to.y)).normalized();
    p.fillRect(baseRow, Qt::white);
    panel.Drew(baseRow);
    panel.CanvasDrawn();
}

void ResetMeterSurface(MeterPanel& panel) {
    QImage& c = panel.DrawingCanvas();
    if (c.isNull()) {
        return;
    }
    QPainter p(&c);
    // Canvas rectangles exclude their right and bottom edges.
    const QRect cleared(QPoint(2, 2), QPoint(c.width() - 3, c.height() - 2));
    p.fillRect(cleared, Qt::black);
    panel.Drew(cleared);
    panel.CanvasDrawn();
}

}  // namespace voltiq
