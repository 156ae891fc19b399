/*
 * Exercises the sheets that create and edit workouts and splits, from the tap that opens them to
 * the request body they send. The fixture supplies a loaded screen and an overlay host, and tests
 * find the open sheet as the content of the host's last one. Delayed replies hold a request open
 * long enough for a second tap to arrive while the button is busy. A sheet closes after a
 * successful save and stays open with its values after a failed one.
 */
#include "kit/app_overlay.h"
#include "kit/busy_button.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/trainer/workouts/trainer_workouts_screen.h"
#include "workspaces/trainer/workouts/workout_sheets.h"
#include "workspaces/trainer/workouts/workouts_list_models.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// The difficulty is outside the three built-in choices. The exercises differ on purpose: the first
// has a count per set, the second has none, and the third carries a plain id instead of
// exercise_id.
QJsonObject sheetsWorkout()
{
    return {{"id", "w3"},
            {"title", "Full body"},
            {"duration", "40"},
            {"difficulty", "expert"},
            {"exercises", QJsonArray{QJsonObject{{"exercise_id", "a"}, {"name", "Squat"}, {"sets", 3}, {"reps", 6},
                                                 {"rest", 90}, {"set_reps", QJsonArray{6, 8, 10}}},
                                     QJsonObject{{"exercise_id", "b"}, {"name", "Panca"}, {"sets", 4}, {"reps", 8}, {"rest", 75}},
                                     QJsonObject{{"id", "c"}, {"name", "Trazioni"}, {"sets", 5}, {"reps", 5}, {"rest", 120}}}}};
}

QJsonArray sheetsWorkouts()
{
    // One id is the number 9, so that a schedule has to match both numeric and textual ids to
    // their workouts.
    return {sheetsWorkout(), QJsonObject{{"id", "w4"}, {"title", "Cardio"}}, QJsonObject{{"id", 9}, {"title", "Forza"}}};
}

// The app is declared before the window, so it outlives the widgets that use its container. The
// tests use the mobile controls at the default width of 800 and the centre column at 1440.
struct SheetsPhone {
    TestApp app;
    QWidget window;
    OverlayHost* host = nullptr;
    TrainerWorkoutsScreen* screen = nullptr;

    explicit SheetsPhone(int width = 800)
    {
        app.backend().on("GET", "/api/trainer/data",
                         Reply::json(QJsonObject{{"name", "Marco"}, {"workouts", sheetsWorkouts()},
                                                 {"splits", QJsonArray{QJsonObject{{"id", "s1"}, {"name", "PPL"}}}}}));
        app.backend().on("GET", "/api/trainer/exercises", Reply::json(QJsonArray{}));
        app.backend().on("GET", "/api/trainer/workouts", Reply::json(sheetsWorkouts()));
        window.resize(width, 1400);
        screen = new TrainerWorkoutsScreen(app.container(), &window);
        screen->setGeometry(window.rect());
        host = new OverlayHost(&window);
        window.show();
        EXPECT_TRUE(waitUntil([this] { return screen->pages()->currentIndex() == TrainerWorkoutsScreen::contentPage; }));
    }
    // Looks at the last sheet and gives null when there is none or when its content has another
    // type. Waiting for it to equal a known sheet therefore also proves that whatever lay on top
    // has closed.
    template <typename T>
    T* sheet() const
    {
        return host->sheets().isEmpty() ? nullptr : qobject_cast<T*>(host->sheets().last()->content());
    }
    // Gives the surrounding sheet rather than its content; this is the object that can be closed.
    AppSheet* last() const { return host->sheets().isEmpty() ? nullptr : host->sheets().last(); }
};

QStringList sheetsTexts(const QList<QLineEdit*>& fields)
{
    QStringList out;
    for (QLineEdit* f : fields)
        out << f->text();
    return out;
}

} // namespace

