#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>
#include <limits>
#include <vector>

#include "widgets/curve_chart.h"
#include "widgets/knob_wheel.h"
#include "widgets/led_panel.h"

namespace voltiq {
namespace {

void Click(QWidget& w, Qt::MouseButton button) {
    const QPointF at(w.width() / 2.0, w.height() / 2.0);
    const QPointF global = w.mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, button, button, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, button, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &press);
    QCoreApplication::sendEvent(&w, &release);
}

TEST(KnobWheel, ReleaseOfAnyButtonCounts) {
    KnobWheel knob;
    knob.resize(80, 80);
    knob.setRange(0, 360);
    int up = 0;
    QObject::connect(&knob, &KnobWheel::mouseUp, [&] { ++up; });
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        Click(knob, b);
    }
    EXPECT_EQ(up, 3);
    // A release without a press on the knob is not one.
    QMouseEvent stray(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::RightButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&knob, &stray);
    EXPECT_EQ(up, 3);
}

TEST(KnobWheel, SilentRangeAndPosition) {
    KnobWheel knob;
    knob.setRange(0, 360);
    knob.setValue(300);
    int changed = 0;
    QObject::connect(&knob, &QDial::valueChanged, [&] { ++changed; });
    knob.SetRangeSilently(0, 180);
    EXPECT_EQ(knob.value(), 180);
    knob.SetPositionSilently(20);
    EXPECT_EQ(knob.value(), 20);
    EXPECT_EQ(changed, 0);
    knob.setValue(20);  // the same position reports nothing either
    EXPECT_EQ(changed, 0);
    knob.setValue(21);
    EXPECT_EQ(changed, 1);
}

TEST(LedPanel, ShowsThreeCellsAndOverflow) {
    LedPanel led;
    LedPanel frac;
    const struct {
        std::int64_t milli;
        const char* whole;
        const char* thousandths;
    } cases[] = {{0, "0", "000"},     {5, "0", "005"},     {999999, "999", "999"},
                 {1000000, "OL", ""}, {-500, "-0", "500"}, {-99999, "-99", "999"},
                 {-100000, "OL", ""}, {12345, "12", "345"}};
    for (const auto& c : cases) {
        ShowThousandths(&led, &frac, c.milli);
        EXPECT_EQ(led.Text(), QString::fromLatin1(c.whole)) << c.milli;
        EXPECT_EQ(frac.Text(), QString::fromLatin1(c.thousandths)) << c.milli;
    }
    led.SetText(QStringLiteral("1234"));  // a longer text shows its last three
    EXPECT_EQ(led.Text(), QStringLiteral("234"));
    led.resize(54, 30);
    led.SetText(QStringLiteral("8"));
    const QImage img = led.grab().toImage();
    // The right cell lights, the left one shows only dark segments.
    int lit_left = 0, lit_right = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            if (qRed(img.pixel(x, y)) > 0xC0) {
                (x < 18 ? lit_left : lit_right) += 1;
            }
        }
    }
    EXPECT_EQ(lit_left, 0);
    EXPECT_GT(lit_right, 20);
}

