/*
 * Opens the food picker over a window and follows it from search to portion to answer. The harness
 * stores a session, serves food searches from a scripted backend and replaces the debounce timers
 * with manual ones, so a query goes out only when a test advances the clock. Replies and the final
 * answer still arrive through the event loop and have to be waited for. Opening with a food leads
 * straight to the portion view, and opening without one to the search view.
 */
#include "features/nutrition/food_search_sheet.h"
#include "features/nutrition/plan_food_picker.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "support/manual_timers.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "support/widget_pixels.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using standin::RecordedRequest;
using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// The picker open over a signed-in client's window, its answer kept once it closes.
struct PickerWindow {
    TestApp app;
    std::shared_ptr<testutil::ManualTimerSource> timers = std::make_shared<testutil::ManualTimerSource>();
    QWidget window;
    PlanFoodPickerSheet* picker = nullptr;
    // There are two levels: the outer optional is empty while the picker is open, and the inner
    // one is empty when it closed without a food.
    std::optional<std::optional<PickedPlanFood>> answer;
    // The coroutine reads its captures from this closure after it resumes, so the closure is kept
    // as a member. A temporary lambda would be gone by the time the picker closes.
    std::function<QCoro::Task<>()> opener;

    PickerWindow(std::optional<OffFood> food, int grams)
    {
        app.storeSession("tok-1", TestApp::storedUser("u1", "giulia", "tok-1"));
        // Only the query zzmela finds a food; any other gets an empty result list with a normal
        // reply, not an error.
        app.backend().on("GET", "/api/client/diet/food-search", [](const RecordedRequest& r) {
            QJsonArray rows;
            if (r.queryItem("q") == "zzmela")
                rows.append(QJsonObject{{"name", "Mela Fuji"}, {"brand", "Melinda"}, {"kcal100", 55}});
            return Reply::json(QJsonObject{{"results", rows}});
        });
        // The override has to be in place before the picker opens, or its debounce could run on
        // real time.
        app.container().overrideWith(foodSearchTimersProvider, std::shared_ptr<TimerSource>(timers));
        window.resize(1280, 720);
        new OverlayHost(&window);
        window.show();
        opener = [this, food, grams]() -> QCoro::Task<> {
            answer.emplace(co_await showPlanFoodPicker(&window, app.container(), food, grams));
        };
        // The task starts at once and runs up to its first wait. Its handle is dropped, and the
        // coroutine goes on by itself until it fills in the answer.
        opener();
        // The condition also stores the pointer, so picker stays null if no sheet appears before
        // the wait gives up.
        waitUntil([&] { return (picker = window.findChild<PlanFoodPickerSheet*>()) != nullptr; });
    }
    QList<RecordedRequest> searches() { return app.backend().requestsTo("GET", "/api/client/diet/food-search"); }
    // All checked chips are returned, so comparing with a single label also shows that no second
    // chip is checked.
    QStringList checkedPresets() const
    {
        QStringList out;
        for (QPushButton* c : picker->presetChips())
            if (c->isChecked())
                out << c->text();
        return out;
    }
    void typeQuery(const QString& text)
    {
        // Selecting everything first makes the new text replace the old query and not extend it.
        // Advancing by the full debounce then makes a search due without real waiting.
        picker->searchField()->selectAll();
        QTest::keyClicks(picker->searchField(), text);
        timers->advance(PlanFoodPickerSheet::kDebounce.count());
    }
};

OffFood pickerApple()
{
    // The position depends on the order of the staple list, so the test that uses it first asserts
    // the name.
    return stapleFoodsLibrary()[79];
}

} // namespace

TEST(PlanFoodPicker, TheSearchFieldShowsItsMagnifier)
{
    PickerWindow w(std::nullopt, 100);
    ASSERT_EQ(w.picker->title(), QStringLiteral("Cerca alimento"));
    EXPECT_GT(testutil::lightPixelsOfChild(w.picker->searchField(), "planFoodPickerLens"), 12);
    // The picture is for viewing by eye; no expectation reads it.
    w.window.grab().save(QDir::tempPath() + "/t26_plan_picker_lens.png");
}

TEST(PlanFoodPicker, OpensOnTheFoodAtItsGramsWithTheSummaryScaled)
{
    // The numbers are per 100 g, in the order calories, protein, carbs, fat. At 37 g that is 400 ×
    // 0.37 = 148 kcal, and 20 × 0.37 = 7.4 g of protein, shown as 7.
    OffFood scanned{"Barretta", "Marca", 400, 20, 50, 13};
    PickerWindow w(scanned, 37);
    ASSERT_TRUE(w.picker);
    EXPECT_EQ(w.picker->title(), QStringLiteral("Quanti grammi?"));
    EXPECT_EQ(w.picker->gramsField()->text(), QStringLiteral("37"));
    // No preset is 37 g, so no chip may be checked.
    EXPECT_TRUE(w.checkedPresets().isEmpty());
    EXPECT_EQ(w.picker->summaryGrams()->text(), QStringLiteral("37g →"));
    EXPECT_EQ(w.picker->summaryKcal()->text(), QStringLiteral("148 kcal"));
    EXPECT_EQ(w.picker->miniMacroTexts(), (QStringList{"P 7g", "C 19g", "G 5g"})); // 4.81 and 18.5 round

    // Back: the empty search view with its hint.
    w.picker->headerButton()->click();
    EXPECT_EQ(w.picker->title(), QStringLiteral("Cerca alimento"));
    EXPECT_EQ(w.picker->bodyShown(), QStringLiteral("hint"));
    EXPECT_FALSE(w.picker->selectedFood().has_value());
}

