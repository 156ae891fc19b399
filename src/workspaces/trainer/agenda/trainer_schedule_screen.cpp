/*
 * Shows the trainer's agenda as one of four stacked pages: a shimmer while there is no data, an
 * error text, a narrow week layout or a wide month layout. Both layouts are built once in the
 * constructor and then filled from the same members: the day index, the week and its selected day,
 * and the month and selected date. Provider updates arrive in onData, which renews the index; user
 * actions change one of the selection members. Either way refreshPage follows, picks the page for
 * the current width and refills only that layout.
 */
#include "workspaces/trainer/agenda/trainer_schedule_screen.h"

#include "core/platform/clock.h"
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/glass_card.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/layout_breakpoint.h"
#include "kit/pull_refresh_area.h"
#include "kit/shimmer.h"
#include "kit/styled_text.h"
#include "kit/week_day_picker.h"
#include "workspaces/trainer/agenda/agenda_month_views.h"
#include "workspaces/trainer/agenda/agenda_requests.h"
#include "workspaces/trainer/trainer_provider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyleOptionButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The values are positions in m_pages, so they must follow the order in which the constructor adds
// the four pages.
enum SchedulePage { schedShimmerPage = 0, schedErrorPage, schedNarrowPage, schedWidePage };

QPushButton* scheduleToolButton(const QString& text, const QString& name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 12px;"
                                    " padding: 6px 12px; font-weight: 600; }")
                         .arg(AppColors::text.name(), AppColors::white(0.04).name(QColor::HexArgb),
                              AppColors::white(0.08).name(QColor::HexArgb)));
    return b;
}

// Empties a layout before it is refilled. takeAt hands the item over to the caller, so both the
// widget and its item are deleted here; for a spacer widget() is null and that delete does
// nothing. The widgets go at once, not through the event loop, so this must not run from a signal
// handler of one of the rows it removes.
void scheduleClear(QVBoxLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// One event of the week strip's day: kind bar, title, subtitle, time, check when done.
QWidget* scheduleEventRow(const TrainerEvent& e, QWidget* parent)
{
    const QColor kind = agenda::eventColor(e.type);
    auto* row = new QWidget(parent);
    // weekRowTitles finds rows by this object name and reads the eventTitle property, and the
    // style sheet below selects by the same name. Change the name in all three places together.
    row->setObjectName(QStringLiteral("weekEventRow"));
    row->setProperty("eventTitle", e.title);
    // A plain QWidget paints its style sheet background only with this attribute; without it the
    // row and the small bar below would have no fill.
    row->setAttribute(Qt::WA_StyledBackground);
    row->setStyleSheet(QStringLiteral("QWidget#weekEventRow { background: %1; border: 1px solid %2; border-radius: 12px; }")
                           .arg(AppColors::withOpacity(kind, 0.08).name(QColor::HexArgb),
                                AppColors::withOpacity(kind, 0.15).name(QColor::HexArgb)));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(10, 8, 12, 8);
    auto* bar = new QWidget(row);
    bar->setFixedSize(4, 32);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(kind.name()));
    h->addWidget(bar);
    auto* texts = new QVBoxLayout;
    texts->addWidget(StyledText::label(e.title, 14, 600, AppColors::text, row));
    if (!e.subtitle.isEmpty())
        texts->addWidget(StyledText::label(e.subtitle, 12, 400, AppColors::grey500, row));
    h->addLayout(texts, 1);
    h->addWidget(StyledText::label(e.time, 12, 500, AppColors::grey500, row));
    if (e.completed) {
        auto* check = StyledText::label(QStringLiteral("✓"), 14, 700, AppColors::success, row);
        check->setObjectName(QStringLiteral("eventDone"));
        h->addWidget(check);
    }
    return row;
}

