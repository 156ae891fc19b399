#include "core/platform/clock.h"
#include "features/nutrition/food_search_sheet.h"
#include "features/nutrition/plan/diet_plan_page.h"
#include "features/nutrition/plan/plan_add_sheet.h"
#include "features/nutrition/plan/plan_copy_day.h"
#include "features/nutrition/plan_food_picker.h"
#include "features/nutrition/recipes.h"
#include "kit/app_overlay.h"
#include "support/manual_timers.h"
#include "core/platform/app_navigator.h"
#include "core/state/core_providers.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/client/client_diet_host.h"
#include "workspaces/client/client_provider.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QPushButton>
#include <gtest/gtest.h>

using standin::RecordedRequest;
using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// Builds the client data reply. The kcal target decides whether the page shows a plan at all, and
// the nutritionist entry decides whether the client may edit it. Protein is 120.9 so that a test
// can tell cutting off the fraction (120) from rounding (121).
QJsonObject planPageData(bool nutritionist, double kcal)
{
    auto macro = [](double t) { return QJsonObject{{"current", 0}, {"target", t}}; };
    QJsonObject data{{"name", "Giulia"},
                     {"onboarding_completed_at", "2026-03-01T10:00:00"},
                     {"progress", QJsonObject{{"macros", QJsonObject{{"calories", macro(kcal)},
                                                                     {"protein", macro(120.9)},
                                                                     {"carbs", macro(200)},
                                                                     {"fat", macro(60)}}}}}};
    // The key is left out for a client who manages their own plan, not sent as null or false.
    if (nutritionist)
        data.insert("nutritionist", QJsonObject{{"id", 7}});
    return data;
}

// An Undefined type or name leaves its key out of the meal, which is not the same as sending null;
// the fourth Sunday meal uses this to reach the fallbacks for a meal with neither. Protein, carbs
// and fat are the same for every meal, so the expected request bodies below share 10, 20 and 5.
QJsonObject planPageMeal(int id, const QJsonValue& type, const QJsonValue& name, double kcal)
{
    QJsonObject m{{"id", id}, {"calories", kcal}, {"protein", 10}, {"carbs", 20}, {"fat", 5}};
    if (!type.isUndefined())
        m.insert("meal_type", type);
    if (!name.isUndefined())
        m.insert("meal_name", name);
    return m;
}

// Sunday's four meals, Monday's one, Tuesday's three.
QJsonObject planPageWeek()
{
    // The plan maps a day number, written as text, to that day's meals: "0" is Monday and "6" is
    // Sunday. Days without a key, such as Thursday's "3", are empty.
    QJsonObject plan;
    // Cena comes before Colazione here on purpose for the grouping: the page shows Colazione
    // first, so the first row on screen is meal 2, not meal 1. The 0 kcal meal gets no macro line,
    // and 350.7 shows where a fraction is kept and where it is cut.
    plan.insert("6", QJsonArray{planPageMeal(1, "cena", "Salmone", 500), planPageMeal(2, "colazione", "Avena", 350.7),
                                planPageMeal(3, "spuntino_sera", "Yogurt", 0), planPageMeal(4, QJsonValue::Undefined,
                                                                                                QJsonValue::Undefined, 120)});
    plan.insert("0", QJsonArray{planPageMeal(5, "pranzo", "Pasta", 600)});
    // One Pranzo and two Cena make three meals in two slots, so the copy summary can't confuse the
    // two counts.
    plan.insert("1", QJsonArray{planPageMeal(6, "pranzo", "Riso", 500), planPageMeal(7, "cena", "Pollo", 400),
                                planPageMeal(8, "cena", "Insalata", 100)});
    return QJsonObject{{"plan", plan}};
}

// A client window on Sunday 11 January 2026 with the stand-in serving the week.
struct PlanWindow {
    // Declared first so that it is destroyed last: members go in reverse order, so the window and
    // the widgets under it are gone before the container and the backend they use.
    TestApp app;
    QWidget window;
    OverlayHost* host = nullptr;
    // Shared with the container through the override in the constructor, so advancing it here
    // moves the timers that the food search waits on.
    std::shared_ptr<testutil::ManualTimerSource> timers = std::make_shared<testutil::ManualTimerSource>();
    // Counts the calls of the callback handed to the page in openPage; a successful reset is
    // expected to raise it by one, a failed one not at all.
    int dietChanged = 0;

