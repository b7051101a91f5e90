/*
 * Holds up to 256 supply entries built from database rows and formats the status panel texts for
 * the selected one. EntryFromRow converts a row's volts, amperes and watts into the table's
 * integer units with RoundHalfEven and trims the name with CutName. SupplyTable keeps entries in
 * Append order and finds names by a linear scan. Both panel builders share AppliedSupplyTexts;
 * PickedSupplyTexts only shortens the name and reformats the address.
 */
#include "device/supply_table.h"

#include <cmath>
#include <limits>

namespace device {
namespace {

// Format("%5.1f") and friends with the locale's separator in place of '.'.
QString Fixed1(double value, int width, QChar decimalSep) {
    QString text = QString::asprintf("%*.1f", width, value);
    // asprintf writes '.' as the separator, so it is swapped afterwards: 12.5 at width 5 with ','
    // gives " 12,5".
    text.replace(QLatin1Char('.'), decimalSep);
    return text;
}

}  // namespace

std::int32_t RoundHalfEven(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    // The default rounding mode sends halves to the even neighbour.
    const double r = std::nearbyint(value);
    // Values at or beyond either end, infinities included, are held at that end: 3e10 gives the
    // int32 maximum.
    if (r <= lo) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (r >= hi) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(r);
}

QString CutName(const QString& name, int length) {
    if (name.size() <= length) {
        return name;
    }
    int n = length;
    // Example: at length 5 with a high surrogate at index 4, the cut keeps 4 characters and leaves
    // the whole pair out.
    if (n > 0 && name.at(n - 1).isHighSurrogate()) {
        --n;
    }
    return name.left(n);
}

TSupplyEntry EntryFromRow(const QString& powerName, std::int64_t powerAdd, double curUp,
                          double volCfg, double powerUp) {
    TSupplyEntry e;
    e.PowerName = CutName(powerName, SUPPLY_NAME_LENGTH);
    e.PowerAdd = static_cast<std::int32_t>(powerAdd);
    e.MaxVol = RoundHalfEven(volCfg);
    // Example: CurUp 6.0 A gives MaxCur 60 tenths, and PowerUp 108.0 W gives MaxPow 108000 mW;
    // VolCfg stays in whole volts.
    e.MaxCur = RoundHalfEven(curUp * 10.0);
    e.MaxPow = RoundHalfEven(powerUp * 1000.0);
    // New entries start at LastVol 100 mV and LastCur 0 mA.
    e.LastVol = 100;
    e.LastCur = 0;
    return e;
}

bool SupplyTable::Append(const TSupplyEntry& entry) {
    // A full table refuses the entry and leaves the count unchanged.
    if (count_ >= entries_.size()) {
        return false;
    }
    entries_[count_++] = entry;
    return true;
}

std::optional<std::size_t> SupplyTable::LastIndexOfName(const QString& name) const {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < count_; ++i) {
        // No early exit, so a later duplicate name replaces an earlier match.
        if (entries_[i].PowerName == name) {
            found = i;
        }
    }
    return found;
}

std::optional<std::uint8_t> BusAddress(std::int64_t value) {
    if (value < 0 || value > 255) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

SupplyPanelTexts AppliedSupplyTexts(const QString& supplyName, std::int32_t supplyAddress,
                                    std::uint32_t volLimit, std::int32_t curLimit,
                                    std::uint32_t powLimit, QChar decimalSep) {
    SupplyPanelTexts t;
    t.name = QStringLiteral("Power: ") + supplyName;
    t.address = QStringLiteral("Add: ") + QString::asprintf("%3d", supplyAddress);
    t.volLimit = QStringLiteral("V: ") + QString::asprintf("%3u", volLimit);
    t.curLimit = QStringLiteral("A:") + Fixed1(curLimit / 10.0, 5, decimalSep);
    t.powLimit = QStringLiteral("W:") + Fixed1(powLimit / 1000.0, 5, decimalSep);
    return t;
}

SupplyPanelTexts PickedSupplyTexts(const QString& itemText, std::uint8_t address,
                                   std::uint32_t volLimit, std::int32_t curLimit,
                                   std::uint32_t powLimit, QChar decimalSep) {
    SupplyPanelTexts t = AppliedSupplyTexts(CutName(itemText, SUPPLY_NAME_PANEL_LENGTH), address,
                                            volLimit, curLimit, powLimit, decimalSep);
    // Replaces the padded address with the plain number: address 1 shows as "Add: 1".
    t.address = QStringLiteral("Add: ") + QString::number(address);
    return t;
}

std::int32_t PowerMeterRange(std::uint32_t powLimit) {
    // Ceiling division: 108000 mW gives 108, 108001 gives 109, and 0 gives 0.
    return static_cast<std::int32_t>(powLimit / 1000u + (powLimit % 1000u != 0 ? 1u : 0u));
}

}  // namespace device
