/*
 * Tests the course detail sheet against a scripted backend: what it shows, and what it sends when
 * a lesson is completed or deleted, the course edited, a link opened or the live class started.
 * Most tests build a DetailDesk, which opens the shared course's detail through the list as a user
 * would. Two counters tell the stages of a reload apart: lessonReads() counts requests sent,
 * loadsFinished() counts reads that have ended, failed ones included. Tests that need cards wait
 * for the first load, since until then the sheet shows a spinner.
 */
#include "courses_test_fixture.h"

#include "core/state/url_opener_provider.h"
#include "kit/busy_button.h"
#include "kit/progress_ring.h"
#include "support/recording_url_opener.h"
#include "support/widget_lookup.h"
#include "workspaces/trainer/courses/course_detail_modal.h"
#include "workspaces/trainer/courses/course_form_modal.h"
#include "workspaces/trainer/courses/courses_list_models.h"
#include "workspaces/trainer/courses/live_class_modal.h"

#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::waitUntil;

namespace {

QJsonObject sharedSpin()
{
    // Holds deliberately uneven data: an exercise that is a string and not an object, a link
    // without a title, one without a url, and urls of several schemes. The tests below count on
    // these entries by number and position, so adding or moving one changes their expected lists.
    return {
        {"id", 40},
        {"name", "Spin Collega"},
        {"course_type", "spin"},
        {"owner_id", "T2"},
        {"is_shared", true},
        {"days_of_week", QJsonArray{0, 2}},
        {"time_slot", "07:30"},
        {"duration", 45},
        {"description", "Salite e sprint"},
        {"exercises",
         QJsonArray{QJsonObject{{"name", "Riscaldamento"}, {"duration", 120}}, "non una mappa",
                    QJsonObject{{"name", "Sprint"}, {"duration", 45}}}},
        {"music_links",
         QJsonArray{
             QJsonObject{{"title", "Ride"},
                         {"type", "spotify"},
                         {"url", "https://open.spotify.com/playlist/abc123"}},
             QJsonObject{{"type", "youtube"}, {"url", "https://www.youtube.com/watch?v=x1"}},
             QJsonObject{{"title", "Locale"}, {"type", "youtube"}, {"url", "file:///etc/passwd"}},
             QJsonObject{{"title", "Chiaro"}, {"type", "spotify"}, {"url", "http://example.com/a"}},
             QJsonObject{{"title", "App"}, {"type", "spotify"}, {"url", "spotify:album:xyz"}},
             QJsonObject{{"title", "Vuoto"}}}}};
}

QJsonArray detailCourses()
{
    return {
        QJsonObject{{"id", 41}, {"name", "Mio Yoga"}, {"course_type", "yoga"}, {"owner_id", "T1"}},
        sharedSpin()};
}

QJsonArray threeLessons()
{
    // The dates are out of order on purpose: the cards are expected in the order of the answer.
    // The first lesson is open, the second completed, and the third has no id; tests pick them by
    // these positions.
    return {QJsonObject{{"id", 11},
                        {"date", "2026-12-20"},
                        {"time", "18:00"},
                        {"engagement_level", 3},
                        {"attendee_count", 9}},
            QJsonObject{{"id", 12},
                        {"date", "2026-12-13"},
                        {"time", "18:00"},
                        {"completed", true},
                        {"engagement_level", 4},
                        {"attendee_count", 12}},
            QJsonObject{{"date", "2026-12-27"}, {"time", "07:00"}}};
}

// The courses page with the shared course's detail open from its "Dettagli".
struct DetailDesk : CoursesDesk {
    CourseDetailModal* detail = nullptr;

    explicit DetailDesk(const QJsonValue& lessons, int status = 200)
        : CoursesDesk(1200, detailCourses(), QJsonArray{})
    {
        // The answer must be in place before the tap below, because opening the detail sends the
        // read at once.
        app.backend().on("GET", "/api/trainer/courses/40/lessons", Reply::json(lessons, status));
        screen->setListTab(1);
        screen->courseView()->tap(1, "details");
        detail = testutil::sheetContentOf<CourseDetailModal>(host);
        // A fatal assertion cannot be used in a constructor, so a missing detail is reported here
        // and the pointer stays null.
        EXPECT_NE(detail, nullptr);
    }
    bool waitLoads(int n)
    {
        // At least n, so a further load that ends between two polls does not make the wait miss
        // its mark.
        return waitUntil([&] { return detail->loadsFinished() >= n; });
    }
    int lessonReads()
    {
        return int(app.backend().requestsTo("GET", "/api/trainer/courses/40/lessons").size());
    }
    // An empty string stands for no snack, which lets tests compare without a null check.
    QString snack() const { return host->currentSnack() ? host->currentSnackText() : QString(); }
};

} // namespace

