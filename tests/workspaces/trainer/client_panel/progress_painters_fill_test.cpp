#include "core/theme/progress_colors.h"
#include "workspaces/trainer/client_panel/progress_painters.h"
#include "workspaces/trainer/client_panel/progress_painters_fill.h"
#include "wait.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <thread>

#include <cmath>
#include <functional>

namespace {

// The largest difference of any channel between two images of one size.
int chartFillMaxDiff(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int worst = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c) {
            const QRgb p = x.pixel(c, r);
            const QRgb q = y.pixel(c, r);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

QImage chartFillImage(double dpr, const std::function<void(QPainter&)>& draw)
{
    QImage image(int(400 * dpr), int(200 * dpr), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(QColor(30, 30, 30));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return image;
}

QPolygonF chartFillWave()
{
    QPolygonF line;
    for (int i = 0; i < 31; ++i)
        line << QPointF(30.3 + i * 12.1, 60.4 + 70 * std::sin(i / 4.0));
    return line;
}

// Threads of Qt's pools alive in this process (Linux names them in /proc).
int chartFillPooledThreads()
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(id + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("Thread (pooled)"))
            ++count;
    }
    return count;
}

} // namespace

TEST(ProgressPaintersFillTest, PiecesPaintAsOneAntialiasedFill)
{
    const QColor bar = ProgressColors::barAmber;
    const QColor area = ProgressColors::orangeArea;
    const QPolygonF wave = chartFillWave();
    // Straight edges come out as the engine's own; curves within what flattening them
    // differently gives (an eighth of a pixel's cover).
    constexpr int kStraight = 3;
    constexpr int kCurved = 32;
    struct Case {
        const char* name;
        int tolerance;
        std::function<void(QPainter&)> plain;
        std::function<void(QPainter&)> pieces;
    };
    const Case cases[] = {
        {"tall rounded bar", kCurved,
         [&](QPainter& p) {
             QPainterPath path;
             path.addRoundedRect(QRectF(30.37, 21.6, 8.49, 162.4), 4, 4);
             p.fillPath(path, bar);
         },
         [&](QPainter& p) {
             progressfill::fillRoundedRect(p, QRectF(30.37, 21.6, 8.49, 162.4), 4, bar);
         }},
        {"bar lower than its rounding", kCurved,
         [&](QPainter& p) {
             QPainterPath path;
             path.addRoundedRect(QRectF(50.2, 178.3, 8.49, 5.7), 4, 4);
             p.fillPath(path, bar);
         },
         [&](QPainter& p) {
             progressfill::fillRoundedRect(p, QRectF(50.2, 178.3, 8.49, 5.7), 4, bar);
         }},
        {"rectangle with fractional edges", kStraight,
         [&](QPainter& p) { p.fillRect(QRectF(10.25, 5.5, 300.6, 180.3), area); },
         [&](QPainter& p) { progressfill::fillRect(p, QRectF(10.25, 5.5, 300.6, 180.3), area); }},
        {"area under a wave", kStraight,
         [&](QPainter& p) {
             QPolygonF shape = wave;
             shape << QPointF(wave.last().x(), 184) << QPointF(wave.first().x(), 184);
             QPainterPath path;
             path.addPolygon(shape);
             p.fillPath(path, area);
         },
         [&](QPainter& p) { progressfill::fillUnder(p, wave, 184, area); }},
        {"concave polygon", kStraight,
         [&](QPainter& p) {
             QPainterPath path;
             path.addPolygon(QPolygonF({{20.5, 10.2}, {380.7, 30.1}, {60.3, 90.4},
                                        {370.2, 190.6}, {15.1, 170.3}}));
             p.fillPath(path, area);
         },
         [&](QPainter& p) {
             progressfill::fillPolygon(p, QPolygonF({{20.5, 10.2}, {380.7, 30.1}, {60.3, 90.4},
                                                     {370.2, 190.6}, {15.1, 170.3}}),
                                       area);
         }},
    };
    for (double dpr : {1.0, 2.0})
        for (const Case& c : cases) {
            const QImage want = chartFillImage(dpr, c.plain);
            const QImage got = chartFillImage(dpr, c.pieces);
            EXPECT_LE(chartFillMaxDiff(want, got), c.tolerance) << c.name << " at " << dpr;
            // The shape was painted at all.
            EXPECT_GT(chartFillMaxDiff(got, chartFillImage(dpr, [](QPainter&) {})), 3) << c.name;
        }
}

