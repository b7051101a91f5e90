/*
 * Builds the row an OK writes and decides whether that OK is refused. CheckSupply stops at its
 * first refusal, so a lookup is made only when its check is reached. ButtonsAfter maps each list
 * event, and whether rows remain, to button states; a field left empty leaves that button as it
 * is.
 */
#include "dialogs/registration/power_cfg_rules.h"

#include <algorithm>

namespace dialogs::registration {

TPowerCfgRow RowFromFields(const QString& name, int address, double current, double voltage,
                           double power) {
    TPowerCfgRow row;
    row.ID = 0;
    row.PowerName = name;
    // The address is clamped before the cast, so 300 becomes 255 and −5 becomes 0 rather than
    // wrapping.
    row.PowerAdd = static_cast<std::uint8_t>(std::clamp(address, 0, 255));
    row.CurUp = current;
    row.VolCfg = voltage;
    row.PowerUp = power;
    return row;
}

std::optional<Refusal> CheckSupply(const QString& nameText, const TPowerCfgRow& row,
                                   const std::optional<FormerSupply>& former,
                                   const SupplyLookups& lookups) {
    if (nameText.isEmpty()) {
        return Refusal{kNameEmpty, FocusField::Name};
    }
    // Add mode checks the name before the address, and both must be unused by every supply.
    if (!former) {
        if (lookups.nameExists(row.PowerName)) {
            return Refusal{kNameTaken, FocusField::Name};
        }
        if (lookups.addressExists(row.PowerAdd)) {
            return Refusal{kAddressTaken, FocusField::Address};
        }
        return std::nullopt;
    }
    // Modify mode checks the address first, then the name. A refused name here leaves the focus
    // where it was.
    if (row.PowerAdd != former->address && lookups.addressExists(row.PowerAdd)) {
        return Refusal{kAddressTaken, FocusField::Address};
    }
    if (row.PowerName.str() != former->name && lookups.nameExists(row.PowerName)) {
        return Refusal{kNameTaken, FocusField::None};
    }
    return std::nullopt;
}

ListButtons ButtonsAfter(ListEvent event, bool hasRows) {
    switch (event) {
        case ListEvent::Opening:
        case ListEvent::AfterDelete:
            // Add is always on; Delete, Modify and Query are on only while the list has rows.
            return {true, hasRows, hasRows, hasRows};
        case ListEvent::DeleteRunning:
            return {false, false, false, false};
        // A click on an empty list changes nothing. With rows it turns on Delete and Modify and
        // leaves Add and Query as they are.
        case ListEvent::CellClick:
            if (!hasRows) {
                return {};
            }
            return {std::nullopt, true, true, std::nullopt};
        case ListEvent::Find:
            return {std::nullopt, hasRows, hasRows, std::nullopt};
        case ListEvent::Refresh:
            return {};
    }
    // Reached only for a value that is none of the enum's cases.
    return {};
}

}  // namespace dialogs::registration