    // By default the client has no nutritionist and a target of 2150.7 kcal, which gives an
    // editable plan.
    explicit PlanWindow(QJsonObject data = planPageData(false, 2150.7), QJsonObject week = planPageWeek())
    {
        // 11 January 2026 is a Sunday, so today is day 6 and the page opens on the four-meal day.
        // Noon UTC leaves the date unchanged in time zones less than twelve hours away. The
        // overrides come before the page is opened so that it is built on them.
        app.container().overrideWith<Clock>(clockProvider,
                                            std::make_shared<ManualClock>(QDateTime(QDate(2026, 1, 11), QTime(12, 0), Qt::UTC)));
        app.container().overrideWith(foodSearchTimersProvider, std::shared_ptr<TimerSource>(timers));
        app.storeSession("tok-1", TestApp::storedUser("u1", "giulia", "tok-1"));
        // Default replies. A test that needs a failure or a delay registers the same route again,
        // and the later reply takes over from then on.
        app.backend().on("GET", "/api/client/data", Reply::json(data));
        app.backend().on("GET", "/api/client/weekly-meal-plan", Reply::json(week));
        app.backend().on("POST", "/api/client/weekly-meal-plan/add", Reply::json(QJsonObject{{"id", 99}}));
        app.backend().on("DELETE", "/api/client/weekly-meal-plan/:id", Reply::json(QJsonObject{{"ok", true}}));
        app.backend().on("POST", "/api/client/debug/reset-diet-onboarding", Reply::json(QJsonObject{{"ok", true}}));
        window.resize(1280, 720);
        host = new OverlayHost(&window);
        window.show();
    }
    DietPlanPage* openPage()
    {
        // DietPlanPage::open returns null while the client data is missing, so the data must have
        // arrived first. A timeout also gives null, which callers have to check.
        if (!waitUntil([&] { return app.container().state(clientDataProvider)->value().hasValue(); }))
            return nullptr;
        return DietPlanPage::open(&window, app.container(), clientDietHost(), [this] { ++dietChanged; });
    }
    // Opens the page and waits until the week has loaded, so callers can use the rows straight
    // away. Null means that the page did not open, that it has no meal list because there is no
    // kcal target, or that loading took too long.
    WeeklyMealList* openList()
    {
        DietPlanPage* page = openPage();
        if (!page || !page->mealList())
            return nullptr;
        WeeklyMealList* list = page->mealList();
        if (!waitUntil([&] { return !list->isLoading(); }))
            return nullptr;
        return list;
    }
    // Searches everything under the window, hidden widgets included. A null name matches any
    // object of type T, which the recipe test uses to find the detail sheet.
    template <typename T> T* find(const char* name) { return window.findChild<T*>(name); }
    // Leaves out widgets that are hidden or sit inside a hidden parent, so the counts match what
    // the client would see. The order is that of the widget tree, and tests rely on it when they
    // take the first bin as that of the top row.
    template <typename T> QList<T*> visibleAll(const char* name)
    {
        QList<T*> out;
        for (T* w : window.findChildren<T*>(name))
            if (w->isVisibleTo(&window))
                out.append(w);
        return out;
    }
    QString snack() const { return host->currentSnackText(); }
    QList<QJsonObject> added()
    {
        QList<QJsonObject> out;
        for (const RecordedRequest& r : app.backend().requestsTo("POST", "/api/client/weekly-meal-plan/add"))
            out.append(r.json().toObject());
        return out;
    }
    // Saves a picture for looking at, not for checking. The result of save is ignored, so a folder
    // that does not exist doesn't fail the test.
    void shoot(const char* file) { window.grab().save(QStringLiteral("/tmp/h28shots/") + QLatin1String(file)); }
};

// Returns an empty string when no label has that name, so a comparison with real text fails with a
// readable message instead of crashing. The root itself must not be null.
QString planPageText(QWidget* root, const char* name)
{
    auto* l = root->findChild<QLabel*>(name);
    return l ? l->text() : QString();
}

} // namespace

TEST(DietPlanPage, TargetsAndEditingFollowTheNutritionist)
{
    struct Case {
        bool nutritionist;
        double kcal;
        bool planView;
        const char* noDietText;
    };
    // The two inputs act separately: a kcal target of 0 removes the plan in both modes, while the
    // nutritionist removes the editing buttons and changes the advice shown in place of a plan.
    const Case cases[] = {
        {false, 2150.7, true, ""},
        {true, 2150.7, true, ""},
        {true, 0, false, "Contatta il tuo nutrizionista per ricevere un piano alimentare"},
        {false, 0, false, "Completa il wizard \"Iniziamo!\" dalla schermata dieta per impostare i tuoi target."},
    };
    for (const Case& c : cases) {
        PlanWindow w(planPageData(c.nutritionist, c.kcal));
        DietPlanPage* page = w.openPage();
        ASSERT_TRUE(page);
        // Checked before the split below because reset is offered to a self-managed client even
        // when there is no plan to show.
        EXPECT_EQ(bool(w.find<QAbstractButton>("planResetButton")), !c.nutritionist);
        EXPECT_EQ(bool(page->mealList()), c.planView);
        if (!c.planView) {
            EXPECT_EQ(planPageText(page, "planNoDietText"), QString::fromUtf8(c.noDietText));
            EXPECT_FALSE(w.find<QAbstractButton>("planAddButton"));
            continue;
        }
        // The value labels of the macros share the name "macroValue", so each is looked up inside
        // its own card.
        auto* calories = page->findChild<QWidget*>("planMacroCalories");
        ASSERT_TRUE(calories);
        // Targets are cut, not rounded: 2150.7 reads 2150 and 120.9 reads 120, where rounding
        // would give 2151 and 121.
        EXPECT_EQ(planPageText(calories, "macroValue"), QStringLiteral("2150"));
        EXPECT_EQ(planPageText(page->findChild<QWidget*>("planMacroProtein"), "macroValue"), QStringLiteral("120"));
        WeeklyMealList* list = page->mealList();
        ASSERT_TRUE(waitUntil([&] { return !w.visibleAll<QWidget>("planMealRow").isEmpty(); }));
        EXPECT_EQ(list->selectedDay(), 6);
        EXPECT_EQ(list->todayIndex(), 6);
        // Sunday has four rows, so an editable plan shows four bins and one copy button; a
        // read-only one shows neither, though its rows are still there.
        EXPECT_EQ(w.visibleAll<QAbstractButton>("planMealDelete").size(), c.nutritionist ? 0 : 4);
        EXPECT_EQ(bool(w.find<QAbstractButton>("planAddButton")), !c.nutritionist);
        EXPECT_EQ(w.visibleAll<QAbstractButton>("planCopyButton").size(), c.nutritionist ? 0 : 1);
        w.shoot(c.nutritionist ? "plan_page_read_only.png" : "plan_page_self_managed.png");
    }
}

