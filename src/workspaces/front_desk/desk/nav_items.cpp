/*
 * Builds the phone layout's bottom bar and decides what a back press does. Each entry of the fixed
 * tab list becomes one NavItem, and a tap travels from the item through a callback that carries
 * the tab's position. Item widths depend on the width of the top-level window, so they are taken
 * again from sizeHint() on show, on reparenting, on paint and, through an event filter, when that
 * window resizes. The selection is set at construction and has no setter, so showing another tab
 * as current takes a new bar.
 */
#include "workspaces/front_desk/desk/nav_items.h"

#include "core/platform/provider_container.h"
#include "core/state/cache_providers.h"
#include "core/theme/theme.h"
#include "features/live/role_home_screen.h"
#include "kit/icons/iconsax_icon.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

// The order matters: a tab's position is the index handed to onTap, and handleStaffBack treats 0
// as the tab to return to.
const QList<StaffTab>& staffTabs()
{
    static const QList<StaffTab> tabs = {
        {QStringLiteral("Utenti"), DeskGlyph::people, QStringLiteral("contact")},
        {QStringLiteral("Documenti"), DeskGlyph::document, QStringLiteral("sticky-note")},
        {QStringLiteral("Impostazioni"), DeskGlyph::gear, QStringLiteral("setting")},
    };
    return tabs;
}

// NavItem

NavItem::NavItem(IconBuilder icon, const QString& label, bool selected, std::function<void()> onTap,
                 QWidget* parent)
    : QWidget(parent)
    , m_icon(std::move(icon))
    , m_label(label)
    , m_selected(selected)
    , m_onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(56);
}

bool NavItem::isCompact() const
{
    // The limit is exclusive: a window 379 wide is compact, one 380 wide is not.
    const QWidget* w = window();
    return w && w->width() < 380;
}

QSize NavItem::sizeHint() const
{
    // Measured at weight 600 even when the label is drawn at 500, so selection does not change the
    // width. A label 70 wide in a normal window gives max(64, 76) = 76.
    const QFontMetrics fm(AppTheme::font(isCompact() ? 9 : 11, 600));
    return QSize(std::max(itemWidth(), fm.horizontalAdvance(m_label) + 6), 56);
}

bool NavItem::event(QEvent* e)
{
    // The window's width decides the size: follow its resizes.
    if (e->type() == QEvent::Show || e->type() == QEvent::ParentChange)
        setFixedWidth(sizeHint().width());
    return QWidget::event(e);
}

void NavItem::paintEvent(QPaintEvent*)
{
    // Resizes only on a difference, so repainting settles once the width matches the hint.
    if (width() != sizeHint().width())
        setFixedWidth(sizeHint().width());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = m_selected ? AppColors::primary : AppColors::white(0.45);
    const qreal iconSize = 22;
    if (m_icon)
        m_icon(p, QRectF((width() - iconSize) / 2, 8, iconSize, iconSize), c);
    p.setFont(AppTheme::font(isCompact() ? 9 : 11, m_selected ? 600 : 500));
    p.setPen(c);
    p.drawText(QRectF(0, 34, width(), 16), Qt::AlignCenter | Qt::TextDontClip, m_label);
}

// A press that slides off the item before release does not count as a tap.
void NavItem::mouseReleaseEvent(QMouseEvent* e)
{
    // The whole item takes the tap, empty parts included.
    if (m_onTap && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        m_onTap();
}

// MobileBottomNav

namespace {

// Resizes the bar's items when the window's width crosses the compact limit.
class StaffNavWindowWatch : public QObject {
public:
    StaffNavWindowWatch(QWidget* bar)
        : QObject(bar)
        , m_bar(bar)
    {
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Resize && m_bar) {
            for (NavItem* item : m_bar->findChildren<NavItem*>())
                item->setFixedWidth(item->sizeHint().width());
        }
        // The event is only observed; returning true would keep the window from handling its own
        // resize.
        return false;
    }

private:
    QPointer<QWidget> m_bar;
};

} // namespace

MobileBottomNav::MobileBottomNav(int currentIndex, std::function<void(int)> onTap, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("mobileBottomNav"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 4, 16, 4);
    const QList<StaffTab>& tabs = staffTabs();
    row->addStretch(1);
    for (int i = 0; i < tabs.size(); ++i) {
        const QString name = tabs[i].iconName;
        auto* item = new NavItem(
            [name](QPainter& p, const QRectF& box, const QColor& c) {
                IconsaxIcon::paint(p, box.topLeft(), name, box.width(), c);
            },
            tabs[i].label, i == currentIndex, [onTap, i] { if (onTap) onTap(i); }, this);
        m_items << item;
        row->addWidget(item);
        // With the leading stretch, three items sit between four equal stretches.
        row->addStretch(1);
    }
    auto* watch = new StaffNavWindowWatch(this);
    // Queued so that the bar can be placed in its final window first; during construction window()
    // could still be the bar itself.
    QMetaObject::invokeMethod(this, [this, watch] {
        if (QWidget* w = window())
            w->installEventFilter(watch);
    }, Qt::QueuedConnection);
}

void MobileBottomNav::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::white(0.08), 1));
    p.setBrush(AppColors::withOpacity(AppColors::surface, 0.82));
    // The half-pixel inset keeps the 1-wide outline inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
}

void handleStaffBack(QWidget* context, ProviderContainer& ref, int currentIndex, bool poppedRoute,
                     const std::function<void(int)>& goToTab)
{
    if (poppedRoute)
        return;
    if (currentIndex != 0) {
        // Without a callback the press is still used up, and no closing question appears.
        if (goToTab)
            goToTab(0);
        return;
    }
    askToCloseApp(context, ref);
}
