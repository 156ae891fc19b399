/*
 * Supplies the rows and the drawing of two card lists, one for workouts and one for splits. Each
 * model keeps the JSON objects it was given and answers display values through roles; the matching
 * delegate paints a card from those roles and turns mouse releases into cardClicked or
 * menuRequested signals. New data replaces the old as a whole, in a model reset. Painting and
 * click handling share the same geometry, cardBodyOf for the card and menuRect for its dots, so a
 * change to either moves both the picture and the clickable area.
 */
#include "features/workouts/list/workout_cards.h"

#include "core/theme/theme.h"
#include "core/theme/workout_list_palette.h"
#include "core/utils/count_text.h"
#include "features/workouts/list/workout_list_logic.h"
#include "kit/icons/iconsax_icon.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>


namespace {

constexpr int kCardPad = 16;
// Only the workout card uses this size; the split card has a 44 px square of its own.
constexpr int kCardSquare = 48;

// A row is the card plus the gap below it. The sizeHint methods add kGap to the height and this
// takes it off again, so the card keeps its full kCardHeight.
QRect cardBodyOf(const QRect& row, int gap)
{
    return row.adjusted(0, 0, 0, -gap);
}

// The three dots of a card's menu.
void paintCardDots(QPainter& p, const QRect& area)
{
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::textSecondary);
    const QPointF c = QRectF(area).center();
    // The centres lie 6 px apart and the radius is 2, so the column of dots is 16 px high.
    for (int i = -1; i <= 1; ++i)
        p.drawEllipse(QPointF(c.x(), c.y() + i * 6), 2, 2);
}

// A rounded pill with text; answers its width.
int paintCardPill(QPainter& p, const QPoint& topLeft, const QString& text, const QFont& font,
                  const QColor& fg, const QColor& bg)
{
    const QFontMetrics fm(font);
    // Adds 8 px of padding on each side: a text 30 px wide gives a pill of 46 px.
    const int w = fm.horizontalAdvance(text) + 16;
    const QRect r(topLeft, QSize(w, 22));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(r, 8, 8);
    // Pen and font stay set on the painter after the return, so callers must set their own again
    // before drawing more text.
    p.setPen(fg);
    p.setFont(font);
    p.drawText(r, Qt::AlignCenter, text);
    return w;
}

// Shared by both delegates. The answer true means the event was used; other events, other buttons
// and releases in the gap between cards answer false and emit nothing.
bool cardClickAt(QEvent* event, const QStyleOptionViewItem& option, const QModelIndex& index,
                 const std::function<QRect(const QRect&)>& menuRect, int gap,
                 const std::function<void(int)>& clicked,
                 const std::function<void(int, QPoint)>& menu)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() != Qt::LeftButton || !cardBodyOf(option.rect, gap).contains(me->pos()))
        return false;
    // The dots lie inside the card, so they are tested first and a release there does not also
    // count as a card click. The menu callback gets the screen position, the row callback only the
    // row.
    if (menuRect(option.rect).contains(me->pos()))
        menu(index.row(), me->globalPosition().toPoint());
    else
        clicked(index.row());
    return true;
}

} // namespace

// ---- Workouts

void WorkoutCardModel::setWorkouts(QList<QJsonObject> workouts, std::optional<QString> todayId)
{
    // The reset makes attached views drop their old indexes. The list and today's id change inside
    // the same reset, so no view sees one without the other.
    beginResetModel();
    m_workouts = std::move(workouts);
    m_todayId = std::move(todayId);
    endResetModel();
}

int WorkoutCardModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a card, and cards have no children.
    return parent.isValid() ? 0 : int(m_workouts.size());
}