TEST(PlanFoodPicker, PortionEntryPresetsAndTheAnswer)
{
    ASSERT_EQ(pickerApple().name, QStringLiteral("Mela"));
    PickerWindow w(pickerApple(), 100);
    EXPECT_EQ(w.checkedPresets(), QStringList{"100g"});
    w.picker->presetChips()[1]->click();
    EXPECT_EQ(w.picker->gramsField()->text(), QStringLiteral("80"));
    EXPECT_EQ(w.checkedPresets(), QStringList{"80g"});
    // The food has 52 kcal per 100 g, so 80 g gives 41.6, rounded to 42. Its 14 g of carbs give
    // 11.2, shown as 11.
    EXPECT_EQ(w.picker->summaryKcal()->text(), QStringLiteral("42 kcal"));
    EXPECT_EQ(w.picker->miniMacroTexts(), (QStringList{"P 0g", "C 11g", "G 0g"}));
    w.window.grab().save(QDir::tempPath() + "/t26_plan_picker.png");

    // Zero, empty and text are ignored; 1000 is taken.
    for (const char* ignored : {"0", "", "abc", "-5"}) {
        w.picker->gramsField()->selectAll();
        QTest::keyClicks(w.picker->gramsField(), ignored);
        // Typing an empty string sends no key, so the selected text has to be deleted with
        // Backspace to leave the field empty.
        if (QString(ignored).isEmpty())
            QTest::keyClick(w.picker->gramsField(), Qt::Key_Backspace);
        // The amount keeps its last accepted value, whatever the field itself shows at that
        // moment.
        EXPECT_EQ(w.picker->grams(), 80) << ignored;
        EXPECT_EQ(w.picker->summaryKcal()->text(), QStringLiteral("42 kcal")) << ignored;
    }
    w.picker->gramsField()->selectAll();
    QTest::keyClicks(w.picker->gramsField(), "1000");
    EXPECT_EQ(w.picker->summaryKcal()->text(), QStringLiteral("520 kcal"));
    EXPECT_EQ(w.picker->miniMacroTexts(), (QStringList{"P 0g", "C 140g", "G 0g"}));
    w.picker->gramsField()->selectAll();
    // The field ends on a rejected 0 just before the food is added, so the answer must come from
    // the last accepted amount, 1000, and not from the field's text.
    QTest::keyClicks(w.picker->gramsField(), "0");
    w.picker->addButton()->click();
    ASSERT_TRUE(waitUntil([&] { return w.answer.has_value(); }));
    ASSERT_TRUE(w.answer->has_value());
    EXPECT_EQ((*w.answer)->food.name, QStringLiteral("Mela"));
    EXPECT_EQ((*w.answer)->grams, 1000);
}

TEST(PlanFoodPicker, SearchesAfterTheDebounceAndAPickedResultStartsAtOneHundredGrams)
{
    PickerWindow w(std::nullopt, 100);
    EXPECT_EQ(w.picker->bodyShown(), QStringLiteral("hint"));
    w.picker->searchField()->setFocus();
    QTest::keyClicks(w.picker->searchField(), "zzm");
    // One millisecond short of the debounce, nothing may have been sent. The remaining letters
    // then get a full 350 ms, and a single request carries the whole word.
    w.timers->advance(349);
    EXPECT_TRUE(w.searches().isEmpty());
    QTest::keyClicks(w.picker->searchField(), "ela");
    w.timers->advance(350);
    ASSERT_TRUE(waitUntil([&] { return w.picker->bodyShown() == "results"; }, 8000));
    ASSERT_EQ(w.searches().size(), 1);
    EXPECT_EQ(w.searches()[0].queryItem("q"), QStringLiteral("zzmela"));
    QListView* list = w.picker->resultList();
    // An item view takes its mouse events on the viewport, and visualRect is given in the
    // viewport's coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(w.picker->results()->index(0)).center());
    ASSERT_TRUE(w.picker->selectedFood().has_value());
    EXPECT_EQ(w.picker->selectedFood()->brand, QStringLiteral("Melinda"));
    EXPECT_EQ(w.picker->grams(), 100);
    EXPECT_EQ(w.checkedPresets(), QStringList{"100g"});

    // Back keeps the query and results; one letter clears them and asks nothing.
    w.picker->headerButton()->click();
    EXPECT_EQ(w.picker->bodyShown(), QStringLiteral("results"));
    w.typeQuery("z");
    EXPECT_EQ(w.picker->bodyShown(), QStringLiteral("hint"));
    // The debounce has run out for the single letter as well, so the unchanged count shows that
    // the query was too short to send.
    EXPECT_EQ(w.searches().size(), 1);
    w.typeQuery("zznulla");
    ASSERT_TRUE(waitUntil([&] { return w.picker->bodyShown() == "message"; }, 8000));
    // A search without results shows a message quoting the query, which is a different state from
    // the hint shown before any search.
    EXPECT_EQ(w.picker->message(), std::optional<QString>("Nessun risultato per \"zznulla\""));

    // The close icon answers nothing.
    w.picker->headerButton()->click();
    ASSERT_TRUE(waitUntil([&] { return w.answer.has_value(); }));
    // The outer optional is now set and the inner one empty, which tells a closed picker from one
    // still open.
    EXPECT_FALSE(w.answer->has_value());
}
