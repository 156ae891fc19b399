/*
 * Checks the progress charts from the arithmetic up to the widget. Values are first turned into a
 * scale, the scale into rows for the goal and zero lines, and points into tooltip boxes and
 * curves; these steps are tested as plain functions with exact numbers. The painters are then
 * drawn into an image and sampled by pixel, and finally InteractiveChart is driven with mouse
 * events, building a new painter for the pointer's place. Its release delay runs on manual timers,
 * so no test waits for real seconds.
 */
#include "core/theme/client_progress_palette.h"
#include "support/manual_timers.h"
#include "workspaces/client/client_progress_chart.h"
#include "workspaces/client/client_progress_painters.h"

#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

using namespace progresschart;

namespace {

// Labels count from 1, so the first value is "S1".
QJsonObject strengthCategory(const QList<double>& values)
{
    QJsonArray data;
    for (int i = 0; i < values.size(); ++i)
        data.append(QJsonObject{{"strength", values[i]}, {"label", QStringLiteral("S%1").arg(i + 1)}});
    return QJsonObject{{"data", data}};
}

// Draws at one unit per pixel, so a chart coordinate is also the pixel to sample. The black ground
// leaves any colour found there to the painter.
QImage renderPainter(const ProgressChartPainter& painter, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    painter.paint(p, QSizeF(size));
    return image;
}

} // namespace

