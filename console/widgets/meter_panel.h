// The drawing surface of one analog meter and the strokes that draw on it.
// Like a window canvas, what is drawn stays until it is drawn over: a needle
// is erased by drawing it again in black, and the canvas keeps its font
// between calls.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QWidget>

#include "logic/meter_geometry.h"

namespace voltiq {

class MeterPanel : public QWidget {
    Q_OBJECT

public:
    explicit MeterPanel(QWidget* parent = nullptr);

    // The canvas, one pixel per pixel of the surface; black when (re)sized.
    QImage& Canvas();
    const QImage& Canvas() const { return canvas_; }
    // The canvas's current font, kept from one drawing call to the next.
    QFont& CanvasFont() { return font_; }

    QSize sizeHint() const override { return canvas_.size(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage canvas_;
    QFont font_;
};

struct MeterColours {
    QColor normal = QColor(0x00, 0x80, 0x00);
    QColor warn = Qt::yellow;
    QColor alarm = Qt::red;
};

// Unit letter, 46 ticks in three colour zones and the ten labels.
void DrawMeterScaleOn(MeterPanel& panel, const MeterDial& dial, const MeterColours& colours,
                      QChar sep);
// The needle for `value` in `colour`, then the unit letter and the base line.
// Nothing is drawn for a dial without a usable step.
void DrawMeterNeedleOn(MeterPanel& panel, const MeterDial& dial, const QColor& colour,
                       double value);
// Blacks out the surface except a 2-pixel margin at the sides and top and
// the bottom row, where the base line stays.
void ResetMeterSurface(MeterPanel& panel);

}  // namespace voltiq
