// The nutritionist's two progress charts on 365 values, each painted by its own view into a
// new 400 x 160 image, against the chart bench's plain reference on the same points in the same
// run: a new image of the same size and one polyline through them. Every paint follows new
// values, as when an answer arrives (two sets in turn; the view keeps nothing drawn from the
// last ones). Rounds alternate reference and charts; each figure is the median wall time of a
// paint over the rounds. Goal: each chart under 2 x the reference. Also shown: the first paint
// of a view just made (its layer not yet there).
#include "bench_rows.h"

#include "core/theme/theme.h"
#include "workspaces/nutritionist/client/nutritionist_client_charts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <cmath>
#include <functional>
#include <vector>

namespace {

constexpr int kNutriChartPoints = 365;
constexpr int kNutriChartWidth = 400;
constexpr int kNutriChartHeight = 160;
constexpr int kNutriChartRounds = 41;
constexpr int kNutriChartPaintsPerRound = 10;

volatile unsigned nutriChartSink = 0;

using NutriChartDraw = std::function<void(QPainter&)>;

qint64 nutriChartPaintNs(const NutriChartDraw& draw)
{
    QElapsedTimer timer;
    timer.start();
    QImage image(kNutriChartWidth, kNutriChartHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
    }
    const qint64 ns = timer.nsecsElapsed();
    nutriChartSink = nutriChartSink + image.constBits()[(kNutriChartHeight / 2) * image.bytesPerLine()];
    return ns;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app);

    QList<double> weights[2], scores[2];
    for (int i = 0; i < kNutriChartPoints; ++i)
        for (int set = 0; set < 2; ++set) {
            weights[set] << 80 + 2 * std::sin(i / 9.0 + set) - i * 0.01;
            scores[set] << 60 + 35 * std::sin(i / 5.0 + set);
        }
    NutritionistLineChart line;
    NutritionistBarChart bars;
    int lineSet = 0, barSet = 0, referenceSet = 0;
    // The reference: the same points as the line chart places them, one plain polyline.
    QPolygonF points[2];
    for (int set = 0; set < 2; ++set)
        points[set] = QPolygonF(nutritionistcharts::lineGeometry(weights[set], kNutriChartWidth, kNutriChartHeight).points);

    struct Figure {
        const char* name;
        NutriChartDraw draw;
        std::vector<double> us;
    };
    std::vector<Figure> figures;
    figures.push_back({"reference polyline", [&](QPainter& p) { p.drawPolyline(points[referenceSet ^= 1]); }, {}});
    figures.push_back({"line chart", [&](QPainter& p) {
                           line.setData(weights[lineSet ^= 1], AppColors::primary);
                           line.paintOn(p, kNutriChartWidth, kNutriChartHeight);
                       }, {}});
    figures.push_back({"bar chart", [&](QPainter& p) {
                           bars.setValues(scores[barSet ^= 1]);
                           bars.paintOn(p, kNutriChartWidth, kNutriChartHeight);
                       }, {}});
    figures.push_back({"line chart, new view", [&](QPainter& p) {
                           NutritionistLineChart fresh;
                           fresh.setData(weights[0], AppColors::primary);
                           fresh.paintOn(p, kNutriChartWidth, kNutriChartHeight);
                       }, {}});
    figures.push_back({"bar chart, new view", [&](QPainter& p) {
                           NutritionistBarChart fresh;
                           fresh.setValues(scores[0]);
                           fresh.paintOn(p, kNutriChartWidth, kNutriChartHeight);
                       }, {}});
    for (auto& f : figures)
        nutriChartPaintNs(f.draw);
    for (int round = 0; round < kNutriChartRounds; ++round)
        for (auto& f : figures) {
            qint64 total = 0;
            for (int i = 0; i < kNutriChartPaintsPerRound; ++i)
                total += nutriChartPaintNs(f.draw);
            f.us.push_back(total / 1000.0 / kNutriChartPaintsPerRound);
        }

    const double reference = benchrows::median(figures[0].us);
    benchrows::info("Nutritionist chart reference: polyline, 365 points, 400 x 160",
                    benchrows::fmt("%.0f us", reference), "1.00 x");
    for (size_t i = 1; i < figures.size(); ++i) {
        const double us = benchrows::median(figures[i].us);
        const double ratio = us / reference;
        if (i > 2) {
            benchrows::info(std::string("Nutritionist ") + figures[i].name + ", 365 values", benchrows::fmt("%.0f us", us),
                            benchrows::fmt("%.2f x", ratio));
            continue;
        }
        benchrows::row(std::string("Nutritionist ") + figures[i].name + ", 365 values", "< 2 x",
                       benchrows::fmt("%.0f us", us), benchrows::fmt("%.2f x", ratio), ratio < 2.0);
    }
    return 0;
}
