// What applying the configured supply ends with, decided from what the
// steps before found: the table, the port test, the supply's registration.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace device {

// At the first show, or after the Power Setting window.
enum class ApplyForm { StartUp, Reload };

// The port test inside the guarded block.
enum class PortTest {
    NotRun,  // an error was raised before or in the open (no message)
    Failed,  // the port did not open
    Opened,
};

enum class NoticeKind { Warning, Error };

struct Notice {
    NoticeKind kind = NoticeKind::Warning;
    QString text;
};

// What happens to the link and to Start after the port test.
enum class LinkAfterTest {
    Untouched,
    StopAndOfferStart,     // Stop's steps, then enable Start and btnRun
    StopAndWithholdStart,  // Stop's steps, then disable Start and btnRun
    CloseQuietly,          // poll timer off and link closed; buttons as they were
};

struct ApplyInputs {
    ApplyForm form = ApplyForm::StartUp;
    bool suppliesLoaded = false;
    PortTest portTest = PortTest::NotRun;
    bool supplyRegistered = false;  // the configured address has a PowerCfg row
    QString portName;
    std::int32_t supplyAddress = 0;
};

struct ApplyOutcome {
    std::optional<Notice> notice;
    LinkAfterTest link = LinkAfterTest::Untouched;
    // Start-up form: ListBoxPower and cbControl follow the port test.
    std::optional<bool> listAndControlEnabled;
    bool disableStart = false;  // reload with no supply loaded
    bool runCommonEnd = true;
};

ApplyOutcome DecideApplyOutcome(const ApplyInputs& in);

}  // namespace device
