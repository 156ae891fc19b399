/*
 * Draws the rows of the client list and the round avatars of its collapsed form, from the roles of
 * NutritionistClientModel. Both delegates hold an avatar painter of their own, which paints the
 * cached picture or, until there is one, the initials, and asks the loader once per address. The
 * loader's answer repaints the viewport, and that next pass looks in the cache again. The button's
 * geometry lives in one static function, so that painting, tooltips and the screen's click
 * handling agree on it.
 */
#include "workspaces/nutritionist/dashboard/nutritionist_client_delegate.h"

#include "core/theme/theme.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/net_image_loader.h"
#include "workspaces/nutritionist/dashboard/nutritionist_client_rows.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

NutritionistAvatarPainter::NutritionistAvatarPainter(QAbstractItemView* view)
    : m_view(view)
{
}

void NutritionistAvatarPainter::paintInitials(QPainter* p, const QRectF& box, const QString& name)
{
    p->setPen(Qt::NoPen);
    p->setBrush(AppColors::withOpacity(AppColors::primary, 0.15));
    p->drawEllipse(box);
    p->setPen(AppColors::primary);
    p->setFont(AppTheme::font(std::max(1, int(box.height() * 0.4)), 700));
    p->drawText(box, Qt::AlignCenter, nutritionistclients::initialOf(name));
}

void NutritionistAvatarPainter::paint(QPainter* p, const QRectF& box, const QString& name,
                                      const QString& url) const
{
    if (url.isEmpty() || m_failed.contains(url)) {
        paintInitials(p, box, name);
        return;
    }
    const QSize target = box.size().toSize();
    const QImage image = imageLoader().cached(url, target);
    if (image.isNull()) {
        paintInitials(p, box, name);
        // Painting runs on every repaint, so the address is noted before the load starts;
        // otherwise each repaint during the load would start another one.
        if (!m_asked.contains(url)) {
            m_asked.insert(url);
            QPointer<QAbstractItemView> view = m_view;
            // The callback holds a raw pointer into this painter. The view is the parent of the
            // delegate that owns the painter, so checking the view stands in for checking the set;
            // a delegate that died before its view would break this.
            QSet<QString>* failed = &m_failed;
            imageLoader().load(url, target, view.data(), [view, failed, url](const ImageResult& r) {
                if (!view)
                    return;
                if (!r.ok())
                    failed->insert(url);
                view->viewport()->update();
            });
        }
        return;
    }
    p->save();
    QPainterPath clip;
    clip.addEllipse(box);
    p->setClipPath(clip);
    // Cover fit: s is the image's size scaled until it covers the box, and src is the centred part
    // of the image that maps onto the box. A 200 by 100 image in a 40 by 40 box gives s = 80 by
    // 40, so src is 200 * 40 / 80 = 100 wide and 100 high, starting at x = 50, y = 0.
    const QSizeF s = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF src((image.width() - image.width() * box.width() / s.width()) / 2,
                     (image.height() - image.height() * box.height() / s.height()) / 2,
                     image.width() * box.width() / s.width(), image.height() * box.height() / s.height());
    p->drawImage(box, image, src);
    p->restore();
}

NutritionistClientDelegate::NutritionistClientDelegate(QAbstractItemView* view)
    : QStyledItemDelegate(view)
    , m_avatar(view)
    , m_nameFont(AppTheme::font(14, 600))
    , m_badgeFont(AppTheme::font(10, 700))
    , m_weightFont(AppTheme::font(11, 500))
{
}

// Takes the gap off first, so the button centres on the card and not on the whole row. A row at
// the origin, 320 wide and 74 high, has right() = 319 and bottom() = 73: the card ends at 67, cy
// is 33, and the button starts at x = 271, y = 15.
QRect NutritionistClientDelegate::chatButtonRect(const QRect& rowRect)
{
    const int cardBottom = rowRect.bottom() - kGap;
    const int cy = (rowRect.top() + cardBottom) / 2;
    return {rowRect.right() - 12 - 36, cy - 18, 36, 36};
}

QSize NutritionistClientDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // No width of its own: the card list stretches it to its viewport.
    return {0, kRowHeight + kGap};
}

void NutritionistClientDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(option.rect).adjusted(0.75, 0.75, -0.75, -kGap - 0.75);
    const bool selected = index.data(NutritionistClientModel::selectedRole).toBool();
    p->setPen(QPen(selected ? AppColors::withOpacity(AppColors::primary, 0.35) : AppColors::white(0.05), 1));
    p->setBrush(selected ? AppColors::white(0.09) : AppColors::white(0.03));
    p->drawRoundedRect(card, 14, 14);

    const QString name = index.data(Qt::DisplayRole).toString();
    const QRectF avatar(card.left() + 12, card.center().y() - 20, 40, 40);
    m_avatar.paint(p, avatar, name, index.data(NutritionistClientModel::pictureRole).toString());

    const QRect chat = chatButtonRect(option.rect);
    const qreal textLeft = avatar.right() + 12;
    const qreal textWidth = chat.left() - 8 - textLeft;
    p->setFont(m_nameFont);
    p->setPen(AppColors::text);
    const QString shownName = name.isEmpty() ? QStringLiteral("?") : name;
    p->drawText(QRectF(textLeft, card.top() + 11, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(m_nameFont).elidedText(shownName, Qt::ElideRight, textWidth));

    const QString status = index.data(NutritionistClientModel::statusRole).toString();
    const QString label = nutritionistclients::statusLabel(status);
    const QColor color = nutritionistclients::statusColor(status);
    const QFontMetricsF bfm(m_badgeFont);
    const QRectF badge(textLeft, card.top() + 36, bfm.horizontalAdvance(label) + 12, 18);
    p->setPen(Qt::NoPen);
    p->setBrush(AppColors::withOpacity(color, 0.15));
    p->drawRoundedRect(badge, 6, 6);
    p->setFont(m_badgeFont);
    p->setPen(color);
    p->drawText(badge, Qt::AlignCenter, label);
    const QString weight = index.data(NutritionistClientModel::weightRole).toString();
    if (!weight.isEmpty()) {
        p->setFont(m_weightFont);
        p->setPen(AppColors::textSecondary);
        // The badge takes its full text width first and the weight has the rest, held at 0 or more
        // because a long label on a narrow row would make it negative.
        p->drawText(QRectF(badge.right() + 8, badge.top(), std::max<qreal>(0, textWidth - badge.width() - 8),
                           badge.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, weight + QStringLiteral("kg"));
    }
    p->setPen(Qt::NoPen);
    p->setBrush(AppColors::withOpacity(AppColors::primary, 0.1));
    p->drawEllipse(QRectF(chat));
    // QRect::center() of a 36 wide button rounds down to offset 17; less 9 and plus 1, the 18 wide
    // icon runs from 9 to 27, which leaves 9 on both sides.
    IconsaxIcon::paint(*p, QPointF(chat.center().x() - 9 + 1, chat.center().y() - 9 + 1),
                       QStringLiteral("conversation-box"), 18, AppColors::primary);
    p->restore();
}

bool NutritionistClientDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                           const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // The button is only painted, not a widget, so its tooltip is matched by position; other help
    // events go to the base class.
    if (event->type() == QEvent::ToolTip && chatButtonRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), QStringLiteral("Chatta con ") + index.data().toString(), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

NutritionistAvatarDelegate::NutritionistAvatarDelegate(QAbstractItemView* view)
    : QStyledItemDelegate(view)
    , m_avatar(view)
{
}

QSize NutritionistAvatarDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), kCell};
}

void NutritionistAvatarDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(option.rect).center();
    const QRectF box(c.x() - 18, c.y() - 18, 36, 36);
    m_avatar.paint(p, box, index.data().toString(), index.data(NutritionistClientModel::pictureRole).toString());
    if (index.data(NutritionistClientModel::selectedRole).toBool()) {
        p->setPen(QPen(AppColors::primary, 2));
        p->setBrush(Qt::NoBrush);
        // The ring lies 3 outside the 36 wide circle: 42 across, 44 with its pen, which still fits
        // the 52 high cell.
        p->drawEllipse(box.adjusted(-3, -3, 3, 3));
    }
    p->restore();
}
