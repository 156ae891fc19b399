#include "workspaces/nutritionist/client/nutritionist_client_charts.h"

#include "core/theme/nutritionist_palette.h"
#include "core/theme/theme.h"

#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace nutritionistcharts {

namespace {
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
        const double v = chartNumber(health.isUndefined() || health.isNull() ? o.value(QLatin1String("score")) : health);
        if (v > 0)
            out << v;
    }
    return out;
}

LineGeometry lineGeometry(const QList<double>& values, qreal w, qreal h)
{
    LineGeometry g;
    double smallest = 0, largest = 0;
    bool any = false;
    for (double v : values)
        if (v > 0) {
            smallest = any ? std::min(smallest, v) : v;
            largest = any ? std::max(largest, v) : v;
            any = true;
        }
    if (!any)
        return g;
    const double lo = smallest * 0.95;
    const double span = largest * 1.05 - lo;
    if (span == 0)
        return g;
    const qsizetype n = values.size();
    g.points.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const qreal x = n == 1 ? w / 2 : qreal(i) * w / qreal(n - 1);
        g.points << QPointF(x, h - (values[i] - lo) / span * h);
    }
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

QImage& clearedLayer(QImage& buffer, QPainter& p, qreal w, qreal h)
{
    // Kept between paints: a new quarter-megabyte image each time costs more than the drawing.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QSize size(int(std::ceil(w * dpr)), int(std::ceil(h * dpr)));
    if (buffer.size() != size)
        buffer = QImage(size, QImage::Format_ARGB32_Premultiplied);
    buffer.setDevicePixelRatio(dpr);
    buffer.fill(Qt::transparent);
    return buffer;
}

} // namespace nutritionistcharts

NutritionistLineChart::NutritionistLineChart(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("weightLineChart"));
}

void NutritionistLineChart::setData(QList<double> values, QColor color)
{
    if (values == m_values && color == m_color)
        return;
    m_values = std::move(values);
    m_color = color;
    update();
}

void NutritionistLineChart::paintOn(QPainter& p, qreal w, qreal h) const
{
    const nutritionistcharts::LineGeometry g = nutritionistcharts::lineGeometry(m_values, w, h);
    if (g.points.isEmpty())
        return;
    QColor solid = m_color;
    solid.setAlpha(255);
    // The area goes through a layer filled opaque, then faded row by row: the raster engine
    // hands a translucent fill of many rows to its thread pool and waits for it.
    QImage& layer = nutritionistcharts::clearedLayer(m_layer, p, w, h);
    {
        QPainter q(&layer);
        q.setRenderHint(QPainter::Antialiasing);
        q.fillPath(g.area, solid);
    }
    const int left = std::max(0, int(std::floor(g.points.first().x() * layer.devicePixelRatio())));
    for (int y = 0; y < layer.height(); ++y) {
        // From 30 % at the top to 0 % at the bottom, as the colour's own alpha allows.
        const double fade = 0.3 * m_color.alphaF() * (1.0 - (y + 0.5) / layer.height());
        const quint32 f = quint32(std::lround(fade * 256));
        auto* row = reinterpret_cast<quint32*>(layer.scanLine(y));
        for (int x = left; x < layer.width(); ++x) {
            const quint32 px = row[x];
            if (!px)
                continue;
            row[x] = (((px & 0x00FF00FFu) * f >> 8) & 0x00FF00FFu) | ((((px >> 8) & 0x00FF00FFu) * f) & 0xFF00FF00u);
        }
    }
    p.drawImage(QPointF(0, 0), layer);
    qreal step = 0;
    for (qsizetype i = 1; i < g.points.size(); ++i) {
        const QPointF d = g.points[i] - g.points[i - 1];
        step = std::max(step, std::hypot(d.x(), d.y()));
    }
    if (g.points.size() > 1 && step <= 2.0) {
        // Dots of radius 3 at most 2 px apart merge into one band along the line: one round
        // stroke 6 wide is their union (to within a fifth of a pixel) and covers the line.
        p.setPen(QPen(m_color, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(g.points.constData(), int(g.points.size()));
        return;
    }
    p.setPen(QPen(m_color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(g.points.constData(), int(g.points.size()));
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    for (const QPointF& pt : g.points)
        p.drawEllipse(pt, 3, 3);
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
    if (bars.isEmpty())
        return;
    // Opaque bars on a layer laid down at 60 %: a translucent fill of many rows would go to the
    // raster engine's thread pool, bar by bar.
    QImage& layer = nutritionistcharts::clearedLayer(m_layer, p, w, h);
    {
        QPainter q(&layer);
        q.setRenderHint(QPainter::Antialiasing);
        q.setPen(Qt::NoPen);
        for (const nutritionistcharts::Bar& b : bars) {
            QColor solid = b.color;
            solid.setAlpha(255);
            // Corners of under half a pixel do not show: a plain rectangle.
            if (std::min({3.0, b.rect.width() / 2, b.rect.height() / 2}) * layer.devicePixelRatio() < 0.5) {
                q.fillRect(b.rect, solid);
            } else {
                q.setBrush(solid);
                q.drawRoundedRect(b.rect, 3, 3);
            }
        }
    }
    p.save();
    p.setOpacity(p.opacity() * bars.first().color.alphaF());
    p.drawImage(QPointF(0, 0), layer);
    p.restore();
}

void NutritionistBarChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintOn(p, width(), height());
}
