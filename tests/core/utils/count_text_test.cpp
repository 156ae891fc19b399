/*
 * Table-driven checks on three helpers that write Italian text: a count with its noun, a duration
 * in minutes, and a compact elapsed time. The tests share no state; each walks its own table and
 * streams the input into the failure message, so a broken row can be told from its neighbours.
 */
#include "core/utils/count_text.h"

#include <gtest/gtest.h>

TEST(CountTextTest, TheNounAgreesWithTheNumber)
{
    struct Case {
        qint64 n;
        const char* text;
    };
    // The singular goes with exactly 1: 21 ends in 1 and -1 has magnitude 1, yet both take the
    // plural.
    const Case cases[] = {{0, "0 settimane"},   {1, "1 settimana"},   {2, "2 settimane"},
                          {11, "11 settimane"}, {21, "21 settimane"}, {-1, "-1 settimane"}};
    for (const Case& c : cases)
        EXPECT_EQ(quantityText(c.n, QStringLiteral("settimana"), QStringLiteral("settimane")),
                  c.text)
            << c.n;
}

TEST(CountTextTest, MinutesAreNamedOnce)
{
    struct Case {
        const char* duration;
        const char* text;
    };
    // Blank input stays empty instead of becoming a lone unit.
    const Case cases[] = {{"60", "60 min"},      {"60 min", "60 min"},
                          {"60min", "60 min"},   {" 45 MIN ", "45 min"},
                          {"30 min.", "30 min"}, {"", ""},
                          {"   ", ""},           {"1h 30", "1h 30 min"}};
    for (const Case& c : cases)
        EXPECT_EQ(minutesText(QString::fromUtf8(c.duration)), QString::fromUtf8(c.text))
            << c.duration;
}

TEST(CountTextTest, ShortAgoSaysNowUnderAMinute)
{
    struct Case {
        qint64 seconds;
        const char* text;
    };
    // Units are cut, not rounded: 23 * 3600 + 3599 is one second short of a day and still reads
    // 23h.
    const Case cases[] = {{-30, "adesso"},
                          {0, "adesso"},
                          {59, "adesso"},
                          {60, "1m fa"},
                          {59 * 60, "59m fa"},
                          {3600, "1h fa"},
                          {23 * 3600 + 3599, "23h fa"},
                          {86400, "1g fa"},
                          {3 * 86400, "3g fa"}};
    for (const Case& c : cases)
        EXPECT_EQ(shortAgoText(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}
