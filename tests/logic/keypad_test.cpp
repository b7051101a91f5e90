/*
 * Checks the setpoint keypad: unit switching, key sequences clamped to the supply's limits and to
 * a current ceiling, the locale separator, the restricted role, the plan made by OK, and the exact
 * test of a value against a maximum. The limits are given as whole volts and tenths of an amp (36
 * and 15 are 36 V and 1.5 A), and the keypad reports the setpoints it writes in thousandths (3 V
 * arrives as 3000). Press turns a string of keys into calls and gathers the writes in Setpoints.
 */
#include "logic/keypad.h"

#include <gtest/gtest.h>

namespace voltiq {
namespace {

// Holds the last voltage and current written by the keypad, in thousandths, both starting at 0.
struct Setpoints {
    std::int32_t vol = 0;
    std::int32_t cur = 0;
    // A key that writes nothing returns an empty optional and leaves both values as they were.
    void Apply(const std::optional<SetpointWrite>& w) {
        if (w) {
            (w->quantity == kKeypadVoltage ? vol : cur) = w->value;
        }
    }
};

// Keys: digits, '.' the separator, 'B' Back, 'C' Clear, 'M' Max V, 'N' Max A.
void Press(Keypad& pad, Setpoints& sp, const char* keys) {
    for (const char* k = keys; *k; ++k) {
        switch (*k) {
            case '.':
                // The '.' key always sends kKeypadSeparatorTag; the entry then shows the keypad's
                // own separator, a comma in CommaSeparatorLocale.
                sp.Apply(pad.PressKey(kKeypadSeparatorTag));
                break;
            case 'B':
                // Back and Clear return no write, so they change the entry only and never the
                // setpoints.
                pad.PressBack();
                break;
            case 'C':
                pad.PressClear();
                break;
            case 'M':
                sp.Apply(pad.PressMaxVoltage());
                break;
            case 'N':
                sp.Apply(pad.PressMaxCurrent());
                break;
            default:
                sp.Apply(pad.PressKey(*k - '0'));
        }
    }
}

// Each unit takes its maximum from the limits 36 and 15, for example 1.5 A shown as "Max 1500" in
// mA; V and A take decimals and the separator. Switching the unit after typing 7 resets the entry
// to "0".
TEST(Keypad, UnitTable) {
    const struct {
        KeypadUnit unit;
        const char* flag;
        int quantity;
        bool decimals;
        int max_length;
        const char* max_text;
    } rows[] = {
        {KeypadUnit::V, "V", kKeypadVoltage, true, 6, "Max 36"},
        {KeypadUnit::A, "A", kKeypadCurrent, true, 5, "Max 1.5"},
        {KeypadUnit::mV, "mV", kKeypadVoltage, false, 5, "Max 36000"},
        {KeypadUnit::mA, "mA", kKeypadCurrent, false, 4, "Max 1500"},
    };
    for (const auto& r : rows) {
        Keypad pad('.');
        pad.SetLimits(36, 15);
        Setpoints sp;
        Press(pad, sp, "7");
        ASSERT_TRUE(pad.PressUnit(r.unit));
        EXPECT_EQ(pad.Flag(), QString::fromLatin1(r.flag));
        EXPECT_EQ(pad.Quantity(), r.quantity) << r.flag;
        EXPECT_EQ(pad.Decimals(), r.decimals) << r.flag;
        EXPECT_EQ(pad.SeparatorEnabled(), r.decimals) << r.flag;
        EXPECT_EQ(pad.MaxLength(), r.max_length) << r.flag;
        EXPECT_EQ(pad.MaxText(), QString::fromLatin1(r.max_text));
        EXPECT_EQ(pad.Entry(), QStringLiteral("0")) << r.flag;
    }
}

// Values above the maximum are clamped: "37" V becomes 36 and 36000, "2" A becomes 1.5 and 1500.
// Extra characters past the unit's length are not taken: "1.2345" A with a 3 A limit keeps "1.234"
// and writes 1234, and "12345" mA keeps "1234". M under mA writes the voltage, 36000, and shows
// "36".
TEST(Keypad, KeySequences) {
    const struct {
        KeypadUnit unit;
        std::uint32_t vol_limit;
        std::int32_t cur_limit;
        const char* keys;
        const char* entry;
        std::int32_t vol;
        std::int32_t cur;
    } cases[] = {
        {KeypadUnit::V, 36, 15, "3", "3", 3000, 0},
        {KeypadUnit::V, 36, 15, "36.", "36", 36000,
         0},  // the trailing separator is dropped at the max
        {KeypadUnit::V, 36, 15, "37", "36", 36000, 0},
        {KeypadUnit::V, 36, 15, "12.345", "12.345", 12345, 0},
        {KeypadUnit::V, 36, 15, "12.3456", "12.345", 12345, 0},  // a seventh character is not taken
        {KeypadUnit::V, 36, 15, "1.5", "1.5", 1500, 0},
        {KeypadUnit::V, 36, 15, "0.05", "0.05", 50, 0},
        {KeypadUnit::V, 36, 15, ".", "0.", 0, 0},
        {KeypadUnit::V, 36, 15, "..", "0.", 0, 0},  // a second separator is ignored
        {KeypadUnit::V, 36, 15, "000", "0", 0, 0},
        {KeypadUnit::V, 36, 15, "12B", "1", 12000, 0},  // Back changes only the entry
        {KeypadUnit::V, 36, 15, "1BB", "0", 1000, 0},
        {KeypadUnit::V, 36, 15, "12C", "0", 12000, 0},
        {KeypadUnit::A, 36, 15, "2", "1.5", 0, 1500},
        {KeypadUnit::A, 36, 15, "1.8", "1.5", 0, 1500},  // fraction above a fractional max
        {KeypadUnit::A, 36, 15, "1.2", "1.2", 0, 1200},
        {KeypadUnit::A, 36, 15, "1.", "1.", 0, 1000},
        {KeypadUnit::A, 36, 30, "1.2345", "1.234", 0, 1234},
        // 32.3 A is 32300 mA exactly, not a truncated 32299.
        {KeypadUnit::A, 36, 323, "99", "32.3", 0, 32300},
        {KeypadUnit::A, 36, 323, "N", "32.3", 0, 32300},
        {KeypadUnit::mV, 36, 15, "500", "500", 500, 0},
        {KeypadUnit::mV, 36, 15, "99999", "36000", 36000, 0},
        {KeypadUnit::mA, 36, 15, "12345", "1234", 0, 1234},  // four characters
        {KeypadUnit::mA, 36, 15, "2000", "1500", 0, 1500},
        {KeypadUnit::mA, 36, 15, "M", "36", 36000, 0},
    };
    // A fresh keypad per case, so no entry, unit or limit carries over.
    for (const auto& c : cases) {
        Keypad pad('.');
        pad.SetLimits(c.vol_limit, c.cur_limit);
        ASSERT_TRUE(pad.PressUnit(c.unit));
        Setpoints sp;
        Press(pad, sp, c.keys);
        EXPECT_EQ(pad.Entry(), QString::fromLatin1(c.entry)) << c.keys;
        EXPECT_EQ(sp.vol, c.vol) << c.keys;
        EXPECT_EQ(sp.cur, c.cur) << c.keys;
    }
}

// A current ceiling below the supply's limit bounds every way the keypad
// writes the current, and its "Max" shows it.
TEST(Keypad, CurrentCeiling) {
    const struct {
        std::int32_t cur_limit;  // 0.1 A
        KeypadUnit unit;
        const char* keys;
        const char* max_text;
        const char* entry;
        std::int32_t cur;
    } cases[] = {
        {655, KeypadUnit::A, "70", "Max 65.5", "65.5", 65500},  // the limit is lower
        {656, KeypadUnit::A, "70", "Max 65.535", "65.535", 65535},
        {1000, KeypadUnit::A, "70", "Max 65.535", "65.535", 65535},
        {1000, KeypadUnit::A, "65.6", "Max 65.535", "65.535", 65535},  // the fraction above
        {1000, KeypadUnit::A, "65.53", "Max 65.535", "65.53", 65530},
        {1000, KeypadUnit::A, "N", "Max 65.535", "65.535", 65535},
        {1000, KeypadUnit::mA, "9999", "Max 65535", "9999", 9999},
        {655, KeypadUnit::mA, "N", "Max 65.5", "65.5", 65500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        Keypad pad('.');
        pad.SetLimits(1000, c.cur_limit);
        // The ceiling is in thousandths of an amp, as "Max 65.535" shows. A limit of 655 (65.5 A)
        // is below it and wins; 656 (65.6 A) is above it, so the ceiling becomes the maximum.
        pad.SetCurrentCeiling(65535);
        ASSERT_TRUE(pad.PressUnit(c.unit));
        Setpoints sp;
        Press(pad, sp, c.keys);
        EXPECT_EQ(pad.MaxText(), QString::fromLatin1(c.max_text));
        EXPECT_EQ(pad.Entry(), QString::fromLatin1(c.entry));
        EXPECT_EQ(sp.cur, c.cur);
    }
}

// With a comma locale the same separator key gives "1,2" on screen while the write is still 1200,
// and the maximum text uses the comma too.
TEST(Keypad, CommaSeparatorLocale) {
    Keypad pad(',');
    pad.SetLimits(36, 15);
    pad.PressUnit(KeypadUnit::A);
    Setpoints sp;
    Press(pad, sp, "1.2");
    EXPECT_EQ(pad.Entry(), QStringLiteral("1,2"));
    EXPECT_EQ(sp.cur, 1200);
    pad.PressMaxCurrent();
    EXPECT_EQ(pad.MaxText(), QStringLiteral("Max 1,5"));
}

// Restriction is set after V was chosen: the unit switch is refused with false, no digit,
// separator, M or N key takes effect, and OK stays disabled.
TEST(Keypad, RestrictedRoleIsRefused) {
    Keypad pad('.');
    pad.SetLimits(36, 15);
    pad.PressUnit(KeypadUnit::V);
    pad.SetRestricted(true);
    Setpoints sp;
    EXPECT_FALSE(pad.PressUnit(KeypadUnit::A));
    Press(pad, sp, "5.MN");
    EXPECT_EQ(pad.Flag(), QStringLiteral("V"));
    EXPECT_EQ(pad.Entry(), QStringLiteral("0"));
    EXPECT_EQ(sp.vol, 0);
    EXPECT_EQ(sp.cur, 0);
    EXPECT_FALSE(pad.OkEnabled());
}

TEST(Keypad, OkPlans) {
    Keypad pad('.');
    pad.SetLimits(36, 15);
    pad.PressUnit(KeypadUnit::V);
    Setpoints sp;
    Press(pad, sp, "12.345");
    EXPECT_TRUE(pad.OkEnabled());
    // PressOk is given the setpoints gathered so far and turns the entry into a plan for the value
    // shown and the knob.
    KeypadOkPlan plan = pad.PressOk(sp.vol, sp.cur);
    EXPECT_FALSE(plan.invalid);
    EXPECT_EQ(plan.value_text, QStringLiteral(" 12.3"));
    // 12.345 V is shown with one decimal as " 12.3" and puts the knob at 123, the value in tenths
    // of a volt, while the setting keeps the full 12345; OK is then disabled until the next entry.
    EXPECT_EQ(plan.knob_position, 123);
    EXPECT_EQ(plan.vol_setting, 12345);
    EXPECT_FALSE(pad.OkEnabled());

    Press(pad, sp, "C0");  // a zero voltage is sent as the lowest setpoint, 0.1 V
    plan = pad.PressOk(sp.vol, sp.cur);
    EXPECT_EQ(plan.vol_setting, 100);
    EXPECT_EQ(plan.value_text, QStringLiteral("   0.1"));
    // The zero entry is raised to 100, so the knob goes to 1 rather than 0.
    EXPECT_EQ(plan.knob_position, 1);

    pad.PressUnit(KeypadUnit::A);
    Press(pad, sp, "1.5");
    plan = pad.PressOk(sp.vol, sp.cur);
    EXPECT_EQ(plan.quantity, kKeypadCurrent);
    EXPECT_EQ(plan.cur_setting, 1500);
    EXPECT_EQ(plan.value_text, QStringLiteral("   1.5"));
    // 1.5 A plans a current setting of 1500 and knob position 15, again counted in tenths.
    EXPECT_EQ(plan.knob_position, 15);
}

// The text is compared exactly against the maximum in thousandths: "1.5001" and "1.501" are over
// 1500, while trailing zeros, a trailing separator and surrounding spaces are accepted; empty or
// non-numeric text is never within.
TEST(Keypad, ValueWithinMaxIsExact) {
    Keypad pad('.');
    const struct {
        const char* text;
        std::int64_t max;
        bool within;
    } cases[] = {{"1.5", 1500, true}, {"1.5001", 1500, false}, {"1.5000", 1500, true},
                 {"1.", 1500, true},  {" 1.4 ", 1500, true},   {"1.6", 1500, false},
                 {"0.3", 300, true},  {"x", 1500, false},      {"", 1500, false},
                 {"2", 1500, false},  {"1.501", 1500, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(pad.ValueWithinMax(QString::fromLatin1(c.text), c.max), c.within) << c.text;
    }
}

}  // namespace
}  // namespace voltiq
