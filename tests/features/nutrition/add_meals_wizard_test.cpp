/*
 * Drives the add-meals wizard through its own widgets against a fake backend and checks what it
 * shows, keeps and posts. AddMealsWindow registers the replies, waits for the diet state, then
 * starts the coroutine that opens the wizard and stores its answer. The path under test runs from
 * picking foods, to picking a meal, to a summary whose button logs the foods one by one. Answers
 * arrive through the event loop, so checks that depend on a reply wait for it with waitUntil,
 * while checks on the wizard's own state follow the click directly.
 */
#include "features/nutrition/add_meals_wizard.h"
#include "features/nutrition/diet_wizard_parts.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/client/client_diet_host.h"
#include "workspaces/client/client_provider.h"
#include "workspaces/client/diet_notifier.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>

using standin::RecordedRequest;
using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// A null frequency leaves the key out of the profile entirely, which is a different case from an
// empty or unknown value.
QJsonObject addMealsData(const char* frequency)
{
    // One 0 of 2000 pair serves all four macros, because the wizard tests do not look at the
    // client's progress.
    QJsonObject macro{{"current", 0}, {"target", 2000}};
    QJsonObject profile;
    if (frequency)
        profile.insert("meal_frequency", frequency);
    return QJsonObject{{"profile", profile},
                       {"onboarding_completed_at", "2025-01-10T09:00:00"},
                       {"progress", QJsonObject{{"macros", QJsonObject{{"calories", macro}, {"protein", macro},
                                                                       {"carbs", macro}, {"fat", macro}}}}}};
}

// The wizard open over a client's window, its result kept once it closes.
struct AddMealsWindow {
    // Members are destroyed in reverse order, so the window and the widgets in it go before the
    // app whose container they were built with.
    TestApp app;
    QWidget window;
    OverlayHost* overlay = nullptr;
    AddMealsWizardSheet* wizard = nullptr;
    // The outer optional says whether the wizard has closed and the inner one is what it answered,
    // so an empty outer value means it is still open.
    std::optional<std::optional<bool>> result;
    // Foods with these names are refused. The list is read at each request, so a test can change
    // it between two attempts.
    QStringList failingNames;
    int nextId = 1;
    // Kept as a member because a suspended lambda coroutine reaches its captures through the
    // closure object. A temporary lambda would be gone by the time the wizard closes and result is
    // written.
    std::function<QCoro::Task<>()> opener;

    // The order matters: replies first, then the notifier whose reads need them, then the window
    // and overlay, and last the wizard, which is opened over both.
    explicit AddMealsWindow(const char* frequency, QJsonArray recents = {}, bool recentsFail = false)
    {
        app.storeSession("tok-1", TestApp::storedUser("u1", "giulia", "tok-1"));
        app.backend().on("GET", "/api/client/data", Reply::json(addMealsData(frequency)));
        app.backend().on("GET", "/api/client/diet-log/:day", Reply::json(QJsonObject{{"meals", QJsonArray{}}}));
        // The failing variant answers 500, so the same constructor covers a client without recent
        // meals and one whose recent meals cannot be read.
        app.backend().on("GET", "/api/client/diet/recent",
                         recentsFail ? Reply::json(QJsonObject{{"detail", "no"}}, 500)
                                     : Reply::json(QJsonObject{{"meals", recents}}));
        // A refused food answers 422 and uses up no log id; accepted ones get 1, 2, 3 and so on.
        app.backend().on("POST", "/api/client/diet/log", [this](const RecordedRequest& r) {
            if (failingNames.contains(r.json().toObject().value("name").toString()))
                return Reply::json(QJsonObject{{"detail", "rifiutato"}}, 422);
            return Reply::json(QJsonObject{{"log_id", nextId++}});
        });
        DietNotifier* notifier = app.container().notifier(dietNotifierProvider);
        // The wizard is opened over a diet state that already holds a value, so its first step
        // does not race the client's data.
        waitUntil([notifier] { return notifier->state().value.has_value(); }, 8000);
        window.resize(1280, 720);
        overlay = new OverlayHost(&window);
        window.show();
        opener = [this]() -> QCoro::Task<> {
            const std::optional<bool> r = co_await showAddMealsWizard(&window, app.container(), clientDietHost());
            result = r;
        };
        // The returned task is dropped on purpose: the coroutine runs up to its first suspension
        // here and carries on through the event loop, reporting through result.
        opener();
        // The assignment inside the condition keeps the pointer that ended the wait. If no wizard
        // turns up, the member stays null.
        waitUntil([&] { return (wizard = window.findChild<AddMealsWizardSheet*>()) != nullptr; });
    }
    bool nextEnabled() const { return wizard->mainButton()->hasAction(); }
    // Options without a mealType property are skipped. The labels keep the order of the child
    // widgets, and the caller compares them in that order.
    QStringList optionLabels() const
    {
        QStringList out;
        for (WizardOption* o : wizard->findChildren<WizardOption*>("addMealsTypeOption"))
            if (!o->property("mealType").isNull() && o->parentWidget())
                out << o->label();
        return out;
    }
    // A closed dialog can remain a child of the window until it is deleted, so a visible one is
    // looked for; null means that none is open.
    PendingMealFormDialog* dialog() const
    {
        for (PendingMealFormDialog* d : window.findChildren<PendingMealFormDialog*>())
            if (d->isVisible())
                return d;
        return nullptr;
    }
    // Read from the recorded requests in order of arrival, so refused foods are listed too.
    QStringList postedNames()
    {
        QStringList out;
        for (const RecordedRequest& r : app.backend().requestsTo("POST", "/api/client/diet/log"))
            out << r.json().toObject().value("name").toString();
        return out;
    }
};

} // namespace

