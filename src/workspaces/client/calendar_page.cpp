/*
 * Shows a month calendar with the chosen day's events as cards below it, and lets a pending
 * appointment be cancelled. The page owns the event list and the selected day; the grid keeps its
 * own copy of both and derives its marks from them. Events arrive through a watch on the client
 * data, which m_read gates so that only awaited reads reach the page. A tap on a cell or a month
 * step changes the selection, and the cards are then rebuilt from scratch. A successful
 * cancellation arms m_read again before it invalidates the providers, so the fresh list replaces
 * the old one.
 */
#include "workspaces/client/calendar_page.h"

#include "core/net/user_error_text.h"
#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/theme/appointments_palette.h"
#include "core/theme/theme.h"
#include "features/chat/chat_ops_provider.h"
#include "features/chat/client_messaging_ops.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"
#include "workspaces/client/appointments_dialogs.h"
#include "workspaces/client/client_provider.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Rows start 24 + 12 = 36 pixels down. heightForWidth() and cellRect() both add these two values,
// so the height asked for matches the cells drawn.
constexpr int kCalHeaderH = 24;
constexpr int kCalHeaderGap = 12;
constexpr qreal kCalCellRatio = 0.85; // width over height

QPushButton* calChevron(const QString& objectName, const QString& glyph, QWidget* parent)
{
    auto* b = new QPushButton(glyph, parent);
    b->setObjectName(objectName);
    b->setFixedSize(36, 36);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; font-size: 24px;"
                                    " font-weight: 700; padding: 0px; }")
                         .arg(AppColors::primary.name()));
    return b;
}

} // namespace

// The key is compared as text with CalendarEvent::date in eventsOf() and gather(), so a change of
// format here stops events from matching their days. An invalid date gives "0-00-00", which equals
// no real day.
QString calendarDayKey(QDate day)
{
    return QStringLiteral("%1-%2-%3").arg(day.year()).arg(day.month(), 2, 10, QLatin1Char('0')).arg(day.day(), 2, 10,
                                                                                                      QLatin1Char('0'));
}

QString calendarMonthName(int month)
{
    static const char* const names[] = {"Gennaio", "Febbraio", "Marzo",     "Aprile",  "Maggio",   "Giugno",
                                        "Luglio",  "Agosto",   "Settembre", "Ottobre", "Novembre", "Dicembre"};
    // The clamp keeps the index inside the table: 0 reads as Gennaio and 13 as Dicembre.
    return QString::fromLatin1(names[std::clamp(month, 1, 12) - 1]);
}

QString calendarItalianDate(QDate day)
{
    static const char* const weekdays[] = {"Domenica", "Lunedì",  "Martedì", "Mercoledì",
                                           "Giovedì",  "Venerdì", "Sabato"};
    // QDate counts Monday as 1 and Sunday as 7, so the remainder by 7 moves Sunday to index 0,
    // where the table starts. The names hold accented letters and therefore need UTF-8, unlike the
    // month names.
    return QString::fromUtf8(weekdays[day.dayOfWeek() % 7]) + QLatin1Char(' ') +
           QString::number(day.day()) + QLatin1Char(' ') + calendarMonthName(day.month());
}

// Completion is tested before the type, so a completed course takes the completed colour and not
// the course one. Types without a branch of their own, such as "workout" and "rest", share the
// last colour.
QColor calendarEventColour(const CalendarEvent& e)
{
    if (e.completed)
        return AppointmentsPalette::windowGreen;
    if (e.type == QLatin1String("course"))
        return AppointmentsPalette::course;
    if (e.type == QLatin1String("appointment"))
        return AppointmentsPalette::completedBlue;
    return AppointmentsPalette::activity;
}

// Completion plays no part here, unlike in the colour: a completed workout keeps its dumbbell. An
// unknown type gets the same icon as an appointment.
QString calendarEventIcon(const CalendarEvent& e)
{
    if (e.type == QLatin1String("course"))
        return QStringLiteral("people");
    if (e.type == QLatin1String("appointment"))
        return QStringLiteral("calendar");
    if (e.type == QLatin1String("workout"))
        return QStringLiteral("dumbbell");
    if (e.type == QLatin1String("rest"))
        return QStringLiteral("profile");
    if (e.type == QLatin1String("milestone"))
        return QStringLiteral("flag");
    return QStringLiteral("calendar");
}

