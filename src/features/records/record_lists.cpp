/*
 * Lays out, paints and handles clicks for lists of record cards. The items live in the model, and
 * the delegate reads them straight from it instead of through roles, so an index from another
 * model is left blank. Heights are computed from the item alone, and the view adds them up to fix
 * its own height, which is why it needs no scroll bars. A click on a subscription card flips its
 * expanded flag in the model, may store it in a shared hash, and then fits the height again.
 * Measuring and painting rest on the same offsets, so they must change together.
 */
#include "features/records/record_lists.h"

#include "core/theme/record_palette.h"
#include "core/theme/theme.h"
#include "features/records/record_widgets.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QPainterPath>

namespace clientrecord {

namespace {

// Pixel sizes used by heightOf, partRect and paint alike; a line is one text row, and the pad
// applies inside the card on all four sides.
constexpr int kListPad = 12;
constexpr int kListLine = 18;
constexpr int kListLeftWidth = 84;
constexpr int kListPartSide = 22;

QColor listFaded(const QColor& c, qreal alpha)
{
    // The alpha is scaled, not replaced: a colour at 0.5 faded by 0.4 ends at 0.2.
    QColor out = c;
    out.setAlphaF(float(c.alphaF() * alpha));
    return out;
}

// The few fonts the cards use, made once: a new QFont per text makes every draw and measure
// look its font engine up again.
const QFont& listFont(const QFont& base, int pt, int weight, bool italic = false)
{
    struct Entry {
        QString family;
        int pt;
        int weight;
        bool italic;
        QFont font;
    };
    // Searched linearly, since the cards use few size, weight and style combinations. Of the base
    // font only the family is compared, so its other settings come from the first base seen with
    // that family.
    static QList<Entry> fonts;
    for (const Entry& e : fonts)
        if (e.pt == pt && e.weight == weight && e.italic == italic && e.family == base.family())
            return e.font;
    QFont f = base;
    f.setPointSize(pt);
    f.setWeight(QFont::Weight(weight));
    f.setItalic(italic);
    fonts.append({base.family(), pt, weight, italic, f});
    // The reference points into the list, and a later call that appends may move the entries.
    // Finish with one font before asking for the next, or keep a copy.
    return fonts.last().font;
}

// A card's rounded background, drawn once per size and colours: filling an antialiased rounded
// path for every row of every paint cost most of the list's paint.
QPixmap listCardPixmap(const QSize& size, const QColor& fill, const QColor& border, qreal dpr)
{
    static QHash<QString, QPixmap> cache;
    // Everything that changes the pixels must be in the key; rgba() includes the alpha, so faded
    // tints of one colour stay apart.
    const QString key = QStringLiteral("%1x%2:%3:%4:%5")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(fill.rgba())
                            .arg(border.rgba())
                            .arg(dpr);
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    // Each width met while resizing adds entries, so the cache is emptied as a whole once it holds
    // more than 64.
    if (cache.size() > 64)
        cache.clear();
    // The pixmap has size times dpr device pixels and carries the ratio, so drawing below is in
    // logical units and stays sharp on scaled screens.
    QPixmap pm(size * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    // A one-pixel pen is centred on its path; the half-pixel inset puts the border on whole pixels
    // and keeps it from being cut at the pixmap's edge.
    p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    // Painting has to end before the pixmap is copied into the cache.
    p.end();
    cache.insert(key, pm);
    return pm;
}

// Draws a pill ending at right (vertically centred on y), answers its left edge.
int listBadge(QPainter* p, const QFont& base, const RecordBadge& badge, int right, int y)
{
    const QFont& f = listFont(base, 8, 700);
    const QFontMetrics fm(f);
    // Seven pixels of room on each side of the label: a label 40 wide with right at 300 gives a
    // pill 54 wide, and 246 is returned, from which the caller places what stands to the left.
    const int w = fm.horizontalAdvance(badge.label) + 14;
    const QRect r(right - w, y - 9, w, 18);
    p->setPen(QPen(listFaded(badge.color, 0.4), 1));
    p->setBrush(listFaded(badge.color, 0.15));
    p->drawRoundedRect(r, 8, 8);
    p->setFont(f);
    p->setPen(badge.color);
    p->drawText(r, Qt::AlignCenter, badge.label);
    return r.left();
}

// Draws one line, cut with an ellipsis at the rectangle's width. The font and pen stay set on the
// painter afterwards, so callers set their own pen before drawing anything else.
void listText(QPainter* p, const QRect& r, const QString& text, const QFont& f, const QColor& c,
              int flags = Qt::AlignLeft | Qt::AlignVCenter)
{
    if (text.isEmpty())
        return;
    p->setFont(f);
    p->setPen(c);
    p->drawText(r, flags, QFontMetrics(f).elidedText(text, Qt::ElideRight, r.width()));
}

} // namespace

int RecordListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: rows exist just under the invalid root index.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const RecordListItem& it = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TextRole: {
        // Joins the parts that are not empty, so left1 "A" and mid1 "B" give "A | B". Detail lines
        // join in as "label: value" while the item is expanded, so the text follows what is shown.
        QStringList parts{it.left1, it.left2, it.mid1, it.mid2, it.right1, it.right2, it.note};
        if (it.expanded)
            for (const RecordRow& r : it.lines)
                parts << r.label + QStringLiteral(": ") + r.value;
        parts.removeAll(QString());
        return parts.join(QStringLiteral(" | "));
    }
    case Qt::ToolTipRole:
        // A note's title and content are cut to one line each; the whole of them on hover.
        if (it.kind != RecordListItem::noteCard)
            return {};
        return it.note.isEmpty() ? it.left1 : it.left1 + u'\n' + it.note;
    case BadgeRole: return it.badge ? it.badge->label : QVariant();
    case BadgeColorRole: return it.badge ? QVariant(it.badge->color) : QVariant();
    case ExpandedRole: return it.expanded;
    default: return {};
    }
}

