/*
 * Tests the trainer's agenda at two levels. The rules tests call the date, label, colour and
 * summary functions directly. The grid and week tests build an AgendaDesk, which feeds events in
 * through stubbed backend replies, holds the clock at 10:00 on a chosen day and shows the screen
 * at a given width: 1280 gives the wide month page, 800 the narrow week page. They then click,
 * resize or drag, and read the outcome back through the screen's accessors. Replies have to be
 * registered before the screen is built, and checks wait until an agenda page is up.
 */
#include "core/platform/clock.h"
#include "core/theme/trainer_palette.h"
#include "kit/app_overlay.h"
#include "kit/week_day_picker.h"
#include "support/scoped_time_zone.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/trainer/agenda/agenda_month_views.h"
#include "workspaces/trainer/agenda/agenda_rules.h"
#include "workspaces/trainer/agenda/trainer_schedule_screen.h"
#include "kit/pull_refresh_area.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// The id joins date and time, so "2027-02-10" at "09:00" becomes "2027-02-1009:00". Two events
// with the same date and time would share an id, so events of one day need different times.
TrainerEvent scheduleEvent(const QString& date, const QString& time, const QString& title, bool done = false,
                           const QString& type = QStringLiteral("personal"))
{
    TrainerEvent e;
    e.id = date + time;
    e.date = date;
    e.time = time;
    e.title = title;
    e.type = type;
    e.completed = done;
    return e;
}

// Writes the event under the keys of the schedule reply, so a test states its data as TrainerEvent
// values while the screen still reads them from JSON.
QJsonObject scheduleEventJson(const TrainerEvent& e)
{
    return {{"id", e.id}, {"date", e.date}, {"time", e.time}, {"title", e.title},
            {"type", e.type}, {"completed", e.completed}};
}

// The agenda alone in a window, its clock at a chosen local moment.
struct AgendaDesk {
    // Members are destroyed in reverse order, so the window goes before the app whose container
    // the screen was given. The struct never deletes host or screen itself.
    TestApp app;
    QWidget window;
    OverlayHost* host = nullptr;
    TrainerScheduleScreen* screen = nullptr;

