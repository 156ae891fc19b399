// The progress charts' geometry and what the two painters put on the image.
#include "workspaces/nutritionist/client/nutritionist_client_charts.h"

#include <QImage>
#include <QJsonObject>
#include <QPainter>
#include <gtest/gtest.h>

using namespace nutritionistcharts;

TEST(NutritionistCharts, OneValueIsADotInTheMiddleOverATriangle)
{
    const LineGeometry g = lineGeometry({72.0}, 200, 160);
    ASSERT_EQ(g.points.size(), 1);
    EXPECT_DOUBLE_EQ(g.points[0].x(), 100);
    EXPECT_NEAR(g.points[0].y(), 80, 1e-9);
    // From the bottom under the dot, up to it, to the bottom right corner.
    ASSERT_GE(g.area.elementCount(), 3);
    EXPECT_EQ(QPointF(g.area.elementAt(0)), QPointF(100, 160));
    EXPECT_EQ(QPointF(g.area.elementAt(1)), QPointF(100, 80));
    EXPECT_EQ(QPointF(g.area.elementAt(2)), QPointF(200, 160));
    EXPECT_EQ(g.area.boundingRect(), QRectF(100, 80, 100, 80));
}

TEST(NutritionistCharts, MissingAndZeroValuesCloseUpAndTheRangeHasAMargin)
{
    const QJsonArray entries{QJsonObject{{"weight", 0}}, QJsonObject{{"weight", 80}}, QJsonObject{{"body_fat_pct", 20}},
                             QJsonObject{{"weight", QJsonValue::Null}}, QJsonObject{{"weight", 100}}};
    const QList<double> v = plottedValues(entries, "weight");
    ASSERT_EQ(v, (QList<double>{80, 100}));
    const LineGeometry g = lineGeometry(v, 300, 100);
    ASSERT_EQ(g.points.size(), 2);
    // lo 76, hi 105: the two points are the ends of the width.
    EXPECT_DOUBLE_EQ(g.points[0].x(), 0);
    EXPECT_DOUBLE_EQ(g.points[1].x(), 300);
    EXPECT_NEAR(g.points[0].y(), 100 - (80 - 76.0) / 29.0 * 100, 1e-9);
    EXPECT_NEAR(g.points[1].y(), 100 - (100 - 76.0) / 29.0 * 100, 1e-9);
    // Entries lacking the key: nothing to draw.
    EXPECT_TRUE(plottedValues(entries, "lean_mass").isEmpty());
    EXPECT_TRUE(lineGeometry({}, 300, 100).points.isEmpty());
    EXPECT_EQ(lineKey("bodyfat"), "body_fat_pct");
    EXPECT_EQ(lineKey("anything"), "lean_mass");
}

TEST(NutritionistCharts, BarsShareTheWidthOnAFixedScaleAndTakeTheScoresColour)
{
    const QJsonArray entries{QJsonObject{{"health_score", 70}}, QJsonObject{{"score", 40}},
                             QJsonObject{{"health_score", QJsonValue::Null}, {"score", 39}}, QJsonObject{{"score", 0}}};
    const QList<double> scores = dietScores(entries);
    ASSERT_EQ(scores, (QList<double>{70, 40, 39}));
    const QList<Bar> bars = barGeometry(scores, 300, 100);
    ASSERT_EQ(bars.size(), 3);
    EXPECT_EQ(bars[0].rect, QRectF(20, 30, 60, 70));
    EXPECT_EQ(bars[1].rect, QRectF(120, 60, 60, 40));
    struct Tone {
        int bar;
        QRgb rgb;
    };
    for (const Tone& t : {Tone{0, 0xFF22C55E}, Tone{1, 0xFFF97316}, Tone{2, 0xFFEF4444}}) {
        EXPECT_EQ(bars[t.bar].color.rgb(), t.rgb) << t.bar;
        EXPECT_NEAR(bars[t.bar].color.alphaF(), 0.6, 0.01);
    }
    // Above 100 the bar stops at the top.
    EXPECT_DOUBLE_EQ(barGeometry({150}, 100, 100)[0].rect.top(), 0);
}

TEST(NutritionistCharts, PaintersDrawTheLineOverItsAreaAndTheBarsInTheirColours)
{
    QImage img(200, 160, QImage::Format_ARGB32);
    img.fill(Qt::black);
    NutritionistLineChart line;
    line.setData({72.0}, QColor(0xFF, 0x59, 0x00));
    {
        QPainter p(&img);
        line.paintOn(p, 200, 160);
    }
    // The dot at the centre in the line's colour; above it nothing; below-right the faint area.
    EXPECT_EQ(img.pixelColor(100, 80).rgb(), QColor(0xFF, 0x59, 0x00).rgb());
    EXPECT_EQ(img.pixelColor(100, 20).rgb(), QColor(Qt::black).rgb());
    EXPECT_GT(img.pixelColor(140, 140).red(), 0);
    EXPECT_EQ(img.pixelColor(60, 140).rgb(), QColor(Qt::black).rgb());
    img.fill(Qt::black);
    NutritionistBarChart bars;
    bars.setValues({70, 40});
    {
        QPainter p(&img);
        bars.paintOn(p, 200, 160);
    }
    EXPECT_GT(img.pixelColor(50, 150).green(), img.pixelColor(50, 150).red());
    EXPECT_GT(img.pixelColor(150, 150).red(), img.pixelColor(150, 150).green());
    EXPECT_EQ(img.pixelColor(150, 20).rgb(), QColor(Qt::black).rgb());
}
