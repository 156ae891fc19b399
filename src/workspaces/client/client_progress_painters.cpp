/*
 * Draws line charts with QPainter: weight against an optional goal, strength change by category,
 * and a compact single-series line. Each painter's constructor reduces its values to a scale, and
 * that scale then places points, goal line and zero line alike. paintBase draws what ignores the
 * pointer; paintPointer rebuilds the same points, picks one by its x and passes its text to a
 * tooltip routine. Both passes must get the same size, or the pointer's marks will not sit on the
 * curve. Geometry, colour and label rules live in free functions that the painters share.
 */
#include "workspaces/client/client_progress_painters.h"

#include "core/theme/client_progress_palette.h"
#include "core/theme/theme.h"
#include "core/utils/date_format.h"

#include <QFont>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace progresschart {

namespace {

QFont chartFont(int pixelSize, QFont::Weight weight)
{
    QFont f;
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

// Both control points share the middle x, each at the height of its own end. The curve therefore
// leaves a and reaches b level, joins its neighbours without a kink and stays between the two
// heights. The path must already stand at a.
void cubicTo(QPainterPath& path, const QPointF& a, const QPointF& b)
{
    const qreal m = (a.x() + b.x()) / 2;
    path.cubicTo(QPointF(m, a.y()), QPointF(m, b.y()), b);
}

// The width is that of the widest line and the height counts lines, so "80.0 kg\n3 May" measures
// two line heights. An empty text still counts as one line.
QSizeF textBlockSize(const QFontMetricsF& fm, const QString& text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    qreal w = 0;
    for (const QString& l : lines)
        w = std::max(w, fm.horizontalAdvance(l));
    return {w, fm.height() * lines.size()};
}

// The right edge is checked last and so wins: a box of 120 on a chart of 100 gets left = -22,
// keeping its right side 2 px inside.
qreal keepInside(qreal left, qreal w, qreal chartW)
{
    if (left < 2)
        left = 2;
    if (left + w > chartW - 2)
        left = chartW - w - 2;
    return left;
}

// The gradient runs over the chart's full height, 0 to h, not over the area's own bounds, so a low
// curve starts its fill already partly faded.
void verticalGradientFill(QPainter& p, const QPainterPath& area, const QColor& c, qreal topOpacity,
                          qreal h)
{
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, AppColors::withOpacity(c, topOpacity));
    // The end stop keeps the same red, green and blue with zero alpha, so only the opacity changes
    // on the way down.
    QColor clear = c;
    clear.setAlphaF(0);
    g.setColorAt(1, clear);
    p.fillPath(area, g);
}

// Leaves the painter with no pen and a solid brush. Callers must set a pen again before lines or
// text, and clear the brush before stroking an open path, which would otherwise be filled.
void disc(QPainter& p, const QPointF& at, qreal r, const QColor& c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(at, r, r);
}

// Replaces the alpha outright rather than multiplying it; c is a copy, so the caller's colour is
// untouched.
QColor opaque(QColor c, qreal opacity)
{
    c.setAlphaF(opacity);
    return c;
}

} // namespace

// A single point gives a path with a start but no segment, so stroking it shows no line.
QPainterPath smoothPath(const QList<QPointF>& points)
{
    QPainterPath path;
    if (points.isEmpty())
        return path;
    path.moveTo(points.first());
    for (int i = 0; i + 1 < points.size(); ++i)
        cubicTo(path, points[i], points[i + 1]);
    return path;
}

QPainterPath smoothFillPath(const QList<QPointF>& points, qreal baseline)
{
    QPainterPath path;
    if (points.isEmpty())
        return path;
    // Starts on the baseline under the first point and comes down under the last, so the sides are
    // vertical and the top edge matches smoothPath exactly.
    path.moveTo(points.first().x(), baseline);
    path.lineTo(points.first());
    for (int i = 0; i + 1 < points.size(); ++i)
        cubicTo(path, points[i], points[i + 1]);
    path.lineTo(points.last().x(), baseline);
    path.closeSubpath();
    return path;
}

