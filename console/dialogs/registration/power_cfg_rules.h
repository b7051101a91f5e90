// The rules of the supply registration windows that need no widget: which
// warning a refused OK shows and where the focus goes, in the order the
// checks run, and which buttons of the supply list each event turns on or off.
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "data/records.h"

namespace dialogs::registration {

inline const QString kNameEmpty = QStringLiteral("Name is empty ,Please put a name !");
inline const QString kNameTaken = QStringLiteral("Name is exist ,Please Input again !");
inline const QString kAddressTaken = QStringLiteral("The Address is exist,Please input angin !");

// Where the focus goes after a refused OK.
enum class FocusField { None, Name, Address };

struct Refusal {
    QString text;
    FocusField focus = FocusField::None;
};

// The database lookups the checks need.
struct SupplyLookups {
    std::function<bool(const QString&)> nameExists;
    std::function<bool(std::uint8_t)> addressExists;
};

// The supply as it was before a modification.
struct FormerSupply {
    QString name;
    std::uint8_t address = 0;
};

// The row OK writes, from the fields as typed: the name cut to 30
// characters, the address brought into 0..255, ID 0 (never written).
TPowerCfgRow RowFromFields(const QString& name, int address, double current, double voltage,
                           double power);

// Checks an OK in the order the form runs them. `former` is empty in add
// mode. A lookup is made only when its check is reached; in modify mode an
// unchanged name or address is not looked up, so a supply keeps its own.
std::optional<Refusal> CheckSupply(const QString& nameText, const TPowerCfgRow& row,
                                   const std::optional<FormerSupply>& former,
                                   const SupplyLookups& lookups);

// The events of the supply list that change its buttons.
enum class ListEvent {
    Opening,        // the list shown when the window opens
    DeleteRunning,  // a delete was confirmed and runs
    AfterDelete,    // the list shown again after a delete
    CellClick,      // a click on a cell of the grid
    Find,           // a find by name ended
    Refresh,        // Add, Modify or Show All showed the list again
};

// Enabled state per button; nothing means unchanged.
struct ListButtons {
    std::optional<bool> add;
    std::optional<bool> del;
    std::optional<bool> modify;
    std::optional<bool> query;
};

// `hasRows`: the list shows at least one row after the event.
ListButtons ButtonsAfter(ListEvent event, bool hasRows);

}  // namespace dialogs::registration