QString calendarDetailsLine(const CalendarEvent& e)
{
    // Missing details become an empty text, which eventCard() takes as a sign to add no second
    // line. Nothing is parsed below: the first character after trimming decides.
    const QString d = e.details.value_or(QString()).trimmed();
    if (d.startsWith(QLatin1Char('[')) || d.startsWith(QLatin1Char('{')))
        return QString();
    return d;
}

// ---- grid

CalendarMonthGrid::CalendarMonthGrid(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("calendarGrid"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setCursor(Qt::PointingHandCursor);
}

// The marks belong to one month, so they are gathered again before the repaint. The geometry is
// refreshed too, because months differ in their number of rows. The month must be 1 to 12;
// stepMonth() wraps it before calling.
void CalendarMonthGrid::setMonth(int year, int month)
{
    m_year = year;
    m_month = month;
    gather();
    updateGeometry();
    update();
}

// The height depends on the month alone, so new events need a repaint but no new layout.
void CalendarMonthGrid::setEvents(const QList<CalendarEvent>& events)
{
    m_events = events;
    gather();
    update();
}

void CalendarMonthGrid::setToday(QDate today)
{
    m_today = today;
    update();
}

void CalendarMonthGrid::setSelected(QDate day)
{
    m_selected = day;
    update();
}

int CalendarMonthGrid::leadingBlanks() const
{
    // The remainder turns Qt's Sunday, 7, into 0 blanks. 1 January 2026 is a Thursday, 4, so four
    // cells stay empty before it.
    return QDate(m_year, m_month, 1).dayOfWeek() % 7;
}

int CalendarMonthGrid::dayCount() const
{
    const QDate first(m_year, m_month, 1);
    // One day before the first of the next month is the last of this one, which takes care of leap
    // years: 1 March 2024 less a day gives 29.
    return first.addMonths(1).addDays(-1).day();
}

void CalendarMonthGrid::gather()
{
    // Both tables are keyed by day number alone, so entries left from another month would show up
    // under the same numbers in this one.
    m_marks.clear();
    m_hasEvents.clear();
    // Keys of this month only: "yyyy-MM-" then two digits.
    const QString prefix = calendarDayKey(QDate(m_year, m_month, 1)).left(calendarDayKey(QDate(m_year, m_month, 1)).size() - 2);
    for (const CalendarEvent& e : m_events) {
        // The length test lets through only a bare date; a text such as "2026-01-05T10:00" has the
        // right prefix but is skipped.
        if (e.date.size() != prefix.size() + 2 || !e.date.startsWith(prefix))
            continue;
        bool ok = false;
        const int day = QStringView(e.date).right(2).toInt(&ok);
        // Building the key again and comparing it rejects what the number test lets through.
        // "2026-02-30" gives day 30, but that date is invalid, so its key is "0-00-00" and the
        // event is dropped.
        if (!ok || day < 1 || day > 31 || calendarDayKey(QDate(m_year, m_month, day)) != e.date)
            continue;
        // The day is recorded apart from its marks, since paintEvent() uses it to choose the ink
        // of the number.
        m_hasEvents.insert(day, true);
        QList<QColor>& marks = m_marks[day];
        // The first three events in list order get a mark. A fourth adds none, but it still has a
        // card, as the cards come from the page's own list.
        if (marks.size() < 3)
            marks << calendarEventColour(e);
    }
}

int CalendarMonthGrid::heightForWidth(int width) const
{
    const qreal cellW = width / 7.0;
    const qreal cellH = cellW / kCalCellRatio;
    // Adding 6 before the division rounds up to whole weeks. January 2026 has 4 blanks and 31
    // days, so (35 + 6) / 7 gives 5 rows; August 2026 has 6 blanks, and (37 + 6) / 7 gives 6.
    const int rows = (leadingBlanks() + dayCount() + 6) / 7;
    // At a width of 350 a cell is 50 wide and about 58.8 high; five rows take 294.1, rounded up to
    // 295, and the header brings the total to 331. Rounding up keeps the last row from being cut.
    return kCalHeaderH + kCalHeaderGap + int(std::ceil(rows * cellH));
}

QSize CalendarMonthGrid::sizeHint() const
{
    return QSize(360, heightForWidth(360));
}

// Painting and hit testing both use this rectangle, so a tap lands on the day that is drawn there.
// The day counts from 1 and is not checked against the month's length.
QRect CalendarMonthGrid::cellRect(int day) const
{
    const qreal cellW = width() / 7.0;
    const qreal cellH = cellW / kCalCellRatio;
    // The slot counts cells from 0, blanks included. 5 January 2026 has slot 4 + 5 - 1 = 8, which
    // is column 1, row 1: the Monday of the second week.
    const int slot = leadingBlanks() + day - 1;
    // Positions are computed in fractions and rounded once at the end, so the error does not add
    // up across the columns.
    return QRectF((slot % 7) * cellW, kCalHeaderH + kCalHeaderGap + (slot / 7) * cellH, cellW, cellH).toRect();
}

void CalendarMonthGrid::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    static const char* const heads[] = {"DOM", "LUN", "MAR", "MER", "GIO", "VEN", "SAB"};
    const qreal cellW = width() / 7.0;
    QFont head = AppTheme::font(11, 600);
    head.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    p.setFont(head);
    p.setPen(AppColors::grey500);
    for (int i = 0; i < 7; ++i)
        p.drawText(QRectF(i * cellW, 0, cellW, kCalHeaderH), Qt::AlignCenter, QLatin1String(heads[i]));
    const QFont plain = AppTheme::font(14, 400);
    const QFont bold = AppTheme::font(14, 700);
    const int days = dayCount();
    for (int day = 1; day <= days; ++day) {
        const QRect cell = cellRect(day);
        const QDate date(m_year, m_month, day);
        const QRectF circle(cell.center().x() - 18, cell.top() + 2, 36, 36);
        const bool today = date == m_today;
        // Today takes precedence: when it is also the selected day it keeps its solid circle and
        // does not turn into the pale one.
        const bool selected = !today && date == m_selected;
        p.setPen(Qt::NoPen);
        if (today || selected) {
            p.setBrush(today ? AppColors::primary : AppColors::white(0.15));
            p.drawEllipse(circle);
        }
        p.setFont(today || selected ? bold : plain);
        // Today's number is drawn in the ink meant for the primary fill, a selected day or one
        // with events in the normal text colour, and the remaining days in the hint colour.
        p.setPen(today ? AppColors::onPrimary : (selected || m_hasEvents.contains(day)) ? AppColors::text : AppColors::textHint);
        p.drawText(circle, Qt::AlignCenter, QString::number(day));
        const QList<QColor> marks = m_marks.value(day);
        // Marks are 5 wide with gaps of 2, so n of them span n * 7 - 2. Three span 19 and start
        // 9.5 left of the centre, which keeps the row centred under the number.
        qreal x = cell.center().x() - (marks.size() * 7 - 2) / 2.0;
        p.setPen(Qt::NoPen);
        for (const QColor& c : marks) {
            p.setBrush(c);
            p.drawEllipse(QRectF(x, circle.bottom() + 3 + 0.5, 5, 5));
            x += 7;
        }
    }
}

