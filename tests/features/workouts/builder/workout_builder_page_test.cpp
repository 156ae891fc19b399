/*
 * Drives the workout builder through a shown window with real clicks and keys, against a scripted
 * backend that records what it receives. BuilderWindow signs in and sets the library answer before
 * it makes the page, then waits until loading has ended. From there a test walks the title,
 * library and configuration steps, which share the page's draft, and the last step sends that
 * draft by POST or PUT. Answers for saving must be set before the click that saves. The final test
 * needs no window and checks how a refused update is recognised.
 */
#include "core/net/api_client.h"
#include "features/workouts/builder/builder_config_step.h"
#include "features/workouts/builder/builder_library_step.h"
#include "features/workouts/builder/plan_change_request_sheet.h"
#include "features/workouts/builder/workout_builder_page.h"
#include "features/workouts/client_workout_ops.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "kit/secondary_button.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::run;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

const QString kCreatePath = QStringLiteral("/api/client/workout/create");
const QString kPlanChangePath = QStringLiteral("/api/client/plan-change-requests");

// The entries differ in what they leave out: the video id is a number, a text or missing, and
// Crunch has no type. Three of the six are both "Petto" and "Forza", which is the count the filter
// test relies on.
QJsonArray builderLibraryJson()
{
    return QJsonDocument::fromJson(R"([
      {"id": "panca-piana", "name": "Panca Piana", "muscle": "Petto", "muscle_group": "Petto",
       "type": "Forza", "video_id": 11, "video_url": ""},
      {"id": "tapis", "name": "Tapis Roulant", "muscle": "Cardio", "type": "cardio"},
      {"id": "crunch", "name": "Crunch", "muscle": "Addominali"},
      {"id": "croci", "name": "Croci ai cavi", "muscle": "Petto", "type": "Forza", "video_id": "c7"},
      {"id": "squat", "name": "Squat", "muscle": "Gambe", "type": "Forza"},
      {"id": "dips", "name": "Dips", "muscle": "Petto", "type": "Forza"}
    ])").array();
}

// The id 42 ends up in the address of the PUT. Its 50 minutes and its level "Avanzato" match none
// of the chips the edit test looks at, and the first exercise already has Dips as an alternative.
QJsonObject builderExistingJson()
{
    return QJsonDocument::fromJson(R"({
      "id": 42, "title": "Push del lunedì", "duration": "50 min", "difficulty": "Avanzato",
      "exercises": [
        {"name": "Panca Piana", "muscle": "Petto", "type": "Forza", "video_id": "11",
         "sets": 4, "reps": "8", "rest": 90,
         "alternatives": [{"name": "Dips", "muscle": "Petto", "type": "Forza", "video_id": ""}]},
        {"name": "Squat", "muscle": "Gambe", "type": "Forza", "sets": 5, "reps": "5", "rest": 120},
        {"name": "Crunch", "muscle": "Addominali", "sets": 3, "reps": "AMRAP", "rest": 30}
      ]})").object();
}

// A signed-in window holding the builder page over its overlay layer.
struct BuilderWindow {
    // Declared before the window, so it is destroyed after it: the page works with this app's
    // container and must be gone first.
    TestApp app;
    QWidget window;
    OverlayHost* host = nullptr;
    // A child of the window, which deletes it, so this pointer must not be deleted here.
    WorkoutBuilderPage* page = nullptr;
    // Saving and closing are counted apart, so a test can tell a page that only saved from one
    // that also closed, and can see a callback that ran twice.
    int saved = 0;
    int closed = 0;