TEST(CourseDetailModal, ShowsTheCourseThenItsLessons)
{
    DetailDesk d(threeLessons());
    ASSERT_NE(d.detail, nullptr);
    // The spinner until the first answer.
    EXPECT_TRUE(d.detail->isLoadingLessons());
    // Visibility is asked relative to the detail, so the answer does not depend on whether the
    // sheet around it is on screen yet.
    EXPECT_TRUE(d.detail->spinner()->isVisibleTo(d.detail));
    EXPECT_EQ(d.lastSheet()->panelGeometry().height(), 810);
    // Days count from 0 for Monday: 0 and 2 give Lun and Mer.
    EXPECT_EQ(d.detail->scheduleLabel()->text(), "Lun, Mer - 07:30 (45 min)");
    EXPECT_EQ(d.detail->headTitle()->text(), "Spin Collega");
    const QStringList labels = testutil::visibleLabels(d.detail);
    EXPECT_TRUE(labels.contains("Salite e sprint"));
    EXPECT_TRUE(labels.contains("Esercizi (3)"));
    // The string entry keeps its place with an empty name, which is why the heading above counts 3
    // and not 2.
    EXPECT_EQ(d.detail->exerciseNames(), (QStringList{"Riscaldamento", "", "Sprint"}));
    // All six links get a row, even those that a click will not open.
    EXPECT_EQ(d.detail->playlistRows().size(), 6);
    EXPECT_TRUE(labels.contains("Playlist")); // the link without a title

    ASSERT_TRUE(d.waitLoads(1));
    EXPECT_FALSE(d.detail->spinner()->isVisibleTo(d.detail));
    EXPECT_FALSE(d.detail->noLessonsLabel()->isVisibleTo(d.detail));
    const QList<LessonCard*> cards = d.detail->lessonCards();
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(cards.at(0)->dateLabel()->text(), "2026-12-20");
    EXPECT_EQ(cards.at(0)->subLine()->text(), "18:00 - *** - 9 partecipanti");
    ASSERT_NE(cards.at(0)->completeButton(), nullptr);
    EXPECT_TRUE(cards.at(0)->completeButton()->isEnabled());
    // A completed lesson has no "Completa"; its delete stays.
    EXPECT_EQ(cards.at(1)->completeButton(), nullptr);
    EXPECT_TRUE(cards.at(1)->deleteButton()->isEnabled());
    // Without an id nothing can be sent for it.
    EXPECT_FALSE(cards.at(2)->completeButton()->isEnabled());
    EXPECT_FALSE(cards.at(2)->deleteButton()->isEnabled());
    // Called directly, past the disabled buttons: the methods themselves must refuse a lesson
    // without an id. The one sheet left is the detail, so neither a completion sheet nor a
    // question was opened.
    EXPECT_EQ(cards.at(2)->showCompleteModal(), nullptr);
    cards.at(2)->deleteLesson();
    EXPECT_EQ(d.host->sheets().size(), 1);
}

