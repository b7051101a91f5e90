/*
 * Checks the program's text helpers: whole numbers parsed from decimal or hex text within int
 * range, and texts cut to a count of characters without splitting a surrogate pair. It also checks
 * a short text that keeps its capacity, and fixed-width date and time texts whose string order is
 * their time order. Last, it checks a local time that agrees with the system's across
 * daylight-saving changes and across a switch of the system's zone.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <QTimeZone>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include "data/date_time_text.h"
#include "data/short_text.h"
#include "data/whole_number.h"
#include "qt_print.h"

namespace {

TEST(ParseWholeNumber, AcceptsDecimalAndHexOnly) {
    // Hex takes a 0x or 0X prefix or a $ sign, after any sign, so "-$10" is -16. Int's limits are
    // accepted and one past them is refused, as 0x80000000 is. Any space, fraction, exponent,
    // trailing letter or non-ASCII digit refuses the whole text.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"0", 0},
        {"-12", -12},
        {"+7", 7},
        {"0x1F", 31},
        {"0X1f", 31},
        {"$ff", 255},
        {"-$10", -16},
        {"2147483647", std::numeric_limits<int>::max()},
        {"-2147483648", std::numeric_limits<int>::min()},
        {"2147483648", std::nullopt},
        {"0x80000000", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"0x", std::nullopt},
        {"$", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1.5", std::nullopt},
        {"1e3", std::nullopt},
        {"12abc", std::nullopt},
        {"0xG", std::nullopt},
        {"٣", std::nullopt},  // a digit of another script
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(data::ParseWholeNumber(QString::fromUtf8(text)), expected) << text;
    }
}

TEST(CutText, CutsWholeCharacters) {
    struct Case {
        const char* text;
        int max;
        const char* expected;
    };
    // The maximum counts characters, not UTF-16 units: "a😀b" cut to 2 keeps the emoji's two units
    // whole, giving three units in all.
    const Case cases[] = {
        {"abc", 5, "abc"}, {"abcdef", 3, "abc"}, {"电源供应器", 2, "电源"},
        {"a😀b", 2, "a😀"},  // a surrogate pair is one character
        {"😀😀", 1, "😀"},    {"abc", 0, ""},
    };
    for (const Case& c : cases) {
        const QString cut = data::CutText(QString::fromUtf8(c.text), c.max);
        EXPECT_EQ(cut, QString::fromUtf8(c.expected)) << c.text;
        // Whatever is cut, the text still encodes to valid UTF-8.
        EXPECT_EQ(QString::fromUtf8(cut.toUtf8()), cut);
    }
}

TEST(ShortText, KeepsItsCapacityOnEveryAssignment) {
    // The 24 characters given are cut to the capacity of 20 at construction, and the 25 of the
    // assignment below are cut the same way.
    data::ShortText<20> name(QString::fromUtf8("管理员管理员管理员管理员管理员管理员管理员管理员"));
    EXPECT_EQ(name.str().size(), 20);
    name = QString(25, u'x');
    EXPECT_EQ(name.str(), QString(20, u'x'));
}

TEST(DateTimeText, FixedWidthsWithTheTimeAlwaysThere) {
    struct Case {
        QDateTime when;
        const char* date;
        const char* time;
        const char* dateTime;
    };
    // Month, day, hour, minute and second are each padded to two digits, so the date text always
    // has 10 characters, the time 8 and the pair 19, midnight included.
    const Case cases[] = {
        {QDateTime(QDate(2024, 3, 5), QTime(0, 0, 0)), "2024-03-05", "00:00:00",
         "2024-03-05 00:00:00"},
        {QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)), "2024-12-31", "23:59:59",
         "2024-12-31 23:59:59"},
        {QDateTime(QDate(2024, 1, 9), QTime(9, 5, 7)), "2024-01-09", "09:05:07",
         "2024-01-09 09:05:07"},
    };
    for (const Case& c : cases) {
        const data::DateTimeTexts t = data::TextsOf(c.when);
        EXPECT_EQ(t.date, c.date);
        EXPECT_EQ(t.time, c.time);
        EXPECT_EQ(t.dateTime, c.dateTime);
    }
    // Both ends of the day come back in the same format as the texts above, from its first second
    // to its last.
    const data::DateTimeRange day = data::DayRange(QDate(2024, 3, 31));
    EXPECT_EQ(day.first, "2024-03-31 00:00:00");
    EXPECT_EQ(day.last, "2024-03-31 23:59:59");
}

TEST(DateTimeText, TextOrderIsTimeOrder) {
    // Moments in time order, chosen where texts of other formats misorder:
    // single-digit hours, month and year ends.
    const QDateTime moments[] = {
        {QDate(2023, 12, 31), QTime(23, 59, 59)}, {QDate(2024, 1, 1), QTime(0, 0, 0)},
        {QDate(2024, 1, 1), QTime(0, 0, 1)},      {QDate(2024, 1, 1), QTime(9, 59, 59)},
        {QDate(2024, 1, 1), QTime(10, 0, 0)},     {QDate(2024, 1, 9), QTime(12, 0, 0)},
        {QDate(2024, 1, 10), QTime(1, 0, 0)},     {QDate(2024, 9, 30), QTime(23, 0, 0)},
        {QDate(2024, 10, 1), QTime(0, 30, 0)},
    };
    QStringList texts;
    for (const QDateTime& m : moments) {
        texts << data::DateTimeText(m);
    }
    QStringList sorted = texts;
    // Sorting as strings must leave the list unchanged; an unpadded hour would put "9:59:59" after
    // "10:00:00".
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, texts);
}

// The local time the clock shows and the records keep, without asking the
// zone on every reading, is the system's local time of the same instant:
// second by second across each daylight-saving change of 2026 in zones with
// whole-hour, half-hour (Lord Howe) and no changes (Kathmandu, +05:45), and
// after the system's zone itself changes.
class LocalTimeInZone : public ::testing::Test {
protected:
    // The TZ found at the start, or its absence, is kept so TearDown can restore it for the tests
    // that follow.
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) {
            saved_ = tz;
        }
    }
    void TearDown() override {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            // With no TZ at the start it is removed again rather than left set, so the system
            // default applies once more.
            unsetenv("TZ");
        }
        tzset();
    }
    // tzset makes the C library reread TZ, so local-time conversions use the new zone from here
    // on.
    static void UseZone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }
    // Only the date and time shown are compared, not the QDateTime objects. The failing
    // millisecond is streamed with the message.
    static void ExpectSystemLocalTime(qint64 ms) {
        const QDateTime system = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
        const QDateTime ours = data::LocalAt(ms);
        ASSERT_EQ(ours.date(), system.date()) << ms;
        ASSERT_EQ(ours.time(), system.time()) << ms;
    }

private:
    std::optional<std::string> saved_;
};

TEST_F(LocalTimeInZone, IsTheSystemsLocalTimeAcrossEveryChange) {
    const QDateTime yearStart(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime yearEnd(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC);
    const char* zones[] = {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe",
                           "Asia/Kathmandu"};
    // Each zone starts in a minute of its own: a new zone shows from the
    // next minute on (the next test).
    qint64 summer = QDateTime(QDate(2026, 7, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
    for (const char* zone : zones) {
        SCOPED_TRACE(zone);
        UseZone(zone);
        // Berlin is read at 12:01 UTC, New York at 12:02, Lord Howe at 12:03 and Kathmandu at
        // 12:04.
        summer += 60'000;
        ExpectSystemLocalTime(summer);
        const auto changes = QTimeZone(zone).transitions(yearStart, yearEnd);
        // Kathmandu's year has no transitions, so only its summer reading checks it; each other
        // zone changes twice in 2026.
        EXPECT_EQ(changes.size(), std::string(zone) == "Asia/Kathmandu" ? 0u : 2u);
        for (const QTimeZone::OffsetData& change : changes) {
            const qint64 at = change.atUtc.toMSecsSinceEpoch();
            // Every second from two minutes before to two minutes after each change gives 241
            // readings, covering the local time skipped or repeated there.
            for (qint64 ms = at - 120'000; ms <= at + 120'000; ms += 1000) {
                ExpectSystemLocalTime(ms);
            }
        }
    }
}

TEST_F(LocalTimeInZone, FollowsAChangeOfTheSystemsZoneWithinAMinute) {
    // Noon UTC is 14:00 in Berlin. One minute later the reading must be 17:46 in Kathmandu, not
    // 14:01 from a Berlin offset kept.
    const qint64 noon = QDateTime(QDate(2026, 7, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
    UseZone("Europe/Berlin");
    ExpectSystemLocalTime(noon);
    UseZone("Asia/Kathmandu");
    ExpectSystemLocalTime(noon + 60'000);
}

}  // namespace
