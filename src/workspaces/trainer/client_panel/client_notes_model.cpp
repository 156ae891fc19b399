/*
 * Serves notes held as JSON to a list view and draws each as a card. The view asks the delegate
 * for a size, then for painting, and both read the text and the time through the model's roles.
 * Painting, measuring and hit testing share the same paddings, so a change to one of them must
 * reach all three. A click on the cross only emits the row; the list itself changes when setNotes
 * is called again.
 */
#include "workspaces/trainer/client_panel/client_notes_model.h"

#include "core/theme/theme.h"
#include "workspaces/trainer/client_panel/client_panel_format.h"

#include <QFontMetrics>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPainter>

ClientNotesModel::ClientNotesModel(std::function<QDateTime()> now, QObject* parent)
    : QAbstractListModel(parent), m_now(std::move(now))
{
}

// Replaces the whole list inside a model reset, so views drop their indexes, selection and cached
// rows instead of using stale ones.
void ClientNotesModel::setNotes(const QJsonArray& notes)
{
    beginResetModel();
    m_notes = notes;
    endResetModel();
}

int ClientNotesModel::rowCount(const QModelIndex& parent) const
{
    // Rows of a flat list have no children, so a valid parent must report none.
    return parent.isValid() ? 0 : m_notes.size();
}

QVariant ClientNotesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_notes.size())
        return {};
    const QJsonObject note = m_notes.at(index.row()).toObject();
    switch (role) {
    case Qt::DisplayRole:
    case ContentRole:
        return note.value(QStringLiteral("content")).toString();
    case TimeRole:
        // Worked out on every request against the present time, so a repaint shows a newer age
        // without any change to the notes. The function given to the constructor must not be
        // empty, as calling an empty one throws.
        return clientpanel::relativeNoteTime(note.value(QStringLiteral("updated_at")), m_now());
    // An id may arrive as text or as a number and leaves as text either way: 42 becomes "42". Any
    // other type gives an empty string.
    case IdRole: {
        const QJsonValue id = note.value(QStringLiteral("id"));
        if (id.isString())
            return id.toString();
        if (id.isDouble())
            return QString::number(id.toInteger());
        return QString();
    }
    default:
        return {};
    }
}

namespace {
constexpr int kNoteCardPad = 12;
constexpr int kNoteCardGap = 8;
constexpr int kNoteCloseSide = 16;

QRect noteCardRect(const QRect& item)
{
    // The gap is part of the item's own height, which spaces the cards without any spacing set on
    // the view.
    return item.adjusted(0, 0, 0, -kNoteCardGap);
}

QRect noteTextRect(const QRect& card)
{
    // Leaves room for the cross on the right and for the time line below. A card 320 wide keeps
    // 320 - 12 - 32 = 276 for the text, the same width sizeHint wraps at.
    return card.adjusted(kNoteCardPad, kNoteCardPad, -kNoteCardPad - kNoteCloseSide - 4,
                         -kNoteCardPad - 16);
}
} // namespace

QRect ClientNoteDelegate::closeRect(const QRect& card)
{
    return QRect(card.right() - kNoteCardPad - kNoteCloseSide, card.top() + kNoteCardPad,
                 kNoteCloseSide, kNoteCloseSide);
}

void ClientNoteDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect card = noteCardRect(option.rect);
    p->setPen(Qt::NoPen);
    p->setBrush(AppColors::white(0.05));
    p->drawRoundedRect(card, 12, 12);

    const QRect textRect = noteTextRect(card);
    p->setFont(AppTheme::font(13));
    p->setPen(AppColors::text);
    p->drawText(textRect, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                index.data(ClientNotesModel::ContentRole).toString());
    p->setFont(AppTheme::font(10));
    p->setPen(AppColors::textSecondary);
    p->drawText(QRect(textRect.left(), card.bottom() - kNoteCardPad - 12, textRect.width(), 14),
                Qt::AlignLeft | Qt::AlignVCenter,
                index.data(ClientNotesModel::TimeRole).toString());

    const QRectF x = QRectF(closeRect(card)).adjusted(4, 4, -4, -4);
    p->setPen(QPen(AppColors::textSecondary, 1.6, Qt::SolidLine, Qt::RoundCap));
    p->drawLine(x.topLeft(), x.bottomRight());
    p->drawLine(x.topRight(), x.bottomLeft());
    p->restore();
}

QSize ClientNoteDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    // Before the view has a width, 320 is assumed; a very narrow view is measured as 120.
    const int width = std::max(120, option.rect.width() > 0 ? option.rect.width() : 320);
    const QFontMetrics fm(AppTheme::font(13));
    const int textW = width - 2 * kNoteCardPad - kNoteCloseSide - 4;
    const QRect bounds =
        fm.boundingRect(QRect(0, 0, textW, 10000), Qt::TextWordWrap,
                        index.data(ClientNotesModel::ContentRole).toString());
    // The 48 added here are the insets of noteTextRect plus the gap: text 40 high gives an item of
    // 88, a card of 80 and again 80 - 12 - 28 = 40 for the text.
    return {width, bounds.height() + 2 * kNoteCardPad + 16 + kNoteCardGap};
}

bool ClientNoteDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                     const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* me = static_cast<QMouseEvent*>(event);
        // The target grows by 6 on each side, from 16 to 28 square, and is computed from the same
        // card rectangle as the drawn cross. Returning true marks the event as handled, so the
        // base class does not see it.
        if (closeRect(noteCardRect(option.rect)).adjusted(-6, -6, 6, 6).contains(me->position().toPoint())) {
            Q_EMIT deleteRequested(index.row());
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