// Only x counts, so the pointer's height is irrelevant. With points at 0, 50 and 100, x = 75 is 25
// from the last two and the strict comparison keeps index 1. Callers index with the result, so
// they must rule out an empty list first.
int findNearestPointIndex(const QList<QPointF>& points, qreal x)
{
    int best = 0;
    qreal bestDistance = 0;
    for (int i = 0; i < points.size(); ++i) {
        const qreal d = std::abs(points[i].x() - x);
        if (i == 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// Mixes the 8-bit channels, alpha included, and rounds to nearest: 0 to 255 at t = 0.5 gives 128.
// A t outside 0..1 yields the nearer end colour.
QColor lerpColor(const QColor& a, const QColor& b, qreal t)
{
    t = std::clamp(t, 0.0, 1.0);
    const auto mix = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()),
                  mix(a.alpha(), b.alpha()));
}

QColor goalClosenessColor(qreal d)
{
    namespace P = ClientProgressPalette;
    // Squaring holds back the better colours until the value is close: d = 0.5 gives q = 0.25,
    // still between far and orange, and yellow is reached only near d = 0.19. d must lie in 0..1,
    // since d = 2 would square back to 1 and look like the goal itself.
    const qreal q = (1 - d) * (1 - d);
    if (q < 0.33)
        return lerpColor(P::far, P::orange, q / 0.33);
    if (q < 0.66)
        return lerpColor(P::orange, P::yellow, (q - 0.33) / 0.33);
    // The last band is 0.34 wide, so that q = 1 lands exactly on near.
    return lerpColor(P::yellow, P::near, (q - 0.66) / 0.34);
}

// Fits the range to the values and stretches it to the goal only when that does not flatten the
// curve. An empty list returns the default span of 1, so y() never divides by zero.
WeightScale weightScale(const QList<qreal>& values, std::optional<qreal> goal)
{
    WeightScale s;
    if (values.isEmpty())
        return s;
    qreal lo = *std::min_element(values.begin(), values.end());
    qreal hi = *std::max_element(values.begin(), values.end());
    // Equal values get 5 on either side, which centres the line. This has to precede the goal
    // test, whose limit would otherwise be zero.
    if (lo == hi) {
        lo -= 5;
        hi += 5;
    }
    if (goal) {
        const qreal g = *goal;
        // The gap is how far the goal lies outside the values, 0 when inside. For 80 to 84 the
        // limit is 1.5 * 4 = 6: a goal of 75 has gap 5 and widens the range to 75..84, while 70
        // has gap 10 and is left out.
        const qreal gap = g > hi ? g - hi : (g < lo ? lo - g : 0);
        if (gap <= 1.5 * (hi - lo)) {
            lo = std::min(lo, g);
            hi = std::max(hi, g);
            s.goalIncluded = true;
        }
    }
    qreal span = hi - lo;
    // Nearly equal values such as 80.0 and 80.2 get a span of 1, so small changes are not blown up
    // to the full height. lo stays put, so the extra room is above them.
    if (span < 0.5)
        span = 1;
    s.lo = lo;
    s.span = span;
    s.pad = 0.15 * span;
    return s;
}

GoalLine goalLine(const WeightScale& scale, qreal goal, qreal height)
{
    GoalLine line;
    line.goalY = scale.y(goal, height);
    // The inner max keeps the upper bound from dropping below 4 on a very low chart, because
    // std::clamp requires ordered bounds.
    line.drawnY = std::clamp(line.goalY, 4.0, std::max(4.0, height - 4));
    // Decided on the true position, not the clamped one. A goal off the chart also gets its
    // rounded weight and an arrow, as the drawn line no longer shows its height; y grows
    // downwards, so a negative goalY means above.
    if (line.goalY >= 0 && line.goalY <= height)
        line.label = QStringLiteral("OBIETTIVO");
    else
        line.label = QStringLiteral("OBIETTIVO %1 kg %2")
                         .arg(qRound(goal))
                         .arg(line.goalY < 0 ? QStringLiteral("↑") : QStringLiteral("↓"));
    return line;
}

TooltipGeometry tooltipGeometry(const QSizeF& chart, const QPointF& point, const QSizeF& text)
{
    // 7 px of padding left and right, 5 px above and below; drawTooltip offsets its text by the
    // same amounts, so change them together.
    const qreal w = text.width() + 14;
    const qreal h = text.height() + 10;
    const qreal left = keepInside(point.x() - w / 2, w, chart.width());
    // The 10 px gap leaves room for the 5 px triangle. A point at y = 30 with text 14 high gives h
    // = 24 and top = -4, so the box flips below the point to top = 40.
    qreal top = point.y() - h - 10;
    if (top < 2)
        top = point.y() + 10;
    TooltipGeometry g;
    g.box = QRectF(left, top, w, h);
    g.tipX = std::clamp(point.x(), left + 6, std::max(left + 6, left + w - 6));
    g.above = top < point.y();
    return g;
}

QRectF multiTooltipBox(const QSizeF& chart, const QPointF& anchor, qreal widestText, int rows)
{
    // Of the 28 px, 18 lie left of the text for the marker and 10 right of it. Height is 16 per
    // row plus 5 at each end, so three rows make 58. drawMultiTooltip relies on these numbers.
    const qreal w = widestText + 28;
    const qreal h = rows * 16 + 10;
    const qreal left = keepInside(anchor.x() - w / 2, w, chart.width());
    qreal top = anchor.y() - h - 12;
    if (top < 2)
        top = anchor.y() + 12;
    return {left, top, w, h};
}

void drawTooltip(QPainter& p, const QSizeF& chart, const QPointF& point, const QString& text,
                 const QColor& textColor)
{
    // The text is measured and painted with the same font; a different one would not fit the box.
    const QFont font = chartFont(11, QFont::DemiBold);
    const QFontMetricsF fm(font);
    const QSizeF textSize = textBlockSize(fm, text);
    const TooltipGeometry g = tooltipGeometry(chart, point, textSize);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(opaque(textColor, 0.25), 0.5));
    p.setBrush(ClientProgressPalette::tooltipFill);
    p.drawRoundedRect(g.box, 6, 6);
    // The triangle's base lies on the box edge that faces the point and its tip reaches 5 px out.
    // It reuses the box's fill, without an outline.
    QPolygonF tri;
    if (g.above)
        tri << QPointF(g.tipX - 4, g.box.bottom()) << QPointF(g.tipX + 4, g.box.bottom())
            << QPointF(g.tipX, g.box.bottom() + 5);
    else
        tri << QPointF(g.tipX - 4, g.box.top()) << QPointF(g.tipX + 4, g.box.top())
            << QPointF(g.tipX, g.box.top() - 5);
    p.setPen(Qt::NoPen);
    p.drawPolygon(tri);
    p.setFont(font);
    p.setPen(textColor);
    // The extra pixel of width is slack for fractional text advances.
    p.drawText(QRectF(g.box.left() + 7, g.box.top() + 5, textSize.width() + 1, textSize.height()),
               Qt::AlignLeft | Qt::AlignTop, text);
    p.restore();
}