    explicit BuilderWindow(std::optional<QJsonObject> existing = {},
                           const Reply& library = Reply::json(builderLibraryJson()))
    {
        // The session and the library answer have to be in place before the page exists, because
        // the wait at the end of this constructor expects its loading to finish.
        app.storeSession("tok-1", TestApp::storedUser("u1", "mario", "tok-1"));
        app.backend().on("GET", "/api/exercises", library);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        WorkoutBuilderPage::Args args;
        args.existing = std::move(existing);
        args.onSaved = [this] { ++saved; };
        args.close = [this] { ++closed; };
        page = new WorkoutBuilderPage(app.container(), std::move(args), &window);
        layout->addWidget(page);
        host = new OverlayHost(&window);
        window.resize(1100, 820);
        // Must come before any check: a child of a window that is not shown reports isVisible() as
        // false, whatever its own state.
        window.show();
        // Loading also ends when the library request fails, so a failing reply passes here too. A
        // fatal assertion cannot be used in a constructor, hence EXPECT.
        EXPECT_TRUE(waitUntil([&] { return !page->isLoadingLibrary(); }));
    }
    template <typename T> T* find(const QString& name) const
    {
        // Gives null when no child has both this type and this name. Most callers use the result
        // directly, so a renamed widget crashes the test instead of failing an expectation.
        return window.findChild<T*>(name);
    }
    PrimaryButton* primary() const { return find<PrimaryButton>("builderPrimary"); }
    void clickPrimary() { QTest::mouseClick(primary(), Qt::LeftButton); }
    void click(const QString& name) { QTest::mouseClick(find<QAbstractButton>(name), Qt::LeftButton); }
    // The widget names count the steps from 1 and page->step() from 0, so "builderStep2" is the
    // step with index 1.
    BuilderLibraryStep* library() const { return find<BuilderLibraryStep>("builderStep2"); }
    BuilderConfigStep* config() const { return find<BuilderConfigStep>("builderStep3"); }
    void typeTitle(const QString& text)
    {
        QLineEdit* f = find<QLineEdit>("builderTitle");
        f->setFocus();
        // With the old text selected, the typed keys replace it instead of being added to it.
        f->selectAll();
        QTest::keyClicks(f, text);
    }
    // Selects library items by name through their select buttons.
    void select(const QStringList& names)
    {
        QListView* list = library()->list();
        for (const QString& name : names) {
            const auto& items = library()->model()->items();
            int row = -1;
            for (int i = 0; i < items.size(); ++i)
                if (items[i].value("name").toString() == name)
                    row = i;
            // A fatal failure leaves only this helper; the calling test goes on.
            ASSERT_GE(row, 0) << name.toStdString();
            // The row has to be in view first, since visualRect() gives viewport coordinates and a
            // click outside the viewport would miss the card.
            list->scrollTo(library()->model()->index(row));
            const QRect card = list->visualRect(library()->model()->index(row));
            // The select button is not a widget of its own that could be looked up, so the click
            // goes to the viewport, at the place the delegate gives for the button.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              BuilderLibraryDelegate::selectButtonRect(card).center());
        }
    }
    // Goes from the first step to the configuration, checking the index after each move. The cards
    // may still be under construction when it returns, so tests call waitCards() before they touch
    // an input.
    void toStep3(const QString& title, const QStringList& names)
    {
        typeTitle(title);
        clickPrimary();
        ASSERT_EQ(page->step(), 1);
        select(names);
        clickPrimary();
        ASSERT_EQ(page->step(), 2);
    }
    // Looked up on every call, because cards are built again after edits and a stored pointer
    // could outlive its card. A row out of range gives null.
    QWidget* card(int row) const { return config()->cards().value(row); }
    // Null when the card has no such field, which tests use to show that a cardio card has no
    // "sets".
    QLineEdit* input(int row, const QString& key) const
    {
        return card(row)->findChild<QLineEdit*>("builderInput_" + key);
    }
    void typeInto(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        // Typing an empty text sends no key at all and would leave the old value, so the selection
        // is deleted with Backspace.
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClicks(field, text);
    }
    // Waits for the cards of step 3 to be built again after an edit.
    bool waitCards(int n)
    {
        // Only the number of cards is compared, so after an edit that keeps the number this can be
        // true at once. Tests that need the new content also wait for a text or an object name.
        return waitUntil([&] { return config()->cards().size() == n; });
    }
};

QJsonObject sentBody(const standin::RecordedRequest& r)
{
    return r.json().toObject();
}

} // namespace

