/*
 * Checks the conversion between backend timestamp text and QDateTime in both directions, and the
 * day key made from a date. Reading refuses bad text with an empty optional, while writing and
 * dayKey throw std::invalid_argument for an invalid value. Parsed results come back in local time,
 * so expectations are compared as UTC instants, except in the test that fixes the zone for its own
 * duration.
 */
#include "core/utils/server_time.h"
#include "support/scoped_time_zone.h"

#include <QTimeZone>
#include <ctime>
#include <gtest/gtest.h>

namespace {

using testutil::ScopedTimeZone;

QDateTime utcTime(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

} // namespace

TEST(ServerTimeTest, ParsesBackendTimestamps) {
    struct Case {
        const char* text;
        QDateTime expectedUtc;
    };
    // An offset is subtracted to reach UTC: 10:00 at -05:30 becomes 15:30, and 00:30 at +02:00
    // falls back to 22:30 of the day before, which is 29 February in a leap year.
    const std::vector<Case> cases = {
        // No zone: UTC, not local.
        {"2024-03-01T10:00:00", utcTime(2024, 3, 1, 10, 0)},
        {"2024-03-01T10:00:00Z", utcTime(2024, 3, 1, 10, 0)},
        {"2024-03-01T10:00:00+01:00", utcTime(2024, 3, 1, 9, 0)},
        {"2024-03-01T10:00:00+0100", utcTime(2024, 3, 1, 9, 0)},
        {"2024-03-01T10:00:00-05:30", utcTime(2024, 3, 1, 15, 30)},
        {"2024-03-01T00:30:00+02:00", utcTime(2024, 2, 29, 22, 30)},
        {"2024-03-01 10:00:00", utcTime(2024, 3, 1, 10, 0)},
        {"2024-03-01T10:00", utcTime(2024, 3, 1, 10, 0)},
        {"2024-03-01t10:00:00z", utcTime(2024, 3, 1, 10, 0)},
        {"2024-03-01T10:00+01:00", utcTime(2024, 3, 1, 9, 0)},
        {"2024-03-01T10:00:00,25Z", utcTime(2024, 3, 1, 10, 0, 0, 250)},
        {"  2024-03-01T10:00:00Z\n", utcTime(2024, 3, 1, 10, 0)},
        // Fractions of any length, rounded to milliseconds.
        {"2024-03-01T10:00:00.5", utcTime(2024, 3, 1, 10, 0, 0, 500)},
        {"2024-03-01T10:00:00.12", utcTime(2024, 3, 1, 10, 0, 0, 120)},
        {"2024-03-01T10:00:00.123Z", utcTime(2024, 3, 1, 10, 0, 0, 123)},
        {"2024-03-01T10:00:00.123456", utcTime(2024, 3, 1, 10, 0, 0, 123)},
        {"2024-03-01T10:00:00.123789+00:00", utcTime(2024, 3, 1, 10, 0, 0, 124)},
        {"2024-03-01T10:00:00.1234567", utcTime(2024, 3, 1, 10, 0, 0, 123)},
        {"2024-03-01T23:59:59.9999", utcTime(2024, 3, 2, 0, 0, 0, 0)},
        {"2024-03-01T10:00:00.654321+0200", utcTime(2024, 3, 1, 8, 0, 0, 654)},
    };
    for (const auto& c : cases) {
        const std::optional<QDateTime> parsed = parseServerTime(QString::fromLatin1(c.text));
        ASSERT_TRUE(parsed.has_value()) << c.text;
        // QDateTime equality compares instants and ignores the time spec, so the promise of local
        // time needs its own check.
        EXPECT_EQ(parsed->timeSpec(), Qt::LocalTime) << c.text;
        EXPECT_EQ(parsed->toUTC(), c.expectedUtc) << c.text;
        EXPECT_EQ(parsed->toUTC().time().msec(), c.expectedUtc.time().msec()) << c.text;
    }
}

TEST(ServerTimeTest, ReturnsLocalTime) {
    // The expected wall-clock times hold only while Rome is the local zone, so the guard has to
    // exist before the first parse and last until the test ends.
    const ScopedTimeZone rome("Europe/Rome");
    struct Case {
        const char* text;
        QTime local;
    };
    const std::vector<Case> cases = {
        {"2024-03-01T10:00:00", QTime(11, 0)},       // winter: UTC+1
        {"2024-07-01T10:00:00", QTime(12, 0)},       // summer: UTC+2
        {"2024-07-01T10:00:00+02:00", QTime(10, 0)}, // already Rome's offset
        {"2024-07-01T10:00:00.250Z", QTime(12, 0, 0, 250)},
    };
    for (const auto& c : cases) {
        const std::optional<QDateTime> parsed = parseServerTime(QString::fromLatin1(c.text));
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed->time(), c.local) << c.text;
    }
}

