/*
 * Draws the monthly revenue trend and answers which month lies under the pointer. setRecords turns
 * the records into m_totals, a list parallel to m_records, and the axis, the points, the badge and
 * the tooltip are worked out from these two on demand. A mouse move or press goes through pickAt
 * to setPicked, which stores an index and asks for a repaint; paintEvent then draws back to front,
 * from the header and grid to the tooltip. pointAt serves both drawing and picking, so the pointer
 * finds a dot where it was painted. The free functions for label, change text and smooth path hold
 * no state.
 */
#include "workspaces/owner/dashboard/owner_revenue_chart.h"

#include "core/theme/owner_palette.h"
#include "core/theme/theme.h"
#include "core/utils/money_format.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

const char* const kRevenueShortMonths[] = {"Gen", "Feb", "Mar", "Apr", "Mag", "Giu",
                                           "Lug", "Ago", "Set", "Ott", "Nov", "Dic"};

} // namespace

QString ownerRevenueChartLabel(const QVariantMap& record)
{
    // A month that is present and not null wins even when its text is unusable; year_month is not
    // tried after it, and the result is then the record's own label.
    QString text;
    if (record.contains(QStringLiteral("month")) && !record.value(QStringLiteral("month")).isNull())
        text = record.value(QStringLiteral("month")).toString();
    else
        text = record.value(QStringLiteral("year_month")).toString();
    // Characters 5 and 6 hold the month: "2024-03" gives "03", so 3, so "Mar". A shorter text, a
    // non-number or a month outside 1 to 12 falls through to the label.
    if (text.size() >= 7) {
        bool ok = false;
        const int month = text.mid(5, 2).toInt(&ok);
        if (ok && month >= 1 && month <= 12)
            return QString::fromLatin1(kRevenueShortMonths[month - 1]);
    }
    return record.value(QStringLiteral("label")).toString();
}

QString ownerRevenueChangeText(double percent)
{
    if (!std::isfinite(percent))
        return QStringLiteral("+0%");
    // The magnitude is rounded apart from the sign, halves going up: 12.4 gives "+12%" and -7.5
    // gives "-8%".
    const long long whole = std::llround(std::abs(percent));
    return (percent >= 0 ? QStringLiteral("+") : QStringLiteral("-")) + QString::number(whole) + QLatin1Char('%');
}

QPainterPath ownerRevenueSmoothPath(const QList<QPointF>& points, qreal smoothness)
{
    QPainterPath path;
    if (points.isEmpty())
        return path;
    path.moveTo(points.first());
    const qsizetype n = points.size();
    // The neighbours are clamped to the list, so an end point counts as its own neighbour and gets
    // a shorter tangent. With x at 0, 100 and 200 and smoothness 0.32, the middle tangent is 64
    // wide and the outer ones 32.
    auto tangent = [&](qsizetype i) {
        const QPointF prev = points[std::max<qsizetype>(i - 1, 0)];
        const QPointF next = points[std::min<qsizetype>(i + 1, n - 1)];
        QPointF t = (next - prev) * smoothness;
        // A peak or a valley keeps a flat tangent.
        if (i > 0 && i < n - 1 && (points[i].y() - prev.y()) * (next.y() - points[i].y()) <= 0)
            t.setY(0);
        return t;
    };
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const QPointF a = points[i];
        const QPointF b = points[i + 1];
        QPointF c1 = a + tangent(i);
        QPointF c2 = b - tangent(i + 1);
        // A cubic stays inside the hull of its control points, so clamping their heights holds the
        // curve between a and b. For heights 0, 10 and 100 the middle tangent is 32 high, which
        // would put the first segment's c2 at 10 - 32 = -22; it becomes 0.
        const qreal lo = std::min(a.y(), b.y());
        const qreal hi = std::max(a.y(), b.y());
        c1.setY(std::clamp(c1.y(), lo, hi));
        c2.setY(std::clamp(c2.y(), lo, hi));
        path.cubicTo(c1, c2, b);
    }
    return path;
}

OwnerRevenueTrendChart::OwnerRevenueTrendChart(QList<QVariantMap> records, QWidget* parent)
    : QWidget(parent)
    , m_records(std::move(records))
{
    setObjectName(QStringLiteral("ownerRevenueTrendChart"));
    // Without tracking, Qt sends move events only while a button is held, and hovering would pick
    // nothing.
    setMouseTracking(true);
    // The initialiser list stores just the records; this call derives m_totals, which drawing and
    // picking read.
    setRecords(m_records);
}

void OwnerRevenueTrendChart::setRecords(QList<QVariantMap> records)
{
    m_records = std::move(records);
    m_totals.clear();
    for (const QVariantMap& r : m_records) {
        // A missing total reads as 0 and a non-finite one is replaced by 0, since one such value
        // would spoil the maximum that scales the axis.
        const double t = r.value(QStringLiteral("total")).toDouble();
        m_totals << (std::isfinite(t) ? t : 0.0);
    }
    if (m_picked && *m_picked >= m_records.size())
        m_picked.reset();
    update();
}

