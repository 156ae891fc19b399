/*
 * Builds a workspace's sidebar column and paints its entries by hand. The shell's constructor
 * turns each SidebarEntry into a SidebarItem and wires it: clicks run goTo or the entry's action,
 * and badge sources feed setCount. A click does not light an entry itself; the highlight moves
 * only when the tab shell reports a new index, which select passes to the items. Within an item,
 * hover and selection combine into one level between 0 and 1, which animateLevel moves and the
 * painting code turns into fill, rim and colour strength.
 */
#include "kit/sidebar_shell.h"

#include "core/platform/provider_container.h"
#include "core/platform/router.h"
#include "core/theme/theme.h"
#include "kit/icons/iconsax_icon.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// The app's logo, drawn from its SVG.
class SidebarShellLogo : public QWidget {
public:
    SidebarShellLogo(int side, QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The SVG is loaded again on each paint, and it fills the whole square that the
        // constructor fixed.
        QSvgRenderer svg(QStringLiteral(":/app/corvanta-icon.svg"));
        svg.render(&p, QRectF(rect()));
    }
};

QLabel* sidebarRolePill(const SidebarRolePill& role, QWidget* parent)
{
    auto* pill = new QLabel(role.text, parent);
    pill->setObjectName(role.objectName);
    // The two colours go in through one arg call, then size and weight take the remaining places
    // in order. The fill needs HexArgb because the plain name() drops the alpha.
    pill->setStyleSheet(
        QStringLiteral("color: %1; background: %2; border-radius: 6px;"
                       " padding: 2px 8px; font-size: %3px; font-weight: %4;")
            .arg(role.colour.name(),
                 AppColors::withOpacity(role.colour, role.fillAlpha).name(QColor::HexArgb))
            .arg(role.fontPx)
            .arg(role.weight));
    return pill;
}

} // namespace

SidebarRolePill boldRolePill(const QString& text, const QColor& colour, const QString& objectName)
{
    return {.text = text,
            .colour = colour,
            .objectName = objectName,
            .fontPx = 11,
            .weight = 700,
            .fillAlpha = 0.15};
}

ShellIconPainter iconSetGlyph(const QString& name)
{
    // The name is captured by value, so the painter can outlive the argument. The box's width
    // alone sets the glyph size; its height is not used, so callers should pass a square.
    return [name](QPainter& p, const QRectF& box, const QColor& c) {
        IconsaxIcon::paint(p, box.topLeft(), name, box.width(), c);
    };
}

ShellBadgeSource countBadge(const AsyncProvider<qint64>& counter)
{
    // Only the address is kept, so the provider must outlive the returned source and any watch
    // started from it.
    const AsyncProvider<qint64>* source = &counter;
    return [source](ProviderContainer& c, QObject* context, std::function<void(qint64)> set) {
        c.watch(*source, context,
                std::function<void(const AsyncValue<qint64>&)>([set](const AsyncValue<qint64>& v) {
                    set(v.hasError() ? 0 : v.value.value_or(0));
                }));
    };
}

std::optional<QString> shellBadgeText(qint64 count, bool capped)
{
    // With capping, 7 gives "7" and 250 gives "99"; without it, 250 gives "250". Zero and negative
    // counts give no text, which makes paintBadge draw nothing.
    if (count <= 0)
        return std::nullopt;
    return QString::number(capped ? std::min<qint64>(count, 99) : count);
}

std::function<QWidget*(QWidget* parent)> appLogo(int side, const QString& objectName)
{
    return [side, objectName](QWidget* parent) {
        auto* logo = new SidebarShellLogo(side, parent);
        logo->setObjectName(objectName);
        return logo;
    };
}

// ---- entry

SidebarItem::SidebarItem(const SidebarEntry& entry, const SidebarItemLook& look, QWidget* parent)
    : QAbstractButton(parent)
    , m_label(entry.label)
    , m_branch(entry.branch)
    , m_icon(entry.icon)
    , m_colour(entry.colour)
    , m_look(look)
    , m_anim(new QVariantAnimation(this))
{
    setText(m_label);
    setAccessibleName(m_label);
    if (!entry.objectName.isEmpty())
        setObjectName(entry.objectName);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(look.height);
    m_anim->setDuration(200);
    // While the animation runs, it is what writes m_level; each step stores the value and asks for
    // a repaint.
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_level = v.toReal();
        update();
    });
}

QSize SidebarItem::sizeHint() const
{
    return {176, m_look.height};
}

