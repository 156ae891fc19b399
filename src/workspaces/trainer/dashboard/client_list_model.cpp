/*
 * Holds the trainer's client entries as a flat list and paints each one as a card. The model turns
 * an entry into roles, including the fallback text for a missing plan, and the delegate reads only
 * those roles. The selected client is remembered by id in the model, so the highlight comes from
 * selectedRole and not from the view's own selection.
 */
#include "workspaces/trainer/dashboard/client_list_model.h"

#include "core/theme/theme.h"
#include "core/theme/trainer_palette.h"
#include "core/utils/date_format.h"

#include <QPainter>

void ClientListModel::setEntries(QList<ClientListEntry> entries)
{
    // The reset tells attached views to drop their old indexes. m_selectedId is left alone, so the
    // same client is highlighted again if the new entries still contain it.
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

void ClientListModel::setSelectedId(const QString& id)
{
    if (m_selectedId == id)
        return;
    m_selectedId = id;
    // The old and the new selection both need repainting, so the whole range is reported without
    // searching for the two rows: three entries give rows 0 to 2. An empty list has no valid last
    // row and is skipped.
    if (!m_entries.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_entries.size()) - 1), {selectedRole});
}

int ClientListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is an entry, and entries have no children in a flat list.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant ClientListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const ClientListEntry& e = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case nameRole:
        return e.client.name;
    case planRole:
        // paint() recognises this fallback by its exact text in order to grey it out, so both
        // strings must change together.
        return clientlist::hasPlan(e.client) ? e.client.plan : QStringLiteral("Nessuna scheda");
    case statusRole:
        return e.client.status;
    case directRole:
        return e.isDirect;
    case privateRole:
        return e.client.isPrivate;
    case expiryRole:
        // A missing expiry is passed on as an empty string. paint() draws no date when the
        // resulting text is empty.
        return shownDate(e.client.planExpiry.value_or(QString()));
    case selectedRole:
        // The first test keeps an entry with an empty id from looking selected when nothing is.
        return !m_selectedId.isEmpty() && e.client.id == m_selectedId;
    case idRole:
        return e.client.id;
    default:
        return {};
    }
}

// The row height includes the gap below the card, which paint() leaves free.
QSize ClientCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // No width of its own: the card list stretches it to its viewport.
    return {0, kCardHeight + kGap};
}

void ClientCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    // The view uses the same painter for other rows, so its pen, brush and font are restored at
    // the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The inset is half of the widest border, 1.5, so the stroke stays inside the row instead of
    // being clipped.
    const QRectF card = QRectF(option.rect).adjusted(0.75, 0.75, -0.75, -kGap - 0.75);
    const bool selected = index.data(ClientListModel::selectedRole).toBool();
    if (selected) {
        p->setPen(QPen(AppColors::withOpacity(AppColors::primary, 0.4), 1.5));
        p->setBrush(AppColors::withOpacity(AppColors::primary, 0.08));
    } else {
        p->setPen(QPen(AppColors::white(0.05), 1));
        p->setBrush(AppColors::white(0.03));
    }
    p->drawRoundedRect(card, 16, 16);

    const QString name = index.data(ClientListModel::nameRole).toString();
    const QRectF avatar(card.left() + 12, card.center().y() - 18, 36, 36);
    p->setPen(Qt::NoPen);
    p->setBrush(AppColors::withOpacity(AppColors::primary, 0.15));
    p->drawEllipse(avatar);
    p->setPen(AppColors::primary);
    p->setFont(AppTheme::font(15, 700));
    p->drawText(avatar, Qt::AlignCenter, name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper());

    const qreal textLeft = avatar.right() + 12;
    const qreal rightCol = 84;
    // The right column is reserved for the dot, date and chevron. For a card from 0 to 360 the
    // text starts at 60, after 12 + 36 + 12, and gets 360 - 84 - 60 = 216.
    const qreal textWidth = card.right() - rightCol - textLeft;
    QFont nameFont = AppTheme::font(14, 600);
    p->setFont(nameFont);
    QFontMetricsF fm(nameFont);
    QStringList badges;
    if (index.data(ClientListModel::directRole).toBool())
        badges << QStringLiteral("Diretto");
    if (index.data(ClientListModel::privateRole).toBool())
        badges << QStringLiteral("Priv.");
    QFont badgeFont = AppTheme::font(10, 700);
    QFontMetricsF bfm(badgeFont);
    qreal badgesWidth = 0;
    // Each badge counts as its text plus 14: 10 for the padding of its box and 4 for the space
    // after it, matching the drawing loop below.
    for (const QString& b : badges)
        badgesWidth += bfm.horizontalAdvance(b) + 14;
    // The badges take their room first and the name is shortened to what is left: one badge with
    // 36 of text needs 50, leaving 166 of 216. The name keeps at least 20.
    const QString shown = fm.elidedText(name, Qt::ElideRight, std::max<qreal>(20, textWidth - badgesWidth));
    p->setPen(AppColors::text);
    const QRectF nameBox(textLeft, card.top() + 12, textWidth, 20);
    p->drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, shown);
    // Badges follow the shortened name as drawn, not the full one.
    qreal x = textLeft + fm.horizontalAdvance(shown) + 6;
    p->setFont(badgeFont);
    for (const QString& b : badges) {
        const QColor c = b == QLatin1String("Diretto") ? AppColors::primary : TrainerColors::privateBadge;
        const QRectF box(x, nameBox.center().y() - 8, bfm.horizontalAdvance(b) + 10, 16);
        p->setPen(Qt::NoPen);
        p->setBrush(AppColors::withOpacity(c, 0.15));
        p->drawRoundedRect(box, 6, 6);
        p->setPen(c);
        p->drawText(box, Qt::AlignCenter, b);
        x = box.right() + 4;
    }
    const QString plan = index.data(ClientListModel::planRole).toString();
    const bool none = plan == QLatin1String("Nessuna scheda");
    p->setFont(AppTheme::font(12));
    p->setPen(none ? AppColors::grey600 : AppColors::grey300);
    p->drawText(QRectF(textLeft, card.top() + 34, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(p->font()).elidedText(plan, Qt::ElideRight, textWidth));

    const QColor dot = clientlist::statusColor(index.data(ClientListModel::statusRole).toString());
    const QString expiry = index.data(ClientListModel::expiryRole).toString();
    // The dot and the date under it are centred in the right column, clear of the chevron.
    const qreal dotX = card.right() - 54;
    p->setPen(Qt::NoPen);
    p->setBrush(dot);
    // Without a date the dot sits at mid-height; with one it moves up to 22 below the top edge, so
    // the date fits under it.
    p->drawEllipse(QPointF(dotX, expiry.isEmpty() ? card.center().y() : card.top() + 22), 4, 4);
    if (!expiry.isEmpty()) {
        p->setPen(AppColors::textSecondary);
        p->setFont(AppTheme::font(10));
        // The box is centred on the dot. With the card's right edge at 360 the dot is at 306 and
        // the box runs from 272 to 340, just before the chevron's left end at 341.
        const QRectF dateBox(dotX - 34, card.top() + 30, 68, 16);
        p->drawText(dateBox, Qt::AlignCenter,
                    QFontMetricsF(p->font()).elidedText(expiry, Qt::ElideRight, dateBox.width()));
    }
    QPen chevron(AppColors::white(0.35), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p->setPen(chevron);
    const QPointF c(card.right() - 16, card.center().y());
    p->drawPolyline(QPolygonF({c + QPointF(-3, -5), c + QPointF(2, 0), c + QPointF(-3, 5)}));
    p->restore();
}
