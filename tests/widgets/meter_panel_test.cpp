#include "widgets/meter_panel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QRegion>
#include <utility>

namespace voltiq {
namespace {

class MeterPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        panel.resize(178, 62);
        dial.max_value = 36;
        dial.unit_letter = QStringLiteral("V");
    }
    QRgb Pixel(int x, int y) const { return panel.Canvas().pixel(x, y) & 0xFFFFFF; }
    QRgb Pixel(MeterPoint p) const { return Pixel(p.x, p.y); }

    MeterPanel panel;
    MeterDial dial;
};

constexpr QRgb kBlack = 0x000000;
constexpr QRgb kWhite = 0xFFFFFF;
constexpr QRgb kGreen = 0x008000;
constexpr QRgb kYellow = 0xFFFF00;
constexpr QRgb kRed = 0xFF0000;

TEST_F(MeterPanelTest, ScaleNeedleAndBaseLine) {
    DrawMeterScaleOn(panel, dial, MeterColours{}, '.');
    const std::vector<MeterTick> ticks = ScaleTicks(dial);
    const struct {
        int tick;
        QRgb colour;
    } probes[] = {{0, kGreen},   {20, kGreen}, {38, kGreen}, {39, kYellow},
                  {41, kYellow}, {42, kRed},   {45, kRed}};
    for (const auto& pr : probes) {
        EXPECT_EQ(Pixel(ticks[pr.tick].line.from), pr.colour) << "tick " << pr.tick;
        EXPECT_EQ(Pixel(ticks[pr.tick].line.to), pr.colour) << "tick " << pr.tick;
    }
    // Only three colours and white text on black: nothing is smoothed.
    for (int y = 0; y < 62; ++y) {
        for (int x = 0; x < 178; ++x) {
            const QRgb c = Pixel(x, y);
            ASSERT_TRUE(c == kBlack || c == kWhite || c == kGreen || c == kYellow || c == kRed)
                << x << "," << y << " " << std::hex << c;
        }
    }
    EXPECT_EQ(Pixel(89, 30), kBlack);
    EXPECT_EQ(Pixel(100, 61), kBlack);

    DrawMeterNeedleOn(panel, dial, Qt::white, 18);  // mid-scale: straight up at x = 89
    for (int y = 27; y < 42; ++y) {
        EXPECT_EQ(Pixel(89, y), kWhite) << y;
    }
    EXPECT_EQ(Pixel(88, 30), kBlack);
    EXPECT_EQ(Pixel(90, 30), kBlack);
    EXPECT_EQ(Pixel(1, 61), kWhite);
    EXPECT_EQ(Pixel(100, 61), kWhite);
    EXPECT_EQ(Pixel(177, 61), kWhite);
    EXPECT_EQ(Pixel(0, 61), kBlack);
    EXPECT_EQ(Pixel(100, 60), kBlack);

    DrawMeterNeedleOn(panel, dial, Qt::black, 18);  // erased by drawing it in black
    EXPECT_EQ(Pixel(89, 30), kBlack);
    EXPECT_EQ(Pixel(100, 61), kWhite);
}

TEST_F(MeterPanelTest, NoNeedleWithoutAStepAndNoWrapBeyondTheScale) {
    dial.max_value = 0;
    const QImage before = panel.Canvas().copy();
    DrawMeterNeedleOn(panel, dial, Qt::white, 5);
    EXPECT_EQ(panel.Canvas(), before);

    // -18 on a 36 V scale would point along the bottom edge; it is held
    // 5 degrees before the start of the scale instead.
    dial.max_value = 36;
    DrawMeterNeedleOn(panel, dial, Qt::white, -18);
    const MeterLine held = *NeedleLine(dial, -18);
    EXPECT_EQ(Pixel(held.from), kWhite);
    EXPECT_EQ(held.from, (MeterPoint{50, 45}));
}

TEST_F(MeterPanelTest, ResetLeavesOnlyTheBottomRow) {
    DrawMeterScaleOn(panel, dial, MeterColours{}, '.');
    DrawMeterNeedleOn(panel, dial, Qt::white, 30);
    ResetMeterSurface(panel);
    int lit_above = 0;
    for (int y = 0; y < 61; ++y) {
        for (int x = 0; x < 178; ++x) {
            lit_above += Pixel(x, y) != kBlack;
        }
    }
    EXPECT_EQ(lit_above, 0);
    EXPECT_EQ(Pixel(100, 61), kWhite);
}

// The display timer draws every scale on every tick; the scale is laid out
// again only when what it shows changes.
TEST_F(MeterPanelTest, ScaleIsLaidOutAgainOnlyWhenItsRangeChanges) {
    DrawMeterScaleOn(panel, dial, MeterColours{}, '.');
    const QImage first = panel.Canvas().copy();
    DrawMeterNeedleOn(panel, dial, Qt::white, 30);
    DrawMeterScaleOn(panel, dial, MeterColours{}, '.');
    EXPECT_EQ(panel.ScaleLayouts(), 1);

    dial.max_value = 30;  // a supply with a smaller limit
    ResetMeterSurface(panel);
    DrawMeterScaleOn(panel, dial, MeterColours{}, '.');
    EXPECT_EQ(panel.ScaleLayouts(), 2);
    EXPECT_NE(panel.Canvas(), first);

    dial.max_value = 36;
    ResetMeterSurface(panel);
    DrawMeterScaleOn(panel, dial, MeterColours{}, ',');
    EXPECT_EQ(panel.ScaleLayouts(), 3) << "a new decimal separator";
    ResetMeterSurface(panel);
    DrawMeterScaleOn(panel, dial, MeterColours{}, '.');
    EXPECT_EQ(panel.ScaleLayouts(), 4);
    // The bottom row keeps the base line the needle drew.
    const QRect above(0, 0, 178, 61);
    EXPECT_EQ(panel.Canvas().copy(above), first.copy(above)) << "the same scale, the same pixels";
}