void SidebarItem::setSelected(bool selected)
{
    // SidebarShell::select calls this on every item at each index change, so the unchanged ones
    // must leave here without restarting their animation.
    if (m_selected == selected)
        return;
    m_selected = selected;
    animateLevel();
}

void SidebarItem::setCount(qint64 count)
{
    if (m_count == count)
        return;
    m_count = count;
    update();
}

std::optional<QString> SidebarItem::badge() const
{
    return shellBadgeText(m_count, m_look.badgeCapped);
}

// Selection outranks hover, so a selected item stays at 1 when the pointer enters or leaves.
// Callers must update m_selected or m_hovered first, since the target is read from them.
void SidebarItem::animateLevel()
{
    const qreal target = m_selected ? 1.0 : m_hovered ? 0.5 : 0.0;
    // Stopping comes before the hidden case too; a running animation would otherwise overwrite the
    // level set directly below.
    m_anim->stop();
    // A change made while hidden (a branch switched before the sidebar shows) is drawn as it is.
    if (!isVisible()) {
        m_level = target;
        update();
        return;
    }
    // Starting from the current level avoids a jump when the direction turns midway: a pointer
    // leaving at 0.3 fades from 0.3 down to 0.
    m_anim->setStartValue(m_level);
    m_anim->setEndValue(target);
    m_anim->start();
}

QColor SidebarItem::itemColour() const
{
    const QColor base = m_colour.value_or(AppColors::white(1.0));
    if (m_selected)
        return base;
    // The strength rises from plain to 0.85 over the first half of the level. With the default
    // 0.60 for a coloured entry, level 0.25 gives hover 0.5 and an alpha of 0.725. A selected item
    // has already returned the full base colour, so selecting switches the colour at once while
    // the fill still fades.
    const qreal plain = m_colour ? m_look.plainColouredAlpha : 0.50;
    const qreal hover = std::clamp(m_level / 0.5, 0.0, 1.0);
    return AppColors::withOpacity(base, plain + (0.85 - plain) * hover);
}

void SidebarItem::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_level > 0.0) {
        // Hovered: a faint fill; selected: a lighter one with its rim.
        const qreal up = std::clamp((m_level - 0.5) * 2.0, 0.0, 1.0);
        // The first half of the level brings the fill to 0.04, the second half moves it on to
        // selectedFill and brings in the rim. With the defaults, level 0.25 gives fill 0.02 and no
        // rim; level 0.75 gives up 0.5, fill 0.05 and rim 0.03.
        const qreal fill = 0.04 * std::min(m_level / 0.5, 1.0) + (m_look.selectedFill - 0.04) * up;
        p.setPen(up > 0 ? QPen(AppColors::white(m_look.selectedRim * up), 1) : Qt::NoPen);
        p.setBrush(AppColors::white(fill));
        // The half-pixel inset keeps the 1 px rim inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
    const QColor c = itemColour();
    const qreal icon = m_look.iconSize;
    if (m_icon)
        m_icon(p, QRectF(12, (height() - icon) / 2.0, icon, icon), c);
    const QFont font = AppTheme::font(m_look.fontPx, m_selected ? m_look.selectedWeight : 500);
    p.setFont(font);
    p.setPen(c);
    p.drawText(QRectF(m_look.textX, 0, width() - m_look.textX, height()),
               Qt::AlignVCenter | Qt::AlignLeft, m_label);
    // The badge gets the font just used for the label, because its place after the label depends
    // on the label's drawn width.
    paintBadge(p, font);
}

void SidebarItem::paintBadge(QPainter& p, const QFont& labelFont) const
{
    const std::optional<QString> text = badge();
    if (!text)
        return;
    const bool after = m_look.badgeAfterLabel;
    const QFont font = AppTheme::font(after ? 10 : 9, 700);
    const qreal side = after ? 18 : 16;
    // A short text keeps the badge a circle and a longer one stretches it to a pill: over the
    // icon, a text 6 wide gives 16, one 14 wide gives 22.
    const qreal w = std::max<qreal>(side, QFontMetricsF(font).horizontalAdvance(*text) + 8);
    QRectF r(26, 6, w, side);
    if (after) {
        const qreal centre =
            m_look.textX + QFontMetricsF(labelFont).horizontalAdvance(m_label) + 18;
        // The badge is placed by its centre, so a wider count grows to both sides. With textX 42
        // and a label 60 wide the centre is 120; a badge 18 wide then starts at 111, and in a 40
        // high item its top is at 11.
        r.moveTo(centre - w / 2, height() / 2.0 - side / 2);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::error);
    p.drawRoundedRect(r, side / 2, side / 2);
    p.setFont(font);
    p.setPen(AppColors::onPrimary);
    p.drawText(r, Qt::AlignCenter, *text);
}

