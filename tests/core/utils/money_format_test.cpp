/*
 * Checks the two steps behind money text: a double in euros becomes whole cents, and cents are
 * laid out in a chosen style. The tables cover each step alone, and the last test covers
 * formatMoney, which chains them. The first step can decline a value, and formatMoney then shows a
 * dash in place of an amount.
 */
#include "core/utils/money_format.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

TEST(MoneyFormatTest, RoundsHalfCentsAsWritten)
{
    struct Case {
        double euros;
        qint64 cents;
    };
    // Half cents go away from zero, judged by the decimal as written and not by its binary value.
    // 1.005 is stored slightly low, so multiplying by 100 and rounding would give 100, yet 101 is
    // expected. In the same way the tail of 0.1 + 0.2 does not disturb the 30.
    const Case cases[] = {
        {0.005, 1},     {1.005, 101},    {2.675, 268},   {1.015, 102},   {10.235, 1024},
        {0.004, 0},     {0.0049, 0},     {1.994, 199},   {1.995, 200},   {-1.005, -101},
        {-0.005, -1},   {1234.5, 123450}, {0.1 + 0.2, 30}, {19.99, 1999}, {1e6, 100000000},
        {-0.004, 0},
    };
    for (const Case& c : cases) {
        const std::optional<qint64> got = centsFromEuros(c.euros);
        // Fatal, because the next line dereferences the optional.
        ASSERT_TRUE(got.has_value()) << c.euros;
        EXPECT_EQ(*got, c.cents) << c.euros;
    }
    EXPECT_FALSE(centsFromEuros(std::nan("")).has_value());
    EXPECT_FALSE(centsFromEuros(std::numeric_limits<double>::infinity()).has_value());
    // 1e15 euros is 1e17 cents, which a qint64 could still hold, so the accepted range ends before
    // the type's does.
    EXPECT_FALSE(centsFromEuros(1e15).has_value());
}

TEST(MoneyFormatTest, FormatsEveryStyle)
{
    struct Case {
        qint64 cents;
        MoneyStyle style;
        const char* text;
    };
    // The minus stands before the currency mark, except in the two Signed styles, where it stays
    // with the digits. Whole-euro styles round halves away from zero, so 123450 gives 1235 and
    // -150 gives -2, and an amount that rounds to zero loses its minus, as -40 does. The adaptive
    // style drops the cents only when they are zero.
    const Case cases[] = {
        {123450, MoneyStyle::euroBlank, "€ 1.234,50"},
        {0, MoneyStyle::euroBlank, "€ 0,00"},
        {5, MoneyStyle::euroBlank, "€ 0,05"},
        {99999, MoneyStyle::euroBlank, "€ 999,99"},
        {100000, MoneyStyle::euroBlank, "€ 1.000,00"},
        {123456789, MoneyStyle::euroBlank, "€ 1.234.567,89"},
        {-1250, MoneyStyle::euroBlank, "-€ 12,50"},
        {-123450, MoneyStyle::euroBlank, "-€ 1.234,50"},
        {123450, MoneyStyle::euroComma, "€1234,50"},
        {-3500, MoneyStyle::euroComma, "-€35,00"},
        {3500, MoneyStyle::euroPoint, "€35.00"},
        {123450, MoneyStyle::euroPoint, "€1234.50"},
        {-3500, MoneyStyle::euroPoint, "-€35.00"},
        {123450, MoneyStyle::eurCode, "EUR 1.234,50"},
        {-1, MoneyStyle::eurCode, "-EUR 0,01"},
        {123450, MoneyStyle::wholeEuros, "€ 1.235"},
        {123449, MoneyStyle::wholeEuros, "€ 1.234"},
        {-40, MoneyStyle::wholeEuros, "€ 0"},
        {-150, MoneyStyle::wholeEuros, "-€ 2"},
        {123450, MoneyStyle::euroPointWhole, "€1235"},
        {123449, MoneyStyle::euroPointWhole, "€1234"},
        {-40, MoneyStyle::euroPointWhole, "€0"},
        {-150, MoneyStyle::euroPointWhole, "-€2"},
        {123400, MoneyStyle::euroPointAdaptive, "€1234"},
        {123450, MoneyStyle::euroPointAdaptive, "€1234.50"},
        {5, MoneyStyle::euroPointAdaptive, "€0.05"},
        {-98000, MoneyStyle::euroPointAdaptive, "-€980"},
        {98000, MoneyStyle::euroPointSigned, "€980.00"},
        {-3500, MoneyStyle::euroPointSigned, "€-35.00"},
        {0, MoneyStyle::euroPointSigned, "€0.00"},
        {123450, MoneyStyle::euroBlankSigned, "€ 1234,50"},
        {-1000, MoneyStyle::euroBlankSigned, "€ -10,00"},
        {0, MoneyStyle::euroBlankSigned, "€ 0,00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatMoneyCents(c.cents, c.style).toStdString(), c.text) << c.cents;
    // The lowest qint64 has no positive counterpart, so simply negating it to get its digits would
    // overflow.
    EXPECT_EQ(formatMoneyCents(std::numeric_limits<qint64>::min()),
              QStringLiteral("-€ 92.233.720.368.547.758,08"));
}

TEST(MoneyFormatTest, FormatsEurosThroughCents)
{
    EXPECT_EQ(formatMoney(1234.5), QStringLiteral("€ 1.234,50"));
    EXPECT_EQ(formatMoney(1.005), QStringLiteral("€ 1,01"));
    // Rounding comes before layout: -12.345 becomes -1235 cents, then -€12.35.
    EXPECT_EQ(formatMoney(-12.345, MoneyStyle::euroPoint), QStringLiteral("-€12.35"));
    EXPECT_EQ(formatMoney(std::nan("")), QStringLiteral("—"));
    EXPECT_EQ(groupThousands(0), QStringLiteral("0"));
    EXPECT_EQ(groupThousands(1000), QStringLiteral("1.000"));
    EXPECT_EQ(groupThousands(999), QStringLiteral("999"));
}
