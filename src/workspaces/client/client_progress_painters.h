#pragma once

#include <QByteArray>
#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

class QPainter;

// The drawing routines of the progress page's charts: pure QPainter work over a size and an
// optional pointer position. Nothing is loaded or stored here.
namespace progresschart {

// Horizontal-tangent cubic segments through the points (never beyond the end values).
QPainterPath smoothPath(const QList<QPointF>& points);
// The same curve closed down to baseline.
QPainterPath smoothFillPath(const QList<QPointF>& points, qreal baseline);
// The point whose x is nearest; the earlier one on ties; 0 for no points.
int findNearestPointIndex(const QList<QPointF>& points, qreal x);

QColor lerpColor(const QColor& a, const QColor& b, qreal t);
// Red far from the goal (d = 1) to green at it (d = 0).
QColor goalClosenessColor(qreal d);

// v to y on a chart H high: lo - pad at the bottom, lo + span + pad at the top.
struct ChartScale {
    qreal lo = 0;
    qreal span = 1;
    qreal pad = 0;
    qreal y(qreal v, qreal h) const { return h - (v - lo + pad) / (span + 2 * pad) * h; }
    qreal valueAt(qreal y, qreal h) const { return lo - pad + (1 - y / h) * (span + 2 * pad); }
};
struct WeightScale : ChartScale {
    bool goalIncluded = false;
};
WeightScale weightScale(const QList<qreal>& values, std::optional<qreal> goal);
// Where the goal's dashed line is drawn (kept 4 px inside) and what its label reads.
struct GoalLine {
    qreal goalY = 0;
    qreal drawnY = 0;
    QString label;
};
GoalLine goalLine(const WeightScale& scale, qreal goal, qreal height);

// The tooltip box beside a point: kept 2 px inside both sides, above the point unless that
// leaves the chart, the triangle's tip under the point but 6 px inside the box.
struct TooltipGeometry {
    QRectF box;
    qreal tipX = 0;
    bool above = true;
};
TooltipGeometry tooltipGeometry(const QSizeF& chart, const QPointF& point, const QSizeF& text);
QRectF multiTooltipBox(const QSizeF& chart, const QPointF& anchor, qreal widestText, int rows);

void drawTooltip(QPainter& p, const QSizeF& chart, const QPointF& point, const QString& text,
                 const QColor& textColor = Qt::white);
struct TooltipRow {
    QColor marker;
    QString text;
};
void drawMultiTooltip(QPainter& p, const QSizeF& chart, const QPointF& anchor,
                      const QList<TooltipRow>& rows);

// One strength category as the overview draws it.
struct StrengthSeries {
    QString key;
    QColor color;
    QString name;
    QList<qreal> values;
    QStringList captions;
};
// In order (the keys as the backend sent them; any others after, as the map holds them).
QList<StrengthSeries> strengthSeries(const QJsonObject& categories, const QStringList& order = {});
QStringList orderedKeys(const QJsonObject& map, const QStringList& order);
ChartScale strengthScale(const QList<StrengthSeries>& series);
// The texts of the three inner grid lines, top to bottom ("15%", "5%", "-5%").
QStringList strengthGridLabels(const ChartScale& scale);
ChartScale miniScale(const QList<qreal>& values);

// "+" for zero or more, one decimal.
QString signedOneDecimal(qreal v);

} // namespace progresschart

// A chart painter: the part that does not follow the pointer, then the pointer's marks. A
// painter whose baseKey() equals the previous one's lets the chart reuse its drawn base.
class ProgressChartPainter {
public:
    virtual ~ProgressChartPainter() = default;
    virtual void paintBase(QPainter& p, const QSizeF& size) const = 0;
    virtual void paintPointer(QPainter& p, const QSizeF& size) const = 0;
    virtual QByteArray baseKey() const { return {}; }
    void paint(QPainter& p, const QSizeF& size) const;
    std::optional<QPointF> pointer() const { return m_pointer; }

protected:
    explicit ProgressChartPainter(std::optional<QPointF> pointer)
        : m_pointer(pointer)
    {
    }
    std::optional<QPointF> m_pointer;
};

class WeightChartPainter : public ProgressChartPainter {
public:
    WeightChartPainter(QList<qreal> values, std::optional<qreal> goal, QStringList captions,
                       std::optional<QPointF> pointer);
    void paintBase(QPainter& p, const QSizeF& size) const override;
    void paintPointer(QPainter& p, const QSizeF& size) const override;
    QByteArray baseKey() const override;
    QList<QPointF> points(const QSizeF& size) const;
    // The colour of point i (primary without a goal).
    QColor pointColor(int i) const;
    QColor trendColor() const;

private:
    qreal normalisedDistance(qreal v) const;

    QList<qreal> m_values;
    std::optional<qreal> m_goal;
    QStringList m_captions;
    progresschart::WeightScale m_scale;
    qreal m_maxDistance = 0;
};

class StrengthChartPainter : public ProgressChartPainter {
public:
    StrengthChartPainter(const QJsonObject& categories, std::optional<QPointF> pointer,
                         const QStringList& order = {});
    void paintBase(QPainter& p, const QSizeF& size) const override;
    void paintPointer(QPainter& p, const QSizeF& size) const override;
    bool insufficient() const;
    const progresschart::ChartScale& scale() const { return m_scale; }

private:
    QList<QPointF> seriesPoints(const progresschart::StrengthSeries& s, const QSizeF& size) const;

    QList<progresschart::StrengthSeries> m_series;
    progresschart::ChartScale m_scale;
};

class MiniLineChartPainter : public ProgressChartPainter {
public:
    MiniLineChartPainter(QList<qreal> values, QColor color, QStringList captions,
                         std::optional<QPointF> pointer);
    void paintBase(QPainter& p, const QSizeF& size) const override;
    void paintPointer(QPainter& p, const QSizeF& size) const override;

private:
    QList<QPointF> points(const QSizeF& size) const;

    QList<qreal> m_values;
    QColor m_color;
    QStringList m_captions;
    progresschart::ChartScale m_scale;
};