TEST(ProgressPaintersFillTest, PiecesTileTheBoundsWithinTheBudget)
{
    QPolygonF area = chartFillWave();
    area << QPointF(area.last().x(), 184) << QPointF(area.first().x(), 184);
    // A shallow edge: a row holding far more than the budget on its own.
    const QPolygonF sliver({{0.5, 10.2}, {300.5, 10.8}, {300.5, 11.9}, {0.5, 11.9}});
    for (const QPolygonF& shape : {area, sliver}) {
        const QList<QRectF> pieces = progressfill::pieces(shape);
        ASSERT_FALSE(pieces.isEmpty());
        const QRect bounds = shape.boundingRect().toAlignedRect();
        double covered = 0;
        for (int i = 0; i < pieces.size(); ++i) {
            const QRectF& piece = pieces[i];
            EXPECT_EQ(piece, piece.toAlignedRect().toRectF()) << "whole pixels";
            covered += piece.width() * piece.height();
            for (int j = i + 1; j < pieces.size(); ++j)
                EXPECT_FALSE(piece.intersects(pieces[j])) << i << " " << j;
            const QPolygonF part = progressfill::clippedTo(shape, piece);
            int spans = 0;
            for (int row = int(piece.top()); row < int(piece.bottom()); ++row)
                spans += progressfill::rowSpanBound(part, row);
            // The clip's own two vertical edges add a cell each to a piece cut from a row.
            EXPECT_LE(spans, progressfill::kPieceSpanBudget + 4) << i << " of " << pieces.size();
        }
        EXPECT_DOUBLE_EQ(covered, double(bounds.width()) * bounds.height());
    }
    EXPECT_GT(progressfill::pieces(sliver).size(), 3);
}

TEST(ProgressPaintersFillTest, RowBoundsAndClipping)
{
    const QPolygonF box({{2.5, 0}, {10.5, 0}, {10.5, 40}, {2.5, 40}});
    // Two vertical edges, a cell and a run each.
    EXPECT_EQ(progressfill::rowSpanBound(box, 5), 4);
    EXPECT_EQ(progressfill::rowSpanBound(box, 40), 0);
    const QPolygonF shallow({{0, 0.2}, {50, 0.8}, {50, 3}, {0, 3}});
    EXPECT_GE(progressfill::rowSpanBound(shallow, 0), 100);

    const QPolygonF half = progressfill::clippedTo(box, QRectF(0, 10, 100, 20));
    QPainterPath path;
    path.addPolygon(half);
    EXPECT_EQ(half.boundingRect(), QRectF(2.5, 10, 8, 20));
    EXPECT_TRUE(progressfill::clippedTo(box, QRectF(50, 0, 10, 10)).isEmpty());
}

