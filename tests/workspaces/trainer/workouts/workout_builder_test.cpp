/*
 * Drives the workout builder with simulated clicks, keys and drag events against canned backend
 * replies. The desk fixture registers the first replies, builds the screen and waits for its
 * content page; each test then enters builder or edit mode. Edits are checked twice, in the
 * widgets and in the panel's exercise list, and saves are checked by the requests the backend
 * recorded. A reply for a save must be registered before the click that sends it.
 */
#include "kit/app_overlay.h"
#include "kit/busy_button.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/trainer/workouts/trainer_workouts_screen.h"
#include "workspaces/trainer/workouts/workout_builder_panel.h"
#include "workspaces/trainer/workouts/workouts_list_models.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QVariantAnimation>
#include <gtest/gtest.h>

#include <memory>

using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;
namespace tw = trainerworkouts;

namespace {

// The two exercises cover both stored shapes: one with exercise_id and a count per set, the other
// with a plain id, a textual reps value and no rest.
QJsonObject builderStoredWorkout()
{
    return {{"id", "w7"},
            {"title", "Gambe"},
            {"duration", "50"},
            {"difficulty", "advanced"},
            {"exercises", QJsonArray{QJsonObject{{"exercise_id", "e1"}, {"name", "Squat"}, {"sets", 3}, {"reps", 6},
                                                 {"rest", 90}, {"set_reps", QJsonArray{6, 8, 10}}},
                                     QJsonObject{{"id", "e2"}, {"name", "Affondi"}, {"sets", 2}, {"reps", "AMRAP"}}}}};
}

// Members are destroyed in reverse order, so the window and the widgets in it go before the app
// whose container the screen was given. Keep app declared first.
struct BuilderDesk {
    TestApp app;
    QWidget window;
    OverlayHost* host = nullptr;
    TrainerWorkoutsScreen* screen = nullptr;

