#include "widgets/curve_chart.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <array>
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
    const QRect changed = ChangedArea(values, n);
    points_.assign(values, values + n);
    if (!changed.isEmpty()) {
        update(changed);
    }
}

QPointF CurveChart::PointAt(const QRect& plot, int index, double value) const {
    const double x =
        plot.left() + (plot.width() - 1) * (static_cast<double>(index) / (kPoints - 1));
    double y = plot.bottom() - (plot.height() - 1) * ((value - min_) / (max_ - min_));
    // Off-scale readings run along the edge instead of far outside it.
    y = std::isnan(y) ? plot.bottom() + 2.0 : std::clamp(y, plot.top() - 2.0, plot.bottom() + 2.0);
    return {x, y};
}

QRect CurveChart::ChangedArea(const double* values, int count) const {
    const QRect plot = PlotRect();
    if (max_ == min_) {
        return {};  // nothing is drawn before or after
    }
    if (count != static_cast<int>(points_.size())) {
        return plot;
    }
    // Segment i joins points i and i + 1; it is drawn anew where either end
    // moved, and the pixels it covered before or covers now lie within the
    // box of its old and new ends, widened for the pen's width and caps.
    constexpr int kPenMargin = 2;
    bool any = false;
    double left = 0, right = 0, top = 0, bottom = 0;
    std::array<QPointF, kPoints> before;
    std::array<QPointF, kPoints> after;
    for (int i = 0; i < count; ++i) {
        before[static_cast<size_t>(i)] = PointAt(plot, i, points_[static_cast<size_t>(i)]);
        after[static_cast<size_t>(i)] = PointAt(plot, i, values[i]);
    }
    for (size_t i = 0; i + 1 < static_cast<size_t>(count); ++i) {
        const QPointF& oldA = before[i];
        const QPointF& oldB = before[i + 1];
        const QPointF& newA = after[i];
        const QPointF& newB = after[i + 1];
        // Exact comparison: a shift below the fuzzy tolerance may still
        // move a pixel.
        const auto same = [](const QPointF& a, const QPointF& b) {
            return a.x() == b.x() && a.y() == b.y();
        };
        if (same(oldA, newA) && same(oldB, newB)) {
            continue;
        }
        const double low = std::min({oldA.y(), oldB.y(), newA.y(), newB.y()});
        const double high = std::max({oldA.y(), oldB.y(), newA.y(), newB.y()});
        left = any ? std::min(left, oldA.x()) : oldA.x();
        right = any ? std::max(right, oldB.x()) : oldB.x();
        top = any ? std::min(top, low) : low;
        bottom = any ? std::max(bottom, high) : high;
        any = true;
    }
    if (!any) {
        return {};
    }
    const QRect pixels(QPoint(static_cast<int>(std::floor(left)) - kPenMargin,
                              static_cast<int>(std::floor(top)) - kPenMargin),
                       QPoint(static_cast<int>(std::ceil(right)) + kPenMargin,
                              static_cast<int>(std::ceil(bottom)) + kPenMargin));
    return pixels & plot;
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

void CurveChart::paintEvent(QPaintEvent* event) {
    const qreal dpr = devicePixelRatioF();
    if (frame_.isNull() || frame_.deviceIndependentSize() != QSizeF(size()) ||
        frame_.devicePixelRatio() != dpr) {
        DrawFrame();
    }
    // Only the part asked for is copied and drawn: a new reading repaints a
    // strip of the plot, not the whole chart.
    const QRect area = event->rect();
    QPainter p(this);
    p.drawPixmap(area, frame_,
                 QRectF(area.x() * dpr, area.y() * dpr, area.width() * dpr, area.height() * dpr));
    const QRect plot = PlotRect();
    if (points_.empty() || max_ == min_ || !area.intersects(plot)) {
        return;
    }
    p.setClipRect(plot & area);
    // Only the segments that reach into the area are stroked; the line is cut
    // a few pixels outside it, so its cut ends (and their caps) fall outside.
    constexpr double kCutOutside = 3;
    const int count = static_cast<int>(points_.size());
    int first = 0;
    while (first + 1 < count && PointAt(plot, first + 1, 0).x() <= area.left() - kCutOutside) {
        ++first;
    }
    int last = count - 1;
    while (last - 1 > first && PointAt(plot, last - 1, 0).x() >= area.right() + kCutOutside) {
        --last;
    }
    std::array<QPointF, kPoints> line;
    for (int i = first; i <= last; ++i) {
        line[static_cast<size_t>(i - first)] = PointAt(plot, i, points_[static_cast<size_t>(i)]);
    }
    p.setPen(QPen(SeriesColour(), 1));
    p.drawPolyline(line.data(), last - first + 1);
}

}  // namespace voltiq