// Back closes the page onto the page that opened it; when that page is gone, the router goes
// back when it can and to the diet when it cannot.
TEST(DietPlanPage, BackClosesOntoItsOpenerOrFallsBackToTheDiet)
{
    struct Case {
        const char* name;
        bool openerGone;
        bool routerCanPop;
        const char* location; // where the navigator was sent ("" for nowhere)
        int pops;
    };
    // In the first case the router could pop as well, yet no pop is expected: an opener that still
    // exists wins over the router.
    for (const Case& c : {Case{"opener shown", false, true, "", 0}, Case{"router pops", true, true, "", 1},
                          Case{"to the diet", true, false, "/diet", 0}}) {
        SCOPED_TRACE(c.name);
        PlanWindow w;
        // The handlers below capture these locals by reference, so they must be uninstalled before
        // the loop body ends.
        int pops = 0;
        QString sentTo;
        auto nav = w.app.container().read(appNavigatorProvider);
        AppNavigator::Handlers handlers;
        handlers.go = [&](const QString& to, const QVariant&) { sentTo = to; };
        handlers.pop = [&] { ++pops; };
        handlers.canPop = [&] { return c.routerCanPop; };
        nav->install(handlers);
        ASSERT_TRUE(waitUntil([&] { return w.app.container().state(clientDataProvider)->value().hasValue(); }));
        // A separate opener under the window can be deleted without taking the window with it.
        auto* opener = new QWidget(&w.window);
        opener->show();
        QPointer<DietPlanPage> page = DietPlanPage::open(opener, w.app.container(), clientDietHost(), [] {});
        ASSERT_TRUE(page);
        // The page must outlive its opener: the back button is looked up under the window after
        // this delete, and the page is still used afterwards.
        if (c.openerGone)
            delete opener;
        w.find<QAbstractButton>("planBackButton")->click();
        EXPECT_FALSE(page->isVisible());
        EXPECT_EQ(sentTo, QString::fromLatin1(c.location));
        EXPECT_EQ(pops, c.pops);
        // Removes the handlers before pops and sentTo go out of scope.
        nav->uninstall();
    }
}

TEST(DietPlanPage, OpeningBeforeTheClientDataDoesNothing)
{
    PlanWindow w;
    // The reply is held back for three seconds and the provider is invalidated, so open runs with
    // no client data at hand. It has to return null at once rather than wait or leave a half-built
    // page under the window.
    w.app.backend().on("GET", "/api/client/data", Reply::json(planPageData(false, 2000)).withDelay(3000));
    w.app.container().invalidate(clientDataProvider);
    EXPECT_EQ(DietPlanPage::open(&w.window, w.app.container(), clientDietHost(), [] {}), nullptr);
    EXPECT_FALSE(w.find<DietPlanPage>("dietPlanPage"));
}

TEST(DietPlanPage, GroupsCountsAndMacroLinesOfADay)
{
    PlanWindow w;
    WeeklyMealList* list = w.openList();
    ASSERT_TRUE(list);
    // Groups follow the order of the slots, not of the plan, and a slot without meals, here
    // Pranzo, is left out. A type with no known label keeps its raw key and a general icon in its
    // header, and the meal without a type falls into "altro" at the end.
    EXPECT_EQ(list->shownGroups(), (QStringList{"colazione", "cena", "spuntino_sera", "altro"}));
    EXPECT_EQ(planPageText(list, "planDayTitle"), QStringLiteral("Domenica"));
    EXPECT_EQ(planPageText(list, "planDayCount"), QStringLiteral("4 pasti pianificati"));
    // Yogurt has 0 kcal: three macro lines for four rows; 350.7 stands as the plan gives it.
    const QList<QLabel*> macros = w.visibleAll<QLabel>("planMealMacros");
    ASSERT_EQ(macros.size(), 3);
    EXPECT_EQ(macros[0]->text(), QStringLiteral("350.7 kcal  ·  P10g  C20g  G5g"));
    QStringList headers;
    for (QLabel* h : w.visibleAll<QLabel>("planGroupHeader"))
        headers.append(h->text());
    EXPECT_EQ(headers, (QStringList{QStringLiteral("🌅  Colazione"), QStringLiteral("🌙  Cena"),
                                    QStringLiteral("🍴  spuntino_sera"), QStringLiteral("🍴  altro")}));

    struct DayCase {
        int day;
        const char* count;
    };
    // Covers the three wordings: one meal, several, and none. Day 3 has no key in the plan, which
    // must read as an empty day and take the copy button away.
    for (const DayCase& c : {DayCase{0, "1 pasto pianificato"}, DayCase{1, "3 pasti pianificati"},
                             DayCase{3, "Nessun pasto pianificato"}}) {
        // The temporary byte array lives until the end of the whole statement, so the pointer
        // passed to find stays valid during the lookup.
        w.find<QAbstractButton>(QStringLiteral("planDayChip%1").arg(c.day).toLatin1().constData())->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(planPageText(list, "planDayCount"), QString::fromUtf8(c.count));
        EXPECT_EQ(w.visibleAll<QAbstractButton>("planCopyButton").size(), c.day == 3 ? 0 : 1);
    }
    EXPECT_EQ(planPageText(list, "planEmptyTitle"), QStringLiteral("Nessun pasto per Giovedì"));
    EXPECT_EQ(w.visibleAll<QAbstractButton>("planAddFirstButton").size(), 1);
}

