#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QPainter;
class QPen;
class QPointF;

// One line of the strength chart: one optional value per label.
struct ChartSeries {
    QString label;
    QColor color;
    QList<std::optional<double>> values;
};

// The three charts of the progress tab, each drawn into the whole w × h rectangle at the
// painter's origin.
namespace progresspaint {
void weightChart(QPainter& p, double w, double h, const QList<double>& values,
                 const QStringList& labels);
void dietChart(QPainter& p, double w, double h, const QList<double>& values,
               const QStringList& labels);
void strengthChart(QPainter& p, double w, double h, const QList<ChartSeries>& series,
                   const QStringList& labels);
// Dots of a rim and a centre, one per point, in order: each one image copy of a dot drawn once
// per colours, scale and eighth of a pixel's offset (two antialiased polygon fills per dot cost
// most of a chart); a rotated or sheared painter gets the polygons.
void ringDots(QPainter& p, const QList<QPointF>& points, double rimRadius, const QColor& rim,
              double innerRadius, const QColor& inner);
// A polyline of a solid pen wider than a pixel, drawn as its segments: the raster engine gives
// lines to its line rasterizer, where a path goes through the stroker and the polygon filler at
// twice the cost. The pen's square caps fill the joins where the segments meet.
void segmentLine(QPainter& p, const QList<QPointF>& points, const QPen& pen);
} // namespace progresspaint

// A widget that shows one of the charts, filling its rectangle.
class WeightLineChartPainter : public QWidget {
public:
    WeightLineChartPainter(QList<double> values, QStringList labels, QWidget* parent = nullptr);
    const QList<double>& values() const { return m_values; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<double> m_values;
    QStringList m_labels;
};

class DietBarChartPainter : public QWidget {
public:
    DietBarChartPainter(QList<double> values, QStringList labels, QWidget* parent = nullptr);
    const QList<double>& values() const { return m_values; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<double> m_values;
    QStringList m_labels;
};

class StrengthLineChartPainter : public QWidget {
public:
    StrengthLineChartPainter(QList<ChartSeries> series, QStringList labels,
                             QWidget* parent = nullptr);
    const QList<ChartSeries>& series() const { return m_series; }
    const QStringList& labels() const { return m_labels; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<ChartSeries> m_series;
    QStringList m_labels;
};
