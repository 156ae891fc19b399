/*
 * Opens the scheduling sheet from a course card and checks its starting values, the body it posts
 * and what follows a success or a failure. ScheduleDesk adds a fixed clock to the courses page, so
 * the date in the field and in the request is known. A test opens the sheet with openFromCard,
 * presses its button and reads the request back through posts. A refresh of the list shows as one
 * more read of the courses.
 */
#include "courses_test_fixture.h"

#include "core/platform/clock.h"
#include "core/state/cache_providers.h"
#include "kit/busy_button.h"
#include "support/widget_lookup.h"
#include "workspaces/trainer/courses/courses_list_models.h"
#include "workspaces/trainer/courses/schedule_lesson_modal.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::waitUntil;

namespace {

QJsonArray scheduleCourses()
{
    // The three courses differ in what the sheet can start from: time and duration both given,
    // both missing, and a time that is present but empty.
    return {QJsonObject{{"id", 51},
                        {"name", "Alba Yoga"},
                        {"course_type", "yoga"},
                        {"owner_id", "T1"},
                        {"time_slot", "07:30"},
                        {"duration", 45}},
            QJsonObject{
                {"id", 52}, {"name", "Senza orario"}, {"course_type", "yoga"}, {"owner_id", "T1"}},
            QJsonObject{{"id", 53},
                        {"name", "Orario vuoto"},
                        {"course_type", "yoga"},
                        {"owner_id", "T1"},
                        {"time_slot", ""},
                        {"duration", 30}}};
}

// Signed in on a day whose local date is the same in any time zone of a few hours.
struct ScheduleDesk : CoursesDesk {
    ScheduleDesk()
        : CoursesDesk(1200, scheduleCourses(), QJsonArray{})
    {
        // The base constructor has already built the page here. That is early enough, because the
        // sheets are opened later and take their date from this clock.
        app.container().overrideWith<Clock>(
            clockProvider,
            std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC)));
    }
    ScheduleLessonModal* openFromCard(const QString& name)
    {
        CourseListModel* m = screen->courseModel();
        // Headers are rows too and must be skipped. The loop does not stop at a match, so the name
        // has to be unique on the tab shown, or several sheets would be opened.
        for (int i = 0; i < m->rowCount(); ++i)
            if (!m->isHeader(i) && m->textsAt(i).value(0) == name)
                screen->courseView()->tap(i, "schedule");
        return testutil::sheetContentOf<ScheduleLessonModal>(host);
    }
    QList<standin::RecordedRequest> posts(int id)
    {
        return app.backend().requestsTo("POST",
                                        QStringLiteral("/api/trainer/courses/%1/schedule").arg(id));
    }
};

} // namespace

TEST(ScheduleLessonModal, StartsFromTodayAndTheCourse)
{
    struct Case {
        const char* course;
        const char* time;
        const char* duration;
    };
    // A missing time becomes 09:00 and a missing duration 60, but an empty time is kept as it is.
    // The field then shows only its placeholder, which also reads 09:00.
    const Case cases[] = {
        {"Alba Yoga", "07:30", "45"}, {"Senza orario", "09:00", "60"}, {"Orario vuoto", "", "30"}};
    ScheduleDesk d;
    for (const Case& c : cases) {
        ScheduleLessonModal* sheet = d.openFromCard(QString::fromUtf8(c.course));
        ASSERT_NE(sheet, nullptr) << c.course;
        EXPECT_TRUE(testutil::visibleLabels(sheet).contains(QStringLiteral("Programma Lezione: ") +
                                                            c.course));
        EXPECT_EQ(sheet->dateField()->text(), "2026-03-10");
        EXPECT_EQ(sheet->timeField()->text(), c.time) << c.course;
        EXPECT_EQ(sheet->durationField()->text(), c.duration) << c.course;
        EXPECT_EQ(sheet->timeField()->placeholderText(), "09:00");
        d.lastSheet()->close();
        // The old sheet must have left the overlay before the next is opened, or the next lookup
        // could find it.
        ASSERT_TRUE(waitUntil([&] { return d.host->sheets().isEmpty(); }));
    }
}

TEST(ScheduleLessonModal, SendsTheTextsAsTypedAndRefreshesTheList)
{
    ScheduleDesk d;
    d.app.backend().on("POST", "/api/trainer/courses/:id/schedule",
                       Reply::json(QJsonObject{{"id", 900}}));
    ScheduleLessonModal* sheet = d.openFromCard("Alba Yoga");
    ASSERT_NE(sheet, nullptr);
    // Counted with the sheet already open, so a later difference comes from the refresh after
    // saving.
    const int reads = d.coursesReads();
    sheet->timeField()->clear();
    QTest::keyClicks(sheet->timeField(), "18.15");
    sheet->durationField()->clear();
    QTest::keyClicks(sheet->durationField(), "un'ora");
    sheet->scheduleButton()->click();
    ASSERT_TRUE(waitUntil([&] { return d.posts(51).size() == 1; }));
    // The time goes out unchecked, while a duration that is no number is sent as 60. The body is
    // compared as text, so the key order counts: a QJsonObject would sort its keys and put
    // duration before time.
    EXPECT_EQ(d.posts(51).first().body, R"({"date":"2026-03-10","time":"18.15","duration":60})");
    EXPECT_TRUE(waitUntil([&] { return d.host->sheets().isEmpty(); }));
    EXPECT_TRUE(waitUntil([&] { return d.coursesReads() == reads + 1; }));
}

TEST(ScheduleLessonModal, AFailureKeepsTheSheetAndSaysWhy)
{
    ScheduleDesk d;
    // The delay keeps the first request under way while the button is clicked a second time.
    d.app.backend().on("POST", "/api/trainer/courses/:id/schedule",
                       Reply::json(QJsonObject{{"detail", "Conflitto"}}, 409).withDelay(100));
    ScheduleLessonModal* sheet = d.openFromCard("Senza orario");
    ASSERT_NE(sheet, nullptr);
    const int reads = d.coursesReads();
    sheet->scheduleButton()->click();
    // Saving is set within the click itself, before control returns to the event loop. That is
    // what makes the second click send nothing.
    EXPECT_TRUE(sheet->isSaving());
    sheet->scheduleButton()->click();
    ASSERT_TRUE(waitUntil([&] {
        return d.host->currentSnack() && d.host->currentSnackText().startsWith("Errore: ");
    }));
    EXPECT_EQ(d.posts(52).size(), 1);
    EXPECT_EQ(d.posts(52).first().body, R"({"date":"2026-03-10","time":"09:00","duration":60})");
    // It is the same sheet and not a reopened one, so what was entered is still there for another
    // try.
    EXPECT_EQ(testutil::sheetContentOf<ScheduleLessonModal>(d.host), sheet);
    EXPECT_FALSE(sheet->isSaving());
    EXPECT_EQ(d.coursesReads(), reads);
}