TEST(WorkoutSheets, EditSheetKeepsRowsStoredSetRepsAndAnUnknownDifficulty)
{
    SheetsPhone d;
    // The 300 ms delay keeps the save pending while the second click is made.
    d.app.backend().on("PUT", "/api/trainer/workouts/w3", Reply::json(QJsonObject{}).withDelay(300));
    AppSheet* actions = d.screen->showWorkoutActions(sheetsWorkout(), true);
    QTest::mouseClick(actions->content()->findChild<QPushButton*>("action_edit"), Qt::LeftButton);
    // The edit sheet is awaited, as it need not be open as soon as the click returns.
    ASSERT_TRUE(waitUntil([&] { return d.sheet<WorkoutEditSheet>() != nullptr; }));
    WorkoutEditSheet* s = d.sheet<WorkoutEditSheet>();
    // The unknown level is a fourth choice, selected.
    ASSERT_EQ(s->difficultyBox()->count(), 4);
    EXPECT_EQ(s->difficultyBox()->currentText(), "expert");
    EXPECT_EQ(s->countLabel()->text(), "Esercizi (3)");
    // The inputs run sets, reps, rest. An exercise with a count per set shows its single reps
    // value, 6.
    EXPECT_EQ(sheetsTexts(s->rowInputs(0)), QStringList({"3", "6", "90"}));
    QTest::mouseClick(s->rowRemove(0), Qt::LeftButton);
    EXPECT_EQ(s->countLabel()->text(), "Esercizi (2)");
    // The values must move up with their row. Inputs kept by position would still show 3, 6, 90
    // here.
    EXPECT_EQ(sheetsTexts(s->rowInputs(0)), QStringList({"4", "8", "75"}));
    EXPECT_EQ(sheetsTexts(s->rowInputs(1)), QStringList({"5", "5", "120"}));
    // Below 1 is refused; the typed text stays visible.
    QLineEdit* sets = s->rowInputs(0).at(0);
    sets->selectAll();
    QTest::keyClicks(sets, "0");
    EXPECT_EQ(sets->text(), "0");
    // The refused 0 stays in the field, but the row keeps 4, and 4 is what the save sends.
    EXPECT_EQ(s->rows().at(0).sets, 4);
    QTest::mouseClick(s->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(s->saveButton()->isBusy());
    QTest::mouseClick(s->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return d.host->sheets().isEmpty(); }));
    const auto puts = d.app.backend().requestsTo("PUT", "/api/trainer/workouts/w3");
    ASSERT_EQ(puts.size(), 1);
    const QJsonObject body = puts.at(0).json().toObject();
    EXPECT_EQ(body.value("difficulty"), "expert");
    // The whole array is compared: the removed row is gone, the plain id "c" is sent as
    // exercise_id, and neither row gains a set_reps.
    EXPECT_EQ(body.value("exercises").toArray(),
              (QJsonArray{QJsonObject{{"exercise_id", "b"}, {"name", "Panca"}, {"sets", 4}, {"reps", 8}, {"rest", 75}},
                          QJsonObject{{"exercise_id", "c"}, {"name", "Trazioni"}, {"sets", 5}, {"reps", 5}, {"rest", 120}}}));
}

TEST(WorkoutSheets, EditSheetSendsBackStoredSetRepsAndShowsNoRows)
{
    SheetsPhone d;
    d.app.backend().on("PUT", "/api/trainer/workouts/w3", Reply::json(QJsonObject{}));
    QJsonObject w = sheetsWorkout();
    WorkoutEditSheet* s = showEditWorkoutSheet(d.screen, d.app.container(), w, {});
    ASSERT_TRUE(s);
    QTest::mouseClick(s->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return d.app.backend().requestsTo("PUT", "/api/trainer/workouts/w3").size() == 1; }));
    const QJsonArray sent = d.app.backend().requestsTo("PUT", "/api/trainer/workouts/w3").at(0).json()["exercises"].toArray();
    EXPECT_EQ(sent.at(0).toObject().value("set_reps").toArray(), (QJsonArray{6, 8, 10}));
    // An exercise stored without set_reps is sent without it, so saving does not add data that was
    // not there.
    EXPECT_FALSE(sent.at(1).toObject().contains("set_reps"));
    // The first sheet must be gone before the next one opens, and `s` is then pointed at the new
    // one.
    ASSERT_TRUE(waitUntil([&] { return d.host->sheets().isEmpty(); }));

    // A workout without the exercises key is treated like one with an empty list.
    w.remove("exercises");
    s = showEditWorkoutSheet(d.screen, d.app.container(), w, {});
    EXPECT_TRUE(s->emptyLabel()->isVisibleTo(s));
    EXPECT_EQ(s->emptyLabel()->text(), "Nessun esercizio");
}

