// The progress charts' geometry and what the two painters put on the image.
#include "workspaces/nutritionist/client/nutritionist_client_charts.h"

#include <QImage>
#include <QLinearGradient>
#include <QJsonObject>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace nutritionistcharts;

// One value has no neighbour to span the width, so it sits at half of it. A margin of five per
// cent on both sides gives the range 68.4 to 75.6, with 72 in the middle: 160 - 0.5 * 160 = 80.
TEST(NutritionistCharts, OneValueIsADotInTheMiddleOverATriangle)
{
    const LineGeometry g = lineGeometry({72.0}, 200, 160);
    ASSERT_EQ(g.points.size(), 1);
    EXPECT_DOUBLE_EQ(g.points[0].x(), 100);
    EXPECT_NEAR(g.points[0].y(), 80, 1e-9);
    // From the bottom under the dot, up to it, to the bottom right corner.
    ASSERT_GE(g.area.elementCount(), 3);
    // The path starts under the dot and not at the left edge, which is why the area is a triangle
    // over the right half.
    EXPECT_EQ(QPointF(g.area.elementAt(0)), QPointF(100, 160));
    EXPECT_EQ(QPointF(g.area.elementAt(1)), QPointF(100, 80));
    EXPECT_EQ(QPointF(g.area.elementAt(2)), QPointF(200, 160));
    EXPECT_EQ(g.area.boundingRect(), QRectF(100, 80, 100, 80));
}

// Values that are zero, null or absent are removed before the points are placed, so the remaining
// ones spread over the full width without gaps.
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
    // 80 lies 4/29 up the range and lands at about 86.2; 100 lies 24/29 up and lands at about
    // 17.2. The y axis points down, hence the subtraction from the height.
    EXPECT_NEAR(g.points[0].y(), 100 - (80 - 76.0) / 29.0 * 100, 1e-9);
    EXPECT_NEAR(g.points[1].y(), 100 - (100 - 76.0) / 29.0 * 100, 1e-9);
    // Entries lacking the key: nothing to draw.
    EXPECT_TRUE(plottedValues(entries, "lean_mass").isEmpty());
    EXPECT_TRUE(lineGeometry({}, 300, 100).points.isEmpty());
    EXPECT_EQ(lineKey("bodyfat"), "body_fat_pct");
    // An unknown name falls back to the lean mass key instead of giving an empty one.
    EXPECT_EQ(lineKey("anything"), "lean_mass");
}

// Bars use a fixed scale of 0 to 100, so a bar's height does not depend on the other scores.
TEST(NutritionistCharts, BarsShareTheWidthOnAFixedScaleAndTakeTheScoresColour)
{
    // "health_score" is preferred and "score" is used when it is missing or null; a score of 0 is
    // dropped.
    const QJsonArray entries{QJsonObject{{"health_score", 70}}, QJsonObject{{"score", 40}},
                             QJsonObject{{"health_score", QJsonValue::Null}, {"score", 39}}, QJsonObject{{"score", 0}}};
    const QList<double> scores = dietScores(entries);
    ASSERT_EQ(scores, (QList<double>{70, 40, 39}));
    const QList<Bar> bars = barGeometry(scores, 300, 100);
    ASSERT_EQ(bars.size(), 3);
    // Three bars share 300 units in slots of 100. Each bar takes 60 of its slot with 20 free on
    // both sides, and a score of 70 is 70 high, so its top is at 30.
    EXPECT_EQ(bars[0].rect, QRectF(20, 30, 60, 70));
    EXPECT_EQ(bars[1].rect, QRectF(120, 60, 60, 40));
    struct Tone {
        int bar;
        QRgb rgb;
    };
    // 40 is still orange and 39 is red, which fixes the boundary between the two. QColor::rgb
    // reports an opaque value, so the transparency is checked separately.
    for (const Tone& t : {Tone{0, 0xFF22C55E}, Tone{1, 0xFFF97316}, Tone{2, 0xFFEF4444}}) {
        EXPECT_EQ(bars[t.bar].color.rgb(), t.rgb) << t.bar;
        EXPECT_NEAR(bars[t.bar].color.alphaF(), 0.6, 0.01);
    }
    // Above 100 the bar stops at the top.
    EXPECT_DOUBLE_EQ(barGeometry({150}, 100, 100)[0].rect.top(), 0);
}

