/*
 * Checks the trainer's courses page as a whole: how the list is grouped, counted and worded, the
 * width at which tabs turn into columns, deletion, the participants and the exercise library. The
 * two JSON builders hold entries with missing, empty or odd fields, and the expected texts follow
 * from these. Tests act through clicks, card taps or setters, then read the models, the labels and
 * the recorded requests. The course model holds only the tab shown, so a card can be looked up
 * only while its tab is selected. The last test builds the page itself, since CoursesDesk waits
 * for content that a failed course read never brings.
 */
#include "courses_test_fixture.h"

#include "support/widget_lookup.h"
#include "workspaces/trainer/courses/course_form_modal.h"
#include "workspaces/trainer/courses/courses_list_models.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringListModel>
#include <QTest>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::waitUntil;

namespace {

QJsonArray tcCourses()
{
    // T1 is the signed-in trainer and T2 a colleague. The colleague's shared course belongs to the
    // second tab, the private one to neither. Ids come both as numbers and as text.
    return {
        QJsonObject{{"id", 1}, {"name", "Alba Yoga"}, {"course_type", "yoga"}, {"owner_id", "T1"},
                    {"day_of_week", 6}, {"time_slot", "07:00"}},
        QJsonObject{{"id", 2}, {"name", "HIIT Sera"}, {"course_type", "hiit"}, {"owner_id", "T1"},
                    {"days_of_week", QJsonArray{4, 1}}, {"time_slot", "19:00"}, {"duration", 45},
                    {"description", "Circuito"},
                    {"participants", QJsonArray{QJsonObject{{"name", "anna"}}, QJsonObject{}, 7}}},
        QJsonObject{{"id", 3}, {"name", "Senza giorno"}, {"owner_id", "T1"}, {"time_slot", "10:00"}},
        QJsonObject{{"id", 4}, {"name", "Mio condiviso"}, {"course_type", "yoga"}, {"owner_id", "T1"},
                    {"is_shared", true}, {"days_of_week", QJsonArray{}}, {"day_of_week", 4}},
        QJsonObject{{"id", "c5"}, {"name", "Spin Collega"}, {"course_type", "spin"}, {"owner_id", "T2"},
                    {"is_shared", true}, {"days_of_week", QJsonArray{0}}},
        QJsonObject{{"id", 6}, {"name", "Privato Collega"}, {"course_type", "hiit"}, {"owner_id", "T2"},
                    {"days_of_week", QJsonArray{0, 2}}},
        QJsonObject{{"id", 7}, {"name", "Boxe"}, {"course_type", "boxe"}, {"owner_id", "T1"}},
    };
}

QJsonArray tcExercises()
{
    // A default_duration of 0 and a missing one are different cases, and so are an unusual
    // muscle_group and none. The "Strength" entry is there to be left out of the library.
    return {QJsonObject{{"name", "Allungamento"}, {"type", "Course"}, {"muscle_group", "Stretch"}, {"default_duration", 0}},
            QJsonObject{{"name", "Jump squat"}, {"type", "Course"}, {"muscle_group", "cardio"}, {"default_duration", 45}},
            QJsonObject{{"name", "Panca piana"}, {"type", "Strength"}, {"muscle_group", "Petto"}},
            QJsonObject{{"name", "Respiro"}, {"type", "Course"}, {"muscle_group", "warmup"}},
            QJsonObject{{"name", "Plank"}, {"type", "Course"}}};
}

QStringList namesOf(CourseListModel* m)
{
    QStringList out;
    for (int i = 0; i < m->rowCount(); ++i)
        if (!m->isHeader(i))
            out << m->textsAt(i).value(0);
    return out;
}

// Gives -1 when the name is not on the tab shown. Rows move when the tab or the list changes, so
// the callers look the row up again for each use.
int rowOf(CourseListModel* m, const QString& name)
{
    for (int i = 0; i < m->rowCount(); ++i)
        if (!m->isHeader(i) && m->textsAt(i).value(0) == name)
            return i;
    return -1;
}

} // namespace