TEST(WorkoutSheets, CreateSheetSendsOneRequestPerTapAndKeepsValuesOnFailure)
{
    SheetsPhone d;
    d.app.backend().on("POST", "/api/trainer/workouts", Reply::json(QJsonObject{{"detail", "no"}}, 500).withDelay(300));
    d.screen->setMobileTab(1);
    QTest::mouseClick(d.screen->mobileWorkoutAddButton(), Qt::LeftButton);
    WorkoutCreateSheet* s = d.sheet<WorkoutCreateSheet>();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->createButton()->label(), "CREA WORKOUT");
    // An empty title sends nothing.
    QTest::mouseClick(s->createButton(), Qt::LeftButton);
    // Waits until the button is idle, so the next tap is not swallowed. The single request counted
    // at the end covers this tap too, which proves that the empty title sent nothing.
    ASSERT_TRUE(waitUntil([&] { return !s->createButton()->isBusy(); }));
    QTest::keyClicks(s->titleField(), "Upper");
    QTest::keyClicks(s->durationField(), "45");
    // Index 2 is the choice sent as "advanced".
    s->difficultyBox()->setCurrentIndex(2);
    QTest::mouseClick(s->createButton(), Qt::LeftButton);
    QTest::mouseClick(s->createButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !s->createButton()->isBusy(); }));
    const auto posts = d.app.backend().requestsTo("POST", "/api/trainer/workouts");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts.at(0).json().toObject(), (QJsonObject{{"title", "Upper"}, {"duration", "45"}, {"difficulty", "advanced"},
                                                          {"exercises", QJsonArray{}}}));
    // The same sheet object is still on top, so the typed title was kept rather than filled in
    // again.
    EXPECT_EQ(d.sheet<WorkoutCreateSheet>(), s);
    EXPECT_EQ(s->titleField()->text(), "Upper");
}