// A release on the weekday names or on a blank cell lies in no day's rectangle and emits nothing.
void CalendarMonthGrid::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    for (int day = 1; day <= dayCount(); ++day) {
        if (cellRect(day).contains(pos)) {
            Q_EMIT dayTapped(QDate(m_year, m_month, day));
            return;
        }
    }
}

// ---- page

CalendarPage::CalendarPage(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("calendarPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#calendarPage { background: %1; }").arg(AppColors::background.name()));
    // The day is taken in local time, because around midnight the UTC date can differ from the one
    // the user sees. It comes from the clock provider, as the page's only source of the current
    // time, and is not updated while the page stays open.
    const QDate today = container.read(clockProvider)->nowUtc().toLocalTime().date();
    m_selected = today;
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 8, 20, 0);
    col->setSpacing(0);
    QHBoxLayout* bar = clientPageTitleBar(this, m_container, QStringLiteral("calendarBack"), QStringLiteral("Calendario"));
    col->addLayout(bar);
    col->addSpacing(20);

    // The order of insertion matters: the spinner is index 0 and shows first, and apply() switches
    // to index 1, the calendar.
    m_stack = new QStackedWidget(this);
    auto* spinnerBox = new QWidget(m_stack);
    auto* spinnerCol = new QVBoxLayout(spinnerBox);
    spinnerCol->addWidget(new ProgressRing(32, 3, AppColors::primary, spinnerBox), 0, Qt::AlignCenter);
    m_stack->addWidget(spinnerBox);
    auto* scroll = new QScrollArea(m_stack);
    scroll->setObjectName(QStringLiteral("calendarScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("calendarBody"));
    body->setStyleSheet(QStringLiteral("QWidget#calendarBody { background: transparent; }"));
    auto* bodyCol = new QVBoxLayout(body);
    bodyCol->setContentsMargins(0, 0, 0, 24);
    bodyCol->setSpacing(0);
    auto* monthRow = new QHBoxLayout;
    m_monthTitle = StyledText::label(QString(), 20, 700, AppColors::text, body);
    m_monthTitle->setObjectName(QStringLiteral("calendarMonthTitle"));
    monthRow->addWidget(m_monthTitle, 1);
    m_prev = calChevron(QStringLiteral("calendarPrev"), QStringLiteral("\u2039"), body);
    m_next = calChevron(QStringLiteral("calendarNext"), QStringLiteral("\u203A"), body);
    monthRow->addWidget(m_prev);
    monthRow->addWidget(m_next);
    bodyCol->addLayout(monthRow);
    bodyCol->addSpacing(20);
    m_grid = new CalendarMonthGrid(body);
    m_grid->setToday(today);
    m_grid->setSelected(today);
    m_grid->setMonth(today.year(), today.month());
    bodyCol->addWidget(m_grid);
    bodyCol->addSpacing(24);
    m_details = new QWidget(body);
    m_details->setObjectName(QStringLiteral("calendarDetails"));
    m_detailsColumn = new QVBoxLayout(m_details);
    m_detailsColumn->setContentsMargins(0, 0, 0, 0);
    m_detailsColumn->setSpacing(10);
    bodyCol->addWidget(m_details);
    // The stretch takes up spare height, so a short list of cards stays directly under the grid.
    bodyCol->addStretch();
    // A phone-wide column: the cells keep their size on a wide window.
    body->setMaximumWidth(560);
    scroll->setWidget(body);
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_stack->addWidget(scroll);
    col->addWidget(m_stack, 1);
    m_monthTitle->setText(calendarMonthName(m_grid->month()) + QLatin1Char(' ') + QString::number(m_grid->year()));

    connect(m_prev, &QPushButton::clicked, this, [this] { stepMonth(-1); });
    connect(m_next, &QPushButton::clicked, this, [this] { stepMonth(1); });
    connect(m_grid, &CalendarMonthGrid::dayTapped, this, &CalendarPage::selectDay);

    // The data set is read when the page starts (a value held during a refresh counts) and
    // again after a cancellation, once the new read has settled; later changes are not followed.
    QPointer<CalendarPage> self(this);
    // The watch is set up after the widgets, because its callback reaches apply(), which uses the
    // grid, the stack and the details column. A state with neither value nor error passes through
    // and leaves the read pending.
    container.watch<ClientProfile>(clientDataProvider, this, [self](const AsyncValue<ClientProfile>& v) {
        if (!self || self->m_read == Read::none)
            return;
        // During the refresh the state can still hold the old value, which would bring the
        // cancelled appointment back and use up the one awaited read.
        if (self->m_read == Read::afterCancel && v.isRefreshing)
            return;
        if (v.hasValue()) {
            // The read is closed before apply() runs, so a handler of eventsRead() already finds
            // the page settled.
            self->m_read = Read::none;
            self->apply(v.value->calendarEvents);
        } else if (v.hasError()) {
            self->m_read = Read::none;
            // A failed read applies the list already held: empty at the start, the previous events
            // after a cancellation. Either way the spinner gives way to the calendar.
            self->apply(self->m_events);
        }
    });
    rebuildDetails();
}

// Events come out in the order of the data set, and that position becomes the index passed to
// eventCard().
QList<CalendarEvent> CalendarPage::eventsOf(QDate day) const
{
    QList<CalendarEvent> out;
    const QString key = calendarDayKey(day);
    for (const CalendarEvent& e : m_events)
        if (e.date == key)
            out << e;
    return out;
}

// The argument may be m_events itself, as after a failed read, so the member must not be cleared
// before the assignment. The list is stored before the details are rebuilt, since eventsOf() reads
// it, and the signal comes last so that listeners see the finished page. The selected day is kept.
void CalendarPage::apply(const QList<CalendarEvent>& events)
{
    m_events = events;
    m_loading = false;
    m_grid->setEvents(events);
    m_stack->setCurrentIndex(1);
    rebuildDetails();
    Q_EMIT eventsRead();
}

// The shown month stays as it is, even for a day outside it; the grid's own taps only give days of
// that month.
void CalendarPage::selectDay(QDate day)
{
    m_selected = day;
    m_grid->setSelected(day);
    rebuildDetails();
}

void CalendarPage::stepMonth(int delta)
{
    // The wrap below crosses at most one year boundary, which is enough for the steps of -1 and 1
    // that the buttons send: December 2025 plus 1 gives 13, then January 2026.
    int month = m_grid->month() + delta;
    int year = m_grid->year();
    if (month > 12) {
        month = 1;
        ++year;
    } else if (month < 1) {
        month = 12;
        --year;
    }
    // An invalid date stands for no selection. The page and the grid each hold a copy, so both are
    // reset, and rebuildDetails() then hides the day's section.
    m_selected = QDate();
    m_grid->setSelected(QDate());
    m_grid->setMonth(year, month);
    m_monthTitle->setText(calendarMonthName(month) + QLatin1Char(' ') + QString::number(year));
    rebuildDetails();
}

void CalendarPage::rebuildDetails()
{
    // Taking an item out of the layout does not delete its widget, so both are deleted here. This
    // happens at once, not on a later event, so old and new cards are never in the column
    // together.
    while (QLayoutItem* item = m_detailsColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_details->setVisible(m_selected.isValid());
    if (!m_selected.isValid())
        return;
    auto* heading = StyledText::label(calendarItalianDate(m_selected).toUpper(), 13, 700,
                                      AppColors::textSecondary, m_details);
    heading->setObjectName(QStringLiteral("calendarDayHeading"));
    m_detailsColumn->addWidget(heading);
    const QList<CalendarEvent> events = eventsOf(m_selected);
    if (events.isEmpty()) {
        auto* none = StyledText::label(QStringLiteral("Nessun evento programmato."), 13, 400,
                                       AppColors::textHint, m_details);
        none->setObjectName(QStringLiteral("calendarNoEvents"));
        QFont f = none->font();
        f.setItalic(true);
        none->setFont(f);
        m_detailsColumn->addWidget(none);
        return;
    }
    for (int i = 0; i < events.size(); ++i)
        m_detailsColumn->addWidget(eventCard(events.at(i), i));
}

QWidget* CalendarPage::eventCard(const CalendarEvent& e, int index)
{
    auto* card = new QWidget(m_details);
    card->setObjectName(QStringLiteral("calendarEventCard"));
    // The key joins the day and the position, as in "2026-01-05_0" for the first card, and so
    // tells apart cards that share one object name.
    card->setProperty("eventKey", calendarDayKey(m_selected) + QLatin1Char('_') + QString::number(index));
    card->setAttribute(Qt::WA_StyledBackground);
    // The colours are written with their alpha, which plain name() would drop, turning the faint
    // tint into a solid fill. The selector names the card so that the labels inside do not get a
    // border of their own.
    card->setStyleSheet(QStringLiteral("QWidget#calendarEventCard { background: %1; border: 1px solid %2; border-radius: 14px; }")
                            .arg(AppColors::white(0.04).name(QColor::HexArgb), AppColors::white(0.06).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    const QColor colour = calendarEventColour(e);
    auto* tile = new QLabel(card);
    tile->setFixedSize(40, 40);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(IconsaxIcon::pixmap(calendarEventIcon(e), 20, colour, 2.0));
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;")
                            .arg(AppColors::withOpacity(colour, 0.2).name(QColor::HexArgb)));
    row->addWidget(tile);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* title = StyledText::label(e.title, 14, 600, AppColors::text, card);
    title->setObjectName(QStringLiteral("calendarEventTitle"));
    text->addWidget(title);
    const QString details = calendarDetailsLine(e);
    if (!details.isEmpty()) {
        auto* d = StyledText::label(details, 12, 400, AppColors::textSecondary, card);
        d->setObjectName(QStringLiteral("calendarEventDetails"));
        // The text is cut with the label's own font, so the measured width is the drawn one. The
        // limit is a fixed 220 pixels and does not follow the width of the window.
        d->setText(d->fontMetrics().elidedText(details, Qt::ElideRight, 220));
        text->addWidget(d);
    }
    row->addLayout(text, 1);
    const QColor pillInk = e.completed ? AppointmentsPalette::windowGreen : AppColors::primary;
    auto* pill = StyledText::label(e.completed ? QStringLiteral("COMPLETATO")
                                               : QStringLiteral("PROGRAMMATO"),
                                   10, 700, pillInk, card);
    pill->setObjectName(QStringLiteral("calendarEventPill"));
    pill->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 3px 8px;")
                            .arg(pillInk.name(), AppColors::withOpacity(pillInk, 0.15).name(QColor::HexArgb)));
    pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(pill, 0, Qt::AlignVCenter);
    // The button needs an id to send and an appointment still open; an id that is present but
    // empty counts as none.
    if (e.type == QLatin1String("appointment") && !e.completed && e.appointmentId && !e.appointmentId->isEmpty()) {
        auto* cancel = new QPushButton(card);
        cancel->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("close"), 16, AppColors::error, 2.0)));
        cancel->setIconSize(QSize(16, 16));
        cancel->setObjectName(QStringLiteral("calendarEventCancel"));
        cancel->setFixedSize(32, 32);
        cancel->setCursor(Qt::PointingHandCursor);
        cancel->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 8px;"
                                             " font-weight: 700; }")
                                  .arg(AppColors::error.name(), AppColors::withOpacity(AppColors::error, 0.10).name(QColor::HexArgb)));
        row->addWidget(cancel);
        // The event is captured by value, because the reference points into a list local to
        // rebuildDetails(), which is gone by the time of a click.
        connect(cancel, &QPushButton::clicked, this, [this, e] { cancelEvent(e); });
    }
    auto* fade = new QGraphicsOpacityEffect(card);
    fade->setOpacity(0);
    card->setGraphicsEffect(fade);
    auto* anim = new QPropertyAnimation(fade, "opacity", card);
    // The cards start together but each takes 80 ms longer than the one before, 200, 280, 360, so
    // they appear in order from the top.
    anim->setDuration(200 + 80 * index);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    // The card is the parent of the animation, so a rebuild in mid-fade deletes both; otherwise
    // the animation deletes itself at its end.
    anim->start(QAbstractAnimation::DeleteWhenStopped);
    return card;
}

