/*
 * Checks the arithmetic behind the progress charts: rounding and label text, value scales, point
 * and bar positions, curve control points. No widget or painter is made; plain values go in and
 * the results are compared with figures that can be worked out by hand. A chart 200 high has its
 * baseline at 184 and a plot 180 high. The last test checks layouts that combine the scale, x and
 * y rules tested separately before it.
 */
#include "core/theme/progress_colors.h"
#include "workspaces/trainer/client_panel/progress_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace progressgeo;

TEST(ProgressGeometryTest, FixedRoundsHalvesAwayFromZero)
{
    struct Case {
        double v;
        int decimals;
        const char* want;
    };
    // 10.5, 2.25 and 79.75 are exact in binary, so they are true ties: 2.25 gives 2.3, where
    // rounding to even would give 2.2. -0.04 must lose its minus sign too.
    const Case cases[] = {{10.5, 0, "11"},  {-4.5, 0, "-5"},   {-4.6, 0, "-5"}, {2.25, 1, "2.3"},
                          {-1.5, 1, "-1.5"}, {79.75, 1, "79.8"}, {80.25, 1, "80.3"},
                          {-0.04, 1, "0.0"}, {80.0, 1, "80.0"}, {9.5, 0, "10"}};
    for (const Case& c : cases)
        EXPECT_EQ(fixed(c.v, c.decimals), QString::fromLatin1(c.want)) << c.v;
    EXPECT_EQ(roundAway(-4.5), -5);
    EXPECT_EQ(roundAway(10.5), 11);
}

TEST(ProgressGeometryTest, ScalesAndGridLabels)
{
    // One weigh-in has no spread; half a unit on either side gives 79.5 to 80.5, so the range is 1
    // and not a zero divisor.
    const Scale single = weightScale({80.0});
    EXPECT_DOUBLE_EQ(single.lo, 79.5);
    EXPECT_DOUBLE_EQ(single.range, 1.0);
    EXPECT_EQ(weightGridLabels(single),
              (QStringList{"79.5", "79.8", "80.0", "80.3", "80.5"}));

    const Scale flat = strengthScale({10, 10, 10});
    EXPECT_DOUBLE_EQ(flat.lo, 9.0);
    EXPECT_DOUBLE_EQ(flat.range, 2.0);
    // The lines are 0.5 apart but shown as whole percents: 9.5 and 10 both read 10%, so repeated
    // labels are expected.
    EXPECT_EQ(strengthGridLabels(flat), (QStringList{"9%", "10%", "10%", "11%", "11%"}));

    const Scale spread = strengthScale({0, 20});
    EXPECT_DOUBLE_EQ(spread.lo, -3.0); // margin 20 × 0.1 + 1
    EXPECT_DOUBLE_EQ(spread.range, 26.0);

    // Non-numbers are left out, never reach the scale.
    const Scale withNan = weightScale({NAN, 70.0, INFINITY, 72.0});
    EXPECT_DOUBLE_EQ(withNan.lo, 69.5);
    EXPECT_DOUBLE_EQ(withNan.range, 3.0);

    EXPECT_EQ(dietGridLabels(), (QStringList{"0", "25", "50", "75", "100"}));
    EXPECT_DOUBLE_EQ(gridY(0, 184, 180), 184);
    EXPECT_DOUBLE_EQ(gridY(4, 184, 180), 4);
    EXPECT_DOUBLE_EQ(yOf(single, 80.0, 184, 180), 94); // mid-height
}

TEST(ProgressGeometryTest, PointXAndLabelSteps)
{
    struct XCase {
        int j, n;
        double want;
    };
    // n points have n - 1 gaps: j 2 of 5 is 30 + 370 × 2/4 = 215. A single point has no gap to
    // divide by and sits at the left edge.
    const XCase xs[] = {{0, 1, 30}, {0, 2, 30}, {1, 2, 400}, {2, 5, 215}, {3, 4, 400}};
    for (const XCase& c : xs)
        EXPECT_DOUBLE_EQ(pointX(c.j, c.n, 30, 370), c.want) << c.j << "/" << c.n;

    struct StepCase {
        int count, perRow;
        QList<int> want;
    };
    // The step is count / perRow rounded up, which keeps a row within perRow labels: 11 over 5
    // gives step 3 and four labels.
    const StepCase steps[] = {{10, 5, {0, 2, 4, 6, 8}}, {11, 5, {0, 3, 6, 9}},
                              {3, 5, {0, 1, 2}},       {0, 5, {}},
                              {31, 6, {0, 6, 12, 18, 24, 30}}, {1, 6, {0}}};
    for (const StepCase& c : steps)
        EXPECT_EQ(labelPositions(c.count, c.perRow), c.want) << c.count << "/" << c.perRow;
    EXPECT_EQ(labelStep(0, 5), 1);

    EXPECT_EQ(dateLabel("2025-03-15"), "03-15");
    EXPECT_EQ(dateLabel("2025-03-15T08:00:00"), "03-15T08:00:00");
    EXPECT_EQ(dateLabel("03-15"), "03-15");
    EXPECT_EQ(dateLabel(""), "");
}

