#pragma once

#include "workspaces/nutritionist/client/nutritionist_chart_raster.h"

#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QWidget>

// Geometry of the client's two progress charts, as pure functions of the values and the size.
namespace nutritionistcharts {

// The values of key in each entry, in order, a missing or null one as 0, then only those above 0.
QList<double> plottedValues(const QJsonArray& entries, const QString& key);
// Each entry's health_score, else its score, else 0; then only those above 0.
QList<double> dietScores(const QJsonArray& entries);

struct LineGeometry {
    QList<QPointF> points; // empty: nothing is painted
    QPainterPath area;     // closed: under the line down to the bottom edge
};
LineGeometry lineGeometry(const QList<double>& values, qreal w, qreal h);
// The points alone.
QList<QPointF> linePoints(const QList<double>& values, qreal w, qreal h);

struct Bar {
    QRectF rect;
    QColor color; // at 60 %
};
QList<Bar> barGeometry(const QList<double>& values, qreal w, qreal h);
// Green from 70, orange from 40, red under it.
QColor scoreColor(double score);

// The line colour and entry key of a weight tab ("weight", "bodyfat", anything else composition).
QColor lineColor(const QString& tab);
QString lineKey(const QString& tab);

// The painter's layer of the area's size in device pixels, kept between paints, not cleared.
QImage& sizedLayer(QImage& buffer, QPainter& p, qreal w, qreal h);
// Lays the layer's rows from top down onto the painter.
void drawLayerRows(QPainter& p, const QImage& layer, int top);

} // namespace nutritionistcharts

// The weight line: area under it in a fading gradient, the line, a dot on every point.
class NutritionistLineChart : public QWidget {
    Q_OBJECT
public:
    explicit NutritionistLineChart(QWidget* parent = nullptr);
    void setData(QList<double> values, QColor color);
    const QList<double>& values() const { return m_values; }
    QColor color() const { return m_color; }
    void paintOn(QPainter& p, qreal w, qreal h) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<double> m_values;
    QColor m_color;
    mutable QImage m_layer;
    mutable nutritionistcharts::RasterScratch m_scratch;
};

// The diet score bars on a fixed scale of 100.
class NutritionistBarChart : public QWidget {
    Q_OBJECT
public:
    explicit NutritionistBarChart(QWidget* parent = nullptr);
    void setValues(QList<double> values);
    const QList<double>& values() const { return m_values; }
    void paintOn(QPainter& p, qreal w, qreal h) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<double> m_values;
    mutable QImage m_layer;
    mutable nutritionistcharts::RasterScratch m_scratch;
};
