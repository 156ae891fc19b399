/*
 * Checks the streak calendar page in two settings: alone, beside a loaded client data set on a
 * fixed clock, and inside the running application, reached from the dashboard. The small builders
 * make the JSON that the scripted backend returns. StreakWindow waits for that data before it
 * builds and shows the page, and the tests then click day cells and chevrons and read back titles,
 * looks and detail rows. Two tests also save a screenshot in the temporary directory.
 */
#include "app/gym_app.h"
#include "app/main_window.h"
#include "core/platform/app_navigator.h"
#include "core/platform/clock.h"
#include "core/platform/router.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/theme/home_colors.h"
#include "core/theme/theme.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/client/client_provider.h"
#include "workspaces/client/streak_page.h"

#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// A null details leaves the key out altogether rather than writing a JSON null, so the page also
// meets events without a description.
QJsonObject streakEvent(const char* date, const char* title, const char* type, bool completed, const char* details = nullptr)
{
    QJsonObject e{{"date", date}, {"title", title}, {"type", type}, {"completed", completed}};
    if (details)
        e.insert("details", details);
    return e;
}

QJsonObject streakData(const QJsonArray& events)
{
    return QJsonObject{{"profile", QJsonObject{{"streak", 23}, {"gems", 340}}},
                       {"calendar", QJsonObject{{"events", events}}}};
}

// The days cover different cases: 3 and 5 are completed with different types, 7 has two events of
// which one carries JSON as its details, 15 has a time after the date, and 20 is a plain workout
// ahead of the fixed today.
QJsonArray streakMarchEvents()
{
    return QJsonArray{
        streakEvent("2025-03-03", "Push Day", "workout", true),
        streakEvent("2025-03-05", "Yoga", "course", true),
        streakEvent("2025-03-07", "Gambe", "workout", false, "Squat e affondi"),
        streakEvent("2025-03-07", "Check", "appointment", false, "{\"id\":4}"),
        streakEvent("2025-03-15T10:00:00", "Orario", "workout", false),
        streakEvent("2025-03-20", "Pull", "workout", false),
    };
}

// The client's data loaded on a clock at noon of Wednesday 12 March 2025, the page beside it.
struct StreakWindow {
    TestApp app;
    QWidget window;
    StreakPage* page = nullptr;

    explicit StreakWindow(const QJsonArray& events, QDateTime now = QDateTime(QDate(2025, 3, 12), QTime(12, 0), Qt::UTC))
    {
        app.storeSession("tok-s", TestApp::storedUser("C1", "giulia", "tok-s", "client"));
        app.backend().on("GET", "/api/client/data", Reply::json(streakData(events)));
        // The clock is overridden before the client data is first asked for and before the page
        // exists, so "today" is 12 March on whatever day the tests run.
        app.container().overrideWith<Clock>(clockProvider, std::make_shared<ManualClock>(now));
        AsyncState<ClientProfile>* state = app.container().state(clientDataProvider);
        // EXPECT, because the ASSERT macros return from their function and do not compile in a
        // constructor.
        EXPECT_TRUE(waitUntil([&] { return state->value().value.has_value(); }, 8000));
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new StreakPage(app.container(), 23, 340, &window);
        layout->addWidget(page);
        window.resize(1280, 720);
        window.show();
    }
    // Looks the cell up at each call instead of keeping the pointer: a click or a change of month
    // builds the cells again, so an earlier pointer may no longer be valid.
    StreakDayCell* cell(int day) const { return page->cellOf(day); }
};

} // namespace

TEST(StreakPage, TheCalendarMarksCompletedTodayWorkoutAndPastDays)
{
    StreakWindow w(streakMarchEvents());
    EXPECT_EQ(w.page->monthTitle(), QStringLiteral("Marzo 2025"));
    EXPECT_EQ(w.page->leadingBlanks(), 5); // 1 March 2025 is a Saturday
    EXPECT_EQ(w.page->dayCells().size(), 31);
    EXPECT_EQ(w.page->findChild<QLabel*>("streakCaption")->text(), QStringLiteral("settimane di serie"));
    EXPECT_EQ(w.page->findChild<QLabel*>("streakGemsCount")->text(), QStringLiteral("340"));

    using Look = StreakDayCell::Look;
    struct Day {
        int day;
        Look look;
        QColor number;
    };
    // Expected look by day, with today at 12. A completed event gives the flame whatever its type;
    // a day with a workout keeps the bright number even when it is past, as 7 does; 4 is past and
    // empty, 21 is ahead and empty, and each of these two has its own colour.
    const QList<Day> days = {
        {3, Look::completed, AppColors::text},         // a completed workout
        {5, Look::completed, AppColors::text},         // a completed course: no workout day, still a flame
        {7, Look::plain, AppColors::text},             // a workout day ahead of nothing: bright
        {4, Look::plain, HomeColors::pastDay},         // before today
        {12, Look::today, AppColors::text},
        {15, Look::plain, AppColors::text},            // the data set's model reads a time as its day
        {20, Look::plain, AppColors::text},            // a workout ahead
        {21, Look::plain, AppColors::white(0x55 / 255.0)},
    };
    for (const Day& d : days) {
        SCOPED_TRACE(d.day);
        ASSERT_TRUE(w.cell(d.day));
        EXPECT_EQ(w.cell(d.day)->look(), d.look);
        if (d.look == Look::plain) {
            EXPECT_EQ(w.cell(d.day)->numberColor().rgba(), d.number.rgba());
        }
    }
    EXPECT_FALSE(w.page->findChild<QWidget*>("streakDetails")->isVisible());
}

