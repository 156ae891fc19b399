/*
 * Draws the catalogue's food chips and lists them in a scrolling view. The model holds the foods,
 * the pinned ids and the id being dragged, and lookOf turns these into the flags a chip is painted
 * with. The delegate takes food and look from the model, has plannerchip::paint draw them into a
 * cached picture and copies that to the row; ghost uses the same paint for the copy under the
 * pointer. The view leaves presses and moves to the drag and reports a tap on a pin as a signal.
 */
#include "workspaces/nutritionist/planner/nutritionist_food_list.h"

#include "core/theme/theme.h"

#include <QCache>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace plannerchip {

namespace {

void drawPin(QPainter& p, const QRect& r, bool pinned)
{
    const QColor c = pinned ? AppColors::primary : AppColors::grey500;
    const QPointF head(r.center().x() + 0.5, r.top() + 5.5);
    p.setPen(QPen(c, 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(head.x(), head.y() + 3.5), QPointF(head.x(), r.bottom() - 2.0));
    p.setBrush(pinned ? QBrush(c) : QBrush(Qt::NoBrush));
    p.drawEllipse(head, 3.5, 3.5);
}

void drawHandle(QPainter& p, const QRect& r)
{
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::textHint);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 2; ++col)
            p.drawEllipse(QPointF(r.left() + 3 + col * 4, r.center().y() - 4 + row * 4), 1.2, 1.2);
}

// The colour emoji font keeps its glyphs as PNG: drawn as text, each chip would decode it
// again on every paint. One picture per emoji and scale, drawn once.
const QPixmap& emojiPicture(const QString& emoji, qreal dpr)
{
    // The reference returned points into this hash, so use it before the next call, whose insert
    // may move the entries. Entries stay for the life of the program.
    static QHash<QString, QPixmap> cache;
    const QString key = emoji + QLatin1Char('@') + QString::number(dpr);
    auto it = cache.find(key);
    if (it != cache.end())
        return *it;
    // The pixmap has physical pixels (39 by 39 at a ratio of 1.5), while the drawing below keeps
    // to 26 by 26 logical units.
    QPixmap pm(QSize(26, 26) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setFont(AppTheme::font(17));
    p.setPen(AppColors::text);
    p.drawText(QRect(0, 0, 26, 26), Qt::AlignCenter, emoji);
    p.end();
    return *cache.insert(key, pm);
}

} // namespace

QRect pinRect(const QRect& r)
{
    // A QRect's right() is its last pixel: a chip at 0,0 of 158 by 48 ends at 157, so the pin
    // starts at x 123 and y 15 and ends at x 140, left of the handle that starts at 144.
    return {r.right() - 34, r.top() + (r.height() - 18) / 2, 18, 18};
}

void paint(QPainter& p, const QRect& r, const PlannerFoodItem& food, const PlannerChipLook& look)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (look.faded)
        p.setOpacity(0.25);
    const bool free = food.id == plannercatalogue::kFreeMealId;
    const QColor accent = free ? AppColors::amber : AppColors::primary;
    QColor fill = free ? AppColors::withOpacity(AppColors::amber, 0.12) : AppColors::withOpacity(AppColors::text, 0.05);
    QColor border = free ? AppColors::amber : AppColors::withOpacity(AppColors::text, 0.10);
    if (look.dragging) {
        fill = AppColors::withOpacity(accent, 0.22);
        border = accent;
        // A soft glow around the copy under the pointer.
        for (int i = 3; i >= 1; --i) {
            // The strokes are 6, 4 and 2 wide on the same outline, so their tints add up towards
            // its middle and thin out at the edges.
            p.setPen(QPen(AppColors::withOpacity(accent, 0.10), i * 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(r).adjusted(2, 2, -2, -2), 10, 10);
        }
    }
    // The half pixel puts the 1 px border on whole pixels; a dragged card is drawn 3 px further
    // in, which leaves room for the glow.
    const QRectF card = QRectF(r).adjusted(look.dragging ? 3.5 : 0.5, look.dragging ? 3.5 : 0.5,
                                            look.dragging ? -3.5 : -0.5, look.dragging ? -3.5 : -0.5);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(card, 10, 10);

    const int inner = int(card.left()) + 6;
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    p.drawPixmap(QPoint(inner, r.top() + (r.height() - 26) / 2), emojiPicture(food.emoji, dpr));
    // A free meal can't be pinned, here or in mouseReleaseEvent, and the dragged copy shows no
    // pin.
    const bool pin = look.showPin && !look.dragging && !free;
    const int textLeft = inner + 30;
    // Without a pin the text runs on to just before the handle: in a listed chip at x 0 the name
    // gets 36 to 143, with a pin only 36 to 121.
    const int textRight = pin ? pinRect(r).left() - 2 : int(card.right()) - 14;
    const QRect nameRect(textLeft, r.top() + 7, textRight - textLeft, 18);
    p.setFont(AppTheme::font(12, 600));
    p.setPen(free ? AppColors::amber : AppColors::text);
    p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(food.name, Qt::ElideRight, nameRect.width()));
    p.setFont(AppTheme::font(10));
    p.setPen(AppColors::textSecondary);
    const QRect kcalRect(textLeft, r.top() + 25, textRight - textLeft, 15);
    p.drawText(kcalRect, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(plannercatalogue::kcalLabel(food), Qt::ElideRight, kcalRect.width()));
    if (pin)
        drawPin(p, pinRect(r), look.pinned);
    drawHandle(p, QRect(int(card.right()) - 13, r.top(), 10, r.height()));
    p.restore();
}