void drawMultiTooltip(QPainter& p, const QSizeF& chart, const QPointF& anchor,
                      const QList<TooltipRow>& rows)
{
    if (rows.isEmpty())
        return;
    const QFont font = chartFont(10, QFont::Medium);
    const QFontMetricsF fm(font);
    qreal widest = 0;
    for (const TooltipRow& r : rows)
        widest = std::max(widest, fm.horizontalAdvance(r.text));
    const QRectF box = multiTooltipBox(chart, anchor, widest, int(rows.size()));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::white(0.15), 0.5));
    p.setBrush(ClientProgressPalette::tooltipFill);
    p.drawRoundedRect(box, 8, 8);
    p.setFont(font);
    for (int r = 0; r < rows.size(); ++r) {
        const qreal rowTop = box.top() + 5 + 16 * r;
        disc(p, QPointF(box.left() + 10, rowTop + 7), 3, rows[r].marker);
        // disc() has just removed the pen, so it must be set again for each row's text.
        p.setPen(Qt::white);
        p.drawText(QRectF(box.left() + 18, rowTop, widest + 2, 16), Qt::AlignLeft | Qt::AlignTop,
                   rows[r].text);
    }
    p.restore();
}

// Keys from order come first, without repeats or names the map lacks; the remaining map keys
// follow. With order cardio, x, cardio and a map of cardio and upper_body, the result is cardio,
// upper_body.
QStringList orderedKeys(const QJsonObject& map, const QStringList& order)
{
    QStringList keys;
    for (const QString& k : order)
        if (map.contains(k) && !keys.contains(k))
            keys.append(k);
    for (const QString& k : map.keys())
        if (!keys.contains(k))
            keys.append(k);
    return keys;
}