TEST(StreakPage, TheChevronsWalkTheMonthsAcrossYears)
{
    StreakWindow w(streakMarchEvents());
    struct Step {
        int month, year;
        bool forward;
        const char* title;
        int blanks, days;
    };
    // Blanks count the cells before the 1st in a week that begins on Monday: 1 January 2026 is a
    // Thursday, so 3, and 1 February 2025 a Saturday, so 5. February 2024 has 29 days as a leap
    // year.
    const Step steps[] = {
        {1, 2025, false, "Dicembre 2024", 6, 31},  // 1 December 2024 is a Sunday
        {12, 2025, true, "Gennaio 2026", 3, 31},
        {3, 2025, false, "Febbraio 2025", 5, 28},
        {3, 2024, false, "Febbraio 2024", 3, 29},
        {8, 2025, true, "Settembre 2025", 0, 30},  // 1 September 2025 is a Monday
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.title);
        w.page->showMonth(s.month, s.year);
        QTest::mouseClick(s.forward ? w.page->nextMonthButton() : w.page->previousMonthButton(), Qt::LeftButton);
        EXPECT_EQ(w.page->monthTitle(), QString::fromUtf8(s.title));
        EXPECT_EQ(w.page->leadingBlanks(), s.blanks);
        EXPECT_EQ(w.page->dayCells().size(), s.days);
    }
}

TEST(StreakPage, ASelectedDayListsItsEventsAndStaysAcrossMonths)
{
    StreakWindow w(streakMarchEvents());
    QTest::mouseClick(w.cell(7), Qt::LeftButton);
    EXPECT_EQ(w.cell(7)->look(), StreakDayCell::Look::selected);
    // Built again after the page is shown: every cell and detail row is on screen.
    for (StreakDayCell* c : w.page->dayCells())
        EXPECT_TRUE(c->isVisible()) << c->day().day();
    for (QLabel* l : w.page->findChild<QWidget*>("streakDetails")->findChildren<QLabel*>())
        EXPECT_TRUE(l->isVisible()) << l->text().toStdString();
    // Each event row reads title|details|status. The details of "Check" are a JSON object, and the
    // page leaves them blank instead of showing the raw text.
    EXPECT_EQ(w.page->detailTexts(), (QStringList{QStringLiteral("VENERDÌ 7 MARZO"), "Gambe|Squat e affondi|PROGRAMMATO",
                                                  "Check||PROGRAMMATO"}));
    // The weeks' rows are laid out apart once the new cells are placed.
    EXPECT_TRUE(waitUntil([&] { return w.cell(8)->geometry().top() >= w.cell(1)->geometry().bottom(); }));
    w.window.grab().save(QDir::tempPath() + "/t20_streak_page.png");

    // Day 3 is completed, and that look wins over the selected one, so the selection is read
    // through isSelectedDay().
    QTest::mouseClick(w.cell(3), Qt::LeftButton);
    EXPECT_EQ(w.cell(3)->look(), StreakDayCell::Look::completed);
    EXPECT_TRUE(w.cell(3)->isSelectedDay());
    EXPECT_EQ(w.page->detailTexts(), (QStringList{QStringLiteral("LUNEDÌ 3 MARZO"), "Push Day||COMPLETATO"}));

    QTest::mouseClick(w.page->nextMonthButton(), Qt::LeftButton);
    EXPECT_EQ(w.page->monthTitle(), QStringLiteral("Aprile 2025"));
    // Paging to April keeps the March selection in the details; the click on 6 April then replaces
    // it, with the line for a day without events.
    EXPECT_EQ(w.page->detailTexts(), (QStringList{QStringLiteral("LUNEDÌ 3 MARZO"), "Push Day||COMPLETATO"}));
    QTest::mouseClick(w.cell(6), Qt::LeftButton);
    EXPECT_EQ(w.page->detailTexts(), (QStringList{QStringLiteral("DOMENICA 6 APRILE"), "Nessun evento programmato."}));
}

TEST(StreakPage, TodayWithACompletedEventShowsTheFlame)
{
    // The event falls on the fixed today: completed wins over the today look, and no day is
    // selected until one is clicked.
    StreakWindow w(QJsonArray{streakEvent("2025-03-12", "Cardio", "other", true)});
    EXPECT_EQ(w.cell(12)->look(), StreakDayCell::Look::completed);
    EXPECT_FALSE(w.cell(12)->isSelectedDay());
}

TEST(StreakPage, TheDashboardsStreakCardOpensItAndItsBackArrowCloses)
{
    TestApp app;
    app.storeSession("tok-s", TestApp::storedUser("C1", "giulia", "tok-s", "client"));
    app.backend().on("GET", "/api/client/data", Reply::json(streakData(streakMarchEvents())));
    MainWindow window;
    auto* gym = new GymApp(app.container());
    window.mount(gym);
    window.resize(1280, 720);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return gym->router() && gym->router()->location() == QLatin1String("/home"); }, 10000));
    QWidget* card = nullptr;
    // The lambda stores what it finds in card, so the pointer is set once the wait succeeds; the
    // card may not exist on the first tries.
    ASSERT_TRUE(waitUntil([&] { return (card = window.findChild<QWidget*>("streakCard")) && card->isVisible(); }, 8000));
    QWidget* sidebar = window.findChild<QWidget*>("ClientDesktopSidebar");
    ASSERT_TRUE(sidebar);
    EXPECT_EQ(sidebar->width(), 100);
    window.grab().save(QDir::tempPath() + "/t20_dashboard_wide.png");
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, card->height() / 2));
    StreakPage* page = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (page = window.findChild<StreakPage*>()) && page->isVisible(); }));
    EXPECT_EQ(gym->router()->location(), kStreakPagePath);
    EXPECT_EQ(page->findChild<QLabel*>("streakGemsCount")->text(), QStringLiteral("340"));
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return gym->router()->location() == QLatin1String("/home"); }));
}
