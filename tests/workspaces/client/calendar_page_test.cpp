/*
 * Checks the client's calendar page by driving a real widget against canned answers and a fixed
 * clock. The fixture signs a user in, pins the date and puts an overlay host in the window; a test
 * then calls open(), which registers the data set, builds the page and waits for its load to end.
 * After that the tests click or step through months and read labels by object name. The cancel
 * test goes full circle: button, confirmation, POST, then a second read of the data set.
 */
#include "core/platform/clock.h"
#include "core/state/cache_providers.h"
#include "kit/app_overlay.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/client/calendar_page.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::waitUntil;

namespace {

// A null details or appointmentId leaves its key out altogether, so the page meets an event
// without the key rather than one with an empty value.
QJsonObject calEvent(const char* date, const char* title, const char* type, bool completed,
                     const char* details = nullptr, const char* appointmentId = nullptr)
{
    QJsonObject e{{"date", date}, {"title", title}, {"type", type}, {"completed", completed}};
    if (details)
        e.insert("details", details);
    if (appointmentId)
        e.insert("appointment_id", appointmentId);
    return e;
}

QJsonObject calData(const QJsonArray& events)
{
    return QJsonObject{{"name", "Giulia"}, {"calendar", QJsonObject{{"events", events}}}};
}

// The page on 10 December 2024 (a Tuesday), the client's data set served by the stand-in.
class CalendarPageTest : public ::testing::Test {
protected:
    CalendarPageTest()
    {
        app.storeSession("tok-1", testutil::TestApp::storedUser("u1", "giulia", "tok-1"));
        // Noon UTC falls on 10 December in time zones from UTC-12 to just below UTC+12, so the
        // expected day hardly depends on the machine's zone. The clock is overridden here because
        // open() builds the page later from the same container.
        clock->set(QDateTime(QDate(2024, 12, 10), QTime(12, 0), Qt::UTC));
        app.container().overrideWith<Clock>(clockProvider, clock);
        window.resize(480, 900);
        overlay = new OverlayHost(&window);
    }
    // Held answers are released and open sheets closed while the window and the app still exist;
    // the event loop then runs once so that queued work finishes before the members are destroyed.
    ~CalendarPageTest() override
    {
        app.backend().answerDelayedNow();
        for (AppSheet* s : overlay->sheets())
            s->close();
        QCoreApplication::processEvents();
    }
    // The data route must exist before the page is built, since the page's load is what the wait
    // below watches. A load that never ends is recorded as a failure but still returns the page,
    // because ASSERT macros cannot be used in a function that returns a value.
    CalendarPage* open(const QJsonArray& events)
    {
        app.backend().on("GET", "/api/client/data", Reply::json(calData(events)));
        page = new CalendarPage(app.container(), &window);
        page->resize(480, 900);
        // A new child widget is stacked above its older siblings, so the page would cover the
        // overlay made in the constructor.
        overlay->raise();
        window.show();
        EXPECT_TRUE(waitUntil([&] { return !page->isLoading(); }));
        return page;
    }
    QList<QWidget*> cards() const { return page->details()->findChildren<QWidget*>("calendarEventCard"); }
    // A label that isn't there gives a null string, so a comparison with expected text fails
    // instead of crashing.
    QString textOf(QWidget* w, const char* name) const
    {
        auto* l = w->findChild<QLabel*>(QLatin1String(name));
        return l ? l->text() : QString();
    }