QList<StrengthSeries> strengthSeries(const QJsonObject& categories, const QStringList& order)
{
    namespace P = ClientProgressPalette;
    QList<StrengthSeries> out;
    for (const QString& key : orderedKeys(categories, order)) {
        StrengthSeries s;
        s.key = key;
        if (s.key == QLatin1String("upper_body")) {
            s.color = P::upper;
            s.name = QStringLiteral("Upper");
        } else if (s.key == QLatin1String("lower_body")) {
            s.color = P::lower;
            s.name = QStringLiteral("Lower");
        } else if (s.key == QLatin1String("cardio")) {
            s.color = P::cardio;
            s.name = QStringLiteral("Cardio");
        } else {
            // An unknown category is still kept, drawn in white under its own key.
            s.color = Qt::white;
            s.name = s.key;
        }
        // Missing or wrongly typed data turns into an empty array, so the category stays in the
        // list with no values; the painters skip series with fewer than two.
        const QJsonArray data = categories.value(key).toObject().value(QLatin1String("data")).toArray();
        for (const QJsonValue& item : data) {
            const QJsonObject m = item.toObject();
            const QJsonValue v = m.value(QLatin1String("strength"));
            // Entries without a numeric strength are dropped whole. Value and caption are appended
            // together, so index i means the same entry in both lists.
            if (!item.isObject() || !v.isDouble())
                continue;
            s.values.append(v.toDouble());
            s.captions.append(shownDate(m.value(QLatin1String("label")).toString()));
        }
        out.append(s);
    }
    return out;
}

namespace {

// A range that always holds 0, at least 1 wide, padded by padFactor of its span.
ChartScale zeroBasedScale(const QList<qreal>& values, qreal padFactor)
{
    qreal lo = 0;
    qreal hi = 0;
    for (qreal v : values) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    ChartScale c;
    c.lo = lo;
    // No values, or only zeros, give 0..1. Values 10 and 25 give lo = 0 and span 25, since the
    // range starts from 0 and not from the smallest value.
    c.span = hi - lo < 1 ? 1 : hi - lo;
    c.pad = padFactor * c.span;
    return c;
}

} // namespace

// One scale for the whole set keeps the categories comparable. Series too short to be drawn still
// count towards the range.
ChartScale strengthScale(const QList<StrengthSeries>& series)
{
    QList<qreal> all;
    for (const StrengthSeries& s : series)
        all += s.values;
    return zeroBasedScale(all, 0.15);
}

QStringList strengthGridLabels(const ChartScale& scale)
{
    QStringList labels;
    const qreal total = scale.span + 2 * scale.pad;
    for (int i = 1; i <= 3; ++i) {
        // The value at i quarters down from the top. With lo = -10, span 30 and pad 4.5, total is
        // 39 and the results 14.75, 5 and -4.75 read 15%, 5% and -5%.
        const qreal v = scale.lo - scale.pad + (1 - i / 4.0) * total;
        // Going through an integer turns a rounded -0.3 into 0%, without a minus sign.
        labels.append(QStringLiteral("%1%").arg(qint64(std::round(v))));
    }
    return labels;
}

ChartScale miniScale(const QList<qreal>& values)
{
    return zeroBasedScale(values, 0.10);
}

QString signedOneDecimal(qreal v)
{
    // Only the plus needs adding, as a negative number brings its own sign.
    return (v >= 0 ? QStringLiteral("+") : QString()) + QString::number(v, 'f', 1);
}

} // namespace progresschart

using namespace progresschart;

void ProgressChartPainter::paint(QPainter& p, const QSizeF& size) const
{
    // The base goes first so that guide line, markers and tooltip lie on top of it.
    paintBase(p, size);
    paintPointer(p, size);
}

// ---- weight

WeightChartPainter::WeightChartPainter(QList<qreal> values, std::optional<qreal> goal,
                                       QStringList captions, std::optional<QPointF> pointer)
    : ProgressChartPainter(pointer)
    , m_values(std::move(values))
    , m_goal(goal)
    , m_captions(std::move(captions))
    , m_scale(weightScale(m_values, goal))
{
    // The farthest value from the goal sets the 1.0 of normalisedDistance. It stays 0 without a
    // goal, without values or when each value equals the goal. The scale above reads m_values
    // because the parameter has been moved from; this depends on m_values being declared before
    // m_scale.
    if (m_goal)
        for (qreal v : m_values)
            m_maxDistance = std::max(m_maxDistance, std::abs(v - *m_goal));
}