// A day's event in the side column. A push button asks for its whole text's width, so a long
// title was cut off by the column; this one takes the column's width and ends its text with an
// ellipsis where it does not fit.
class SideEventTile : public QPushButton {
public:
    // The base class is initialised before m_full, so it takes its copy of the text before the
    // parameter is moved from.
    SideEventTile(QString text, QWidget* parent)
        : QPushButton(text, parent)
        , m_full(std::move(text))
    {
        // With the Ignored policy the layout disregards the width the text asks for and gives the
        // tile whatever the column has. The height stays fixed at the size hint.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    // A width of 0 lets the layout shrink the tile below its text; the height still comes from the
    // button.
    QSize minimumSizeHint() const override { return {0, QPushButton::minimumSizeHint().height()}; }

protected:
    // Fits the label to the new width. It always shortens m_full and not the current text, so a
    // tile that grows again gets its lost letters back.
    void resizeEvent(QResizeEvent* event) override
    {
        QPushButton::resizeEvent(event);
        QStyleOptionButton option;
        initStyleOption(&option);
        // The style works out the room left inside the button's frame and padding, so the text is
        // measured against that and not against the whole width.
        const int room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).width();
        const QString shown = fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(0, room));
        // Setting a button's text asks for a new layout pass, so it is skipped when the shortened
        // text is already the one shown.
        if (shown != text())
            setText(shown);
    }

private:
    QString m_full;
};

} // namespace

