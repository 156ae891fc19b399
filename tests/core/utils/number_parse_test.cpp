/*
 * Checks two readers of typed numbers, one for decimals and one for whole numbers. Both ignore
 * blanks around the text and return an empty optional unless the rest can be read in full, so a
 * valid beginning such as the 12 in "12a" is not enough.
 */
#include "core/utils/number_parse.h"

#include <gtest/gtest.h>
#include <limits>

TEST(NumberParseTest, ReadsItalianAndPointDecimals)
{
    struct Case {
        const char* text;
        double value;
    };
    // A comma is the decimal mark, and points before it group thousands. Several points without a
    // comma are groups as well, so 1.234.567 is over a million.
    const Case cases[] = {
        {"12,5", 12.5},          {"12.5", 12.5},         {" 1.234,50 ", 1234.5},
        {"0", 0.0},              {"7", 7.0},             {"-3,25", -3.25},
        {"+4", 4.0},             {",5", 0.5},            {"1.234.567", 1234567.0},
        {"1.234.567,89", 1234567.89}, {"0,005", 0.005},  {"\t80 ", 80.0},
        {"100.000", 100.0}, /* one point: a decimal point */ {"1.5", 1.5},
    };
    for (const Case& c : cases) {
        const std::optional<double> got = parseDecimal(QString::fromUtf8(c.text));
        ASSERT_TRUE(got.has_value()) << c.text;
        EXPECT_DOUBLE_EQ(*got, c.value) << c.text;
    }
}

TEST(NumberParseTest, RefusesWhatIsNotANumber)
{
    // Groups after the first need exactly three digits, which rules out 1.23.4 and 12.34,5.6.
    // Digits from other scripts are refused too.
    const char* refused[] = {
        "",      "   ",    "1,2,3", "12,",   ",",     ".",      "-",       "abc",
        "12a",   "1e5",    "nan",   "NaN",   "inf",   "-inf",   "1 234",   "1.23.4",
        "12.34,5.6", "1,234.5", "1.2345,6", "--1", "+-1", "١٢", "0x10", "12,5€",
    };
    for (const char* text : refused)
        EXPECT_FALSE(parseDecimal(QString::fromUtf8(text)).has_value()) << text;
}

TEST(NumberParseTest, RefusesAnOverflowingNumber)
{
    // A double ends near 1.8e308, so 400 zeros are refused instead of becoming infinity, while 300
    // still fit.
    const QString huge = QStringLiteral("1") + QString(400, QLatin1Char('0'));
    EXPECT_FALSE(parseDecimal(huge).has_value());
    const std::optional<double> big = parseDecimal(QStringLiteral("1") + QString(300, QLatin1Char('0')));
    ASSERT_TRUE(big.has_value());
    EXPECT_LT(*big, std::numeric_limits<double>::infinity());
}

TEST(NumberParseTest, ReadsWholeNumbersOnly)
{
    struct Case {
        const char* text;
        std::optional<qint64> value;
    };
    // The limit is on length, not on the type: fifteen digits are read and sixteen refused, though
    // both fit a qint64.
    const Case cases[] = {
        {"2000", 2000},      {" 2000 ", 2000},   {"\t10000", 10000}, {"-5", -5},
        {"+7", 7},           {"0", 0},           {"2000.5", {}},     {"2000,5", {}},
        {"10.000", {}},      {"", {}},           {"  ", {}},         {"-", {}},
        {"12a", {}},         {"1 000", {}},      {"1e3", {}},        {"--1", {}},
        {"1234567890123456", {}},                {"123456789012345", 123456789012345},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseWhole(QString::fromUtf8(c.text)), c.value) << c.text;
}
