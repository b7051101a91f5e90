// A scrolling curve of the last 100 readings: one red line on black, a
// title, a manual value axis and x from 1 to 100. No legend.
#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>
#include <vector>

#include "logic/scale_texts.h"

namespace voltiq {

class CurveChart : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPoints = 100;

    explicit CurveChart(const QString& title, QWidget* parent = nullptr);

    const QString& Title() const { return title_; }
    // The value axis runs from `min` at the bottom to `max` at the top.
    void SetAxis(double min, double max);
    double AxisMin() const { return min_; }
    double AxisMax() const { return max_; }
    // The decimal separator of the axis labels.
    void SetDecimalSep(QChar sep);
    // Replaces the series: point i is drawn at x = i + 1. Only the part of
    // the plot where the line moved is repainted: the segments that changed,
    // old and new, with a margin for the pen.
    void SetPoints(const double* values, int count);
    const std::vector<double>& Points() const { return points_; }

    // The rectangle the series is drawn in.
    QRect PlotRect() const;
    static QColor SeriesColour() { return Qt::red; }

    QSize sizeHint() const override { return {300, 160}; }

    // How often the frame (title, axis, grid) was drawn; the series alone is
    // redrawn over the kept frame.
    int FrameDraws() const { return frame_draws_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void DrawFrame();
    // Where point i stands in the plot (off-scale readings on the edge).
    QPointF PointAt(const QRect& plot, int index, double value) const;
    // The part of the plot that the line covers before or after `values`
    // replace the points.
    QRect ChangedArea(const double* values, int count) const;

    QPixmap frame_;
    int frame_draws_ = 0;
    QString title_;
    double min_ = 0;
    double max_ = 1;
    QChar sep_ = QLatin1Char('.');
    std::vector<double> points_;
};

}  // namespace voltiq