TEST(WorkoutBuilderPageTest, EachStepKeepsTheUserUntilItIsValid)
{
    BuilderWindow w;
    EXPECT_EQ(w.find<QLabel>("builderHeading")->text(), "Nuovo Allenamento");
    EXPECT_EQ(w.primary()->label(), "Avanti");
    EXPECT_FALSE(w.find<SecondaryButton>("builderBack")->isVisible());
    // With no duration the text is "45" and its chip is the highlighted one.
    EXPECT_TRUE(w.find<QAbstractButton>("builderDuration_45")->property("selected").toBool());
    EXPECT_TRUE(w.find<QAbstractButton>("builderLevel_Intermedio")->property("selected").toBool());

    // A title of blanks counts as missing: the page stays on step 0, marks the field and starts
    // the shake.
    w.typeTitle("   ");
    w.clickPrimary();
    EXPECT_EQ(w.page->step(), 0);
    EXPECT_TRUE(w.page->titleError());
    EXPECT_TRUE(w.page->isWiggling());
    EXPECT_TRUE(w.find<QLabel>("builderTitleCaption")->styleSheet().contains("#ffef4444"));
    EXPECT_TRUE(w.find<QLineEdit>("builderTitle")->property("error").toBool());
    EXPECT_EQ(w.app.backend().requestsTo("POST", kCreatePath).size(), 0);
    // The shake runs through both sides and ends at rest: its animation is stepped through
    // its run instead of waited out.
    const auto shakes = w.page->findChildren<QVariantAnimation*>(QString(), Qt::FindDirectChildrenOnly);
    // Only direct children are searched, so animations that belong to widgets inside the page are
    // not counted.
    ASSERT_EQ(shakes.size(), 1);
    QVariantAnimation* shake = shakes.first();
    ASSERT_EQ(shake->state(), QAbstractAnimation::Running);
    qreal least = 0, most = 0;
    for (int t = 0; t <= shake->duration(); t += 10) {
        // Setting the time updates the offset at once, so the extremes of both sides are seen
        // however slowly the test machine runs.
        shake->setCurrentTime(t);
        least = std::min(least, w.page->wiggleOffset());
        most = std::max(most, w.page->wiggleOffset());
    }
    // The steps of 10 ms need not land exactly on the end, so the animation is left to finish
    // before the rest position is checked.
    ASSERT_TRUE(waitUntil([&] { return !w.page->isWiggling(); }));
    EXPECT_LT(least, -3);
    EXPECT_GT(most, 3);
    EXPECT_EQ(w.page->wiggleOffset(), 0);
    // Typing removes the red at once.
    QTest::keyClicks(w.find<QLineEdit>("builderTitle"), "P");
    EXPECT_FALSE(w.page->titleError());
    EXPECT_FALSE(w.find<QLineEdit>("builderTitle")->property("error").toBool());

    w.typeTitle("Push Day");
    w.clickPrimary();
    ASSERT_EQ(w.page->step(), 1);
    EXPECT_TRUE(w.find<SecondaryButton>("builderBack")->isVisible());
    // Nothing is selected yet, so this click must leave the page on the library step and show the
    // message there.
    w.clickPrimary();
    EXPECT_EQ(w.page->step(), 1);
    EXPECT_TRUE(w.page->exercisesError());
    EXPECT_TRUE(w.find<QLabel>("builderLibraryError")->isVisible());
    EXPECT_EQ(w.find<QLabel>("builderLibraryError")->text(), "Seleziona almeno un esercizio");
    // The first selection clears the error without another click on the primary button.
    w.select({"Squat"});
    EXPECT_FALSE(w.page->exercisesError());
    EXPECT_FALSE(w.find<QLabel>("builderLibraryError")->isVisible());
    EXPECT_EQ(w.find<QLabel>("builderSelectedBadge")->text(), "1 esercizio selezionato");
    // The picture is only for looking at. The result of save() is ignored, so a folder that cannot
    // be written does not fail the test.
    w.window.grab().save("/tmp/h21_builder_step2.png");
    w.clickPrimary();
    ASSERT_EQ(w.page->step(), 2);
    EXPECT_EQ(w.primary()->label(), "Crea Allenamento");
    // Back keeps everything.
    w.click("builderBack");
    EXPECT_EQ(w.page->step(), 1);
    EXPECT_TRUE(w.page->isSelected("Squat"));
    w.click("builderBack");
    EXPECT_EQ(w.find<QLineEdit>("builderTitle")->text(), "Push Day");
}

TEST(WorkoutBuilderPageTest, LibraryStepFiltersSearchesAndToggles)
{
    BuilderWindow w;
    // The library step can only be reached with a valid title, so any text will do here.
    w.typeTitle("Petto");
    w.clickPrimary();
    BuilderLibraryStep* lib = w.library();
    EXPECT_EQ(lib->muscleFilters(),
              (QStringList{"Tutti", "Addominali", "Cardio", "Gambe", "Petto"}));
    lib->setMuscleFilter("Petto");
    lib->setTypeFilter("Forza");
    EXPECT_EQ(lib->model()->rowCount(), 3);
    EXPECT_TRUE(w.find<QAbstractButton>("builderMuscleFilter")->property("active").toBool());
    QLineEdit* search = lib->searchField();
    search->setFocus();
    // The swapped letters cost two edits against "croci", which a word of five letters still
    // allows. The two filters are still set, so the search runs only over their three items.
    QTest::keyClicks(search, "crcoi");   // misspelt
    ASSERT_EQ(lib->model()->rowCount(), 1);
    EXPECT_EQ(lib->model()->items()[0].value("name").toString(), "Croci ai cavi");
    search->clear();
    lib->setMuscleFilter("Tutti");
    lib->setTypeFilter("Tutti");
    EXPECT_EQ(lib->model()->rowCount(), 6);
    // Tapping the card expands it; the select button does not.
    lib->activate(0, false);
    EXPECT_EQ(lib->model()->expandedName(), QString("Panca Piana"));
    lib->activate(0, true);
    EXPECT_EQ(lib->model()->expandedName(), QString("Panca Piana"));
    EXPECT_TRUE(w.page->isSelected("Panca Piana"));
    // Removing and adding again resets the configuration.
    w.page->draft().exercises[0].sets = 7;
    lib->activate(0, true);
    EXPECT_FALSE(w.page->isSelected("Panca Piana"));
    lib->activate(0, true);
    EXPECT_EQ(w.page->draft().exercises[0].sets, 3);
}

