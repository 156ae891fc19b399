// The history sheet's month-by-month list: labels, changes against the older month, the split
// bar and the breakdown chips; the sheet's figures with one record.
#include "workspaces/owner/dashboard/owner_revenue_history.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace {

// extra is taken by value, so the same map of parts can be passed for several months without being
// changed. A year_month or total already in it would be overwritten.
QVariantMap ownerListMonth(const char* ym, double total, QVariantMap extra = {})
{
    extra.insert("year_month", QString::fromLatin1(ym));
    extra.insert("total", total);
    return extra;
}

} // namespace

TEST(OwnerMonthlyRevenueList, LabelsByCase)
{
    // A "month" with a day is accepted, and year_month wins when both are present. What is not a
    // valid year and two-digit month, such as "2025-3" or month 13, comes back unchanged; an empty
    // record gives an empty label.
    const QList<QPair<QVariantMap, QString>> cases = {
        {QVariantMap{{"year_month", "2025-03"}}, "Marzo 2025"},
        {QVariantMap{{"month", "2025-12-01"}}, "Dicembre 2025"},
        {QVariantMap{{"year_month", "2025-03"}, {"month", "2024-01"}}, "Marzo 2025"},
        {QVariantMap{{"year_month", "2025-3"}}, "2025-3"},
        {QVariantMap{{"year_month", "2025-13"}}, "2025-13"},
        {QVariantMap{{"year_month", "abcdefgh"}}, "abcdefgh"},
        {QVariantMap{}, ""},
    };
    for (const auto& [record, label] : cases)
        EXPECT_EQ(OwnerMonthlyRevenueList::labelFor(record), label) << label.toStdString();
}

TEST(OwnerMonthlyRevenueList, RowsRunNewestFirstWithTheChangeAgainstTheOlderMonth)
{
    // Records go in oldest first and come out reversed, so rows[0] is April and rows[3] is
    // January.
    OwnerMonthlyRevenueList list({ownerListMonth("2025-01", 0), ownerListMonth("2025-02", 400),
                                  ownerListMonth("2025-03", 400), ownerListMonth("2025-04", 200)});
    const auto rows = list.rows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].label, "Aprile 2025");
    // April's 200 against March's 400 is a change of -200 / 400, or -50%. March equals February,
    // which gives "+0%" and counts as rising.
    EXPECT_EQ(rows[0].change, QStringLiteral("-50%"));
    EXPECT_FALSE(rows[0].rising);
    EXPECT_EQ(rows[1].change, QStringLiteral("+0%"));
    EXPECT_TRUE(rows[1].rising);
    EXPECT_EQ(rows[2].change, std::nullopt); // its older month had 0
    EXPECT_EQ(rows[3].change, std::nullopt); // the oldest has no neighbour
    EXPECT_EQ(rows[0].total, "€200.00");
    // The bar is measured against the highest total in the list: 200 / 400 gives 0.5, and the two
    // months with 400 fill it.
    EXPECT_DOUBLE_EQ(rows[0].fill, 0.5);
    EXPECT_DOUBLE_EQ(rows[1].fill, 1.0);
    EXPECT_TRUE(rows[3].noRevenue);
    EXPECT_DOUBLE_EQ(rows[3].fill, 0.0);
    EXPECT_GT(list.heightForWidth(360), 0);
}

TEST(OwnerMonthlyRevenueList, TheBarSplitsByChannelAndTheChipsMarkEstimates)
{
    // The parts add up to 100, the total of the three months that use them: 60.5 + 20 + 10 + 9.5.
    const QVariantMap parts{{"subscriptions_stripe", 60.5}, {"subscriptions_cash_estimated", 20.0},
                            {"appointments", 10.0}, {"nutrition", 9.5}};
    QVariantMap stripe = parts;
    stripe.insert("subscriptions_source", "stripe");
    QVariantMap local = parts;
    local.insert("subscriptions_source", "local");
    // The rows come out reversed: rows[1] has no source, rows[2] is "local" and rows[3] is
    // "stripe". The expected cash texts follow that order.
    OwnerMonthlyRevenueList list({ownerListMonth("2025-01", 100, stripe), ownerListMonth("2025-02", 100, local),
                                  ownerListMonth("2025-03", 100, parts), ownerListMonth("2025-04", 50)});
    const auto rows = list.rows();
    ASSERT_EQ(rows.size(), 4);
    // Total above 0 with no parts: a filled bar, no segment.
    EXPECT_DOUBLE_EQ(rows[0].fill, 0.5);
    EXPECT_EQ(rows[0].weights[0] + rows[0].weights[1] + rows[0].weights[2], 0);
    EXPECT_TRUE(rows[0].chips.isEmpty());
    EXPECT_FALSE(rows[0].noRevenue);
    // No source counts as an estimate, "local" too; "stripe" does not.
    const QList<QString> expectedCash = {"Cash €20.00 stimato", "Cash €20.00 stimato", "Cash €20.00"};
    // Starts at 1 because rows[0] is the month without parts, which has no chips.
    for (int i = 1; i <= 3; ++i) {
        const auto& chips = rows[i].chips;
        ASSERT_EQ(chips.size(), 4) << i;
        EXPECT_EQ(chips[0].text, "Online €60.50");
        EXPECT_EQ(chips[1].text, expectedCash[i - 1]);
        EXPECT_EQ(chips[1].estimate, i != 3);
        EXPECT_EQ(chips[2].text, "Appuntamenti €10.00");
        EXPECT_EQ(chips[3].text, "Nutrizione €9.50");
        // Weights are whole thousandths of the amount, so 60.5 becomes 60500 and the half is not
        // lost. The third segment joins appointments and nutrition: 10 + 9.5 gives 19500.
        EXPECT_EQ(rows[i].weights[0], 60500);
        EXPECT_EQ(rows[i].weights[1], 20000);
        EXPECT_EQ(rows[i].weights[2], 19500);
    }
}

TEST(OwnerRevenueHistorySheet, OneRecordGivesEqualFiguresAndOneRowWithoutChange)
{
    OwnerRevenueHistorySheet sheet({ownerListMonth("2025-03", 400.5)});
    const auto texts = sheet.summaryTexts();
    ASSERT_EQ(texts.size(), 3);
    // The number of months is put into the label as it is, with the plural kept for one.
    EXPECT_EQ(texts[0], qMakePair(QStringLiteral("Totale 1 mesi"), QStringLiteral("€400.50")));
    EXPECT_EQ(texts[1].second, "€400.50");
    EXPECT_EQ(texts[2].second, "€400.50");
    ASSERT_EQ(sheet.list()->rows().size(), 1);
    EXPECT_EQ(sheet.list()->rows().first().change, std::nullopt);
    bool heading = false;
    for (QLabel* l : sheet.findChildren<QLabel*>())
        heading = heading || l->text() == QLatin1String("Mese per mese");
    EXPECT_TRUE(heading);
    // Every total 0: "€0" and every row ends with "Nessun ricavo".
    OwnerRevenueHistorySheet zero({ownerListMonth("2025-03", 0), ownerListMonth("2025-04", 0)});
    // A zero sum is written without decimals, unlike the "€400.50" above.
    EXPECT_EQ(zero.summaryTexts()[0].second, "€0");
    for (const auto& row : zero.list()->rows())
        EXPECT_TRUE(row.noRevenue);
}
