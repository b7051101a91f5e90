#include <gtest/gtest.h>

#include <span>

#include "logic/knob_rules.h"

namespace voltiq {
namespace {

struct KnobCase {
    int position;
    const char* shown;
    std::int32_t limit;
    int end_position;
    const char* text;
    std::int32_t setting;
    const char* led_whole;
    const char* led_frac;
};

// Runs a knob's change handler over a table of cases.
template <typename Change>
void ExpectKnobTable(std::span<const KnobCase> cases, Change change) {
    for (const auto& c : cases) {
        const auto out = change(c.position, QString::fromLatin1(c.shown), c.limit, '.');
        ASSERT_TRUE(out) << c.position;
        EXPECT_EQ(out->position, c.end_position) << c.position << " " << c.shown;
        EXPECT_EQ(out->text, QString::fromLatin1(c.text)) << c.position;
        EXPECT_EQ(out->setting, c.setting) << c.position;
        EXPECT_EQ(out->leds.whole, QString::fromLatin1(c.led_whole)) << c.position;
        EXPECT_EQ(out->leds.thousandths, QString::fromLatin1(c.led_frac)) << c.position;
    }
}

TEST(KnobRules, VoltageKnobTable) {
    const KnobCase cases[] = {
        {0, "   0.1", 36, 0, "   0.1", 100, "0", "100"},
        {123, "   0.1", 36, 123, " 12.3", 12300, "12", "300"},
        // Dragged from 0.1 V past the bottom into the upper half: held at 0.
        {300, "   0.1", 36, 0, "   0.1", 100, "0", "100"},
        // Dragged from the top volt past the top into the lower half: held at the top.
        {20, "  35.5", 36, 360, " 36.0", 36000, "36", "000"},
        {180, "  35.5", 36, 360, " 36.0", 36000, "36", "000"},  // the middle counts as lower half
        {181, "  35.5", 36, 181, " 18.1", 18100, "18", "100"},
        {181, "   0.9", 36, 0, "   0.1", 100, "0", "100"},
        {1000, "  99.9", 100, 1000, "100.0", 100000, "100", "000"},
        // 1 V: either guard fires at most once, so the change ends.
        {8, "   0.5", 1, 0, "   0.1", 100, "0", "100"},
        {3, "   0.5", 1, 10, "   1.0", 1000, "1", "000"},
    };
    ExpectKnobTable(cases, VoltageKnobChange);
    EXPECT_FALSE(VoltageKnobChange(10, QStringLiteral("x"), 36, '.'));
    // The text is read with the window's own separator.
    EXPECT_EQ(VoltageKnobChange(5, QStringLiteral("   0,1"), 36, ',')->text,
              QStringLiteral("   0,5"));
}

TEST(KnobRules, CurrentKnobTable) {
    const KnobCase cases[] = {
        {0, "     0", 30, 0, "      0", 0, "0", "000"},
        {15, "     0", 30, 15, "   1.5", 1500, "1", "500"},  // the middle is not the upper half
        {16, "     0", 30, 0, "      0", 0, "0", "000"},     // upper half from 0 A: held at 0
        {16, "   0.5", 30, 16, "   1.6", 1600, "1", "600"},
        {2, "   2.5", 30, 30, "      3", 3000, "3", "000"},
        {20, "      2", 30, 20, "      2", 2000, "2", "000"},
        // 0.5 A: either guard fires at most once, so the change ends.
        {4, "   0.2", 5, 0, "      0", 0, "0", "000"},
        {1, "   0.2", 5, 5, "   0.5", 500, "0", "500"},
    };
    ExpectKnobTable(cases, CurrentKnobChange);
}

TEST(KnobRules, Padding) {
    const struct {
        const char* in;
        const char* vol;
        const char* cur;
    } cases[] = {{"2", "      2", "      2"},
                 {"12", "    12", "    12"},
                 {"0.1", "   0.1", "   0.1"},
                 {"12.3", " 12.3", "12.3"},
                 {"100.0", "100.0", "100.0"}};
    for (const auto& c : cases) {
        EXPECT_EQ(PadVoltageText(QString::fromLatin1(c.in)), QString::fromLatin1(c.vol));
        EXPECT_EQ(PadCurrentText(QString::fromLatin1(c.in)), QString::fromLatin1(c.cur));
    }
}

TEST(KnobRules, ReleaseGateIsSharedAndQuietFor3000Ms) {
    const struct {
        std::uint32_t now;
        bool sends;
    } steps[] = {
        {1000 + 3000, false},                        // within 3000 ms of the window's creation
        {1000 + 3001, true},  {4001 + 2000, false},  // the other knob 2 s later
        {4001 + 3000, false}, {4001 + 3001, true},
    };
    KnobReleaseGate gate(1000);
    for (const auto& s : steps) {
        EXPECT_EQ(gate.TryRelease(s.now), s.sends) << s.now;
    }
    // The tick counter wraps: 0xFFFFFF00 to 0x100 is 512 ms.
    KnobReleaseGate wrap(0xFFFFFF00u);
    EXPECT_FALSE(wrap.TryRelease(0x100u));
    EXPECT_TRUE(wrap.TryRelease(0x100u + 3000u));
}

}  // namespace
}  // namespace voltiq