TEST(DietPlanPage, AFailedDeleteShowsTheErrorAndKeepsTheList)
{
    PlanWindow w;
    // The 300 ms delay leaves time to see the bin disabled before the failure arrives.
    w.app.backend().on("DELETE", "/api/client/weekly-meal-plan/:id",
                       Reply::json(QJsonObject{{"detail", "Pasto bloccato"}}, 500).withDelay(300));
    WeeklyMealList* list = w.openList();
    ASSERT_TRUE(list);
    // Fetches made so far. After the failed delete the number must be the same, and after the
    // successful one it must be higher.
    const int fetches = static_cast<int>(w.app.backend().requestsTo("GET", "/api/client/weekly-meal-plan").size());
    bool finished = false;
    QObject::connect(list, &WeeklyMealList::deleteFinished, [&] { finished = true; });
    w.visibleAll<QAbstractButton>("planMealDelete").first()->click();
    // Its bin waits, disabled, for the answer.
    ASSERT_TRUE(waitUntil([&] {
        // Looked up afresh on every pass, so the check does not hold on to a button from rows that
        // may have been rebuilt.
        const auto bins = w.visibleAll<QAbstractButton>("planMealDelete");
        return !bins.isEmpty() && !bins.first()->isEnabled();
    }));
    ASSERT_TRUE(waitUntil([&] { return finished; }, 8000));
    QList<RecordedRequest> deletes;
    // Filtered by method, since the recorded path carries the meal's id and not the ":id" pattern
    // of the route.
    for (const RecordedRequest& r : w.app.backend().requests())
        if (r.method == QLatin1String("DELETE"))
            deletes.append(r);
    ASSERT_EQ(deletes.size(), 1);
    // The top row is meal 2, Avena: Colazione is shown first although the plan lists meal 1 before
    // it.
    EXPECT_EQ(deletes.first().path, QStringLiteral("/api/client/weekly-meal-plan/2"));
    EXPECT_TRUE(w.snack().startsWith(QStringLiteral("Errore: ")));
    EXPECT_TRUE(w.snack().contains(QStringLiteral("Pasto bloccato")));
    ASSERT_TRUE(waitUntil([&] { return w.visibleAll<QWidget>("planMealRow").size() == 4; }));
    EXPECT_TRUE(w.visibleAll<QAbstractButton>("planMealDelete").first()->isEnabled());
    EXPECT_EQ(w.app.backend().requestsTo("GET", "/api/client/weekly-meal-plan").size(), fetches);

    // A delete that works reloads the plan.
    w.app.backend().on("DELETE", "/api/client/weekly-meal-plan/:id", Reply::json(QJsonObject{{"ok", true}}));
    // The first delete left this true; without clearing it the wait below would end at once.
    finished = false;
    w.visibleAll<QAbstractButton>("planMealDelete").first()->click();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_TRUE(waitUntil([&] {
        return w.app.backend().requestsTo("GET", "/api/client/weekly-meal-plan").size() > fetches;
    }));
}

TEST(DietPlanPage, ResetAsksThenResetsAndCloses)
{
    PlanWindow w;
    // A QPointer turns null when the page is deleted, which is how the end of the test sees that
    // it has closed.
    QPointer<DietPlanPage> page = w.openPage();
    ASSERT_TRUE(page);
    // Runs one round of the reset dialog: waits for a clear screen, opens the dialog, checks its
    // message and clicks the named button. False means that a wait ran out, so callers assert on
    // it.
    const auto answer = [&](const char* button) {
        // The last dialog has gone first.
        if (!waitUntil([&] {
                // A closed dialog stays findable by name until its deferred deletion is carried
                // out. Forcing that here keeps the next lookup from clicking a button of the
                // previous dialog.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return !w.find<QAbstractButton>("confirmButton") && w.host->sheets().isEmpty();
            }))
            return false;
        w.find<QAbstractButton>("planResetButton")->click();
        if (!waitUntil([&] { return w.find<QAbstractButton>(button) != nullptr; }))
            return false;
        EXPECT_EQ(planPageText(&w.window, "confirmMessage"),
                  QStringLiteral("Azzera i target dieta. Tornerai alla schermata \"Iniziamo\"."));
        w.find<QAbstractButton>(button)->click();
        return true;
    };
    ASSERT_TRUE(answer("cancelButton"));
    QTest::qWait(0);
    EXPECT_TRUE(waitUntil([&] { return w.host->sheets().isEmpty(); }));
    // Cancelling sends nothing, so the two requests counted at the end come from the failed reset
    // and the successful one.
    EXPECT_TRUE(w.app.backend().requestsTo("POST", "/api/client/debug/reset-diet-onboarding").isEmpty());

    w.app.backend().on("POST", "/api/client/debug/reset-diet-onboarding",
                       Reply::json(QJsonObject{{"detail", "non ora"}}, 500));
    ASSERT_TRUE(answer("confirmButton"));
    ASSERT_TRUE(waitUntil([&] { return w.snack().startsWith(QStringLiteral("Errore reset: ")); }, 8000));
    // After a failed reset the page stays open and the caller is not told of any change.
    EXPECT_TRUE(page && page->isVisible());
    EXPECT_EQ(w.dietChanged, 0);

    w.app.backend().on("POST", "/api/client/debug/reset-diet-onboarding", Reply::json(QJsonObject{{"ok", true}}));
    ASSERT_TRUE(waitUntil([&] { return w.host->sheets().isEmpty(); }));
    ASSERT_TRUE(answer("confirmButton"));
    EXPECT_TRUE(waitUntil([&] { return !page; }, 8000));
    EXPECT_EQ(w.dietChanged, 1);
    EXPECT_EQ(w.app.backend().requestsTo("POST", "/api/client/debug/reset-diet-onboarding").size(), 2);
}

