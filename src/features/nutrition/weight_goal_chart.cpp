/*
 * Draws a straight line from the current weight to the target weight, over a gradient area, with
 * two ringed points, their values and two captions. The widget keeps only the weights and the
 * colour; paintEvent passes them to the static paint, which can serve another painter as well.
 * dietfig::chartGeometry supplies the positions and the flags that choose between nothing, a
 * dashed line alone and the full chart.
 */
#include "features/nutrition/weight_goal_chart.h"

#include "core/theme/theme.h"
#include "features/nutrition/diet_figures.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

QString weightChartKg(double kg)
{
    // QString::number ignores the locale, so the decimal mark is a point: 72.46 gives "72.5 kg".
    return QString::number(kg, 'f', 1) + QStringLiteral(" kg");
}

// Text with its top at y, starting at x (left) or ending at it (right).
void weightChartText(QPainter& p, const QString& text, double x, double y, bool alignRight,
                     const QFont& font, const QColor& colour)
{
    p.setFont(font);
    p.setPen(colour);
    const QFontMetricsF fm(font);
    const double w = fm.horizontalAdvance(text);
    const double left = alignRight ? x - w : x;
    // drawText places the baseline, so the ascent is added to make y the top of the text.
    p.drawText(QPointF(left, y + fm.ascent()), text);
}

} // namespace

WeightGoalChart::WeightGoalChart(double current, double target, QColor accent, QWidget* parent)
    : QWidget(parent)
    , m_current(current)
    , m_target(target)
    , m_accent(std::move(accent))
{
    setObjectName(QStringLiteral("weightGoalChart"));
    // The fixed vertical policy holds the height at the 160 of sizeHint while the width stretches.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void WeightGoalChart::setValues(double current, double target, const QColor& accent)
{
    // The comparison is exact, so a change too small for the one-decimal label still repaints.
    if (current == m_current && target == m_target && accent == m_accent)
        return;
    m_current = current;
    m_target = target;
    m_accent = accent;
    update();
}

void WeightGoalChart::paintEvent(QPaintEvent*)
{
    // Counts paints that really ran; Qt may merge several update() calls into one.
    ++m_repaints;
    QPainter p(this);
    p.setClipRect(rect());
    paint(p, size(), m_current, m_target, m_accent);
}

void WeightGoalChart::paint(QPainter& p, const QSizeF& size, double current, double target,
                            const QColor& accent)
{
    const dietfig::ChartGeometry g = dietfig::chartGeometry(size, current, target);
    if (g.drawsNothing)
        return;
    p.setRenderHint(QPainter::Antialiasing);
    if (g.flatDashedOnly) {
        p.setPen(QPen(AppColors::white(0.1), 1.5));
        for (const QLineF& dash : dietfig::dashedLine(g.today, g.goal))
            p.drawLine(dash);
        return;
    }
    QPainterPath area;
    area.moveTo(g.left, g.bottom);
    area.lineTo(g.today);
    area.lineTo(g.goal);
    area.lineTo(g.right, g.bottom);
    area.closeSubpath();
    // Both ends share one x, which makes the gradient purely vertical.
    QLinearGradient fill(QPointF((g.left + g.right) / 2, g.top), QPointF((g.left + g.right) / 2, g.bottom));
    fill.setColorAt(0, AppColors::withOpacity(accent, 0.28));
    fill.setColorAt(1, AppColors::withOpacity(accent, 0.0));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(area);

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(accent, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(g.today, g.goal);

    p.setPen(Qt::NoPen);
    // A disc of radius 2.5 over one of radius 5 leaves a ring 2.5 wide. Drawn after the line, it
    // also hides the line's ends.
    for (const QPointF& point : {g.today, g.goal}) {
        p.setBrush(accent);
        p.drawEllipse(point, 5, 5);
        p.setBrush(AppColors::menuSurface);
        p.drawEllipse(point, 2.5, 2.5);
    }

    const QFont valueFont = AppTheme::font(11, 800);
    const double labelH = QFontMetricsF(valueFont).height();
    // The text ends 6 above the point's centre, just clear of the disc of radius 5. The left value
    // grows rightwards and the right one leftwards, so both stay between the points' outer sides.
    weightChartText(p, weightChartKg(current), g.today.x(), g.today.y() - labelH - 6, false,
                    valueFont, AppColors::text);
    weightChartText(p, weightChartKg(target), g.goal.x(), g.goal.y() - labelH - 6, true,
                    valueFont, accent);
    const QFont captionFont = AppTheme::font(10, 600);
    weightChartText(p, QStringLiteral("Oggi"), g.left, g.bottom + 6, false, captionFont,
                    AppColors::captionGrey);
    weightChartText(p, QStringLiteral("Obiettivo"), g.right, g.bottom + 6, true, captionFont,
                    AppColors::captionGrey);
}
