// Number <-> text conversions shared by the main window's captions, read-outs
// and keypad. Every conversion takes the one decimal separator the window
// uses, so formatting and parsing can never disagree, and no group separator
// is ever written or accepted.
#pragma once

#include <QChar>
#include <QString>
#include <cstdint>
#include <optional>

namespace voltiq {

// Nearest integer, halves to the even neighbour (7.5 -> 8, 22.5 -> 22).
// Values beyond the 64-bit range saturate; NaN gives 0.
std::int64_t RoundHalfEven(double value);

// The general number text: up to 15 significant digits, no trailing zeros
// (3 -> "3", 1.5 -> "1.5", 1/3 -> "0.333333333333333").
QString GeneralText(double value, QChar sep);

// printf-style fixed text ("%3.1f" is FixedText(v, 3, 1, sep)).
QString FixedText(double value, int width, int decimals, QChar sep);

// A thousandths count (mV, mA) as units with one decimal, rounded exactly in
// integers with halves to even: 12350 -> "12.4", 100 -> "0.1".
QString MilliToOneDecimal(std::int64_t milli, QChar sep);

// Text to number: surrounding blanks removed; digits with at most one
// separator and an optional leading sign. Anything else gives nothing.
std::optional<double> ParseNumber(const QString& text, QChar sep);

}  // namespace voltiq
