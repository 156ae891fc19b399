/*
 * Paints one week as a header and seven cells, and turns left clicks into signals. The rectangle
 * methods serve both painting and hit testing, so what is drawn and what reacts stay in step when
 * a size changes. Dates are worked out from m_weekStart and a cell's position each time they are
 * needed. A click changes neither the week nor the selection here; the picture follows once
 * setWeek is called.
 */
#include "kit/week_day_picker.h"

#include "core/theme/theme.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The unselected label's grey has no theme token.
const QColor kLabelGrey = AppColors::grey600;

constexpr qreal kHeaderHeight = 48.0; // the arrows' tap targets
constexpr qreal kDayIconSize = 24.0;
constexpr qreal kHeaderGap = 12.0;
constexpr qreal kCellMargin = 2.0;
constexpr qreal kCellPadding = 8.0;
constexpr qreal kCellRadius = 10.0;
constexpr qreal kLabelGap = 2.0;
constexpr int kDays = 7;

const std::array<const char*, 12> kMonths = {"Gennaio",   "Febbraio", "Marzo",    "Aprile",
                                             "Maggio",    "Giugno",   "Luglio",   "Agosto",
                                             "Settembre", "Ottobre",  "Novembre", "Dicembre"};
// Labels go by position, not by the date, so they match the day numbers only when the week starts
// on a Monday.
const std::array<const char*, kDays> kDayLabels = {"Lun", "Mar", "Mer", "Gio", "Ven", "Sab", "Dom"};

// The font functions are used for measuring as well as painting; change a font here, not where it
// is painted, or cellHeight no longer fits the text.
QFont headerFont()
{
    return AppTheme::font(14, 600);
}
QFont labelFont()
{
    return AppTheme::font(10, 600);
}
QFont dayFont()
{
    return AppTheme::font(14, 700);
}

// dir mirrors the x offsets, so one path serves both arrows. In a target from 0 to 48 the left
// arrow runs (27,18), (21,24), (27,30), with its tip on the left.
void paintChevron(QPainter& painter, const QRectF& target, bool pointsLeft)
{
    const QRectF icon(target.center() - QPointF(kDayIconSize / 2, kDayIconSize / 2),
                      QSizeF(kDayIconSize, kDayIconSize));
    const qreal dir = pointsLeft ? -1.0 : 1.0;
    const QPointF c = icon.center();
    QPainterPath path;
    path.moveTo(c + QPointF(-dir * 3.0, -6.0));
    path.lineTo(c + QPointF(dir * 3.0, 0.0));
    path.lineTo(c + QPointF(-dir * 3.0, 6.0));
    QPen pen(AppColors::textSecondary, 2.0);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

} // namespace

WeekDayPicker::WeekDayPicker(const QDateTime& weekStart, int selectedDay, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("weekDayPicker"));
    // With a Fixed vertical policy a layout gives the strip exactly the height from sizeHint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setWeek(weekStart, selectedDay);
}

// Emits no signal, so a slot of daySelected or weekChanged can call it without starting a loop. An
// offset of 9 becomes 6, and -1 becomes 0.
void WeekDayPicker::setWeek(const QDateTime& weekStart, int selectedDay)
{
    m_weekStart = weekStart;
    m_selected = std::clamp(selectedDay, 0, kDays - 1);
    update();
}

void WeekDayPicker::setToday(const QDate& today)
{
    m_today = today;
    update();
}

// An invalid m_today means the system clock, read at each call, so the mark moves to the new day
// at the first repaint after midnight.
QDate WeekDayPicker::today() const
{
    return m_today.isValid() ? m_today : QDate::currentDate();
}

QString WeekDayPicker::monthName(int month)
{
    if (month < 1 || month > 12)
        return {};
    return QString::fromLatin1(kMonths[month - 1]);
}

QString WeekDayPicker::dayLabel(int position)
{
    if (position < 0 || position >= kDays)
        return {};
    return QString::fromLatin1(kDayLabels[position]);
}

// Returns an invalid date for a missing week or a position outside 0..6; headerText and paintCell
// then show blanks. addDays counts calendar days, so a daylight-saving change inside the week does
// not skip or repeat a date.
QDate WeekDayPicker::cellDate(int position) const
{
    if (!m_weekStart.isValid() || position < 0 || position >= kDays)
        return {};
    return m_weekStart.addDays(position).date();
}

bool WeekDayPicker::isCellToday(int position) const
{
    const QDate date = cellDate(position);
    return date.isValid() && date == today();
}

// The month is that of the selected day, not of the week's start: in the week from 30 June 2025,
// offset 0 gives "Giugno 2025" and offset 1 "Luglio 2025".
QString WeekDayPicker::headerText() const
{
    const QDate day = cellDate(m_selected);
    if (!day.isValid())
        return {};
    return monthName(day.month()) + QLatin1Char(' ') + QString::number(day.year());
}

QRectF WeekDayPicker::previousRect() const
{
    return {0.0, 0.0, kHeaderHeight, kHeaderHeight};
}

QRectF WeekDayPicker::nextRect() const
{
    return {width() - kHeaderHeight, 0.0, kHeaderHeight, kHeaderHeight};
}