TEST(PlanCopyDay, StepsOrderTheMealsAndNeverOfferTheSourceDay)
{
    // Tuesday's meals are handed straight to the sheet, which needs no window, container or
    // backend to work out its steps.
    const QJsonArray tuesday = planPageWeek().value("plan").toObject().value("1").toArray();
    PlanCopyDaySheet sheet(1, tuesday);
    EXPECT_EQ(sheet.types(), (QStringList{"pranzo", "cena"}));
    // All types start ticked. The first call unticks Pranzo, leaving Cena alone, and the second
    // adds Pranzo back at the end. Meals are then taken type by type, each type in plan order, so
    // Pollo still precedes Insalata.
    sheet.toggleType("pranzo");
    sheet.toggleType("pranzo");
    // Pranzo ticked again moves last: the Cena meals come first.
    QStringList names;
    for (const QJsonObject& m : sheet.selectedMeals())
        names.append(m.value("meal_name").toString());
    EXPECT_EQ(names, (QStringList{"Pollo", "Insalata", "Riso"}));
    sheet.toggleType("pranzo");
    sheet.toggleType("cena");
    // With no type ticked there is nothing to copy, so the sheet must not move on.
    EXPECT_FALSE(sheet.findChild<QAbstractButton*>("copyMainButton")->isEnabled());
    sheet.toggleType("cena");
    sheet.toggleType("pranzo");
    sheet.findChild<QAbstractButton*>("copyMainButton")->click();
    ASSERT_EQ(sheet.step(), 1);
    QCoreApplication::processEvents();
    // The source day has no button, and toggling it by call further down is ignored too, so a day
    // can't be copied onto itself.
    EXPECT_FALSE(sheet.findChild<QAbstractButton*>("copyDay1"));
    EXPECT_EQ(sheet.findChild<QLabel*>("copySummary")->text(),
              QStringLiteral("3 pasti da 2 slot verranno aggiunti ai giorni selezionati"));
    auto* main = sheet.findChild<QAbstractButton*>("copyMainButton");
    EXPECT_EQ(main->text(), QStringLiteral("Seleziona almeno un giorno"));
    EXPECT_FALSE(main->isEnabled());
    // Targets keep the order of ticking, 4, 0, 6, and are not sorted; the copy follows that order.
    for (int d : {4, 0, 6})
        sheet.toggleDay(d);
    sheet.toggleDay(1);
    EXPECT_EQ(sheet.targetDays(), (QList<int>{4, 0, 6}));
    EXPECT_EQ(sheet.findChild<QAbstractButton*>("copyMainButton")->text(), QStringLiteral("Copia in 3 giorni"));
    // Going back to the meals and forward again must not lose the ticked days.
    sheet.setStep(0);
    sheet.setStep(1);
    EXPECT_EQ(sheet.targetDays(), (QList<int>{4, 0, 6}));
}

TEST(PlanCopyDay, CopiesOneRequestAtATimeInTickedOrderThenRefreshes)
{
    PlanWindow w;
    WeeklyMealList* list = w.openList();
    ASSERT_TRUE(list);
    w.visibleAll<QAbstractButton>("planCopyButton").first()->click();
    ASSERT_TRUE(waitUntil([&] { return w.find<PlanCopyDaySheet>("planCopyDaySheet") != nullptr; }));
    auto* sheet = w.find<PlanCopyDaySheet>("planCopyDaySheet");
    EXPECT_EQ(planPageText(sheet, "copyTitle"), QStringLiteral("Copia da Domenica — passo 1 di 2"));
    // Only Colazione (Avena, 350.7 kcal) and the nameless meal.
    sheet->toggleType("cena");
    sheet->toggleType("spuntino_sera");
    sheet->findChild<QAbstractButton*>("copyMainButton")->click();
    // Friday is ticked before Tuesday, so the expected days are 4, 4, 1, 1; sorting them would put
    // Tuesday first.
    sheet->toggleDay(4);
    sheet->toggleDay(1);
    ASSERT_TRUE(waitUntil([&] {
        auto* main = sheet->findChild<QAbstractButton*>("copyMainButton");
        return main && main->isVisibleTo(&w.window) && main->text() == QStringLiteral("Copia in 2 giorni");
    }));
    w.shoot("plan_copy_step2.png");
    const int fetches = static_cast<int>(w.app.backend().requestsTo("GET", "/api/client/weekly-meal-plan").size());
    // The third add fails.
    int calls = 0;
    // The third request is Avena for Tuesday. Its failure must not stop the run: the fourth is
    // still sent, which gives three copied and one failed. The counter is captured by reference,
    // so the test waits for copyFinished before relying on it.
    w.app.backend().on("POST", "/api/client/weekly-meal-plan/add", [&calls](const RecordedRequest&) {
        return ++calls == 3 ? Reply::json(QJsonObject{{"detail", "no"}}, 500) : Reply::json(QJsonObject{{"id", 1}});
    });
    bool done = false;
    QObject::connect(list, &WeeklyMealList::copyFinished, [&] { done = true; });
    sheet->findChild<QAbstractButton*>("copyMainButton")->click();
    ASSERT_TRUE(waitUntil([&] { return done; }, 10000));
    const QList<QJsonObject> bodies = w.added();
    ASSERT_EQ(bodies.size(), 4);
    // Shows how a meal is rebuilt for the request: 350.7 kcal is cut to 350, a missing type
    // becomes "colazione", a missing name becomes "Pasto", and the description is sent as an
    // explicit null.
    const QJsonObject expected[] = {
        {{"day_of_week", 4}, {"meal_type", "colazione"}, {"meal_name", "Avena"}, {"description", QJsonValue::Null},
         {"calories", 350}, {"protein", 10}, {"carbs", 20}, {"fat", 5}},
        {{"day_of_week", 4}, {"meal_type", "colazione"}, {"meal_name", "Pasto"}, {"description", QJsonValue::Null},
         {"calories", 120}, {"protein", 10}, {"carbs", 20}, {"fat", 5}},
    };
    EXPECT_EQ(bodies[0], expected[0]);
    EXPECT_EQ(bodies[1], expected[1]);
    EXPECT_EQ(bodies[2].value("day_of_week").toInt(), 1);
    EXPECT_EQ(bodies[3].value("meal_name").toString(), QStringLiteral("Pasto"));
    EXPECT_EQ(w.snack(), QStringLiteral("3 copiati, 1 falliti"));
    // Exactly one more fetch: the plan is refreshed once after the whole run, not after each meal.
    EXPECT_TRUE(waitUntil([&] {
        return w.app.backend().requestsTo("GET", "/api/client/weekly-meal-plan").size() == fetches + 1;
    }));
}