TrainerScheduleScreen::TrainerScheduleScreen(ProviderContainer& container, std::shared_ptr<const Clock> clock,
                                             QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_clock(clock ? std::move(clock) : std::make_shared<Clock>())
{
    setObjectName(QStringLiteral("TrainerScheduleScreen"));
    // The selection starts on today for both layouts. It is set before the provider is watched at
    // the end of the constructor, so the first onData finds valid dates whenever it comes.
    const QDate now = today();
    m_weekStart = agenda::weekStartOf(now);
    m_selectedDayIndex = agenda::dayIndexOf(now);
    m_currentMonth = agenda::firstOfMonth(now);
    m_selectedDate = now;
    // This must exist before buildNarrow and buildWide, which hand it to their pending sections.
    // Sharing one object means a request being answered in one layout counts as busy in the other
    // too.
    m_answers = new AppointmentAnswers(container, this);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    root->addWidget(m_pages);
    // The four pages are added in the order of SchedulePage: shimmer, error, narrow, wide.
    m_pages->addWidget(new DashboardShimmer(m_pages));
    m_errorArea = new PullRefreshArea(m_pages);
    m_error = StyledText::label(QStringLiteral("Errore di caricamento. Tira giù per riprovare."),
                                14, 500, AppColors::textSecondary, m_errorArea);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setMinimumHeight(300);
    m_errorArea->setWidget(m_error);
    m_pages->addWidget(m_errorArea);
    m_pages->addWidget(buildNarrow());
    m_pages->addWidget(buildWide());

    // Pulling down on the error page or on the narrow page runs the same steps: both providers are
    // invalidated first, and the trainer data is read only after that. The refresh indicators are
    // not stopped here but in onData, once the answer has come.
    auto refresh = [this] {
        m_container.invalidate(trainerPendingAppointmentsProvider);
        m_container.invalidate(trainerDataProvider);
        m_container.state(trainerDataProvider);
    };
    connect(m_errorArea, &PullRefreshArea::refreshRequested, this, refresh);
    connect(m_narrowArea, &PullRefreshArea::refreshRequested, this, refresh);

    // The watch callback holds a guarded pointer, so a call that comes after the screen is gone
    // does nothing.
    QPointer<TrainerScheduleScreen> self = this;
    container.watch(trainerDataProvider, this,
                    std::function<void(const AsyncValue<TrainerProfile>&)>([self](const AsyncValue<TrainerProfile>& v) {
                        if (self)
                            self->onData(v);
                    }));
}

TrainerScheduleScreen::~TrainerScheduleScreen() = default;

// Today is the local date of the clock's UTC time: at 23:30 UTC on the 3rd, a machine one hour
// ahead is already on the 4th. The clock is passed in, so a caller can fix the date; a null one is
// replaced by a default Clock in the constructor.
QDate TrainerScheduleScreen::today() const
{
    return m_clock->nowUtc().toLocalTime().date();
}

bool TrainerScheduleScreen::isWide() const
{
    return layoutbreakpoint::isDesktop(this);
}

// Builds the narrow page once, with its labels, week picker and row list still empty.
// refreshNarrow fills them each time the page is shown, so nothing here may depend on loaded data.
QWidget* TrainerScheduleScreen::buildNarrow()
{
    m_narrowArea = new PullRefreshArea(m_pages);
    m_narrowArea->setObjectName(QStringLiteral("agendaNarrow"));
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(16, 12, 16, 100);
    col->setSpacing(14);
    col->addWidget(StyledText::label(QStringLiteral("Agenda"), 24, 700, AppColors::text, body));
    col->addWidget(StyledText::label(QStringLiteral("Appuntamenti, prossimi eventi e settimana"),
                                     13, 400, AppColors::textSecondary, body));
    m_pendingNarrow = new TrainerPendingSection(m_container, m_answers, false, body);
    col->addWidget(m_pendingNarrow);
    // An empty place that keeps the change requests between the pending section and the today
    // card. placeChangeRequests puts the section in it when this layout is shown.
    m_narrowChangeSlot = new QVBoxLayout;
    m_narrowChangeSlot->setContentsMargins(0, 0, 0, 0);
    col->addLayout(m_narrowChangeSlot);

    auto* todayBody = new QWidget;
    auto* todayRow = new QHBoxLayout(todayBody);
    todayRow->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QWidget(todayBody);
    // The 20 pixel icon has no layout and is moved to 10, 10 by hand, which centres it: (40 - 20)
    // / 2 = 10. Change the sizes and the offset together.
    icon->setFixedSize(40, 40);
    icon->setAttribute(Qt::WA_StyledBackground);
    icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;")
                            .arg(AppColors::withOpacity(AppColors::primary, 0.15).name(QColor::HexArgb)));
    (new IconsaxIcon(QStringLiteral("calendar"), 20, AppColors::primary, icon))->move(10, 10);
    todayRow->addWidget(icon);
    auto* todayTexts = new QVBoxLayout;
    auto* caption =
        StyledText::label(QStringLiteral("Oggi"), 11, 700, AppColors::grey500, todayBody);
    QFont cf = caption->font();
    cf.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    caption->setFont(cf);
    todayTexts->addWidget(caption);
    m_todaySummary = StyledText::label(QString(), 15, 600, AppColors::text, todayBody);
    m_todaySummary->setObjectName(QStringLiteral("todaySummary"));
    todayTexts->addWidget(m_todaySummary);
    todayRow->addLayout(todayTexts, 1);
    auto* todayCard = new GlassCard(todayBody, GlassVariant::base, body);
    todayCard->setPadding(16, 14);
    col->addWidget(todayCard);

    auto* weekBody = new QWidget;
    auto* weekCol = new QVBoxLayout(weekBody);
    weekCol->setContentsMargins(0, 0, 0, 0);
    weekCol->setSpacing(10);
    auto* weekHead = new QHBoxLayout;
    weekHead->addWidget(new IconsaxIcon(QStringLiteral("calendar"), 18, AppColors::primary, weekBody));
    weekHead->addWidget(
        StyledText::label(QStringLiteral("Settimana"), 16, 700, AppColors::text, weekBody), 1);
    weekCol->addLayout(weekHead);
    // The picker starts with no week; refreshNarrow gives it today, the week and the selected day.
    // Its two signals only change members and refresh, so the picker is set again from those
    // members.
    m_weekPicker = new WeekDayPicker({}, 0, weekBody);
    connect(m_weekPicker, &WeekDayPicker::daySelected, this, &TrainerScheduleScreen::selectWeekDay);
    connect(m_weekPicker, &WeekDayPicker::weekChanged, this, &TrainerScheduleScreen::changeWeek);
    weekCol->addWidget(m_weekPicker);
    // The rows have a host of their own, so scheduleClear can empty this layout without touching
    // the heading or the picker.
    m_weekRowsHost = new QWidget(weekBody);
    m_weekRows = new QVBoxLayout(m_weekRowsHost);
    m_weekRows->setContentsMargins(0, 0, 0, 0);
    m_weekRows->setSpacing(8);
    weekCol->addWidget(m_weekRowsHost);
    auto* weekCard = new GlassCard(weekBody, GlassVariant::base, body);
    weekCard->setPadding(16, 14);
    col->addWidget(weekCard);
    col->addStretch();
    m_narrowArea->setWidget(body);
    return m_narrowArea;
}