TEST(TrainerCoursesScreen, SchedulesCountsAndGroupsFollowTheCourses)
{
    CoursesDesk d(1200, tcCourses(), tcExercises());
    CourseListModel* m = d.screen->courseModel();
    // Counts the whole answer, including the colleague's private course that neither tab lists.
    EXPECT_EQ(d.screen->courseCount()->text(), "7");
    // 1 (day_of_week) + 2 + 0 (empty list) + 1 + 2 (the colleague's private one) = 6.
    EXPECT_EQ(d.screen->weekCount()->text(), "6");
    // Days count from Monday as 0, so 6 is Domenica. Several days keep the order they were given
    // in: 4, 1 reads "Venerdì, Martedì". A time without a day is not shown, and the course reads
    // as not scheduled.
    EXPECT_EQ(m->textsAt(rowOf(m, "Alba Yoga")).value(1), "Domenica @ 07:00");
    EXPECT_EQ(m->textsAt(rowOf(m, "HIIT Sera")).value(1), "Venerdì, Martedì @ 19:00");
    EXPECT_EQ(m->textsAt(rowOf(m, "Senza giorno")).value(1), "Non programmato");
    // An empty list with day_of_week reads the single day.
    EXPECT_EQ(m->textsAt(rowOf(m, "Mio condiviso")).value(1), "Venerdì");
    // Groups in first-seen order; the unknown type apart under YOGA; a missing type is yoga.
    EXPECT_EQ(m->headers(), (QStringList{"YOGA (3)", "HIIT (1)", "YOGA (1)"}));
    // Names follow the groups and not the answer: "Mio condiviso" comes fourth in the data but
    // stands before "HIIT Sera", as its group was seen first.
    EXPECT_EQ(namesOf(m), (QStringList{"Alba Yoga", "Senza giorno", "Mio condiviso", "HIIT Sera", "Boxe"}));
    const QStringList own = m->textsAt(rowOf(m, "Mio condiviso"));
    EXPECT_TRUE(own.contains("CONDIVISO"));
    EXPECT_TRUE(own.contains("Modifica"));
    // Skips the title and the schedule, both checked above. A missing duration reads 60 min and
    // missing lists count as 0. There is no "CONDIVISO" here, as the course is not shared.
    EXPECT_EQ(m->textsAt(rowOf(m, "Alba Yoga")).mid(2),
              (QStringList{"60 min", "0 esercizi", "0 playlist", "Programma Lezione", "Modifica", "Elimina"}));

    // The tab change refills the same model, so m stays valid. A colleague's card offers only
    // "Dettagli", without scheduling, editing or deleting.
    QTest::mouseClick(d.screen->listTabs().at(1), Qt::LeftButton);
    EXPECT_EQ(namesOf(m), QStringList{"Spin Collega"});
    EXPECT_EQ(
        m->textsAt(rowOf(m, "Spin Collega")).mid(1),
        (QStringList{"Lunedì", "CONDIVISO", "60 min", "0 esercizi", "0 playlist", "Dettagli"}));
}

TEST(TrainerCoursesScreen, EmptyListsShowTheirTexts)
{
    CoursesDesk d(1200, QJsonArray{}, QJsonArray{});
    EXPECT_EQ(d.screen->courseCount()->text(), "0");
    EXPECT_EQ(d.screen->weekCount()->text(), "0");
    EXPECT_TRUE(d.screen->listIsEmpty());
    EXPECT_EQ(d.screen->emptyLabel()->text(), "Nessun corso creato");
    d.screen->setListTab(1);
    EXPECT_EQ(d.screen->emptyLabel()->text(), "Nessun corso condiviso");
    // With nothing to list, the library state is the message itself.
    EXPECT_EQ(d.screen->libraryState(), "Nessun esercizio trovato");
}

TEST(TrainerCoursesScreen, NineHundredIsTabsAndOneMoreIsColumns)
{
    CoursesDesk d(900, tcCourses(), tcExercises());
    EXPECT_FALSE(d.screen->isDesktop());
    EXPECT_TRUE(d.screen->mobileTabs().at(0)->isVisible());
    EXPECT_TRUE(d.screen->coursesPanel()->isVisible());
    EXPECT_FALSE(d.screen->participantsPanel()->isVisible());
    // The narrow layout shows one panel at a time, so choosing the library hides the courses.
    QTest::mouseClick(d.screen->mobileTabs().at(2), Qt::LeftButton);
    EXPECT_TRUE(d.screen->libraryPanel()->isVisible());
    EXPECT_FALSE(d.screen->coursesPanel()->isVisible());

    // The library tab is still the chosen one, yet the columns show all three panels: the choice
    // counts only in the narrow layout.
    d.resize(901);
    EXPECT_TRUE(d.screen->isDesktop());
    EXPECT_FALSE(d.screen->mobileTabs().at(0)->isVisible());
    EXPECT_TRUE(d.screen->coursesPanel()->isVisible());
    EXPECT_TRUE(d.screen->participantsPanel()->isVisible());
    EXPECT_TRUE(d.screen->libraryPanel()->isVisible());
    // 12 : 10 : 10.
    const double ratio = double(d.screen->coursesPanel()->width()) / d.screen->libraryPanel()->width();
    // 12 : 10 is 1.2. The tolerance leaves room for widths in whole pixels.
    EXPECT_NEAR(ratio, 1.2, 0.08);
}

