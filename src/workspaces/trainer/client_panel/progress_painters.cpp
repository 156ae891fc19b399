/*
 * Draws the three progress charts and the widgets that show them. A widget's paint event hands its
 * stored values to a chart function, which gets scales and positions from progressgeo, paints the
 * grid and date labels first and then the data over them. Areas, bars and grid lines go through
 * progressfill, while lines and dots use the cheaper routes of segmentLine() and ringDots(). The
 * chart functions restore the painter on the way out; ringDots() also keeps dot images per thread
 * between calls.
 */
#include "workspaces/trainer/client_panel/progress_painters.h"

#include "core/theme/progress_colors.h"
#include "core/theme/theme.h"
#include "kit/laid_out_text.h"
#include "workspaces/trainer/client_panel/progress_geometry.h"
#include "workspaces/trainer/client_panel/progress_painters_fill.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Lines are drawn for all five grid positions, but a label only where axis has one. axis runs from
// the bottom upwards, in the order of gridY().
void progressPaintGrid(QPainter& p, double left, double w, double bottom, double plotH,
                       const QStringList& axis, const QFont& font, const QColor& color)
{
    p.setFont(font);
    const QFontMetricsF fm(font);
    for (int i = 0; i <= 4; ++i) {
        const double y = progressgeo::gridY(i, bottom, plotH);
        // A one-pixel line with square ends, as a rectangle (a stroked line costs ten times more).
        progressfill::fillRect(p, QRectF(left - 0.5, y - 0.5, w - left + 1, 1), ProgressColors::gridLine);
        if (i < axis.size()) {
            p.setPen(color);
            // The label ends 4 units left of the plot, whatever its width. Half the font height up
            // and the ascent down again gives the baseline that centres the text on the line.
            laidtext::drawAt(p, left - 4 - laidtext::laid(axis[i], font).width,
                             y - fm.height() / 2 + fm.ascent(), axis[i], font);
        }
    }
}

// A dot as a polygon of 20 sides, within a sixteenth of a pixel of the circle at these radii,
// built once per chart: drawEllipse flattens four curves again for every dot, half as fast.
QPolygonF progressDotOutline(double radius)
{
    constexpr int kSides = 20;
    QPolygonF out;
    out.reserve(kSides);
    for (int k = 0; k < kSides; ++k) {
        // The flat sides cut deepest halfway between two corners: at radius 5 by 5 × (1 - cos 9°),
        // about 0.06.
        const double a = k * 2.0 * M_PI / kSides;
        out << QPointF(radius * std::cos(a), radius * std::sin(a));
    }
    return out;
}

// A date under its point, moved in where centring it would cut it at the chart's sides.
void progressPaintBottomLabel(QPainter& p, const QFontMetricsF& fm, const QString& text,
                              double centerX, double top, double chartWidth)
{
    const QFont font = p.font();
    const double width = laidtext::laid(text, font).width;
    // With a chart 400 wide, a text 24 wide centred at 395 would start at 383 and is moved to 376.
    // The outer max() wins for a text wider than the chart, which then starts at 0 and runs over
    // on the right.
    const double left = std::max(0.0, std::min(centerX - width / 2, chartWidth - width));
    laidtext::drawAt(p, left, top + fm.ascent(), text, font);
}

} // namespace