TEST(AddMealsWizard, NextFollowsEachStepsRuleAndTheMealStepOffersTheClientsSlots)
{
    struct Case {
        const char* frequency;
        QStringList labels;
    };
    // A frequency of "1" leaves dinner alone, while a missing frequency offers all five slots.
    const Case cases[] = {{"1", {"Cena"}},
                          {nullptr, {"Colazione", "Spuntino Mattina", "Pranzo", "Merenda", "Cena"}}};
    for (const Case& c : cases) {
        AddMealsWindow w(c.frequency, QJsonArray{QJsonObject{{"meal_name", "Toast"}, {"calories", 210}}});
        ASSERT_TRUE(w.wizard);
        EXPECT_EQ(w.wizard->stepCaption(), QStringLiteral("Passaggio 1 di 3"));
        EXPECT_EQ(w.wizard->stepTitle(), QStringLiteral("Cosa hai mangiato?"));
        EXPECT_FALSE(w.nextEnabled());
        // The optional gets a value when the read has ended, so waiting on it also guarantees that
        // the chips can be looked up.
        ASSERT_TRUE(waitUntil([&] { return w.wizard->recentMeals().has_value(); }));
        QPushButton* chip = w.wizard->findChild<QPushButton*>("addMealsRecentChip");
        ASSERT_TRUE(chip);
        chip->click();
        ASSERT_TRUE(w.nextEnabled());
        w.wizard->mainButton()->click();
        EXPECT_EQ(w.wizard->step(), 1);
        EXPECT_EQ(w.wizard->stepTitle(), QStringLiteral("Dove vuoi mettere questi pasti?"));
        EXPECT_EQ(w.wizard->findChild<QLabel*>("addMealsCountText")->text(), QStringLiteral("1 alimento · 210 kcal totali"));
        EXPECT_FALSE(w.nextEnabled());
        // The slots may appear after the step itself, hence the wait; on a timeout the message
        // lists the labels that were found.
        ASSERT_TRUE(waitUntil([&] { return w.optionLabels() == c.labels; }, 8000)) << w.optionLabels().join(",").toStdString();
        // The last option is "Cena" in both cases, which lets the checks below serve the one-slot
        // and the five-slot client alike.
        w.wizard->findChildren<WizardOption*>("addMealsTypeOption").last()->click();
        EXPECT_EQ(w.wizard->chosenMealType(), std::optional<QString>("cena"));
        ASSERT_TRUE(w.nextEnabled());
        // Back and forth keeps the foods and the meal.
        w.wizard->backButton()->click();
        EXPECT_EQ(w.wizard->step(), 0);
        EXPECT_EQ(w.wizard->pendingMeals().size(), 1);
        w.wizard->mainButton()->click();
        // No slot is picked again here, so an enabled button shows that the earlier choice
        // survived the trip back.
        EXPECT_TRUE(w.nextEnabled());
        w.wizard->mainButton()->click();
        EXPECT_EQ(w.wizard->stepTitle(), QStringLiteral("Resoconto"));
        EXPECT_EQ(w.wizard->mainButton()->label(), QStringLiteral("Conferma e registra"));
        EXPECT_EQ(w.wizard->findChild<QLabel*>("addMealsTotalTitle")->text(), QStringLiteral("Totale Cena"));
    }
}

