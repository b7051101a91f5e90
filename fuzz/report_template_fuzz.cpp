// The report template reader: a text it takes is a sound template that reads back the same
// after it is written out; a text it refuses comes with a reason.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "dialogs/report/report_template.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const dialogs::report::TemplateResult read = dialogs::report::ParseTemplate(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (!read.layout) {
        if (read.error.isEmpty()) {
            std::abort();
        }
        return 0;
    }
    if (!dialogs::report::CheckTemplate(*read.layout).isEmpty()) {
        std::abort();
    }
    const dialogs::report::TemplateResult again =
        dialogs::report::ParseTemplate(dialogs::report::SerializeTemplate(*read.layout));
    if (!again.layout || !(*again.layout == *read.layout)) {
        std::abort();
    }
    return 0;
}