QVariant WorkoutCardModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_workouts.size())
        return {};
    const QJsonObject& w = m_workouts[index.row()];
    switch (role) {
    // The fallback covers a title that is missing or not a string; an empty string is shown as it
    // is.
    case titleRole: {
        const QJsonValue title = w.value(QStringLiteral("title"));
        return title.isString() ? title.toString() : QStringLiteral("Allenamento");
    }
    case todayRole:
        // Without an id for today no card is marked, and the optional is not read. Ids are
        // compared as text, whichever JSON type they had.
        return m_todayId && workoutlist::valueText(w.value(QStringLiteral("id"))) == *m_todayId;
    case difficultyRole:
        // A missing difficulty becomes an empty string, which paint takes as a sign to leave the
        // pill out.
        return w.value(QStringLiteral("difficulty")).toString();
    case durationRole:
        return workoutlist::durationLabel(w.value(QStringLiteral("duration")));
    case exercisesRole:
        // If the exercises are missing or not an array, toArray gives an empty one and the count
        // is 0.
        return quantityText(w.value(QStringLiteral("exercises")).toArray().size(),
                            QStringLiteral("esercizio"), QStringLiteral("esercizi"));
    case workoutRole:
        // Hands out the stored object, so the colour that paint derives from its title does not
        // see the fallback title.
        return w;
    default:
        return {};
    }
}

// The fonts are made once here, not again for each card painted.
WorkoutCardDelegate::WorkoutCardDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , m_title(AppTheme::font(16, 700))
    , m_small(AppTheme::font(12, 500))
    , m_badge(AppTheme::font(10, 800))
{
}

QRect WorkoutCardDelegate::menuRect(const QRect& row)
{
    const QRect body = cardBodyOf(row, kGap);
    // QRect::right() is the last pixel inside the rectangle. For a body 300 px wide starting at 0
    // it is 299, so the area covers 255 to 294 and leaves 5 px free at the edge.
    return QRect(body.right() - 44, body.top() + (body.height() - 40) / 2, 40, 40);
}

QSize WorkoutCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // No width of its own: the list stretches each card to its viewport (the option's rect is
    // the whole list's, its scroll bar included).
    return QSize(0, kCardHeight + kGap);
}

void WorkoutCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    QPainter& p = *painter;
    // Paired with the restore at the end: the view uses the same painter for other rows, which
    // must not inherit this card's pen, brush, font or antialiasing.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRect card = cardBodyOf(option.rect, kGap);
    const bool today = index.data(WorkoutCardModel::todayRole).toBool();
    const QString title = index.data(WorkoutCardModel::titleRole).toString();
    if (today) {
        p.setPen(QPen(AppColors::withOpacity(AppColors::primary, 0.45), 1.2));
        p.setBrush(AppColors::withOpacity(AppColors::primary, 0.05));
    } else {
        p.setPen(QPen(AppColors::white(0.06), 1));
        p.setBrush(AppColors::surface);
    }
    // The inset is half the 1.2 px border, so the stroke stays inside the card instead of spilling
    // over its edge.
    p.drawRoundedRect(QRectF(card).adjusted(0.6, 0.6, -0.6, -0.6), 18, 18);

    // The muscle square.
    const QColor muscle = workoutlist::muscleGroupColor(index.data(WorkoutCardModel::workoutRole)
                                               .toJsonObject()
                                               .value(QStringLiteral("title"))
                                               .toString());
    const QRect square(card.left() + kCardPad, card.top() + (card.height() - kCardSquare) / 2,
                       kCardSquare, kCardSquare);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::withOpacity(muscle, 0.15));
    p.drawRoundedRect(square, 14, 14);
    // The icon is placed by its top left corner; stepping back 12 px from the centre puts its 24
    // px in the middle.
    IconsaxIcon::paint(p, QPointF(square.center()) - QPointF(12, 12), QStringLiteral("dumbbell"), 24,
                       muscle);

    const int textLeft = square.right() + 14;
    // Measured from the menu area, so the title ends 8 px before the dots wherever menuRect puts
    // them.
    const int textRight = menuRect(option.rect).left() - 8;
    int x = textLeft;
    const int titleTop = card.top() + 18;
    // The badge pushes the title to the right: with a pill 45 px wide the title starts 53 px
    // further on.
    if (today)
        x += paintCardPill(p, QPoint(x, titleTop), QStringLiteral("OGGI"), m_badge,
                           AppColors::onPrimary, AppColors::primary)
            + 8;
    p.setFont(m_title);
    p.setPen(AppColors::text);
    const QFontMetrics tm(m_title);
    // In a very narrow list the badge may reach past textRight; the lower bound of 0 keeps the
    // width from going negative.
    p.drawText(QRect(x, titleTop, std::max(0, textRight - x), 22), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(title, Qt::ElideRight, std::max(0, textRight - x)));

    // Difficulty, duration, exercises.
    x = textLeft;
    // The title line is 22 px high, which leaves 6 px before the details.
    const int detailTop = titleTop + 28;
    const QString difficulty = index.data(WorkoutCardModel::difficultyRole).toString();
    if (!difficulty.isEmpty()) {
        const workoutlist::DifficultyLook look = workoutlist::difficultyColors(difficulty);
        x += paintCardPill(p, QPoint(x, detailTop), difficulty, m_small, look.text, look.fill) + 10;
    }
    p.setFont(m_small);
    const QFontMetrics sm(m_small);
    // Captures x by reference and moves it on, so each call starts where the last one ended. A
    // text 40 px wide advances it by 18 for the icon, 40 for the text and 12 for the space, 70 px
    // in all.
    auto detail = [&](const QString& icon, const QString& text) {
        IconsaxIcon::paint(p, QPointF(x + 1, detailTop + 4), icon, 14, AppColors::textHint);
        x += 18;
        p.setPen(AppColors::textSecondary);
        const int w = sm.horizontalAdvance(text);
        p.drawText(QRect(x, detailTop, w + 2, 22), Qt::AlignLeft | Qt::AlignVCenter, text);
        x += w + 12;
    };
    detail(QStringLiteral("clock"), index.data(WorkoutCardModel::durationRole).toString());
    detail(QStringLiteral("layers"), index.data(WorkoutCardModel::exercisesRole).toString());

    paintCardDots(p, menuRect(option.rect));
    p.restore();
}

