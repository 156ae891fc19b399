// The trainer's three progress charts, 31 points each, painted into a 400 x 200 image, against a
// plain reference in the same run: the image cleared and one 31-point polyline with its five
// grid labels drawn by hand. Goal: each chart under 1 ms.
#include "core/theme/theme.h"
#include "workspaces/trainer/client_panel/progress_painters.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr int kPoints = 31;
constexpr int kWidth = 400;
constexpr int kHeight = 200;

QStringList chartDates()
{
    QStringList out;
    for (int i = 0; i < kPoints; ++i)
        out << QStringLiteral("2026-01-%1").arg(i + 1, 2, 10, QLatin1Char('0'));
    return out;
}

QList<double> wave(double base, double swing)
{
    QList<double> out;
    for (int i = 0; i < kPoints; ++i)
        out << base + swing * std::sin(i / 4.0);
    return out;
}

template <typename Draw> void paintLoop(benchmark::State& state, Draw draw)
{
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_ReferencePolyline(benchmark::State& state)
{
    const QList<double> values = wave(80, 2);
    paintLoop(state, [&](QPainter& p) {
        QPolygonF line;
        for (int i = 0; i < kPoints; ++i)
            line << QPointF(40 + i * 350.0 / (kPoints - 1), 20 + (82 - values[i]) * 40);
        p.drawPolyline(line);
        for (int i = 0; i < 5; ++i)
            p.drawText(QPointF(2, 20 + i * 40), QString::number(78 + i, 'f', 1));
    });
}

void BM_WeightChart(benchmark::State& state)
{
    const QList<double> values = wave(80, 2);
    const QStringList labels = chartDates();
    paintLoop(state, [&](QPainter& p) {
        progresspaint::weightChart(p, kWidth, kHeight, values, labels);
    });
}

void BM_DietChart(benchmark::State& state)
{
    const QList<double> values = wave(65, 30);
    const QStringList labels = chartDates();
    paintLoop(state, [&](QPainter& p) {
        progresspaint::dietChart(p, kWidth, kHeight, values, labels);
    });
}

void BM_StrengthChart(benchmark::State& state)
{
    QList<ChartSeries> series;
    const QColor colors[] = {QColor(Qt::red), QColor(Qt::blue), QColor(Qt::green)};
    for (int s = 0; s < 3; ++s) {
        ChartSeries line{QStringLiteral("Area %1").arg(s), colors[s], {}};
        for (double v : wave(40 + 10 * s, 8))
            line.values << std::optional<double>(v);
        series << line;
    }
    const QStringList labels = chartDates();
    paintLoop(state, [&](QPainter& p) {
        progresspaint::strengthChart(p, kWidth, kHeight, series, labels);
    });
}

} // namespace

BENCHMARK(BM_ReferencePolyline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WeightChart)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DietChart)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StrengthChart)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app); // the application's fonts, as the panel paints with them
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
