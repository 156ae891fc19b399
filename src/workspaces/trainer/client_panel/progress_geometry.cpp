/*
 * Turns data values into chart coordinates, without painting and without state kept between calls.
 * A scale is made first from the finite values; yOf() then maps values into the plot and the grid
 * labels read the same scale, so a label and a point of equal value share a height. The layouts
 * combine this with pointX(), whose spacing depends on the count and not on the dates. As in Qt, y
 * grows downwards, so a larger value gets a smaller y.
 */
#include "workspaces/trainer/client_panel/progress_geometry.h"

#include "core/theme/progress_colors.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace progressgeo {

QString fixed(double v, int decimals)
{
    const double factor = std::pow(10.0, decimals);
    // At one decimal, -0.04 becomes -0.4, rounds to -0.0 and is still -0.0 after the division.
    // That compares equal to 0.0, so the test below catches it.
    double r = std::round(v * factor) / factor;
    if (r == 0.0)
        r = 0.0; // no "-0.0"
    return QString::number(r, 'f', decimals);
}

long long roundAway(double v)
{
    return static_cast<long long>(std::llround(v));
}

namespace {

std::pair<double, double> progressGeoBounds(const QList<double>& values)
{
    // The first finite value replaces both infinities, so an infinite lo after the loop means that
    // nothing finite was found; the pair of zeros then keeps infinity out of the scales.
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (double v : values) {
        if (!std::isfinite(v))
            continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    if (!std::isfinite(lo))
        return {0.0, 0.0};
    return {lo, hi};
}

} // namespace

Scale weightScale(const QList<double>& values)
{
    const auto [mn, mx] = progressGeoBounds(values);
    // Values from 70 to 72 give lo 69.5 and range 3. Equal values still give a range of 1, which
    // keeps yOf() from dividing by zero.
    const double lo = mn - 0.5;
    return {lo, (mx + 0.5) - lo};
}

Scale strengthScale(const QList<double>& values)
{
    const auto [mn, mx] = progressGeoBounds(values);
    // For 0 to 50 the margin is 6, so lo is -6 and the range 62; the added 1 leaves a range of 2
    // when the values are equal.
    const double m = (mx - mn) * 0.1 + 1.0;
    const double lo = mn - m;
    return {lo, (mx + m) - lo};
}

double yOf(const Scale& s, double v, double bottom, double plotHeight)
{
    return bottom - (v - s.lo) * plotHeight / s.range;
}

double gridY(int i, double bottom, double plotHeight)
{
    return bottom - plotHeight * i / 4.0;
}

QStringList weightGridLabels(const Scale& s)
{
    QStringList out;
    for (int i = 0; i <= 4; ++i)
        out << fixed(s.lo + s.range * i / 4.0, 1);
    return out;
}

QStringList strengthGridLabels(const Scale& s)
{
    QStringList out;
    for (int i = 0; i <= 4; ++i)
        out << fixed(s.lo + s.range * i / 4.0, 0) + QLatin1Char('%');
    return out;
}

QStringList dietGridLabels()
{
    return {QStringLiteral("0"), QStringLiteral("25"), QStringLiteral("50"), QStringLiteral("75"),
            QStringLiteral("100")};
}

double pointX(int j, int n, double left, double width)
{
    // A single point would make n - 1 zero; dividing by 1 puts it at the left edge.
    const int d = n >= 2 ? n - 1 : 1;
    return left + j * width / d;
}

int labelStep(int count, int perRow)
{
    // perRow must be above zero. Twelve labels at five a row give 16 / 5 = 3, hence positions 0,
    // 3, 6 and 9. A count of 0 gives 0, raised to 1 because labelPositions() adds the step in its
    // loop.
    const int step = (count + perRow - 1) / perRow;
    return std::max(1, step);
}

QList<int> labelPositions(int count, int perRow)
{
    QList<int> out;
    const int step = labelStep(count, perRow);
    for (int i = 0; i < count; i += step)
        out << i;
    return out;
}

QString dateLabel(const QString& date)
{
    return date.size() < 6 ? date : date.mid(5);
}

QColor dietBarColor(double score)
{
    if (score >= 80)
        return ProgressColors::barGreen;
    if (score >= 60)
        return ProgressColors::barAmber;
    return ProgressColors::barRed;
}

QList<Bar> dietBars(const QList<double>& values, double w, double h)
{
    QList<Bar> out;
    if (values.isEmpty())
        return out;
    const double left = 24.0;
    const double bottom = h - 16.0;
    const double plotH = h - 20.0;
    const double slot = (w - left) / values.size();
    for (int j = 0; j < values.size(); ++j) {
        // A score that is not finite counts as 0 but keeps its slot, so bars and labels still
        // match by index.
        const double v = std::isfinite(values[j]) ? values[j] : 0.0;
        const double barH = v / 100.0 * plotH;
        // The bar takes the middle 70 percent of its slot. At w 124 with four values a slot is 25
        // wide, and the first bar starts at 27.75 and is 17.5 wide.
        const double x = left + j * slot + 0.15 * slot;
        out.push_back({QRectF(x, bottom - barH, 0.7 * slot, barH), dietBarColor(v)});
    }
    return out;
}

double dietLabelX(int j, int n, double w)
{
    // The slot must be computed as in dietBars(): at w 124 and n 4 the first centre is 24 + 12.5 =
    // 36.5, the middle of that bar. max() covers a chart without values.
    const double slot = (w - 24.0) / std::max(1, n);
    return 24.0 + j * slot + slot / 2.0;
}

QList<CurveStep> smoothSteps(const QList<QPointF>& points)
{
    QList<CurveStep> out;
    for (int i = 1; i < points.size(); ++i) {
        const QPointF& a = points[i - 1];
        const QPointF& b = points[i];
        // From (0, 10) to (20, 30) the control points are (10, 10) and (10, 30). The curve is
        // level at both points and stays between their heights, so it shows no peak that the data
        // lacks.
        const double midX = (a.x() + b.x()) / 2.0;
        out.push_back({QPointF(midX, a.y()), QPointF(midX, b.y()), b});
    }
    return out;
}

WeightLayout weightLayout(const QList<double>& values, double w, double h)
{
    WeightLayout out;
    if (values.isEmpty())
        return out;
    out.scale = weightScale(values);
    // At h 120 the plot runs from y 104 up to y 4, which leaves 16 below for the dates.
    // weightChart() repeats these numbers for its grid, so change both together.
    const double bottom = h - 16.0;
    const double plotH = h - 20.0;
    const double plotW = w - kWeightLeft;
    for (int j = 0; j < values.size(); ++j)
        out.points << QPointF(pointX(j, values.size(), kWeightLeft, plotW),
                              yOf(out.scale, values[j], bottom, plotH));
    return out;
}

std::optional<StrengthLayout> strengthLayout(const QList<QList<std::optional<double>>>& series,
                                             int labelCount, double w, double h)
{
    // The series share one scale, so their values are pooled before it is made.
    QList<double> present;
    for (const auto& s : series)
        for (const auto& v : s)
            if (v && std::isfinite(*v))
                present << *v;
    if (series.isEmpty() || labelCount <= 0 || present.isEmpty())
        return std::nullopt;
    StrengthLayout out;
    out.scale = strengthScale(present);
    const double bottom = h - 18.0;
    const double plotH = h - 22.0;
    const double plotW = w - kStrengthLeft;
    for (const auto& s : series) {
        QList<QPointF> line;
        // j counts the gaps too: a point keeps the x of its own label, and the line runs straight
        // across a missing value.
        for (int j = 0; j < s.size(); ++j) {
            if (!s[j] || !std::isfinite(*s[j]))
                continue;
            line << QPointF(pointX(j, labelCount, kStrengthLeft, plotW),
                            yOf(out.scale, *s[j], bottom, plotH));
        }
        // Added even when empty, because strengthChart() finds a series' line by the index of the
        // series.
        out.lines << line;
    }
    return out;
}

} // namespace progressgeo