// The raw bytes of the goal and then the values, with NaN standing for no goal. Captions and
// pointer are left out because paintBase does not use them, so moving the pointer keeps the key.
// The size is not in it either: a base drawn at another size must not be reused on the key alone.
QByteArray WeightChartPainter::baseKey() const
{
    QByteArray key;
    key.reserve(int(m_values.size() + 2) * int(sizeof(qreal)));
    const qreal goal = m_goal.value_or(std::nan(""));
    key.append(reinterpret_cast<const char*>(&goal), sizeof goal);
    key.append(reinterpret_cast<const char*>(m_values.constData()),
               qsizetype(m_values.size() * sizeof(qreal)));
    return key;
}

QList<QPointF> WeightChartPainter::points(const QSizeF& size) const
{
    QList<QPointF> pts;
    const int n = int(m_values.size());
    pts.reserve(n);
    for (int i = 0; i < n; ++i) {
        // Points are spaced evenly by index, not by date: five values on a width of 200 fall at 0,
        // 50, 100, 150 and 200. A lone value goes in the middle, which also avoids dividing by
        // zero.
        const qreal x = n == 1 ? size.width() / 2 : size.width() * i / (n - 1);
        pts.append(QPointF(x, m_scale.y(m_values[i], size.height())));
    }
    return pts;
}

qreal WeightChartPainter::normalisedDistance(qreal v) const
{
    // When each value sits on the goal the maximum is 0; returning 0 avoids 0/0 and gives the
    // at-goal colour.
    if (!m_goal || m_maxDistance <= 0)
        return 0;
    return std::clamp(std::abs(v - *m_goal) / m_maxDistance, 0.0, 1.0);
}

QColor WeightChartPainter::pointColor(int i) const
{
    if (!m_goal)
        return AppColors::primary;
    // value() yields 0 for an index outside the list.
    return goalClosenessColor(normalisedDistance(m_values.value(i)));
}

QColor WeightChartPainter::trendColor() const
{
    if (!m_goal || m_values.size() < 2)
        return AppColors::primary;
    const qreal first = std::abs(m_values.first() - *m_goal);
    const qreal last = std::abs(m_values.last() - *m_goal);
    // Only the first and last values count, and only a strictly smaller distance is progress. With
    // goal 75, 80 to 78 goes from 5 to 3 and gets lower; 80 to 70 stays at 5 and gets falling.
    return last < first ? ClientProgressPalette::lower : ClientProgressPalette::falling;
}

