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

// The first and the last second of a day, for an inclusive range by text.
struct DateTimeRange {
    QString first;
    QString last;
};
DateTimeRange DayRange(const QDate& day);

}  // namespace data
