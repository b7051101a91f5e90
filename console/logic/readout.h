// Texts of a pair of three-digit read-outs: whole units on the left,
// thousandths on the right.
#pragma once

#include <QString>
#include <cstdint>

namespace voltiq {

struct ReadoutTexts {
    QString whole;        // at most three cells, sign included
    QString thousandths;  // three digits, or empty on overflow
    bool overflow = false;
    friend bool operator==(const ReadoutTexts&, const ReadoutTexts&) = default;
};

// The mark shown in the left panel when a value does not fit.
inline const QString kReadoutOverflow = QStringLiteral("OL");

// Splits a count of thousandths (mV, mA, mW). A negative value carries its
// sign on the whole part ("-0" and "500" for -500); a whole part that needs
// more than three cells shows the overflow mark and no thousandths.
ReadoutTexts SplitThousandths(std::int64_t milli);

}  // namespace voltiq