TEST(WorkoutBuilderPageTest, LibraryFailureEndsTheSpinnerWithAnEmptyList)
{
    // The constructor already waits for loading to end, so getting past this line shows that a 500
    // does not leave the page loading.
    BuilderWindow w({}, Reply::json(QJsonObject{{"detail", "boom"}}, 500));
    EXPECT_TRUE(w.page->library().isEmpty());
    EXPECT_EQ(w.library()->muscleFilters(), QStringList{"Tutti"});
}

TEST(WorkoutBuilderPageTest, NewWorkoutPostsTheExactRecord)
{
    BuilderWindow w;
    w.app.backend().on("POST", kCreatePath, Reply::json(QJsonObject{{"id", 9}}));
    // The focus chip leaves no trace in the record, and toStep3() types its own title over the
    // whole field. Level and duration are sent as chosen here.
    w.click("builderFocus_petto");
    w.click("builderLevel_Elite");
    w.click("builderDuration_60");
    w.window.grab().save("/tmp/h21_builder_step1.png");
    w.toStep3("  Push Day  ", {"Panca Piana", "Tapis Roulant", "Crunch"});
    ASSERT_TRUE(w.waitCards(3));
    // The cardio entry shows only its duration; Crunch is no cardio.
    EXPECT_TRUE(w.input(1, "durationMin"));
    EXPECT_FALSE(w.input(1, "sets"));
    EXPECT_TRUE(w.input(2, "sets"));
    w.typeInto(w.input(0, "sets"), "4");
    w.typeInto(w.input(0, "rest"), "90");
    w.typeInto(w.input(1, "durationMin"), "25");
    w.typeInto(w.input(2, "rest"), "0");   // no rest is allowed
    // Reps through the presets sheet.
    QTest::mouseClick(w.card(2)->findChild<QAbstractButton*>("builderRepsBox"), Qt::LeftButton);
    // Looked up from the window and not from the card, since the sheet opens over the page.
    auto* sheet = w.window.findChild<RepsPresetSheet*>();
    ASSERT_TRUE(sheet);
    QTest::mouseClick(sheet->findChild<QAbstractButton*>("repsPreset_AMRAP"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return w.page->draft().exercises[2].reps == "AMRAP"; }));
    ASSERT_TRUE(w.waitCards(3));
    // The number of cards stays at three, so only the text shows that the new card is in place.
    ASSERT_TRUE(waitUntil([&] {
        return w.card(2)->findChild<QAbstractButton*>("builderRepsBox")->text() == "AMRAP";
    }));
    w.window.grab().save("/tmp/h21_builder_step3.png");

    w.clickPrimary();
    ASSERT_TRUE(waitUntil([&] { return w.saved == 1; }));
    const auto sent = w.app.backend().requestsTo("POST", kCreatePath);
    ASSERT_EQ(sent.size(), 1);
    // Compared byte for byte, so the order of the keys counts as well. The title is trimmed, the
    // chip's 60 is sent as "60 min", the numeric video id 11 becomes text and a missing one
    // becomes "". The cardio entry carries duration_min in place of sets, reps and rest.
    EXPECT_EQ(sent[0].body,
              QByteArray(R"({"title":"Push Day","duration":"60 min","difficulty":"Elite","exercises":[)"
                         R"({"name":"Panca Piana","muscle":"Petto","type":"Forza","video_id":"11","sets":4,"reps":"10","rest":90,"alternatives":[]},)"
                         R"({"name":"Tapis Roulant","muscle":"Cardio","type":"cardio","video_id":"","duration_min":25,"alternatives":[]},)"
                         R"({"name":"Crunch","muscle":"Addominali","type":"","video_id":"","sets":3,"reps":"AMRAP","rest":0,"alternatives":[]}]})"));
    EXPECT_EQ(sent[0].header("authorization"), "Bearer tok-1");
    ASSERT_TRUE(waitUntil([&] { return w.closed == 1; }));
    EXPECT_FALSE(w.page->isSaving());
}

