/*
 * Builds the small parts the gym invitation views are made of and helps rebuild a view already on
 * screen. A rebuild empties the old layout with clearLayout, adds new widgets and then calls
 * revealBuilt. A payment row is an InviteBox that holds the caller's closure; a left click
 * released inside it goes through tap(), which runs the closure only while the box is enabled. The
 * free functions keep no state, and the widgets they return belong to the parent they are given.
 */
#include "features/gym_invites/gym_invite_widgets.h"

#include "core/theme/gym_invite_palette.h"
#include "core/theme/theme.h"
#include "kit/net_avatar.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace gyminvite {

QPushButton* textButton(const QString& text, const QColor& color, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setCursor(Qt::PointingHandCursor);
    b->setFlat(true);
    b->setFont(AppTheme::font(14, 600));
    // HexArgb carries the alpha into the style sheet: a half transparent red is written #80ff0000,
    // where plain name() would give an opaque #ff0000.
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 8px; }"
                                    "QPushButton:disabled { color: %2; }")
                         .arg(color.name(QColor::HexArgb), AppColors::textHint.name(QColor::HexArgb)));
    return b;
}

void clearLayout(QLayout* layout)
{
    // takeAt gives the item up and closes the gap, so index 0 is the next item until null ends the
    // loop.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Out of the tree at once (a lookup finds only what is shown), deleted once idle:
            // the button being clicked may be among them.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            // Widgets in a nested layout are children of the surrounding widget, not of that
            // layout, so deleting the layout alone would leave them on screen.
            clearLayout(inner);
        }
        // For a nested layout the item is the layout itself, already emptied above; for a widget
        // it is only the wrapper, and the widget goes by deleteLater.
        delete item;
    }
}

QWidget* avatar(const QString& pictureUrl, const QString& name, qreal radius, QWidget* parent)
{
    NetAvatarParams params;
    if (!pictureUrl.isEmpty())
        params.url = pictureUrl;
    params.radius = radius;
    params.backgroundColor = AppColors::withOpacity(AppColors::primary, 0.20);
    params.fallback = NetAvatar::initialFallback(name, radius);
    return new NetAvatar(params, parent);
}

// Widgets already shown or hidden by an explicit call carry WA_WState_ExplicitShowHide and are
// skipped, so a part hidden on purpose stays hidden. Child windows are left alone too.
void revealBuilt(QWidget* root)
{
    if (!root || !root->isVisible())
        return; // shown with the sheet
    // Parents come before their children: each is shown under a shown parent.
    for (QWidget* w : root->findChildren<QWidget*>())
        if (!w->isWindow() && !w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            w->show();
}

int windowWidth(QWidget* widget)
{
    if (!widget)
        return 0;
    // window() gives the widget itself when it has no window above it, which makes the result its
    // own width.
    QWidget* w = widget->window();
    return w ? w->width() : widget->width();
}

InviteBox::InviteBox(QColor fill, QColor border, qreal radius, QWidget* parent)
    : QWidget(parent), m_fill(fill), m_border(border), m_radius(radius)
{
}

void InviteBox::setTap(std::function<void()> tap)
{
    m_tap = std::move(tap);
    setCursor(m_tap ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void InviteBox::tap()
{
    if (m_tap && isEnabled()) {
        // The closure runs from a copy because it may replace this box's tap, which would destroy
        // m_tap in the middle of the call.
        const auto run = m_tap;
        run();
    }
}

void InviteBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(m_fill);
    p.setPen(m_border.alpha() ? QPen(m_border, 1) : Qt::NoPen);
    // The 1 px pen is centred on the path, so the half pixel inset keeps it inside: on a 100 px
    // wide box the path runs from 0.5 to 99.5 and the stroke fills 0 to 100.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

void InviteBox::mouseReleaseEvent(QMouseEvent* e)
{
    // The release also arrives when the pointer has left the box; the rect check lets the user
    // drag off to cancel.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        tap();
}

InviteBox* paymentTile(const QString& glyph, const QString& title, const QString& subtitle,
                       const QColor& subtitleColor, bool enabled, bool spinner, std::function<void()> tap,
                       QWidget* parent)
{
    auto* tile = new InviteBox(GymInvitePalette::well,
                               enabled ? AppColors::withOpacity(AppColors::primary, 0.30) : AppColors::white(0.12), 14,
                               parent);
    tile->setObjectName(QStringLiteral("gymInvitePayTile"));
    tile->setProperty("title", title);
    tile->setEnabled(enabled);
    tile->setTap(std::move(tap));
    if (!enabled) {
        auto* dim = new QGraphicsOpacityEffect(tile);
        dim->setOpacity(0.5);
        tile->setGraphicsEffect(dim);
    }
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    auto* square = new QLabel(glyph, tile);
    square->setFixedSize(40, 40);
    square->setAlignment(Qt::AlignCenter);
    square->setFont(AppTheme::font(16, 700));
    square->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 10px;")
                              .arg(AppColors::primary.name(),
                                   AppColors::withOpacity(AppColors::primary, 0.12).name(QColor::HexArgb)));
    row->addWidget(square);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(
        StyledText::label(title, 14, 600, AppColors::text, tile, StyledText::Option::wrap));
    QLabel* sub =
        StyledText::label(subtitle, 11, 400, subtitleColor, tile, StyledText::Option::wrap);
    sub->setObjectName(QStringLiteral("gymInvitePayTileSubtitle"));
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    if (spinner)
        row->addWidget(new ProgressRing(18, 2, AppColors::primary, tile));
    else
        row->addWidget(StyledText::label(QStringLiteral("›"), 18, 400,
                                         enabled ? AppColors::textSecondary : AppColors::grey600,
                                         tile, StyledText::Option::wrap));
    // Clicks on the labels must reach the tile, which alone handles them. This runs after the last
    // child is added, since a later one would not be covered.
    for (QWidget* w : tile->findChildren<QWidget*>())
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    return tile;
}

} // namespace gyminvite
