/*
 * Decides how applying a supply ends without touching the UI. A missing table returns early with a
 * warning. Otherwise the port test picks the notice and what happens to the link, and the start-up
 * form then ties the list and control to whether the port opened. Later steps override earlier
 * ones, so a failed test at start-up ends with StopAndWithholdStart.
 */
#include "device/supply_apply.h"

namespace device {

ApplyOutcome DecideApplyOutcome(const ApplyInputs& in) {
    ApplyOutcome out;
    const bool startUp = in.form == ApplyForm::StartUp;

    if (!in.suppliesLoaded) {
        if (startUp) {
            out.notice = Notice{NoticeKind::Warning, QStringLiteral("Please Define Power !")};
        } else {
            out.notice = Notice{
                NoticeKind::Warning,
                QStringLiteral("The Power is not exist in the database, Please Define Power !")};
            out.disableStart = true;
            // Only this case disables Start and skips the common end.
            out.runCommonEnd = false;
        }
        return out;
    }

    const bool portTestPassed = in.portTest == PortTest::Opened;
    switch (in.portTest) {
        case PortTest::NotRun:
            break;
        case PortTest::Failed:
            out.notice =
                Notice{NoticeKind::Error, QStringLiteral("Failed to Open :") + in.portName};
            break;
        case PortTest::Opened:
            if (in.supplyRegistered) {
                out.link = LinkAfterTest::StopAndOfferStart;
            } else {
                out.notice = Notice{NoticeKind::Error,
                                    QStringLiteral("The Power is not exist,it address is ") +
                                        QString::number(in.supplyAddress) + QStringLiteral(" !")};
                // Nobody answers at that address: do not leave a poll running on it.
                out.link = LinkAfterTest::CloseQuietly;
            }
            break;
    }

    if (startUp) {
        out.listAndControlEnabled = portTestPassed;
        // Both Failed and NotRun withhold Start at start-up; on reload they leave the link
        // untouched.
        if (!portTestPassed) {
            out.link = LinkAfterTest::StopAndWithholdStart;
        }
    }
    return out;
}

}  // namespace device
