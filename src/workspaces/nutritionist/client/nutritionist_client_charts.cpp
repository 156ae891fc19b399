/*
 * Turns JSON progress entries into lists of numbers, scales those to points or bars for a given
 * size, and paints them as line and bar charts. A paint takes the same path in both widgets:
 * geometry, a layer sized in device pixels, a raster function that fills that layer from some row
 * down, then a draw of just those rows. The row that the raster call returns must be the one
 * handed to drawLayerRows, since rows above it can still hold an earlier paint. Layer and scratch
 * buffers are mutable members, so const painting can reuse them.
 */
#include "workspaces/nutritionist/client/nutritionist_client_charts.h"

#include "core/theme/nutritionist_palette.h"
#include "core/theme/theme.h"

#include <QJsonObject>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace nutritionistcharts {

namespace {
// Anything that is not a JSON number reads as 0, even a string such as "72", and both callers then
// drop it.
double chartNumber(const QJsonValue& v)
{
    return v.isDouble() ? v.toDouble() : 0.0;
}
} // namespace

QList<double> plottedValues(const QJsonArray& entries, const QString& key)
{
    QList<double> out;
    out.reserve(entries.size());
    for (const QJsonValue& e : entries) {
        const double v = chartNumber(e.toObject().value(key));
        if (v > 0)
            out << v;
    }
    return out;
}

QList<double> dietScores(const QJsonArray& entries)
{
    QList<double> out;
    out.reserve(entries.size());
    for (const QJsonValue& e : entries) {
        const QJsonObject o = e.toObject();
        const QJsonValue health = o.value(QLatin1String("health_score"));
        // Only a missing or null health_score falls back to score. A health_score of 0 or of
        // another type still wins, reads as 0 and drops the entry, whatever score holds.
        const double v = chartNumber(health.isUndefined() || health.isNull() ? o.value(QLatin1String("score")) : health);
        if (v > 0)
            out << v;
    }
    return out;
}

// Scales the values to a range that leaves 5 % under the smallest and over the largest. For 60 and
// 80 at h = 270 the range is 57 to 84, so 60 lands at y = 240 and 80 at y = 40.
QList<QPointF> linePoints(const QList<double>& values, qreal w, qreal h)
{
    QList<QPointF> points;
    double smallest = 0, largest = 0;
    bool any = false;
    // Values of 0 or less do not widen the range. They still get a point below, with a y greater
    // than h, so that the indexes keep their x positions.
    for (double v : values)
        if (v > 0) {
            smallest = any ? std::min(smallest, v) : v;
            largest = any ? std::max(largest, v) : v;
            any = true;
        }
    if (!any)
        return points;
    // A single value still gets a span of a tenth of itself: 60 gives 57 to 63 and is drawn at
    // half height.
    const double lo = smallest * 0.95;
    const double span = largest * 1.05 - lo;
    if (span == 0)
        return points;
    const qsizetype n = values.size();
    points.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        // One point is centred, because spreading it by n - 1 would divide by zero.
        const qreal x = n == 1 ? w / 2 : qreal(i) * w / qreal(n - 1);
        points << QPointF(x, h - (values[i] - lo) / span * h);
    }
    return points;
}

// The area starts on the bottom edge under the first point and closes through the bottom right
// corner. A single point at w / 2 therefore gives a triangle, not an empty shape.
LineGeometry lineGeometry(const QList<double>& values, qreal w, qreal h)
{
    LineGeometry g;
    g.points = linePoints(values, w, h);
    if (g.points.isEmpty())
        return g;
    g.area.moveTo(g.points.first().x(), h);
    for (const QPointF& pt : g.points)
        g.area.lineTo(pt);
    g.area.lineTo(w, h);
    g.area.closeSubpath();
    return g;
}

QColor scoreColor(double score)
{
    if (score >= 70)
        return NutritionistColors::active;
    if (score >= 40)
        return NutritionistColors::scoreMiddle;
    return NutritionistColors::atRisk;
}

// Each value gets an equal slot and its bar the middle 60 % of it: ten values in 200 px give slots
// of 20, bars of 12 and a gap of 4 on both sides.
QList<Bar> barGeometry(const QList<double>& values, qreal w, qreal h)
{
    QList<Bar> bars;
    if (values.isEmpty())
        return bars;
    const qreal slot = w / qreal(values.size());
    bars.reserve(values.size());
    for (qsizetype i = 0; i < values.size(); ++i) {
        // A score above 100 stops at the top edge.
        const qreal height = std::min(values[i], 100.0) / 100.0 * h;
        bars << Bar{QRectF(qreal(i) * slot + 0.2 * slot, h - height, 0.6 * slot, height),
                    AppColors::withOpacity(scoreColor(values[i]), 0.6)};
    }
    return bars;
}