    // Registers the replies, then creates the screen and blocks until a page with index 2 or
    // higher is current, so a test can read the agenda right after construction.
    AgendaDesk(const QDate& today, const QList<TrainerEvent>& events, int width)
    {
        QJsonArray schedule;
        for (const TrainerEvent& e : events)
            schedule.append(scheduleEventJson(e));
        app.backend().on("GET", "/api/trainer/data", Reply::json(QJsonObject{{"schedule", schedule}}));
        app.backend().on("GET", "/api/trainer/appointments/pending", Reply::json(QJsonArray{}));
        app.backend().on("GET", "/api/trainer/plan-change-requests", Reply::json(QJsonArray{}));
        // The moment is 10:00 local time, converted to UTC; turned back to local time it falls on
        // the chosen day whatever zone the machine is in.
        auto clock = std::make_shared<ManualClock>(QDateTime(today, QTime(10, 0)).toUTC());
        window.resize(width, 800);
        screen = new TrainerScheduleScreen(app.container(), clock, &window);
        screen->setGeometry(window.rect());
        host = new OverlayHost(&window);
        window.show();
        // ASSERT macros return from the function and so can't be used in a constructor. A timeout
        // here is recorded as a failure, but the test body still runs.
        EXPECT_TRUE(waitUntil([this] { return screen->pages()->currentIndex() >= 2; }));
    }
    // Switches between the wide and narrow pages as a user resizing the window would. The screen
    // sits in no layout, so its geometry is set by hand after the window's.
    void resize(int width)
    {
        window.resize(width, 800);
        screen->setGeometry(window.rect());
        // Lets pending resize and layout events run before the caller checks which page is
        // current.
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST(TrainerAgendaRules, MonthGridsStartOnTheMondayAndHold42Days)
{
    // 1 February 2027 is a Monday, so the grid opens on the month's own first day. Cell (4, 0) is
    // 28 days later, 1 March, and cell (5, 6) is 41 days later, 14 March.
    const QDate feb(2027, 2, 1);
    EXPECT_EQ(agenda::firstCell(feb), feb);
    EXPECT_EQ(agenda::cellDate(feb, 4, 0), QDate(2027, 3, 1));
    EXPECT_EQ(agenda::cellDate(feb, 5, 6), QDate(2027, 3, 14));
    // A month starting on a Sunday: six days of the month before lead.
    EXPECT_EQ(agenda::firstCell(QDate(2026, 11, 15)), QDate(2026, 10, 26));
    struct MonthCase {
        QDate from;
        int delta;
        QDate to;
    };
    // Steps cross year ends both ways, also by more than twelve months: March 2025 minus 15 is
    // December 2023, and plus 22 is January 2027.
    const MonthCase months[] = {{QDate(2025, 1, 1), -1, QDate(2024, 12, 1)},
                                {QDate(2025, 12, 1), 1, QDate(2026, 1, 1)},
                                {QDate(2025, 3, 1), -15, QDate(2023, 12, 1)},
                                {QDate(2025, 3, 1), 22, QDate(2027, 1, 1)}};
    for (const MonthCase& m : months)
        EXPECT_EQ(agenda::changeMonth(m.from, m.delta), m.to) << m.from.toString().toStdString();
    // The first of a month carries the short month name, except when it equals the second date;
    // other days show the number alone.
    EXPECT_EQ(agenda::cellLabel(QDate(2026, 1, 1), QDate(2026, 1, 5)), "gen 1");
    EXPECT_EQ(agenda::cellLabel(QDate(2026, 1, 1), QDate(2026, 1, 1)), "1");
    EXPECT_EQ(agenda::cellLabel(QDate(2026, 1, 2), QDate(2026, 1, 5)), "2");
    EXPECT_EQ(agenda::dayTitle(QDate(2025, 2, 3)), "Lunedì 3 feb");
    EXPECT_EQ(agenda::eventColor("course"), TrainerColors::course);
    // "class" shares the colour of "course", and a type without a colour of its own, here
    // "nutrition", falls back to otherKind.
    EXPECT_EQ(agenda::eventColor("class"), TrainerColors::course);
    EXPECT_EQ(agenda::eventColor("workout"), TrainerColors::workout);
    EXPECT_EQ(agenda::eventColor("consultation"), TrainerColors::consultation);
    EXPECT_EQ(agenda::eventColor("nutrition"), TrainerColors::otherKind);
}

TEST(TrainerAgendaRules, TodaySummaryCountsAndNamesTheNextOpenEvent)
{
    struct SummaryCase {
        QList<TrainerEvent> events;
        const char* text;
    };
    const QString d = QStringLiteral("2026-03-02");
    // The count includes completed events, while the next one is the first still open. With 09:00
    // done and 11:00 open the text says two events, next at 11:00; with both done the "prossimo"
    // part is dropped.
    const SummaryCase cases[] = {
        {{}, "Nessun evento"},
        {{scheduleEvent(d, "09:00", "A")}, "1 evento · prossimo alle 09:00"},
        {{scheduleEvent(d, "09:00", "A", true), scheduleEvent(d, "11:00", "B")}, "2 eventi · prossimo alle 11:00"},
        {{scheduleEvent(d, "09:00", "A"), scheduleEvent(d, "11:00", "B", true)}, "2 eventi · prossimo alle 09:00"},
        {{scheduleEvent(d, "09:00", "A", true), scheduleEvent(d, "11:00", "B", true)}, "2 eventi"},
    };
    for (const SummaryCase& c : cases)
        EXPECT_EQ(agenda::todaySummary(c.events), QString::fromUtf8(c.text));
    // Times sort as text: "10:00" before "9:30".
    const AgendaDayIndex index =
        agenda::indexByDay({scheduleEvent(d, "9:30", "late"), scheduleEvent(d, "10:00", "early"),
                            scheduleEvent("03/02/2026", "08:00", "bad key")});
    const QList<TrainerEvent> day = agenda::eventsOf(index, QDate(2026, 3, 2));
    // The event dated "03/02/2026" is missing from this day, since only dates in year-month-day
    // form match. Stopping here on a wrong size also protects the at(0) below.
    ASSERT_EQ(day.size(), 2);
    EXPECT_EQ(day.at(0).title, "early");
}

// The last Sunday of October lasts 25 hours in Rome. Stepping from midnight by 24 hours would land
// on 23:00 of that same Sunday and repeat its date, so cells have to advance by calendar days.
TEST(TrainerAgendaRules, ClocksGoingBackShowEveryDateOnce)
{
    testutil::ScopedTimeZone rome("Europe/Rome");
    const QDate october(2026, 10, 1);
    QSet<QDate> seen;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 7; ++c) {
            const QDate d = agenda::cellDate(october, r, c);
            EXPECT_EQ(d.dayOfWeek(), c + 1);
            seen.insert(d);
        }
    // Forty-two distinct dates mean that no cell repeats another. The grid runs from 28 September,
    // with the long Sunday at row 3, column 6.
    EXPECT_EQ(seen.size(), 42);
    // The strip of the week whose Sunday the clocks go back: Monday 19 to Sunday 25, each once.
    WeekDayPicker picker(QDateTime(QDate(2026, 10, 19), QTime(12, 0)), 0);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(picker.cellDate(i), QDate(2026, 10, 19 + i));
    // The long Sunday still belongs to the week of Monday 19, and seven calendar days on is Monday
    // 26.
    EXPECT_EQ(agenda::weekStartOf(QDate(2026, 10, 25)).addDays(7), QDate(2026, 10, 26));
}

TEST(TrainerAgendaGrid, FebruaryGridFiveEventsAndNeighbourDays)
{
    QList<TrainerEvent> events;
    // Five events from 09:00 to 13:00, with the hour padded to two digits so they sort correctly
    // as text. Only the first is completed.
    for (int i = 0; i < 5; ++i)
        events << scheduleEvent("2027-02-10", QStringLiteral("%1:00").arg(9 + i, 2, 10, QLatin1Char('0')),
                                QStringLiteral("Evento %1").arg(i + 1), i == 0);
    events << scheduleEvent("2027-03-03", "10:00", "Marzo");
    AgendaDesk d(QDate(2027, 2, 10), events, 1280);
    ASSERT_EQ(d.screen->pages()->currentWidget()->objectName(), "agendaWide");
    EXPECT_EQ(d.screen->monthTitle()->text(), "Febbraio 2027");
    AgendaMonthGrid* grid = d.screen->monthGrid();
    const AgendaMonthGrid::CellView first = grid->cellView(0, 0);
    EXPECT_EQ(first.date, QDate(2027, 2, 1));
    EXPECT_EQ(first.label, "feb 1");
    EXPECT_TRUE(first.inMonth);
    // 10 February is nine days after the first cell, hence row 1, column 2. A cell draws at most
    // three bars, so five events leave "+2 altri".
    const AgendaMonthGrid::CellView busy = grid->cellView(1, 2);
    EXPECT_EQ(busy.date, QDate(2027, 2, 10));
    EXPECT_TRUE(busy.today);
    EXPECT_EQ(busy.bars.size(), 3);
    EXPECT_EQ(busy.more, "+2 altri");
    // 3 March is 30 days after the first cell: row 4, column 2, in the grid but outside the month.
    const AgendaMonthGrid::CellView march = grid->cellView(4, 2);
    EXPECT_EQ(march.date, QDate(2027, 3, 3));
    EXPECT_FALSE(march.inMonth);
    EXPECT_EQ(grid->cellView(5, 6).date, QDate(2027, 3, 14));
    // The mini month dots days of its month only.
    EXPECT_TRUE(d.screen->miniMonth()->hasDot(1, 2));
    EXPECT_FALSE(d.screen->miniMonth()->hasDot(4, 2));
    // The side column lists all five of the selected day.
    EXPECT_EQ(d.screen->sideTileTitles().size(), 5);
    // Nothing has been tapped yet, so the day selected at the start is the clock's today.
    EXPECT_EQ(d.screen->dayTitle()->text(), "Mercoledì 10 feb");

    // A tap on a bar opens its event; elsewhere in a neighbour cell it selects that day only.
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->barRect(1, 2, 0).center().toPoint());
    ASSERT_TRUE(waitUntil([&] { return d.host->sheets().size() == 1; }));
    AppSheet* sheet = d.host->sheets().first();
    EXPECT_EQ(sheet->findChild<QLabel*>("eventDetailTitle")->text(), "Evento 1");
    // findChild gives null when no such label exists; it is there because "Evento 1" is the
    // completed one.
    EXPECT_NE(sheet->findChild<QLabel*>("eventDetailDone"), nullptr);
    QTest::mouseClick(sheet->findChild<QPushButton*>("eventDetailClose"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return d.host->sheets().isEmpty(); }));
    // Six pixels in from the bottom right corner keeps the click off the bar that "Marzo" draws in
    // this cell; on the bar it would open a sheet instead.
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(4, 2).bottomRight().toPoint() - QPoint(6, 6));
    EXPECT_EQ(d.screen->selectedDate(), QDate(2027, 3, 3));
    // Selecting a March day leaves the grid on February.
    EXPECT_EQ(d.screen->currentMonth(), QDate(2027, 2, 1));
    EXPECT_EQ(d.screen->sideTileTitles(), QStringList({"Marzo"}));
}