void SidebarItem::enterEvent(QEnterEvent* e)
{
    QAbstractButton::enterEvent(e);
    m_hovered = true;
    animateLevel();
}

void SidebarItem::leaveEvent(QEvent* e)
{
    QAbstractButton::leaveEvent(e);
    m_hovered = false;
    animateLevel();
}

// ---- sidebar

SidebarShell::SidebarShell(ProviderContainer& container, TabShell& tabs, SidebarLook look,
                           QList<SidebarEntry> entries, std::function<void(int branch)> goTo,
                           QWidget* parent)
    : QWidget(parent)
    , m_look(std::move(look))
{
    // The look has been moved into m_look, so only the member may be read here. The object name
    // must match the selector in the style sheet below, which confines the background and border
    // to the shell and keeps them off its children.
    setObjectName(m_look.objectName);
    setFixedWidth(200);
    // A QWidget subclass paints its style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; border-right: 1px solid %3; }")
                      .arg(m_look.objectName, m_look.background.name(),
                           AppColors::white(0.06).name(QColor::HexArgb)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, m_look.bottomMargin);
    column->setSpacing(0);
    auto* brand = new QVBoxLayout;
    brand->setContentsMargins(m_look.brand.margins);
    brand->setSpacing(m_look.brand.spacing);
    if (m_look.logo)
        brand->addWidget(m_look.logo(this), 0, Qt::AlignLeft);
    brand->addWidget(sidebarRolePill(m_look.role, this), 0, Qt::AlignLeft);
    column->addLayout(brand);
    column->addSpacing(m_look.brand.gapAfter);
    auto* list = new QVBoxLayout;
    list->setContentsMargins(m_look.itemSide, 0, m_look.itemSide, 0);
    list->setSpacing(m_look.itemSpacing);
    column->addLayout(list, 1);

    bool footStarted = false;
    QPointer<SidebarShell> self = this;
    for (const SidebarEntry& entry : entries) {
        // The stretch goes in once, before the first foot entry. Entries are not reordered, so
        // foot entries must come last in the list; a later one without atFoot would still land
        // below the gap.
        if (entry.atFoot && !footStarted) {
            list->addStretch(1);
            footStarted = true;
        }
        auto* item = new SidebarItem(entry, m_look.item, this);
        list->addWidget(item);
        m_items << item;
        const int branch = entry.branch;
        const auto action = entry.action;
        // A branch wins over an action: the action runs only when the entry has no branch or goTo
        // is empty.
        connect(item, &QAbstractButton::clicked, this, [self, branch, action, goTo] {
            if (!self)
                return;
            if (branch >= 0 && goTo)
                goTo(branch);
            else if (action)
                action(self);
        });
        if (entry.badge) {
            // The callback may be held by the source, so it checks that the item still exists
            // before setting the count.
            QPointer<SidebarItem> guard(item);
            entry.badge(container, item, [guard](qint64 count) {
                if (guard)
                    guard->setCount(count);
            });
        }
    }
    // Without foot entries the stretch closes the list, which keeps the entries together at the
    // top.
    if (!footStarted)
        list->addStretch(1);
    // The tab shell says which branch shows; a page pushed on it leaves the index as it is.
    connect(&tabs, &TabShell::currentIndexChanged, this, [this](int index) { select(index); });
    // The signal reports only later changes, so the current branch is applied here. The items are
    // not visible yet, so they take the selected look without a transition.
    select(tabs.currentIndex());
}

QList<SidebarItem*> SidebarShell::branchItems() const
{
    QList<SidebarItem*> out;
    for (SidebarItem* item : m_items)
        if (item->branch() >= 0)
            out << item;
    return out;
}

SidebarItem* SidebarShell::item(const QString& label) const
{
    // The match is exact, and with duplicate labels the first entry wins.
    for (SidebarItem* item : m_items)
        if (item->label() == label)
            return item;
    return nullptr;
}

void SidebarShell::select(int branch)
{
    // Action entries carry branch -1; the first test keeps them from lighting up if the tab
    // shell's index is -1.
    for (SidebarItem* item : m_items)
        item->setSelected(item->branch() >= 0 && item->branch() == branch);
}