TEST(CurveChart, RedLineOnBlackWithinTheAxis) {
    CurveChart chart(QStringLiteral("Voltage Curve"));
    chart.resize(300, 160);
    chart.SetAxis(-1, 80);
    double values[CurveChart::kPoints];
    for (int i = 0; i < CurveChart::kPoints; ++i) {
        values[i] = i < 50 ? 0.0 : 39.5;
    }
    chart.SetPoints(values, CurveChart::kPoints);
    const QImage img = chart.grab().toImage();
    const QRect plot = chart.PlotRect();
    const int x_late = plot.left() + plot.width() * 3 / 4;
    const int y_mid = plot.bottom() - (plot.height() - 1) / 2;
    bool red_near_mid = false;
    for (int y = y_mid - 3; y <= y_mid + 3; ++y) {
        red_near_mid |= (img.pixel(x_late, y) & 0xFFFFFF) == 0xFF0000;
    }
    EXPECT_TRUE(red_near_mid);
    EXPECT_EQ(img.pixel(plot.left() + 5, plot.top() + 5) & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(chart.Title(), QStringLiteral("Voltage Curve"));
}

// New readings redraw the series over the kept frame; a new axis (a supply
// change) draws the frame again, with its new labels.
TEST(CurveChart, FrameIsDrawnAgainOnlyForANewAxis) {
    CurveChart chart(QStringLiteral("Current Curve"));
    chart.resize(300, 160);
    chart.SetAxis(-0.1, 5);
    double values[CurveChart::kPoints] = {};
    const QImage empty = chart.grab().toImage();
    for (double v : {1.0, 2.0, 3.0}) {
        values[CurveChart::kPoints - 1] = v;
        chart.SetPoints(values, CurveChart::kPoints);
        chart.grab();
    }
    EXPECT_EQ(chart.FrameDraws(), 1);
    chart.SetAxis(-0.1, 3);
    const QImage rescaled = chart.grab().toImage();
    EXPECT_EQ(chart.FrameDraws(), 2);
    const QRect axis(0, chart.PlotRect().top(), chart.PlotRect().left(), chart.PlotRect().height());
    EXPECT_NE(rescaled.copy(axis), empty.copy(axis));
}

// Keeps the region of every paint a widget gets.
class PaintRegions : public QObject {
public:
    QRegion taken;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            taken += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
};

// A new reading repaints only where the line moved. The chart is painted
// into one image through the regions it asked for, as the window system's
// copy of it is; after every step that image must hold the very pixels of a
// whole repaint, and a single new reading on a steady line must ask for a
// strip at the plot's right end only.
TEST(CurveChart, ANewReadingRepaintsOnlyWhereTheLineMoved) {
    CurveChart chart(QStringLiteral("Voltage Curve"));
    chart.resize(268, 240);
    chart.SetAxis(-1, 40);
    PaintRegions regions;
    chart.installEventFilter(&regions);
    chart.show();
    QCoreApplication::processEvents();
    QImage shown = chart.grab().toImage();

    std::vector<double> history(CurveChart::kPoints, 12.0);
    const auto step = [&](const char* what, bool steadyLineOneNew) {
        SCOPED_TRACE(what);
        regions.taken = QRegion();
        chart.SetPoints(history.data(), CurveChart::kPoints);
        QCoreApplication::processEvents();
        const QRegion asked = regions.taken;  // render and grab paint too
        chart.render(&shown, asked.boundingRect().topLeft(), asked);
        EXPECT_EQ(shown, chart.grab().toImage());
        if (steadyLineOneNew) {
            const QRect plot = chart.PlotRect();
            EXPECT_FALSE(asked.isEmpty());
            EXPECT_GT(asked.boundingRect().left(), plot.left() + plot.width() * 9 / 10);
        }
    };
    const auto shiftIn = [&](double value) {
        history.erase(history.begin());
        history.push_back(value);
    };

    step("a steady line", false);
    shiftIn(13.5);
    step("one new reading on a steady line", true);
    for (int i = 0; i < 30; ++i) {
        shiftIn(12 + 3 * std::sin(i / 3.0));
        step("a moving line shifts", false);
    }
    shiftIn(55);
    step("a reading above the axis", false);
    shiftIn(-7);
    step("a reading below the axis", false);
    shiftIn(std::numeric_limits<double>::quiet_NaN());
    step("no number", false);
    for (int i = 0; i < CurveChart::kPoints; ++i) {
        shiftIn(0);
    }
    step("everything back to zero", false);
    regions.taken = QRegion();
    chart.SetPoints(history.data(), CurveChart::kPoints);
    QCoreApplication::processEvents();
    EXPECT_TRUE(regions.taken.isEmpty()) << "the same readings repaint nothing";
}

}  // namespace
}  // namespace voltiq