// The scale is stamped again only where strokes went over it; a run of
// ticks as the display timer draws them (needle moves, a supply change)
// leaves the very pixels a whole stamp on every tick leaves.
TEST_F(MeterPanelTest, StampingOnlyWhatWasDrawnOverGivesTheWholeStampsPixels) {
    MeterPanel whole;
    whole.resize(178, 62);
    int last = 0;
    const auto tick = [&](MeterPanel& p, int value, bool stampWhole) {
        if (stampWhole) {
            p.Canvas();  // drawing of unknown extent: the next stamp is whole
        }
        DrawMeterScaleOn(p, dial, MeterColours{}, '.');
        DrawMeterNeedleOn(p, dial, Qt::white, last);
        if (value != last) {
            DrawMeterNeedleOn(p, dial, Qt::black, last);
            DrawMeterNeedleOn(p, dial, Qt::white, value);
        }
    };
    const int values[] = {0, 18, 18, 35, 2, 36, -3, 40, 12, 12, 30};
    for (const int value : values) {
        tick(panel, value, false);
        tick(whole, value, true);
        last = value;
        ASSERT_EQ(std::as_const(panel).Canvas(), std::as_const(whole).Canvas())
            << "after " << value;
    }
    // A supply of the same range (the layer is kept), then a smaller one.
    for (const int max : {36, 5}) {
        dial.max_value = max;
        ResetMeterSurface(panel);
        ResetMeterSurface(whole);
        for (const int value : {1, 4, 4, 0}) {
            tick(panel, value, false);
            tick(whole, value, true);
            last = value;
            ASSERT_EQ(std::as_const(panel).Canvas(), std::as_const(whole).Canvas())
                << "after " << value << " on a " << max << " scale";
        }
    }
}

// The needle writes the unit letter again on every tick from a kept stamp;
// it must be the very letter the scale wrote.
TEST_F(MeterPanelTest, TheNeedlesUnitLetterMatchesTheScales) {
    DrawMeterScaleOn(panel, dial, MeterColours{}, '.');
    const MeterPoint at = UnitLetterPos(dial);
    const QRect letter(at.x, at.y, 12, 14);
    const QImage before = panel.Canvas().copy(letter);
    int lit = 0;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            lit += (before.pixel(x, y) & 0xFFFFFF) == kWhite;
        }
    }
    ASSERT_GT(lit, 5);
    DrawMeterNeedleOn(panel, dial, Qt::white, 36);  // far right, clear of the letter
    DrawMeterNeedleOn(panel, dial, Qt::white, 36);
    EXPECT_EQ(panel.Canvas().copy(letter), before);
}

class PaintCounter : public QObject {
public:
    int paints = 0;
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            painted += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
};

// An idle tick draws the same scale and needle again: the canvas is left as
// it was, and the surface is not repainted.
TEST_F(MeterPanelTest, AnUnchangedTickDoesNotRepaint) {
    PaintCounter counter;
    panel.installEventFilter(&counter);
    panel.show();
    const auto tick = [&](int value) {
        DrawMeterScaleOn(panel, dial, MeterColours{}, '.');
        DrawMeterNeedleOn(panel, dial, Qt::white, value);
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents();
        }
    };
    tick(18);
    const int afterFirst = counter.paints;
    EXPECT_GE(afterFirst, 1);
    tick(18);
    tick(18);
    EXPECT_EQ(counter.paints, afterFirst);
    DrawMeterNeedleOn(panel, dial, Qt::black, 18);
    tick(20);
    EXPECT_GT(counter.paints, afterFirst);
}

// A needle that moves repaints only part of the surface, but every pixel
// the tick changed.
TEST_F(MeterPanelTest, AMovedNeedleRepaintsEveryPixelItChanged) {
    PaintCounter counter;
    panel.installEventFilter(&counter);
    panel.show();
    const auto serve = [] {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents();
        }
    };
    DrawMeterScaleOn(panel, dial, MeterColours{}, '.');
    DrawMeterNeedleOn(panel, dial, Qt::white, 6);
    serve();
    const QImage before = std::as_const(panel).Canvas().copy();
    counter.painted = QRegion();

    DrawMeterScaleOn(panel, dial, MeterColours{}, '.');
    DrawMeterNeedleOn(panel, dial, Qt::black, 6);
    DrawMeterNeedleOn(panel, dial, Qt::white, 30);
    serve();
    const QImage& after = std::as_const(panel).Canvas();
    int changed = 0;
    for (int y = 0; y < after.height(); ++y) {
        for (int x = 0; x < after.width(); ++x) {
            if (after.pixel(x, y) != before.pixel(x, y)) {
                ++changed;
                ASSERT_TRUE(counter.painted.contains(QPoint(x, y))) << x << "," << y;
            }
        }
    }
    EXPECT_GT(changed, 10);
    EXPECT_LT(counter.painted.boundingRect().height(), panel.height());
}

}  // namespace
}  // namespace voltiq