void RecordListModel::setItems(QList<RecordListItem> items)
{
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}

void RecordListModel::toggle(int row)
{
    if (row < 0 || row >= m_items.size() || m_items[row].kind != RecordListItem::subscriptionCard)
        return;
    // Expanding changes the row's height, and the layout signals make the view measure its rows
    // again. No row moves, so persistent indexes stay right.
    Q_EMIT layoutAboutToBeChanged();
    m_items[row].expanded = !m_items[row].expanded;
    Q_EMIT layoutChanged();
}

int RecordListDelegate::heightOf(const RecordListItem& it)
{
    int h = 2 * kListPad;
    if (it.kind == RecordListItem::subscriptionCard) {
        h += 2 * kListLine + 4;
        if (it.expanded)
            h += 9 + int(it.lines.size()) * kListLine;
    } else {
        h += 2 * kListLine;
        if (!it.note.isEmpty())
            h += kListLine;
    }
    return h + kGap;
}

QRect RecordListDelegate::partRect(const QRect& itemRect, Part part)
{
    if (part == noPart)
        return {};
    // Must equal the inner rectangle in paint, since icons are drawn and clicked through this one
    // function. With an item from x 0 to 299, inner.right() is 286, so remove covers 265 to 286
    // and edit 239 to 260. The icon is taller than the line and stands out 2 pixels above and
    // below it.
    const QRect inner = itemRect.adjusted(kListPad, kListPad, -1 - kListPad, -kGap - kListPad);
    const int right = part == removePart ? inner.right() : inner.right() - kListPartSide - 4;
    return QRect(right - kListPartSide + 1, inner.top() + (kListLine - kListPartSide) / 2, kListPartSide, kListPartSide);
}

bool RecordListDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                     const QModelIndex& index)
{
    const auto* records = qobject_cast<const RecordListModel*>(model);
    if (event->type() == QEvent::MouseButtonRelease && records && index.isValid()
        && records->item(index.row()).actions) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        for (Part part : {editPart, removePart})
            if (partRect(option.rect, part).adjusted(-2, -4, 2, 4).contains(at)) {
                Q_EMIT partClicked(index.row(), part);
                return true;
            }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

QSize RecordListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const RecordListModel*>(index.model());
    // The cast also fails for a proxy model, which would give rows of height 40 with nothing
    // painted in them.
    if (!model)
        return {option.rect.width(), 40};
    return {option.rect.width(), heightOf(model->item(index.row()))};
}

void RecordListDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const RecordListModel*>(index.model());
    if (!model)
        return;
    const RecordListItem& it = model->item(index.row());
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect card = option.rect.adjusted(0, 0, -1, -kGap);
    const QColor tint = it.tinted ? AppColors::primary : RecordPalette::grey;
    p->drawPixmap(card.topLeft(),
                  listCardPixmap(card.size(),
                                 it.kind == RecordListItem::subscriptionCard ? RecordPalette::card : listFaded(tint, 0.08),
                                 it.kind == RecordListItem::subscriptionCard ? RecordPalette::cardBorder : listFaded(tint, 0.35),
                                 p->device()->devicePixelRatioF()));
    const QRect inner = card.adjusted(kListPad, kListPad, -kListPad, -kListPad);
    const QFont base = option.font;
    if (it.kind == RecordListItem::subscriptionCard) {
        // The first line is filled from the right: the arrow, then right1 at its measured width,
        // and left1 gets what is left and is elided there. With right1 50 wide, 20 + 56 + 8 = 84
        // pixels are taken off.
        QRect line1(inner.left(), inner.top(), inner.width(), kListLine);
        int right = line1.right();
        listText(p, QRect(right - 14, line1.top(), 14, kListLine), it.expanded ? QStringLiteral("▴") : QStringLiteral("▾"),
                 listFont(base, 10, 700), AppColors::textSecondary, Qt::AlignRight | Qt::AlignVCenter);
        right -= 20;
        if (!it.right1.isEmpty()) {
            const QFont& pf = listFont(base, 10, 700);
            const int w = QFontMetrics(pf).horizontalAdvance(it.right1) + 6;
            listText(p, QRect(right - w, line1.top(), w, kListLine), it.right1, pf, AppColors::primary,
                     Qt::AlignRight | Qt::AlignVCenter);
            right -= w + 8;
        }
        listText(p, QRect(line1.left(), line1.top(), right - line1.left(), kListLine), it.left1,
                 listFont(base, 10, 700), AppColors::text);
        // The vertical centre of the second line, as listBadge expects a centre and not a top.
        const int y2 = line1.bottom() + 4 + kListLine / 2;
        int badgeLeft = inner.right();
        if (it.badge)
            badgeLeft = listBadge(p, base, *it.badge, inner.right(), y2);
        listText(p, QRect(inner.left(), y2 - kListLine / 2, badgeLeft - inner.left() - 8, kListLine), it.left2,
                 listFont(base, 8, 400), AppColors::textSecondary);
        if (it.expanded) {
            // These steps of 4 and 5 are the 9 that heightOf adds for an expanded card.
            int y = y2 + kListLine / 2 + 4;
            p->setPen(RecordPalette::cardBorder);
            p->drawLine(inner.left(), y, inner.right(), y);
            y += 5;
            for (const RecordRow& r : it.lines) {
                listText(p, QRect(inner.left(), y, 140, kListLine), r.label, listFont(base, 8, 400), AppColors::textSecondary);
                listText(p, QRect(inner.left() + 148, y, inner.width() - 148, kListLine), r.value,
                         listFont(base, 9, 600), AppColors::text);
                y += kListLine;
            }
        }
    } else if (it.kind == RecordListItem::noteCard) {
        int y = inner.top();
        int titleRight = inner.right();
        if (it.actions) {
            const QRect pencil = partRect(option.rect, editPart);
            listText(p, pencil, QStringLiteral("✎"), listFont(base, 10, 400), AppColors::textSecondary, Qt::AlignCenter);
            listText(p, partRect(option.rect, removePart), QStringLiteral("🗑"), listFont(base, 10, 400), AppColors::error,
                     Qt::AlignCenter);
            // The title ends before the pencil, so a long one is elided instead of running under
            // the icons.
            titleRight = pencil.left() - 6;
        }
        listText(p, QRect(inner.left(), y, titleRight - inner.left(), kListLine),
                 it.left1.isEmpty() ? QStringLiteral("—") : it.left1, listFont(base, 10, 700), AppColors::text);
        y += kListLine;
        if (!it.note.isEmpty()) {
            listText(p, QRect(inner.left(), y, inner.width(), kListLine), it.note, listFont(base, 9, 400),
                     AppColors::textSecondary);
            y += kListLine;
        }
        listText(p, QRect(inner.left(), y, inner.width(), kListLine), it.left2, listFont(base, 8, 400), RecordPalette::grey);
    } else {
        const int top = inner.top();
        listText(p, QRect(inner.left(), top, kListLeftWidth, kListLine), it.left1.isEmpty() ? QStringLiteral("—") : it.left1,
                 listFont(base, 9, 700), AppColors::text);
        listText(p, QRect(inner.left(), top + kListLine, kListLeftWidth, kListLine), it.left2, listFont(base, 8, 400),
                 AppColors::textSecondary);
        int right = inner.right();
        if (!it.right1.isEmpty()) {
            const QFont& pf = listFont(base, 10, 700);
            // At least 40 wide, so short amounts still reserve a column.
            const int w = std::max(QFontMetrics(pf).horizontalAdvance(it.right1) + 6, 40);
            listText(p, QRect(right - w, top, w, kListLine), it.right1, pf, AppColors::primary, Qt::AlignRight | Qt::AlignVCenter);
            listText(p, QRect(right - w - 20, top + kListLine, w + 20, kListLine), it.right2, listFont(base, 7, 400),
                     AppColors::textSecondary, Qt::AlignRight | Qt::AlignVCenter);
            right -= w + 8;
        }
        // The badge is centred on the border between the two lines, so it narrows both middle
        // texts; its left edge less 8 becomes their right limit.
        if (it.badge)
            right = listBadge(p, base, *it.badge, right, top + kListLine) - 8;
        const int midLeft = inner.left() + kListLeftWidth + 8;
        listText(p, QRect(midLeft, top, right - midLeft, kListLine), it.mid1, listFont(base, 9, 600), AppColors::text);
        listText(p, QRect(midLeft, top + kListLine, right - midLeft, kListLine), it.mid2, listFont(base, 8, 400),
                 AppColors::textSecondary);
        // The third line, for which heightOf adds a line under the same condition.
        if (!it.note.isEmpty())
            listText(p, QRect(inner.left(), top + 2 * kListLine, inner.width(), kListLine), it.note,
                     listFont(base, 8, 400, true), AppColors::textSecondary);
    }
    p->restore();
}

