/*
 * Draws a trainer's month in two sizes, a large grid with event bars and a small calendar with
 * dots, both as six rows of seven days. Setters store their value and request a repaint; painting
 * then derives every cell from the stored month and looks its events up in an index the widgets
 * only point to. Mouse handling reuses the cell and bar geometry of the painting, so a change
 * there moves both. A click only emits a signal: the highlighted day changes when setSelected is
 * called.
 */
#include "workspaces/trainer/agenda/agenda_month_views.h"

#include "core/theme/theme.h"
#include "core/theme/trainer_palette.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// Stands in for a missing index, so cellView can bind a reference and look days up without a null
// branch. Being static, it outlives every such reference.
const AgendaDayIndex& monthViewsEmptyIndex()
{
    static const AgendaDayIndex empty;
    return empty;
}

} // namespace

// ---- month grid

AgendaMonthGrid::AgendaMonthGrid(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("agendaMonthGrid"));
    setMinimumSize(420, 360);
}

// Keeps the pointer, not a copy: the index must stay alive until it is replaced here. Null is
// allowed and shows a month without events. Editing the index in place triggers no repaint by
// itself.
void AgendaMonthGrid::setIndex(const AgendaDayIndex* index)
{
    m_index = index;
    update();
}

void AgendaMonthGrid::setMonth(const QDate& month)
{
    m_month = agenda::firstOfMonth(month);
    update();
}

void AgendaMonthGrid::setSelected(const QDate& day)
{
    m_selected = day;
    update();
}

void AgendaMonthGrid::setToday(const QDate& today)
{
    m_today = today;
    update();
}

QRectF AgendaMonthGrid::cellRect(int row, int column) const
{
    // Dividing by 7.0 keeps fractions, so the columns fill the full width: 500 px gives about
    // 71.43 px each, where integer division would leave 3 px over.
    const qreal w = width() / 7.0;
    const qreal h = (height() - kHeaderHeight) / 6.0;
    return {column * w, kHeaderHeight + row * h, w, h};
}

// Pure arithmetic with no limit at the cell's bottom, so callers must check whether a bar fits.
// The 26 px offset clears the day label, which ends 24 px below the cell's top.
QRectF AgendaMonthGrid::barRect(int row, int column, int bar) const
{
    const QRectF c = cellRect(row, column);
    return {c.left() + 4, c.top() + 26 + bar * (kBarHeight + kBarGap), c.width() - 8, qreal(kBarHeight)};
}

QDate AgendaMonthGrid::dateAt(const QPointF& pos) const
{
    // The null date returned for the weekday header, or while no month is set, is what
    // mouseReleaseEvent tests before emitting.
    if (pos.y() < kHeaderHeight || !m_month.isValid())
        return {};
    // A button pressed inside can be released outside the widget, so the position may lie beyond
    // the grid. With a width of 700, x = 730 gives column 7, clamped to 6.
    const int column = std::clamp(int(pos.x() / (width() / 7.0)), 0, 6);
    const int row = std::clamp(int((pos.y() - kHeaderHeight) / ((height() - kHeaderHeight) / 6.0)), 0, 5);
    return agenda::cellDate(m_month, row, column);
}

AgendaMonthGrid::CellView AgendaMonthGrid::cellView(int row, int column) const
{
    CellView v;
    v.date = agenda::cellDate(m_month, row, column);
    v.label = agenda::cellLabel(v.date, m_today);
    v.inMonth = v.date.month() == m_month.month() && v.date.year() == m_month.year();
    v.today = v.date == m_today;
    v.selected = v.date == m_selected;
    const AgendaDayIndex& index = m_index ? *m_index : monthViewsEmptyIndex();
    const auto it = index.constFind(agenda::dayKey(v.date));
    if (it != index.constEnd()) {
        // At most three bars are kept, while moreText receives the full number of events: with
        // five, bars holds three and moreText gets 5, not 2.
        v.bars = it->mid(0, 3);
        v.more = agenda::moreText(int(it->size()));
    }
    return v;
}

// Finds only events that have a painted bar. A click on the overflow text or on free space in a
// cell yields nothing and so counts as a click on the day.
std::optional<TrainerEvent> AgendaMonthGrid::eventAt(const QPointF& pos) const
{
    if (pos.y() < kHeaderHeight)
        return std::nullopt;
    const int column = std::clamp(int(pos.x() / (width() / 7.0)), 0, 6);
    const int row = std::clamp(int((pos.y() - kHeaderHeight) / ((height() - kHeaderHeight) / 6.0)), 0, 5);
    const CellView v = cellView(row, column);
    const QRectF cell = cellRect(row, column);
    for (int i = 0; i < v.bars.size(); ++i) {
        const QRectF bar = barRect(row, column, i);
        // Same fit condition as in paintEvent; without it, a bar left out of a low cell would
        // still react to clicks.
        if (bar.bottom() <= cell.bottom() && bar.contains(pos))
            return v.bars.at(i);
    }
    return std::nullopt;
}

