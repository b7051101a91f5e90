// The registration and settings windows' rules without a display: the
// uniqueness checks and the order in which they run, the supply list's
// button states, and what the settings OK accepts.
#include <gtest/gtest.h>

#include <QStringList>
#include <set>

#include "dialogs/registration/com_setting_rules.h"
#include "dialogs/registration/power_cfg_rules.h"

namespace {

using dialogs::registration::FocusField;
using dialogs::registration::FormerSupply;

// A registered "QRM-1805" at 0 and "QRM-3603" at 1; every lookup is logged.
struct Registry {
    // A std::set of QString matches names exactly, so the case-sensitivity case finds "qrm-1805"
    // free.
    std::set<QString> names{"QRM-1805", "QRM-3603"};
    std::set<int> addresses{0, 1};
    // Every lookup appends "name X" or "address N" here in call order; each case compares the
    // whole list, which checks both which checks ran and their order.
    QStringList asked;

    // Both callbacks capture this, so the Registry must outlive the returned lookups; each logs
    // before it answers.
    dialogs::registration::SupplyLookups Lookups() {
        return {[this](const QString& n) {
                    asked << "name " + n;
                    return names.contains(n);
                },
                [this](std::uint8_t a) {
                    // The address logged is the value CheckSupply passes, so an address the row
                    // clamps shows up here as 255.
                    asked << "address " + QString::number(a);
                    return addresses.contains(a);
                }};
    }
};

TEST(SupplyCheck, RefusalsAndLookupsInTheirOrder) {
    struct Case {
        const char* what;
        QString name;
        int address;
        // No former supply means adding; a former one means modifying, and a field equal to the
        // former's value is not looked up at all.
        std::optional<FormerSupply> former;
        std::optional<QString> refusal;
        // Where the refusal sends focus; the modify case with another's name expects None, so the
        // focus stays put.
        FocusField focus;
        QStringList asked;
    };
    // This matches the registry's own entry, so the supply being modified would be found as taken
    // if its unchanged fields were looked up.
    const FormerSupply qrm1805{"QRM-1805", 0};
    const Case cases[] = {
        {"add: empty name, nothing looked up",
         "",
         7,
         std::nullopt,
         dialogs::registration::kNameEmpty,
         FocusField::Name,
         {}},
        {"add: blanks are a name",
         " ",
         7,
         std::nullopt,
         std::nullopt,
         FocusField::None,
         {"name  ", "address 7"}},
        {"add: name taken before the address is looked at",
         "QRM-3603",
         1,
         std::nullopt,
         dialogs::registration::kNameTaken,
         FocusField::Name,
         {"name QRM-3603"}},
        {"add: address taken",
         "New",
         1,
         std::nullopt,
         dialogs::registration::kAddressTaken,
         FocusField::Address,
         {"name New", "address 1"}},
        {"add: free name and address",
         "New",
         2,
         std::nullopt,
         std::nullopt,
         FocusField::None,
         {"name New", "address 2"}},
        {"add: a name cut to 30 characters is checked cut",
         "QRM-3603" + QString(30, 'y'),
         9,
         std::nullopt,
         std::nullopt,
         FocusField::None,
         {"name QRM-3603" + QString(22, 'y'), "address 9"}},
        {"add: address 300 is checked as 255",
         "New",
         300,
         std::nullopt,
         std::nullopt,
         FocusField::None,
         {"name New", "address 255"}},
        {"modify: own name and address, no lookup",
         "QRM-1805",
         0,
         qrm1805,
         std::nullopt,
         FocusField::None,
         {}},
        {"modify: another's address refused before the name",
         "QRM-3603",
         1,
         qrm1805,
         dialogs::registration::kAddressTaken,
         FocusField::Address,
         {"address 1"}},
        {"modify: another's name, focus stays",
         "QRM-3603",
         0,
         qrm1805,
         dialogs::registration::kNameTaken,
         FocusField::None,
         {"name QRM-3603"}},
        {"modify: a free address moves the supply",
         "QRM-1805",
         5,
         qrm1805,
         std::nullopt,
         FocusField::None,
         {"address 5"}},
        {"modify: names compare case-sensitively",
         "qrm-1805",
         0,
         qrm1805,
         std::nullopt,
         FocusField::None,
         {"name qrm-1805"}},
        {"modify: empty name",
         "",
         0,
         qrm1805,
         dialogs::registration::kNameEmpty,
         FocusField::Name,
         {}},
    };
    // Case trace: "QRM-3603" plus 30 'y' is cut to "QRM-3603" plus 22 'y' (30 characters), which
    // is not registered, so it passes and the lookup shows the cut name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh registry per case keeps the lookup log empty at the start.
        Registry registry;
        // The numeric fields after the address are fixed, since only the name and address take
        // part in these checks; the row holds the cut name and clamped address, while c.name keeps
        // the typed text.
        const TPowerCfgRow row =
            dialogs::registration::RowFromFields(c.name, c.address, 3, 36, 108);
        const auto refusal =
            dialogs::registration::CheckSupply(c.name, row, c.former, registry.Lookups());
        // ASSERT stops the test here, so the refusal is dereferenced below only when both sides
        // agree that one exists.
        ASSERT_EQ(refusal.has_value(), c.refusal.has_value());
        if (refusal) {
            EXPECT_EQ(refusal->text, *c.refusal);
            EXPECT_EQ(refusal->focus, c.focus);
        }
        EXPECT_EQ(registry.asked, c.asked);
    }
}