TEST(CourseDetailModal, TheScheduleLineShowsOnlyWithDaysOrATime)
{
    struct Case {
        QJsonObject course;
        QString line; // "" = hidden
    };
    // The first course has an empty day list, so the single day_of_week 2 is used, and the missing
    // duration reads as 60. In the second an empty time counts as no time; with no day either the
    // line is hidden, although a default duration would exist.
    const Case cases[] = {
        {{{"id", 1},
          {"days_of_week", QJsonArray{}},
          {"day_of_week", 2},
          {"name", QString(300, 'N')}},
         "Mer (60 min)"},
        {{{"id", 2}, {"time_slot", ""}}, ""},
        {{{"id", 3}, {"days_of_week", QJsonArray{4}}, {"time_slot", "20:00"}, {"duration", 90}},
         "Ven - 20:00 (90 min)"},
    };
    CoursesDesk d(1200, QJsonArray{}, QJsonArray{});
    for (const Case& c : cases) {
        // Opened straight from a JSON object, so the course need not be in the list, which is
        // empty here.
        CourseDetailModal* detail = d.screen->openDetail(c.course);
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(detail->scheduleLabel()->isVisibleTo(detail), !c.line.isEmpty())
            << c.line.toStdString();
        if (!c.line.isEmpty()) {
            EXPECT_EQ(detail->scheduleLabel()->text(), c.line);
        }
        // The header holds the name on one line.
        const QString name = c.course.value("name").toString();
        if (name.size() > 100) {
            EXPECT_TRUE(detail->headTitle()->text().endsWith(QChar(0x2026)));
        }
        d.lastSheet()->close();
        // The old sheet must be gone before the next case, or lastSheet() and the lookups could
        // still meet it.
        ASSERT_TRUE(waitUntil([&] { return d.host->sheets().isEmpty(); }));
    }
}

TEST(CourseDetailModal, AFailedLessonReadEndsTheSpinnerWithoutAMessage)
{
    DetailDesk d(QJsonObject{{"detail", "down"}}, 500);
    // A failed read also counts as finished; without that the wait would time out.
    ASSERT_TRUE(d.waitLoads(1));
    EXPECT_FALSE(d.detail->spinner()->isVisibleTo(d.detail));
    // After a failure the detail looks the same as for a course without lessons.
    EXPECT_TRUE(d.detail->noLessonsLabel()->isVisibleTo(d.detail));
    EXPECT_EQ(d.detail->noLessonsLabel()->text(), "Nessuna lezione programmata");
    EXPECT_EQ(d.snack(), "");
}