QString OwnerRevenueTrendChart::headerText() const
{
    return QStringLiteral("Ricavi ultimi %1 mesi").arg(m_records.size());
}

std::optional<QString> OwnerRevenueTrendChart::badgeText() const
{
    const qsizetype n = m_totals.size();
    // The change needs a positive base to divide by. With 200 followed by 250 the badge is (250 -
    // 200) / 200 * 100, so "+25%".
    if (n < 2 || !(m_totals[n - 2] > 0))
        return std::nullopt;
    return ownerRevenueChangeText((m_totals[n - 1] - m_totals[n - 2]) / m_totals[n - 2] * 100.0);
}

bool OwnerRevenueTrendChart::badgeRising() const
{
    const qsizetype n = m_totals.size();
    // An unchanged total counts as rising, in step with the "+" that ownerRevenueChangeText gives
    // to 0.
    return n < 2 || m_totals[n - 1] >= m_totals[n - 2];
}

double OwnerRevenueTrendChart::axisTop() const
{
    const double top = m_totals.isEmpty() ? 0.0 : *std::max_element(m_totals.cbegin(), m_totals.cend());
    // A fifth of headroom keeps the highest point below the top edge: a maximum of 1000 gives an
    // axis of 1200. The result is above 0 even when no total is, because pointAt divides by it.
    return top > 0 ? top * 1.2 : 100.0;
}

QString OwnerRevenueTrendChart::titleAt(int index) const
{
    const int n = int(m_records.size());
    if (index < 0 || index >= n)
        return {};
    // From 7 records on, odd positions lose their title to save width, but the last month keeps
    // its own: 12 records show 0, 2, 4, 6, 8, 10 and 11.
    if (n >= 7 && index % 2 == 1 && index != n - 1)
        return {};
    return ownerRevenueChartLabel(m_records[index]);
}

QRectF OwnerRevenueTrendChart::plotRect() const
{
    // Room left and right for the dots and the first and last titles.
    return QRectF(16, kHeaderHeight + 8, std::max(0, width() - 32), kChartHeight - kTitleHeight);
}

QPointF OwnerRevenueTrendChart::pointAt(int index) const
{
    const QRectF plot = plotRect();
    const int n = int(m_totals.size());
    // A single record sits in the centre, which also avoids dividing by n - 1 = 0. At a width of
    // 360 the plot spans 16 to 344, so 5 records stand 82 apart.
    const qreal x = n > 1 ? plot.left() + plot.width() * index / (n - 1) : plot.center().x();
    const qreal y = plot.bottom() - plot.height() * (m_totals.value(index) / axisTop());
    return {x, y};
}

