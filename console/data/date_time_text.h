// Date and time as the console stores and compares them: the short date
// "yyyy-MM-dd", the long time "HH:mm:ss", and a date-time that is the date,
// one blank and the time, always with the time (also at 00:00:00). Fixed
// widths, so comparing two such texts as text compares them as time.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace data {

QString ShortDateText(const QDate& date);
QString LongTimeText(const QTime& time);
QString DateTimeText(const QDateTime& when);
// The same from a date and a time apart, with no time-zone step between them.
QString DateTimeText(const QDate& date, const QTime& time);

// Date, time and date-time texts of one reading of the clock, so the date
// and the time of a record never straddle midnight.
struct DateTimeTexts {
    QString date;
    QString time;
    QString dateTime;
};
DateTimeTexts TextsOf(const QDateTime& when);
DateTimeTexts NowTexts();

// The local date and time now, as QDateTime::currentDateTime() gives it,
// without asking the system's zone on every call (each such call reads the
// zone file's state while TZ is unset; the clock and the replies ask several
// times a second). The zone's offset from UTC is taken once per minute of
// UTC, at the first reading in that minute, and applied to the UTC time:
// daylight-saving changes fall on whole minutes, so they show from their
// very minute on; a change of the system's zone shows within a minute.
QDateTime LocalNow();
// The same for an instant given in milliseconds since 1970 UTC.
QDateTime LocalAt(qint64 msecsSinceEpoch);

// The first and the last second of a day, for an inclusive range by text.
struct DateTimeRange {
    QString first;
    QString last;
};
DateTimeRange DayRange(const QDate& day);

}  // namespace data