TEST(TrainerCoursesScreen, DeleteAsksAndAFailureShowsItsTextWithoutRefetch)
{
    CoursesDesk d(1200, tcCourses(), tcExercises());
    const int reads = d.coursesReads();
    CourseListModel* m = d.screen->courseModel();

    // "Annulla" sends nothing.
    d.screen->courseView()->tap(rowOf(m, "Alba Yoga"), "delete");
    ASSERT_NE(d.lastSheet(), nullptr);
    EXPECT_TRUE(testutil::visibleLabels(d.lastSheet())
                    .join(" ")
                    .contains("Eliminare \"Alba Yoga\"? Questa azione non può essere annullata."));
    testutil::visibleButton(d.lastSheet(), "Annulla")->click();
    ASSERT_TRUE(waitUntil([&] { return d.host->sheets().isEmpty(); }));
    // Gives a request sent by mistake the chance to go out before its absence is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(d.app.backend().requestsTo("DELETE", "/api/trainer/courses/1").isEmpty());

    // A refused delete: "Errore: …", and the list is not fetched again.
    d.app.backend().on("DELETE", "/api/trainer/courses/:id", Reply::json(QJsonObject{{"detail", "no"}}, 500));
    d.screen->courseView()->tap(rowOf(m, "Alba Yoga"), "delete");
    testutil::visibleButton(d.lastSheet(), "Elimina")->click();
    ASSERT_TRUE(waitUntil([&] { return d.host->currentSnackText().startsWith("Errore: "); }));
    // One request in all for this course, so the cancelled attempt before added none.
    EXPECT_EQ(d.app.backend().requestsTo("DELETE", "/api/trainer/courses/1").size(), 1);
    EXPECT_EQ(d.coursesReads(), reads);

    // Accepted: the list is read again.
    d.app.backend().on("DELETE", "/api/trainer/courses/:id", Reply::empty(204));
    d.screen->courseView()->tap(rowOf(m, "HIIT Sera"), "delete");
    testutil::visibleButton(d.lastSheet(), "Elimina")->click();
    EXPECT_TRUE(waitUntil([&] { return d.coursesReads() == reads + 1; }));
    EXPECT_EQ(d.app.backend().requestsTo("DELETE", "/api/trainer/courses/2").size(), 1);
}

TEST(TrainerCoursesScreen, ParticipantsAreLookedUpInTheWholeList)
{
    CoursesDesk d(1200, tcCourses(), tcExercises());
    EXPECT_EQ(d.screen->participantsState(), TrainerCoursesScreen::promptPanel);
    CourseListModel* m = d.screen->courseModel();
    // A click on the card body selects it.
    const QRect card = d.screen->courseView()->visualRect(m->index(rowOf(m, "HIIT Sera")));
    // visualRect is in viewport coordinates, so the click goes to the viewport and not to the
    // view. The offset from the corner has to land on the card body, clear of its buttons.
    QTest::mouseClick(d.screen->courseView()->viewport(), Qt::LeftButton, {}, card.topLeft() + QPoint(30, 20));
    // Ids are held as text: the number 2 in the data becomes "2", which lets it share one form
    // with an id such as "c5".
    EXPECT_EQ(d.screen->selectedId(), "2");
    EXPECT_EQ(d.screen->participantsState(), TrainerCoursesScreen::listPanel);
    EXPECT_EQ(d.screen->participantsCourseName()->text(), "HIIT Sera");
    // A row is the initial, a tab and the name. The empty object and the bare number 7 are not
    // dropped: both become "?" and "Utente", so the number of rows still matches the data.
    EXPECT_EQ(d.screen->participantRows()->stringList(),
              (QStringList{"A\tanna", "?\tUtente", "?\tUtente"}));
    // A shared course selected on its tab stays shown on the other.
    d.screen->setListTab(1);
    // A tap with an empty action selects the card, as a click on its body does.
    d.screen->courseView()->tap(rowOf(m, "Spin Collega"), "");
    d.screen->setListTab(0);
    EXPECT_EQ(d.screen->participantsCourseName()->text(), "Spin Collega");
    EXPECT_TRUE(d.screen->noParticipants()->isVisibleTo(d.screen->participantsPanel()));

    // After a refresh without it: "Corso non trovato".
    d.app.backend().on("GET", "/api/trainer/courses", Reply::json(QJsonArray{tcCourses().at(0)}));
    d.app.container().invalidate(QStringLiteral("trainerCoursesProvider"));
    EXPECT_TRUE(waitUntil([&] { return d.screen->courseCount()->text() == "1"; }));
    // The selected id outlives its course, so the panel says the course is missing instead of
    // going back to the prompt.
    EXPECT_EQ(d.screen->participantsState(), TrainerCoursesScreen::notFoundPanel);
}