QPixmap ghost(const PlannerFoodItem& food, qreal dpr)
{
    QPixmap pm(QSize(kWidth, kHeight) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    PlannerChipLook look;
    look.dragging = true;
    paint(p, QRect(0, 0, kWidth, kHeight), food, look);
    return pm;
}

} // namespace plannerchip

// A reset makes the view drop its old rows and indexes. m_draggingId is left as it is, so a
// rebuild during a drag keeps the dragged food faded.
void NutritionistFoodListModel::setFoods(QList<PlannerFoodItem> foods, QSet<QString> pinned, bool hasScope)
{
    beginResetModel();
    m_foods = std::move(foods);
    m_pinned = std::move(pinned);
    m_hasScope = hasScope;
    endResetModel();
}

void NutritionistFoodListModel::setDraggingId(const QString& id)
{
    if (m_draggingId == id)
        return;
    m_draggingId = id;
    if (!m_foods.isEmpty())
        emit dataChanged(index(0), index(int(m_foods.size()) - 1), {LookRole});
}

// row must be in range. dragging stays false here: only ghost sets it, so the list doesn't draw
// the glow.
PlannerChipLook NutritionistFoodListModel::lookOf(int row) const
{
    PlannerChipLook look;
    const PlannerFoodItem& f = m_foods.at(row);
    look.showPin = m_hasScope;
    look.pinned = m_pinned.contains(f.id);
    look.faded = !m_draggingId.isEmpty() && f.id == m_draggingId;
    return look;
}

int NutritionistFoodListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_foods.size());
}

QVariant NutritionistFoodListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_foods.size())
        return {};
    const PlannerFoodItem& f = m_foods.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return f.emoji + QLatin1Char(' ') + f.name;
    case FoodRole:
        return QVariant::fromValue(f);
    // LookRole ends here too: it only marks what dataChanged is about, and the delegate gets the
    // look from lookOf.
    default:
        return {};
    }
}

void NutritionistFoodChipDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    // Needs the list model itself: with a proxy in between the cast fails and the chip isn't
    // drawn.
    const auto* model = qobject_cast<const NutritionistFoodListModel*>(index.model());
    if (!model)
        return;
    const PlannerFoodItem& food = model->foods().at(index.row());
    const PlannerChipLook look = model->lookOf(index.row());
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // A keystroke repaints mostly chips shown a moment ago: each is drawn once into a picture
    // kept while its food and look stay the same (a few hundred at most).
    static QCache<QString, QPixmap> pictures(400);
    // The key must hold all that plannerchip::paint depends on, or a stale picture is shown. 17
    // digits keep two different doubles apart, and the flags make a run such as 1100 for a custom
    // food with its pin shown, not pinned and not faded. look.dragging is left out because lookOf
    // doesn't set it.
    const QString key = food.id + QLatin1Char('|') + food.name + QLatin1Char('|') + food.emoji + QLatin1Char('|') +
                        QString::number(food.kcal, 'g', 17) + QLatin1Char('|') + QString::number(food.isCustom) +
                        QString::number(look.showPin) + QString::number(look.pinned) + QString::number(look.faded) +
                        QLatin1Char('|') + QString::number(dpr);
    QPixmap* picture = pictures.object(key);
    if (!picture) {
        picture = new QPixmap(QSize(plannerchip::kWidth, plannerchip::kHeight) * dpr);
        picture->setDevicePixelRatio(dpr);
        picture->fill(Qt::transparent);
        QPainter p(picture);
        plannerchip::paint(p, QRect(0, 0, plannerchip::kWidth, plannerchip::kHeight), food, look);
        p.end();
        // The cache owns the picture from here on. It costs 1 of 400, so inserting it can only
        // push out older ones, and the pointer still holds for the draw below.
        pictures.insert(key, picture);
    }
    painter->drawPixmap(option.rect.topLeft(), *picture);
}

QSize NutritionistFoodChipDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The gap is part of the row: 48 + 4 = 52 px. NutritionistFoodCatalogue::rebuild counts on the
    // same sum for the list's height.
    return {plannerchip::kWidth, plannerchip::kHeight + plannerchip::kGap};
}

NutritionistFoodListView::NutritionistFoodListView(NutritionistFoodListModel* model, QWidget* parent)
    : QListView(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("foodList"));
    setModel(model);
    setItemDelegate(new NutritionistFoodChipDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAutoScroll(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
}

QRect NutritionistFoodListView::chipRect(const QString& foodId) const
{
    for (int row = 0; row < m_model->foods().size(); ++row)
        if (m_model->foods().at(row).id == foodId) {
            const QRect r = visualRect(m_model->index(row));
            return {r.left(), r.top(), plannerchip::kWidth, plannerchip::kHeight};
        }
    return {};
}

// Presses and moves belong to the drag; the view neither selects nor scrolls on them.
void NutritionistFoodListView::mousePressEvent(QMouseEvent* e)
{
    e->accept();
}

void NutritionistFoodListView::mouseMoveEvent(QMouseEvent* e)
{
    e->accept();
}

void NutritionistFoodListView::mouseDoubleClickEvent(QMouseEvent* e)
{
    e->accept();
}

void NutritionistFoodListView::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    if (e->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(e->position().toPoint());
    if (!index.isValid())
        return;
    const QRect r = visualRect(index);
    // The row includes the gap and may be wider than the chip, so the rect is cut to what was
    // drawn. With the full row height of 52 the pin would be looked for at y 17 instead of 15.
    const QRect chip(r.left(), r.top(), plannerchip::kWidth, plannerchip::kHeight);
    if (m_model->lookOf(index.row()).showPin && m_model->foods().at(index.row()).id != plannercatalogue::kFreeMealId &&
        plannerchip::pinRect(chip).contains(e->position().toPoint()))
        emit pinTapped(m_model->foods().at(index.row()).id);
}