TEST(AddMealsWizard, RecentMealsAreCutToWholeNumbersAndNamelessOnesArePasto)
{
    // Fractions are dropped, not rounded: 12.9 gives 12, 0.4 gives 0 and 3.99 gives 3. A text
    // where a number belongs, like "tanto", counts as 0.
    const QJsonArray recents{QJsonObject{{"meal_name", "Mela"}, {"calories", 12.9}, {"protein", 0.4}, {"carbs", 3.99}},
                             QJsonObject{{"calories", 100}, {"fat", "tanto"}}};
    AddMealsWindow w("5", recents);
    ASSERT_TRUE(waitUntil([&] { return w.wizard->findChildren<QPushButton*>("addMealsRecentChip").size() == 2; }));
    const QList<QPushButton*> chips = w.wizard->findChildren<QPushButton*>("addMealsRecentChip");
    // The chip itself carries no name; "Pasto" is filled in when the food is added, as the second
    // pending meal shows below.
    EXPECT_EQ(chips.at(1)->property("chipName").toString(), QString());
    chips.at(0)->click();
    chips.at(1)->click();
    // Tapping a chip again adds the food again instead of taking it away, so three taps on two
    // chips give three foods.
    chips.at(0)->click();
    ASSERT_EQ(w.wizard->pendingMeals().size(), 3);
    const PendingMeal apple = w.wizard->pendingMeals().at(0);
    // The figures are grams, kcal, protein, carbohydrates and fat. A recent meal is taken at 100
    // g.
    EXPECT_EQ(apple, (PendingMeal{"Mela", 100, 12, 0, 3, 0}));
    EXPECT_EQ(w.wizard->pendingMeals().at(1), (PendingMeal{"Pasto", 100, 100, 0, 0, 0}));
    // A failed read hides the strip and leaves the wizard working.
    AddMealsWindow failed("5", {}, true);
    ASSERT_TRUE(waitUntil([&] { return failed.wizard->recentMeals().has_value(); }));
    EXPECT_TRUE(failed.wizard->recentMeals()->isEmpty());
    // isVisibleTo tells whether the strip itself was hidden, whatever the state of the window
    // around it.
    EXPECT_FALSE(failed.wizard->findChild<QWidget*>("addMealsRecents")->isVisibleTo(failed.wizard));
}

TEST(AddMealsWizard, TheFoodDialogRefusesABlankNameAndNegativeAmountsAndEditsInPlace)
{
    AddMealsWindow w("5");
    w.wizard->findChild<QPushButton*>("addFoodButton")->click();
    ASSERT_TRUE(waitUntil([&] { return w.dialog() != nullptr; }));
    PendingMealFormDialog* d = w.dialog();
    EXPECT_EQ(d->title(), QStringLiteral("Aggiungi alimento"));
    EXPECT_EQ(d->gramsField()->text(), QStringLiteral("100"));
    d->nameField()->setText("   ");
    d->saveButton()->click();
    // Running the event loop gives a wrongly accepted form the chance to close, so the same
    // pointer afterwards proves that the dialog stayed.
    QCoreApplication::processEvents();
    ASSERT_EQ(w.dialog(), d);
    d->nameField()->setText("  Pollo ");
    d->gramsField()->setText("150,5");
    d->kcalField()->setText("-50");
    d->proteinField()->setText(" 31 ");
    d->fatField()->setText("x");
    d->saveButton()->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(w.dialog(), d);
    // The negative kcal is the sole field marked. Neither "150,5" nor "x" is held against the
    // user, though neither is a whole number.
    EXPECT_EQ(d->markedFields(), (QList<QLineEdit*>{d->kcalField()}));
    EXPECT_TRUE(w.wizard->pendingMeals().isEmpty());
    d->kcalField()->setText("+240");
    d->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return w.wizard->pendingMeals().size() == 1; }));
    // The name and " 31 " lose their spaces, "+240" is read as 240, "150,5" falls back to 100 g
    // and "x" becomes 0.
    EXPECT_EQ(w.wizard->pendingMeals().first(), (PendingMeal{"Pollo", 100, 240, 31, 0, 0}));
    EXPECT_EQ(w.wizard->findChild<QLabel*>("addMealsFoodDetail")->text(), QStringLiteral("100 g · 240 kcal · P31 C0 G0"));

    w.wizard->findChild<QPushButton*>("addMealsEditFood")->click();
    // The title is part of the condition so that the dialog used for adding cannot be taken for
    // the one that edits.
    ASSERT_TRUE(waitUntil([&] { return w.dialog() != nullptr && w.dialog()->title() == "Modifica alimento"; }));
    EXPECT_EQ(w.dialog()->kcalField()->text(), QStringLiteral("240"));
    w.dialog()->nameField()->setText("Tacchino");
    w.dialog()->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return w.wizard->pendingMeals().first().name == "Tacchino"; }));
    // Still one food: saving an edit replaces the entry and does not append a second one.
    EXPECT_EQ(w.wizard->pendingMeals().size(), 1);
    w.wizard->findChild<QPushButton*>("addMealsRemoveFood")->click();
    EXPECT_TRUE(w.wizard->pendingMeals().isEmpty());
    // The pending list empties at once, but the row area may be rebuilt later, so its empty text
    // is waited for.
    EXPECT_TRUE(waitUntil([&] { return w.wizard->findChild<QLabel*>("addMealsNoFood") != nullptr; }));
    EXPECT_FALSE(w.nextEnabled());
}