    BuilderDesk()
    {
        // The replies are registered before the screen is built, so its first load already finds
        // them.
        app.backend().on("GET", "/api/trainer/data",
                         Reply::json(QJsonObject{{"name", "Marco"}, {"workouts", QJsonArray{builderStoredWorkout()}}}));
        app.backend().on("GET", "/api/trainer/exercises", Reply::json(QJsonArray{}));
        window.resize(1440, 1400);
        screen = new TrainerWorkoutsScreen(app.container(), &window);
        screen->setGeometry(window.rect());
        host = new OverlayHost(&window);
        window.show();
        // A fatal assertion cannot be used in a constructor. If the page never appears, the
        // failure is recorded and the test body still runs.
        EXPECT_TRUE(waitUntil([this] { return screen->pages()->currentIndex() == TrainerWorkoutsScreen::contentPage; }));
    }
    WorkoutBuilderPanel* b() const { return screen->builder(); }
    void drop(const QJsonObject& exercise)
    {
        // The unique_ptr owns the payload for both events. sendEvent returns after the handler has
        // run, so the data outlives every use made during the calls.
        std::unique_ptr<QMimeData> data(PayloadListView::mimeFor(exercise));
        QWidget* zone = b()->dropZone();
        QDragEnterEvent enter(zone->rect().center(), Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(zone, &enter);
        QDropEvent dropped(QPointF(zone->rect().center()), Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(zone, &dropped);
        // Lets work queued by the drop run before the caller looks at the cards.
        QCoreApplication::processEvents();
    }
    static void type(QLineEdit* field, const QString& text)
    {
        // With everything selected, the first key replaces the old text. Each key is a separate
        // edit, so typing "90" passes through "9" first.
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    // Looks the card up afresh on each call, because a reorder or removal can put another card at
    // the index. The index must be within the list.
    BuilderExerciseCard* card(int i) const { return b()->cards().at(i); }
    QStringList texts(const QList<QLineEdit*>& fields) const
    {
        QStringList out;
        for (QLineEdit* f : fields)
            out << f->text();
        return out;
    }
};

} // namespace

TEST(WorkoutBuilder, HandleReorderLandsByTheIndexRuleAndIdentitiesRestartCards)
{
    BuilderDesk d;
    d.screen->enterBuilderMode();
    for (const char* name : {"A", "B", "C", "D"})
        d.drop({{"id", QString::fromLatin1(name).toLower()}, {"name", name}});
    ASSERT_EQ(d.b()->cards().size(), 4);
    QCoreApplication::processEvents();

    std::unique_ptr<QMimeData> dragged;
    // The hook receives the payload in place of a real drag, and `dragged` takes ownership of it.
    // It is set on the class, not on one panel, and its lambda refers to a local variable, so it
    // is cleared again once the payload is caught.
    WorkoutBuilderPanel::setCardDragStarter([&](QWidget*, QMimeData* data) { dragged.reset(data); });
    // A tap on the name does not start a drag; the handle does, at once.
    QTest::mousePress(d.card(0)->handle(), Qt::LeftButton, {}, QPoint(3, 3));
    // Six pixels of movement on the handle are enough to start the drag.
    QTest::mouseMove(d.card(0)->handle(), QPoint(3, 9));
    QTest::mouseRelease(d.card(0)->handle(), Qt::LeftButton, {}, QPoint(3, 9));
    ASSERT_TRUE(dragged);
    WorkoutBuilderPanel::setCardDragStarter({});
    // Released in the gap before the fourth card (new index 3): it ends at index 2.
    QWidget* list = d.b()->cardList();
    // Two pixels below the top edge of D still counts as the gap before it, gap 3. Taking A out
    // from index 0 then shifts B, C and D up by one, which is why A ends at 2.
    const QPoint gap(20, d.card(3)->geometry().top() + 2);
    ASSERT_EQ(d.b()->gapAt(gap.y()), 3);
    QDragEnterEvent enter(gap, Qt::MoveAction, dragged.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(list, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(gap), Qt::MoveAction, dragged.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(list, &drop);
    EXPECT_EQ(d.b()->exerciseNames(), QStringList({"B", "C", "A", "D"}));
    EXPECT_EQ(d.card(2)->nameText(), "A");

    // D holds 12 reps in its first set; a removal above it restarts it collapsed with them.
    d.card(3)->setExpanded(true);
    // A dropped exercise starts with three sets of 10, so editing the first field gives 12, 10,
    // 10.
    d.type(d.card(3)->repFields().at(0), "12");
    EXPECT_EQ(d.b()->exercises().at(3).setReps, (QList<int>{12, 10, 10}));
    // Removing B at index 0 moves D from index 3 to index 2.
    QTest::mouseClick(d.card(0)->removeButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(d.b()->exerciseNames(), QStringList({"C", "A", "D"}));
    EXPECT_FALSE(d.card(2)->isExpanded());
    // The key contains the id and the position, so a shifted card gets a new key and starts
    // collapsed. Its counts live in the panel's exercise list, so expanding it shows 12, 10, 10
    // again.
    EXPECT_EQ(d.card(2)->key(), "d_2_60");
    d.card(2)->setExpanded(true);
    EXPECT_EQ(d.texts(d.card(2)->repFields()), QStringList({"12", "10", "10"}));
}

TEST(WorkoutBuilder, PerSetRepsCopyRemoveAddAndRefusedValues)
{
    BuilderDesk d;
    // A drop made before builder mode is entered leaves nothing behind: the count below is 2, not
    // 3.
    d.drop({{"id", "x"}, {"name", "X"}});
    d.screen->enterBuilderMode();
    d.drop({{"id", "p"}, {"name", "Panca"}, {"muscle_group", "Petto"}});
    d.drop({{"id", "p"}, {"name", "Panca"}, {"muscle_group", "Petto"}});
    // Two drops of one exercise: two entries of their own.
    ASSERT_EQ(d.b()->cards().size(), 2);
    EXPECT_EQ(d.card(1)->muscleText(), "Petto");
    BuilderExerciseCard* c = d.card(0);
    c->setExpanded(true);
    const QList<QLineEdit*> reps = c->repFields();
    ASSERT_EQ(reps.size(), 3);
    d.type(reps.at(0), "6");
    d.type(reps.at(1), "9");
    d.type(reps.at(2), "12");
    // Below 1 is refused: the value stays.
    d.type(reps.at(2), "0");
    // The minus sign must reach the field as typed. If it were swallowed, the remaining "3" would
    // be a valid count and would replace the 12.
    d.type(reps.at(2), "-3");
    EXPECT_EQ(d.b()->exercises().at(0).setReps, (QList<int>{6, 9, 12}));
    // The set whose button is clicked goes, not the last one: 6, 9, 12 becomes 6, 12.
    QTest::mouseClick(c->removeSetButtons().at(1), Qt::LeftButton);
    EXPECT_EQ(d.b()->exercises().at(0).setReps, (QList<int>{6, 12}));
    EXPECT_EQ(d.texts(c->repFields()), QStringList({"6", "12"}));
    // A new set repeats the last count, 12, rather than the starting 10.
    QTest::mouseClick(c->addSetButton(), Qt::LeftButton);
    EXPECT_EQ(d.b()->exercises().at(0).setReps, (QList<int>{6, 12, 12}));
    ASSERT_TRUE(c->allSetsChip());
    // The chip copies the first set's count to all the others: 6, 12, 12 becomes 6, 6, 6.
    QTest::mouseClick(c->allSetsChip(), Qt::LeftButton);
    EXPECT_EQ(d.b()->exercises().at(0).setReps, (QList<int>{6, 6, 6}));
    EXPECT_EQ(d.texts(c->repFields()), QStringList({"6", "6", "6"}));
    // The buttons are fetched again for each click, since every removal changes their number. Two
    // clicks take three sets down to one.
    QTest::mouseClick(c->removeSetButtons().at(0), Qt::LeftButton);
    QTest::mouseClick(c->removeSetButtons().at(0), Qt::LeftButton);
    EXPECT_EQ(d.b()->exercises().at(0).setReps, (QList<int>{6}));
    // With a single set left there is no remove button, so clicking cannot empty the list, and no
    // chip, as there is nothing to copy to.
    EXPECT_TRUE(c->removeSetButtons().isEmpty());
    EXPECT_FALSE(c->allSetsChip());
    // A negative rest is refused too.
    d.type(c->restField(), "-5");
    EXPECT_EQ(d.b()->exercises().at(0).rest, 60);

    // "Tutti:" sets every rest; a text that is no number changes nothing.
    d.type(d.b()->restAllField(), "75");
    EXPECT_EQ(d.b()->restAllField()->text(), "75");
    EXPECT_EQ(d.b()->exercises().at(0).rest, 75);
    EXPECT_EQ(d.b()->exercises().at(1).rest, 75);
    // Moves the cursor to the end without a selection, so the next key is appended. The field then
    // reads "75s" while both rests keep 75.
    d.b()->restAllField()->end(false);
    QTest::keyClick(d.b()->restAllField(), Qt::Key_S);
    EXPECT_EQ(d.b()->restAllField()->text(), "75s");
    EXPECT_EQ(d.b()->exercises().at(0).rest, 75);
    EXPECT_EQ(d.b()->exercises().at(1).rest, 75);
    EXPECT_EQ(d.b()->countLabel()->text(), "Esercizi (2)");
}

TEST(WorkoutBuilder, TypingACardsRestKeepsItOpenOnTheSameField)
{
    BuilderDesk d;
    d.screen->enterBuilderMode();
    d.drop({{"id", "p"}, {"name", "Panca"}});
    BuilderExerciseCard* c = d.card(0);
    c->setExpanded(true);
    // The pointer is kept to compare after typing. If the card rebuilt its fields at the prefix
    // "9", the "0" would miss the field on screen.
    QLineEdit* rest = c->restField();
    // Digit by digit: every prefix is a valid rest, none may close the card under the typing.
    d.type(rest, "90");
    EXPECT_EQ(d.b()->exercises().at(0).rest, 90);
    EXPECT_TRUE(c->isExpanded());
    EXPECT_EQ(c->restField(), rest);
    EXPECT_EQ(rest->text(), "90");
}

TEST(WorkoutBuilder, FailedSaveKeepsEverythingAndRetriesTheSameStoredSetReps)
{
    BuilderDesk d;
    d.app.backend().on("PUT", "/api/trainer/workouts/w7", Reply::json(QJsonObject{{"detail", "no"}}, 500));
    d.screen->enterEditMode(builderStoredWorkout());
    EXPECT_EQ(d.b()->heading(), "Modifica Workout");
    EXPECT_TRUE(d.b()->difficultyPill("advanced")->property("lit").toBool());
    BusyButton* save = d.b()->saveButton();
    EXPECT_EQ(save->label(), "Salva modifiche");
    // The stored AMRAP shows as text, not as an input.
    d.card(1)->setExpanded(true);
    EXPECT_TRUE(d.card(1)->repFields().isEmpty());
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_TRUE(save->isBusy());
    // The second click arrives while the first request is pending and must send nothing; the
    // recorded count of one proves it.
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !save->isBusy(); }));
    const auto first = d.app.backend().requestsTo("PUT", "/api/trainer/workouts/w7");
    ASSERT_EQ(first.size(), 1);
    const QJsonObject body = first.at(0).json().toObject();
    EXPECT_EQ(body.value("title"), "Gambe");
    EXPECT_EQ(body.value("duration"), "50");
    const QJsonArray exercises = body.value("exercises").toArray();
    // The untouched exercise goes back with its own count per set, and with the single reps value
    // of 6 beside it.
    EXPECT_EQ(exercises.at(0).toObject().value("set_reps").toArray(), (QJsonArray{6, 8, 10}));
    EXPECT_EQ(exercises.at(0).toObject().value("reps"), 6);
    EXPECT_EQ(exercises.at(1).toObject().value("reps"), "AMRAP");
    // After the failure the mode, the workout id and the exercises are all kept and the button
    // works again, so a retry needs no new input.
    EXPECT_TRUE(d.screen->isBuilderMode());
    EXPECT_EQ(d.screen->editingWorkoutId(), std::optional<QString>("w7"));
    EXPECT_EQ(d.b()->exerciseNames(), QStringList({"Squat", "Affondi"}));
    EXPECT_TRUE(save->isEnabled());

    // Registering the same route again replaces the failing reply for the retry.
    d.app.backend().on("PUT", "/api/trainer/workouts/w7", Reply::json(QJsonObject{}));
    // Counted before the click, so that the reload after a successful save shows as an increase
    // over earlier fetches.
    const int fetches = int(d.app.backend().requestsTo("GET", "/api/trainer/data").size());
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !d.screen->isBuilderMode(); }));
    const auto all = d.app.backend().requestsTo("PUT", "/api/trainer/workouts/w7");
    ASSERT_EQ(all.size(), 2);
    // Comparing the raw bytes shows that the failed attempt altered nothing in what is sent.
    EXPECT_EQ(all.at(1).body, all.at(0).body);
    EXPECT_TRUE(waitUntil([&] { return d.app.backend().requestsTo("GET", "/api/trainer/data").size() > fetches; }));
}

