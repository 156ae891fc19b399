/*
 * Shows the streak page: a large week count, a calendar that can be paged by month, the events of
 * the chosen day and the gem count. The constructor builds the fixed frame once, and rebuild()
 * then fills the month title, the day grid and the details panel. The displayed month, year and
 * selected day are the state behind those parts; showMonth() and selectDay() change it and rebuild
 * everything from it. Each rebuild reads the events and today's date afresh, so nothing about them
 * is kept between builds. Day cells only draw the look they are given and report clicks, which
 * come back as selectDay().
 */
#include "workspaces/client/streak_page.h"

#include "core/models/calendar_event.h"
#include "core/models/client_profile.h"
#include "core/platform/app_navigator.h"
#include "core/platform/clock.h"
#include "core/platform/provider_container.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/theme/home_colors.h"
#include "core/theme/theme.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/styled_text.h"
#include "workspaces/client/client_provider.h"
#include "workspaces/client/dashboard_cards.h"
#include "workspaces/client/dashboard_rules.h"

#include <QIcon>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Indexed by month minus one, so January is 0.
const char* const kStreakMonths[] = {"Gennaio", "Febbraio", "Marzo",     "Aprile",  "Maggio",   "Giugno",
                                     "Luglio",  "Agosto",   "Settembre", "Ottobre", "Novembre", "Dicembre"};
// Starts with Sunday because it is indexed by dayOfWeek() % 7: Qt numbers Monday 1 to Sunday 7,
// and 7 % 7 is 0. The accented names are UTF-8 and have to be read with fromUtf8.
const char* const kStreakWeekdays[] = {"Domenica", "Lunedì", "Martedì", "Mercoledì", "Giovedì", "Venerdì", "Sabato"};

// The form in which days are compared with CalendarEvent::date. The match is on the exact text, so
// 5 March 2025 only finds events dated "2025-03-05".
QString streakDayKey(QDate d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// A rounded, faintly tinted box. The name serves both as object name and as style selector, which
// keeps the background off the child widgets, so each panel needs its own name.
QWidget* streakPanel(const char* name, QWidget* parent)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    // A plain QWidget doesn't draw a style sheet background without this.
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; border-radius: 20px; }")
                             .arg(QString::fromLatin1(name), AppColors::white(0.04).name(QColor::HexArgb)));
    return panel;
}

QString streakEventIcon(const QString& type)
{
    if (type == QLatin1String("workout"))
        return QStringLiteral("dumbbell");
    if (type == QLatin1String("course"))
        return QStringLiteral("profile");
    if (type == QLatin1String("appointment"))
        return QStringLiteral("calendar");
    // Also the icon for any type not named above.
    return QStringLiteral("sticky-note");
}

} // namespace

StreakDayCell::StreakDayCell(QDate day, Look look, bool selected, QColor numberColor, QWidget* parent)
    : QAbstractButton(parent)
    , m_day(day)
    , m_look(look)
    , m_selected(selected)
    , m_numberColor(numberColor)
{
    // Named by the day of the month only, so the names repeat from one month to the next.
    setObjectName(QStringLiteral("streakDay_%1").arg(day.day()));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void StreakDayCell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Centred in the cell: at 36 px wide the circle runs from 2 to 34.
    const QRectF circle(QPointF(width() / 2.0 - 16, height() / 2.0 - 16), QSizeF(32, 32));
    QColor fill = Qt::transparent;
    bool ring = false;
    switch (m_look) {
    case Look::completed:
        fill = AppColors::withOpacity(AppColors::primary, 0.15);
        // A completed day has a ring only when selected, since its look hides the selection
        // otherwise. Today and selected days have one in every case.
        ring = m_selected;
        break;
    case Look::today:
        fill = AppColors::primary;
        ring = true;
        break;
    case Look::selected:
        fill = AppColors::white(0.12);
        ring = true;
        break;
    case Look::plain:
        break;
    }
    p.setPen(ring ? QPen(AppColors::primary, 2) : Qt::NoPen);
    p.setBrush(fill);
    // The 2 px pen is centred on the outline, so pulling it in by 1 px keeps the ring inside the
    // 32 px circle.
    p.drawEllipse(circle.adjusted(1, 1, -1, -1));
    // The flame takes the place of the number, so the number colour has no effect on a completed
    // day.
    if (m_look == Look::completed) {
        dashboard::paintStreakFlame(p, QRectF(circle.center() - QPointF(8, 8), QSizeF(16, 16)));
        return;
    }
    p.setPen(m_numberColor);
    p.setFont(AppTheme::font(13, m_look == Look::plain ? 400 : 700));
    p.drawText(circle, Qt::AlignCenter, QString::number(m_day.day()));
}

