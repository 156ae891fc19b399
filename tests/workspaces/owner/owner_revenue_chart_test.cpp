/*
 * Checks the texts, scale, curve and picking that the revenue chart derives from a list of month
 * records, and the totals its history sheet shows. Tests build records from plain totals with one
 * helper, then read results through the widgets' accessors without showing a window; the last
 * month's dot is checked on grabbed pixels.
 */
#include "core/utils/money_format.h"
#include "workspaces/owner/dashboard/owner_revenue_chart.h"
#include "workspaces/owner/dashboard/owner_revenue_history.h"

#include <QImage>
#include <QLabel>
#include <QPainterPath>
#include <gtest/gtest.h>

namespace {

// Total i becomes month i + 1 of 2025, padded to two digits: index 0 gives 2025-01. The padding
// matters, because an unpadded month such as 2025-1 is not read as a month. Past twelve totals the
// text would name no real month.
QList<QVariantMap> revenueChartRecords(const QList<double>& totals)
{
    QList<QVariantMap> out;
    for (int i = 0; i < totals.size(); ++i)
        out << QVariantMap{{"month", QStringLiteral("2025-%1").arg(i + 1, 2, 10, QLatin1Char('0'))},
                           {"total", totals[i]}};
    return out;
}

} // namespace

TEST(OwnerRevenueChart, LabelsComeFromTheMonthTextElseTheLabel)
{
    struct Case {
        QVariantMap record;
        const char* label;
    };
    const QList<Case> cases = {
        {{{"month", "2025-03"}}, "Mar"},
        {{{"year_month", "2024-12-01"}}, "Dic"},
        {{{"month", "2025-13"}, {"label", "T1"}}, "T1"},
        {{{"month", "2025-1"}, {"label", "Breve"}}, "Breve"},
        {{{"month", "2025-xx"}}, ""},
        {{}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ownerRevenueChartLabel(c.record), c.label) << c.label;
}

TEST(OwnerRevenueChart, HeaderBadgeAxisAndTitles)
{
    {
        // The badge compares the last month with the one before, 600 against 500. The axis ends a
        // fifth above the highest total: 600 * 1.2 = 720.
        OwnerRevenueTrendChart chart(revenueChartRecords({100, 200, 300, 400, 500, 600}));
        EXPECT_EQ(chart.headerText(), "Ricavi ultimi 6 mesi");
        EXPECT_EQ(chart.badgeText(), "+20%");
        EXPECT_DOUBLE_EQ(chart.axisTop(), 720.0);
        const QStringList expected{"Gen", "Feb", "Mar", "Apr", "Mag", "Giu"};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(chart.titleAt(i), expected[i]) << i;
        EXPECT_EQ(chart.titleAt(6), "");
        EXPECT_EQ(chart.titleAt(-1), "");
    }
    {
        // Seven or more: odd indices other than the last carry none.
        OwnerRevenueTrendChart chart(revenueChartRecords({1, 2, 3, 4, 5, 6, 7, 8}));
        EXPECT_EQ(chart.titleAt(1), "");
        EXPECT_EQ(chart.titleAt(2), "Mar");
        EXPECT_EQ(chart.titleAt(7), "Ago");
    }
    struct BadgeCase {
        QList<double> totals;
        std::optional<QString> badge;
        bool rising;
    };
    // No badge appears with a single month or when the earlier month is 0, since neither gives a
    // ratio. The sign comes from the unrounded change: 299.9 after 300 is about -0.03%, which
    // rounds to 0 but still reads -0% and counts as falling.
    const QList<BadgeCase> badges = {
        {{500, 500}, QStringLiteral("+0%"), true},
        {{800}, std::nullopt, true},
        {{0, 300}, std::nullopt, true},
        {{400, 300}, QStringLiteral("-25%"), false},
        {{300, 299.9}, QStringLiteral("-0%"), false},
    };
    for (const BadgeCase& b : badges) {
        OwnerRevenueTrendChart chart(revenueChartRecords(b.totals));
        EXPECT_EQ(chart.badgeText(), b.badge) << b.totals.size();
        EXPECT_EQ(chart.badgeRising(), b.rising) << b.totals.size();
    }
    OwnerRevenueTrendChart zeros(revenueChartRecords({0, 0, 0}));
    // With all totals at 0 the axis still needs a height to scale by, so it ends at 100.
    EXPECT_DOUBLE_EQ(zeros.axisTop(), 100.0);
}

TEST(OwnerRevenueChart, TheCurveStaysWithinEachSegmentsHeights)
{
    const QList<QPointF> pts{{0, 100}, {50, 10}, {100, 90}, {150, 95}, {200, 0}};
    const QPainterPath path = ownerRevenueSmoothPath(pts);
    // One move element, then three per cubic segment: two control points and the end. Five points
    // give 13.
    ASSERT_EQ(path.elementCount(), 1 + 3 * (pts.size() - 1));
    for (qsizetype seg = 0; seg + 1 < pts.size(); ++seg) {
        const qreal lo = std::min(pts[seg].y(), pts[seg + 1].y());
        const qreal hi = std::max(pts[seg].y(), pts[seg + 1].y());
        for (int k = 1; k <= 3; ++k) {
            // A cubic stays within the hull of its four points, so bounding the controls and the
            // end bounds the whole segment. Segment 1 covers elements 4 to 6.
            const QPainterPath::Element e = path.elementAt(int(1 + 3 * seg + k - 1));
            EXPECT_GE(e.y, lo - 1e-9) << seg;
            EXPECT_LE(e.y, hi + 1e-9) << seg;
        }
        // Curved, not straight: the first control point moves along x by 0.32 of the span.
        const QPainterPath::Element c1 = path.elementAt(int(1 + 3 * seg));
        EXPECT_GT(c1.x, pts[seg].x());
    }
    EXPECT_EQ(path.currentPosition(), pts.last());
}

TEST(OwnerRevenueChart, TheTooltipPicksTheNearestPointWithinTenPixels)
{
    OwnerRevenueTrendChart chart(revenueChartRecords({100, 1234.5, 900}));
    chart.resize(400, chart.sizeHint().height());
    const QPointF middle = chart.pointAt(1);
    EXPECT_EQ(chart.pickAt(middle.x() + 9.5), 1);
    EXPECT_EQ(chart.pickAt(middle.x() - 10.5), std::nullopt);
    EXPECT_EQ(chart.pickAt(chart.pointAt(2).x()), 2);
    chart.setPicked(chart.pickAt(middle.x() + 3));
    EXPECT_EQ(chart.tooltipText(), "Feb  €1235");
    // Three records have no index 7, so this clears the earlier pick instead of keeping it.
    chart.setPicked(7);
    EXPECT_EQ(chart.picked(), std::nullopt);
    EXPECT_EQ(chart.tooltipText(), "");
    // The last month's dot is drawn in orange where its point sits.
    chart.setPicked(std::nullopt);
    const QImage image = chart.grab().toImage();
    const QPointF last = chart.pointAt(2);
    const QColor at = image.pixelColor(last.toPoint());
    EXPECT_GT(at.red(), 200);
    EXPECT_LT(at.blue(), 120);
}

TEST(OwnerRevenueHistory, TheSummaryNamesItsMonthsAndAddsUp)
{
    // The sum is 5000.5 and a third of it is 1666.833, shown with two decimals.
    OwnerRevenueHistorySheet sheet(revenueChartRecords({1000, 2500.5, 1500}));
    const auto texts = sheet.summaryTexts();
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[0].first, "Totale 3 mesi");
    EXPECT_EQ(texts[0].second, "€5000.50");
    EXPECT_EQ(texts[1].first, "Media mensile");
    EXPECT_EQ(texts[1].second, "€1666.83");
    EXPECT_EQ(texts[2].first, "Picco");
    EXPECT_EQ(texts[2].second, "€2500.50");
    EXPECT_EQ(sheet.subtitleLabel()->text(), "Ultimi 3 mesi");

    const OwnerRevenueSummary negatives = ownerRevenueSummary(revenueChartRecords({-50, -20}));
    // A peak search that started from 0 would give 0 here.
    EXPECT_DOUBLE_EQ(negatives.peak, -20.0);
    // Without records the average must be 0, not the result of 0 / 0.
    const OwnerRevenueSummary none = ownerRevenueSummary({});
    EXPECT_DOUBLE_EQ(none.sum, 0.0);
    EXPECT_DOUBLE_EQ(none.average, 0.0);
}
