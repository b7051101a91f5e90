// The whole-number parser against a plain statement of what it accepts: an optional sign,
// then decimal digits, or hexadecimal ones after "0x", "0X" or "$", nothing else, and a value
// that fits 32 bits. What it accepts also comes back from its own decimal and hex texts.
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "data/whole_number.h"

namespace {

std::optional<int> Expected(const std::string& t) {
    std::size_t i = 0;
    const bool negative = !t.empty() && t[0] == '-';
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        i = 1;
    }
    int base = 10;
    if (t.compare(i, 1, "$") == 0) {
        base = 16;
        i += 1;
    } else if (t.compare(i, 2, "0x") == 0 || t.compare(i, 2, "0X") == 0) {
        base = 16;
        i += 2;
    }
    if (i == t.size()) {
        return std::nullopt;
    }
    __int128 value = 0;
    for (; i < t.size(); ++i) {
        const std::string digits = base == 16 ? "0123456789abcdefABCDEF" : "0123456789";
        const std::size_t at = digits.find(t[i]);
        if (at == std::string::npos) {
            return std::nullopt;
        }
        value = value * base + static_cast<int>(at < 16 ? at : at - 6);
        if (value > (__int128{1} << 32)) {
            return std::nullopt;
        }
    }
    value = negative ? -value : value;
    if (value < INT32_MIN || value > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // One character per byte, so the plain statement above reads the same text.
    const std::optional<int> got = data::ParseWholeNumber(QString::fromLatin1(text));
    if (got != Expected(text)) {
        std::abort();
    }
    if (got) {
        const std::int64_t v = *got;
        const QString hex = QStringLiteral("%1%2%3")
                                .arg(v < 0 ? "-" : "")
                                .arg(size % 2 == 0 ? "0x" : "$")
                                .arg(QString::number(v < 0 ? -v : v, 16));
        if (data::ParseWholeNumber(QString::number(v)) != got ||
            data::ParseWholeNumber(hex) != got) {
            std::abort();
        }
    }
    return 0;
}