TEST(PlanCopyDay, OneMealToOneDayReadsSingular)
{
    PlanWindow w;
    WeeklyMealList* list = w.openList();
    ASSERT_TRUE(list);
    bool done = false;
    QObject::connect(list, &WeeklyMealList::copyFinished, [&] { done = true; });
    // Starts the copy without the sheet: one meal for one day makes a single request, enough to
    // check the wording for one day.
    list->copyDayToTargets({planPageMeal(1, "cena", "Salmone", 500)}, {2});
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(w.snack(), QStringLiteral("1 pasti copiati in 1 giorno"));
}

namespace {

// Opens the sheet for day 2, the day number expected later in the add request. The sheet is found
// by name under the window, and null is returned when it isn't there.
PlanAddSheet* planPageOpenAdd(PlanWindow& w)
{
    PlanAddSheet::open(&w.window, w.app.container(), clientDietHost(), 2, QStringLiteral("Mercoledì"));
    PlanAddSheet* sheet = w.find<PlanAddSheet>("planAddSheet");
    if (sheet)
        waitUntil([&] { return sheet->isVisible(); });
    return sheet;
}

// Names of the recipes now listed, in row order. The model mixes kinds of rows, such as the
// section title in row 0, so other kinds are skipped.
QStringList planPageRecipeNames(PlanAddSheet* sheet)
{
    QStringList out;
    for (int i = 0; i < sheet->rows()->rowCount(); ++i)
        if (sheet->rows()->rowAt(i).kind == PlanAddRowsModel::Recipe)
            out.append(sheet->rows()->rowAt(i).title);
    return out;
}

} // namespace

TEST(PlanAddSheet, RecipesFilterOnEveryKeystrokeAndFoodsAfterTheDebounce)
{
    PlanWindow w;
    w.app.backend().on("GET", "/api/client/diet/food-search", Reply::json(QJsonArray{}));
    PlanAddSheet* sheet = planPageOpenAdd(w);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), QStringLiteral("Aggiungi pasto — Mercoledì"));
    EXPECT_EQ(sheet->rows()->rowAt(0).title, QStringLiteral("PASTI CONSIGLIATI · 52"));
    EXPECT_EQ(planPageRecipeNames(sheet).size(), 52);

    sheet->searchField()->setText("avena");
    // The first and the last two names do not contain "avena", so the text is matched against more
    // than the recipe's name. No timer is advanced here: recipes are filtered as the text changes.
    EXPECT_EQ(planPageRecipeNames(sheet),
              (QStringList{"Pancakes proteici alla banana", "Porridge avena e frutti di bosco",
                           "Overnight oats con banana e cacao", "Crepes proteiche alla nutella"}));
    sheet->searchField()->setText("pollo");
    EXPECT_TRUE(planPageRecipeNames(sheet).contains("Salmone teriyaki con riso"));

    // One letter sends nothing; the second sends one search 350 ms after it.
    sheet->searchField()->clear();
    // Lets the delay of the earlier words run out. The count of 0 below covers them too, so
    // replacing or clearing the text before 350 ms have passed must also drop its search.
    w.timers->advance(400);
    const auto searches = [&] { return w.app.backend().requestsTo("GET", "/api/client/diet/food-search").size(); };
    sheet->searchField()->setText("q");
    w.timers->advance(400);
    QCoreApplication::processEvents();
    EXPECT_EQ(searches(), 0);
    sheet->searchField()->setText("qz");
    // Tests the edge of the delay: nothing at 349 ms, one request once the last millisecond makes
    // it 350.
    w.timers->advance(349);
    EXPECT_EQ(searches(), 0);
    bool searched = false;
    // Connected before the timer fires so that the signal can't be missed.
    QObject::connect(sheet, &PlanAddSheet::searchFinished, [&] { searched = true; });
    w.timers->advance(1);
    ASSERT_TRUE(waitUntil([&] { return searched; }));
    EXPECT_EQ(searches(), 1);
    EXPECT_EQ(sheet->messageText(), QStringLiteral("Nessun risultato per \"qz\"."));

    sheet->searchField()->clear();
    // Filters narrow the list together: a recipe has to satisfy both to stay.
    sheet->toggleFilter("Vegano");
    sheet->toggleFilter("Veloce ≤15 min");
    EXPECT_EQ(planPageRecipeNames(sheet),
              (QStringList{"Porridge avena e frutti di bosco", "Hummus, verdure crude e pita", "Mela e mandorle",
                           "Hummus di ceci con carote", "Pasta integrale con pomodoro e basilico",
                           "Insalata di lenticchie e rucola"}));
    w.shoot("plan_add_sheet_filters.png");
    // Switches on the filters that are still off. Toggling one that is already active would switch
    // it off again, hence the check.
    for (const DietFilter& f : dietFilters())
        if (!sheet->activeFilters().contains(f.label))
            sheet->toggleFilter(f.label);
    EXPECT_EQ(sheet->bodyShown(), QStringLiteral("message"));
    EXPECT_EQ(sheet->messageText(), QStringLiteral("Nessuna ricetta corrisponde ai filtri attivi."));
    // With the suggestions switched off and the search field empty there is nothing to list, so
    // the hint takes the place of the message.
    sheet->suggestionsSwitch()->click();
    EXPECT_EQ(sheet->bodyShown(), QStringLiteral("hint"));
}