// Samples single pixels on an opaque black image, where an unpainted spot stays exactly black.
TEST(NutritionistCharts, PaintersDrawTheLineOverItsAreaAndTheBarsInTheirColours)
{
    QImage img(200, 160, QImage::Format_ARGB32);
    img.fill(Qt::black);
    NutritionistLineChart line;
    line.setData({72.0}, QColor(0xFF, 0x59, 0x00));
    {
        // The block ends the painter before the image is read.
        QPainter p(&img);
        line.paintOn(p, 200, 160);
    }
    // The dot at the centre in the line's colour; above it nothing; below-right the faint area.
    EXPECT_EQ(img.pixelColor(100, 80).rgb(), QColor(0xFF, 0x59, 0x00).rgb());
    EXPECT_EQ(img.pixelColor(100, 20).rgb(), QColor(Qt::black).rgb());
    // At x 140 the triangle's upper edge is at y 112, so y 140 is inside it. The fill is faint
    // that low, so any red at all is enough; x 60 is left of the dot and outside.
    EXPECT_GT(img.pixelColor(140, 140).red(), 0);
    EXPECT_EQ(img.pixelColor(60, 140).rgb(), QColor(Qt::black).rgb());
    img.fill(Qt::black);
    NutritionistBarChart bars;
    bars.setValues({70, 40});
    {
        QPainter p(&img);
        bars.paintOn(p, 200, 160);
    }
    // Both bars reach the bottom, at x 20 to 80 and 120 to 180. The second is 64 high, so its top
    // is at 96 and y 20 above it stays black.
    EXPECT_GT(img.pixelColor(50, 150).green(), img.pixelColor(50, 150).red());
    EXPECT_GT(img.pixelColor(150, 150).red(), img.pixelColor(150, 150).green());
    EXPECT_EQ(img.pixelColor(150, 20).rgb(), QColor(Qt::black).rgb());
}

namespace {

// The charts as Qt's own painter draws them from the same geometry: the gradient-filled area,
// the 2 px round line, a dot of radius 3 on every point; bars as rounded rectangles.
QImage chartsTestCanvas(int w, int h, qreal dpr)
{
    // The image is sized in device pixels but painted in logical units: 400 by 160 at a ratio of 2
    // gives 800 by 320 pixels, and the painter scales by itself.
    QImage img(int(w * dpr), int(h * dpr), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    return img;
}

// The reference drawing. It uses the same lineGeometry as the chart, so a difference comes from
// the painting and not from the placing of points.
QImage qtDrawnLine(const QList<double>& values, QColor c, int w, int h, qreal dpr)
{
    QImage img = chartsTestCanvas(w, h, dpr);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const LineGeometry g = lineGeometry(values, w, h);
    QColor top = c, bottom = c;
    top.setAlphaF(0.3);
    bottom.setAlphaF(0);
    // The fade spans the chart's full height and not the line's own extent, so the fill under a
    // low point starts out fainter.
    QLinearGradient fade(0, 0, 0, h);
    fade.setColorAt(0, top);
    fade.setColorAt(1, bottom);
    // The order area, line, dots matters, because each covers what was painted before it.
    p.fillPath(g.area, fade);
    p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // With a single point there is no segment to draw, and the dot below is all that shows above
    // the area.
    p.drawPolyline(g.points.constData(), int(g.points.size()));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    for (const QPointF& pt : g.points)
        p.drawEllipse(pt, 3, 3);
    return img;
}

QImage qtDrawnBars(const QList<double>& values, int w, int h, qreal dpr)
{
    QImage img = chartsTestCanvas(w, h, dpr);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (const Bar& b : barGeometry(values, w, h)) {
        // The corner radius is at most half the bar's smaller side. With 365 bars over 400 units a
        // bar is about 0.66 wide, so the radius is about 0.33 and the plain rectangle is used.
        const qreal radius = std::min({3.0, b.rect.width() / 2, b.rect.height() / 2});
        p.setBrush(b.color);
        if (radius * dpr < 0.5)
            p.drawRect(b.rect);
        else
            p.drawRoundedRect(b.rect, radius, radius);
    }
    return img;
}

struct ChartsDifference {
    double mean = 0;     // over every channel of every pixel, in 0..255
    double offShare = 0; // share of pixels with a channel more than 24 off
    int worst = 0;
};

// Compares two canvases channel by channel on their stored, premultiplied values. Images of
// different size get the worst result for all three figures, so the limits below fail.
ChartsDifference chartsDifference(const QImage& a, const QImage& b)
{
    ChartsDifference d;
    if (a.size() != b.size())
        return {255, 1, 255};
    qint64 sum = 0, off = 0;
    for (int y = 0; y < a.height(); ++y) {
        // Reading a line as QRgb is valid because the canvases use a format with 32 bits a pixel.
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int dc[4] = {std::abs(qAlpha(ra[x]) - qAlpha(rb[x])), std::abs(qRed(ra[x]) - qRed(rb[x])),
                               std::abs(qGreen(ra[x]) - qGreen(rb[x])), std::abs(qBlue(ra[x]) - qBlue(rb[x]))};
            const int worst = *std::max_element(dc, dc + 4);
            sum += dc[0] + dc[1] + dc[2] + dc[3];
            // A pixel counts once, by its worst channel, however many of its channels are off.
            off += worst > 24;
            d.worst = std::max(d.worst, worst);
        }
    }
    const double pixels = double(a.width()) * a.height();
    d.mean = sum / (4 * pixels);
    d.offShare = off / pixels;
    return d;
}

// A sine wave with a slow fall of 0.01 a step: repeatable data in which successive periods do not
// coincide exactly.
QList<double> chartsWave(int n, double base, double swing, double period)
{
    QList<double> v;
    for (int i = 0; i < n; ++i)
        v << base + swing * std::sin(i / period) - i * 0.01;
    return v;
}

} // namespace