TEST(ServerTimeTest, RefusesWhatIsNotATimestamp) {
    // Near misses sit among the plain garbage: a real-looking date that does not exist (30
    // February), an offset without minutes, a fraction without seconds, a bare number of seconds,
    // and a letter O in place of a zero.
    const std::vector<const char*> cases = {
        "",
        "   ",
        "garbage",
        "2024-03-01",
        "2024-13-01T10:00:00",
        "2024-02-30T10:00:00",
        "2024-03-01T25:00:00",
        "2024-03-01T10:61:00",
        "2024-03-01T10:00:00+25:00",
        "2024-03-01T10:00:00+01",
        "2024-03-01T10:00:00ZZ",
        "2024-03-01T10:00:00.",
        "2024-03-01T10:00:00 Z",
        "10:00:00",
        "1709287200",
        "2024-3-01T10:00:00",
        "2024-03-01T1O:00:00",
        "2024-03-01T10:00.5",
        "2024-03-01T10:00:00+01:3",
        "2024-03-01T10:00:00+01:0030",
        "2024-03-01T10:00:00.5x",
        "2024-03-01_10:00:00",
    };
    for (const char* text : cases)
        EXPECT_FALSE(parseServerTime(QString::fromLatin1(text)).has_value()) << text;
    // A null QString, as distinct from the empty one in the list, must also be refused and not
    // crash.
    EXPECT_FALSE(parseServerTime(QString()).has_value());
}

TEST(ServerTimeTest, WritesUtcWithMillisecondsAndZ) {
    EXPECT_EQ(toServerTime(utcTime(2024, 3, 1, 10, 0)), QStringLiteral("2024-03-01T10:00:00.000Z"));
    // Rome is at UTC+2 in July, so 12:30:05.007 is written as 10:30:05.007; the 7 ms also shows
    // the padding to three digits.
    const QDateTime rome(QDate(2024, 7, 1), QTime(12, 30, 5, 7), QTimeZone("Europe/Rome"));
    EXPECT_EQ(toServerTime(rome), QStringLiteral("2024-07-01T10:30:05.007Z"));
    // toLocalTime keeps the instant, so the expected text is the same whatever zone the machine
    // runs in.
    const QDateTime local = utcTime(2024, 3, 1, 10, 0, 0, 250).toLocalTime();
    EXPECT_EQ(toServerTime(local), QStringLiteral("2024-03-01T10:00:00.250Z"));
    EXPECT_THROW(toServerTime(QDateTime()), std::invalid_argument);

    // What we write, we read back as the same instant.
    EXPECT_EQ(parseServerTime(toServerTime(rome))->toUTC(), rome.toUTC());
}

TEST(ServerTimeTest, DayKey) {
    EXPECT_EQ(dayKey(QDate(2024, 3, 1)), QStringLiteral("2024-03-01"));
    EXPECT_EQ(dayKey(QDate(2023, 12, 31)), QStringLiteral("2023-12-31"));
    // An invalid date has no key to give, so it throws and returns no empty string.
    EXPECT_THROW(dayKey(QDate()), std::invalid_argument);
}