TEST(CourseDetailModal, DeletingAsksAndAFailureIsSilent)
{
    DetailDesk d(threeLessons());
    ASSERT_TRUE(d.waitLoads(1));
    const int courseReads = d.coursesReads();
    // Two sheets mean the question lies over the detail. With any other number this gives null, so
    // the detail is never taken for the question.
    auto confirmSheet = [&] { return d.host->sheets().size() == 2 ? d.lastSheet() : nullptr; };

    // "Annulla", then a tap outside: nothing sent.
    d.detail->lessonCards().at(0)->deleteButton()->click();
    ASSERT_NE(confirmSheet(), nullptr);
    EXPECT_TRUE(testutil::visibleLabels(confirmSheet()).contains("Eliminare questa lezione?"));
    testutil::visibleButton(confirmSheet(), "Annulla")->click();
    ASSERT_TRUE(waitUntil([&] { return d.host->sheets().size() == 1; }));
    d.detail->lessonCards().at(0)->deleteButton()->click();
    ASSERT_NE(confirmSheet(), nullptr);
    // The point near the sheet's corner lies outside its panel, so the click counts as a tap on
    // the backdrop.
    QTest::mouseClick(confirmSheet(), Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_TRUE(waitUntil([&] { return d.host->sheets().size() == 1; }));
    // Gives a request that was wrongly queued the chance to go out before the check that none was
    // sent.
    QCoreApplication::processEvents();
    EXPECT_TRUE(d.app.backend().requestsTo("DELETE", "/api/trainer/courses/lessons/11").isEmpty());

    // Refused: no message, no reload.
    d.app.backend().on("DELETE", "/api/trainer/courses/lessons/:id",
                       Reply::json(QJsonObject{{"detail", "no"}}, 500));
    d.detail->lessonCards().at(0)->deleteButton()->click();
    testutil::visibleButton(confirmSheet(), "Elimina")->click();
    ASSERT_TRUE(waitUntil([&] {
        return d.app.backend().requestsTo("DELETE", "/api/trainer/courses/lessons/11").size() == 1;
    }));
    // The question closes even though the server refused; the detail alone remains.
    ASSERT_TRUE(waitUntil([&] { return d.host->sheets().size() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(d.snack(), "");
    EXPECT_EQ(d.lessonReads(), 1);
    EXPECT_EQ(d.coursesReads(), courseReads);

    // Accepted: the lessons and the course list are read again; the cards stay meanwhile.
    d.app.backend().on("DELETE", "/api/trainer/courses/lessons/:id", Reply::empty(204));
    // The delay holds the second read open long enough to look at the sheet between request and
    // answer. The new answer holds one lesson, so the drop from three cards to one shows that the
    // reload was applied.
    d.app.backend().on("GET", "/api/trainer/courses/40/lessons",
                       Reply::json(QJsonArray{threeLessons().at(1)}).withDelay(200));
    // The completed lesson, id 12, is deleted this time: it can be removed even though it can no
    // longer be completed.
    d.detail->lessonCards().at(1)->deleteButton()->click();
    testutil::visibleButton(confirmSheet(), "Elimina")->click();
    ASSERT_TRUE(waitUntil([&] { return d.lessonReads() == 2; }));
    EXPECT_EQ(d.detail->lessonCards().size(), 3);
    EXPECT_FALSE(d.detail->spinner()->isVisibleTo(d.detail));
    ASSERT_TRUE(d.waitLoads(2));
    EXPECT_EQ(d.detail->lessonCards().size(), 1);
    EXPECT_EQ(d.app.backend().requestsTo("DELETE", "/api/trainer/courses/lessons/12").size(), 1);
    EXPECT_TRUE(waitUntil([&] { return d.coursesReads() == courseReads + 1; }));
}

TEST(CourseDetailModal, TheCompletionSheetSendsWhatWasChosen)
{
    struct Case {
        int star; // 0: untouched
        const char* attendees;
        const char* notes;
        QByteArray body;
    };
    // An untouched sheet sends its 3 stars and leaves the empty fields out. Attendees that are not
    // a number, such as "dodici", are sent as null, which differs from leaving the key out. Bodies
    // are compared as bytes, so key order matters: a QJsonObject would sort attendee_count before
    // engagement_level.
    const Case cases[] = {
        {0, "", "", R"({"engagement_level":3})"},
        {5, "14", "Ottima energia",
         R"({"engagement_level":5,"attendee_count":14,"notes":"Ottima energia"})"},
        {1, "dodici", "", R"({"engagement_level":1,"attendee_count":null})"},
    };
    DetailDesk d(threeLessons());
    ASSERT_TRUE(d.waitLoads(1));
    d.app.backend().on("POST", "/api/trainer/courses/lessons/11/complete",
                       Reply::json(QJsonObject{{"ok", true}}));
    int posts = 0;
    // Starts at 1 for the load already awaited above; every completed case adds one.
    int loads = 1;
    for (const Case& c : cases) {
        // The cards are fetched anew in each round, since the reload may have replaced them. The
        // backend keeps answering with the same three lessons, so the first one can be completed
        // again.
        d.detail->lessonCards().at(0)->completeButton()->click();
        auto* sheet = testutil::sheetContentOf<CompleteLessonSheet>(d.host);
        ASSERT_NE(sheet, nullptr);
        // Every opening starts from 3 stars and empty fields.
        EXPECT_EQ(sheet->engagementLevel(), 3);
        EXPECT_TRUE(sheet->attendeesField()->text().isEmpty());
        if (c.star)
            sheet->stars().at(c.star - 1)->click();
        QTest::keyClicks(sheet->attendeesField(), QString::fromUtf8(c.attendees));
        QTest::keyClicks(sheet->notesField(), QString::fromUtf8(c.notes));
        // Taken before the click, because the completion itself sets off the next read of the
        // course list.
        const int courseReads = d.coursesReads();
        sheet->completeButton()->click();
        ASSERT_TRUE(waitUntil([&] {
            return d.app.backend()
                       .requestsTo("POST", "/api/trainer/courses/lessons/11/complete")
                       .size() == posts + 1;
        }));
        ++posts;
        EXPECT_EQ(d.app.backend()
                      .requestsTo("POST", "/api/trainer/courses/lessons/11/complete")
                      .last()
                      .body,
                  c.body);
        // Success: the sheet closes, the lessons and the course list are read again.
        ASSERT_TRUE(waitUntil(
            [&] { return testutil::sheetContentOf<CompleteLessonSheet>(d.host) == nullptr; }));
        ASSERT_TRUE(d.waitLoads(++loads));
        EXPECT_TRUE(waitUntil([&] { return d.coursesReads() == courseReads + 1; }));
    }
}

TEST(CourseDetailModal, ADoubleTapCompletesOnceAndAFailureKeepsTheSheet)
{
    DetailDesk d(threeLessons());
    ASSERT_TRUE(d.waitLoads(1));
    // The delay keeps the first request under way while the second click arrives; an instant
    // answer would not test the double tap.
    d.app.backend().on("POST", "/api/trainer/courses/lessons/11/complete",
                       Reply::json(QJsonObject{{"detail", "chiuso"}}, 500).withDelay(150));
    d.detail->lessonCards().at(0)->completeButton()->click();
    auto* sheet = testutil::sheetContentOf<CompleteLessonSheet>(d.host);
    ASSERT_NE(sheet, nullptr);
    QTest::keyClicks(sheet->attendeesField(), "7");
    sheet->completeButton()->click();
    sheet->completeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return d.snack().startsWith("Errore: "); }));
    EXPECT_EQ(d.app.backend().requestsTo("POST", "/api/trainer/courses/lessons/11/complete").size(),
              1);
    // Still open with what was typed, ready for another try.
    EXPECT_EQ(testutil::sheetContentOf<CompleteLessonSheet>(d.host), sheet);
    EXPECT_EQ(sheet->attendeesField()->text(), "7");
    // The button must leave its busy state after the failure, otherwise the user could not try
    // again.
    EXPECT_FALSE(sheet->completeButton()->isBusy());
    EXPECT_EQ(d.lessonReads(), 1);
}

TEST(CourseDetailModal, ModificaSwapsTheDetailForTheEditor)
{
    DetailDesk d(threeLessons());
    // Clicked without waiting for the lessons, so the detail may close while its read is still
    // under way.
    d.detail->editButton()->click();
    ASSERT_TRUE(
        waitUntil([&] { return testutil::sheetContentOf<CourseDetailModal>(d.host) == nullptr; }));
    auto* form = testutil::sheetContentOf<CourseFormModal>(d.host);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isEditing());
    EXPECT_EQ(form->nameField()->text(), "Spin Collega");
    EXPECT_EQ(d.host->sheets().size(), 1);
}