TEST(WorkoutSheets, SplitEditReadsNamesKeepsUnknownIdsAndSendsSevenDays)
{
    SheetsPhone d;
    d.app.backend().on("PUT", "/api/trainer/splits/s1", Reply::json(QJsonObject{}));
    // The schedule mixes day names, numbers, a numeric id, an id that matches no workout and a day
    // outside the week.
    const QJsonObject split{{"id", "s1"}, {"name", " PPL "}, {"description", "x "},
                            {"schedule", QJsonObject{{"MONDAY", "w3"}, {" martedi ", 9}, {"3", "REST"}, {"4", "gone"}, {"9", "w4"}}}};
    AppSheet* actions = d.screen->showSplitActions(split);
    QTest::mouseClick(actions->content()->findChild<QPushButton*>("action_edit"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return d.sheet<SplitEditSheet>() != nullptr; }));
    SplitEditSheet* s = d.sheet<SplitEditSheet>();
    // The day texts below are workout titles, so they are read after loading has finished.
    ASSERT_TRUE(waitUntil([&] { return !s->isLoading(); }));
    SplitDayRows* days = s->dayRows();
    EXPECT_EQ(days->dayText(1), "Full body");
    // The numeric 9 in the schedule finds the workout "Forza". An id with no match, "gone", is
    // shown as it stands, and a day without an entry shows the rest label.
    EXPECT_EQ(days->dayText(2), "Forza");
    EXPECT_EQ(days->dayText(3), "REST");
    EXPECT_EQ(days->dayText(4), "gone");
    EXPECT_EQ(days->dayText(5), "— Riposo —");

    // A dismissed picker changes nothing.
    QTest::mouseClick(days->dayBox(1), Qt::LeftButton);
    auto* picker = d.sheet<WorkoutPickerSheet>();
    ASSERT_TRUE(picker);
    QTest::keyClicks(picker->searchField(), "CAR");
    // The search ignores case, so "CAR" finds "Cardio". Filtered tiles stay in the list but
    // hidden, which is why the visible ones are counted.
    int shown = 0;
    for (QPushButton* t : picker->tiles())
        shown += t->isVisibleTo(picker) ? 1 : 0;
    EXPECT_EQ(shown, 1);
    d.last()->close();
    ASSERT_TRUE(waitUntil([&] { return d.sheet<SplitEditSheet>() == s; }));
    EXPECT_EQ(days->dayText(1), "Full body");
    // The rest tile makes the day a rest day; a tile picks its workout.
    QTest::mouseClick(days->dayBox(2), Qt::LeftButton);
    ASSERT_TRUE(d.sheet<WorkoutPickerSheet>());
    QTest::mouseClick(d.sheet<WorkoutPickerSheet>()->restTile(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return d.sheet<SplitEditSheet>() == s; }));
    EXPECT_EQ(days->dayText(2), "— Riposo —");
    QTest::mouseClick(days->dayBox(6), Qt::LeftButton);
    ASSERT_TRUE(d.sheet<WorkoutPickerSheet>());
    // Tiles follow the order of the workouts and leave out the rest tile, so index 1 is "Cardio",
    // id w4.
    QTest::mouseClick(d.sheet<WorkoutPickerSheet>()->tiles().at(1), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return d.sheet<SplitEditSheet>() == s; }));
    EXPECT_EQ(days->dayText(6), "Cardio");

    QTest::mouseClick(s->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return d.host->sheets().isEmpty(); }));
    const auto puts = d.app.backend().requestsTo("PUT", "/api/trainer/splits/s1");
    ASSERT_EQ(puts.size(), 1);
    // Editing trims the name and description. Day 2 is null after the rest tile, day 9 is dropped,
    // and the unknown "gone" survives because that day was not touched.
    EXPECT_EQ(QString::fromUtf8(puts.at(0).body),
              R"({"name":"PPL","description":"x","days_per_week":7,"schedule":{"1":"w3","2":null,"3":"REST","4":"gone","5":null,"6":"w4","7":null}})");
}

TEST(WorkoutSheets, SplitCreateFormFromTheCentreSendsOnePost)
{
    SheetsPhone d(1440);
    d.app.backend().on("POST", "/api/trainer/splits", Reply::json(QJsonObject{{"id", "s9"}}).withDelay(300));
    d.screen->setCentreTab(1);
    QTest::mouseClick(d.screen->centrePlusButton(), Qt::LeftButton);
    SplitCreateForm* f = d.sheet<SplitCreateForm>();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->nameField()->placeholderText(), "Es. Push/Pull/Legs");
    EXPECT_EQ(f->dayRows()->dayText(7), "— Riposo —");
    // Two blanks are accepted as a name and sent untrimmed, whereas the edit sheet trims.
    QTest::keyClicks(f->nameField(), "  ");
    QTest::mouseClick(f->createButton(), Qt::LeftButton);
    EXPECT_TRUE(f->createButton()->isBusy());
    // This tap falls within the 300 ms delay, so it must not add a second request.
    QTest::mouseClick(f->createButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return d.host->sheets().isEmpty(); }));
    const auto posts = d.app.backend().requestsTo("POST", "/api/trainer/splits");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(QString::fromUtf8(posts.at(0).body),
              R"({"name":"  ","description":"","days_per_week":7,"schedule":{"1":null,"2":null,"3":null,"4":null,"5":null,"6":null,"7":null}})");
}
