// Texts with a fixed capacity, counted in characters (code points), so a cut
// never splits a character and never leaves half a UTF-8 sequence behind.
#pragma once

#include <QString>

namespace data {

// The first `maxChars` characters of `text`.
QString CutText(const QString& text, int maxChars);

// A text that keeps at most N characters of whatever is put into it; an
// assignment goes through the cutting constructors.
template <int N>
class ShortText {
public:
    static constexpr int kCapacity = N;

    ShortText() = default;
    ShortText(const QString& text) : text_(CutText(text, N)) {}  // NOLINT: cuts like an assignment
    ShortText(const char* text) : ShortText(QString::fromUtf8(text)) {}  // NOLINT

    operator const QString&() const { return text_; }  // NOLINT: reads as a plain text
    const QString& str() const { return text_; }
    bool operator==(const ShortText& other) const = default;

private:
    QString text_;
};

}  // namespace data