// Builds the wide page once: a month bar on top, a scrolling side column on the left and the month
// grid taking the remaining width. As in buildNarrow, titles and day tiles stay empty until
// refreshWide.
QWidget* TrainerScheduleScreen::buildWide()
{
    auto* page = new QWidget(m_pages);
    page->setObjectName(QStringLiteral("agendaWide"));
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(24, 16, 24, 16);
    col->setSpacing(14);
    auto* bar = new QHBoxLayout;
    bar->addWidget(StyledText::label(QStringLiteral("Agenda"), 24, 700, AppColors::text, page));
    bar->addSpacing(16);
    QPushButton* todayButton = scheduleToolButton(QStringLiteral("Oggi"), QStringLiteral("todayButton"), page);
    todayButton->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("calendar"), 16, AppColors::text)));
    connect(todayButton, &QPushButton::clicked, this, &TrainerScheduleScreen::goToToday);
    bar->addWidget(todayButton);
    QPushButton* prev = scheduleToolButton(QStringLiteral("‹"), QStringLiteral("previousMonth"), page);
    QPushButton* next = scheduleToolButton(QStringLiteral("›"), QStringLiteral("nextMonth"), page);
    // These arrows and the pair above the mini month both go through changeMonth, so grid and mini
    // month show the same month.
    connect(prev, &QPushButton::clicked, this, [this] { changeMonth(-1); });
    connect(next, &QPushButton::clicked, this, [this] { changeMonth(1); });
    bar->addWidget(prev);
    bar->addWidget(next);
    m_monthTitle = StyledText::label(QString(), 18, 700, AppColors::text, page);
    m_monthTitle->setObjectName(QStringLiteral("monthTitle"));
    bar->addWidget(m_monthTitle);
    bar->addStretch();
    col->addLayout(bar);

    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    auto* sideScroll = new QScrollArea(page);
    sideScroll->setFixedWidth(280);
    sideScroll->setWidgetResizable(true);
    sideScroll->setFrameShape(QFrame::NoFrame);
    sideScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* side = new QWidget;
    // The column keeps its width; the scroll bar takes its own room beside it.
    side->setFixedWidth(280 - 14);
    sideScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* sideCol = new QVBoxLayout(side);
    sideCol->setContentsMargins(0, 0, 6, 0);
    sideCol->setSpacing(14);
    auto* miniHead = new QHBoxLayout;
    m_miniTitle = StyledText::label(QString(), 14, 700, AppColors::text, side);
    m_miniTitle->setMinimumWidth(0);
    // The title gives up its own width, so a long one such as "Settembre 2025" cannot push the two
    // arrows out of the fixed column.
    m_miniTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    miniHead->addWidget(m_miniTitle, 1);
    QPushButton* up = scheduleToolButton(QStringLiteral("↑"), QStringLiteral("miniPrevious"), side);
    QPushButton* down = scheduleToolButton(QStringLiteral("↓"), QStringLiteral("miniNext"), side);
    connect(up, &QPushButton::clicked, this, [this] { changeMonth(-1); });
    connect(down, &QPushButton::clicked, this, [this] { changeMonth(1); });
    miniHead->addWidget(up);
    miniHead->addWidget(down);
    sideCol->addLayout(miniHead);
    m_mini = new AgendaMiniMonth(side);
    // The mini month, like the grid below, gets the address of m_index. onData assigns new
    // contents to that same member and never replaces the object, so the address stays good as
    // long as the screen lives.
    m_mini->setIndex(&m_index);
    connect(m_mini, &AgendaMiniMonth::daySelected, this, &TrainerScheduleScreen::selectDate);
    sideCol->addWidget(m_mini);
    auto* dayHead = new QHBoxLayout;
    dayHead->addWidget(new IconsaxIcon(QStringLiteral("calendar"), 14, AppColors::primary, side));
    m_dayTitle = StyledText::label(QString(), 14, 700, AppColors::text, side);
    m_dayTitle->setObjectName(QStringLiteral("dayTitle"));
    dayHead->addWidget(m_dayTitle, 1);
    m_dayCount = StyledText::label(QString(), 12, 600, AppColors::grey500, side);
    dayHead->addWidget(m_dayCount);
    sideCol->addLayout(dayHead);
    m_sideTilesHost = new QWidget(side);
    m_sideTiles = new QVBoxLayout(m_sideTilesHost);
    m_sideTiles->setContentsMargins(0, 0, 0, 0);
    m_sideTiles->setSpacing(6);
    sideCol->addWidget(m_sideTilesHost);
    m_pendingWide = new TrainerPendingSection(m_container, m_answers, true, side);
    sideCol->addWidget(m_pendingWide);
    m_wideChangeSlot = new QVBoxLayout;
    m_wideChangeSlot->setContentsMargins(0, 0, 0, 0);
    sideCol->addLayout(m_wideChangeSlot);
    sideCol->addStretch();
    sideScroll->setWidget(side);
    row->addWidget(sideScroll);
    m_grid = new AgendaMonthGrid(page);
    m_grid->setIndex(&m_index);
    connect(m_grid, &AgendaMonthGrid::daySelected, this, &TrainerScheduleScreen::selectDate);
    // The lambda drops the sheet that showEventDetail returns; the side tiles open the same
    // detail.
    connect(m_grid, &AgendaMonthGrid::eventActivated, this, [this](const TrainerEvent& e) { showEventDetail(e); });
    row->addWidget(m_grid, 1);
    col->addLayout(row, 1);
    return page;
}

