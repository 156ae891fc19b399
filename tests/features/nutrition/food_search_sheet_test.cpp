/*
 * Drives the food search sheet as a user would, from typed text to logged meals. SearchSheetWindow
 * opens it for a signed-in client against a scripted backend. Text becomes a search after a pause
 * on the manual clock, or at once on Return, and the answer fills the result model. Clicks on rows
 * change a selection that the recap then edits in place, and saving posts one meal per entry.
 * Answers arrive through the event loop, so the tests wait for a visible effect before they go on.
 */
#include "features/nutrition/batch_portion_sheet.h"
#include "features/nutrition/food_search_sheet.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "support/manual_timers.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "support/widget_pixels.h"
#include "workspaces/client/client_diet_host.h"
#include "workspaces/client/client_provider.h"
#include "workspaces/client/diet_notifier.h"

#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using standin::RecordedRequest;
using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// A null frequency leaves the key out of the profile; "2" makes a client with two meals a day.
QJsonObject searchSheetData(const char* frequency)
{
    QJsonObject macro{{"current", 0}, {"target", 2000}};
    QJsonObject profile;
    if (frequency)
        profile.insert("meal_frequency", frequency);
    return QJsonObject{{"profile", profile},
                       {"onboarding_completed_at", "2025-01-10T09:00:00"},
                       {"progress", QJsonObject{{"macros", QJsonObject{{"calories", macro}, {"protein", macro},
                                                                       {"carbs", macro}, {"fat", macro}}}}}};
}

QJsonObject searchSheetRow(const QString& name, int kcal, const QString& brand = {})
{
    return QJsonObject{{"name", name}, {"brand", brand}, {"kcal100", kcal}, {"protein100", 10},
                       {"carbs100", 20}, {"fat100", 5}};
}

// The search sheet open over a signed-in client's window, on a manual clock.
struct SearchSheetWindow {
    TestApp app;
    std::shared_ptr<testutil::ManualTimerSource> timers = std::make_shared<testutil::ManualTimerSource>();
    // Declared after app, so the window and the sheets inside it are destroyed while the container
    // still exists.
    QWidget window;
    OverlayHost* overlay = nullptr;
    FoodSearchSheet* sheet = nullptr;
    // Set when the search sheet's coroutine ends. Closing only the recap leaves it false, which is
    // how the tests tell the two apart.
    bool closed = false;
    // Foods whose logging is refused with 422. The handler reads the list at each request, so a
    // test can change it between two attempts.
    QStringList failingNames;
    // Backend rows by query ("q"); a query missing here answers no rows.
    QHash<QString, QJsonArray> rowsByQuery;
    QHash<QString, int> delayByQuery;
    // Kept as a member because a coroutine lambda reaches its captures through the closure object.
    // A temporary closure would be gone after the first suspension, and setting closed would then
    // use a dangling pointer.
    std::function<QCoro::Task<>()> opener;

    explicit SearchSheetWindow(const char* frequency = nullptr)
    {
        app.storeSession("tok-1", TestApp::storedUser("u1", "giulia", "tok-1"));
        app.backend().on("GET", "/api/client/data", Reply::json(searchSheetData(frequency)));
        app.backend().on("GET", "/api/client/diet-log/:day", Reply::json(QJsonObject{{"meals", QJsonArray{}}}));
        // Looks the rows and the delay up when a request comes in, so tests can fill both tables
        // after the sheet is open.
        app.backend().on("GET", "/api/client/diet/food-search", [this](const RecordedRequest& r) {
            const QString q = r.queryItem("q");
            Reply reply = Reply::json(QJsonObject{{"results", rowsByQuery.value(q)}});
            return reply.withDelay(delayByQuery.value(q, 0));
        });
        int nextId = 1;
        // The counter is a copy living in the mutable handler, so it lasts beyond this
        // constructor. A refused food takes no number.
        app.backend().on("POST", "/api/client/diet/log", [this, nextId](const RecordedRequest& r) mutable {
            if (failingNames.contains(r.json().toObject().value("name").toString()))
                return Reply::json(QJsonObject{{"detail", "rifiutato"}}, 422);
            return Reply::json(QJsonObject{{"log_id", nextId++}});
        });
        // Has to precede the opening of the sheet, whose typing pause then moves only when a test
        // advances the clock.
        app.container().overrideWith(foodSearchTimersProvider, std::shared_ptr<TimerSource>(timers));
        DietNotifier* notifier = app.container().notifier(dietNotifierProvider);
        // Lets the diet data arrive first, so the sheet does not open over a state that is still
        // loading.
        waitUntil([notifier] { return notifier->state().value.has_value(); }, 8000);
        window.resize(1280, 720);
        overlay = new OverlayHost(&window);
        window.show();
        opener = [this]() -> QCoro::Task<> {
            co_await showFoodSearchSheet(&window, app.container(), clientDietHost());
            closed = true;
        };
        // The returned task is dropped on purpose: a QCoro coroutine starts at once and goes on
        // from the event loop after its Task object is gone.
        opener();
        // The condition also stores the pointer, so sheet is set as soon as the wait succeeds.
        waitUntil([&] { return (sheet = window.findChild<FoodSearchSheet*>()) != nullptr; });
    }