// Margins, paddings and the gap take 4 + 16 + 2 = 22; the two line heights come on top.
qreal WeekDayPicker::cellHeight() const
{
    const qreal content =
        QFontMetricsF(labelFont()).height() + kLabelGap + QFontMetricsF(dayFont()).height();
    return 2 * kCellMargin + 2 * kCellPadding + content;
}

QRectF WeekDayPicker::cellRect(int position) const
{
    if (position < 0 || position >= kDays)
        return {};
    // Real division spreads the width without a remainder: at 350 wide each cell is 50, and
    // position 3 starts at x 150, y 60.
    const qreal cellWidth = width() / qreal(kDays);
    return {position * cellWidth, kHeaderHeight + kHeaderGap, cellWidth, cellHeight()};
}

QRectF WeekDayPicker::cellBoxRect(int position) const
{
    return cellRect(position).adjusted(kCellMargin, kCellMargin, -kCellMargin, -kCellMargin);
}

QSize WeekDayPicker::sizeHint() const
{
    // Rounded up, so a fractional font height does not cut the bottom of the cells.
    return {kDays * 48, int(std::ceil(kHeaderHeight + kHeaderGap + cellHeight()))};
}

QSize WeekDayPicker::minimumSizeHint() const
{
    return {kDays * 32, sizeHint().height()};
}

void WeekDayPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintHeader(painter);
    for (int i = 0; i < kDays; ++i)
        paintCell(painter, i);
}

void WeekDayPicker::paintHeader(QPainter& painter) const
{
    paintChevron(painter, previousRect(), true);
    paintChevron(painter, nextRect(), false);
    // The title gets what the arrows leave, 240 of 336. Below 96 the width stops at 0 instead of
    // turning negative.
    const QRectF title(kHeaderHeight, 0.0, std::max(0.0, width() - 2 * kHeaderHeight),
                       kHeaderHeight);
    painter.setFont(headerFont());
    painter.setPen(AppColors::text);
    const QString text =
        QFontMetricsF(headerFont()).elidedText(headerText(), Qt::ElideRight, title.width());
    painter.drawText(title, Qt::AlignCenter, text);
}

void WeekDayPicker::paintCell(QPainter& painter, int position) const
{
    const bool selected = position == m_selected;
    const QRectF box = cellBoxRect(position);
    // Selection comes before today: a selected today gets the fill and no border.
    if (selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::withOpacity(AppColors::primary, 0.15));
        painter.drawRoundedRect(box, kCellRadius, kCellRadius);
    } else if (isCellToday(position)) {
        // The border sits inside the box, so it is not clipped by the margin.
        painter.setPen(QPen(AppColors::withOpacity(AppColors::primary, 0.30), 1.0));
        painter.setBrush(Qt::NoBrush);
        // A 1.0 pen lies half on each side of its path, so moving the path in by 0.5 puts the
        // stroke's outer edge on the box.
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kCellRadius, kCellRadius);
    }

    const qreal labelHeight = QFontMetricsF(labelFont()).height();
    const qreal dayHeight = QFontMetricsF(dayFont()).height();
    // Label and day stack from the top with the same padding, gap and line heights that cellHeight
    // adds up; change both together.
    const QRectF labelRect(box.left(), box.top() + kCellPadding, box.width(), labelHeight);
    const QRectF dayRect(box.left(), labelRect.bottom() + kLabelGap, box.width(), dayHeight);

    painter.setFont(labelFont());
    painter.setPen(selected ? AppColors::primary : kLabelGrey);
    painter.drawText(labelRect, Qt::AlignCenter, dayLabel(position));

    const QDate date = cellDate(position);
    painter.setFont(dayFont());
    painter.setPen(selected ? AppColors::primary : AppColors::text);
    painter.drawText(dayRect, Qt::AlignCenter,
                     date.isValid() ? QString::number(date.day()) : QString());
}

// position carries what the signal will send: the direction for an arrow, the day offset for a
// cell. The title and the gap under the header hit nothing.
WeekDayPicker::Hit WeekDayPicker::hitAt(const QPointF& pos) const
{
    if (previousRect().contains(pos))
        return {Target::previous, -1};
    if (nextRect().contains(pos))
        return {Target::next, 1};
    for (int i = 0; i < kDays; ++i) {
        // Tests the whole cell, margin included, so there are no dead strips between boxes.
        // contains counts the edges as inside; on a shared edge the left cell wins.
        if (cellRect(i).contains(pos))
            return {Target::cell, i};
    }
    return {};
}

void WeekDayPicker::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press on nothing is stored too, which makes the following release do nothing.
    m_pressed = hitAt(event->position());
    event->accept();
}

void WeekDayPicker::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Taken and cleared before any signal goes out, so each press is used at most once.
    const Hit pressed = m_pressed;
    m_pressed = {};
    const Hit released = hitAt(event->position());
    // A tap: pressed and released on the same target.
    if (pressed.target == Target::none || pressed.target != released.target ||
        pressed.position != released.position)
        return;
    if (pressed.target == Target::cell)
        Q_EMIT daySelected(pressed.position);
    else
        Q_EMIT weekChanged(pressed.position);
}