bool WorkoutCardDelegate::editorEvent(QEvent* event, QAbstractItemModel*,
                                      const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // Passes the menuRect that paint uses for the dots, so the place that opens the menu is the
    // place where they are drawn.
    return cardClickAt(
        event, option, index, &WorkoutCardDelegate::menuRect, kGap,
        [this](int row) { Q_EMIT cardClicked(row); },
        [this](int row, QPoint at) { Q_EMIT menuRequested(row, at); });
}

// ---- Splits

void SplitCardModel::setSplits(QList<QJsonObject> splits, QList<QJsonObject> workouts)
{
    // The workouts are replaced together with the splits because the type label of a split is
    // worked out from both.
    beginResetModel();
    m_splits = std::move(splits);
    m_workouts = std::move(workouts);
    endResetModel();
}

int SplitCardModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_splits.size());
}

QVariant SplitCardModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_splits.size())
        return {};
    const QJsonObject& s = m_splits[index.row()];
    switch (role) {
    case nameRole: {
        const QJsonValue name = s.value(QStringLiteral("name"));
        return name.isString() ? name.toString() : QStringLiteral("Split");
    }
    case daysRole:
        // A split with four planned days reads "4 g/sett".
        return QString::number(workoutlist::daysPerWeek(s)) + QStringLiteral(" g/sett");
    case typeRole:
        return workoutlist::splitTypeLabel(s, m_workouts);
    case activeDaysRole: {
        // One bool per day, at the position of the day. The schedule's keys are the day numbers as
        // text, so day 0 is looked up under "0".
        QVariantList days;
        const QJsonObject schedule = workoutlist::scheduleOf(s);
        for (int i = 0; i < workoutlist::kDays; ++i)
            days.append(workoutlist::isPlannedValue(schedule.value(QString::number(i))));
        return days;
    }
    case splitRole:
        return s;
    default:
        return {};
    }
}

SplitCardDelegate::SplitCardDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , m_title(AppTheme::font(16, 700))
    , m_small(AppTheme::font(12, 600))
{
}

QRect SplitCardDelegate::menuRect(const QRect& row)
{
    const QRect body = cardBodyOf(row, kGap);
    // Set at a fixed 14 px from the top, level with the calendar square, rather than centred as on
    // the workout card, because the week strip takes up the lower part.
    return QRect(body.right() - 44, body.top() + 14, 40, 40);
}