void AgendaMonthGrid::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = width() / 7.0;
    p.setFont(AppTheme::font(12, 600));
    p.setPen(AppColors::grey500);
    for (int c = 0; c < 7; ++c)
        p.drawText(QRectF(c * w, 0, w, kHeaderHeight), Qt::AlignCenter, agenda::weekdayName(c + 1));
    // Faint lines between cells: none right of the last column, none under the last row.
    p.setPen(QPen(AppColors::white(0.06), 1));
    for (int c = 1; c < 7; ++c)
        p.drawLine(QPointF(c * w, kHeaderHeight), QPointF(c * w, height()));
    for (int r = 0; r < 6; ++r)
        p.drawLine(QPointF(0, cellRect(r, 0).top()), QPointF(width(), cellRect(r, 0).top()));

    const QFont labelFont = AppTheme::font(12, 600);
    const QFont barFont = AppTheme::font(10, 500);
    const QFont barTimeFont = AppTheme::font(10, 700);
    const QFontMetricsF barFm(barFont);
    const QFontMetricsF timeFm(barTimeFont);
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 7; ++c) {
            const CellView v = cellView(r, c);
            const QRectF cell = cellRect(r, c);
            // Painted before the label and the bars so that the tint stays beneath them.
            if (v.selected) {
                p.setPen(QPen(AppColors::withOpacity(AppColors::primary, 0.4), 1));
                p.setBrush(AppColors::withOpacity(AppColors::primary, 0.05));
                p.drawRect(cell.adjusted(0.5, 0.5, -0.5, -0.5));
            }
            p.setFont(labelFont);
            const QRectF labelBox(cell.left() + 6, cell.top() + 4, 40, 20);
            if (v.today) {
                p.setPen(Qt::NoPen);
                p.setBrush(AppColors::primary);
                p.drawEllipse(QRectF(labelBox.left(), labelBox.top(), 20, 20));
                p.setPen(Qt::white);
                p.drawText(QRectF(labelBox.left(), labelBox.top(), 20, 20), Qt::AlignCenter, v.label);
            } else {
                p.setPen(v.inMonth ? AppColors::grey300 : TrainerColors::neighbourDay);
                p.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter, v.label);
            }
            for (int i = 0; i < v.bars.size(); ++i) {
                const QRectF bar = barRect(r, c, i);
                // Each bar lies lower than the one before, so once one doesn't fit, none of the
                // rest can.
                if (bar.bottom() > cell.bottom())
                    break;
                const TrainerEvent& e = v.bars.at(i);
                const QColor kind = agenda::eventColor(e.type);
                p.setPen(Qt::NoPen);
                p.setBrush(AppColors::withOpacity(kind, 0.18));
                p.drawRoundedRect(bar, 4, 4);
                p.setBrush(kind);
                p.drawRect(QRectF(bar.left(), bar.top(), 2.5, bar.height()));
                p.setFont(barTimeFont);
                p.setPen(kind);
                const qreal tw = timeFm.horizontalAdvance(e.time);
                p.drawText(QRectF(bar.left() + 6, bar.top(), tw, bar.height()), Qt::AlignVCenter, e.time);
                p.setFont(barFont);
                // Strike-out is set on a copy, so a completed event doesn't affect the titles
                // painted after it.
                QFont f = barFont;
                f.setStrikeOut(e.completed);
                p.setFont(f);
                p.setPen(AppColors::text);
                // The title follows the measured time: 6 px inset, the time's width, then a 4 px
                // gap. A time 30 px wide puts the title 40 px from the bar's left edge.
                const qreal left = bar.left() + 10 + tw;
                p.drawText(QRectF(left, bar.top(), bar.right() - left - 2, bar.height()), Qt::AlignVCenter,
                           barFm.elidedText(e.title, Qt::ElideRight, bar.right() - left - 2));
            }
            if (!v.more.isEmpty()) {
                // Slot 3 is the first one below the three possible bars, since slots count from 0.
                const QRectF last = barRect(r, c, 3);
                p.setFont(AppTheme::font(10, 500));
                p.setPen(AppColors::grey500);
                p.drawText(QRectF(last.left() + 2, last.top() - 1, last.width(), 14), Qt::AlignLeft, v.more);
            }
        }
    }
}

