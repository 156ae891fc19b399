#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

// The pure geometry of the client panel's three charts: scales, grid labels, x positions,
// label steps, diet bars and the weight curve's control points. The painters only draw these.
namespace progressgeo {

// v with decimals decimals, an exact half rounded away from zero ("-4.5" at 0 reads "-5").
QString fixed(double v, int decimals);
// A whole number, an exact half away from zero; "-0" never shows.
long long roundAway(double v);

struct Scale {
    double lo = 0.0;
    double range = 1.0;
};
// Smallest − 0.5 up to largest + 0.5. values must hold at least one finite number.
Scale weightScale(const QList<double>& values);
// A margin of a tenth of the spread plus 1 on both sides.
Scale strengthScale(const QList<double>& values);

// Where v sits: B − (v − lo) × H / range.
double yOf(const Scale& s, double v, double bottom, double plotHeight);
// Grid line i of 0..4: B − H × i / 4.
double gridY(int i, double bottom, double plotHeight);
// The five grid labels, bottom first.
QStringList weightGridLabels(const Scale& s);   // one decimal
QStringList strengthGridLabels(const Scale& s); // whole numbers and "%"
QStringList dietGridLabels();                   // "0" .. "100"

// Point j of n: L + j × W / d, d = n − 1 from two points on, else 1.
double pointX(int j, int n, double left, double width);
// count / perRow rounded up, at least 1.
int labelStep(int count, int perRow);
// The positions 0, step, 2 × step … below count.
QList<int> labelPositions(int count, int perRow);

// A point's label: its date from the sixth character on; a shorter date as it is.
QString dateLabel(const QString& date);

struct Bar {
    QRectF rect;
    QColor color;
};
QColor dietBarColor(double score);
// The bars of the diet chart in a w × h rectangle.
QList<Bar> dietBars(const QList<double>& values, double w, double h);
// Where diet label j is centred.
double dietLabelX(int j, int n, double w);

// One cubic piece of the weight line, from the previous point to end.
struct CurveStep {
    QPointF c1;
    QPointF c2;
    QPointF end;
};
// Both control points on the vertical through the middle, at the previous and next heights.
QList<CurveStep> smoothSteps(const QList<QPointF>& points);

// The weight chart's points in a w × h rectangle.
struct WeightLayout {
    Scale scale;
    QList<QPointF> points;
};
inline constexpr double kWeightLeft = 30.0;
WeightLayout weightLayout(const QList<double>& values, double w, double h);

// The strength chart in a w × h rectangle: nothing when no series holds a value or no labels.
struct StrengthLayout {
    Scale scale;
    // Per series, the points that have a value, in order.
    QList<QList<QPointF>> lines;
};
inline constexpr double kStrengthLeft = 30.0;
std::optional<StrengthLayout> strengthLayout(const QList<QList<std::optional<double>>>& series,
                                             int labelCount, double w, double h);

} // namespace progressgeo
