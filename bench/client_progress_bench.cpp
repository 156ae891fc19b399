// The client's weight chart with 365 readings and a goal: one hover repaint (the pointer moved,
// the chart painted again into its 400 x 120 image, as the widget repaints on a move) against
// a hand-drawn 365-point polyline filled into the same image, rounds alternating. Goal: the
// repaint under 3 x the polyline. The first paint (the base layer drawn) is shown beside.
#include "bench_rows.h"

#include "core/theme/theme.h"
#include "workspaces/client/client_progress_chart.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <cmath>
#include <vector>

namespace {

// The reference polyline has this many points too, so both sides draw the same amount of data.
constexpr int kWeightReadings = 365;
constexpr int kWeightW = 400;
constexpr int kWeightH = 120;
constexpr int kWeightRounds = 41;
// Each timing covers 25 repaints and is divided by 25, so a sample is the mean of a batch rather
// than one very short reading.
constexpr int kMovesPerRound = 25;

// Volatile, so the compiler has to carry out each read and write of it and cannot drop the pixel
// read that feeds it.
volatile unsigned weightSink = 0;

// Reads one byte from the middle row. With 4 bytes a pixel a row takes 1600 bytes, so the offset
// is 60 * 1600 + 40 = 96040, inside pixel 10. constBits() reads without detaching the image.
void keepPixel(const QImage& image)
{
    weightSink = weightSink + image.constBits()[(kWeightH / 2) * image.bytesPerLine() + 40];
}

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is constructed, because the constructor picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app);

    QList<qreal> values;
    QStringList captions;
    for (int i = 0; i < kWeightReadings; ++i) {
        // The trend falls from 82 to 82 - 364 * 0.02 = 74.72, so it passes the goal of 75 near the
        // end, with a wave of 0.8 either way on top.
        values << 82 - i * 0.02 + 0.8 * std::sin(i / 9.0);
        captions << QStringLiteral("giorno %1").arg(i + 1);
    }
    InteractiveChart chart(
        kWeightH,
        [values, captions](std::optional<QPointF> at) {
            return std::unique_ptr<ProgressChartPainter>(new WeightChartPainter(values, 75.0, captions, at));
        },
        nullptr);
    chart.resize(kWeightW, kWeightH);

    QImage image(kWeightW, kWeightH, QImage::Format_ARGB32_Premultiplied);
    QPolygonF line;
    // Dividing by 364 puts the last point at x = 400. The wave is scaled to 0..1 first, so y stays
    // between 24 and 96.
    for (int i = 0; i < kWeightReadings; ++i)
        line << QPointF(kWeightW * i / double(kWeightReadings - 1), kWeightH * (0.2 + 0.6 * (0.5 + 0.5 * std::sin(i / 9.0))));

    QElapsedTimer first;
    first.start();
    {
        image.fill(AppColors::background);
        QPainter p(&image);
        chart.setPointerPosition(QPointF(10, 60));
        chart.paintChart(p);
    }
    const double firstMs = first.nsecsElapsed() / 1e6;
    keepPixel(image);

    std::vector<double> hover;
    std::vector<double> reference;
    int step = 0;
    for (int round = 0; round < kWeightRounds; ++round) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kMovesPerRound; ++i) {
            image.fill(AppColors::background);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            QPen pen(AppColors::primary, 3);
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            p.drawPolyline(line);
        }
        reference.push_back(t.nsecsElapsed() / 1e6 / kMovesPerRound);
        keepPixel(image);

        t.restart();
        for (int i = 0; i < kMovesPerRound; ++i) {
            // 37 and 400 share no factor, so the pointer visits all 400 columns before one
            // repeats: 37, 74, ... 370, 7. The step carries over between rounds.
            step = (step + 37) % kWeightW;
            image.fill(AppColors::background);
            QPainter p(&image);
            chart.setPointerPosition(QPointF(step, 60));
            chart.paintChart(p);
        }
        hover.push_back(t.nsecsElapsed() / 1e6 / kMovesPerRound);
        keepPixel(image);
    }
    const double hoverMs = benchrows::median(hover);
    const double refMs = benchrows::median(reference);
    const double ratio = hoverMs / refMs;
    benchrows::row("Weight chart hover repaint, 365 readings", "< 3 x polyline",
                   benchrows::fmt("%.3f ms", hoverMs), benchrows::fmt("%.2f x", ratio), ratio < 3.0);
    benchrows::info("Weight chart first paint, 365 readings", benchrows::fmt("%.3f ms", firstMs),
                    benchrows::fmt("%.2f x", firstMs / refMs));
    std::printf("base layers drawn: %d\n", chart.baseRenders());
    return 0;
}
