/*
 * Checks Italian date text in both directions: dates and timestamps turned into what is shown, and
 * typed days read back. Results that depend on the local zone are made repeatable by a
 * ScopedTimeZone declared before the first conversion, and relative days are measured from a
 * ManualClock that the test moves itself.
 */
#include "core/platform/clock.h"
#include "core/utils/date_format.h"
#include "support/scoped_time_zone.h"

#include <QTimeZone>
#include <ctime>
#include <gtest/gtest.h>

namespace {

using testutil::ScopedTimeZone;

QDateTime utc(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc());
}

} // namespace

TEST(DateFormatTest, NamesMonthsAndDaysInItalian)
{
    EXPECT_EQ(italianMonthName(1), QStringLiteral("gennaio"));
    EXPECT_EQ(italianMonthName(12), QStringLiteral("dicembre"));
    EXPECT_EQ(italianMonthShort(9), QStringLiteral("set"));
    EXPECT_EQ(italianWeekdayName(3), QStringLiteral("mercoledì"));
    // Months count from 1, so 0 and 13 are the nearest values outside the range.
    EXPECT_TRUE(italianMonthName(0).isEmpty());
    EXPECT_TRUE(italianMonthName(13).isEmpty());

    struct Case {
        QDate date;
        DateStyle style;
        const char* text;
    };
    const Case cases[] = {
        {QDate(2026, 1, 5), DateStyle::longDate, "5 gennaio 2026"},
        {QDate(2026, 8, 31), DateStyle::shortDate, "31 ago 2026"},
        {QDate(2026, 1, 5), DateStyle::numeric, "05/01/2026"},
        {QDate(2024, 2, 29), DateStyle::dayMonth, "29 febbraio"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatDate(c.date, c.style).toStdString(), c.text);
    EXPECT_TRUE(formatDate(QDate()).isEmpty());
}

TEST(DateFormatTest, ShowsServerTimesInLocalTime)
{
    ScopedTimeZone rome("Europe/Rome");
    // A zone-less backend time is UTC: 23:30 UTC on 31 December is 00:30 of New Year in Rome.
    EXPECT_EQ(formatServerDateTime(QStringLiteral("2025-12-31T23:30:00")),
              QStringLiteral("1 gennaio 2026, 00:30"));
    // The date alone follows the local day too, with the Z written out this time.
    EXPECT_EQ(formatServerDate(QStringLiteral("2025-12-31T23:30:00Z"), DateStyle::numeric),
              QStringLiteral("01/01/2026"));
    // An explicit offset wins over the UTC assumption: 10:00+02:00 is 08:00 UTC, which is 10:00
    // again in Rome's summer time.
    EXPECT_EQ(formatServerDateTime(QStringLiteral("2026-07-01T10:00:00+02:00"),
                                   DateStyle::shortDate),
              QStringLiteral("1 lug 2026, 10:00"));
    // Text that is no timestamp gives an empty result here, whereas shownDate hands it back.
    EXPECT_TRUE(formatServerDateTime(QStringLiteral("ieri")).isEmpty());
    EXPECT_TRUE(formatServerDate(QString()).isEmpty());
}

TEST(DateFormatTest, CountsRelativeDaysAgainstTheClock)
{
    ScopedTimeZone rome("Europe/Rome");
    ManualClock clock(utc(2026, 3, 10, 22, 30)); // 23:30 in Rome
    const QDateTime now = clock.nowUtc();
    EXPECT_EQ(formatRelativeDateTime(utc(2026, 3, 10, 8, 0), now), QStringLiteral("Oggi, 09:00"));
    // 23:15 UTC is already the next day in Rome.
    EXPECT_EQ(formatRelativeDateTime(utc(2026, 3, 10, 23, 15), now),
              QStringLiteral("Domani, 00:15"));
    // Calendar days decide, not elapsed hours: this instant is 34.5 hours before now and is still
    // yesterday.
    EXPECT_EQ(formatRelativeDateTime(utc(2026, 3, 9, 12, 0), now), QStringLiteral("Ieri, 13:00"));
    EXPECT_EQ(formatRelativeDateTime(utc(2026, 3, 1, 12, 0), now),
              QStringLiteral("1 mar 2026, 13:00"));
    // The variable now holds the earlier reading, so the clock is read again after the move. The
    // instant that was today above becomes yesterday.
    clock.advanceMs(3600 * 1000); // midnight passes in Rome
    EXPECT_EQ(formatRelativeDateTime(utc(2026, 3, 10, 8, 0), clock.nowUtc()),
              QStringLiteral("Ieri, 09:00"));
}

TEST(DateFormatTest, ShowsTheBackendsDatesAsTheUserReadsThem)
{
    // A zone behind UTC exposes a bare date taken as UTC midnight, which would be 19:00 on the
    // evening before.
    ScopedTimeZone newYork("America/New_York");
    struct Case {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"2027-02-01", "1 feb 2027"},
        {" 2026-12-19 ", "19 dic 2026"},
        // A day stays that day west of Greenwich; a timestamp is the day it is here.
        {"2026-01-01", "1 gen 2026"},
        {"2026-01-01T03:00:00Z", "31 dic 2025"},
        {"2026-03-05T10:00:00", "5 mar 2026"},
        // Not a date: shown as written.
        {"", ""},
        {"Membro attivo", "Membro attivo"},
        {"2026-13-45", "2026-13-45"},
        {"Ricevuta 2026-0042", "Ricevuta 2026-0042"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shownDate(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown)) << c.text;
    EXPECT_EQ(shownDate(QStringLiteral("2027-02-01"), DateStyle::longDate),
              QStringLiteral("1 febbraio 2027"));
}

TEST(DateFormatTest, ReadsTheDaysAUserTypes)
{
    struct Case {
        const char* typed;
        QDate day;
    };
    // The day comes before the month, so 12/05 is 12 May. A day the month lacks, such as 31/02, is
    // refused and not rolled into March.
    const Case cases[] = {
        {"12/05/1994", QDate(1994, 5, 12)},   {"1/2/2027", QDate(2027, 2, 1)},
        {" 1994-05-12 ", QDate(1994, 5, 12)}, {"31/02/2026", QDate()},
        {"12 maggio 1994", QDate()},          {"", QDate()},
    };
    // value_or turns an empty result into an invalid QDate, which equals the QDate() in the table,
    // so one column covers both outcomes.
    for (const Case& c : cases)
        EXPECT_EQ(readShownDate(QString::fromUtf8(c.typed)).value_or(QDate()), c.day) << c.typed;
}