// Takes each state of the trainer data, loading and failed ones included, and passes it on to the
// page.
void TrainerScheduleScreen::onData(const AsyncValue<TrainerProfile>& v)
{
    m_value = v;
    // A state without a value leaves the last index in place, so events already read are not lost.
    if (v.value)
        m_index = agenda::indexByDay(v.value->schedule);
    // The indicators stop only when nothing is running any more. Both areas are reset because the
    // page shown now may not be the one on which the pull began.
    if (!v.isRefreshing && !v.isLoading()) {
        m_narrowArea->setRefreshing(false);
        m_errorArea->setRefreshing(false);
    }
    refreshPage();
}

// Chooses the page and refills the shown layout from the members. The value is tested before the
// error, so a state that holds both still shows the agenda; the error page needs an error without
// a value, and the shimmer is left for the rest.
void TrainerScheduleScreen::refreshPage()
{
    if (m_value.hasValue()) {
        const bool wide = isWide();
        m_pages->setCurrentIndex(wide ? schedWidePage : schedNarrowPage);
        // This runs on each resize, data update and selection. Without the comparison each of them
        // would make a new change requests section and load it again. m_layout is 0 for narrow and
        // 1 for wide.
        if (m_layout != int(wide)) {
            m_layout = int(wide);
            placeChangeRequests();
        }
        if (wide)
            refreshWide();
        else
            refreshNarrow();
        return;
    }
    m_pages->setCurrentIndex(m_value.hasError() ? schedErrorPage : schedShimmerPage);
}

// The section lives in the shown layout only: a new layout makes a new one, which loads again.
void TrainerScheduleScreen::placeChangeRequests()
{
    // The old section goes first, and deleting a widget also takes it out of its layout, so the
    // two slots never hold more than one section between them.
    delete m_changeRequests;
    // It is made without a parent; adding it to the slot's layout gives it to the page, which then
    // owns it.
    auto* section = new TrainerChangeRequestsSection(m_container);
    (m_layout == 1 ? m_wideChangeSlot : m_narrowChangeSlot)->addWidget(section);
    m_changeRequests = section;
}

void TrainerScheduleScreen::refreshNarrow()
{
    const QDate now = today();
    m_todaySummary->setText(agenda::todaySummary(agenda::eventsOf(m_index, now)));
    m_weekPicker->setToday(now);
    // Noon exists on each day, even where summer time skips midnight, so the date passed on is
    // surely the Monday in m_weekStart.
    m_weekPicker->setWeek(QDateTime(m_weekStart, QTime(12, 0)), m_selectedDayIndex);
    scheduleClear(m_weekRows);
    // The day is the week's Monday plus the index: Monday 3 February and index 2 give Wednesday 5
    // February.
    const QList<TrainerEvent> events = agenda::eventsOf(m_index, m_weekStart.addDays(m_selectedDayIndex));
    if (events.isEmpty()) {
        auto* none = StyledText::label(QStringLiteral("Nessun evento per questo giorno"), 13, 400,
                                       AppColors::grey500, m_weekRowsHost);
        // The name differs from the event rows' name, so weekRowTitles leaves this text out.
        none->setObjectName(QStringLiteral("weekNoEvents"));
        none->setAlignment(Qt::AlignCenter);
        m_weekRows->addWidget(none);
    }
    for (const TrainerEvent& e : events)
        m_weekRows->addWidget(scheduleEventRow(e, m_weekRowsHost));
}

