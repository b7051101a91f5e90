// The one parser for whole numbers read from Config.ini and from number fields.
#pragma once

#include <QString>
#include <optional>

namespace data {

// Decimal with an optional sign ("-12", "+7"), or hexadecimal with a "0x" or
// "$" prefix after the optional sign ("0x1F", "$ff", "-$10"). Anything else,
// including blanks, an empty text and values outside 32 bits, is no number.
std::optional<int> ParseWholeNumber(const QString& text);

}  // namespace data