void WeightChartPainter::paintBase(QPainter& p, const QSizeF& size) const
{
    if (m_values.isEmpty())
        return;
    const qreal w = size.width();
    const qreal h = size.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::white(0.05), 1));
    for (qreal y : {0.0, h / 3, 2 * h / 3, h})
        p.drawLine(QPointF(0, y), QPointF(w, y));

    if (m_goal) {
        const GoalLine line = goalLine(m_scale, *m_goal, h);
        QPen dash(opaque(ClientProgressPalette::lower, 0.4), 1.5);
        dash.setCapStyle(Qt::FlatCap);
        p.setPen(dash);
        // Dashes of 6 px and gaps of 4, the last one cut at the right edge. The flat cap keeps
        // them from growing into the gaps.
        for (qreal x = 0; x < w; x += 10)
            p.drawLine(QPointF(x, line.drawnY), QPointF(std::min(x + 6, w), line.drawnY));
        const QFont font = [] {
            QFont f;
            f.setPixelSize(8);
            f.setWeight(QFont::Bold);
            return f;
        }();
        const QFontMetricsF fm(font);
        const qreal tw = fm.horizontalAdvance(line.label);
        p.setFont(font);
        p.setPen(ClientProgressPalette::lower);
        // The label ends 2 px from the right edge and sits 2 px above the drawn line.
        p.drawText(QRectF(w - 2 - tw - 1, line.drawnY - 2 - fm.height(), tw + 1, fm.height()),
                   Qt::AlignRight | Qt::AlignBottom, line.label);
    }

    const QList<QPointF> pts = points(size);
    if (pts.size() >= 2) {
        // The fill goes down first so the line and dots stay crisp above it.
        verticalGradientFill(p, smoothFillPath(pts, h), trendColor(), 0.25, h);
        if (!m_goal) {
            QPen pen(AppColors::primary, 3);
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawPath(smoothPath(pts));
        } else {
            // Each segment is its own path because its colour comes from the mean distance of its
            // two ends. The control points must match cubicTo(), or the line would leave the edge
            // of the fill; the round caps cover the joints.
            for (int i = 0; i + 1 < pts.size(); ++i) {
                const qreal d = (normalisedDistance(m_values[i]) + normalisedDistance(m_values[i + 1])) / 2;
                QPen pen(goalClosenessColor(d), 3);
                pen.setCapStyle(Qt::RoundCap);
                p.setPen(pen);
                p.setBrush(Qt::NoBrush);
                QPainterPath seg(pts[i]);
                const qreal m = (pts[i].x() + pts[i + 1].x()) / 2;
                seg.cubicTo(QPointF(m, pts[i].y()), QPointF(m, pts[i + 1].y()), pts[i + 1]);
                p.drawPath(seg);
            }
        }
        // The last point is left out here and gets a larger marker: halo, disc and white centre,
        // painted from the outside in.
        for (int i = 0; i + 1 < pts.size(); ++i)
            disc(p, pts[i], 3, opaque(pointColor(i), 0.6));
        const int last = int(pts.size()) - 1;
        const QColor lc = pointColor(last);
        disc(p, pts[last], 8, opaque(lc, 0.15));
        disc(p, pts[last], 5, lc);
        disc(p, pts[last], 2.5, Qt::white);
    } else {
        // A lone value is its own farthest distance, so normalisedDistance could only say 0 or 1.
        // The scale's span is used instead: 80 with goal 75 has span 10, giving t = 1 - 0.5,
        // halfway between the two colours. Distances beyond the span count as 1. paintPointer
        // repeats this formula so the tooltip matches.
        const QColor c = m_goal ? lerpColor(ClientProgressPalette::falling, ClientProgressPalette::lower,
                                            1 - std::min(1.0, std::abs(m_values[0] - *m_goal) / m_scale.span))
                                : AppColors::primary;
        p.setPen(QPen(opaque(c, 0.2), 1.5));
        p.drawLine(QPointF(0, pts[0].y()), QPointF(w, pts[0].y()));
        disc(p, pts[0], 6, c);
        disc(p, pts[0], 3, Qt::white);
    }
    p.restore();
}

void WeightChartPainter::paintPointer(QPainter& p, const QSizeF& size) const
{
    if (m_values.isEmpty() || !m_pointer)
        return;
    const QList<QPointF> pts = points(size);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // With one value the tooltip shows wherever the pointer is, with no guide line or caption.
    if (pts.size() == 1) {
        const QColor c = m_goal ? lerpColor(ClientProgressPalette::falling, ClientProgressPalette::lower,
                                            1 - std::min(1.0, std::abs(m_values[0] - *m_goal) / m_scale.span))
                                : AppColors::primary;
        drawTooltip(p, size, pts[0], QString::number(m_values[0], 'f', 1) + QStringLiteral(" kg"), c);
        p.restore();
        return;
    }
    const int k = findNearestPointIndex(pts, m_pointer->x());
    const QColor c = m_goal ? pointColor(k) : QColor(Qt::white);
    p.setPen(QPen(opaque(c, 0.2), 1));
    p.drawLine(QPointF(pts[k].x(), 0), QPointF(pts[k].x(), size.height()));
    disc(p, pts[k], 6, opaque(c, 0.3));
    QString text = QString::number(m_values[k], 'f', 1) + QStringLiteral(" kg");
    // The caption list may be shorter than the values, hence the bounds check. The caption becomes
    // a second line, which textBlockSize allows for.
    if (k < m_captions.size() && !m_captions[k].isEmpty())
        text += QLatin1Char('\n') + m_captions[k];
    drawTooltip(p, size, pts[k], text, c);
    p.restore();
}

// ---- strength overview