// Builds the frame once. The week count and gems are written into their labels here and don't
// change afterwards, while the month title, grid and details are left empty for rebuild().
StreakPage::StreakPage(ProviderContainer& container, int streakDays, int gems, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("streakPage"));
    // The calendar opens on the current month, with no day selected.
    const QDate now = today();
    m_month = now.month();
    m_year = now.year();
    const int weeks = dashboard::streakWeeks(streakDays);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 12, 16, 8);
    m_back = new QPushButton(this);
    m_back->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("arrow-back"), 20, AppColors::text, 2.0)));
    m_back->setIconSize(QSize(20, 20));
    m_back->setObjectName(QStringLiteral("streakBack"));
    m_back->setFixedSize(40, 40);
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; color: %1; background: %2; border: none;"
                                         " border-radius: 20px; font-size: 20px; }")
                              .arg(AppColors::text.name(), AppColors::white(0.06).name(QColor::HexArgb)));
    bar->addWidget(m_back);
    auto* title = StyledText::label(QStringLiteral("La Tua Serie"), 18, 700, AppColors::text, this);
    title->setObjectName(QStringLiteral("streakTitle"));
    title->setAlignment(Qt::AlignCenter);
    bar->addWidget(title, 1);
    // As wide as the back button, so the title is centred on the page and not on the space beside
    // the button.
    bar->addSpacing(40);
    outer->addLayout(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea { background: transparent; }"
                       "QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 40px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(AppColors::white(0.15).name(QColor::HexArgb)));
    // Has no parent yet; the scroll area takes ownership in setWidget().
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("streakBody"));
    body->setStyleSheet(QStringLiteral("QWidget#streakBody { background: transparent; }"));
    auto* centre = new QHBoxLayout(body);
    centre->setContentsMargins(16, 8, 16, 32);
    auto* columnBox = new QWidget(body);
    // Keeps the column readable in wide windows, where it stops growing at 560 px.
    columnBox->setMaximumWidth(560);
    auto* column = new QVBoxLayout(columnBox);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    centre->addWidget(columnBox);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    // The streak in large.
    column->addWidget(dashboard::makeStreakFlame(80, false), 0, Qt::AlignHCenter);
    column->addWidget(dashboard::makeStreakNumber(QString::number(weeks), 72), 0, Qt::AlignHCenter);
    // Only exactly one week takes the singular; zero reads "settimane".
    auto* caption = StyledText::label(weeks == 1 ? QStringLiteral("settimana di serie")
                                                 : QStringLiteral("settimane di serie"),
                                      15, 500, AppColors::textSecondary, columnBox);
    caption->setObjectName(QStringLiteral("streakCaption"));
    caption->setAlignment(Qt::AlignCenter);
    column->addWidget(caption);

    // The month calendar.
    QWidget* calendar = streakPanel("streakCalendar", columnBox);
    auto* cal = new QVBoxLayout(calendar);
    cal->setContentsMargins(16, 16, 16, 16);
    cal->setSpacing(10);
    auto* head = new QHBoxLayout;
    m_monthLabel = StyledText::label({}, 16, 700, AppColors::text, calendar);
    m_monthLabel->setObjectName(QStringLiteral("streakMonth"));
    head->addWidget(m_monthLabel, 1);
    m_prev = new QToolButton(calendar);
    m_prev->setObjectName(QStringLiteral("streakPrevMonth"));
    m_prev->setText(QStringLiteral("‹"));
    m_next = new QToolButton(calendar);
    m_next->setObjectName(QStringLiteral("streakNextMonth"));
    m_next->setText(QStringLiteral("›"));
    for (QToolButton* b : {m_prev, m_next}) {
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setFixedSize(32, 32);
        b->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: none; font-size: 22px; font-weight: 700; }")
                             .arg(AppColors::primary.name()));
        head->addWidget(b);
    }
    cal->addLayout(head);
    // The weekday names have a grid of their own because rebuild() empties m_grid completely.
    auto* weekdays = new QGridLayout;
    // Monday comes first here, unlike in kStreakWeekdays. The blanks counted in rebuild() rely on
    // this order.
    const char* const names[] = {"LUN", "MAR", "MER", "GIO", "VEN", "SAB", "DOM"};
    for (int i = 0; i < 7; ++i) {
        auto* l =
            StyledText::label(QString::fromLatin1(names[i]), 11, 700, AppColors::grey500, calendar);
        l->setAlignment(Qt::AlignCenter);
        weekdays->addWidget(l, 0, i);
    }
    cal->addLayout(weekdays);
    m_grid = new QGridLayout;
    m_grid->setSpacing(4);
    cal->addLayout(m_grid);
    column->addWidget(calendar);

    // The selected day's events.
    m_details = streakPanel("streakDetails", columnBox);
    m_detailsColumn = new QVBoxLayout(m_details);
    m_detailsColumn->setContentsMargins(16, 16, 16, 16);
    m_detailsColumn->setSpacing(10);
    column->addWidget(m_details);

    // The gems.
    QWidget* gemsPanel = streakPanel("streakGems", columnBox);
    auto* gemsRow = new QHBoxLayout(gemsPanel);
    gemsRow->setContentsMargins(16, 16, 16, 16);
    gemsRow->setSpacing(12);
    auto* tile = new QLabel(QStringLiteral("🔶"), gemsPanel);
    tile->setFixedSize(44, 44);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px; font-size: 20px;")
                            .arg(AppColors::withOpacity(HomeColors::caution, 0.15).name(QColor::HexArgb)));
    gemsRow->addWidget(tile);
    auto* gemsText = new QVBoxLayout;
    gemsText->setSpacing(2);
    auto* gemsCount = StyledText::label(QString::number(gems), 20, 800, AppColors::text, gemsPanel);
    gemsCount->setObjectName(QStringLiteral("streakGemsCount"));
    gemsText->addWidget(gemsCount);
    gemsText->addWidget(StyledText::label(QStringLiteral("Gemme totali"), 12, 500,
                                          AppColors::textSecondary, gemsPanel));
    gemsRow->addLayout(gemsText, 1);
    column->addWidget(gemsPanel);
    // Takes the spare height, so the panels stay at the top, also while the details panel is
    // hidden.
    column->addStretch(1);

    // January steps back into the previous year: 1/2025 leads to 12/2024. Both arguments are
    // worked out before showMonth() changes the members.
    connect(m_prev, &QToolButton::clicked, this, [this] {
        showMonth(m_month == 1 ? 12 : m_month - 1, m_month == 1 ? m_year - 1 : m_year);
    });
    // The mirror case: 12/2024 leads to 1/2025. Paging has no limit in either direction.
    connect(m_next, &QToolButton::clicked, this, [this] {
        showMonth(m_month == 12 ? 1 : m_month + 1, m_month == 12 ? m_year + 1 : m_year);
    });
    connect(m_back, &QPushButton::clicked, this, [this] {
        // Without a navigator the button does nothing.
        if (const auto nav = m_container.read(appNavigatorProvider))
            nav->pop();
    });
    // Has to come last, since it writes to the month label, the grid and the details panel made
    // above.
    rebuild();
}

