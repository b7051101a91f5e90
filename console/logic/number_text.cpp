/*
 * Formats and parses numbers with the caller's decimal separator, swapping it with '.' around
 * locale-independent conversions, and rounds halves to even both for doubles and for exact integer
 * thousandths.
 */
#include "logic/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace voltiq {

std::int64_t RoundHalfEven(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // 9.2e18 lies just inside the int64 range, so the cast below never sees a value it cannot
    // hold.
    constexpr double kLimit = 9.2e18;
    if (value >= kLimit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value <= -kLimit) {
        return std::numeric_limits<std::int64_t>::min();
    }
    // nearbyint follows the default rounding mode, which is to nearest, ties to even.
    return static_cast<std::int64_t>(std::nearbyint(value));
}

QString GeneralText(double value, QChar sep) {
    // QString::number always writes '.', so the separator is swapped in afterwards.
    QString text = QString::number(value, 'g', 15);
    text.replace(QLatin1Char('.'), sep);
    return text;
}

QString FixedText(double value, int width, int decimals, QChar sep) {
    // to_chars rounds the exact binary value, halves to even, in the C
    // locale whatever the process locale is.
    char buf[400];
    const auto res =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    QString text = QString::fromLatin1(buf, res.ptr - buf);
    text.replace(QLatin1Char('.'), sep);
    // Padding only widens; a longer text, such as "12.3" for width 3, is kept whole.
    return text.rightJustified(width, QLatin1Char(' '));
}

QString MilliToOneDecimal(std::int64_t milli, QChar sep) {
    // Tenths, rounded half to even in integers.
    std::int64_t q = milli / 100;
    std::int64_t r = milli % 100;
    if (r > 50 || (r == 50 && (q % 2) != 0)) {
        ++q;
    } else if (r < -50 || (r == -50 && (q % 2) != 0)) {
        --q;
    }
    const bool negative = q < 0;
    // The magnitude is taken in unsigned arithmetic so even the most negative count can be
    // negated.
    const std::uint64_t mag = negative ? 0 - static_cast<std::uint64_t>(q) : q;
    return QStringLiteral("%1%2%3%4")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(mag / 10)
        .arg(sep)
        .arg(mag % 10);
}

std::optional<double> ParseNumber(const QString& text, QChar sep) {
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        return std::nullopt;
    }
    QByteArray ascii;
    ascii.reserve(t.size());
    bool digit_seen = false;
    bool sep_seen = false;
    // ASCII digits are kept, the first separator becomes '.', and a sign only as the first
    // character; anything else, including a second separator or an exponent, refuses the text.
    // With sep ',' the text " 12,5 " reads 12.5.
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c.isDigit() && c.unicode() < 128) {
            digit_seen = true;
            ascii.append(static_cast<char>(c.unicode()));
        } else if (c == sep && !sep_seen) {
            sep_seen = true;
            ascii.append('.');
        } else if ((c == QLatin1Char('-') || c == QLatin1Char('+')) && i == 0) {
            ascii.append(static_cast<char>(c.unicode()));
        } else {
            return std::nullopt;
        }
    }
    // A sign or separator with no digit, such as "-" or ",", is refused.
    if (!digit_seen) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = ascii.toDouble(&ok);  // C locale, whatever the process locale
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

}  // namespace voltiq