    QList<RecordedRequest> searches() { return app.backend().requestsTo("GET", "/api/client/diet/food-search"); }
    QStringList posted()
    {
        QStringList out;
        for (const RecordedRequest& r : app.backend().requestsTo("POST", "/api/client/diet/log"))
            out << r.json().toObject().value("name").toString();
        return out;
    }
    QStringList resultNames() const
    {
        QStringList out;
        for (const OffFood& f : sheet->results()->foods())
            out << f.name;
        return out;
    }
    QStringList selectedNames() const
    {
        QStringList out;
        for (const auto& e : sheet->selection()->entries)
            out << e->food.name;
        return out;
    }
    // Types a query and submits it, then waits for its answer.
    void search(const QString& text)
    {
        // Counted before typing, so that any answer to this query moves the sum. Applied and
        // dropped answers both count, as does a failed search, otherwise the wait would run out in
        // the failure test. A timeout ends only this helper, not the test that called it.
        const int before = sheet->answersApplied() + sheet->answersDropped();
        // With the old text selected, the first key replaces it.
        sheet->searchField()->selectAll();
        QTest::keyClicks(sheet->searchField(), text);
        // Return sends the query without the pause; the manual clock is not advanced here.
        QTest::keyClick(sheet->searchField(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return sheet->answersApplied() + sheet->answersDropped() > before; }, 8000));
    }
    // The toggle icon and the rest of the card do different things: the icon selects, the card
    // opens the facts. The second point lies 120 pixels in from the left edge, meant for the
    // card's body.
    QPoint rowPoint(int row, bool onToggle) const
    {
        QListView* list = sheet->resultList();
        const QRect r = list->visualRect(sheet->results()->index(row));
        return onToggle ? FoodResultDelegate::toggleRect(r).center() : QPoint(r.left() + 120, r.center().y() - 4);
    }
    void clickRow(int row, bool onToggle)
    {
        // Sent to the viewport, which is where an item view takes its mouse events and what
        // visualRect is measured in.
        QTest::mouseClick(sheet->resultList()->viewport(), Qt::LeftButton, {}, rowPoint(row, onToggle));
    }
    // Looks for a visible widget, as a closed sheet may still be a child of the window for a
    // while. Null means none is showing, which the tests use to see that a sheet has closed.
    template <typename T> T* shown() const
    {
        for (T* w : window.findChildren<T*>())
            if (w->isVisible())
                return w;
        return nullptr;
    }
    // Null if the recap does not appear in time, so callers assert on the result before using it.
    BatchPortionSheet* openRecap()
    {
        sheet->continueButton()->click();
        BatchPortionSheet* recap = nullptr;
        waitUntil([&] { return (recap = shown<BatchPortionSheet>()) != nullptr; });
        return recap;
    }
};

} // namespace