// The name must be cut before it is compared, whether adding or modifying.
TEST(SupplyCheck, LongNameWhoseFirst30AreTakenIsRefusedInBothModes) {
    Registry registry;
    // Exactly 30 characters, the length a name is cut to.
    const QString taken = "Supply-with-a-long-name-123456";  // 30 characters
    registry.names.insert(taken);
    const QString typed = taken + "ABCDE";
    const TPowerCfgRow row = dialogs::registration::RowFromFields(typed, 9, 1, 1, 1);
    EXPECT_EQ(row.PowerName.str(), taken);
    for (const auto& former :
         {std::optional<FormerSupply>{}, std::optional<FormerSupply>{FormerSupply{"Other", 9}}}) {
        const auto refusal =
            dialogs::registration::CheckSupply(typed, row, former, registry.Lookups());
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(refusal->text, dialogs::registration::kNameTaken);
    }
}

TEST(SupplyListButtons, EachEventSetsItsButtons) {
    using dialogs::registration::ListEvent;
    // An empty optional means the event leaves that button as it was.
    const std::optional<bool> on = true, off = false, same;
    struct Case {
        ListEvent event;
        bool rows;
        std::optional<bool> add, del, modify, query;
    };
    // DeleteRunning turns every button off whether rows exist or not; CellClick with no rows
    // changes nothing.
    const Case cases[] = {
        {ListEvent::Opening, true, on, on, on, on},
        {ListEvent::Opening, false, on, off, off, off},
        {ListEvent::DeleteRunning, true, off, off, off, off},
        {ListEvent::AfterDelete, true, on, on, on, on},
        {ListEvent::AfterDelete, false, on, off, off, off},
        {ListEvent::CellClick, true, same, on, on, same},
        {ListEvent::CellClick, false, same, same, same, same},
        {ListEvent::Find, true, same, on, on, same},
        {ListEvent::Find, false, same, off, off, same},
        {ListEvent::Refresh, true, same, same, same, same},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.event) << " rows " << c.rows);
        const dialogs::registration::ListButtons b =
            dialogs::registration::ButtonsAfter(c.event, c.rows);
        EXPECT_EQ(b.add, c.add);
        EXPECT_EQ(b.del, c.del);
        EXPECT_EQ(b.modify, c.modify);
        EXPECT_EQ(b.query, c.query);
    }
}

// CheckComSetting returns either the refusal text or the accepted result, and refuses on the first
// bad field.
TEST(SettingsOk, EveryFieldIsCheckedBeforeAnythingIsWritten) {
    struct Case {
        dialogs::registration::ComSettingEntry entry;
        std::optional<QString> refusal;
    };
    // The all-bad case shows the order: port first. The bounds give addresses 0 to 255 and
    // intervals 200 to 1000, both inclusive; "$2580" is hexadecimal for 9600.
    const Case cases[] = {
        {{"COM3", "9600", 5, 400}, std::nullopt},
        {{"COM3 ", "$2580", 0, 200}, std::nullopt},  // hexadecimal is a whole number
        {{"   ", "9600", 5, 400}, dialogs::registration::kSelectPortError},
        {{"", "fast", -1, 0},
         dialogs::registration::kSelectPortError},  // the port is looked at first
        {{"COM3", "96OO", 5, 400}, dialogs::registration::kBaudNotWhole},
        {{"COM3", "", 5, 400}, dialogs::registration::kBaudNotWhole},
        {{"COM3", "9600.5", 5, 400}, dialogs::registration::kBaudNotWhole},
        {{"COM3", "9600", -1, 400}, dialogs::registration::kAddressRange},
        {{"COM3", "9600", 256, 400}, dialogs::registration::kAddressRange},
        {{"COM3", "9600", 255, 1000}, std::nullopt},
        {{"COM3", "9600", 5, 199}, dialogs::registration::kIntervalRange},
        {{"COM3", "9600", 5, 1001}, dialogs::registration::kIntervalRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.entry.port + "|" + c.entry.baud).toStdString());
        const auto result = dialogs::registration::CheckComSetting(c.entry);
        if (c.refusal) {
            ASSERT_TRUE(std::holds_alternative<QString>(result));
            EXPECT_EQ(std::get<QString>(result), *c.refusal);
        } else {
            ASSERT_TRUE(std::holds_alternative<dialogs::registration::ComSettingResult>(result));
        }
    }
    // On success the stored fields keep the port as typed, while portName is trimmed and baud is
    // parsed to an integer.
    const auto ok = std::get<dialogs::registration::ComSettingResult>(
        dialogs::registration::CheckComSetting({"COM12 ", "19200", 5, 250}));
    EXPECT_EQ(ok.fields.port, "COM12 ");  // saved untrimmed
    EXPECT_EQ(ok.portName, "COM12");
    EXPECT_EQ(ok.baud, 19200);
    EXPECT_EQ(ok.fields.interval, 250);
    // The address is right-aligned in three places, so 5 takes two leading spaces and 255 takes
    // none.
    EXPECT_EQ(dialogs::registration::AddressPanelText(5), "Add:   5");
    EXPECT_EQ(dialogs::registration::AddressPanelText(255), "Add: 255");
}

}  // namespace
