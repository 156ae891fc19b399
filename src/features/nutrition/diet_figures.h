#pragma once

#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

// The figures and shapes of the diet pages, as pure functions.
namespace dietfig {

// A double shown as a whole number: truncated toward zero (1999.9 shows as 1999).
int truncated(double value);
// Rounded to the nearest whole number, halves away from zero.
int roundedHalfAway(double value);

struct HeroFigures {
    double ratio = 0;     // consumed / target, 0..2
    double ringValue = 0; // 0..1
    int percent = 0;      // 0..200 in practice
};
HeroFigures heroFigures(int consumedKcal, int targetKcal);
// A macro's bar ratio, not clamped; 0 for a target below 1.
double macroRatio(int current, int target);

// The ring's arcs: start angle and sweep in degrees, Qt's counter-clockwise convention
// (the top is 90, clockwise is negative).
struct RingArc {
    double startDeg = 0;
    double sweepDeg = 0;
};
struct RingGeometry {
    QPointF centre;
    double radius = 0;
    std::optional<RingArc> main;     // value above 0
    std::optional<RingArc> overflow; // value above 1
};
RingGeometry ringGeometry(const QSizeF& box, double strokeWidth, double value);

// The dashes of a dashed border along a contour of the given length: [start, end) pairs.
QList<QPair<double, double>> dashRuns(double contourLength, double dash, double gap);

// The weight chart's plot.
struct ChartGeometry {
    bool drawsNothing = true;
    bool flatDashedOnly = false; // no weights yet: a dashed middle line only
    double left = 0, right = 0, top = 0, bottom = 0;
    QPointF today, goal;
};
ChartGeometry chartGeometry(const QSizeF& size, double current, double target);
// The dashes of a horizontal dashed line, from start to end.
QList<QLineF> dashedLine(QPointF start, QPointF end);

// The step bar's lit segments: segment i is lit when i <= current.
bool stepLit(int segment, int current);

} // namespace dietfig