// The filter pills are stadiums: 8 above and below the label, ends rounded to half the height.
TEST(PlanAddSheet, FilterPillsAreRoundedAtBothEnds)
{
    PlanWindow w;
    PlanAddSheet* sheet = planPageOpenAdd(w);
    ASSERT_TRUE(sheet);
    // Selects one pill so that the selected and the plain style are both drawn.
    sheet->toggleFilter("Vegano");
    QCoreApplication::processEvents();
    const QList<QPushButton*> pills = sheet->findChildren<QPushButton*>(QStringLiteral("planAddPill"));
    ASSERT_FALSE(pills.isEmpty());
    int selected = 0;
    for (QPushButton* pill : pills) {
        SCOPED_TRACE(pill->text().toStdString());
        EXPECT_EQ(pill->height(), 34);
        // Drawn alone on a clear image: the corners outside the rounded ends stay clear.
        QImage img(pill->size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it must be cleared before the alpha of the
        // corners means anything.
        img.fill(Qt::transparent);
        // Passing DrawChildren alone leaves out the default window background, which could
        // otherwise fill the corners and hide their rounding.
        pill->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_EQ(img.pixelColor(0, 0).alpha(), 0);
        EXPECT_EQ(img.pixelColor(img.width() - 1, img.height() - 1).alpha(), 0);
        EXPECT_GT(img.pixelColor(img.width() / 2, 0).alpha(), 0);             // the top border
        EXPECT_GT(img.pixelColor(img.width() / 2, img.height() / 2).alpha(), 0); // the fill
        // The selected pill is recognised by the tick in front of its label; exactly one must
        // carry it.
        selected += pill->text().startsWith(QStringLiteral("✓ ")) ? 1 : 0;
    }
    EXPECT_EQ(selected, 1);
}

TEST(PlanAddSheet, AnAnswerOlderThanTheNewestSearchIsDropped)
{
    PlanWindow w;
    // The old query answers 300 ms late and the new one without delay, so the replies come back in
    // the opposite order to the requests.
    w.app.backend().on("GET", "/api/client/diet/food-search", [](const RecordedRequest& r) {
        const QString q = r.queryItem("q");
        const QJsonObject row{{"name", q == "zzvecchio" ? "Vecchio" : "Nuovo"},
                              {"kcal100", 100},
                              {"protein100", 10},
                              {"carbs100", 20},
                              {"fat100", 5}};
        return Reply::json(QJsonObject{{"results", QJsonArray{row}}})
            .withDelay(q == "zzvecchio" ? 300 : 0);
    });
    QPointer<PlanAddSheet> sheet = planPageOpenAdd(w);
    ASSERT_TRUE(sheet);
    int finished = 0;
    QObject::connect(sheet, &PlanAddSheet::searchFinished, [&] { ++finished; });
    sheet->searchField()->setText("zzvecchio");
    w.timers->advance(350);
    // The first search must already be on its way. Typing the second word earlier would only
    // restart the delay, and there would be no old answer to drop.
    ASSERT_TRUE(waitUntil([&] {
        return w.app.backend().requestsTo("GET", "/api/client/diet/food-search").size() == 1;
    }));
    sheet->searchField()->setText("zznuovo");
    w.timers->advance(350);
    // The newer answer first, then the older one, which changes nothing.
    ASSERT_TRUE(waitUntil([&] { return finished == 2; }));
    ASSERT_EQ(sheet->foodResults().size(), 1);
    EXPECT_EQ(sheet->foodResults().first().name, "Nuovo");
}

TEST(PlanAddSheet, ARecipeGoesUnscaledToTheChosenSlotAndAFailureKeepsTheSheet)
{
    PlanWindow w;
    w.app.backend().on("POST", "/api/client/weekly-meal-plan/add", Reply::json(QJsonObject{{"detail", "pieno"}}, 500));
    // Guarded because the sheet deletes itself after a successful add; the test checks that it
    // survives a failure and is gone after success.
    QPointer<PlanAddSheet> sheet = planPageOpenAdd(w);
    ASSERT_TRUE(sheet);
    const RecipeSuggestion recipe = recipeSuggestions().at(0);
    // Takes one recipe through the whole flow: the detail sheet, then either close, or add and the
    // Cena slot, then the end of the flow. It returns false when a step doesn't appear in time.
    const auto addThroughDetail = [&](bool add) {
        bool finished = false;
        // Connected for this call only: a later call's sheet must not write to this frame.
        QObject callScope;
        QObject::connect(sheet, &PlanAddSheet::flowFinished, &callScope, [&] { finished = true; });
        // Waits until the sheets of the previous round are really deleted, so that the lookups
        // below can't find their old buttons.
        if (!waitUntil([&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return !w.window.findChild<RecipeDetailSheet*>() && !w.find<QAbstractButton>("planSlot_cena");
            }))
            return false;
        sheet->onRecipeTap(recipe);
        if (!waitUntil([&] { return w.find<RecipeDetailSheet>(nullptr) != nullptr; }))
            return false;
        RecipeDetailSheet* detail = w.window.findChild<RecipeDetailSheet*>();
        (add ? detail->addButton() : detail->closeButton())->click();
        if (add) {
            if (!waitUntil([&] { return w.find<QAbstractButton>("planSlot_cena") != nullptr; }))
                return false;
            w.find<QAbstractButton>("planSlot_cena")->click();
        }
        return waitUntil([&] { return finished; }, 8000);
    };
    // Closing the detail still ends the flow with flowFinished, but sends no request.
    ASSERT_TRUE(addThroughDetail(false));
    EXPECT_TRUE(w.added().isEmpty());
    ASSERT_TRUE(addThroughDetail(true));
    EXPECT_TRUE(w.snack().startsWith(QStringLiteral("Errore: ")));
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());

    w.app.backend().on("POST", "/api/client/weekly-meal-plan/add", Reply::json(QJsonObject{{"id", 5}}));
    ASSERT_TRUE(addThroughDetail(true));
    const QList<QJsonObject> bodies = w.added();
    // The failed attempt was recorded as well, so the successful body is the second one. It
    // carries the recipe's own figures unchanged and day 2 from the opened sheet.
    ASSERT_EQ(bodies.size(), 2);
    EXPECT_EQ(bodies[1], (QJsonObject{{"day_of_week", 2}, {"meal_type", "cena"}, {"meal_name", recipe.name},
                                      {"description", QJsonValue::Null}, {"calories", recipe.kcal},
                                      {"protein", recipe.protein}, {"carbs", recipe.carbs}, {"fat", recipe.fat}}));
    EXPECT_TRUE(waitUntil([&] { return !sheet; }));
}

