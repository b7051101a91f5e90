/*
 * Tests DecideApplyOutcome, which turns the circumstances of applying the configured supply into a
 * decision. The inputs are start-up or reload, whether any supply rows exist, how the port test
 * went, whether the address has a row, the port name and the address. The decision is an optional
 * notice, an action on the link, an optional enable state for the list and control, whether the
 * common ending runs and whether start is disabled. The result is a pure decision, checked as
 * plain data.
 */
#include "device/supply_apply.h"

#include <gtest/gtest.h>

namespace device {
namespace {

using L = LinkAfterTest;
using F = ApplyForm;
using P = PortTest;

// An empty listAndControl means that the outcome gives no enable state at all, which is what every
// reload row expects.
struct Case {
    const char* what;
    ApplyInputs in;
    const char* notice;  // "" for none
    L link;
    std::optional<bool> listAndControl;
    bool runCommonEnd;
};

TEST(ApplyConfiguredSupply, Outcomes) {
    const QString port = "Com3";
    // On start-up, a failed or unrun port test stops the link, withholds start and disables the
    // list and control. On reload the same results leave the link untouched. An address without a
    // row closes the link quietly in both forms, and the notice names the address, 7 here.
    const Case cases[] = {
        {"start-up, registered, port opens",
         {F::StartUp, true, P::Opened, true, port, 0},
         "",
         L::StopAndOfferStart,
         true,
         true},
        {"reload, registered, port opens",
         {F::Reload, true, P::Opened, true, port, 0},
         "",
         L::StopAndOfferStart,
         std::nullopt,
         true},
        {"start-up, port fails",
         {F::StartUp, true, P::Failed, true, port, 0},
         "Failed to Open :Com3",
         L::StopAndWithholdStart,
         false,
         true},
        {"reload, port fails",
         {F::Reload, true, P::Failed, true, port, 0},
         "Failed to Open :Com3",
         L::Untouched,
         std::nullopt,
         true},
        {"start-up, error in the block",
         {F::StartUp, true, P::NotRun, true, "Comx", 0},
         "",
         L::StopAndWithholdStart,
         false,
         true},
        {"reload, error in the block",
         {F::Reload, true, P::NotRun, true, "Comx", 0},
         "",
         L::Untouched,
         std::nullopt,
         true},
        // Nobody is registered there: the test's link is closed again.
        {"start-up, address without a row",
         {F::StartUp, true, P::Opened, false, port, 7},
         "The Power is not exist,it address is 7 !",
         L::CloseQuietly,
         true,
         true},
        {"reload, address without a row",
         {F::Reload, true, P::Opened, false, port, 7},
         "The Power is not exist,it address is 7 !",
         L::CloseQuietly,
         std::nullopt,
         true},
    };
    // Every row here expects the common ending to run and start to stay enabled; only an empty
    // table on reload changes those, as the next test shows.
    for (const Case& c : cases) {
        const ApplyOutcome o = DecideApplyOutcome(c.in);
        EXPECT_EQ(o.notice ? o.notice->text : QString(), QString(c.notice)) << c.what;
        // Any notice these rows give is of the error kind.
        if (o.notice) {
            EXPECT_EQ(o.notice->kind, NoticeKind::Error) << c.what;
        }
        EXPECT_EQ(o.link, c.link) << c.what;
        EXPECT_EQ(o.listAndControlEnabled, c.listAndControl) << c.what;
        EXPECT_EQ(o.runCommonEnd, c.runCommonEnd) << c.what;
        EXPECT_FALSE(o.disableStart) << c.what;
    }
}

TEST(ApplyConfiguredSupply, EmptyTable) {
    // With no supply rows, start-up only warns and still runs the common ending. Reload gives a
    // longer text, disables start and skips the common ending. Neither form touches the link.
    const ApplyOutcome s = DecideApplyOutcome({F::StartUp, false, P::NotRun, false, "Com1", 0});
    ASSERT_TRUE(s.notice);
    EXPECT_EQ(s.notice->kind, NoticeKind::Warning);
    EXPECT_EQ(s.notice->text, "Please Define Power !");
    EXPECT_FALSE(s.disableStart);
    EXPECT_TRUE(s.runCommonEnd);
    EXPECT_EQ(s.link, L::Untouched);

    const ApplyOutcome r = DecideApplyOutcome({F::Reload, false, P::NotRun, false, "Com1", 0});
    ASSERT_TRUE(r.notice);
    EXPECT_EQ(r.notice->text, "The Power is not exist in the database, Please Define Power !");
    EXPECT_TRUE(r.disableStart);
    EXPECT_FALSE(r.runCommonEnd);
    EXPECT_EQ(r.link, L::Untouched);
}

}  // namespace
}  // namespace device