TEST(ProgressChartScale, WeightRangeSpanPadAndGoalTable)
{
    struct Case {
        const char* name;
        QList<qreal> values;
        std::optional<qreal> goal;
        qreal lo;
        qreal span;
        bool goalIncluded;
    };
    // A goal joins the scale if it lies no further outside the values than 1.5 times their span.
    // For 70 to 72 the span is 2 and goal 75 is 3 above, exactly at the limit, so the scale grows
    // to 70 to 75. Goal 70 is 10 below 80 to 82 and stays out, or it would squeeze the line flat.
    // Equal values get 5 on each side, 75 to 85, which also avoids a span of zero.
    const QList<Case> cases{
        {"equal values widen by 5", {80, 80}, {}, 75, 10, false},
        {"span below 0.5 becomes 1", {70.0, 70.2}, {}, 70, 1, false},
        {"far goal left out", {80, 81, 82}, 70, 80, 2, false},
        {"near goal taken in", {80, 81, 82}, 79, 79, 3, true},
        {"goal above, within 1.5 x", {70, 72}, 75, 70, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WeightScale s = weightScale(c.values, c.goal);
        EXPECT_DOUBLE_EQ(s.lo, c.lo);
        EXPECT_DOUBLE_EQ(s.span, c.span);
        // The padding is taken from the final span, after widening or including the goal: 1.5 for
        // the span of 10, 0.75 for the span of 5.
        EXPECT_DOUBLE_EQ(s.pad, 0.15 * c.span);
        EXPECT_EQ(s.goalIncluded, c.goalIncluded);
    }
    // Equal values sit at mid height.
    const WeightScale flat = weightScale({80, 80}, {});
    EXPECT_DOUBLE_EQ(flat.y(80, 120), 60);
}

TEST(ProgressChartScale, AFarGoalIsPinnedFourPixelsFromTheEdgeWithAnArrow)
{
    // goalY is the goal's true row, here outside the chart's height of 120. drawnY is where the
    // line goes instead: 120 - 4 = 116 for a goal below the values, 4 for one above. As the pinned
    // row no longer shows the value, the label names it and points an arrow that way.
    const WeightScale below = weightScale({80, 81, 82}, 70);
    const GoalLine down = goalLine(below, 70, 120);
    EXPECT_GT(down.goalY, 120);
    EXPECT_DOUBLE_EQ(down.drawnY, 116);
    EXPECT_EQ(down.label, "OBIETTIVO 70 kg ↓");

    const WeightScale above = weightScale({60, 61}, 90);
    const GoalLine up = goalLine(above, 90, 120);
    EXPECT_LT(up.goalY, 0);
    EXPECT_DOUBLE_EQ(up.drawnY, 4);
    EXPECT_EQ(up.label, "OBIETTIVO 90 kg ↑");

    // A goal inside the scale is drawn at its own row, so its label needs neither number nor
    // arrow.
    const GoalLine inside = goalLine(weightScale({80, 81, 82}, 79), 79, 120);
    EXPECT_EQ(inside.label, "OBIETTIVO");
}

TEST(ProgressChartGeometry, TooltipClampsAndFlipsTable)
{
    struct Case {
        const char* name;
        QPointF point;
        qreal left;
        qreal top;
        qreal tipX;
        bool above;
    };
    const QSizeF chart(400, 120);
    const QSizeF text(50, 14); // box 64 x 24
    // The box adds 14 to the text's width and 10 to its height. It is centred on the point, then
    // kept 2 from the chart's sides: 5 - 32 becomes 2, and 398 - 32 becomes 400 - 64 - 2 = 334.
    // Its top is 24 + 10 above the point, 80 - 34 = 46; at y 20 that would be -14, so the box
    // flips to 20 + 10 = 30. The tip follows the point but stays 6 inside the box: 8 and 392 at
    // the edges.
    const QList<Case> cases{
        {"near the left edge", {5, 80}, 2, 46, 8, true},
        {"near the right edge", {398, 80}, 334, 46, 392, true},
        {"in the middle", {200, 80}, 168, 46, 200, true},
        {"too near the top goes below", {200, 20}, 168, 30, 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TooltipGeometry g = tooltipGeometry(chart, c.point, text);
        EXPECT_DOUBLE_EQ(g.box.left(), c.left);
        EXPECT_DOUBLE_EQ(g.box.top(), c.top);
        EXPECT_DOUBLE_EQ(g.box.width(), 64);
        EXPECT_DOUBLE_EQ(g.box.height(), 24);
        EXPECT_DOUBLE_EQ(g.tipX, c.tipX);
        EXPECT_EQ(g.above, c.above);
    }
    // Three rows of 16 plus 10 make a height of 58, and the box sits 12 above the point, at y 30.
    // The left side is held at 2 as for the single tooltip.
    const QRectF multi = multiTooltipBox(chart, {3, 100}, 40, 3);
    EXPECT_DOUBLE_EQ(multi.left(), 2);
    EXPECT_DOUBLE_EQ(multi.height(), 3 * 16 + 10);
    EXPECT_DOUBLE_EQ(multi.top(), 100 - 58 - 12);
}

TEST(ProgressChartGeometry, NearestPointTiesGoToTheEarlier)
{
    const QList<QPointF> pts{{0, 0}, {100, 0}, {200, 0}};
    // x 50 is equally far from points 0 and 1 and goes to the earlier; x 150 likewise goes to 1,
    // and one pixel more tips it to 2. An empty list also gives 0, so a caller must check for
    // points before using the index.
    EXPECT_EQ(findNearestPointIndex(pts, 50), 0);
    EXPECT_EQ(findNearestPointIndex(pts, 150), 1);
    EXPECT_EQ(findNearestPointIndex(pts, 151), 2);
    EXPECT_EQ(findNearestPointIndex({}, 10), 0);
}

TEST(ProgressChartGeometry, SmoothPathStaysBetweenItsEndValues)
{
    const QList<QPointF> pts{{0, 10}, {50, 90}, {100, 40}};
    const QPainterPath path = smoothPath(pts);
    const QRectF box = path.boundingRect();
    // A smoothed curve that overshoots would show values nobody measured, so it has to stay within
    // rows 10 to 90. The small tolerance covers floating-point rounding only.
    EXPECT_GE(box.top(), 10 - 1e-9);
    EXPECT_LE(box.bottom(), 90 + 1e-9);
    const QPainterPath fill = smoothFillPath(pts, 120);
    EXPECT_DOUBLE_EQ(fill.boundingRect().bottom(), 120);
}

TEST(ProgressChartScale, StrengthGridLabelsAndZeroLine)
{
    const QJsonObject categories{{"upper_body", strengthCategory({-10, 5, 20})}};
    StrengthChartPainter painter(categories, std::nullopt);
    // The labels belong to the grid lines at one, two and three quarters of the height. Zero lies
    // between 5% at row 60 and -5% at row 90, which the next checks confirm.
    EXPECT_EQ(strengthGridLabels(painter.scale()), (QStringList{"15%", "5%", "-5%"}));
    const qreal y0 = painter.scale().y(0, 120);
    EXPECT_GT(y0, 120 * 2 / 4.0);
    EXPECT_LT(y0, 120 * 3 / 4.0);
    // One value gives no line to draw, so the painter reports too little data.
    StrengthChartPainter single(QJsonObject{{"cardio", strengthCategory({4})}}, std::nullopt);
    EXPECT_TRUE(single.insufficient());
    // All negative: hi is 0, the zero line near the top.
    EXPECT_LT(miniScale({-8, -3, -5}).y(0, 100), 10);
}

TEST(ProgressChartPaint, TheGoalLineHasItsColourAtTheGoalRow)
{
    const QSize size(400, 120);
    // Goal 70 is too far from 80 to 82 to join the scale, so its line is pinned to a known row,
    // independent of the values' own rows.
    WeightChartPainter painter({80, 81, 82}, 70, {"a", "b", "c"}, std::nullopt);
    const QImage image = renderPainter(painter, size);
    // The pinned line at y 116: a dash starts at x 0, the gap runs from 6 to 10.
    const QColor onDash = image.pixelColor(2, 116);
    const QColor inGap = image.pixelColor(8, 116);
    // The colours are compared as differences, not exact values, because the line may be blended
    // with the black ground. Green must clearly beat red on the dash and clearly beat the gap.
    EXPECT_GT(onDash.green(), onDash.red() + 30);
    EXPECT_GT(onDash.green(), inGap.green() + 30);
    // Without a goal nothing green is drawn there.
    const QImage plain = renderPainter(WeightChartPainter({80, 81, 82}, {}, {}, std::nullopt), size);
    EXPECT_LT(plain.pixelColor(2, 116).green(), 30);
}

TEST(ProgressChartPaint, TrendColourFollowsTheGoal)
{
    // From 85 to 80 with goal 75 the distance shrinks from 10 to 5. From 80 to 85 it grows, and
    // from 70 to 80 it stays at 5; both of these take the other colour, so a tie is no progress
    // here either.
    EXPECT_EQ(WeightChartPainter({85, 80}, 75, {}, {}).trendColor(), ClientProgressPalette::lower);
    EXPECT_EQ(WeightChartPainter({80, 85}, 75, {}, {}).trendColor(), ClientProgressPalette::falling);
    EXPECT_EQ(WeightChartPainter({70, 80}, 75, {}, {}).trendColor(), ClientProgressPalette::falling);
}

TEST(InteractiveChartTest, HoverMovesTheTooltipAndReleaseClearsItAfterTwoSeconds)
{
    auto timers = std::make_shared<testutil::ManualTimerSource>();
    // The builder below captures these lists by reference, so they are declared before the chart
    // and outlive it.
    const QList<qreal> values{70, 71, 72, 73};
    QList<std::optional<QPointF>> asked;
    InteractiveChart chart(
        120,
        [&](std::optional<QPointF> at) {
            asked.append(at);
            return std::unique_ptr<ProgressChartPainter>(new WeightChartPainter(values, {}, {}, at));
        },
        timers);
    chart.resize(400, 120);
    chart.show();
    // The window must be on screen before mouse moves are simulated, so that they reach the chart.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));

    // No button is pressed: plain hovering already sets the pointer position and with it the
    // tooltip.
    QTest::mouseMove(&chart, QPoint(10, 60));
    ASSERT_TRUE(chart.pointerPosition());
    EXPECT_EQ(chart.pointerPosition()->toPoint(), QPoint(10, 60));
    const QImage left = chart.grab().toImage();
    QTest::mouseMove(&chart, QPoint(390, 60));
    EXPECT_EQ(chart.pointerPosition()->toPoint(), QPoint(390, 60));
    const QImage right = chart.grab().toImage();
    EXPECT_NE(left, right);
    // The base under the pointer is drawn once and reused while the values stay.
    EXPECT_EQ(chart.baseRenders(), 1);

    // After the release the tooltip stays for 2000 ms. It is still there at 1999 and gone one
    // millisecond later, which fixes the limit exactly.
    QTest::mousePress(&chart, Qt::LeftButton, {}, QPoint(200, 60));
    QTest::mouseRelease(&chart, Qt::LeftButton, {}, QPoint(200, 60));
    ASSERT_TRUE(chart.pointerPosition());
    timers->advance(1999);
    EXPECT_TRUE(chart.pointerPosition());
    timers->advance(1);
    EXPECT_FALSE(chart.pointerPosition());
    EXPECT_FALSE(asked.isEmpty());
}

TEST(InteractiveChartTest, AnEarlierDelayAlsoClearsALaterTouch)
{
    auto timers = std::make_shared<testutil::ManualTimerSource>();
    InteractiveChart chart(
        120, [](std::optional<QPointF> at) {
            return std::unique_ptr<ProgressChartPainter>(new MiniLineChartPainter({1, 2}, Qt::white, {}, at));
        },
        timers);
    chart.resize(200, 120);
    // The first release starts a delay that ends at 2000. The second touch comes at 1500 and
    // starts its own, ending at 3500, without cancelling the first.
    QTest::mousePress(&chart, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(&chart, Qt::LeftButton, {}, QPoint(20, 20));
    timers->advance(1500);
    QTest::mousePress(&chart, Qt::LeftButton, {}, QPoint(150, 20));
    QTest::mouseRelease(&chart, Qt::LeftButton, {}, QPoint(150, 20));
    ASSERT_TRUE(chart.pointerPosition());
    // At 2000 the first delay runs out and clears the position, though it now belongs to the
    // second touch. The one timer still armed is the second delay.
    timers->advance(500);
    EXPECT_FALSE(chart.pointerPosition());
    EXPECT_EQ(timers->armedCount(), 1);
}
