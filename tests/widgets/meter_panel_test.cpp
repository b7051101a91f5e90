#include "widgets/meter_panel.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace voltiq
