/*
 * Checks the pure helpers behind the meters, knobs and curve: half-to-even rounding, one-decimal
 * text and parsing with a given separator, dial geometry (ticks, unit letter, base line, labels,
 * needle), the split readout, knob captions and curve axes. Each test is a table of inputs with
 * exact expected outputs, so any change to rounding or to the dial's default size shows up as a
 * pixel or character difference. The geometry cases use the defaults that Dial leaves in place;
 * the test names give that size as 178 by 62.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "logic/meter_geometry.h"
#include "logic/number_text.h"
#include "logic/readout.h"
#include "logic/scale_texts.h"

namespace voltiq {
namespace {

// Only the maximum and the unit letter are set; width, step and every other field keep MeterDial's
// defaults, so the geometry tables below depend on those defaults.
MeterDial Dial(int max, const char* letter = "V") {
    MeterDial d;
    d.max_value = max;
    d.unit_letter = QString::fromLatin1(letter);
    return d;
}

TEST(NumberText, RoundsHalvesToEven) {
    const struct {
        double in;
        std::int64_t out;
    } cases[] = {{7.5, 8},   {22.5, 22},  {0.5, 0},         {1.5, 2},
                 {-2.5, -2}, {2.4999, 2}, {1e30, INT64_MAX}};
    for (const auto& c : cases) {
        EXPECT_EQ(RoundHalfEven(c.in), c.out) << c.in;
    }
    // NaN has no nearest integer and yields 0.
    EXPECT_EQ(RoundHalfEven(std::nan("")), 0);
}

TEST(NumberText, MilliToOneDecimalIsExact) {
    const struct {
        std::int64_t milli;
        const char* text;
    } cases[] = {{100, "0.1"},    {12345, "12.3"}, {12350, "12.4"}, {12250, "12.2"},
                 {36000, "36.0"}, {0, "0.0"},      {-1550, "-1.6"}};
    for (const auto& c : cases) {
        EXPECT_EQ(MilliToOneDecimal(c.milli, '.'), QString::fromLatin1(c.text)) << c.milli;
    }
    EXPECT_EQ(MilliToOneDecimal(1500, ','), QStringLiteral("1,5"));
}

TEST(NumberText, ParsesWithTheOneSeparatorOnly) {
    const struct {
        const char* text;
        QChar sep;
        std::optional<double> value;
    } cases[] = {{"   0.1", '.', 0.1},       {" 12.3", '.', 12.3},
                 {"1.", '.', 1.0},           {"1,5", ',', 1.5},
                 {"1.5", ',', std::nullopt}, {"1,000.5", '.', std::nullopt},
                 {"", '.', std::nullopt},    {"abc", '.', std::nullopt},
                 {".", '.', std::nullopt},   {"-3", '.', -3.0}};
    for (const auto& c : cases) {
        EXPECT_EQ(ParseNumber(QString::fromLatin1(c.text), c.sep), c.value) << c.text;
    }
}

TEST(MeterGeometry, TicksOfA178By62Dial) {
    const std::vector<MeterTick> ticks = ScaleTicks(Dial(36));
    // Every fifth tick is major; the zone turns from Normal to Warn at index 39 and to Alarm at
    // index 42.
    ASSERT_EQ(ticks.size(), 46u);
    const struct {
        int i;
        MeterLine line;
        TickZone zone;
    } cases[] = {
        {0, {{45, 34}, {52, 41}}, TickZone::Normal},
        {5, {{53, 27}, {59, 35}}, TickZone::Normal},
        {22, {{88, 20}, {88, 26}}, TickZone::Normal},
        {38, {{119, 28}, {116, 33}}, TickZone::Normal},
        {39, {{121, 29}, {117, 34}}, TickZone::Warn},
        {41, {{124, 31}, {120, 36}}, TickZone::Warn},
        {42, {{125, 32}, {122, 37}}, TickZone::Alarm},
        {45, {{133, 34}, {126, 41}}, TickZone::Alarm},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ticks[c.i].line, c.line) << c.i;
        EXPECT_EQ(ticks[c.i].zone, c.zone) << c.i;
        EXPECT_EQ(ticks[c.i].major, c.i % 5 == 0) << c.i;
    }
}

TEST(MeterGeometry, LetterAndBaseLineRoundHalvesToEven) {
    EXPECT_EQ(UnitLetterPos(Dial(36)), (MeterPoint{85, 42}));
    MeterDial odd = Dial(36);
    // The letter's x is half the width, rounded half to even, minus 4: 178 gives 89 - 4 = 85, and
    // 179 gives 89.5, then 90, then 86.
    odd.width = 177;  // 88.5 rounds to 88
    EXPECT_EQ(UnitLetterPos(odd).x, 84);
    odd.width = 179;  // 89.5 rounds to 90
    EXPECT_EQ(UnitLetterPos(odd).x, 86);
    // The base line runs from x 1 to width - 1 along y = height - 1.
    EXPECT_EQ(BaseLine(178, 62), (MeterLine{{1, 61}, {177, 61}}));
}

TEST(MeterGeometry, LabelTextsAndPlaces) {
    const struct {
        int max;
        const char* letter;
        QChar sep;
        std::array<const char*, 10> texts;
    } cases[] = {
        {36, "V", '.', {"0", "4", "8", "12", "16", "20", "24", "28", "32", "36"}},
        {30, "A", '.', {"0.0", "0.3", "0.6", "1.0", "1.3", "1.6", "2.0", "2.3", "2.6", "3.0"}},
        {30, "A", ',', {"0,0", "0,3", "0,6", "1,0", "1,3", "1,6", "2,0", "2,3", "2,6", "3,0"}},
        // 11.1 is cut to "11." and the trailing separator dropped.
        {100, "W", '.', {"0", "11", "22", "33", "44", "55", "66", "77", "88", "100"}},
        {2147483647,
         "V",
         '.',
         {"0", "238", "477", "715", "954", "119", "143", "167", "190", "214"}},
    };
    for (const auto& c : cases) {
        const std::vector<MeterLabel> labels = ScaleLabels(Dial(c.max, c.letter), c.sep);
        ASSERT_EQ(labels.size(), 10u);
        for (int k = 0; k < 10; ++k) {
            EXPECT_EQ(labels[k].text, QString::fromLatin1(c.texts[k])) << c.max << " label " << k;
        }
    }
    const std::vector<MeterLabel> labels = ScaleLabels(Dial(36), '.');
    // The outermost labels sit lower than the middle ones because they follow the arc.
    EXPECT_EQ(labels.front().top_left, (MeterPoint{34, 23}));
    EXPECT_EQ(labels[4].top_left, (MeterPoint{82, 1}));
    EXPECT_EQ(labels.back().top_left, (MeterPoint{140, 27}));  // radius H + 10, angle + pi/12
}

TEST(MeterGeometry, NeedleTable) {
    // 2^31 lies just outside the int range, so the clamp is tested on values that an int could not
    // hold.
    constexpr double k31 = 2147483648.0;
    const struct {
        int max;
        double value;
        std::optional<MeterLine> line;
    } cases[] = {
        {36, 0, MeterLine{{53, 41}, {73, 62}}},
        // 90 degrees with pi taken as 3.1415: y = 26.50000005 rounds to 27.
        {36, 18, MeterLine{{89, 27}, {89, 62}}},
        {36, 36, MeterLine{{125, 41}, {104, 62}}},
        // Beyond the scale the needle is held 5 degrees past its ends.
        {36, -18, MeterLine{{50, 45}, {71, 62}}},
        {36, 72, MeterLine{{128, 45}, {107, 62}}},
        {36, k31, MeterLine{{128, 45}, {107, 62}}},
        {36, -k31, MeterLine{{50, 45}, {71, 62}}},
        {30, 10, MeterLine{{76, 28}, {85, 62}}},
        {0, 5, std::nullopt},
        {0, 0, std::nullopt},
        {36, std::nan(""), std::nullopt},
        {36, std::numeric_limits<double>::infinity(), MeterLine{{128, 45}, {107, 62}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NeedleLine(Dial(c.max), c.value), c.line) << c.max << " " << c.value;
    }
    EXPECT_DOUBLE_EQ(*NeedleAngle(Dial(36), 0), 45.0);
    EXPECT_DOUBLE_EQ(*NeedleAngle(Dial(36), 36), 135.0);
    // The meter's own step decides, not one worked out again from the maximum.
    MeterDial kept = Dial(36);
    kept.step = 0.2;
    // 18 / 0.2 is 90 degrees past the 45-degree start, giving 135, whereas the maximum of 36 alone
    // would put 18 at 90 degrees.
    EXPECT_DOUBLE_EQ(*NeedleAngle(kept, 18), 135.0);
    kept.step = 0.0;
    // A zero step yields no angle instead of a division by zero.
    EXPECT_EQ(NeedleAngle(kept, 18), std::nullopt);
}

TEST(Readout, SplitsSignAndOverflow) {
    const struct {
        std::int64_t milli;
        const char* whole;
        const char* frac;
        bool overflow;
    } cases[] = {
        {12345, "12", "345", false},   {5, "0", "005", false},        {999999, "999", "999", false},
        {1000000, "OL", "", true},     {-500, "-0", "500", false},    {-1500, "-1", "500", false},
        {-99999, "-99", "999", false}, {-100000, "OL", "", true},     {INT32_MIN, "OL", "", true},
        {INT64_MIN, "OL", "", true},   {108000, "108", "000", false},
    };
    for (const auto& c : cases) {
        const ReadoutTexts t = SplitThousandths(c.milli);
        EXPECT_EQ(t.whole, QString::fromLatin1(c.whole)) << c.milli;
        EXPECT_EQ(t.thousandths, QString::fromLatin1(c.frac)) << c.milli;
        EXPECT_EQ(t.overflow, c.overflow) << c.milli;
    }
}

TEST(ScaleTexts, KnobCaptions) {
    const struct {
        std::uint32_t vol;
        std::int32_t cur;
        QChar sep;
        std::array<const char*, 5> v;
        std::array<const char*, 5> a;
    } cases[] = {
        // 7.5 rounds to 8 and 22.5 to 22; 0.75 A to 0.8 and 2.25 A to 2.2.
        {30, 30, '.', {"0", " 8", "15", "22", "30"}, {"0.0", "0.8", "1.5", "2.2", "3.0"}},
        {1000, 125, '.', {"0", "250", "500", "750", "100"}, {"0.0", "3.1", "6.2", "9.4", "12."}},
        {36, 15, ',', {"0", " 9", "18", "27", "36"}, {"0,0", "0,4", "0,8", "1,1", "1,5"}},
    };
    for (const auto& c : cases) {
        const KnobCaptions k = MakeKnobCaptions(c.vol, c.cur, c.sep);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(k.vol[i], QString::fromLatin1(c.v[i])) << c.vol << " " << i;
            EXPECT_EQ(k.cur[i], QString::fromLatin1(c.a[i])) << c.cur << " " << i;
        }
    }
}

TEST(ScaleTexts, CurveAxes) {
    const struct {
        std::uint32_t in, vol, cur;
    } cases[] = {{36, 40, 4}, {40, 40, 4}, {18, 20, 2}, {15, 20, 2}, {60, 60, 6}, {0, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(VoltageAxisMax(c.in), c.vol) << c.in;
        EXPECT_EQ(CurrentAxisMax(c.in), c.cur) << c.in;
    }
}

// Axis labels use the window's separator like every other text.
TEST(ScaleTexts, AxisLabelsUseTheDecimalSeparator) {
    const struct {
        double v;
        char sep;
        const char* text;
    } cases[] = {{0.5, ',', "0,5"}, {-0.1, ',', "-0,1"}, {2.5, '.', "2.5"},
                 {80, ',', "80"},   {0, ',', "0"},       {1.25, ',', "1,25"}};
    for (const auto& c : cases) {
        EXPECT_EQ(AxisLabel(c.v, QLatin1Char(c.sep)), QString::fromLatin1(c.text)) << c.v;
    }
}

}  // namespace
}  // namespace voltiq