    // Declared before window so that it is destroyed after it: the page, a child of window, goes
    // while the container it was given is still alive.
    testutil::TestApp app;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    QWidget window;
    OverlayHost* overlay = nullptr;
    CalendarPage* page = nullptr;
};

TEST(CalendarText, DayKeysAndItalianDates)
{
    EXPECT_EQ(calendarDayKey(QDate(2026, 1, 5)), "2026-01-05");
    EXPECT_EQ(calendarItalianDate(QDate(2026, 1, 4)), "Domenica 4 Gennaio");
    EXPECT_EQ(calendarItalianDate(QDate(2026, 1, 7)), "Mercoledì 7 Gennaio");
}

TEST_F(CalendarPageTest, MonthsStepAcrossTheYearAndLeapFebruaryHas29Days)
{
    ASSERT_TRUE(open(QJsonArray{}));
    EXPECT_EQ(page->monthTitle()->text(), "Dicembre 2024");
    // Weeks start on Sunday, so the blanks equal the weekday's distance from Sunday: Sunday 0,
    // Thursday 4, Saturday 6.
    EXPECT_EQ(page->grid()->leadingBlanks(), 0); // 1 December 2024 is a Sunday
    EXPECT_TRUE(page->details()->isVisibleTo(page)); // today's details at once
    QTest::mouseClick(page->nextButton(), Qt::LeftButton);
    EXPECT_EQ(page->monthTitle()->text(), "Gennaio 2025");
    EXPECT_FALSE(page->details()->isVisibleTo(page));
    QTest::mouseClick(page->previousButton(), Qt::LeftButton);
    EXPECT_EQ(page->monthTitle()->text(), "Dicembre 2024");
    // Ten steps back from December 2024 reach February 2024, a leap year, hence 29 days.
    for (int i = 0; i < 10; ++i)
        page->stepMonth(-1);
    EXPECT_EQ(page->monthTitle()->text(), "Febbraio 2024");
    EXPECT_EQ(page->grid()->dayCount(), 29);
    EXPECT_EQ(page->grid()->leadingBlanks(), 4); // 1 February 2024 is a Thursday
    for (int i = 0; i < 4; ++i)
        page->stepMonth(1);
    EXPECT_EQ(page->monthTitle()->text(), "Giugno 2024");
    EXPECT_EQ(page->grid()->leadingBlanks(), 6); // a Saturday
    for (int i = 0; i < 5; ++i)
        page->stepMonth(-1);
    EXPECT_EQ(page->monthTitle()->text(), "Gennaio 2024");
    page->stepMonth(-1);
    EXPECT_EQ(page->monthTitle()->text(), "Dicembre 2023");
}

TEST_F(CalendarPageTest, DayShowsItsEventsMarksAndHidesJsonDetails)
{
    ASSERT_TRUE(open(QJsonArray{calEvent("2024-12-10", "Push", "workout", false, "  Panca e spinte  "),
                                calEvent("2024-12-10", "Check", "appointment", true, "{\"id\":4}"),
                                calEvent("2024-12-10", "Yoga", "course", false, "[1]"),
                                calEvent("2024-12-10", "Riposo", "rest", false),
                                calEvent("2024-12-10", "Traguardo", "milestone", false),
                                calEvent("2024-12-11", "Domani", "workout", false)}));
    // The 10th has five events but three marks, while the 11th has one event and one mark; the
    // cards below still show all five.
    EXPECT_EQ(page->grid()->marksOf(10).size(), 3);
    EXPECT_EQ(page->grid()->marksOf(10).at(1), QColor::fromRgba(0xFF4ADE80));
    EXPECT_EQ(textOf(page->details(), "calendarDayHeading"), "MARTEDÌ 10 DICEMBRE");
    const QList<QWidget*> c = cards();
    ASSERT_EQ(c.size(), 5);
    EXPECT_EQ(textOf(c[0], "calendarEventDetails"), "Panca e spinte");
    EXPECT_EQ(textOf(c[1], "calendarEventPill"), "COMPLETATO");
    // Details that hold a JSON object or array get no label at all, whereas the plain text of the
    // first card is shown with its outer spaces trimmed.
    EXPECT_FALSE(c[1]->findChild<QLabel*>("calendarEventDetails"));
    EXPECT_FALSE(c[1]->findChild<QPushButton*>("calendarEventCancel"));
    EXPECT_FALSE(c[2]->findChild<QLabel*>("calendarEventDetails"));
    EXPECT_EQ(textOf(c[0], "calendarEventPill"), "PROGRAMMATO");
    EXPECT_EQ(page->grid()->marksOf(11).size(), 1);
    page->selectDay(QDate(2024, 12, 12));
    EXPECT_EQ(textOf(page->details(), "calendarNoEvents"), "Nessun evento programmato.");
}

TEST_F(CalendarPageTest, CancelSendsTheAppointmentIdAndReadsTheDataSetAgain)
{
    app.backend().on("POST", "/api/appointments/:id/cancel", Reply::json(QJsonObject{{"ok", true}}));
    ASSERT_TRUE(open(QJsonArray{calEvent("2024-12-10", "Visita", "appointment", false, nullptr, "ap-7")}));
    // Replaces the route that open() registered, so the next read finds the appointment completed.
    app.backend().on("GET", "/api/client/data",
                     Reply::json(calData(QJsonArray{calEvent("2024-12-10", "Visita", "appointment", true, nullptr, "ap-7")})));
    auto* cancel = cards().value(0)->findChild<QPushButton*>("calendarEventCancel");
    ASSERT_TRUE(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return window.findChild<QPushButton*>("appointmentCancelYes") != nullptr; }));
    testutil::finishAnimations(&window);
    auto* yes = window.findChild<QPushButton*>("appointmentCancelYes");
    // mouseClick aims at the widget's centre, so the button needs its layout before the click.
    ASSERT_TRUE(waitUntil([&] { return yes->width() > 0; }));
    QTest::mouseClick(yes, Qt::LeftButton);
    // The first data set had the event as not completed, so this pill text proves that the page
    // read the data again.
    ASSERT_TRUE(waitUntil([&] { return textOf(cards().value(0), "calendarEventPill") == "COMPLETATO"; }));
    ASSERT_EQ(app.backend().requestsTo("POST", "/api/appointments/ap-7/cancel").size(), 1);
    EXPECT_EQ(overlay->currentSnackText(), "Appuntamento annullato");
}

} // namespace