// Checks the painted text against the real tile and font widths, so it holds for whatever font the
// machine provides.
TEST(TrainerAgendaGrid, ASideTileCutsALongTitleToTheColumnAndKeepsAShortOneWhole)
{
    const QString longTitle = QStringLiteral("Allenamento con Andrea Bruno e la squadra di corsa del mattino");
    AgendaDesk d(QDate(2027, 2, 10),
                 {scheduleEvent("2027-02-10", "08:00", longTitle), scheduleEvent("2027-02-10", "10:30", "Yoga")},
                 1280);
    d.screen->selectDate(QDate(2027, 2, 10));
    // The tiles get their final widths only once pending layout events have run, and the cut
    // depends on those widths.
    QCoreApplication::processEvents();
    const QList<QPushButton*> tiles = d.screen->findChildren<QPushButton*>("sideEventTile");
    ASSERT_EQ(tiles.size(), 2);
    // The accessor still gives the full title; only the button text is shortened.
    EXPECT_EQ(d.screen->sideTileTitles(), QStringList({longTitle, "Yoga"}));
    for (QPushButton* tile : tiles) {
        SCOPED_TRACE(tile->property("eventTitle").toString().toStdString());
        ASSERT_TRUE(tile->isVisible());
        EXPECT_LE(tile->geometry().right(), tile->parentWidget()->contentsRect().right());
        EXPECT_LE(tile->fontMetrics().horizontalAdvance(tile->text()), tile->width());
    }
    EXPECT_TRUE(tiles[0]->text().startsWith("08:00  Allenamento con"));
    // U+2026 is the ellipsis that marks the cut.
    EXPECT_TRUE(tiles[0]->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(tiles[1]->text(), "10:30  Yoga");
}

// The shown month and the selected date move separately: paging to February keeps 24 December
// selected, while the today button resets both.
TEST(TrainerAgendaGrid, MonthsRollOverAndTheSelectionSurvivesLayoutChanges)
{
    AgendaDesk d(QDate(2025, 1, 15), {}, 1280);
    QTest::mouseClick(d.screen->findChild<QPushButton*>("previousMonth"), Qt::LeftButton);
    EXPECT_EQ(d.screen->monthTitle()->text(), "Dicembre 2024");
    d.screen->selectDate(QDate(2024, 12, 24));
    QTest::mouseClick(d.screen->findChild<QPushButton*>("nextMonth"), Qt::LeftButton);
    QTest::mouseClick(d.screen->findChild<QPushButton*>("nextMonth"), Qt::LeftButton);
    EXPECT_EQ(d.screen->monthTitle()->text(), "Febbraio 2025");
    EXPECT_EQ(d.screen->selectedDate(), QDate(2024, 12, 24));
    EXPECT_EQ(d.screen->dayTitle()->text(), "Martedì 24 dic");
    QTest::mouseClick(d.screen->findChild<QPushButton*>("todayButton"), Qt::LeftButton);
    EXPECT_EQ(d.screen->monthTitle()->text(), "Gennaio 2025");
    EXPECT_EQ(d.screen->selectedDate(), QDate(2025, 1, 15));

    d.screen->selectDate(QDate(2025, 1, 20));
    d.resize(800);
    ASSERT_EQ(d.screen->pages()->currentWidget()->objectName(), "agendaNarrow");
    // The narrow page keeps its own weekday index, counted from Monday as 0, so 4 is Friday.
    // Choosing it leaves the wide page's date alone, and each selection survives a trip through
    // the other layout.
    d.screen->selectWeekDay(4);
    d.resize(1280);
    EXPECT_EQ(d.screen->selectedDate(), QDate(2025, 1, 20));
    d.resize(800);
    EXPECT_EQ(d.screen->selectedDayIndex(), 4);
}

TEST(TrainerAgendaWeek, TodayCardAndWednesdayAcrossTheChevron)
{
    const QDate today(2026, 3, 2); // a Monday
    const QList<TrainerEvent> events{scheduleEvent("2026-03-02", "09:00", "Primo", true),
                                     scheduleEvent("2026-03-02", "11:00", "Secondo"),
                                     scheduleEvent("2026-03-11", "18:00", "Mercoledì dopo")};
    AgendaDesk d(today, events, 800);
    ASSERT_EQ(d.screen->pages()->currentWidget()->objectName(), "agendaNarrow");
    EXPECT_EQ(d.screen->todaySummary()->text(), "2 eventi · prossimo alle 11:00");
    EXPECT_EQ(d.screen->weekRowTitles(), QStringList({"Primo", "Secondo"}));
    WeekDayPicker* picker = d.screen->weekPicker();
    // Index 2 is Wednesday 4 March, which has no events, so the list gives way to the
    // "weekNoEvents" label.
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->cellRect(2).center().toPoint());
    EXPECT_EQ(d.screen->selectedDayIndex(), 2);
    EXPECT_TRUE(d.screen->weekRowTitles().isEmpty());
    EXPECT_NE(d.screen->findChild<QLabel*>("weekNoEvents"), nullptr);
    // The chevron moves the week on by seven days and keeps the weekday, so the selection goes
    // from 4 to 11 March.
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->nextRect().center().toPoint());
    EXPECT_EQ(d.screen->weekStart(), QDate(2026, 3, 9));
    EXPECT_EQ(d.screen->selectedDayIndex(), 2);
    EXPECT_EQ(picker->cellDate(picker->selectedDay()), QDate(2026, 3, 11));
    EXPECT_EQ(d.screen->weekRowTitles(), QStringList({"Mercoledì dopo"}));
}

