/*
 * Pins the numbers behind the diet screen's drawings: ratios and percentages, ring arcs, dashes
 * and the weight chart's points. Most checks call plain functions with sizes and values, so
 * nothing has to be painted. The macro bar and the animated ring are built as widgets and asked
 * for their state, and the ring's clock is moved by hand.
 */
#include "features/nutrition/diet_figures.h"
#include "features/nutrition/diet_widgets.h"

#include <QApplication>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using namespace dietfig;

TEST(DietFigures, HeroRatioRingAndPercent)
{
    struct Case {
        int consumed, target;
        double ring;
        int percent;
    };
    // The ring stops at 1 but the percentage goes on to 200: 2500 of 2000 gives a full ring and
    // 125, while 5000 of 2000 would be 250 and is held at 200. A zero target gives 0 for both.
    const Case cases[] = {
        {0, 0, 0, 0},        {500, 0, 0, 0},      {1000, 2000, 0.5, 50},
        {2500, 2000, 1, 125}, {5000, 2000, 1, 200}, {9000, 1, 1, 200},
    };
    for (const Case& c : cases) {
        const HeroFigures f = heroFigures(c.consumed, c.target);
        EXPECT_DOUBLE_EQ(f.ringValue, c.ring) << c.consumed << "/" << c.target;
        EXPECT_EQ(f.percent, c.percent) << c.consumed << "/" << c.target;
    }
    // Truncation goes towards zero, so -0.9 becomes 0, while halves round away from zero, so -22.5
    // becomes -23.
    EXPECT_EQ(truncated(1999.9), 1999);
    EXPECT_EQ(truncated(-0.9), 0);
    EXPECT_EQ(roundedHalfAway(166.5), 167);
    EXPECT_EQ(roundedHalfAway(-22.5), -23);
}

TEST(DietFigures, MacroBarsShowTheExcessPlainlyAndZeroTargetsEmpty)
{
    LinearMacro over(QStringLiteral("PROTEINE"), Qt::magenta);
    // The bar is full at 150 of 120, yet the text keeps the real 150 so that the excess can be
    // read.
    over.setValues(150, 120, macroRatio(150, 120));
    EXPECT_EQ(over.figuresText(), QStringLiteral("150/120"));
    EXPECT_DOUBLE_EQ(over.fill(), 1.0);

    LinearMacro none(QStringLiteral("GRASSI"), Qt::green);
    none.setValues(35, 0, macroRatio(35, 0));
    EXPECT_EQ(none.figuresText(), QStringLiteral("35/0"));
    EXPECT_DOUBLE_EQ(none.fill(), 0.0);

    LinearMacro part(QStringLiteral("CARBO"), Qt::blue);
    part.setValues(85, 120, macroRatio(85, 120));
    EXPECT_EQ(part.figuresText(), QStringLiteral("85/120"));
    EXPECT_NEAR(part.fill(), 85.0 / 120.0, 1e-9);
}

TEST(DietFigures, RingArcsStopAtOneTurnAndOverflowInASecondArc)
{
    RingGeometry g = ringGeometry(QSizeF(64, 64), 4, 0);
    // The radius is half of the shorter side less the stroke: (64 - 4) / 2 = 30, and (40 - 4) / 2
    // = 18 for the flatter box below.
    EXPECT_DOUBLE_EQ(g.radius, 30);
    EXPECT_FALSE(g.main);
    g = ringGeometry(QSizeF(64, 40), 4, 0.25);
    EXPECT_DOUBLE_EQ(g.radius, 18);
    ASSERT_TRUE(g.main);
    // In Qt's angles 90 degrees is the top and a negative sweep runs clockwise, so a quarter goes
    // from the top to the right.
    EXPECT_DOUBLE_EQ(g.main->startDeg, 90);
    EXPECT_DOUBLE_EQ(g.main->sweepDeg, -90);
    EXPECT_FALSE(g.overflow);
    g = ringGeometry(QSizeF(64, 64), 4, 1.5);
    // One and a half turns split into a full -360 and a second arc of -180.
    EXPECT_DOUBLE_EQ(g.main->sweepDeg, -360);
    ASSERT_TRUE(g.overflow);
    EXPECT_DOUBLE_EQ(g.overflow->sweepDeg, -180);
}

