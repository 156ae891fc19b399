// The trainer's three progress charts, 31 points each, painted by the panel's own painters into
// a new 400 x 200 image each time, against a plain reference in the same run: a new image of
// the same size and one 31-point polyline with its five grid labels drawn by hand. Rounds
// alternate reference and charts; each figure is the median wall time of a paint over the
// rounds (wall time, as a wait on another thread costs the user as much as work). Goal: each
// chart under 1 ms. The first paint of each chart in the process is shown beside, for
// comparison.
#include "bench_rows.h"

#include "core/theme/progress_colors.h"
#include "core/theme/theme.h"
#include "workspaces/trainer/client_panel/progress_painters.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

constexpr int kChartPoints = 31;
constexpr int kChartWidth = 400;
constexpr int kChartHeight = 200;
constexpr int kChartRounds = 41;
constexpr int kPaintsPerRound = 25;

QStringList chartDates()
{
    QStringList out;
    for (int i = 0; i < kChartPoints; ++i)
        out << QStringLiteral("2026-01-%1").arg(i + 1, 2, 10, QLatin1Char('0'));
    return out;
}

QList<double> chartWave(double base, double swing)
{
    QList<double> out;
    for (int i = 0; i < kChartPoints; ++i)
        out << base + swing * std::sin(i / 4.0);
    return out;
}

volatile unsigned chartSink = 0;

using ChartDraw = std::function<void(QPainter&)>;

// One paint as the panel's widget does it: a new image, a painter, the drawing.
qint64 chartPaintNs(const ChartDraw& draw)
{
    QElapsedTimer timer;
    timer.start();
    QImage image(kChartWidth, kChartHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
    }
    const qint64 ns = timer.nsecsElapsed();
    // Read a pixel back so nothing above can be dropped.
    chartSink = chartSink + image.constBits()[(kChartHeight / 2) * image.bytesPerLine()];
    return ns;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app); // the application's fonts, as the panel paints with them

    const QStringList labels = chartDates();
    const QList<double> weights = chartWave(80, 2);
    const QList<double> diet = chartWave(65, 30);
    QList<ChartSeries> strength;
    const QColor colours[] = {ProgressColors::orange, ProgressColors::violet,
                              ProgressColors::green};
    for (int s = 0; s < 3; ++s) {
        ChartSeries line{QStringLiteral("Area %1").arg(s), colours[s], {}};
        for (double v : chartWave(40 + 10 * s, 8))
            line.values << std::optional<double>(v);
        strength << line;
    }

    struct Figure {
        const char* name;
        ChartDraw draw;
        std::vector<double> us;
        double firstUs = 0;
    };
    std::vector<Figure> figures;
    figures.push_back({"reference polyline", [&](QPainter& p) {
                           QPolygonF line;
                           for (int i = 0; i < kChartPoints; ++i)
                               line << QPointF(40 + i * 350.0 / (kChartPoints - 1),
                                               20 + (82 - weights[i]) * 40);
                           p.drawPolyline(line);
                           for (int i = 0; i < 5; ++i)
                               p.drawText(QPointF(2, 20 + i * 40), QString::number(78 + i, 'f', 1));
                       }, {}});
    figures.push_back({"weight chart", [&](QPainter& p) {
                           progresspaint::weightChart(p, kChartWidth, kChartHeight, weights, labels);
                       }, {}});
    figures.push_back({"diet chart", [&](QPainter& p) {
                           progresspaint::dietChart(p, kChartWidth, kChartHeight, diet, labels);
                       }, {}});
    figures.push_back({"strength chart", [&](QPainter& p) {
                           progresspaint::strengthChart(p, kChartWidth, kChartHeight, strength,
                                                        labels);
                       }, {}});

    for (auto& f : figures)
        f.firstUs = chartPaintNs(f.draw) / 1000.0;
    for (int round = 0; round < kChartRounds; ++round) {
        for (auto& f : figures) {
            qint64 total = 0;
            for (int i = 0; i < kPaintsPerRound; ++i)
                total += chartPaintNs(f.draw);
            f.us.push_back(total / 1000.0 / kPaintsPerRound);
        }
    }

    const double reference = benchrows::median(figures[0].us);
    benchrows::info("Chart reference: polyline, 400 x 200", benchrows::fmt("%.0f us", reference),
                    "1.00 x");
    for (size_t i = 1; i < figures.size(); ++i) {
        const double us = benchrows::median(figures[i].us);
        const std::string name = std::string("Progress ") + figures[i].name + ", 31 points";
        benchrows::row(name, "< 1 ms", benchrows::fmt("%.2f ms", us / 1000.0),
                       benchrows::fmt("%.1f x", us / reference), us < 1000.0);
        benchrows::info(std::string("  first paint in the process: ") + figures[i].name,
                        benchrows::fmt("%.2f ms", figures[i].firstUs / 1000.0), "-");
    }
    return 0;
}