RecordListView::RecordListView(QList<RecordListItem> items, QWidget* parent)
    : QListView(parent)
    , m_model(new RecordListModel(this))
{
    setObjectName(QStringLiteral("recordList"));
    // Model and delegate are children of the view, which deletes them.
    m_model->setItems(std::move(items));
    setModel(m_model);
    auto* delegate = new RecordListDelegate(this);
    setItemDelegate(delegate);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    clearBackground(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(delegate, &RecordListDelegate::partClicked, this, &RecordListView::partClicked);
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (m_model->item(index.row()).kind != RecordListItem::subscriptionCard)
            return;
        m_model->toggle(index.row());
        // Without keepExpanded there is no hash, and the state lasts as long as the view's items.
        if (m_flags)
            (*m_flags)[m_key + QString::number(index.row())] = m_model->item(index.row()).expanded;
        // The fixed height does not follow the model, so each toggle needs this call.
        fitHeight();
    });
    fitHeight();
}

void RecordListView::paintEvent(QPaintEvent* e)
{
    // The view is as tall as all its rows, and a surrounding scroll area may show just a part. The
    // base class picks the rows to draw from the event's area, so cutting it to the visible part
    // skips the hidden rows.
    const QRegion shown = e->region() & viewport()->visibleRegion();
    if (shown.isEmpty())
        return;
    QPaintEvent clipped(shown);
    QListView::paintEvent(&clipped);
}

void RecordListView::keepExpanded(std::shared_ptr<QHash<QString, bool>> flags, const QString& key)
{
    // The hash is shared, so the flags outlive this view and a rebuilt one can restore them. It
    // must not be null when there are rows, as the loop reads it.
    m_flags = std::move(flags);
    m_key = key;
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (m_flags->value(m_key + QString::number(row), false))
            m_model->toggle(row);
    fitHeight();
}

void RecordListView::fitHeight()
{
    int h = 0;
    // Each height already includes its gap, so the plain sum is the full height; an empty list
    // gets 0.
    for (int row = 0; row < m_model->rowCount(); ++row)
        h += RecordListDelegate::heightOf(m_model->item(row));
    setFixedHeight(std::max(h, 0));
}

} // namespace clientrecord