TEST(FoodSearchSheet, TheSearchFieldShowsItsMagnifier)
{
    SearchSheetWindow w;
    EXPECT_GT(testutil::lightPixelsOfChild(w.sheet->searchField(), "foodSearchLens"), 12);
    // The placeholder starts after the lens.
    EXPECT_GE(w.sheet->searchField()->textMargins().left(), 28);
    w.window.grab().save(QDir::tempPath() + "/t26_food_search_lens.png");
}

TEST(FoodSearchSheet, KeystrokesWithinTheDebounceSendOneSearchAndShortTextsNone)
{
    SearchSheetWindow w;
    ASSERT_TRUE(w.sheet);
    w.rowsByQuery.insert("zzmarca", QJsonArray{searchSheetRow("Biscotto Zeta", 450, "Zeta")});
    QTest::keyClicks(w.sheet->searchField(), "zzm");
    // One short of the 400 pause. The next keys start it again, so after another 399, 798 in
    // total, nothing has been sent yet; the single step that follows completes 400 since the last
    // key.
    w.timers->advance(399);
    QTest::keyClicks(w.sheet->searchField(), "arca");
    w.timers->advance(399);
    EXPECT_TRUE(w.searches().isEmpty());
    w.timers->advance(1);
    ASSERT_TRUE(waitUntil([&] { return w.sheet->answersApplied() == 1; }, 8000));
    ASSERT_EQ(w.searches().size(), 1);
    EXPECT_EQ(w.searches()[0].queryItem("q"), QStringLiteral("zzmarca"));
    // No built-in food matches the "zz" queries, so the full 20 places are asked for and the
    // result lists hold backend rows only.
    EXPECT_EQ(w.searches()[0].queryItem("limit"), QStringLiteral("20"));
    EXPECT_EQ(w.resultNames(), QStringList{"Biscotto Zeta"});
    EXPECT_EQ(w.sheet->results()->data(w.sheet->results()->index(0), FoodResultModel::MacroLineRole).toString(),
              QStringLiteral("P10 · C20 · G5"));

    // One letter, even between blanks: nothing asked, the list empties.
    w.sheet->searchField()->selectAll();
    QTest::keyClicks(w.sheet->searchField(), " z ");
    w.timers->advance(400);
    // Still the one search from before. The sheet sets its own minimum length after trimming;
    // searchFoods itself does answer a single letter.
    EXPECT_EQ(w.searches().size(), 1);
    EXPECT_TRUE(w.resultNames().isEmpty());
    EXPECT_FALSE(w.sheet->isLoading());

    // Nothing found: the message names the query between straight quotes.
    w.search("zzvuoto");
    // No rows were entered for this query, so the route answers an empty list.
    EXPECT_EQ(w.sheet->message(), QStringLiteral("Nessun risultato per \"zzvuoto\""));
    EXPECT_TRUE(w.sheet->findChild<QLabel*>("foodSearchMessage")->isVisible());
}

TEST(FoodSearchSheet, ALateAnswerToAnOlderQueryNeverReplacesNewerResults)
{
    SearchSheetWindow w;
    w.rowsByQuery.insert("zzvecchio", QJsonArray{searchSheetRow("Vecchio", 100)});
    // Far longer than the waits in this test, so the older answer arrives only when
    // answerDelayedNow releases it.
    w.delayByQuery.insert("zzvecchio", 60000);
    w.rowsByQuery.insert("zznuovo", QJsonArray{searchSheetRow("Nuovo", 100)});
    QTest::keyClicks(w.sheet->searchField(), "zzvecchio");
    w.timers->advance(400);
    // The first query must have reached the backend before the second is typed; otherwise the new
    // keys would just replace it and no late answer would exist.
    ASSERT_TRUE(w.app.backend().waitForRequests(1, 8000) || !w.searches().isEmpty());
    w.sheet->searchField()->selectAll();
    QTest::keyClicks(w.sheet->searchField(), "zznuovo");
    w.timers->advance(400);
    // The newer answer is shown first; the older one, held until then, comes late.
    ASSERT_TRUE(waitUntil([&] { return w.sheet->answersApplied() == 1; }, 8000));
    // Nothing dropped yet shows that the older answer is still pending while the newer one is on
    // screen.
    EXPECT_EQ(w.sheet->answersDropped(), 0);
    EXPECT_EQ(w.resultNames(), QStringList{"Nuovo"});
    w.app.backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return w.sheet->answersDropped() == 1; }, 8000));
    // The late answer is counted as dropped, not applied, and changes neither the list nor the
    // loading state.
    EXPECT_EQ(w.sheet->answersApplied(), 1);
    EXPECT_EQ(w.searches().size(), 2);
    EXPECT_EQ(w.resultNames(), QStringList{"Nuovo"});
    EXPECT_FALSE(w.sheet->isLoading());
}