QColor lineColor(const QString& tab)
{
    if (tab == QLatin1String("weight"))
        return AppColors::primary;
    if (tab == QLatin1String("bodyfat"))
        return AppColors::amber;
    return NutritionistColors::active;
}

QString lineKey(const QString& tab)
{
    if (tab == QLatin1String("weight"))
        return QStringLiteral("weight");
    if (tab == QLatin1String("bodyfat"))
        return QStringLiteral("body_fat_pct");
    return QStringLiteral("lean_mass");
}

QImage& sizedLayer(QImage& buffer, QPainter& p, qreal w, qreal h)
{
    // Kept between paints: a new quarter-megabyte image each time costs more than the drawing.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Rounded up so that a fractional size is still covered: 100.5 at a ratio of 1.25 is 125.625,
    // which becomes 126.
    const QSize size(int(std::ceil(w * dpr)), int(std::ceil(h * dpr)));
    if (buffer.size() != size)
        buffer = QImage(size, QImage::Format_ARGB32_Premultiplied);
    // Set on every call, not just on reallocation: 200 px at ratio 1 and 100 px at ratio 2 share
    // one buffer size but need different ratios.
    buffer.setDevicePixelRatio(dpr);
    return buffer;
}

void drawLayerRows(QPainter& p, const QImage& layer, int top)
{
    if (top >= layer.height())
        return;
    // The rows in place, without a copy.
    QImage rows(layer.constBits() + top * layer.bytesPerLine(), layer.width(), layer.height() - top,
                layer.bytesPerLine(), layer.format());
    // An image made over existing memory starts at a ratio of 1, which would draw the rows too
    // large on a scaled screen.
    rows.setDevicePixelRatio(layer.devicePixelRatio());
    // The position is in logical pixels: row 30 at a ratio of 2 goes to y = 15. The image borrows
    // the layer's memory, so it must not outlive the layer.
    p.drawImage(QPointF(0, top / layer.devicePixelRatio()), rows);
}

} // namespace nutritionistcharts

NutritionistLineChart::NutritionistLineChart(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("weightLineChart"));
}

void NutritionistLineChart::setData(QList<double> values, QColor color)
{
    // Equal data returns before update(), so setting the same values and colour again costs no
    // repaint.
    if (values == m_values && color == m_color)
        return;
    m_values = std::move(values);
    m_color = color;
    update();
}

void NutritionistLineChart::paintOn(QPainter& p, qreal w, qreal h) const
{
    if (m_values.isEmpty())
        return;
    QImage& layer = nutritionistcharts::sizedLayer(m_layer, p, w, h);
    const qreal dpr = layer.devicePixelRatio();
    // The geometry is linear in the size: the points straight in device pixels.
    const QList<QPointF> device = nutritionistcharts::linePoints(m_values, w * dpr, h * dpr);
    if (device.isEmpty())
        return;
    // Dots of radius 3 on a 2 px line.
    const int top = nutritionistcharts::rasterLineChart(layer, m_scratch, device, w * dpr, m_color, 3 * dpr, 1 * dpr);
    nutritionistcharts::drawLayerRows(p, layer, top);
}

void NutritionistLineChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintOn(p, width(), height());
}

NutritionistBarChart::NutritionistBarChart(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dietBarChart"));
}

void NutritionistBarChart::setValues(QList<double> values)
{
    if (values == m_values)
        return;
    m_values = std::move(values);
    update();
}

void NutritionistBarChart::paintOn(QPainter& p, qreal w, qreal h) const
{
    const QList<nutritionistcharts::Bar> bars = nutritionistcharts::barGeometry(m_values, w, h);
    // With no bars the layer is neither allocated nor drawn.
    if (bars.isEmpty())
        return;
    QImage& layer = nutritionistcharts::sizedLayer(m_layer, p, w, h);
    const qreal dpr = layer.devicePixelRatio();
    QList<nutritionistcharts::RasterBar> device;
    device.reserve(bars.size());
    for (const nutritionistcharts::Bar& b : bars) {
        const QRectF r(b.rect.topLeft() * dpr, b.rect.size() * dpr);
        // Corners of under half a pixel do not show: a plain rectangle.
        const qreal radius = std::min({3.0, b.rect.width() / 2, b.rect.height() / 2}) * dpr;
        // The opacity is 1.0 because barGeometry has already put the 60 % into the colour's alpha;
        // passing 0.6 here would apply it twice.
        device << nutritionistcharts::RasterBar{r, nutritionistcharts::premultipliedArgb(b.color, 1.0), radius < 0.5 ? 0.0 : radius};
    }
    const int top = nutritionistcharts::rasterBarChart(layer, m_scratch, device);
    nutritionistcharts::drawLayerRows(p, layer, top);
}

void NutritionistBarChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintOn(p, width(), height());
}
