#include "logic/scale_texts.h"

#include "logic/number_text.h"

namespace voltiq {

namespace {

QString Cut3(const QString& s) {
    return s.left(3);
}

QString Int2(double v) {
    return Cut3(QString::asprintf("%2lld", static_cast<long long>(RoundHalfEven(v))));
}

QString Fixed31(double v, QChar sep) {
    return Cut3(FixedText(v, 3, 1, sep));
}

std::uint32_t RoundUpTen(std::uint32_t v) {
    return v % 10 == 0 ? v : v + (10 - v % 10);
}

}  // namespace

KnobCaptions MakeKnobCaptions(std::uint32_t vol_limit, std::int32_t cur_limit, QChar sep) {
    const double v = vol_limit;
    const double a = cur_limit / 10.0;
    KnobCaptions c;
    c.vol = {QStringLiteral("0"), Int2(v / 12 * 3), Int2(v / 2), Int2(v / 12 * 9),
             Cut3(QString::number(vol_limit))};
    c.cur = {QStringLiteral("0") + sep + QStringLiteral("0"), Fixed31(a / 12 * 3, sep),
             Fixed31(a / 2, sep), Fixed31(a / 12 * 9, sep), Fixed31(a, sep)};
    return c;
}

std::uint32_t VoltageAxisMax(std::uint32_t vol_limit) {
    return RoundUpTen(vol_limit);
}

std::uint32_t CurrentAxisMax(std::uint32_t cur_limit) {
    return RoundUpTen(cur_limit) / 10;
}

}  // namespace voltiq