// The titles, grid and mini month follow m_currentMonth, while the day heading and the tiles
// follow m_selectedDate. The two may lie in different months: after paging from February to March
// the tiles still list the day chosen in February.
void TrainerScheduleScreen::refreshWide()
{
    const QDate now = today();
    const QString title = agenda::monthName(m_currentMonth.month()) + QLatin1Char(' ') +
                          QString::number(m_currentMonth.year());
    m_monthTitle->setText(title);
    m_miniTitle->setText(title);
    m_grid->setToday(now);
    m_grid->setMonth(m_currentMonth);
    m_grid->setSelected(m_selectedDate);
    m_mini->setToday(now);
    m_mini->setMonth(m_currentMonth);
    m_mini->setSelected(m_selectedDate);
    m_dayTitle->setText(agenda::dayTitle(m_selectedDate));
    const QList<TrainerEvent> events = agenda::eventsOf(m_index, m_selectedDate);
    m_dayCount->setText(events.isEmpty() ? QString() : QString::number(events.size()));
    scheduleClear(m_sideTiles);
    if (events.isEmpty()) {
        auto* none = StyledText::label(QStringLiteral("Nessun evento"), 13, 400, AppColors::grey500,
                                       m_sideTilesHost);
        QFont f = none->font();
        f.setItalic(true);
        none->setFont(f);
        none->setObjectName(QStringLiteral("sideNoEvents"));
        none->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 10px; padding: 10px;")
                                .arg(AppColors::grey500.name(), AppColors::white(0.03).name(QColor::HexArgb)));
        m_sideTiles->addWidget(none);
    }
    for (const TrainerEvent& e : events) {
        const QColor kind = agenda::eventColor(e.type);
        // The parts are joined into one text, such as "09:00  Title  ✓", and the tile shortens it
        // from the right, so the time is the last part to be cut.
        auto* tile = new SideEventTile(e.time + QStringLiteral("  ") + e.title +
                                           (e.completed ? QStringLiteral("  ✓") : QString()),
                                       m_sideTilesHost);
        tile->setObjectName(QStringLiteral("sideEventTile"));
        tile->setProperty("eventTitle", e.title);
        tile->setCursor(Qt::PointingHandCursor);
        tile->setStyleSheet(QStringLiteral("QPushButton { text-align: left; color: %1; background: %2; border: none;"
                                           " border-left: 3px solid %3; border-radius: 6px; padding: 8px 10px;"
                                           " text-decoration: %4; }")
                                .arg(AppColors::text.name(), AppColors::withOpacity(kind, 0.08).name(QColor::HexArgb),
                                     kind.name(), e.completed ? QStringLiteral("line-through") : QStringLiteral("none")));
        // The event is captured by copy because the list it comes from ends with this method, long
        // before a click.
        connect(tile, &QPushButton::clicked, this, [this, e] { showEventDetail(e); });
        m_sideTiles->addWidget(tile);
    }
}

// Reads the titles back from the widgets in display order, so the answer is what the week list
// holds now and not what the index would give. It is filled only by refreshNarrow and stays as it
// was while the wide page is shown.
QStringList TrainerScheduleScreen::weekRowTitles() const
{
    QStringList out;
    for (int i = 0; i < m_weekRows->count(); ++i)
        if (QWidget* w = m_weekRows->itemAt(i)->widget(); w && w->objectName() == QLatin1String("weekEventRow"))
            out << w->property("eventTitle").toString();
    return out;
}

