#include "data/date_time_text.h"

#include <limits>

namespace data {

namespace {
const QString kShortDate = QStringLiteral("yyyy-MM-dd");
const QString kLongTime = QStringLiteral("HH:mm:ss");
}  // namespace

QString ShortDateText(const QDate& date) {
    return date.toString(kShortDate);
}

QString LongTimeText(const QTime& time) {
    return time.toString(kLongTime);
}

QString DateTimeText(const QDateTime& when) {
    return DateTimeText(when.date(), when.time());
}

QString DateTimeText(const QDate& date, const QTime& time) {
    return ShortDateText(date) + u' ' + LongTimeText(time);
}

DateTimeTexts TextsOf(const QDateTime& when) {
    return {ShortDateText(when.date()), LongTimeText(when.time()), DateTimeText(when)};
}

DateTimeTexts NowTexts() {
    return TextsOf(LocalNow());
}

QDateTime LocalNow() {
    return LocalAt(QDateTime::currentMSecsSinceEpoch());
}

QDateTime LocalAt(qint64 msecsSinceEpoch) {
    // One cache per thread: no lock, and plain values a thread may make at
    // any moment.
    thread_local qint64 cachedMinute = std::numeric_limits<qint64>::min();
    thread_local int cachedOffset = 0;
    constexpr qint64 kMinuteMs = 60 * 1000;
    const qint64 minute = msecsSinceEpoch / kMinuteMs - (msecsSinceEpoch % kMinuteMs < 0 ? 1 : 0);
    if (minute != cachedMinute) {
        cachedOffset =
            QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::LocalTime).offsetFromUtc();
        cachedMinute = minute;
    }
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::UTC).toOffsetFromUtc(cachedOffset);
}

DateTimeRange DayRange(const QDate& day) {
    // Built from the date alone: a local QDateTime at midnight can move to
    // 01:00 on a day whose clock change falls at midnight.
    return {DateTimeText(day, QTime(0, 0, 0)), DateTimeText(day, QTime(23, 59, 59))};
}

}  // namespace data
