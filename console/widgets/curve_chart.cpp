#include "widgets/curve_chart.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace voltiq {

namespace {
constexpr int kTitleHeight = 16;
constexpr int kAxisWidth = 34;
constexpr int kBottom = 14;
constexpr int kMaxAxisIntervals = 6;
}  // namespace

CurveChart::CurveChart(const QString& title, QWidget* parent) : QWidget(parent), title_(title) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    points_.reserve(kPoints);
}

void CurveChart::SetAxis(double min, double max) {
    if (min == min_ && max == max_) {
        return;
    }
    min_ = min;
    max_ = max;
    frame_ = QPixmap();
    update();
}

void CurveChart::SetDecimalSep(QChar sep) {
    if (sep == sep_) {
        return;
    }
    sep_ = sep;
    frame_ = QPixmap();
    update();
}

void CurveChart::SetPoints(const double* values, int count) {
    const int n = std::clamp(count, 0, kPoints);
    // The display timer hands over the whole history on every tick; an idle
    // link leaves it unchanged and the curve needs no repaint.
    if (static_cast<int>(points_.size()) == n && std::equal(values, values + n, points_.begin())) {
        return;
    }
    points_.assign(values, values + n);
    update();
}

void CurveChart::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        frame_ = QPixmap();
    }
}

QRect CurveChart::PlotRect() const {
    return QRect(kAxisWidth, kTitleHeight, std::max(1, width() - kAxisWidth - 6),
                 std::max(1, height() - kTitleHeight - kBottom));
}

void CurveChart::DrawFrame() {
    const qreal dpr = devicePixelRatioF();
    frame_ = QPixmap(size() * dpr);
    frame_.setDevicePixelRatio(dpr);
    ++frame_draws_;
    QPainter p(&frame_);
    p.fillRect(rect(), Qt::black);
    const QRect plot = PlotRect();
    QFont small = font();
    small.setPointSize(7);
    p.setFont(small);
    p.setPen(QColor(0xc0, 0xc0, 0xc0));
    p.drawText(QRect(0, 0, width(), kTitleHeight), Qt::AlignCenter, title_);

    // Value axis: labels at round values, with faint grid lines.
    const double span = max_ - min_;
    for (const double v : AxisTicks(min_, max_, kMaxAxisIntervals)) {
        const int y =
            plot.bottom() - static_cast<int>(std::lround((plot.height() - 1) * (v - min_) / span));
        p.setPen(QColor(0x30, 0x30, 0x30));
        p.drawLine(plot.left(), y, plot.right(), y);
        p.setPen(QColor(0xc0, 0xc0, 0xc0));
        p.drawText(QRect(0, y - 6, kAxisWidth - 3, 12), Qt::AlignRight | Qt::AlignVCenter,
                   AxisLabel(v, sep_));
    }
    p.drawText(QRect(plot.left(), plot.bottom() + 1, plot.width(), kBottom - 1),
               Qt::AlignLeft | Qt::AlignTop, QStringLiteral("1"));
    p.drawText(QRect(plot.left(), plot.bottom() + 1, plot.width(), kBottom - 1),
               Qt::AlignRight | Qt::AlignTop, QString::number(kPoints));
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawRect(plot.adjusted(0, 0, -1, -1));
}

void CurveChart::paintEvent(QPaintEvent*) {
    if (frame_.isNull() || frame_.deviceIndependentSize() != QSizeF(size()) ||
        frame_.devicePixelRatio() != devicePixelRatioF()) {
        DrawFrame();
    }
    QPainter p(this);
    p.drawPixmap(0, 0, frame_);
    const QRect plot = PlotRect();
    const double span = max_ - min_;
    if (points_.empty() || span == 0) {
        return;
    }
    p.setClipRect(plot);
    QPainterPath path;
    for (size_t i = 0; i < points_.size(); ++i) {
        const double x =
            plot.left() + (plot.width() - 1) * (static_cast<double>(i) / (kPoints - 1));
        double y = plot.bottom() - (plot.height() - 1) * ((points_[i] - min_) / span);
        // Off-scale readings run along the edge instead of far outside it.
        y = std::isnan(y) ? plot.bottom() + 2.0
                          : std::clamp(y, plot.top() - 2.0, plot.bottom() + 2.0);
        if (i == 0) {
            path.moveTo(x, y);
        } else {
            path.lineTo(x, y);
        }
    }
    p.setPen(QPen(SeriesColour(), 1));
    p.drawPath(path);
}

}  // namespace voltiq