StrengthChartPainter::StrengthChartPainter(const QJsonObject& categories, std::optional<QPointF> pointer,
                                           const QStringList& order)
    : ProgressChartPainter(pointer)
    , m_series(strengthSeries(categories, order))
    , m_scale(strengthScale(m_series))
{
}

// Also true when there are no series at all. Once it is false, at least one series has two values,
// which paintPointer relies on.
bool StrengthChartPainter::insufficient() const
{
    return std::none_of(m_series.begin(), m_series.end(),
                        [](const StrengthSeries& s) { return s.values.size() > 1; });
}

QList<QPointF> StrengthChartPainter::seriesPoints(const StrengthSeries& s, const QSizeF& size) const
{
    QList<QPointF> pts;
    const int m = int(s.values.size());
    // Each series spans the full width by its own count, so index 1 lies at half the width for
    // three values but at a quarter for five.
    for (int i = 0; i < m; ++i)
        pts.append(QPointF(m > 1 ? size.width() * i / (m - 1) : 0, m_scale.y(s.values[i], size.height())));
    return pts;
}

void StrengthChartPainter::paintBase(QPainter& p, const QSizeF& size) const
{
    const qreal w = size.width();
    const qreal h = size.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (insufficient()) {
        QFont f;
        f.setPixelSize(12);
        p.setFont(f);
        p.setPen(ClientProgressPalette::insufficient);
        p.drawText(QRectF(0, 0, w, h), Qt::AlignCenter, QStringLiteral("Dati insufficienti"));
        p.restore();
        return;
    }
    QFont small;
    small.setPixelSize(8);
    const QFontMetricsF fm(small);
    p.setFont(small);
    const QStringList labels = strengthGridLabels(m_scale);
    // Five lines at quarter heights; only the inner three carry text, and labels[i - 1] matches
    // the heights used by strengthGridLabels.
    for (int i = 0; i <= 4; ++i) {
        const qreal y = h * i / 4;
        p.setPen(QPen(AppColors::white(0.06), 1));
        p.drawLine(QPointF(0, y), QPointF(w, y));
        if (i >= 1 && i <= 3) {
            p.setPen(AppColors::white(0.25));
            // Drawing at a point places the text's baseline there, so the descent is subtracted to
            // keep the glyphs 1 px above the line.
            p.drawText(QPointF(2, y - 1 - fm.descent()), labels[i - 1]);
        }
    }
    // The scale includes 0, so this line falls inside the chart.
    const qreal y0 = m_scale.y(0, h);
    p.setPen(QPen(AppColors::white(0.2), 1));
    p.drawLine(QPointF(0, y0), QPointF(w, y0));
    QFont zero = small;
    zero.setWeight(QFont::DemiBold);
    p.setFont(zero);
    p.setPen(AppColors::white(0.35));
    p.drawText(QPointF(2, y0 - 1 - fm.descent()), QStringLiteral("0%"));

    for (const StrengthSeries& s : m_series) {
        if (s.values.size() < 2)
            continue;
        const QList<QPointF> pts = seriesPoints(s, size);
        // Filled to the zero line rather than the bottom, so losses shade the area between the
        // curve and zero from below.
        verticalGradientFill(p, smoothFillPath(pts, y0), s.color, 0.2, h);
        QPen pen(s.color, 2.5);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // The discs of the previous series left a solid brush, which would fill this open curve.
        p.setBrush(Qt::NoBrush);
        p.drawPath(smoothPath(pts));
        for (int i = 0; i + 1 < pts.size(); ++i)
            disc(p, pts[i], 2.5, opaque(s.color, 0.4));
        disc(p, pts.last(), 7, opaque(s.color, 0.12));
        disc(p, pts.last(), 4, s.color);
        disc(p, pts.last(), 2, Qt::white);
    }
    p.restore();
}

