// The drawing surface of one analog meter and the strokes that draw on it.
// Like a window canvas, what is drawn stays until it is drawn over: a needle
// is erased by drawing it again in black, and the canvas keeps its font
// between calls.
//
// The display timer redraws every scale on every tick, so the scale is laid
// out once into a transparent layer and stamped onto the canvas after that,
// and only where something was drawn over it since the last stamp; the
// widget repaints only the part of the canvas a tick left different from
// what it last showed.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QWidget>
#include <optional>

#include "logic/meter_geometry.h"

namespace voltiq {

class MeterPanel : public QWidget {
    Q_OBJECT

public:
    explicit MeterPanel(QWidget* parent = nullptr);

    // The canvas, one pixel per pixel of the surface; black when (re)sized.
    // Drawing through this accessor may touch any pixel: the next scale is
    // stamped whole and the next check looks at the whole canvas.
    QImage& Canvas();
    const QImage& Canvas() const { return canvas_; }
    // The canvas's current font, kept from one drawing call to the next.
    QFont& CanvasFont() { return font_; }

    QSize sizeHint() const override { return canvas_.size(); }

    // Call after drawing on the canvas: schedules one repaint for the turn of
    // the event loop, and only if the canvas then differs from what is shown.
    void CanvasDrawn();

    // For the strokes below: the canvas, and the bounds of what a stroke drew
    // on it. Drawn over the scale unless the stroke only restored the scale.
    QImage& DrawingCanvas();
    void Drew(const QRect& bounds, bool overScale = true);
    // The part of the canvas the scale must be stamped on again (all of it
    // after a resize or an unknown drawing), which the stamp then clears.
    QRect TakeOverdrawn();

    // What a scale layer was laid out for: a change of any of these (a new
    // supply's maximum, a resize) lays it out anew.
    struct ScaleKey {
        QSize size;
        int max_value = 0;
        QString unit_letter;
        int start_angle = 0;
        int span = 0;
        double step = 0;
        QRgb normal = 0, warn = 0, alarm = 0;
        QChar sep;
        QFont letter_font;
        friend bool operator==(const ScaleKey&, const ScaleKey&) = default;
    };
    struct ScaleLayer {
        QImage image;
        std::optional<ScaleKey> key;
    };
    ScaleLayer& CachedScale() { return scale_; }
    // The unit letter last laid out, with the font and text it shows.
    struct TextStamp {
        QImage image;
        QFont font;
        QString text;
    };
    TextStamp& CachedUnitLetter() { return letter_; }
    // How often the scale layer was laid out; a redraw of an unchanged scale
    // reuses the layer.
    int ScaleLayouts() const { return scale_layouts_; }
    void CountScaleLayout() { ++scale_layouts_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowIfChanged();

    void DrewEverywhere();

    QImage canvas_;
    QImage shown_;
    // Bounds of the strokes since the last stamp, and since the last check.
    QRect overdrawn_;
    QRect touched_;
    QFont font_;
    ScaleLayer scale_;
    TextStamp letter_;
    int scale_layouts_ = 0;
    bool check_pending_ = false;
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