TEST(WorkoutBuilderPageTest, OutOfRangeValuesAreRefusedAndNotSaved)
{
    BuilderWindow w;
    w.app.backend().on("POST", kCreatePath, Reply::json(QJsonObject{{"id", 9}}));
    w.toStep3("Gambe", {"Squat"});
    ASSERT_TRUE(w.waitCards(1));
    QLineEdit* sets = w.input(0, "sets");
    // Clearing falls back to the default.
    w.typeInto(sets, "");
    EXPECT_EQ(sets->text(), "3");
    EXPECT_EQ(w.page->draft().exercises[0].sets, 3);
    // A refused number marks the field but never reaches the draft, which keeps the last valid
    // value.
    for (const char* bad : {"0", "-2"}) {
        w.typeInto(sets, bad);
        EXPECT_TRUE(sets->property("refused").toBool()) << bad;
        EXPECT_EQ(w.page->draft().exercises[0].sets, 3) << bad;
    }
    w.typeInto(w.input(0, "rest"), "-5");
    // Fields are counted, not attempts: "0" and "-2" both went into sets, and rest is the second
    // one.
    EXPECT_EQ(w.config()->refusedCount(), 2);
    // One refused field is enough to stop the save before any request is sent.
    w.clickPrimary();
    EXPECT_EQ(w.host->currentSnackText(), "Correggi i valori evidenziati in rosso");
    EXPECT_EQ(w.app.backend().requestsTo("POST", kCreatePath).size(), 0);
    EXPECT_EQ(w.page->step(), 2);

    // Reps: zero or an emptied field submitted are refused in the sheet.
    QTest::mouseClick(w.card(0)->findChild<QAbstractButton*>("builderRepsBox"), Qt::LeftButton);
    auto* sheet = w.window.findChild<RepsPresetSheet*>();
    ASSERT_TRUE(sheet);
    auto* custom = sheet->findChild<QLineEdit*>("repsCustomField");
    // A single zero in a list such as "12-0" spoils the whole text. The sheet stays open with its
    // error and the draft keeps "10".
    for (const char* bad : {"0", "12-0", ""}) {
        custom->setText(bad);
        QTest::keyClick(custom, Qt::Key_Return);
        EXPECT_TRUE(sheet->findChild<QLabel*>("repsError")->isVisible()) << bad;
        EXPECT_EQ(w.page->draft().exercises[0].reps, "10") << bad;
    }
    // The blanks around the text are trimmed before it reaches the draft.
    custom->setText("  12-10-8 ");
    QTest::keyClick(custom, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return w.page->draft().exercises[0].reps == "12-10-8"; }));
    ASSERT_TRUE(waitUntil([&] { return !sheet->isVisible(); }));

    ASSERT_TRUE(w.waitCards(1));
    // Valid values take the refused marks away, which brings the count to 0 and lets the save
    // through.
    w.typeInto(w.input(0, "sets"), "5");
    w.typeInto(w.input(0, "rest"), "45");
    EXPECT_EQ(w.config()->refusedCount(), 0);
    w.clickPrimary();
    ASSERT_TRUE(waitUntil([&] { return w.saved == 1; }));
    const QJsonObject ex =
        sentBody(w.app.backend().requestsTo("POST", kCreatePath)[0])["exercises"].toArray()[0].toObject();
    EXPECT_EQ(ex["sets"].toInt(), 5);
    EXPECT_EQ(ex["reps"].toString(), "12-10-8");
    EXPECT_EQ(ex["rest"].toInt(), 45);
}

