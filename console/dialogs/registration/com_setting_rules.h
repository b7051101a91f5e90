// The communication settings window's rules that need no widget: what OK
// accepts, checked field by field before anything is written, and the texts
// it shows.
#pragma once

#include <QString>
#include <variant>

#include "data/config_ini.h"

namespace dialogs::registration {

inline const QString kSelectPortError = QStringLiteral("select port error!");
inline const QString kBaudNotWhole = QStringLiteral("BaudRate must be a whole number!");
inline const QString kAddressRange = QStringLiteral("Address must be 0 to 255!");
inline const QString kIntervalRange = QStringLiteral("Poll interval must be 200 to 1000 ms!");
inline const QString kSettingSuccessful = QStringLiteral("Setting Successful!");
inline const QString kFailedToOpen = QStringLiteral("Failed to Open:");

constexpr int kMinAddress = 0;
constexpr int kMaxAddress = 255;
constexpr int kMinPollInterval = 200;   // ms
constexpr int kMaxPollInterval = 1000;  // ms

// The fields as the operator left them.
struct ComSettingEntry {
    QString port;
    QString baud;
    int address = 0;
    int interval = 400;  // ms
};

// What an accepted OK writes to Config.ini and hands to the main window.
struct ComSettingResult {
    data::ComSettingFields fields;  // as written: port and baud untrimmed
    QString portName;               // the port text cut to 5 characters
    int baud = 0;
};

// The accepted values, or the warning of the first field that is refused.
std::variant<ComSettingResult, QString> CheckComSetting(const ComSettingEntry& entry);

// Status panel 1 after OK: the address right-aligned in three characters.
QString AddressPanelText(int address);

}  // namespace dialogs::registration