// The event is taken by value so that it lives in the coroutine frame. Choosing another day while
// the dialog or the request is pending deletes the card and its button, along with the captured
// copy.
QCoro::Task<> CalendarPage::cancelEvent(CalendarEvent event)
{
    if (!event.appointmentId || event.appointmentId->isEmpty())
        co_return;
    QPointer<CalendarPage> self(this);
    const bool yes = co_await showAppointmentEventCancelDialog(this, event.title);
    // The page may have been closed while the dialog was open, so the pointer is tested before any
    // member is used.
    if (!self || !yes)
        co_return;
    ProviderContainer& ref = m_container;
    // The shared pointer is held in the coroutine frame, which keeps the operations object alive
    // while the request is pending.
    const std::shared_ptr<ClientMessagingOps> ops = ref.read(clientMessagingOpsProvider);
    QString failure;
    bool ok = false;
    try {
        co_await ops->cancelAppointment(*event.appointmentId);
        ok = true;
    } catch (...) {
        // Only the text is prepared here. Showing it waits until the check below has confirmed
        // that the page still exists.
        failure = userMessage(std::current_exception(), "[Calendar]");
    }
    if (!self)
        co_return;
    if (!ok) {
        showSnack(this, QStringLiteral("Errore: ") + failure, true);
        co_return;
    }
    showSnack(this, QStringLiteral("Appuntamento annullato"));
    // The state is set before the invalidations, because the watch ignores whatever arrives while
    // no read is awaited.
    m_read = Read::afterCancel;
    ref.invalidate(appointmentsProvider);
    ref.invalidate(clientDataProvider);
}

void showCalendarSheet(ProviderContainer& container)
{
    // Without a navigator the call does nothing.
    if (const auto nav = container.read(appNavigatorProvider))
        nav->push(kCalendarPath, {}, PageTransition::slideUp);
}