TEST(WorkoutBuilderPageTest, EditKeepsReorderAndAlternativesInThePut)
{
    BuilderWindow w(builderExistingJson());
    w.app.backend().on("PUT", "/api/client/workout/:id", Reply::json(QJsonObject{{"ok", true}}));
    EXPECT_EQ(w.find<QLabel>("builderHeading")->text(), "Modifica Allenamento");
    EXPECT_EQ(w.find<QLineEdit>("builderTitle")->text(), "Push del lunedì");
    // A stored duration of 50 minutes has no chip, so none may be highlighted; the value itself
    // must still come back unchanged in the PUT.
    for (int m : {30, 45, 60, 75, 90})
        EXPECT_FALSE(w.find<QAbstractButton>("builderDuration_" + QString::number(m))
                         ->property("selected")
                         .toBool());
    for (const char* level : {"Principiante", "Intermedio", "Elite"})
        EXPECT_FALSE(w.find<QAbstractButton>(QString("builderLevel_") + level)
                         ->property("selected")
                         .toBool());
    // The loaded title and exercises are valid as they are, so both steps pass without an edit.
    w.clickPrimary();
    ASSERT_EQ(w.page->step(), 1);
    EXPECT_TRUE(w.page->isSelected("Squat"));
    w.clickPrimary();
    ASSERT_EQ(w.page->step(), 2);
    EXPECT_EQ(w.primary()->label(), "Aggiorna Allenamento");
    ASSERT_TRUE(w.waitCards(3));
    // The object name holds the exercise name and the row, so it shows where a card stands after a
    // move.
    EXPECT_EQ(w.card(0)->objectName(), "ex_Panca Piana_0");

    // The first card dragged below the last.
    auto* handle = w.card(0)->findChild<QWidget*>("builderDragHandle");
    QWidget* last = w.card(2);
    // Mouse positions are relative to the widget that gets the event, so the point 4 pixels below
    // the last card is converted into the handle's coordinates.
    const QPoint below = handle->mapFromGlobal(last->mapToGlobal(QPoint(20, last->height() + 4)));
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(6, 6));
    // No move event is sent in between, so the place of the release alone has to decide where the
    // card lands.
    QTest::mouseRelease(handle, Qt::LeftButton, {}, below);
    ASSERT_TRUE(waitUntil([&] { return w.card(2)->objectName() == "ex_Panca Piana_2"; }));
    EXPECT_EQ(w.card(0)->objectName(), "ex_Squat_0");

    // An alternative for Panca Piana (now last): same muscle first, never itself or Dips.
    QTest::mouseClick(w.card(2)->findChild<QAbstractButton*>("builderAlternatives"), Qt::LeftButton);
    auto* picker = w.window.findChild<AlternativePicker*>();
    ASSERT_TRUE(picker);
    QStringList offered;
    for (const QJsonObject& o : picker->shown())
        offered << o.value("name").toString();
    // Of the six library items, Panca Piana itself and Dips, already its alternative, are left
    // out. Croci shares the muscle and leads; the other three follow in library order. Squat and
    // Crunch are offered although the workout contains them.
    EXPECT_EQ(offered, (QStringList{"Croci ai cavi", "Tapis Roulant", "Crunch", "Squat"}));
    EXPECT_EQ(picker->sameMuscleShown(), 1);
    auto* list = picker->findChild<QListView*>("alternativePickerList");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(0, 0)).center());
    // The stored alternative and the new one make two, which the card then shows as "2/3".
    ASSERT_TRUE(waitUntil([&] { return w.page->draft().exercises[2].alternatives.size() == 2; }));
    ASSERT_TRUE(w.waitCards(3));
    ASSERT_TRUE(waitUntil([&] {
        auto* count = w.card(2)->findChild<QLabel*>("builderAlternativeCount");
        // The label can be missing while the cards are being built, so it is checked before its
        // text is read.
        return count && count->text() == "2/3";
    }));

    w.clickPrimary();
    ASSERT_TRUE(waitUntil([&] { return w.saved == 1; }));
    // The answer was set for the pattern with :id, while the request is found under its real path.
    const auto sent = w.app.backend().requestsTo("PUT", "/api/client/workout/42");
    ASSERT_EQ(sent.size(), 1);
    // The exercises are sent in the order after the drag. The loaded alternative goes out with the
    // keys as its JSON object held them, sorted by name, while the newly picked one has the key
    // order of the exercises.
    EXPECT_EQ(sent[0].body,
              QByteArray(R"({"title":"Push del lunedì","duration":"50 min","difficulty":"Avanzato","exercises":[)"
                         R"({"name":"Squat","muscle":"Gambe","type":"Forza","video_id":"","sets":5,"reps":"5","rest":120,"alternatives":[]},)"
                         R"({"name":"Crunch","muscle":"Addominali","type":"","video_id":"","sets":3,"reps":"AMRAP","rest":30,"alternatives":[]},)"
                         R"({"name":"Panca Piana","muscle":"Petto","type":"Forza","video_id":"11","sets":4,"reps":"8","rest":90,"alternatives":[)"
                         R"({"muscle":"Petto","name":"Dips","type":"Forza","video_id":""},)"
                         R"({"name":"Croci ai cavi","muscle":"Petto","type":"Forza","video_id":"c7"}]}]})"));
    ASSERT_TRUE(waitUntil([&] { return w.closed == 1; }));
}

TEST(WorkoutBuilderPageTest, AlternativesStopAtThreeAndLoadedOnesAreKept)
{
    QJsonObject existing = builderExistingJson();
    // Reading from a QJsonObject gives copies, so each changed level has to be written back into
    // the one above it, as the lines after the loop do.
    QJsonArray exercises = existing["exercises"].toArray();
    QJsonObject first = exercises[0].toObject();
    QJsonArray five;
    for (const char* n : {"A", "B", "C", "D", "E"})
        five.append(QJsonObject{{"name", n}});
    first["alternatives"] = five;
    exercises[0] = first;
    existing["exercises"] = exercises;
    BuilderWindow w(existing);
    w.clickPrimary();
    w.clickPrimary();
    ASSERT_TRUE(w.waitCards(3));
    // The limit of three applies to adding only. Five loaded alternatives are kept and shown as
    // "5/3", without the plus sign.
    EXPECT_EQ(w.card(0)->findChild<QLabel*>("builderAlternativeCount")->text(), "5/3");
    EXPECT_FALSE(w.card(0)->findChild<QLabel*>("builderAlternativePlus"));
    QTest::mouseClick(w.card(0)->findChild<QAbstractButton*>("builderAlternatives"), Qt::LeftButton,
                      {}, QPoint(w.card(0)->width() - 60, 10));
    // Lets pending events run first, so a picker that opens with a delay would still be noticed.
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.window.findChild<AlternativePicker*>());
}