QString StreakPage::monthTitle() const
{
    return m_monthLabel->text();
}

// Looks in the displayed month only and gives nullptr for a day it lacks, such as 31 in April. The
// cell lives until the next rebuild, so the pointer must not be kept across showMonth() or
// selectDay().
StreakDayCell* StreakPage::cellOf(int day) const
{
    for (StreakDayCell* c : m_cells)
        if (c->day().day() == day)
            return c;
    return nullptr;
}

// The month must be 1 to 12, as it indexes the month names. The selection is kept, so the details
// may go on showing a day of another month.
void StreakPage::showMonth(int month, int year)
{
    m_month = month;
    m_year = year;
    rebuild();
}

// Doesn't change the displayed month. Selecting the same day again leaves it selected.
void StreakPage::selectDay(QDate day)
{
    m_selected = day;
    rebuild();
}

// Takes the provided clock, or the system's if there is none. The UTC time is made local before
// the date is taken: at UTC+1, 23:30 UTC already belongs to the next day.
QDate StreakPage::today() const
{
    const auto clock = m_container.read(clockProvider);
    return (clock ? clock->nowUtc() : QDateTime::currentDateTimeUtc()).toLocalTime().date();
}

// Empty while the client data has no value, which gives a calendar without flames and a details
// panel without events.
QList<CalendarEvent> StreakPage::events() const
{
    // As the client data holds it now; its later changes are not followed.
    if (AsyncState<ClientProfile>* state = m_container.state(clientDataProvider))
        if (state->value().value)
            return state->value().value->calendarEvents;
    return {};
}

