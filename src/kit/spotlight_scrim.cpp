/*
 * Paints a dark layer with rounded clear holes, finds where a widget stands relative to such a
 * layer, and keeps chosen siblings on top. The rectangles from spotlightMeasure are in the
 * coordinates of the layer it is given, which is what setHoles expects. SpotlightScrim stores them
 * and its paintEvent hands them to paintSpotlightScrim.
 */
#include "kit/spotlight_scrim.h"

#include "core/theme/theme.h"

#include <QPainter>
#include <QPainterPath>

void paintSpotlightScrim(QPainter& painter, const QRectF& area, const QList<QRectF>& holes,
                         const SpotlightScrimStyle& style)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath dim;
    dim.addRect(area);
    QPainterPath cut;
    for (const QRectF& r : holes)
        cut.addRoundedRect(r.adjusted(-6, -6, 6, 6), style.radius, style.radius);
    // Merging the holes first matters when they overlap: under the path's default odd-even rule
    // the shared part would count as outside the cut and stay dim.
    if (!holes.isEmpty())
        dim = dim.subtracted(cut.simplified());
    painter.fillPath(dim, AppColors::black(0.72));
    if (!holes.isEmpty() && style.outline.isValid()) {
        painter.setPen(QPen(style.outline, style.outlineWidth));
        painter.setBrush(Qt::NoBrush);
        for (const QRectF& r : holes)
            painter.drawRoundedRect(r.adjusted(-6, -6, 6, 6), style.radius, style.radius);
    }
    painter.restore();
}

std::optional<QRectF> spotlightMeasure(const QWidget* target, const QWidget* over, const QWidget** branch)
{
    if (branch)
        *branch = nullptr;
    if (!target || !over || !target->isVisible() || target->width() <= 0 || target->height() <= 0 ||
        over->width() <= 0 || over->height() <= 0)
        return std::nullopt;
    // Both origins in their window's coordinates, each by one walk up the parents.
    const QWidget* layer = over->parentWidget();
    // Window positions are left out of both sums, so their difference is the offset in the layer.
    // A target at (10, 5) in a panel at (100, 50) sums to (110, 55); with the layer at (0, 20) the
    // result starts at (110, 35).
    QPoint t;
    const QWidget* tw = target;
    for (; !tw->isWindow() && tw->parentWidget(); tw = tw->parentWidget()) {
        t += tw->pos();
        if (branch && tw->parentWidget() == layer)
            *branch = tw;
    }
    QPoint o;
    const QWidget* ow = over;
    for (; !ow->isWindow() && ow->parentWidget(); ow = ow->parentWidget())
        o += ow->pos();
    // Different top widgets share no origin, so the two sums cannot be compared.
    if (tw != ow)
        return std::nullopt;
    return QRectF(QPointF(t - o), QSizeF(target->size()));
}

SpotlightScrim::SpotlightScrim(SpotlightScrimStyle style, QWidget* parent)
    : QWidget(parent)
    , m_style(std::move(style))
{
    setObjectName(QStringLiteral("spotlightScrim"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

bool SpotlightScrim::setHoles(const QList<QRectF>& holes)
{
    if (holes == m_holes)
        return false;
    m_holes = holes;
    update();
    return true;
}

void SpotlightScrim::paintEvent(QPaintEvent*)
{
    ++m_paints;
    QPainter p(this);
    paintSpotlightScrim(p, QRectF(rect()), m_holes, m_style);
}

void spotlightKeepOnTop(std::initializer_list<QWidget*> bottomUp)
{
    if (bottomUp.size() == 0 || !*std::prev(bottomUp.end()) || !(*std::prev(bottomUp.end()))->parentWidget())
        return;
    // The parent's shown children from the top down must be these, the last one first.
    const QObjectList& children = (*std::prev(bottomUp.end()))->parentWidget()->children();
    auto expected = std::make_reverse_iterator(bottomUp.end());
    const auto end = std::make_reverse_iterator(bottomUp.begin());
    // Qt keeps children in stacking order with the topmost last, hence the reverse walk. Hidden
    // strangers are skipped, while a visible one in between ends the check.
    for (auto it = children.crbegin(); it != children.crend() && expected != end; ++it) {
        QObject* o = *it;
        if (!o->isWidgetType() || (o != *expected && static_cast<QWidget*>(o)->isHidden()))
            continue;
        if (o != *expected)
            break;
        ++expected;
    }
    if (expected == end)
        return;
    // Raising from the bottom up leaves the last widget topmost and the given order intact.
    for (QWidget* w : bottomUp)
        if (w)
            w->raise();
}