TEST(ProgressPaintersFillTest, ChartsStayOnThePaintingThread)
{
    QStringList labels;
    QList<double> weights;
    QList<double> diet;
    QList<ChartSeries> strength{{"Upper", ProgressColors::orange, {}},
                                {"Lower", ProgressColors::violet, {}}};
    for (int i = 0; i < 31; ++i) {
        labels << QStringLiteral("2026-01-%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        weights << 80 + 2 * std::sin(i / 4.0);
        diet << 65 + 30 * std::sin(i / 4.0);
        strength[0].values << 40 + 8 * std::sin(i / 4.0);
        strength[1].values << 50 + 8 * std::cos(i / 4.0);
    }
    const auto threadsAfter = [](const std::function<void(QPainter&)>& draw) {
        QThreadPool::globalInstance()->waitForDone(); // its idle threads leave
        EXPECT_TRUE(testutil::waitUntil([] { return chartFillPooledThreads() == 0; }, 20000));
        chartFillImage(1.0, draw);
        return chartFillPooledThreads();
    };
    // The engine's own threads for one plain tall translucent fill: what the charts avoid.
    EXPECT_GT(threadsAfter([](QPainter& p) {
                  QPainterPath path;
                  path.addRoundedRect(QRectF(30.37, 11.6, 8.49, 172.4), 4, 4);
                  p.fillPath(path, ProgressColors::barGreen);
              }),
              0);
    EXPECT_EQ(threadsAfter([&](QPainter& p) {
                  progresspaint::weightChart(p, 400, 200, weights, labels);
                  progresspaint::dietChart(p, 400, 200, diet, labels);
                  progresspaint::strengthChart(p, 400, 200, strength, labels);
              }),
              0);
}

// Dots copied from their drawn images land where their polygons do, at any fraction of a pixel
// and pixel ratio, in order where they overlap; a rotated painter draws the polygons themselves.
TEST(ProgressPaintersFillTest, RingDotsMatchTheirPolygons)
{
    const auto outline = [](double radius) {
        QPolygonF out;
        for (int k = 0; k < 20; ++k)
            out << QPointF(radius * std::cos(k * 2.0 * M_PI / 20),
                           radius * std::sin(k * 2.0 * M_PI / 20));
        return out;
    };
    const auto polygons = [&](QPainter& p, const QList<QPointF>& points, const QColor& inner) {
        p.setPen(Qt::NoPen);
        for (const QPointF& pt : points) {
            p.setBrush(ProgressColors::dotRim);
            p.drawPolygon(outline(5).translated(pt));
            p.setBrush(inner);
            p.drawPolygon(outline(4).translated(pt));
        }
    };
    QList<QPointF> points;
    for (int i = 0; i < 40; ++i)
        points << QPointF(12.0 + i * 9.37,
                          40.0 + 23.3 * std::sin(i / 3.0)); // 9.37 apart: rims overlap
    points << QPointF(200.125, 150.875) << QPointF(203.5, 150.5) << QPointF(380.99, 180.01);
    // Each dot moves by at most a sixteenth of a pixel along each axis: under an eighth of an
    // edge pixel's cover.
    constexpr int kEighth = 32;
    for (const double dpr : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(dpr);
        for (const QColor& inner : {ProgressColors::orange, ProgressColors::violet}) {
            const QImage want =
                chartFillImage(dpr, [&](QPainter& p) { polygons(p, points, inner); });
            const QImage got = chartFillImage(dpr, [&](QPainter& p) {
                progresspaint::ringDots(p, points, 5, ProgressColors::dotRim, 4, inner);
            });
            EXPECT_LE(chartFillMaxDiff(want, got), kEighth);
            // Not the same image everywhere: the dots are there.
            EXPECT_GT(chartFillMaxDiff(got, chartFillImage(dpr, [](QPainter&) {})), 100);
        }
        const auto rotated = [&](QPainter& p) {
            p.translate(200, 100);
            p.rotate(30);
            p.translate(-200, -100);
        };
        const QImage want = chartFillImage(dpr, [&](QPainter& p) {
            rotated(p);
            polygons(p, points, ProgressColors::green);
        });
        const QImage got = chartFillImage(dpr, [&](QPainter& p) {
            rotated(p);
            progresspaint::ringDots(p, points, 5, ProgressColors::dotRim, 4, ProgressColors::green);
        });
        EXPECT_EQ(chartFillMaxDiff(want, got), 0);
    }
}

// A wide line drawn as its segments looks as the stroked polyline does: the same pixels but a
// few at the joins, where the square caps of two segments stand for the bevel.
TEST(ProgressPaintersFillTest, SegmentLinesMatchTheStrokedPolyline)
{
    const QPolygonF wave = chartFillWave();
    const QList<QPointF> points(wave.begin(), wave.end());
    const QRgb background = qRgb(30, 30, 30);
    for (const double dpr : {1.0, 1.5, 2.0}) {
        for (const double width : {2.0, 3.0}) {
            SCOPED_TRACE(testing::Message() << dpr << " x, " << width << " px");
            const QPen pen(ProgressColors::orange, width);
            const QImage want = chartFillImage(dpr, [&](QPainter& p) {
                p.setPen(pen);
                p.drawPolyline(wave);
            });
            const QImage got =
                chartFillImage(dpr, [&](QPainter& p) { progresspaint::segmentLine(p, points, pen); });
            int wantInked = 0, gotInked = 0, apart = 0;
            for (int y = 0; y < want.height(); ++y) {
                for (int x = 0; x < want.width(); ++x) {
                    const QRgb a = want.pixel(x, y), b = got.pixel(x, y);
                    wantInked += a != background ? 1 : 0;
                    gotInked += b != background ? 1 : 0;
                    const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                            std::abs(qBlue(a) - qBlue(b))});
                    apart += d > 24 ? 1 : 0;
                }
            }
            EXPECT_GT(wantInked, 30 * 12 * width * dpr);
            EXPECT_LT(std::abs(gotInked - wantInked), wantInked / 10);
            EXPECT_LT(apart * 20, wantInked) << apart << " of " << wantInked;
        }
    }
}