// Discards and remakes all that depends on the month, the selection or the events. The day cells
// come first, then the details, which end early when no day is selected or the day has no events.
void StreakPage::rebuild()
{
    const QList<CalendarEvent> all = events();
    // Sets of date texts, so several events on one day count once. A completed event of any type
    // marks its day as completed, while workoutDates takes workouts only, completed or not.
    QSet<QString> workoutDates, completedDates;
    for (const CalendarEvent& e : all) {
        if (e.type == QLatin1String("workout"))
            workoutDates.insert(e.date);
        if (e.completed)
            completedDates.insert(e.date);
    }
    const QDate now = today();
    m_monthLabel->setText(QString::fromUtf8(kStreakMonths[m_month - 1]) + QLatin1Char(' ') + QString::number(m_year));

    m_cells.clear();
    while (QLayoutItem* item = m_grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QDate first(m_year, m_month, 1);
    // Empty places before day 1 in a week starting on Monday: none if the month starts on a Monday
    // (1 - 1), six if it starts on a Sunday (7 - 1).
    m_blanks = (first.dayOfWeek() - 1) % 7;
    for (int i = 0; i < 7; ++i)
        m_grid->setColumnStretch(i, 1);
    int slot = m_blanks;
    // Runs until the date leaves the month, so month lengths and leap years need no table. The
    // slot counts the blanks too: after six blanks, day 1 has slot 6 (row 0, column 6) and day 2
    // has slot 7 (row 1, column 0).
    for (QDate d = first; d.month() == m_month; d = d.addDays(1), ++slot) {
        const QString key = streakDayKey(d);
        const bool selected = m_selected && *m_selected == d;
        StreakDayCell::Look look = StreakDayCell::Look::plain;
        QColor number = AppColors::text;
        // The first match wins: completed, then today, then selected. A completed today therefore
        // shows the flame and not the filled circle. A workout day keeps the plain look but takes
        // the full text colour, whether past or to come; other past and future days get their own
        // dimmer colours.
        if (completedDates.contains(key))
            look = StreakDayCell::Look::completed;
        else if (d == now)
            look = StreakDayCell::Look::today;
        else if (selected)
            look = StreakDayCell::Look::selected;
        else if (workoutDates.contains(key))
            number = AppColors::text;
        else if (d < now)
            number = HomeColors::pastDay;
        else
            number = AppColors::white(0x55 / 255.0);
        // The parent is the calendar panel, which the month label shares with the grid. The
        // selection is passed besides the look because a completed day can also be selected.
        auto* cell = new StreakDayCell(d, look, selected, number, m_monthLabel->parentWidget());
        // The date is captured by value, as d moves on with the loop.
        connect(cell, &QAbstractButton::clicked, this, [this, d] { selectDay(d); });
        m_grid->addWidget(cell, slot / 7, slot % 7, Qt::AlignCenter);
        cell->show(); // built again on each change, after the page is shown
        m_cells << cell;
    }

    // The details of the selected day.
    while (QLayoutItem* item = m_detailsColumn->takeAt(0)) {
        // Removing a row this way also removes the icon, texts and badge inside it, which are its
        // children.
        if (QWidget* w = item->widget())
            w->deleteLater();
        if (QLayout* l = item->layout()) {
            while (QLayoutItem* inner = l->takeAt(0)) {
                if (inner->widget())
                    inner->widget()->deleteLater();
                delete inner;
            }
        }
        delete item;
    }
    m_detailTexts.clear();
    // Hidden until a day is chosen, so the page opens without this panel.
    m_details->setVisible(m_selected.has_value());
    if (!m_selected)
        return;
    const QDate day = *m_selected;
    // Sunday is 7 in Qt and wraps to 0, the first name. 1 June 2025 reads "DOMENICA 1 GIUGNO"; the
    // year is left out.
    const QString header = (QString::fromUtf8(kStreakWeekdays[day.dayOfWeek() % 7]) + QLatin1Char(' ')
                            + QString::number(day.day()) + QLatin1Char(' ')
                            + QString::fromUtf8(kStreakMonths[day.month() - 1]))
                               .toUpper();
    m_detailTexts << header;
    auto* headerLabel = StyledText::label(header, 12, 800, AppColors::grey500, m_details);
    m_detailsColumn->addWidget(headerLabel);
    headerLabel->show();
    const QString key = streakDayKey(day);
    QList<CalendarEvent> listed;
    // Keeps the order of the client data; the day's events are not sorted.
    for (const CalendarEvent& e : all)
        if (e.date == key)
            listed << e;
    if (listed.isEmpty()) {
        auto* none = StyledText::label(QStringLiteral("Nessun evento programmato."), 14, 400,
                                       AppColors::textSecondary, m_details);
        QFont italic = none->font();
        italic.setItalic(true);
        none->setFont(italic);
        m_detailsColumn->addWidget(none);
        none->show();
        // m_detailTexts follows the panel line by line, so here it holds the header and this text.
        m_detailTexts << none->text();
        return;
    }
    for (const CalendarEvent& e : listed) {
        // One colour for the icon, its tile and the badge, so that a completed event stands out as
        // a whole.
        const QColor tint = e.completed ? HomeColors::doneGreen : AppColors::primary;
        auto* row = new QWidget(m_details);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        auto* tile = new QLabel(row);
        tile->setFixedSize(40, 40);
        tile->setAlignment(Qt::AlignCenter);
        tile->setPixmap(IconsaxIcon::pixmap(streakEventIcon(e.type), 20, tint, devicePixelRatioF()));
        tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;")
                                .arg(AppColors::withOpacity(tint, 0.15).name(QColor::HexArgb)));
        line->addWidget(tile);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(StyledText::label(e.title, 14, 600, AppColors::text, row));
        const QString details = e.details.value_or(QString());
        // Details that begin with a brace are taken as structured data and not shown; missing
        // details count as empty. Such a row has only its title and badge.
        const bool showDetails = !details.isEmpty() && !details.startsWith(QLatin1Char('{'));
        if (showDetails) {
            auto* d = StyledText::label(details, 12, 400, AppColors::textSecondary, row);
            // Shows the text literally; otherwise the label could take markup in the details for
            // rich text.
            d->setTextFormat(Qt::PlainText);
            texts->addWidget(d);
        }
        line->addLayout(texts, 1);
        const QString badgeText = e.completed ? QStringLiteral("COMPLETATO") : QStringLiteral("PROGRAMMATO");
        auto* badge = StyledText::label(badgeText, 10, 800, tint, row);
        badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 4px 8px;")
                                 .arg(tint.name(), AppColors::withOpacity(tint, 0.15).name(QColor::HexArgb)));
        line->addWidget(badge);
        m_detailsColumn->addWidget(row);
        row->show();
        // Both separators stay when the details are not shown, as in "Yoga||PROGRAMMATO", so the
        // badge is still the third field.
        m_detailTexts << e.title + QLatin1Char('|') + (showDetails ? details : QString()) + QLatin1Char('|') + badgeText;
    }
}

// Fills the whole page, because the scroll area and its body are transparent and let this colour
// through.
void StreakPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), AppColors::background);
}
