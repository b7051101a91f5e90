// The main window's table of registered supplies (one entry per combo item)
// and the texts and limits derived from the selected entry.
#pragma once

#include <QChar>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace device {

constexpr std::size_t SUPPLY_TABLE_SIZE = 256;
constexpr int SUPPLY_NAME_LENGTH = 30;
// The status bar shows this much of a name picked in the combo.
constexpr int SUPPLY_NAME_PANEL_LENGTH = 17;
// The data module's name for an address without a PowerCfg row.
inline const QString NOT_EXIST_NAME = QStringLiteral("Not Exist");

struct TSupplyEntry {
    QString PowerName;          // at most 30 characters
    std::int32_t PowerAdd = 0;  // only the low byte is used
    std::int32_t MaxVol = 0;    // whole volts
    std::int32_t MaxCur = 0;    // 0.1 A
    std::int32_t MaxPow = 0;    // mW
    std::int32_t LastVol = 0;   // mV
    std::int32_t LastCur = 0;   // mA
};

// Nearest whole number, an exact half going to the even neighbour; held
// within the 32-bit range (NaN gives 0).
std::int32_t RoundHalfEven(double value);

// Texts cut by characters (a surrogate pair is never split).
QString CutName(const QString& name, int length);

// One PowerCfg row as the table holds it: VolCfg V, CurUp A, PowerUp W.
TSupplyEntry EntryFromRow(const QString& powerName, std::int64_t powerAdd, double curUp,
                          double volCfg, double powerUp);

class SupplyTable {
public:
    void Clear() { count_ = 0; }
    // False when all 256 entries are taken; the row is then not listed.
    bool Append(const TSupplyEntry& entry);
    std::size_t Count() const { return count_; }
    bool Empty() const { return count_ == 0; }
    TSupplyEntry& operator[](std::size_t i) { return entries_[i]; }
    const TSupplyEntry& operator[](std::size_t i) const { return entries_[i]; }
    // Index of the last loaded entry whose name equals `name` exactly.
    std::optional<std::size_t> LastIndexOfName(const QString& name) const;

private:
    std::array<TSupplyEntry, SUPPLY_TABLE_SIZE> entries_{};
    std::size_t count_ = 0;
};

// A bus address read from the settings: only 0..255 is one.
std::optional<std::uint8_t> BusAddress(std::int64_t value);

// Status panels 0 to 4 for the selected supply.
struct SupplyPanelTexts {
    QString name;
    QString address;
    QString volLimit;
    QString curLimit;
    QString powLimit;
};

// As the configured supply is applied: the name up to 30 characters, the
// address right-aligned in three characters.
SupplyPanelTexts AppliedSupplyTexts(const QString& supplyName, std::int32_t supplyAddress,
                                    std::uint32_t volLimit, std::int32_t curLimit,
                                    std::uint32_t powLimit, QChar decimalSep);

// As a supply is picked in the combo: the first 17 characters of the name,
// the address without padding.
SupplyPanelTexts PickedSupplyTexts(const QString& itemText, std::uint8_t address,
                                   std::uint32_t volLimit, std::int32_t curLimit,
                                   std::uint32_t powLimit, QChar decimalSep);

// The power meter's range: mW in whole watts, rounded up.
std::int32_t PowerMeterRange(std::uint32_t powLimit);

// A default supply of the first start.
struct DefaultSupply {
    const char* name;
    std::uint8_t address;
    double curUp;
    double volCfg;
    double powerUp;
};

inline constexpr std::array<DefaultSupply, 2> DEFAULT_SUPPLIES{{
    {"QRM-1805", 0, 6.0, 18.0, 108.0},
    {"QRM-3603", 1, 3.0, 36.0, 108.0},
}};

}  // namespace device