namespace progresspaint {

void weightChart(QPainter& p, double w, double h, const QList<double>& values,
                 const QStringList& labels)
{
    if (values.isEmpty())
        return;
    // Saved after the early return, so that each save has its restore.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double bottom = h - 16.0;
    const double plotH = h - 20.0;
    const progressgeo::WeightLayout layout = progressgeo::weightLayout(values, w, h);
    const QFont font = AppTheme::font(9);
    progressPaintGrid(p, progressgeo::kWeightLeft, w, bottom, plotH,
                      progressgeo::weightGridLabels(layout.scale), font, ProgressColors::axisLabel);

    const QFontMetricsF fm(font);
    p.setPen(ProgressColors::axisLabel);
    for (int j : progressgeo::labelPositions(labels.size(), 5)) {
        // There may be more labels than values; a label without a point has no x to stand under.
        if (j < layout.points.size())
            progressPaintBottomLabel(p, fm, labels[j], layout.points[j].x(), h - 14, w);
    }

    QPainterPath line(layout.points.first());
    for (const auto& step : progressgeo::smoothSteps(layout.points))
        line.cubicTo(step.c1, step.c2, step.end);
    // The curve is flattened once, so the area and the line follow the same corners. With a single
    // value the path holds no piece to draw, value(0) gives an empty polygon, and the chart shows
    // just the dot.
    const QPolygonF flat = line.toSubpathPolygons().value(0);
    progressfill::fillUnder(p, flat, bottom, ProgressColors::orangeArea);
    segmentLine(p, QList<QPointF>(flat.begin(), flat.end()), QPen(ProgressColors::orange, 2));
    // segmentLine() leaves its own pen and an empty brush on the painter, so both are set again
    // before the dots.
    p.setPen(Qt::NoPen);
    p.setBrush(ProgressColors::orange);
    const QPolygonF dot = progressDotOutline(3);
    for (const QPointF& pt : layout.points)
        p.drawPolygon(dot.translated(pt));
    p.restore();
}

void dietChart(QPainter& p, double w, double h, const QList<double>& values,
               const QStringList& labels)
{
    if (values.isEmpty())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    progressPaintGrid(p, 24, w, h - 16, h - 20, progressgeo::dietGridLabels(), AppTheme::font(9),
                      ProgressColors::axisLabel);
    // A score of 0 gives a bar of no height, which fillRoundedRect() skips.
    for (const auto& bar : progressgeo::dietBars(values, w, h))
        progressfill::fillRoundedRect(p, bar.rect, 4, bar.color);
    const QFont small = AppTheme::font(8);
    p.setFont(small);
    p.setPen(ProgressColors::axisLabel);
    const QFontMetricsF fm(small);
    // The dates are centred on the slots of the values, so labels and values are expected to match
    // one to one.
    for (int j : progressgeo::labelPositions(labels.size(), 5))
        progressPaintBottomLabel(p, fm, labels[j], progressgeo::dietLabelX(j, values.size(), w),
                                 h - 14, w);
    p.restore();
}

void strengthChart(QPainter& p, double w, double h, const QList<ChartSeries>& series,
                   const QStringList& labels)
{
    QList<QList<std::optional<double>>> values;
    for (const auto& s : series)
        values << s.values;
    // Nothing to draw is decided here, before the painter is saved. The label count sets the x
    // spacing, so the same count must be used for the labels below.
    const auto layout = progressgeo::strengthLayout(values, labels.size(), w, h);
    if (!layout)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double bottom = h - 18.0;
    const QFont font = AppTheme::font(9);
    progressPaintGrid(p, progressgeo::kStrengthLeft, w, bottom, h - 22,
                      progressgeo::strengthGridLabels(layout->scale), font,
                      ProgressColors::strengthLabel);
    const QFontMetricsF fm(font);
    p.setPen(ProgressColors::strengthLabel);
    // The left edge and width have to equal those in strengthLayout(), or the dates would drift
    // away from their points.
    for (int j : progressgeo::labelPositions(labels.size(), 6))
        progressPaintBottomLabel(
            p, fm, labels[j],
            progressgeo::pointX(j, labels.size(), progressgeo::kStrengthLeft, w - 30), h - 15, w);

    // Later series are painted over earlier ones. The faint areas add up where they overlap.
    for (int s = 0; s < series.size(); ++s) {
        const QList<QPointF>& pts = layout->lines[s];
        if (pts.isEmpty())
            continue;
        const QColor colour = series[s].color;
        progressfill::fillUnder(p, QPolygonF(pts), bottom, AppColors::withOpacity(colour, 0.08));
        segmentLine(p, pts, QPen(colour, 3));
        // An inner radius of 4 on a rim of 5 leaves a ring one unit wide. A series with one value
        // shows this dot alone, since the area and the line both need two points.
        ringDots(p, pts, 5, ProgressColors::dotRim, 4, colour);
    }
    p.restore();
}

void segmentLine(QPainter& p, const QList<QPointF>& points, const QPen& pen)
{
    // Up to 64 segments stay on the stack and more move to the heap. Fewer than two points leave
    // the list empty and nothing is drawn.
    QVarLengthArray<QLineF, 64> segments;
    for (qsizetype i = 1; i < points.size(); ++i)
        segments.append(QLineF(points[i - 1], points[i]));
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawLines(segments.constData(), int(segments.size()));
}

void ringDots(QPainter& p, const QList<QPointF>& points, double rimRadius, const QColor& rim,
              double innerRadius, const QColor& inner)
{
    const QPolygonF rimOutline = progressDotOutline(rimRadius);
    const QPolygonF innerOutline = progressDotOutline(innerRadius);
    // One dot centred on the painter's origin.
    const auto paintDot = [&](QPainter& q) {
        q.setPen(Qt::NoPen);
        q.setBrush(rim);
        q.drawPolygon(rimOutline);
        q.setBrush(inner);
        q.drawPolygon(innerOutline);
    };
    const QTransform t = p.deviceTransform();
    const double scale = t.m11();
    // An image copy fits only a painter that moves and scales by one positive factor in both
    // directions. Otherwise the outlines are drawn at each point under the painter's own
    // transform.
    if (t.type() > QTransform::TxScale || scale <= 0 || !qFuzzyCompare(scale, t.m22())) {
        for (const QPointF& pt : points) {
            p.save();
            p.translate(pt);
            paintDot(p);
            p.restore();
        }
        return;
    }
    // The dot's centre sits at (half + qx / 8, half + qy / 8) device pixels of its image.
    constexpr int kSteps = 8;
    // The extra pixel makes room for the offset within the pixel and for the soft edge. Radius 5
    // at scale 2 gives half 11 and an image 23 pixels wide, where the dot reaches at most 11.875 +
    // 10 = 21.875.
    const int half = int(std::ceil(rimRadius * scale)) + 1;
    // Copied in device pixels: the painter keeps only the device's own pixel ratio.
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // The fields before the image are its key. A new input to the drawing has to join them, or a
    // dot made for other settings would be reused.
    struct Sprite {
        QRgb rim, inner;
        double rimRadius, innerRadius, scale, dpr;
        int qx, qy;
        QImage image;
    };
    // One cache per thread, so no lock is needed. It outlives the call, and a repaint with the
    // same colours and scale finds its dots ready.
    static thread_local std::vector<Sprite> sprites;
    // The reference points into the vector and holds until the next call that adds or clears
    // entries, so it must be used at once.
    const auto spriteFor = [&](int qx, int qy) -> const QImage& {
        for (const Sprite& s : sprites)
            if (s.rim == rim.rgba() && s.inner == inner.rgba() && s.rimRadius == rimRadius &&
                s.innerRadius == innerRadius && s.scale == scale && s.dpr == dpr && s.qx == qx &&
                s.qy == qy)
                return s.image;
        if (sprites.size() >= 512) // colours change with the data only: a bound, not a policy
            sprites.clear();
        QImage image(2 * half + 1, 2 * half + 1, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner block ends this painter before the image is copied into the cache. The
            // ratio is set only afterwards, because a painter opened on an image with a ratio
            // would scale the dot by it once more.
            QPainter sp(&image);
            sp.setRenderHint(QPainter::Antialiasing);
            sp.translate(half + double(qx) / kSteps, half + double(qy) / kSteps);
            sp.scale(scale, scale);
            paintDot(sp);
        }
        image.setDevicePixelRatio(dpr);
        sprites.push_back(
            {rim.rgba(), inner.rgba(), rimRadius, innerRadius, scale, dpr, qx, qy, image});
        return sprites.back().image;
    };
    // A device coordinate as its whole pixel and the nearest step of the pixel after it.
    const auto split = [](double v, int& whole, int& step) {
        // floor() and not a cast, so that the remainder is also positive left of or above the
        // origin. 12.4 gives pixel 12 and step 3, as 0.4 × 8 = 3.2.
        whole = int(std::floor(v));
        step = int(std::lround((v - whole) * kSteps));
        // 12.97 rounds to step 8 of pixel 12, which is step 0 of pixel 13; steps thus stay within
        // 0 to 7 and a pair of colours needs at most 64 images per scale.
        if (step == kSteps) {
            ++whole;
            step = 0;
        }
    };
    p.save();
    p.resetTransform();
    for (const QPointF& pt : points) {
        // t was read before the reset and still maps to device pixels. Taking half away turns the
        // dot's centre into the top left corner of its image.
        const QPointF d = t.map(pt) - QPointF(half, half);
        int x, y, qx, qy;
        split(d.x(), x, qx);
        split(d.y(), y, qy);
        // The painter still multiplies by the device's pixel ratio, so the whole pixel is divided
        // by it first and the image lands on the pixel grid.
        p.drawImage(QPointF(x / dpr, y / dpr), spriteFor(qx, qy));
    }
    p.restore();
}

} // namespace progresspaint

// The data is fixed at construction, as the class has no setter; other values need a new widget.
// The same holds for the two classes below.
WeightLineChartPainter::WeightLineChartPainter(QList<double> values, QStringList labels,
                                               QWidget* parent)
    : QWidget(parent), m_values(std::move(values)), m_labels(std::move(labels))
{
}

void WeightLineChartPainter::paintEvent(QPaintEvent*)
{
    // This painter must go out of scope before the event returns; the charts read the widget's
    // current size, so a resize needs no stored layout.
    QPainter p(this);
    progresspaint::weightChart(p, width(), height(), m_values, m_labels);
}

DietBarChartPainter::DietBarChartPainter(QList<double> values, QStringList labels, QWidget* parent)
    : QWidget(parent), m_values(std::move(values)), m_labels(std::move(labels))
{
}

void DietBarChartPainter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    progresspaint::dietChart(p, width(), height(), m_values, m_labels);
}

StrengthLineChartPainter::StrengthLineChartPainter(QList<ChartSeries> series, QStringList labels,
                                                   QWidget* parent)
    : QWidget(parent), m_series(std::move(series)), m_labels(std::move(labels))
{
}

void StrengthLineChartPainter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    progresspaint::strengthChart(p, width(), height(), m_series, m_labels);
}