// The axes' labels are laid out once per text and font on a thread: what a paint draws from them
// is what a thread that never painted a chart draws, with new texts and with the same dates in
// another chart's smaller font.
TEST(ProgressPaintersFillTest, ChartLabelsDrawnFromTheirLayoutsMatchAFirstPaint)
{
    const auto dates = [](int month) {
        QStringList out;
        for (int i = 0; i < 31; ++i)
            out << QStringLiteral("2026-%1-%2").arg(month, 2, 10, QLatin1Char('0')).arg(i + 1, 2, 10, QLatin1Char('0'));
        return out;
    };
    QList<double> weights, diet;
    QList<ChartSeries> strength{{"Upper", ProgressColors::orange, {}}};
    for (int i = 0; i < 31; ++i) {
        weights << 80 + 2 * std::sin(i / 4.0);
        diet << 65 + 30 * std::sin(i / 4.0);
        strength[0].values << 40 + 8 * std::sin(i / 4.0);
    }
    const auto charts = [&](const QStringList& labels, double scale) {
        QImage image(400, 600, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(30, 30, 30));
        QPainter p(&image);
        p.scale(1, scale);
        progresspaint::weightChart(p, 400, 200, weights, labels);
        p.translate(0, 200);
        progresspaint::dietChart(p, 400, 200, diet, labels);
        p.translate(0, 200);
        progresspaint::strengthChart(p, 400, 200, strength, labels);
        return image;
    };
    const auto firstPaint = [&](const QStringList& labels, double scale) {
        QImage out;
        std::thread painter([&] { out = charts(labels, scale); });
        painter.join();
        return out;
    };
    const QImage january = charts(dates(1), 1);
    EXPECT_EQ(january, firstPaint(dates(1), 1));
    EXPECT_EQ(charts(dates(1), 1), january);
    const QImage february = charts(dates(2), 1);
    EXPECT_NE(february, january);
    EXPECT_EQ(february, firstPaint(dates(2), 1));
    // Stretched vertically: the labels follow the painter's transformation.
    EXPECT_EQ(charts(dates(2), 0.5), firstPaint(dates(2), 0.5));
}

// The dates under the first and the last points stay inside the chart: one centred under the
// last weigh-in was cut in half at the card's edge.
TEST(ProgressPaintersFillTest, DateLabelsStayInsideTheChart)
{
    QStringList labels;
    QList<double> weights, diet;
    QList<ChartSeries> strength{{"Upper", ProgressColors::orange, {}}};
    for (int i = 0; i < 13; ++i) {
        labels << QStringLiteral("12-%1").arg(i + 10);
        weights << 80 + 2 * std::sin(i / 4.0);
        diet << 65 + 30 * std::sin(i / 4.0);
        strength[0].values << 40 + 8 * std::sin(i / 4.0);
    }
    const QColor background(30, 30, 30);
    const std::vector<std::pair<const char*, std::function<void(QPainter&)>>> charts = {
        {"weight", [&](QPainter& p) { progresspaint::weightChart(p, 400, 200, weights, labels); }},
        {"diet", [&](QPainter& p) { progresspaint::dietChart(p, 400, 200, diet, labels); }},
        {"strength", [&](QPainter& p) { progresspaint::strengthChart(p, 400, 200, strength, labels); }},
    };
    for (const auto& [name, draw] : charts) {
        SCOPED_TRACE(name);
        // The chart at x 100 of a wider canvas: no date (the band under the plot) may land outside
        // its 400 pixels.
        QImage image(600, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(background);
        {
            QPainter p(&image);
            p.translate(100, 0);
            draw(p);
        }
        int outside = 0, inside = 0;
        for (int y = 182; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const bool ink = image.pixelColor(x, y) != background;
                (x < 99 || x > 501 ? outside : inside) += ink ? 1 : 0;
            }
        EXPECT_GT(inside, 100);
        EXPECT_EQ(outside, 0);
    }
}