TEST(FoodSearchSheet, AFailedSearchShowsTheConnectionErrorAndKeepsTheResults)
{
    SearchSheetWindow w;
    w.rowsByQuery.insert("zzprimo", QJsonArray{searchSheetRow("Primo", 100)});
    w.search("zzprimo");
    ASSERT_EQ(w.resultNames(), QStringList{"Primo"});
    // The search itself cannot start (no service): the message, the list as it was.
    auto broken = std::make_shared<FoodSearchService>();
    // A backend that is down would not do here, since searchFoods then returns the built-in hits
    // without an error. The co_return is never reached but makes the lambda a coroutine, so the
    // exception comes out where the task is awaited and not at the call.
    broken->search = [](QString) -> QCoro::Task<QList<OffFood>> {
        throw std::runtime_error("no service");
        co_return QList<OffFood>{};
    };
    // Replaced while the sheet is open: the test relies on the sheet reading the service anew for
    // each search.
    w.app.container().overrideWith(foodSearchServiceProvider, broken);
    w.search("zzsecondo");
    EXPECT_EQ(w.sheet->message(), QStringLiteral("Errore di connessione"));
    EXPECT_TRUE(w.sheet->findChild<QLabel*>("foodSearchMessage")->isVisible());
    EXPECT_EQ(w.resultNames(), QStringList{"Primo"});
    EXPECT_TRUE(w.sheet->resultList()->isVisible());
}

TEST(FoodSearchSheet, FactsFormatsAndSections)
{
    EXPECT_EQ(formatFoodGrams(std::nullopt), QStringLiteral("—"));
    EXPECT_EQ(formatFoodGrams(8.04), QStringLiteral("8.0 g"));
    EXPECT_EQ(formatFoodGrams(12.6), QStringLiteral("13 g"));
    // The choice of decimals looks at the value before rounding: 9.96 is below ten, so it keeps
    // one decimal and prints as 10.0, while 12.6 prints as 13.
    EXPECT_EQ(formatFoodGrams(9.96), QStringLiteral("10.0 g"));
    EXPECT_EQ(formatFoodMilligrams(0.4), QStringLiteral("400 mg"));
    // Given in grams and shown in milligrams: 0.0125 is 12.5 mg, rounded up to 13.
    EXPECT_EQ(formatFoodMilligrams(0.0125), QStringLiteral("13 mg"));
    EXPECT_EQ(formatFoodMilligrams(std::nullopt), QStringLiteral("—"));

    TestApp app;
    OffFood plain{"Pane", "", 275, 9, 56, 1};
    plain.fiber100 = 8.04;
    FoodDetailSheet noSodium(plain, false, {});
    // Without sodium the salts section is left out altogether, whereas an unknown sugar value
    // keeps its row and shows a dash.
    EXPECT_EQ(noSodium.sectionTitles(), QStringList{"ENERGIA & MACRO"});
    const auto rows = noSodium.rows();
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rows[0], (QPair<QString, QString>("Energia", "275 kcal")));
    EXPECT_EQ(rows[3], (QPair<QString, QString>("  di cui zuccheri", "—")));
    EXPECT_EQ(rows[6], (QPair<QString, QString>("Fibre", "8.0 g")));
    EXPECT_EQ(noSodium.toggleButton()->label().contains("Aggiungi"), true);

    OffFood salted = plain;
    salted.sodium100 = 0.4;
    // The second argument says whether the food is already selected: true gives "Rimuovi", false
    // "Aggiungi".
    FoodDetailSheet withSodium(salted, true, {});
    EXPECT_EQ(withSodium.sectionTitles(), (QStringList{"ENERGIA & MACRO", "SALI"}));
    EXPECT_EQ(withSodium.rows().last(), (QPair<QString, QString>("Sodio", "400 mg")));
    EXPECT_TRUE(withSodium.toggleButton()->label().contains("Rimuovi"));
}