QSize SplitCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // No width of its own: the list stretches each card to its viewport (the option's rect is
    // the whole list's, its scroll bar included).
    return QSize(0, kCardHeight + kGap);
}

void SplitCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRect card = cardBodyOf(option.rect, kGap);
    p.setPen(QPen(AppColors::white(0.06), 1));
    p.setBrush(AppColors::surface);
    // Half of the 1 px border, to keep the stroke within the card.
    p.drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);

    const QColor purple = WorkoutListPalette::purple;
    const QRect square(card.left() + kCardPad, card.top() + 14, 44, 44);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::withOpacity(purple, 0.15));
    p.drawRoundedRect(square, 12, 12);
    IconsaxIcon::paint(p, QPointF(square.center()) - QPointF(11, 11), QStringLiteral("calendar"), 22,
                       purple);

    const int textLeft = square.right() + 14;
    const int textRight = menuRect(option.rect).left() - 8;
    p.setFont(m_title);
    p.setPen(AppColors::text);
    const QFontMetrics tm(m_title);
    const QString name = index.data(SplitCardModel::nameRole).toString();
    p.drawText(QRect(textLeft, square.top(), std::max(0, textRight - textLeft), 22),
               Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(name, Qt::ElideRight, std::max(0, textRight - textLeft)));

    int x = textLeft;
    // The details start 2 px below the 22 px title line, so both lines fit beside the 44 px
    // square, ending 2 px past it.
    const int detailTop = square.top() + 24;
    p.setFont(m_small);
    IconsaxIcon::paint(p, QPointF(x + 1, detailTop + 4), QStringLiteral("calendar"), 14,
                       AppColors::textHint);
    x += 18;
    const QString days = index.data(SplitCardModel::daysRole).toString();
    p.setPen(AppColors::textSecondary);
    const int dw = QFontMetrics(m_small).horizontalAdvance(days);
    p.drawText(QRect(x, detailTop, dw + 2, 22), Qt::AlignLeft | Qt::AlignVCenter, days);
    x += dw + 12;
    // The last item of the line, so the width it answers is not needed.
    paintCardPill(p, QPoint(x, detailTop), index.data(SplitCardModel::typeRole).toString(), m_small,
                  purple, AppColors::withOpacity(purple, 0.15));

    // The week strip.
    const QVariantList active = index.data(SplitCardModel::activeDaysRole).toList();
    const int stripLeft = card.left() + kCardPad;
    const int stripWidth = card.width() - 2 * kCardPad;
    const int gap = 6;
    // The division is done in qreal so that the cells fill the strip without a rest. With seven
    // days and a card 418 px wide, the strip is 386 px, the six gaps take 36, and each cell gets
    // 50, so cells start 56 px apart.
    const qreal cell = (stripWidth - gap * (workoutlist::kDays - 1)) / qreal(workoutlist::kDays);
    const QRectF stripRow(stripLeft, card.bottom() - 16 - 34, stripWidth, 34);
    for (int i = 0; i < workoutlist::kDays; ++i) {
        // value(i) gives an invalid QVariant past the end of the list, which reads as false, so a
        // short list shows its remaining days as inactive.
        const bool on = active.value(i).toBool();
        const QRectF r(stripRow.left() + i * (cell + gap), stripRow.top(), cell, stripRow.height());
        p.setPen(Qt::NoPen);
        p.setBrush(on ? AppColors::withOpacity(purple, 0.15) : AppColors::white(0.04));
        p.drawRoundedRect(r, 10, 10);
        p.setPen(on ? purple : WorkoutListPalette::inactiveDay);
        p.drawText(r, Qt::AlignCenter, workoutlist::shortDayNames()[size_t(i)]);
    }

    paintCardDots(p, menuRect(option.rect));
    p.restore();
}

bool SplitCardDelegate::editorEvent(QEvent* event, QAbstractItemModel*,
                                    const QStyleOptionViewItem& option, const QModelIndex& index)
{
    return cardClickAt(
        event, option, index, &SplitCardDelegate::menuRect, kGap,
        [this](int row) { Q_EMIT cardClicked(row); },
        [this](int row, QPoint at) { Q_EMIT menuRequested(row, at); });
}
