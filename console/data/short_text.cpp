#include "data/short_text.h"

namespace data {

QString CutText(const QString& text, int maxChars) {
    if (maxChars <= 0) {
        return {};
    }
    qsizetype units = 0;
    int chars = 0;
    while (units < text.size() && chars < maxChars) {
        // A surrogate pair is one character in two UTF-16 units.
        const bool pair = text[units].isHighSurrogate() && units + 1 < text.size() &&
                          text[units + 1].isLowSurrogate();
        units += pair ? 2 : 1;
        ++chars;
    }
    return units == text.size() ? text : text.left(units);
}

}  // namespace data