void AgendaMonthGrid::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // Bars take precedence over their cell: a click on one emits eventActivated alone, without
    // also selecting the day.
    if (const auto ev = eventAt(e->position())) {
        Q_EMIT eventActivated(*ev);
        return;
    }
    const QDate d = dateAt(e->position());
    if (d.isValid())
        Q_EMIT daySelected(d);
}

// ---- mini month

AgendaMiniMonth::AgendaMiniMonth(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("agendaMiniMonth"));
    setFixedSize(sizeHint());
}

QSize AgendaMiniMonth::sizeHint() const
{
    // Four pixels of margin on each side and 22 px for the weekday initials, the same offsets
    // cellRect uses; they must change together.
    return {7 * kCell + 8, 22 + 6 * kCell};
}

void AgendaMiniMonth::setIndex(const AgendaDayIndex* index)
{
    m_index = index;
    update();
}

void AgendaMiniMonth::setMonth(const QDate& month)
{
    m_month = agenda::firstOfMonth(month);
    update();
}

void AgendaMiniMonth::setSelected(const QDate& day)
{
    m_selected = day;
    update();
}

void AgendaMiniMonth::setToday(const QDate& today)
{
    m_today = today;
    update();
}

QRectF AgendaMiniMonth::cellRect(int row, int column) const
{
    return {4.0 + column * kCell, 22.0 + row * kCell, qreal(kCell), qreal(kCell)};
}

// Days of neighbouring months never get a dot, even if they have events. Comparing the month
// number alone is enough, as 42 consecutive days can't reach the same month of another year. A key
// whose list is empty counts as no events.
bool AgendaMiniMonth::hasDot(int row, int column) const
{
    const QDate d = agenda::cellDate(m_month, row, column);
    return m_index && d.month() == m_month.month() && m_index->contains(agenda::dayKey(d)) &&
           !m_index->value(agenda::dayKey(d)).isEmpty();
}

void AgendaMiniMonth::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    static const char* const initials[] = {"L", "M", "M", "G", "V", "S", "D"};
    p.setFont(AppTheme::font(11, 600));
    p.setPen(AppColors::grey500);
    for (int c = 0; c < 7; ++c)
        p.drawText(QRectF(4.0 + c * kCell, 0, kCell, 20), Qt::AlignCenter, QString::fromLatin1(initials[c]));
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 7; ++c) {
            const QDate d = agenda::cellDate(m_month, r, c);
            const bool inMonth = d.month() == m_month.month();
            const QRectF box = cellRect(r, c).adjusted(3, 3, -3, -3);
            QColor fg = inMonth ? AppColors::grey300 : TrainerColors::neighbourDay;
            int weight = 500;
            // Selection wins over today when both fall on one day. A selected neighbour day takes
            // the primary colour, whereas today in a neighbouring month gets the outline but keeps
            // its muted number.
            if (d == m_selected) {
                p.setPen(Qt::NoPen);
                p.setBrush(AppColors::withOpacity(AppColors::primary, 0.18));
                p.drawRoundedRect(box, 8, 8);
                fg = AppColors::primary;
                weight = 700;
            } else if (d == m_today) {
                p.setPen(QPen(AppColors::withOpacity(AppColors::primary, 0.5), 1));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(box, 8, 8);
                fg = inMonth ? AppColors::primary : TrainerColors::neighbourDay;
                weight = 700;
            }
            p.setFont(AppTheme::font(12, weight));
            p.setPen(fg);
            // The number is raised 4 px to make room for the dot near the bottom of the box.
            p.drawText(box.adjusted(0, -4, 0, -4), Qt::AlignCenter, QString::number(d.day()));
            if (hasDot(r, c)) {
                p.setPen(Qt::NoPen);
                p.setBrush(AppColors::primary);
                p.drawEllipse(QPointF(box.center().x(), box.bottom() - 4), 2, 2);
            }
        }
    }
}

void AgendaMiniMonth::mouseReleaseEvent(QMouseEvent* e)
{
    // Nothing is clamped here, so clicks on the initials or the side margins emit nothing.
    // QRectF::contains includes the edges, so a point on a shared border goes to the first match,
    // the upper or left cell.
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 7; ++c)
            if (cellRect(r, c).contains(e->position())) {
                Q_EMIT daySelected(agenda::cellDate(m_month, r, c));
                return;
            }
}