TEST(WorkoutBuilderPageTest, SaveFailureKeepsThePageAndItsData)
{
    BuilderWindow w;
    w.app.backend().on("POST", kCreatePath,
                       Reply::json(QJsonObject{{"detail", "Titolo già usato"}}, 400));
    w.toStep3("Push", {"Squat"});
    w.clickPrimary();
    // A page that is not saving may also be one whose save has not begun, so the request count is
    // checked too: the library makes one, the save the second.
    ASSERT_TRUE(waitUntil([&] { return !w.page->isSaving() && w.app.backend().count() >= 2; }));
    ASSERT_TRUE(waitUntil([&] { return w.host->currentSnackText() == "Errore: Titolo già usato"; }));
    EXPECT_EQ(w.saved, 0);
    EXPECT_EQ(w.closed, 0);
    EXPECT_EQ(w.page->step(), 2);
    EXPECT_EQ(w.page->draft().exercises.size(), 1);
    // A trainer-locked refusal when creating is a plain error too, told in words, not the key.
    w.app.backend().on("POST", kCreatePath,
                       Reply::json(QJsonObject{{"detail", "trainer_locked"}}, 403));
    w.clickPrimary();
    ASSERT_TRUE(waitUntil([&] {
        return w.host->currentSnackText() == "Errore: Non hai i permessi per questa operazione.";
    }));
    // The request sheet belongs to editing; a refused creation must not open it.
    EXPECT_FALSE(w.window.findChild<PlanChangeRequestSheet*>());
}

TEST(WorkoutBuilderPageTest, LockedWorkoutLeadsToThePlanChangeRequest)
{
    for (const bool send : {true, false}) {
        // Each round has its own window and backend, so the request counts and the snack text
        // start empty.
        BuilderWindow w(builderExistingJson());
        w.app.backend().on("PUT", "/api/client/workout/:id",
                           Reply::json(QJsonObject{{"detail", "trainer_locked: creato dal trainer"}}, 403));
        w.app.backend().on("POST", kPlanChangePath, Reply::json(QJsonObject{{"id", 1}}));
        w.typeTitle("  ");
        w.clickPrimary();   // blank title: stays
        w.typeTitle("Push rinnovato");
        w.clickPrimary();
        w.clickPrimary();
        ASSERT_EQ(w.page->step(), 2);
        w.clickPrimary();
        ASSERT_TRUE(waitUntil([&] { return w.window.findChild<PlanChangeRequestSheet*>(); }));
        auto* sheet = w.window.findChild<PlanChangeRequestSheet*>();
        // The sheet names the workout by the title just typed, not by the stored one.
        EXPECT_EQ(sheet->findChild<QLabel*>("planChangeTitle")->text(), "Richiedi modifica");
        EXPECT_EQ(sheet->findChild<QLabel*>("planChangeExplanation")->text(),
                  "\"Push rinnovato\" è stato creato dal tuo trainer. Descrivi le modifiche che "
                  "vorresti — il trainer riceverà la richiesta.");
        // The save stays pending while the sheet is open and ends only when the sheet is sent or
        // cancelled.
        EXPECT_TRUE(w.page->isSaving());
        if (send) {
            auto* field = sheet->findChild<QPlainTextEdit*>("planChangeMessage");
            // Blank sends nothing.
            QTest::mouseClick(sheet->findChild<QAbstractButton*>("planChangeSend"), Qt::LeftButton);
            EXPECT_FALSE(sheet->isSending());
            field->setPlainText("  Vorrei la pressa al posto dello squat \n");
            w.window.grab().save("/tmp/h21_plan_change_sheet.png");
            QTest::mouseClick(sheet->findChild<QAbstractButton*>("planChangeSend"), Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return !w.page->isSaving(); }));
            const auto sent = w.app.backend().requestsTo("POST", kPlanChangePath);
            ASSERT_EQ(sent.size(), 1);
            // The id is sent as text although the workout holds the number 42, and the message
            // loses its outer blanks and the line break.
            EXPECT_EQ(sent[0].body,
                      QByteArray(R"({"workout_id":"42","message":"Vorrei la pressa al posto dello squat"})"));
            EXPECT_EQ(w.host->currentSnackText(), "Richiesta inviata al trainer");
        } else {
            QTest::mouseClick(sheet->findChild<QAbstractButton*>("planChangeCancel"), Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return !w.page->isSaving(); }));
            EXPECT_EQ(w.app.backend().requestsTo("POST", kPlanChangePath).size(), 0);
            // Cancelling is silent: no request and no message.
            EXPECT_EQ(w.host->currentSnackText(), "");
        }
        EXPECT_TRUE(w.primary()->isEnabled());
        // Neither way out counts as a save, so the page stays open with the edits in it.
        EXPECT_EQ(w.saved, 0);
        EXPECT_EQ(w.closed, 0);
    }
}