TEST(TrainerAgendaWeek, PullingDownReloadsTheDataAndTheRequests)
{
    AgendaDesk d(QDate(2026, 3, 2), {}, 800);
    EXPECT_EQ(d.screen->todaySummary()->text(), "Nessun evento");
    // The first load has already made requests, so the counts are taken now and compared after the
    // pull.
    const int dataReads = int(d.app.backend().requestsTo("GET", "/api/trainer/data").size());
    const int pendingReads = int(d.app.backend().requestsTo("GET", "/api/trainer/appointments/pending").size());
    // Registering the same route again replaces its earlier reply, so the new event can only
    // appear through a fresh read.
    d.app.backend().on("GET", "/api/trainer/data",
                       Reply::json(QJsonObject{{"schedule", QJsonArray{scheduleEventJson(
                                                                 scheduleEvent("2026-03-02", "09:00", "Nuovo"))}}}));
    QWidget* viewport = d.screen->narrowArea()->viewport();
    // The pull is a press, a drag 100 pixels down and a release, sent to the viewport, where the
    // scroll area receives its mouse input.
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(100, 40));
    QTest::mouseMove(viewport, QPoint(100, 140));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(100, 140));
    // The clock stands at 10:00, yet the 09:00 event counts as next: what matters is that it is
    // open, not that its hour has passed.
    ASSERT_TRUE(waitUntil([&] { return d.screen->todaySummary()->text() == "1 evento · prossimo alle 09:00"; }));
    EXPECT_GT(d.app.backend().requestsTo("GET", "/api/trainer/data").size(), dataReads);
    EXPECT_GT(d.app.backend().requestsTo("GET", "/api/trainer/appointments/pending").size(), pendingReads);
    // The refreshing state may end after the new text shows, so it is waited for separately.
    EXPECT_TRUE(waitUntil([&] { return !d.screen->narrowArea()->isRefreshing(); }));
}