TEST(FoodSearchSheet, SelectionByNameAndBrandFromTheIconAndTheFactsSheet)
{
    SearchSheetWindow w;
    // The first two rows are equal and the third differs only in brand, which separates selecting
    // by row, by name, and by name with brand.
    w.rowsByQuery.insert("zzdoppio", QJsonArray{searchSheetRow("Gallette", 380, "Riso Su"), searchSheetRow("Gallette", 380, "Riso Su"),
                                                 searchSheetRow("Gallette", 380, "Altra")});
    w.search("zzdoppio");
    ASSERT_EQ(w.resultNames().size(), 3);
    w.clickRow(0, true);
    const auto selectedAt = [&](int row) {
        return w.sheet->results()->data(w.sheet->results()->index(row), FoodResultModel::SelectedRole).toBool();
    };
    EXPECT_TRUE(selectedAt(0));
    EXPECT_TRUE(selectedAt(1)); // same name and brand
    EXPECT_FALSE(selectedAt(2));
    // Two rows light up but they are one entry, so the button counts one food, in the singular.
    EXPECT_EQ(w.sheet->continueButton()->label(), QStringLiteral("Continua con 1 alimento  →"));
    w.clickRow(2, true);
    EXPECT_EQ(w.sheet->continueButton()->label(), QStringLiteral("Continua con 2 alimenti  →"));
    w.window.grab().save(QDir::tempPath() + "/t26_food_search.png");

    // A tap elsewhere on the card opens the facts; "Rimuovi" unselects and closes them.
    w.clickRow(1, false);
    FoodDetailSheet* facts = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (facts = w.shown<FoodDetailSheet>()) != nullptr; }));
    // Opened from the second twin, which was never clicked itself, yet it counts as selected
    // through the first.
    EXPECT_TRUE(facts->toggleButton()->label().contains("Rimuovi"));
    w.window.grab().save(QDir::tempPath() + "/t26_food_facts.png");
    facts->toggleButton()->click();
    ASSERT_TRUE(waitUntil([&] { return w.shown<FoodDetailSheet>() == nullptr; }));
    EXPECT_FALSE(selectedAt(0));
    EXPECT_FALSE(selectedAt(1));
    EXPECT_TRUE(selectedAt(2));
    EXPECT_EQ(w.selectedNames(), QStringList{"Gallette"});
    // Both entries had the same name, so only the brand shows that the right one was left.
    EXPECT_EQ(w.sheet->selection()->entries[0]->food.brand, QStringLiteral("Altra"));
}

