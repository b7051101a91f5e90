/*
 * Tests the supply table helpers: building an entry from a database row with its limits scaled and
 * rounded half to even, cutting names without splitting a surrogate pair, a table capped at 256
 * entries with last-match lookup by name, the 8-bit bus address check, the status panel texts with
 * a locale decimal separator, and the power meter range in whole watts.
 */
#include "device/supply_table.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace device {
namespace {

TEST(SupplyTable, RowsRoundHalvesToEven) {
    struct Row {
        double curUp, volCfg, powerUp;
        std::int32_t maxCur, maxVol, maxPow;
    };
    // Current is scaled by 10 and power by 1000 before rounding. 0.25 A gives 2.5, which rounds to
    // 2, and 0.75 A gives 7.5, which rounds to 8. 12.5 V rounds to 12 and 13.5 V to 14. Values far
    // beyond the 32-bit range clamp to its ends.
    const Row rows[] = {
        {0.25, 12.5, 108.0, 2, 12, 108000},
        {0.75, 13.5, 108.5, 8, 14, 108500},
        {6.0, 18.0, 108.0, 60, 18, 108000},
        {0.35, 17.4999, 0.5, 4, 17, 500},  // 0.35 A is 3.5 tenths: even 4
        {1e12, -1e12, 1.0, 2147483647, -2147483647 - 1, 1000},
    };
    for (const Row& r : rows) {
        const TSupplyEntry e = EntryFromRow("x", 3, r.curUp, r.volCfg, r.powerUp);
        EXPECT_EQ(e.MaxCur, r.maxCur) << r.curUp;
        EXPECT_EQ(e.MaxVol, r.maxVol) << r.volCfg;
        EXPECT_EQ(e.MaxPow, r.maxPow) << r.powerUp;
        // Every entry starts with LastVol 100 and LastCur 0, whatever the row holds.
        EXPECT_EQ(e.LastVol, 100);
        EXPECT_EQ(e.LastCur, 0);
    }
}

TEST(SupplyTable, NamesAreCutAndMatchedExactly) {
    const QString forty = QString(40, QChar(u'N'));
    SupplyTable t;
    ASSERT_TRUE(t.Append(EntryFromRow(forty, 0, 1, 1, 1)));
    ASSERT_TRUE(t.Append(EntryFromRow("QRM-1805", 1, 1, 1, 1)));
    ASSERT_TRUE(t.Append(EntryFromRow("qrm-1805", 2, 1, 1, 1)));
    ASSERT_TRUE(t.Append(EntryFromRow("QRM-1805", 3, 1, 1, 1)));
    // The forty-character name is stored cut to 30 characters.
    EXPECT_EQ(t[0].PowerName.size(), 30);
    EXPECT_EQ(t.LastIndexOfName(forty.left(30)), 0u);
    EXPECT_EQ(t.LastIndexOfName("QRM-1805"), 3u);  // the last of equal names wins
    // Matching is exact: the lower-case name counts as a different name, and a trailing space
    // finds nothing.
    EXPECT_EQ(t.LastIndexOfName("QRM-1805 "), std::nullopt);

    // A surrogate pair on the cut is not split.
    const QString emoji = QString(29, QChar(u'a')) + QString::fromUtf8("\xF0\x9F\x94\x8B");
    // 29 letters plus one character that needs two UTF-16 units make 31 units. A cut at 30 would
    // split the pair, so the whole character goes and 29 units remain.
    EXPECT_EQ(CutName(emoji, 30).size(), 29);
}

TEST(SupplyTable, HoldsAll256AndRefusesMore) {
    SupplyTable t;
    for (int a = 0; a < 256; ++a) {
        ASSERT_TRUE(t.Append(EntryFromRow(QString::number(a), a, 1, 1, 1)));
    }
    EXPECT_EQ(t.Count(), 256u);
    EXPECT_FALSE(t.Empty());
    // The 257th append is refused, and the last stored entry is still address 255.
    EXPECT_FALSE(t.Append(EntryFromRow("one more", 0, 1, 1, 1)));
    EXPECT_EQ(t[255].PowerAdd, 255);
    t.Clear();
    EXPECT_TRUE(t.Empty());
}

TEST(SupplyTable, BusAddressIsEightBits) {
    EXPECT_EQ(BusAddress(0), 0);
    EXPECT_EQ(BusAddress(255), 255);
    EXPECT_EQ(BusAddress(256), std::nullopt);
    EXPECT_EQ(BusAddress(-1), std::nullopt);
    // 4294967297 is 2^32 + 1, whose low 32 bits are 1, and it is still refused, so the value is
    // not narrowed before the range check.
    EXPECT_EQ(BusAddress(4294967297LL), std::nullopt);
}

TEST(SupplyTable, PanelTextsUseTheLocaleSeparator) {
    struct Row {
        QLocale locale;
        const char* curText;
        const char* powText;
    };
    const Row rows[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "A:  6.0", "W:108.5"},
        {QLocale(QLocale::German, QLocale::Germany), "A:  6,0", "W:108,5"},
    };
    for (const Row& r : rows) {
        const QChar sep = r.locale.decimalPoint().at(0);
        // The current limit 60 is in tenths of amps and the power limit 108500 in milliwatts,
        // shown with one decimal as 6.0 and 108.5 in fixed-width fields.
        const SupplyPanelTexts a = AppliedSupplyTexts("QRM-1805", 0, 18, 60, 108500, sep);
        EXPECT_EQ(a.name, "Power: QRM-1805");
        EXPECT_EQ(a.address, "Add:   0");
        EXPECT_EQ(a.volLimit, "V:  18");
        EXPECT_EQ(a.curLimit, r.curText);
        EXPECT_EQ(a.powLimit, r.powText);
    }

    const QString forty = QString("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd");
    // Unlike the applied texts, the picked texts cut the name to 17 characters and do not pad the
    // address. 15 tenths gives 1,5 and 2000 mW gives 2,0 with the given comma.
    const SupplyPanelTexts p = PickedSupplyTexts(forty, 7, 5, 15, 2000, QChar(u','));
    EXPECT_EQ(p.name, "Power: ABCDEFGHIJKLMNOPQ");
    EXPECT_EQ(p.address, "Add: 7");
    EXPECT_EQ(p.volLimit, "V:   5");
    EXPECT_EQ(p.curLimit, "A:  1,5");
    EXPECT_EQ(p.powLimit, "W:  2,0");
}

TEST(SupplyTable, PowerMeterRangeRoundsUpToWholeWatts) {
    // Milliwatts are divided by 1000 rounding up: 108500 gives 109, 1 gives 1 and 0 stays 0.
    EXPECT_EQ(PowerMeterRange(108000), 108);
    EXPECT_EQ(PowerMeterRange(108500), 109);
    EXPECT_EQ(PowerMeterRange(1), 1);
    EXPECT_EQ(PowerMeterRange(0), 0);
}

}  // namespace
}  // namespace device