TEST(AddMealsWizard, FoodsAreLoggedOneAtATimeAndTheUnloggedOnesStayOnTheSummary)
{
    const QJsonArray recents{QJsonObject{{"meal_name", "A"}, {"calories", 100}},
                             QJsonObject{{"meal_name", "B"}, {"calories", 200}},
                             QJsonObject{{"meal_name", "C"}, {"calories", 300}}};
    AddMealsWindow w("5", recents);
    // With the middle food refused, the run shows both that logging goes on past a failure and
    // that the right food is kept.
    w.failingNames = {"B"};
    ASSERT_TRUE(waitUntil([&] { return w.wizard->findChildren<QPushButton*>("addMealsRecentChip").size() == 3; }));
    for (QPushButton* chip : w.wizard->findChildren<QPushButton*>("addMealsRecentChip"))
        chip->click();
    w.wizard->mainButton()->click();
    // The key is set directly, without a click on an option. The summary shows it as "MERENDA",
    // while the posts must carry the key itself.
    w.wizard->chooseMealType("spuntino_pomeriggio");
    w.wizard->mainButton()->click();
    ASSERT_EQ(w.wizard->step(), 2);
    EXPECT_EQ(w.wizard->findChild<QLabel*>("addMealsSummaryTitle")->text(), QStringLiteral("MERENDA"));
    EXPECT_EQ(w.wizard->findChild<QLabel*>("addMealsTotalKcal")->text(), QStringLiteral("600 kcal"));
    w.wizard->mainButton()->click();
    // No event loop has run since the click, so the flag must be raised by the click itself.
    EXPECT_TRUE(w.wizard->isSubmitting());
    ASSERT_TRUE(waitUntil([&] { return !w.wizard->isSubmitting(); }, 10000));
    // C was sent although B had been refused before it, and the order is that of the list.
    EXPECT_EQ(w.postedNames(), (QStringList{"A", "B", "C"}));
    for (const RecordedRequest& r : w.app.backend().requestsTo("POST", "/api/client/diet/log"))
        EXPECT_EQ(r.json().toObject().value("meal_type").toString(), QStringLiteral("spuntino_pomeriggio"));
    // An empty outer optional means that the wizard did not close on a partial success.
    ASSERT_FALSE(w.result.has_value());
    EXPECT_EQ(w.wizard->step(), 2);
    ASSERT_EQ(w.wizard->pendingMeals().size(), 1);
    EXPECT_EQ(w.wizard->pendingMeals().first().name, QStringLiteral("B"));
    EXPECT_EQ(w.wizard->unloggedText(), QStringLiteral("1 alimento non registrato"));
    EXPECT_EQ(w.overlay->currentSnackText(), QStringLiteral("1 alimento non registrato"));
    // The picture is saved for looking at; nothing is compared with it.
    const QImage shot = w.window.grab().toImage();
    shot.save(QDir::temp().filePath(QStringLiteral("add_meals_summary.png")));

    // Once the diary takes it, the wizard closes with true.
    w.failingNames.clear();
    w.wizard->mainButton()->click();
    ASSERT_TRUE(waitUntil([&] { return w.result.has_value(); }, 10000));
    EXPECT_EQ(*w.result, std::optional<bool>(true));
    // The second confirmation sends B alone. Sending the whole list again would log A and C twice.
    EXPECT_EQ(w.postedNames(), (QStringList{"A", "B", "C", "B"}));
}
