/*
 * Turns calorie counts, macro amounts, weights and box sizes into whole numbers, ring arcs, dash
 * runs and chart points. The functions keep no state and paint nothing, and a target or size that
 * cannot be used gives a zero or empty result instead of an error.
 */
#include "features/nutrition/diet_figures.h"

#include <QSizeF>

#include <algorithm>
#include <cmath>

namespace dietfig {

int truncated(double value)
{
    if (!std::isfinite(value))
        return 0;
    // The clamp comes before the cast because converting a double beyond int's range is undefined;
    // two billion fits a 32-bit int.
    return int(std::clamp(std::trunc(value), -2.0e9, 2.0e9));
}

int roundedHalfAway(double value)
{
    if (!std::isfinite(value))
        return 0;
    return int(std::clamp(std::round(value), -2.0e9, 2.0e9));
}

HeroFigures heroFigures(int consumedKcal, int targetKcal)
{
    HeroFigures f;
    // 2500 of 2000 kcal gives ratio 1.25, ring 1.0 and 125 percent; 5000 of 2000 stops at 2.0 and
    // 200.
    f.ratio = targetKcal >= 1 ? std::clamp(double(consumedKcal) / targetKcal, 0.0, 2.0) : 0.0;
    f.ringValue = std::clamp(f.ratio, 0.0, 1.0);
    f.percent = int(std::clamp(f.ratio * 100.0, 0.0, 999.0));
    return f;
}

double macroRatio(int current, int target)
{
    return target >= 1 ? double(current) / target : 0.0;
}

RingGeometry ringGeometry(const QSizeF& box, double strokeWidth, double value)
{
    RingGeometry g;
    g.centre = QPointF(box.width() / 2, box.height() / 2);
    g.radius = std::min(box.width(), box.height()) / 2 - strokeWidth / 2;
    if (value > 0)
        g.main = RingArc{90.0, -360.0 * std::clamp(value, 0.0, 1.0)};
    // A value of 1.25 keeps the full -360 turn in main and adds -90 here.
    if (value > 1)
        g.overflow = RingArc{90.0, -360.0 * std::clamp(value - 1.0, 0.0, 1.0)};
    return g;
}

QList<QPair<double, double>> dashRuns(double contourLength, double dash, double gap)
{
    QList<QPair<double, double>> runs;
    // With no gap, a zero dash would leave d in place forever; the negated tests also turn away
    // NaN.
    if (!(contourLength > 0) || !(dash > 0) || gap < 0)
        return runs;
    double d = 0;
    while (d < contourLength) {
        const double end = std::min(d + dash, contourLength);
        runs.append({d, end});
        d = end + gap;
    }
    return runs;
}

namespace {
constexpr double kChartMarginH = 16;
constexpr double kChartMarginV = 26;
} // namespace

ChartGeometry chartGeometry(const QSizeF& size, double current, double target)
{
    ChartGeometry g;
    const double w = size.width() - 2 * kChartMarginH;
    const double h = size.height() - 2 * kChartMarginV;
    if (!(w > 0) || !(h > 0))
        return g;
    g.drawsNothing = false;
    g.left = kChartMarginH;
    g.right = w + kChartMarginH;
    g.top = kChartMarginV;
    g.bottom = h + kChartMarginV;
    if (!(current > 0) || !(target > 0)) {
        g.flatDashedOnly = true;
        g.today = QPointF(g.left, h / 2 + kChartMarginV);
        g.goal = QPointF(g.right, h / 2 + kChartMarginV);
        return g;
    }
    // The extra unit on both sides keeps span at 2 or more, so equal weights do not divide by
    // zero. Weights 80 and 70 give 69 to 81, which puts 80 a twelfth of h below the top margin.
    const double lo = std::min(current, target) - 1;
    const double hi = std::max(current, target) + 1;
    const double span = hi - lo;
    auto y = [&](double v) { return (1 - (v - lo) / span) * h + kChartMarginV; };
    g.today = QPointF(g.left, y(current));
    g.goal = QPointF(g.right, y(target));
    return g;
}

QList<QLineF> dashedLine(QPointF start, QPointF end)
{
    QList<QLineF> lines;
    const double length = std::abs(end.x() - start.x());
    const double dir = end.x() > start.x() ? 1.0 : (end.x() < start.x() ? -1.0 : 0.0);
    double i = 0;
    while (i < length) {
        // A length of 25 gives dashes 0-6, 10-16 and 20-25.
        const double e = std::min(i + 6, length);
        lines.append(QLineF(start.x() + i * dir, start.y(), start.x() + e * dir, end.y()));
        i = e + 4;
    }
    return lines;
}

bool stepLit(int segment, int current)
{
    return segment <= current;
}

} // namespace dietfig