TEST(ProgressGeometryTest, DietBarsColoursAndPlaces)
{
    struct ColourCase {
        double score;
        QColor want;
    };
    const ColourCase colours[] = {{85, ProgressColors::barGreen}, {80, ProgressColors::barGreen},
                                  {79.9, ProgressColors::barAmber}, {65, ProgressColors::barAmber},
                                  {60, ProgressColors::barAmber}, {40, ProgressColors::barRed},
                                  {0, ProgressColors::barRed}};
    for (const ColourCase& c : colours)
        EXPECT_EQ(dietBarColor(c.score), c.want) << c.score;

    // w 424 → W 400, three slots of 133.33; h 200 → B 184, H 180.
    const QList<Bar> bars = dietBars({85, 65, 40}, 424, 200);
    ASSERT_EQ(bars.size(), 3);
    const double slot = 400.0 / 3;
    EXPECT_EQ(bars[0].color, ProgressColors::barGreen);
    EXPECT_EQ(bars[1].color, ProgressColors::barAmber);
    EXPECT_EQ(bars[2].color, ProgressColors::barRed);
    // A bar leaves 15% of its slot free on both sides: the second starts at 24 + 133.33 + 20 =
    // 177.33.
    EXPECT_DOUBLE_EQ(bars[1].rect.left(), 24 + slot + 0.15 * slot);
    EXPECT_DOUBLE_EQ(bars[1].rect.width(), 0.7 * slot);
    EXPECT_DOUBLE_EQ(bars[0].rect.bottom(), 184);
    EXPECT_DOUBLE_EQ(bars[0].rect.height(), 0.85 * 180);
    EXPECT_DOUBLE_EQ(dietLabelX(2, 3, 424), 24 + 2 * slot + slot / 2);
    EXPECT_TRUE(dietBars({}, 424, 200).isEmpty());
}

TEST(ProgressGeometryTest, WeightCurveAndStrengthLines)
{
    const QList<CurveStep> steps = smoothSteps({QPointF(30, 100), QPointF(130, 40), QPointF(230, 80)});
    ASSERT_EQ(steps.size(), 2);
    // Both control points take the x halfway between the ends, (30 + 130) / 2 = 80, one at the
    // start's height and one at the end's.
    EXPECT_EQ(steps[0].c1, QPointF(80, 100));
    EXPECT_EQ(steps[0].c2, QPointF(80, 40));
    EXPECT_EQ(steps[0].end, QPointF(130, 40));
    EXPECT_EQ(steps[1].c1, QPointF(180, 40));
    EXPECT_EQ(steps[1].c2, QPointF(180, 80));
    EXPECT_TRUE(smoothSteps({QPointF(1, 1)}).isEmpty());

    const WeightLayout one = weightLayout({80.0}, 400, 200);
    ASSERT_EQ(one.points.size(), 1);
    EXPECT_EQ(one.points[0], QPointF(30, 94));

    // Gaps are bridged: the second series keeps only its present points, placed by the
    // label count.
    const auto layout = strengthLayout({{10, 10}, {std::nullopt, 10, std::nullopt}}, 3, 430, 222);
    ASSERT_TRUE(layout.has_value());
    ASSERT_EQ(layout->lines.size(), 2);
    EXPECT_EQ(layout->lines[1].size(), 1);
    EXPECT_DOUBLE_EQ(layout->lines[1][0].x(), 230);
    // Two values but three labels: index 1 lands at 30 + 400 / 2 = 230, not at the right edge
    // where a count of two would put it.
    EXPECT_DOUBLE_EQ(layout->lines[0][1].x(), 230);
    EXPECT_DOUBLE_EQ(layout->lines[0][0].y(), 104); // B 204, H 200, mid-height
    EXPECT_FALSE(strengthLayout({{std::nullopt}}, 1, 400, 220).has_value());
    EXPECT_FALSE(strengthLayout({{5}}, 0, 400, 220).has_value());
    EXPECT_FALSE(strengthLayout({}, 3, 400, 220).has_value());
}