TEST(WorkoutBuilder, EmptyTitleDisablesSaveBlanksCountAndTheZoneLightsDuringADrag)
{
    BuilderDesk d;
    d.app.backend().on("POST", "/api/trainer/workouts", Reply::json(QJsonObject{{"id", "n1"}}));
    d.screen->enterBuilderMode();
    EXPECT_EQ(d.b()->countLabel()->text(), "Esercizi (0)");
    // isVisibleTo asks whether the field would show if the panel did, so the panel's own
    // visibility does not affect the answer.
    EXPECT_FALSE(d.b()->restAllField()->isVisibleTo(d.b()));
    EXPECT_FALSE(d.b()->saveButton()->isEnabled());
    BuilderDropZone* zone = d.b()->dropZone();
    EXPECT_EQ(zone->text(), "Trascina esercizi qui");
    // This payload has no id. The exercise is still accepted and is later sent with an empty
    // exercise_id.
    std::unique_ptr<QMimeData> data(PayloadListView::mimeFor({{"name", "Plank"}}));
    QDragEnterEvent enter(zone->rect().center(), Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(zone, &enter);
    EXPECT_TRUE(zone->isDragOver());
    EXPECT_EQ(zone->text(), "Rilascia per aggiungere");
    EXPECT_EQ(zone->look()->duration(), 200);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(zone, &leave);
    EXPECT_FALSE(zone->isDragOver());
    d.drop({{"name", "Plank"}});
    // Three blanks are a title like any other: they enable the button and are sent untrimmed.
    QTest::keyClicks(d.b()->titleField(), "   ");
    QTest::keyClicks(d.b()->durationField(), "45");
    EXPECT_TRUE(d.b()->saveButton()->isEnabled());
    QTest::mouseClick(d.b()->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !d.screen->isBuilderMode(); }));
    const auto posts = d.app.backend().requestsTo("POST", "/api/trainer/workouts");
    ASSERT_EQ(posts.size(), 1);
    const QJsonObject body = posts.at(0).json().toObject();
    EXPECT_EQ(body.value("title"), "   ");
    EXPECT_EQ(body.value("duration"), "45");
    // The difficulty was never chosen, so this is the starting value.
    EXPECT_EQ(body.value("difficulty"), "intermediate");
    EXPECT_EQ(body.value("exercises").toArray().at(0).toObject(),
              (QJsonObject{{"exercise_id", ""}, {"name", "Plank"}, {"sets", 3}, {"reps", 10}, {"rest", 60},
                           {"set_reps", QJsonArray{10, 10, 10}}}));
}