void StrengthChartPainter::paintPointer(QPainter& p, const QSizeF& size) const
{
    if (!m_pointer || insufficient())
        return;
    // insufficient() was false, so the loop finds a series and first is not null. Its points
    // decide the index k and the guide line for the whole tooltip.
    const StrengthSeries* first = nullptr;
    for (const StrengthSeries& s : m_series)
        if (s.values.size() >= 2) {
            first = &s;
            break;
        }
    const QList<QPointF> firstPts = seriesPoints(*first, size);
    const int k = findNearestPointIndex(firstPts, m_pointer->x());
    const qreal gx = firstPts[k].x();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::white(0.25), 1));
    p.drawLine(QPointF(gx, 0), QPointF(gx, size.height()));
    QList<TooltipRow> rows;
    std::optional<qreal> anchorY;
    for (const StrengthSeries& s : m_series) {
        // Series with no value at index k are left out of the tooltip.
        if (s.values.size() < 2 || k >= s.values.size())
            continue;
        const QPointF pt = seriesPoints(s, size)[k];
        rows.append({s.color, s.name + QStringLiteral(": ") + signedOneDecimal(s.values[k]) + QLatin1Char('%')});
        disc(p, pt, 5, opaque(s.color, 0.3));
        disc(p, pt, 3.5, s.color);
        // The smallest y is the highest point on screen; anchoring there places the tooltip above
        // the topmost marker when there is room.
        if (!anchorY || pt.y() < *anchorY)
            anchorY = pt.y();
    }
    const QString caption = first->captions.value(k);
    // The caption takes the first row, with a transparent marker so no dot shows beside it.
    if (!caption.isEmpty())
        rows.prepend({QColor(Qt::transparent), caption});
    if (!rows.isEmpty())
        drawMultiTooltip(p, size, QPointF(gx, anchorY.value_or(0)), rows);
    p.restore();
}

// ---- mini line

MiniLineChartPainter::MiniLineChartPainter(QList<qreal> values, QColor color, QStringList captions,
                                           std::optional<QPointF> pointer)
    : ProgressChartPainter(pointer)
    , m_values(std::move(values))
    , m_color(std::move(color))
    , m_captions(std::move(captions))
    , m_scale(miniScale(m_values))
{
}

QList<QPointF> MiniLineChartPainter::points(const QSizeF& size) const
{
    QList<QPointF> pts;
    const int n = int(m_values.size());
    // The max keeps a single value from dividing by zero and puts it at x = 0.
    for (int i = 0; i < n; ++i)
        pts.append(QPointF(size.width() * i / std::max(1, n - 1), m_scale.y(m_values[i], size.height())));
    return pts;
}

void MiniLineChartPainter::paintBase(QPainter& p, const QSizeF& size) const
{
    if (m_values.size() < 2)
        return;
    const qreal h = size.height();
    // The zero line is both the drawn reference and the baseline of the fill, so it is computed
    // once and used for both.
    const qreal y0 = m_scale.y(0, h);
    const QList<QPointF> pts = points(size);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::white(0.08), 1));
    p.drawLine(QPointF(0, y0), QPointF(size.width(), y0));
    verticalGradientFill(p, smoothFillPath(pts, y0), m_color, 0.25, h);
    QPen pen(m_color, 2.5);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(smoothPath(pts));
    for (int i = 0; i + 1 < pts.size(); ++i)
        disc(p, pts[i], 2, opaque(m_color, 0.4));
    disc(p, pts.last(), 6, opaque(m_color, 0.12));
    disc(p, pts.last(), 3.5, m_color);
    disc(p, pts.last(), 1.5, Qt::white);
    p.restore();
}

void MiniLineChartPainter::paintPointer(QPainter& p, const QSizeF& size) const
{
    // Matches the limit in paintBase, so no marker appears where no line was drawn; it also
    // guarantees that index k is valid.
    if (m_values.size() < 2 || !m_pointer)
        return;
    const QList<QPointF> pts = points(size);
    const int k = findNearestPointIndex(pts, m_pointer->x());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::white(0.15), 1));
    p.drawLine(QPointF(pts[k].x(), 0), QPointF(pts[k].x(), size.height()));
    disc(p, pts[k], 5, opaque(m_color, 0.3));
    disc(p, pts[k], 3.5, m_color);
    disc(p, pts[k], 1.5, Qt::white);
    QString text = signedOneDecimal(m_values[k]) + QLatin1Char('%');
    // value() gives an empty string when there is no caption for k, leaving the figure alone.
    // Otherwise both share one line, such as "May: +3.5%".
    const QString caption = m_captions.value(k);
    if (!caption.isEmpty())
        text = caption + QStringLiteral(": ") + text;
    drawTooltip(p, size, pts[k], text, Qt::white);
    p.restore();
}
