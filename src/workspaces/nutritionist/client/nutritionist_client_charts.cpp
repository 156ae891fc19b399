#include "workspaces/nutritionist/client/nutritionist_client_charts.h"

#include "core/theme/nutritionist_palette.h"
#include "core/theme/theme.h"

#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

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
    QLinearGradient fade(0, 0, 0, h);
    fade.setColorAt(0, AppColors::withOpacity(m_color, 0.3));
    fade.setColorAt(1, AppColors::withOpacity(m_color, 0.0));
    p.fillPath(g.area, fade);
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
    p.setPen(Qt::NoPen);
    for (const nutritionistcharts::Bar& b : nutritionistcharts::barGeometry(m_values, w, h)) {
        p.setBrush(b.color);
        p.drawRoundedRect(b.rect, 3, 3);
    }
}

void NutritionistBarChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintOn(p, width(), height());
}