TEST(DietFigures, DashesRunAlongTheContourAndEndAtItsLength)
{
    // Dashes begin every 6 + 4 = 10 units. The third would run from 20 to 26 and is cut at the
    // contour's length, 25.
    const auto runs = dashRuns(25, 6, 4);
    ASSERT_EQ(runs.size(), 3);
    EXPECT_EQ(runs.at(0), qMakePair(0.0, 6.0));
    EXPECT_EQ(runs.at(1), qMakePair(10.0, 16.0));
    EXPECT_EQ(runs.at(2), qMakePair(20.0, 25.0));
    EXPECT_TRUE(dashRuns(0, 6, 4).isEmpty());
    EXPECT_TRUE(dashRuns(10, 0, 4).isEmpty());
}

TEST(DietFigures, ChartPlacesTodayAndGoalOnTheScale)
{
    // 80 -> 75: lo 74, hi 81, span 7; today at 1/7 of the plot below its top, the goal at 6/7.
    const ChartGeometry g = chartGeometry(QSizeF(300, 160), 80, 75);
    ASSERT_FALSE(g.drawsNothing);
    // 26 is kept free above and below the plot, which leaves 108 of the 160.
    const double h = 160 - 52;
    EXPECT_NEAR(g.today.y(), 26 + h / 7, 1e-9);
    EXPECT_NEAR(g.goal.y(), 26 + 6 * h / 7, 1e-9);
    EXPECT_DOUBLE_EQ(g.today.x(), 16);
    EXPECT_DOUBLE_EQ(g.goal.x(), 284);

    const ChartGeometry flat = chartGeometry(QSizeF(300, 160), 70, 70);
    // With equal weights both points sit in the middle of the plot, at 108 / 2 + 26 = 80.
    EXPECT_DOUBLE_EQ(flat.today.y(), h / 2 + 26);
    EXPECT_DOUBLE_EQ(flat.goal.y(), h / 2 + 26);

    const ChartGeometry noGoal = chartGeometry(QSizeF(300, 160), 70, 0);
    EXPECT_TRUE(noGoal.flatDashedOnly);
    // Margins of 16 at each side and 26 above and below use up a width of 32 or a height of 52, so
    // one more unit each way is the smallest size that draws.
    for (QSizeF tiny : {QSizeF(32, 160), QSizeF(20, 160), QSizeF(300, 52)})
        EXPECT_TRUE(chartGeometry(tiny, 80, 75).drawsNothing) << tiny.width() << "x" << tiny.height();
    EXPECT_FALSE(chartGeometry(QSizeF(33, 53), 80, 75).drawsNothing);

    // The same 6 and 4 pattern from x = 16 gives 16 to 22, 26 to 32, and 36 to 42 cut at 40.
    const QList<QLineF> dashes = dashedLine(QPointF(16, 50), QPointF(40, 50));
    ASSERT_EQ(dashes.size(), 3);
    EXPECT_EQ(dashes.at(1), QLineF(26, 50, 32, 50));
    EXPECT_EQ(dashes.at(2), QLineF(36, 50, 40, 50));
}

TEST(DietFigures, RingAnimatesFromTheShownValueAndIgnoresAnEqualOne)
{
    AnimatedRing ring(0.4, Qt::red, Qt::gray, 4, 64, nullptr);
    QVariantAnimation* anim = ring.animation();
    EXPECT_EQ(anim->duration(), AnimatedRing::kDurationMs);
    EXPECT_EQ(anim->easingCurve().type(), QEasingCurve::OutCubic);
    // A new ring fills up from empty to its first value.
    EXPECT_DOUBLE_EQ(anim->startValue().toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(anim->endValue().toDouble(), 0.4);
    // Half-way through, the new run starts where the ring is at that moment.
    anim->setCurrentTime(450);
    const double shown = ring.shownValue();
    EXPECT_GT(shown, 0.0);
    EXPECT_LT(shown, 0.4);
    ring.setValue(0.9);
    EXPECT_DOUBLE_EQ(anim->startValue().toDouble(), shown);
    EXPECT_DOUBLE_EQ(anim->endValue().toDouble(), 0.9);
    EXPECT_EQ(anim->state(), QAbstractAnimation::Running);
    anim->setCurrentTime(300);
    ring.setValue(0.9);
    // The time still at 300 shows that an equal value did not restart the run.
    EXPECT_EQ(anim->currentTime(), 300);
    EXPECT_DOUBLE_EQ(anim->startValue().toDouble(), shown);
    // Values past two turns are held at two.
    ring.setValue(3.5);
    EXPECT_DOUBLE_EQ(anim->endValue().toDouble(), 2.0);
}