TEST(WorkoutBuilderPageTest, PlanChangeFailureKeepsTheSheetForARetry)
{
    BuilderWindow w(builderExistingJson());
    w.app.backend().on("PUT", "/api/client/workout/:id",
                       Reply::json(QJsonObject{{"detail", "trainer_locked"}}, 403));
    w.app.backend().on("POST", kPlanChangePath, Reply::json(QJsonObject{{"detail", "no"}}, 500));
    // Two clicks pass the steps that are already valid and the third one saves.
    w.clickPrimary();
    w.clickPrimary();
    w.clickPrimary();
    ASSERT_TRUE(waitUntil([&] { return w.window.findChild<PlanChangeRequestSheet*>(); }));
    auto* sheet = w.window.findChild<PlanChangeRequestSheet*>();
    sheet->findChild<QPlainTextEdit*>("planChangeMessage")->setPlainText("Cambia il martedì");
    auto* send = sheet->findChild<QAbstractButton*>("planChangeSend");
    QTest::mouseClick(send, Qt::LeftButton);
    // Read straight after the click, before the wait below gives the answer time to arrive. The
    // button is off during that time, so a second click cannot send the message twice.
    EXPECT_TRUE(sheet->isSending());
    EXPECT_FALSE(send->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !sheet->isSending(); }));
    EXPECT_EQ(w.host->currentSnackText(), "Errore nell'invio della richiesta");
    // After a failure the button works again and the text is still there, so nothing has to be
    // typed a second time.
    EXPECT_TRUE(send->isEnabled());
    EXPECT_EQ(sheet->findChild<QPlainTextEdit*>("planChangeMessage")->toPlainText(),
              "Cambia il martedì");
    // The retry succeeds.
    w.app.backend().on("POST", kPlanChangePath, Reply::json(QJsonObject{{"id", 3}}));
    QTest::mouseClick(send, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !w.page->isSaving(); }));
    EXPECT_EQ(w.host->currentSnackText(), "Richiesta inviata al trainer");
    // The failed attempt and the retry are both counted.
    EXPECT_EQ(w.app.backend().requestsTo("POST", kPlanChangePath).size(), 2);
}

TEST(PlanChangeRequestTest, TellsATrainerLockedRefusal)
{
    struct Case {
        const char* name;
        std::optional<Reply> reply;   // none: no answer at all
        bool locked;
    };
    // A refusal counts as locked only with status 403 and "trainer_locked" in the "detail" field
    // or in a body that is plain JSON text. The same word under another key, in a list or with
    // status 400 does not count.
    const std::vector<Case> cases{
        {"detail", Reply::json(QJsonObject{{"detail", "trainer_locked"}}, 403), true},
        {"detail with more", Reply::json(QJsonObject{{"detail", "trainer_locked: x"}}, 403), true},
        {"text body", Reply::jsonText("\"trainer_locked by trainer\"", 403), true},
        {"other detail", Reply::json(QJsonObject{{"detail", "email_not_verified"}}, 403), false},
        {"other status", Reply::json(QJsonObject{{"detail", "trainer_locked"}}, 400), false},
        {"no detail", Reply::json(QJsonObject{{"message", "trainer_locked"}}, 403), false},
        {"list body", Reply::json(QJsonArray{"trainer_locked"}, 403), false},
        {"no response", std::nullopt, false},
    };
    for (const Case& c : cases) {
        // A new app for each case keeps the answer of one case away from the next.
        TestApp app;
        app.storeSession("tok-1", TestApp::storedUser("u1", "mario", "tok-1"));
        if (c.reply)
            app.backend().on("PUT", "/api/client/workout/:id", *c.reply);
        else
            app.backend().refuseConnections();
        ClientWorkoutOps ops(app.api());
        std::exception_ptr error;
        try {
            run(ops.updateClientWorkout("7", OJson::object()));
        } catch (...) {
            // Keeps the exception with its own type, since the check under test takes an exception
            // pointer.
            error = std::current_exception();
        }
        // A call that went through would leave nothing to judge, so that is reported first, with
        // the name of the case.
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(isTrainerLockedError(error), c.locked) << c.name;
    }
    // The text of an exception is not enough, since this one has no server answer behind it. A
    // null pointer gives false as well, so callers need no check of their own.
    EXPECT_FALSE(isTrainerLockedError(std::make_exception_ptr(std::runtime_error("trainer_locked"))));
    EXPECT_FALSE(isTrainerLockedError(nullptr));
}
