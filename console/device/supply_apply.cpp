#include "device/supply_apply.h"

namespace device {

ApplyOutcome DecideApplyOutcome(const ApplyInputs& in) {
    ApplyOutcome out;
    const bool startUp = in.form == ApplyForm::StartUp;

    if (!in.suppliesLoaded) {
        out.noSupplyDefined = true;
        out.disableListBox = true;
        if (startUp) {
            out.notice = Notice{NoticeKind::Warning, QStringLiteral("Please Define Power !")};
        } else {
            out.notice = Notice{
                NoticeKind::Warning,
                QStringLiteral("The Power is not exist in the database, Please Define Power !")};
            out.disableStart = true;
            out.runCommonEnd = false;
        }
        return out;
    }

    switch (in.portTest) {
        case PortTest::NotRun:
            break;
        case PortTest::Failed:
            out.notice =
                Notice{NoticeKind::Error, QStringLiteral("Failed to Open :") + in.portName};
            break;
        case PortTest::Opened:
            out.portTestPassed = true;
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
        out.listAndControlEnabled = out.portTestPassed;
        if (!out.portTestPassed) {
            out.link = LinkAfterTest::StopAndWithholdStart;
        }
    }
    return out;
}

}  // namespace device
