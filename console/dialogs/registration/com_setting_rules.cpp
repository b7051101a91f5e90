/*
 * Checks the communication settings field by field in a fixed order: port, baud, address, then
 * interval. It returns either the accepted values or the warning of the first field refused.
 */
#include "dialogs/registration/com_setting_rules.h"

#include "data/whole_number.h"

namespace dialogs::registration {

std::variant<ComSettingResult, QString> CheckComSetting(const ComSettingEntry& entry) {
    if (entry.port.trimmed().isEmpty()) {
        return kSelectPortError;
    }
    const std::optional<int> baud = data::ParseWholeNumber(entry.baud);
    if (!baud) {
        return kBaudNotWhole;
    }
    if (entry.address < kMinAddress || entry.address > kMaxAddress) {
        return kAddressRange;
    }
    if (entry.interval < kMinPollInterval || entry.interval > kMaxPollInterval) {
        return kIntervalRange;
    }
    ComSettingResult result;
    result.fields = {entry.port, entry.baud, entry.address, entry.interval};
    // The port name keeps at most five characters, so "COM12 x" becomes "COM12".
    result.portName = entry.port.left(5);
    result.baud = *baud;
    return result;
}

QString AddressPanelText(int address) {
    // A field width of 3 pads on the left, so an address of 7 gives "Add:   7".
    return QStringLiteral("Add: ") + QStringLiteral("%1").arg(address, 3);
}

}  // namespace dialogs::registration