TEST(TrainerCoursesScreen, LibraryFiltersSearchesAndBadges)
{
    CoursesDesk d(1200, tcCourses(), tcExercises());
    CourseLibraryModel* lib = d.screen->libraryModel();
    // "Panca piana" is missing because its type is not "Course".
    EXPECT_EQ(lib->visibleNames(), (QStringList{"Allungamento", "Jump squat", "Respiro", "Plank"}));
    // A duration of 0 is a value and reads "0s"; only a missing one reads "Senza timer". In the
    // same way an unmapped group such as "warmup" is shown as it is, and only a missing one reads
    // "Generale".
    EXPECT_EQ(lib->textsAt(0), (QStringList{"Stretching", "0s"}));
    EXPECT_EQ(lib->textsAt(1), (QStringList{"Cardio", "45s"}));
    EXPECT_EQ(lib->textsAt(2), (QStringList{"warmup", "Senza timer"}));
    EXPECT_EQ(lib->textsAt(3), (QStringList{"Generale", "Senza timer"}));
    QTest::mouseClick(d.screen->libraryChips().at(3), Qt::LeftButton); // "Stretch"
    EXPECT_EQ(d.screen->filter(), "stretch");
    // The filter is lower case and the data says "Stretch", so the comparison ignores case.
    EXPECT_EQ(lib->visibleNames(), QStringList{"Allungamento"});
    // The first chip lifts the filter, so the search below runs over the whole library.
    QTest::mouseClick(d.screen->libraryChips().at(0), Qt::LeftButton);
    QTest::keyClicks(d.screen->librarySearch(), "SQUAT");
    EXPECT_EQ(lib->visibleNames(), QStringList{"Jump squat"});
    // The search text is still in place and both conditions must hold: "Respiro" fits the chip but
    // not "SQUAT", so nothing is left.
    QTest::mouseClick(d.screen->libraryChips().at(5), Qt::LeftButton); // "Warmup"
    EXPECT_EQ(d.screen->libraryState(), "Nessun esercizio trovato");
    // "+ Nuovo" is shown.
    EXPECT_TRUE(d.screen->newExerciseButton()->isVisible());
}

TEST(TrainerCoursesScreen, AFailedLibraryReadShowsErroreThereOnly)
{
    // The library ends in "Errore" and not in "loading", which is why the desk's wait still
    // finishes.
    CoursesDesk d(1200, tcCourses(), QJsonArray{}, 500);
    EXPECT_EQ(d.screen->libraryState(), "Errore");
    EXPECT_EQ(d.screen->pages()->currentIndex(), TrainerCoursesScreen::contentPage);
    EXPECT_EQ(d.screen->courseCount()->text(), "7");
}

TEST(TrainerCoursesScreen, AFailedCourseReadShowsErrore)
{
    // No session is stored and no overlay is added, as the error page comes up without them. The
    // app is declared before the window so that it outlives the screen.
    testutil::TestApp app;
    app.backend().on("GET", "/api/trainer/courses", Reply::json(QJsonObject{{"detail", "x"}}, 500));
    app.backend().on("GET", "/api/exercises", Reply::json(QJsonArray{}));
    QWidget window;
    window.resize(1000, 800);
    auto* screen = new TrainerCoursesScreen(app.container(), &window);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return screen->pages()->currentIndex() == TrainerCoursesScreen::errorPage; }));
    EXPECT_TRUE(screen->errorLabel()->text().startsWith("Errore: "));
}