TEST(CourseDetailModal, MusicRowsOpenOnlyWebAndSpotifyLinks)
{
    DetailDesk d(threeLessons());
    auto opener = std::make_shared<RecordingUrlOpener>();
    // Replaced after the detail is open, so this relies on the opener being looked up at the click
    // and not when the rows are built.
    d.app.container().overrideWith<UrlOpener>(urlOpenerProvider, opener);
    for (QPushButton* row : d.detail->playlistRows())
        row->click();
    // Three of six rows open something, in row order. The file url, the plain http one and the row
    // without a url do nothing, whatever type the link declares; the spotify: scheme is accepted
    // beside https.
    EXPECT_EQ(opener->opened,
              (QList<QUrl>{QUrl("https://open.spotify.com/playlist/abc123"),
                           QUrl("https://www.youtube.com/watch?v=x1"), QUrl("spotify:album:xyz")}));
    EXPECT_TRUE(opener->openedBySystem.isEmpty());
}

TEST(CourseDetailModal, IniziaLezioneEndsTheDetailAndStartsTheLiveClass)
{
    DetailDesk d(threeLessons());
    d.detail->startButton()->click();
    ASSERT_TRUE(waitUntil([&] { return d.host->sheets().isEmpty(); }));
    auto* live = d.window.findChild<LiveClassModal*>();
    ASSERT_NE(live, nullptr);
    EXPECT_TRUE(live->isVisible());
    // The live class covers the whole window, with its geometry in the window's own coordinates.
    EXPECT_EQ(live->geometry(), d.window.rect());
    EXPECT_EQ(live->nameLabel()->text(), "Spin Collega");
    EXPECT_EQ(live->exerciseCount(), 3);
    live->endButton()->click();
    // Taken after the click but before events run again: the view is hidden at once, while its
    // deletion is still pending, so the pointer is valid here.
    QPointer<LiveClassModal> gone = live;
    EXPECT_FALSE(live->isVisible());
    EXPECT_TRUE(waitUntil([&] {
        // Deferred deletions are not handled by ordinary event processing outside a running event
        // loop, so they are delivered explicitly; otherwise the wait could run out with the view
        // still alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return gone.isNull();
    }));
}
