/*
 * Table tests for the text helpers that profile pages use: short counters, the end date of a paid
 * period, a plan's price, suffix and name, and the entries of the safety menu. Each test calls
 * plain functions with literal input and compares the returned text, so no window, container or
 * backend is needed. The expected words are the Italian ones the user reads, so a change of
 * wording has to be made here too.
 */
#include "features/profiles/profile_format.h"
#include "features/profiles/profile_safety.h"

#include <QJsonObject>
#include <gtest/gtest.h>

using namespace profileformat;

TEST(ProfileFormatTest, CountersShortenFromAThousandWithOneDecimalUnderTen)
{
    // Rounding comes after the unit is chosen: 9999 is under ten thousand, so it keeps its decimal
    // and becomes 10.0K, while 10000 loses it. In the same way 999999 stays in thousands as 1000K.
    // Halves go up: 1250 is 1.25 thousand and reads 1.3K.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0"},          {999, "999"},         {1000, "1.0K"},     {1250, "1.3K"}, {9999, "10.0K"},
        {10000, "10K"},    {999999, "1000K"},    {1000000, "1.0M"},  {1050000, "1.1M"},
        {12345678, "12M"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatCount(c.first), QString::fromLatin1(c.second)) << c.first;
}

TEST(ProfileFormatTest, PeriodEndIsTheUtcDayInWords)
{
    // An offset is converted before the day is taken: 01:00 at +02:00 is 23:00 UTC of the day
    // before. A time without a zone counts as UTC, and a bare date is accepted.
    const std::pair<const char*, const char*> cases[] = {
        {"2025-03-05T10:00:00Z", "5 marzo 2025"},
        // 23:30 UTC is the sixth in Rome: the UTC day is written.
        {"2025-03-05T23:30:00Z", "5 marzo 2025"},
        {"2025-03-06T01:00:00+02:00", "5 marzo 2025"},
        {"2025-03-05T23:30:00.123456", "5 marzo 2025"},
        {"2025-12-31", "31 dicembre 2025"},
    };
    for (const auto& c : cases) {
        const std::optional<QString> text = formatPeriodEnd(QString::fromLatin1(c.first));
        // Stops here on an empty result, since the next line dereferences it.
        ASSERT_TRUE(text) << c.first;
        EXPECT_EQ(*text, QString::fromUtf8(c.second)) << c.first;
    }
    for (const char* bad : {"", "  ", "domani", "2025-13-40"})
        EXPECT_FALSE(formatPeriodEnd(QString::fromLatin1(bad))) << bad;
}

TEST(ProfileFormatTest, PlanSuffixPriceAndName)
{
    // A missing interval counts as monthly; an unknown one gives no suffix at all.
    const std::pair<QJsonObject, const char*> suffixes[] = {
        {QJsonObject{}, "/mese"},
        {QJsonObject{{"interval", "monthly"}}, "/mese"},
        {QJsonObject{{"interval", "trimester"}}, "/trim."},
        {QJsonObject{{"interval", "quadrimester"}}, "/quadr."},
        {QJsonObject{{"interval", "yearly"}}, "/anno"},
        {QJsonObject{{"interval", "weekly"}}, ""},
    };
    for (const auto& c : suffixes)
        EXPECT_EQ(periodSuffix(c.first), QString::fromLatin1(c.second)) << c.second;
    EXPECT_EQ(offeringPrice(QJsonObject{{"price", 49.5}}), QStringLiteral("€49.50"));
    EXPECT_EQ(offeringPrice(QJsonObject{{"price", 1200}}), QStringLiteral("€1200.00"));
    EXPECT_EQ(offeringPrice(QJsonObject{}), QStringLiteral("€0.00"));
    EXPECT_EQ(planName(QJsonObject{{"title", "Coaching"}}), QStringLiteral("Coaching"));
    EXPECT_EQ(planName(QJsonObject{}), QStringLiteral("Piano"));
}

TEST(ProfileSafetyTest, MenuFollowsTheFlags)
{
    // Joins the labels into one string, with a dash for a divider, so that one comparison covers
    // entries, order and dividers.
    auto texts = [](const QJsonObject& p) {
        QStringList out;
        for (const profilesafety::MenuEntry& e : profilesafety::menuEntries(p))
            out << (e.isDivider() ? QStringLiteral("—") : e.label);
        return out.join(QLatin1Char('|'));
    };
    EXPECT_EQ(texts({}), QStringLiteral("Silenzia|Limita|Blocca|—|Segnala"));
    EXPECT_EQ(texts({{"is_muted_by_me", true}, {"is_blocked_by_me", true}}),
              QStringLiteral("Riattiva audio|Sblocca|—|Segnala"));
    // Blocking takes away the offers to mute or limit, but a mute already set can still be lifted,
    // as the case above shows.
    EXPECT_EQ(texts({{"is_blocked_by_me", true}}), QStringLiteral("Sblocca|—|Segnala"));
    EXPECT_EQ(texts({{"is_restricted_by_me", true}, {"is_muted_by_me", true}}),
              QStringLiteral("Riattiva audio|Rimuovi limite|Blocca|—|Segnala"));
}