TEST(PlanAddSheet, CameraRepliesReadAsTheScanReaders)
{
    struct Case {
        const char* what;
        QJsonObject reply;
        int pickerGrams; // 0: not found
    };
    // Replies come in two shapes, found with product and status with data. Serving sizes are cut
    // to whole grams, 37.9 to 37, also when sent as text, "25.5" to 25; without a serving the
    // picker starts at 100. A not_found status beats found being true.
    const Case cases[] = {
        {"serving 37.9", QJsonObject{{"found", true}, {"product", QJsonObject{{"name", "Cracker"}, {"serving_quantity", 37.9},
                                                                               {"per_100g", QJsonObject{{"cals", 420}}}}}}, 37},
        {"serving as text", QJsonObject{{"status", "success"}, {"data", QJsonObject{{"name", "Grissini"}, {"serving_quantity", "25.5"}}}}, 25},
        {"no serving", QJsonObject{{"status", "success"}, {"data", QJsonObject{{"name", "Latte"}}}}, 100},
        {"not_found wins", QJsonObject{{"status", "not_found"}, {"found", true}}, 0},
    };
    for (const Case& c : cases) {
        PlanWindow w;
        w.app.backend().on("GET", "/api/client/diet/barcode/:code", Reply::json(c.reply));
        PlanAddSheet* sheet = planPageOpenAdd(w);
        ASSERT_TRUE(sheet);
        bool finished = false;
        QObject::connect(sheet, &PlanAddSheet::flowFinished, [&] { finished = true; });
        // Hands over the code as if the camera had read it, so no camera is needed.
        sheet->handleBarcodeResult("8001234567890");
        // Only the path for an unknown product ends the flow by itself. Otherwise the picker stays
        // open waiting for the client, so the test waits for the picker instead of flowFinished.
        if (c.pickerGrams == 0) {
            ASSERT_TRUE(waitUntil([&] { return finished; }, 8000)) << c.what;
            EXPECT_EQ(w.snack(), QStringLiteral("Prodotto non trovato per 8001234567890"));
            EXPECT_FALSE(w.window.findChild<PlanFoodPickerSheet*>());
        } else {
            ASSERT_TRUE(waitUntil([&] { return w.window.findChild<PlanFoodPickerSheet*>() != nullptr; }, 8000)) << c.what;
            EXPECT_EQ(w.window.findChild<PlanFoodPickerSheet*>()->grams(), c.pickerGrams) << c.what;
        }
        // The waiting box is gone on every path.
        EXPECT_TRUE(waitUntil([&] {
            // Only dialogs count: the add sheet and the picker may rightly still be open.
            for (AppSheet* s : w.host->sheets())
                if (s->isDialog())
                    return false;
            return true;
        })) << c.what;
    }
}

TEST(PlanAddSheet, APhotoWithoutNameIsAScannedMeal)
{
    PlanWindow w;
    // The reply has no name and no fat, and sends the calories as text, so one answer covers the
    // fallback name, the missing macro and the conversion.
    w.app.backend().on("POST", "/api/client/diet/scan",
                       Reply::json(QJsonObject{{"data", QJsonObject{{"total_kcal", "412.5"}, {"protein", 20.4}}}}));
    QPointer<PlanAddSheet> sheet = planPageOpenAdd(w);
    ASSERT_TRUE(sheet);
    sheet->handlePhotoResult(QByteArray("jpeg-bytes"));
    ASSERT_TRUE(waitUntil([&] { return w.find<QAbstractButton>("planSlot_pranzo") != nullptr; }, 8000));
    w.find<QAbstractButton>("planSlot_pranzo")->click();
    ASSERT_TRUE(waitUntil([&] { return w.added().size() == 1; }, 8000));
    const QJsonObject body = w.added().first();
    EXPECT_EQ(body.value("meal_name").toString(), QStringLiteral("Pasto scansionato"));
    // A scanned meal is rounded: 412.5 becomes 413 and 20.4 becomes 20, unlike the copied meals,
    // where 350.7 is cut to 350. The missing fat counts as 0.
    EXPECT_EQ(body.value("calories").toInt(), 413);
    EXPECT_EQ(body.value("protein").toInt(), 20);
    EXPECT_EQ(body.value("fat").toInt(), 0);
    EXPECT_EQ(body.value("meal_type").toString(), QStringLiteral("pranzo"));
}