TEST(FoodSearchSheet, RecapFiguresMealsAndGrams)
{
    SearchSheetWindow w("2");
    w.rowsByQuery.insert("zzpoco", QJsonArray{searchSheetRow("Brodo A", 1), searchSheetRow("Brodo B", 1),
                                               searchSheetRow("Banana zz", 89)});
    w.search("zzpoco");
    w.clickRow(0, true);
    w.clickRow(1, true);
    BatchPortionSheet* recap = w.openRecap();
    ASSERT_TRUE(recap);
    for (QLineEdit* g : recap->gramsFields()) {
        g->selectAll();
        QTest::keyClicks(g, "50");
    }
    EXPECT_EQ(recap->kcalLabels()[0]->text(), QStringLiteral("1 kcal"));
    EXPECT_EQ(recap->kcalLabels()[1]->text(), QStringLiteral("1 kcal"));
    // The total adds the rounded rows: 0.5 and 0.5 kcal show as 1 each and sum to 2, where
    // rounding the exact sum would give 1.
    EXPECT_EQ(recap->totalPill()->text(), QStringLiteral("2 kcal"));
    // "pranzo" is not a slot of two meals a day: the first slot takes its place.
    ASSERT_TRUE(waitUntil([&] { return recap->mealBoxes().size() == 2 && recap->mealBoxes()[0]->currentText() == "Colazione"; }, 8000));
    // The replacement slot is written to the entry as well, not merely shown in the box, so the
    // meal is posted with it.
    EXPECT_EQ(w.sheet->selection()->entries[0]->mealType, QStringLiteral("colazione"));
    // Closed without logging: the edits stay with the selection.
    recap->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return w.shown<BatchPortionSheet>() == nullptr; }));
    EXPECT_EQ(w.sheet->selection()->entries[1]->grams, 50);

    // Third food at 150 g of 89 kcal: 134; the first emptied: 0 g.
    w.clickRow(2, true);
    // A new recap is built from the selection, so the old pointer is replaced and the 50 typed
    // earlier has to come back.
    recap = w.openRecap();
    ASSERT_TRUE(recap);
    ASSERT_EQ(recap->gramsFields().size(), 3);
    EXPECT_EQ(recap->gramsFields()[0]->text(), QStringLiteral("50"));
    EXPECT_EQ(recap->mealBoxes()[2]->currentText(), QStringLiteral("Colazione"));
    recap->gramsFields()[2]->selectAll();
    QTest::keyClicks(recap->gramsFields()[2], "150");
    EXPECT_EQ(recap->kcalLabels()[2]->text(), QStringLiteral("134 kcal"));
    recap->gramsFields()[0]->clear();
    EXPECT_EQ(recap->kcalLabels()[0]->text(), QStringLiteral("0 kcal"));
    // 0 for the emptied food, 1 for the second and 134 for the third. An empty field counts as 0 g
    // and does not block saving.
    EXPECT_EQ(recap->totalPill()->text(), QStringLiteral("135 kcal"));
    w.window.grab().save(QDir::tempPath() + "/t26_batch_recap.png");
    recap->saveButton()->click();
    // When every food is logged, the recap and the search sheet both close.
    ASSERT_TRUE(waitUntil([&] { return w.closed; }, 10000));
    const QList<RecordedRequest> logs = w.app.backend().requestsTo("POST", "/api/client/diet/log");
    ASSERT_EQ(logs.size(), 3);
    const QJsonObject first = logs[0].json().toObject();
    // The default of -1 tells a logged zero from a missing field; a food at 0 g is still posted.
    EXPECT_EQ(first.value("cals").toInt(-1), 0);
    EXPECT_EQ(first.value("meal_type").toString(), QStringLiteral("colazione"));
    EXPECT_EQ(first.value("source").toString(), QStringLiteral("search"));
    EXPECT_FALSE(first.contains("date"));
    const QJsonObject third = logs[2].json().toObject();
    EXPECT_EQ(third.value("name").toString(), QStringLiteral("Banana zz"));
    EXPECT_EQ(third.value("meal_type").toString(), QStringLiteral("colazione"));
    EXPECT_EQ(third.value("cals").toInt(), 134);
    EXPECT_EQ(third.value("protein").toInt(), 15);
    EXPECT_EQ(third.value("carbs").toInt(), 30);
    EXPECT_EQ(third.value("fat").toInt(), 8); // 7.5 rounds up
    EXPECT_EQ(w.overlay->currentSnackText(), QStringLiteral("3 pasti registrati"));
}

// The client runs in the Italian locale, whose validators would take "1.000" as a thousand
// grams the field's number then does not read.
TEST(FoodSearchSheet, TheGramsTakeDigitsOnlyInTheItalianLocale)
{
    // The default locale belongs to the whole process, so it is kept here and put back below.
    // Italian is set before the window is built, as widgets take the default locale when they are
    // created.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    SearchSheetWindow w;
    w.rowsByQuery.insert("zzmille", QJsonArray{searchSheetRow("Riso", 100)});
    w.search("zzmille");
    w.clickRow(0, true);
    BatchPortionSheet* recap = w.openRecap();
    // Put back ahead of the assertion, whose early return would otherwise leave Italian set for
    // later tests.
    QLocale::setDefault(before);
    ASSERT_TRUE(recap);
    QLineEdit* grams = recap->gramsFields()[0];
    grams->selectAll();
    QTest::keyClicks(grams, "1.000");
    // The dot is refused and the digits pass, so field, entry and calories agree: 1000 g at 100
    // kcal per 100 g is 1000 kcal.
    EXPECT_EQ(grams->text(), QStringLiteral("1000"));
    EXPECT_EQ(w.sheet->selection()->entries[0]->grams, 1000);
    EXPECT_EQ(recap->kcalLabels()[0]->text(), QStringLiteral("1000 kcal"));
}