QStringList TrainerScheduleScreen::sideTileTitles() const
{
    QStringList out;
    for (int i = 0; i < m_sideTiles->count(); ++i)
        if (QWidget* w = m_sideTiles->itemAt(i)->widget(); w && w->objectName() == QLatin1String("sideEventTile"))
            out << w->property("eventTitle").toString();
    return out;
}

// The day index is kept, so moving one week from a Wednesday selects the next Wednesday. Negative
// values go back.
void TrainerScheduleScreen::changeWeek(int weeks)
{
    m_weekStart = m_weekStart.addDays(7 * weeks);
    refreshPage();
}

// Only the shown month moves; the selected date and its tiles stay.
void TrainerScheduleScreen::changeMonth(int delta)
{
    m_currentMonth = agenda::changeMonth(m_currentMonth, delta);
    refreshPage();
}

// Sets the week pair as well as the month pair, so the narrow layout is also on today when the
// window shrinks.
void TrainerScheduleScreen::goToToday()
{
    const QDate now = today();
    m_currentMonth = agenda::firstOfMonth(now);
    m_selectedDate = now;
    m_weekStart = agenda::weekStartOf(now);
    m_selectedDayIndex = agenda::dayIndexOf(now);
    refreshPage();
}

void TrainerScheduleScreen::selectWeekDay(int index)
{
    // Keeps the index inside the week, since refreshNarrow adds it to the Monday: 9 becomes 6 and
    // -1 becomes 0.
    m_selectedDayIndex = std::clamp(index, 0, 6);
    refreshPage();
}

// The month is left alone, so choosing a neighbouring month's day in the grid does not turn the
// page.
void TrainerScheduleScreen::selectDate(const QDate& day)
{
    m_selectedDate = day;
    refreshPage();
}

// The width decides the layout, so each resize checks it again; crossing the breakpoint swaps the
// page and moves the change requests.
void TrainerScheduleScreen::resizeEvent(QResizeEvent*)
{
    refreshPage();
}

// Opens a sheet with the event's details and returns it, or null when the screen has no overlay
// host. That test comes before the body is made, so no unowned widget is left behind on the early
// return.
AppSheet* TrainerScheduleScreen::showEventDetail(const TrainerEvent& e)
{
    OverlayHost* host = OverlayHost::of(this);
    if (!host)
        return nullptr;
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("eventDetailDialog"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(22, 20, 22, 16);
    col->setSpacing(10);
    auto* head = new QHBoxLayout;
    auto* bar = new QWidget(body);
    bar->setFixedSize(4, 24);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(agenda::eventColor(e.type).name()));
    head->addWidget(bar);
    auto* title = StyledText::label(e.title, 17, 700, AppColors::text, body);
    title->setObjectName(QStringLiteral("eventDetailTitle"));
    head->addWidget(title, 1);
    col->addLayout(head);
    auto* when =
        StyledText::label(QStringLiteral("📅 ") + e.date + QStringLiteral("    🕒 ") + e.time, 13,
                          500, AppColors::grey300, body);
    when->setObjectName(QStringLiteral("eventDetailWhen"));
    col->addWidget(when);
    if (!e.subtitle.isEmpty())
        col->addWidget(StyledText::label(e.subtitle, 13, 400, AppColors::grey500, body));
    if (e.completed) {
        auto* done =
            StyledText::label(QStringLiteral("✓ Completato"), 13, 700, AppColors::success, body);
        done->setObjectName(QStringLiteral("eventDetailDone"));
        col->addWidget(done);
    }
    auto* close = new QPushButton(QStringLiteral("Chiudi"), body);
    close->setObjectName(QStringLiteral("eventDetailClose"));
    close->setFlat(true);
    col->addWidget(close, 0, Qt::AlignRight);
    // On a desktop width the options ask for a centred sheet at most 400 pixels wide.
    SheetOptions o;
    o.centerOnDesktop = true;
    o.desktopMaxWidth = 400;
    AppSheet* sheet = host->openSheet(body, AppColors::surface, o);
    // The sheet may be gone before the button is pressed, so the handler keeps a guarded pointer.
    // The connection is tied to body and ends with it.
    QPointer<AppSheet> s = sheet;
    connect(close, &QPushButton::clicked, body, [s] {
        if (s)
            s->close();
    });
    return sheet;
}