// The hand-drawn charts match Qt's painter on the same geometry, dense and sparse, on one and
// two device pixels a point.
TEST(NutritionistCharts, PaintedChartsMatchQtsOwnDrawing)
{
    struct Case {
        const char* name;
        QList<double> values;
        bool bars;
        qreal dpr;
    };
    // The sets cover many points on few pixels, sparse points, a single value, a score above the
    // scale, one of 0.5 that gives a bar under a pixel high, and a doubled pixel ratio.
    const QList<Case> cases{
        {"365 weights", chartsWave(365, 80, 2, 9), false, 1},
        {"7 weights", {81, 79.5, 80, 78, 82, 80.5, 79}, false, 1},
        {"30 weights at 2x", chartsWave(30, 70, 3, 4), false, 2},
        {"one weight", {72}, false, 1},
        {"365 scores", chartsWave(365, 60, 35, 5), true, 1},
        {"7 scores, one over 100", {70, 40, 39, 150, 5, 99, 0.5}, true, 1},
        {"30 scores at 2x", chartsWave(30, 55, 40, 3), true, 2},
    };
    for (const Case& c : cases) {
        QImage ours = chartsTestCanvas(400, 160, c.dpr);
        QImage qts;
        {
            // Both drawings are made inside this block so that the painter on our canvas has ended
            // before the comparison.
            QPainter p(&ours);
            p.setRenderHint(QPainter::Antialiasing);
            if (c.bars) {
                NutritionistBarChart chart;
                chart.setValues(c.values);
                chart.paintOn(p, 400, 160);
                qts = qtDrawnBars(c.values, 400, 160, c.dpr);
            } else {
                NutritionistLineChart chart;
                chart.setData(c.values, QColor(0xFF, 0x59, 0x00));
                chart.paintOn(p, 400, 160);
                qts = qtDrawnLine(c.values, QColor(0xFF, 0x59, 0x00), 400, 160, c.dpr);
            }
        }
        const ChartsDifference d = chartsDifference(ours, qts);
        // Edge pixels differ a little (where the dots and the line meet, and Qt's own coverage).
        EXPECT_LT(d.mean, 1.0) << c.name;
        EXPECT_LT(d.offShare, 0.01) << c.name;
        EXPECT_LT(d.worst, 96) << c.name;
    }
}

// A view repaints whole after new values: nothing of the last paint is left in its layer.
TEST(NutritionistCharts, NewValuesLeaveNothingOfTheLastPaint)
{
    // The charts live outside the loop and are reused, while each pass paints on a fresh canvas.
    // Anything left over in the second pass can therefore only come from a chart's own layer.
    NutritionistLineChart line;
    NutritionistBarChart bars;
    // The second data set covers less than the first: a lively line gives way to a nearly flat
    // one, and four tall bars to two low ones, so leftovers would stand out.
    const QList<double> high = chartsWave(50, 80, 2, 3), flat{80, 80.4, 80.2};
    const QList<double> tall{95, 90, 99, 96}, low{10, 12};
    for (int pass = 0; pass < 2; ++pass) {
        QImage ours = chartsTestCanvas(300, 120, 1);
        QPainter p(&ours);
        line.setData(pass ? flat : high, QColor(0x22, 0xC5, 0x5E));
        line.paintOn(p, 300, 120);
        // The painter has to finish before the image under it is compared.
        p.end();
        EXPECT_LT(chartsDifference(ours, qtDrawnLine(pass ? flat : high, QColor(0x22, 0xC5, 0x5E), 300, 120, 1)).mean, 1.0)
            << pass;
        QImage ourBars = chartsTestCanvas(300, 120, 1);
        QPainter q(&ourBars);
        bars.setValues(pass ? low : tall);
        bars.paintOn(q, 300, 120);
        q.end();
        const ChartsDifference d = chartsDifference(ourBars, qtDrawnBars(pass ? low : tall, 300, 120, 1));
        EXPECT_LT(d.mean, 1.0) << pass;
        EXPECT_LT(d.offShare, 0.01) << pass;
    }
}
