/*
 * Supplies the owner shell's branch table, its icon painter and the two widgets of the bottom bar.
 * The bar's constructor walks the table and makes one item per row, giving each a callback that
 * carries the row's index, so a tap goes from the item's mouse release to the function handed to
 * the bar. Selection is fixed at construction, so marking another branch as current takes a new
 * bar. Both widgets paint themselves, and the items draw their icons through the shared painter.
 */
#include "workspaces/owner/shell/owner_nav_items.h"

#include "core/theme/owner_palette.h"
#include "core/theme/theme.h"
#include "kit/icons/iconsax_icon.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

const QList<OwnerBranch>& ownerBranches()
{
    // Built on the first call and then shared by reference. A row's position is the index the bar
    // compares with currentIndex and passes to onTap, so reordering rows changes what callers
    // receive.
    static const QList<OwnerBranch> branches = {
        {QStringLiteral("/owner"), QStringLiteral("Dashboard"), QStringLiteral("home")},
        {QStringLiteral("/owner/crm"), QStringLiteral("CRM"), QStringLiteral("chart")},
        {QStringLiteral("/owner/facilities"), QStringLiteral("Strutture"), QStringLiteral("place")},
        {QStringLiteral("/owner/community"), QStringLiteral("Community"), QStringLiteral("ai-ac")},
        {QStringLiteral("/owner/profile"), QStringLiteral("Profilo"), QStringLiteral("profile")},
    };
    return branches;
}

void paintOwnerShellIcon(QPainter& p, const QRectF& box, const QString& glyph, const QColor& colour)
{
    if (IconsaxIcon::hasGlyphs(glyph)) {
        IconsaxIcon::paint(p, box.topLeft(), glyph, box.width(), colour);
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The drawings use a 24-unit grid scaled to the box: in the bar's 28 px box u is about 1.17
    // and the pen about 2.33 px wide.
    const qreal u = box.width() / 24.0;
    QPen pen(colour, 2 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (glyph == QLatin1String("place")) {
        // A map pin with its hole.
        QPainterPath pin;
        const QPointF c(box.center().x(), box.top() + 10 * u);
        pin.moveTo(c.x(), box.top() + 22 * u);
        pin.cubicTo(c.x() - 4 * u, box.top() + 17 * u, c.x() - 7 * u, box.top() + 13.5 * u, c.x() - 7 * u,
                    c.y());
        // Starts at the circle's left end and sweeps clockwise over the top to its right end; a
        // sweep of +180 would go round the bottom instead.
        pin.arcTo(QRectF(c.x() - 7 * u, c.y() - 7 * u, 14 * u, 14 * u), 180, -180);
        pin.cubicTo(c.x() + 7 * u, box.top() + 13.5 * u, c.x() + 4 * u, box.top() + 17 * u, c.x(),
                    box.top() + 22 * u);
        p.drawPath(pin);
        p.drawEllipse(c, 2.5 * u, 2.5 * u);
    } else if (glyph == QLatin1String("logout")) {
        QPainterPath door;
        door.moveTo(box.left() + 10 * u, box.top() + 4 * u);
        door.lineTo(box.left() + 5 * u, box.top() + 4 * u);
        door.lineTo(box.left() + 5 * u, box.top() + 20 * u);
        door.lineTo(box.left() + 10 * u, box.top() + 20 * u);
        p.drawPath(door);
        const qreal y = box.center().y();
        p.drawLine(QPointF(box.left() + 10 * u, y), QPointF(box.left() + 20 * u, y));
        p.drawLine(QPointF(box.left() + 16 * u, y - 4 * u), QPointF(box.left() + 20 * u, y));
        p.drawLine(QPointF(box.left() + 16 * u, y + 4 * u), QPointF(box.left() + 20 * u, y));
    } else {
        IconsaxIcon::reportUnknown(glyph);
    }
    p.restore();
}

// OwnerNavItem

OwnerNavItem::OwnerNavItem(const QString& glyph, const QString& label, bool selected,
                           std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_glyph(glyph)
    , m_label(label)
    , m_selected(selected)
    , m_onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(56);
}

bool OwnerNavItem::isCompact() const
{
    const QWidget* w = window();
    return w && w->width() < 380;
}

QSize OwnerNavItem::sizeHint() const
{
    return QSize(isCompact() ? 56 : 64, 56);
}

void OwnerNavItem::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = m_selected ? AppColors::primary : AppColors::white(0.45);
    // Centres the icon: in an item 64 wide it starts at x 18. It ends at y 30, 4 px above the
    // label's band.
    paintOwnerShellIcon(p, QRectF((width() - 28) / 2.0, 2, 28, 28), m_glyph, c);
    const QFont font = AppTheme::font(isCompact() ? 9 : 11, m_selected ? 600 : 400);
    p.setFont(font);
    p.setPen(c);
    p.drawText(QRectF(0, 34, width(), 16), Qt::AlignCenter,
               QFontMetrics(font).elidedText(m_label, Qt::ElideRight, width()));
}

// Qt sends the release to the widget that took the press even when the pointer has left it, so the
// rect test cancels a tap dragged off the item.
void OwnerNavItem::mouseReleaseEvent(QMouseEvent* e)
{
    // The whole item takes the tap, empty parts included.
    if (m_onTap && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        m_onTap();
}

// OwnerMobileBottomNav

OwnerMobileBottomNav::OwnerMobileBottomNav(int currentIndex, std::function<void(int)> onTap, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ownerBottomNav"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(0);
    const QList<OwnerBranch>& branches = ownerBranches();
    row->addStretch(1);
    for (int i = 0; i < branches.size(); ++i) {
        auto* item = new OwnerNavItem(branches[i].glyph, branches[i].label, i == currentIndex,
                                      [onTap, i] { if (onTap) onTap(i); }, this);
        // The stretches before, between and after the items share what is left. In a bar 390 wide,
        // 16 go to the margins and 5 x 64 = 320 to the items, so six stretches get 9 each.
        item->setFixedWidth(item->sizeHint().width());
        m_items << item;
        row->addWidget(item);
        row->addStretch(1);
    }
}

void OwnerMobileBottomNav::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so the 1 px border runs along pixel centres and stays inside the
    // widget.
    const QRectF bar = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The shadow under the bar, then the frosted fill, its border and the light top line.
    for (int i = 4; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::black(0.45 / (i * 3)));
        p.drawRoundedRect(bar.translated(0, 3.5 * i).adjusted(-i, 0, i, 0), 22 + i, 22 + i);
    }
    p.setPen(QPen(AppColors::white(0.22), 1));
    p.setBrush(AppColors::withOpacity(OwnerPalette::sidebar, 0.92));
    p.drawRoundedRect(bar, 22, 22);
    p.setPen(QPen(AppColors::white(0.35), 1));
    p.drawLine(QPointF(bar.left() + 22, bar.top() + 1), QPointF(bar.right() - 22, bar.top() + 1));
}