TEST(FoodSearchSheet, DeletingTheOnlyEntryClosesTheRecapAndKeepsTheFood)
{
    SearchSheetWindow w;
    w.rowsByQuery.insert("zzuno", QJsonArray{searchSheetRow("Unico", 100), searchSheetRow("Secondo", 100)});
    w.search("zzuno");
    w.clickRow(0, true);
    w.clickRow(1, true);
    BatchPortionSheet* recap = w.openRecap();
    ASSERT_TRUE(recap);
    // With two entries a delete also takes the food out of the selection.
    recap->deleteButtons()[1]->click();
    EXPECT_EQ(w.selectedNames(), QStringList{"Unico"});
    // Waits until the recap shows a single row, so the next click falls on the button of the
    // remaining food.
    ASSERT_TRUE(waitUntil([&] { return recap->deleteButtons().size() == 1; }));
    // Deleting the last entry acts differently: the recap closes, but the food stays selected and
    // the search sheet stays open.
    recap->deleteButtons()[0]->click();
    ASSERT_TRUE(waitUntil([&] { return w.shown<BatchPortionSheet>() == nullptr; }));
    EXPECT_FALSE(w.closed);
    EXPECT_EQ(w.selectedNames(), QStringList{"Unico"});
    EXPECT_TRUE(w.posted().isEmpty());
}

TEST(FoodSearchSheet, APartlyFailedBatchKeepsOnlyTheFailedFoodsSoARetryLogsEachOnce)
{
    SearchSheetWindow w;
    w.rowsByQuery.insert("zztre", QJsonArray{searchSheetRow("Primo", 100), searchSheetRow("Secondo", 100),
                                              searchSheetRow("Terzo", 100)});
    w.failingNames = {"Secondo"};
    w.search("zztre");
    for (int i = 0; i < 3; ++i)
        w.clickRow(i, true);
    BatchPortionSheet* recap = w.openRecap();
    ASSERT_TRUE(recap);
    recap->saveButton()->click();
    // Checked right after the click with no wait, so saving has to start within it. Cancel is
    // disabled meanwhile, so the recap cannot be cancelled during the posts.
    EXPECT_TRUE(recap->isSaving());
    EXPECT_FALSE(recap->cancelButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return w.shown<BatchPortionSheet>() == nullptr; }, 10000));
    // A refusal does not stop the batch: "Terzo" is still sent after "Secondo" fails.
    EXPECT_EQ(w.posted(), (QStringList{"Primo", "Secondo", "Terzo"}));
    EXPECT_FALSE(w.closed);
    // Logged foods leave the selection and the refused one remains. This is what keeps a second
    // save from logging the others twice.
    EXPECT_EQ(w.selectedNames(), QStringList{"Secondo"});
    EXPECT_TRUE(waitUntil([&] { return w.sheet->unloggedText() == "1 alimento non registrato: riprova"; }))
        << w.sheet->unloggedText().toStdString();
    EXPECT_TRUE(w.sheet->findChild<QLabel*>("foodSearchUnlogged")->isVisible());

    w.failingNames.clear();
    recap = w.openRecap();
    ASSERT_TRUE(recap);
    // The new recap offers the refused food alone.
    ASSERT_EQ(recap->gramsFields().size(), 1);
    recap->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return w.closed; }, 10000));
    // Lists attempts, not successes: "Secondo" appears twice, once refused and once accepted, the
    // others once.
    EXPECT_EQ(w.posted(), (QStringList{"Primo", "Secondo", "Terzo", "Secondo"}));
    // Counts only the meals of this last save, not the two logged before it.
    EXPECT_EQ(w.overlay->currentSnackText(), QStringLiteral("1 pasto registrato"));
}