std::optional<int> OwnerRevenueTrendChart::pickAt(qreal x) const
{
    std::optional<int> best;
    qreal bestDistance = kPickRadius;
    for (int i = 0; i < int(m_totals.size()); ++i) {
        const qreal d = std::abs(pointAt(i).x() - x);
        // The best distance starts at the radius, so a point exactly 10 px away still counts, and
        // on a tie the later month wins.
        if (d <= bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

void OwnerRevenueTrendChart::setPicked(std::optional<int> index)
{
    // An index outside the list clears the pick. Together with the check in setRecords this keeps
    // m_picked valid for both lists, which tooltipText and paintEvent index without checking.
    if (index && (*index < 0 || *index >= int(m_totals.size())))
        index.reset();
    // Mouse moves arrive in quick succession; staying on the same point costs no repaint.
    if (index == m_picked)
        return;
    m_picked = index;
    update();
}

QString OwnerRevenueTrendChart::tooltipText() const
{
    if (!m_picked)
        return {};
    return ownerRevenueChartLabel(m_records[*m_picked]) + QStringLiteral("  ")
           + formatMoney(m_totals[*m_picked], MoneyStyle::euroPointWhole);
}

QSize OwnerRevenueTrendChart::sizeHint() const
{
    return {360, kHeaderHeight + 8 + kChartHeight};
}

QSize OwnerRevenueTrendChart::minimumSizeHint() const
{
    return {160, kHeaderHeight + 8 + kChartHeight};
}

void OwnerRevenueTrendChart::mouseMoveEvent(QMouseEvent* e)
{
    setPicked(pickAt(e->position().x()));
}

void OwnerRevenueTrendChart::mousePressEvent(QMouseEvent* e)
{
    setPicked(pickAt(e->position().x()));
    // QWidget's own handler ignores the press, and that is what lets Qt pass it on to the parent.
    QWidget::mousePressEvent(e); // the card behind opens the history
}

void OwnerRevenueTrendChart::leaveEvent(QEvent*)
{
    setPicked(std::nullopt);
}

void OwnerRevenueTrendChart::paintEvent(QPaintEvent*)
{
    // The area path below takes the first and last point, which an empty list does not have.
    if (m_records.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    // Header and badge.
    QFont header = font();
    header.setPixelSize(14);
    header.setBold(true);
    p.setFont(header);
    p.setPen(AppColors::white(1.0));
    p.drawText(QRectF(0, 0, width(), kHeaderHeight), Qt::AlignLeft | Qt::AlignVCenter, headerText());
    if (const std::optional<QString> badge = badgeText()) {
        const QColor c = badgeRising() ? AppColors::primary : OwnerPalette::chartFall;
        p.setPen(c);
        p.drawText(QRectF(0, 0, width(), kHeaderHeight), Qt::AlignRight | Qt::AlignVCenter,
                   (badgeRising() ? QStringLiteral("↗ ") : QStringLiteral("↘ ")) + *badge);
    }

    const QRectF plot = plotRect();
    p.setPen(QPen(AppColors::white(0.05), 1));
    // Four lines at thirds of the plot height; they mark proportions and are not tied to round
    // amounts.
    for (int k = 0; k <= 3; ++k) {
        const qreal y = plot.bottom() - plot.height() * k / 3.0;
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }

    QList<QPointF> points;
    for (int i = 0; i < int(m_totals.size()); ++i)
        points << pointAt(i);
    const QPainterPath line = ownerRevenueSmoothPath(points);

    // The curve is reused as the upper edge, then taken down to the baseline under the last point
    // and back under the first, so fill and line cannot drift apart.
    QPainterPath area = line;
    area.lineTo(points.last().x(), plot.bottom());
    area.lineTo(points.first().x(), plot.bottom());
    area.closeSubpath();
    QLinearGradient fill(0, plot.top(), 0, plot.bottom());
    fill.setColorAt(0.0, AppColors::withOpacity(AppColors::primary, 0.30));
    fill.setColorAt(0.7, AppColors::withOpacity(AppColors::primary, 0.04));
    fill.setColorAt(1.0, AppColors::withOpacity(AppColors::primary, 0.0));
    p.fillPath(area, fill);

    QLinearGradient stroke(plot.left(), 0, plot.right(), 0);
    stroke.setColorAt(0.0, OwnerPalette::rise);
    stroke.setColorAt(1.0, OwnerPalette::latest);
    p.strokePath(line, QPen(QBrush(stroke), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));

    for (int i = 0; i < int(points.size()); ++i) {
        const bool last = i == int(points.size()) - 1;
        p.setPen(last ? QPen(OwnerPalette::dotRing, 2) : Qt::NoPen);
        p.setBrush(last ? OwnerPalette::latest : OwnerPalette::rise);
        const qreal r = last ? 4.5 : 2.5;
        p.drawEllipse(points[i], r, r);
    }

    QFont small = font();
    small.setPixelSize(10);
    p.setFont(small);
    p.setPen(AppColors::textSecondary);
    for (int i = 0; i < int(points.size()); ++i) {
        const QString t = titleAt(i);
        if (!t.isEmpty())
            p.drawText(QRectF(points[i].x() - 24, plot.bottom() + 6, 48, kTitleHeight - 6),
                       Qt::AlignHCenter | Qt::AlignTop, t);
    }

    // Drawn last so that the marker and tooltip lie over the line, dots and titles.
    if (m_picked) {
        const QPointF pt = points[*m_picked];
        QPen dash(AppColors::withOpacity(AppColors::primary, 0.4), 1);
        dash.setDashPattern({4, 4});
        p.setPen(dash);
        p.drawLine(QPointF(pt.x(), plot.top()), QPointF(pt.x(), plot.bottom()));
        p.setPen(QPen(AppColors::white(1.0), 2));
        p.setBrush(AppColors::primary);
        p.drawEllipse(pt, 5, 5);
        QFont bold = font();
        bold.setPixelSize(11);
        bold.setBold(true);
        p.setFont(bold);
        const QString text = tooltipText();
        // The box takes the text plus 16 of padding, up to 120 wide; its lower edge is 16 above
        // the point, clear of the marker of radius 5.
        const qreal w = std::min<qreal>(120, QFontMetricsF(bold).horizontalAdvance(text) + 16);
        const QRectF box(pt.x() - w / 2, pt.y() - 16 - 24, w, 24);
        p.setPen(Qt::NoPen);
        p.setBrush(OwnerPalette::tooltip);
        p.drawRoundedRect(box, 8, 8);
        p.setPen(AppColors::white(1.0));
        p.drawText(box, Qt::AlignCenter, text);
    }
}
