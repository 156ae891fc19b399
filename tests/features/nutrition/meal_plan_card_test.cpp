/*
 * Checks the weekly meal plan card by driving it with clicks, keys and held presses against canned
 * server answers, then reading back its state, its sheets and the requests that were sent.
 * PlanCardWindow sets up a signed-in client with a fixed clock and hand-driven timers, and its
 * server handlers read the struct's own fields on each request, so a test steers later answers by
 * changing a field. The last test instead opens the whole diet screen over the demo files and
 * saves pictures on the way. Card changes and server answers arrive asynchronously, so the tests
 * wait on a condition before they compare, and take counters before the action that should move
 * them.
 */
#include "core/platform/clock.h"
#include "core/state/cache_providers.h"
#include "features/nutrition/add_meals_wizard.h"
#include "features/nutrition/diet_screen.h"
#include "features/nutrition/meal_plan_card.h"
#include "features/nutrition/meal_slot_card.h"
#include "kit/app_overlay.h"
#include "support/manual_timers.h"
#include "support/scoped_time_zone.h"
#include "support/test_app.h"
#include "support/test_paths.h"
#include "support/wait.h"
#include "workspaces/client/client_diet_host.h"
#include "workspaces/client/client_provider.h"
#include "workspaces/client/diet_notifier.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QVariantAnimation>
#include <gtest/gtest.h>

#include <memory>

using standin::RecordedRequest;
using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// Wednesday 5 February 2025, midday in Rome.
const QDateTime kPlanCardNoon(QDate(2025, 2, 5), QTime(11, 0), Qt::UTC);

// Builds one planned meal. The 0.7 added to the calories makes truncation visible: 300.7 must show
// as 300, where rounding would give 301.
QJsonObject planCardMeal(const char* type, const char* name, int id, int kcal = 300, int alternative = 0)
{
    QJsonObject m{{"id", id}, {"meal_name", name}, {"calories", kcal + 0.7}, {"protein", 20},
                  {"carbs", 30}, {"fat", 10}, {"alternative_index", alternative}};
    // A null type leaves the key out altogether, which is how a typeless meal is made for the
    // "altro" slot.
    if (type)
        m.insert("meal_type", type);
    return m;
}

// All four macros share the same figures because no test here compares them. The nutritionist key
// is present only when asked for, and its presence marks the client as followed by one.
QJsonObject planCardClientData(bool nutritionist = false)
{
    QJsonObject macro{{"current", 500}, {"target", 2000}};
    QJsonObject data{{"name", "Giulia"},
                     {"onboarding_completed_at", "2025-01-10T09:00:00"},
                     {"progress", QJsonObject{{"macros", QJsonObject{{"calories", macro},
                                                                     {"protein", macro},
                                                                     {"carbs", macro},
                                                                     {"fat", macro}}}}}};
    if (nutritionist)
        data.insert("nutritionist", QJsonObject{{"id", 7}});
    return data;
}

// A signed-in client's window holding the plan card alone, over a stand-in with the weekly
// plan, today's diary and the diary writes.
struct PlanCardWindow {
    // Members are built in this order and destroyed in reverse. The zone must come first, so that
    // it is already in force when the constructor turns the clock's UTC time into a local day.
    testutil::ScopedTimeZone zone{"Europe/Rome"};
    // Declared before the window so that the window, with the card and overlay it owns as
    // children, is destroyed while the container they were built on still exists.
    TestApp app;
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<testutil::ManualTimerSource> timers = std::make_shared<testutil::ManualTimerSource>();
    QWidget window;
    OverlayHost* overlay = nullptr;
    CalendarMealPlanCard* card = nullptr;
    // Read afresh by the handler on each request, so a test can replace the plan and have the next
    // read return the new one.
    QJsonObject plan;
    QJsonArray diary;
    // The first diary write is answered with 500 and each later one with the next number, so tests
    // can name the id they expect.
    int nextLogId = 500;
    // Taken when the request comes in, so it must be set before the click that writes. A large
    // value holds the answer back until answerDelayedNow() is called.
    int logDelayMs = 0;
    // Any value other than 200 makes a diary deletion fail with that status and the detail
    // "rifiutato".
    int deleteStatus = 200;
    int scans = 0;

    // The overrides, the session and the routes are all in place before the first notifier is
    // asked for, so the first load already sees the fixed clock and the canned answers. The
    // handlers capture this, so the object has to stay where it was built.
    explicit PlanCardWindow(QJsonObject weekPlan, QJsonArray day = {}, QDateTime now = kPlanCardNoon,
                            bool nutritionist = false)
        : clock(std::make_shared<ManualClock>(now))
        , plan(std::move(weekPlan))
        , diary(std::move(day))
    {
        app.container().overrideWith<Clock>(clockProvider, clock);
        app.container().overrideWith(mealPlanTimersProvider, std::shared_ptr<TimerSource>(timers));
        app.storeSession("tok-1", TestApp::storedUser("u1", "giulia", "tok-1"));
        app.backend().on("GET", "/api/client/data", Reply::json(planCardClientData(nutritionist)));
        app.backend().on("GET", "/api/client/weekly-meal-plan",
                         [this](const RecordedRequest&) { return Reply::json(QJsonObject{{"plan", plan}}); });
        app.backend().on("GET", "/api/client/diet-log/:day",
                         [this](const RecordedRequest&) { return Reply::json(QJsonObject{{"meals", diary}}); });
        app.backend().on("POST", "/api/client/diet/log", [this](const RecordedRequest&) {
            return Reply::json(QJsonObject{{"log_id", nextLogId++}}).withDelay(logDelayMs);
        });
        app.backend().on("DELETE", "/api/client/diet/log/:id", [this](const RecordedRequest&) {
            return Reply::json(QJsonObject{{"detail", deleteStatus == 200 ? "ok" : "rifiutato"}}, deleteStatus);
        });
        // The day's notifier, as the diet home holds it.
        DietNotifier* notifier = app.container().notifier(dietNotifierProvider);
        // The day's data is waited for before the card is created, so the card starts with the
        // client data and diary at hand. The limit is 8 seconds.
        waitUntil([notifier] { return notifier->state().value.has_value(); }, 8000);
        window.resize(1280, 720);
        card = new CalendarMealPlanCard(app.container(), clientDietHost(), &window);
        card->setGeometry(20, 20, 560, 680);
        overlay = new OverlayHost(&window);
        // Qt numbers days from 1 for Monday to 7 for Sunday, while the card and the plan keys run
        // from 0 to 6. Wednesday is 3 in Qt and so becomes 2, the key "2" in the plans below.
        setDay(now.toLocalTime().date().dayOfWeek() - 1, !nutritionist);
        window.show();
    }
    // Plays the part of the card's owner. The card does not move to another day by itself: it
    // reports the wanted day through onDayChanged, which comes back here and hands it a full new
    // set of inputs with the same mode and management flag.
    void setDay(int day, bool selfManaged = true, QString mode = QStringLiteral("fixed"))
    {
        CalendarMealPlanCard::Inputs in;
        in.weekday = day;
        in.planMode = mode;
        in.selfManaged = selfManaged;
        in.onDayChanged = [this, selfManaged, mode](int d) { setDay(d, selfManaged, mode); };
        in.onScan = [this](const QString&) { ++scans; };
        card->setInputs(std::move(in));
    }
    bool loaded() { return waitUntil([&] { return !card->isLoading(); }, 8000); }
    // Finds the card of one meal type among those now shown, or returns null. Tests call it again
    // after a click instead of keeping the old pointer, since the cards may have been rebuilt.
    MealSlotCard* slot(const QString& type)
    {
        for (MealSlotCard* c : card->slotCards())
            if (c->inputs().mealType == type)
                return c;
        return nullptr;
    }
    QList<RecordedRequest> posts() { return app.backend().requestsTo("POST", "/api/client/diet/log"); }
    // Gives the first open sheet that holds a widget of this object name, or null. Null therefore
    // also serves as the check that such a sheet is not open.
    AppSheet* sheetWith(const char* name)
    {
        for (AppSheet* s : overlay->sheets())
            if (s->findChild<QWidget*>(QLatin1String(name)) || s->content()->objectName() == QLatin1String(name))
                return s;
        return nullptr;
    }
};

} // namespace

// The diary entry carries no id of a planned meal, so type and name are all there is to match on.
// Two planned lunches of the same name are therefore both ticked by the one entry.
TEST(MealPlanCard, OneDiaryEntryTicksBothOfTodaysPlannedMealsOfItsTypeAndName)
{
    const QJsonObject plan{{"2", QJsonArray{planCardMeal("pranzo", "Riso e pollo", 1),
                                            planCardMeal("pranzo", "Riso e pollo", 2),
                                            planCardMeal("cena", "Salmone", 3)}}};
    const QJsonArray diary{QJsonObject{{"id", 91}, {"meal_type", "pranzo"}, {"meal_name", "Riso e pollo"}, {"calories", 300}}};
    PlanCardWindow w(plan, diary);
    ASSERT_TRUE(w.loaded());
    EXPECT_EQ(w.card->shownView(), QStringLiteral("slots"));
    // Keys are made of type, name and plan id joined by underscores, so the two equal lunches stay
    // apart as _1 and _2. The dinner must not appear.
    EXPECT_EQ(w.card->tickedKeys(), (QSet<QString>{"pranzo_Riso e pollo_1", "pranzo_Riso e pollo_2"}));
    // Both ticks point at the same diary entry, so the second lunch also has log id 91.
    EXPECT_EQ(w.card->logIds().value("pranzo_Riso e pollo_2"), 91);
    // The ticked slot shows its check; expanded, both rows are struck with their cross.
    MealSlotCard* lunch = w.slot("pranzo");
    ASSERT_TRUE(lunch);
    EXPECT_TRUE(lunch->anyTicked());
    EXPECT_FALSE(w.slot("cena")->anyTicked());
    lunch->header()->click();
    // Fetched again because the click on the header changes the inputs and the earlier pointer may
    // no longer be the shown card.
    lunch = w.slot("pranzo");
    ASSERT_FALSE(lunch->inputs().collapsed);
    ASSERT_EQ(lunch->rows().size(), 2);
    for (MealSlotRow* r : lunch->rows()) {
        EXPECT_TRUE(r->nameLabel()->font().strikeOut());
        ASSERT_TRUE(r->crossButton());
    }
    // With both meals ticked there is nothing left to register. isVisibleTo() asks about the
    // button within its slot, whatever the state of the window around it.
    EXPECT_FALSE(lunch->registerButton()->isVisibleTo(lunch));
}

// Today is Wednesday and the ticked dinner is Friday's. The write still goes out as a plain diary
// entry, and the tick has to survive a reread of a diary that does not contain it.
TEST(MealPlanCard, AMealTickedOnAnotherWeekdayGoesToTodaysDiaryAndKeepsItsTick)
{
    const QJsonObject plan{{"4", QJsonArray{planCardMeal("cena", "Pizza", 40, 850)}}};
    PlanCardWindow w(plan);
    ASSERT_TRUE(w.loaded());
    // Two steps lead from Wednesday, 2, to Friday, 4, the only day with a meal in this plan.
    w.card->nextDayButton()->click();
    w.card->nextDayButton()->click();
    ASSERT_EQ(w.card->inputs().weekday, 4);
    EXPECT_EQ(w.card->dayTitle(), QStringLiteral("Ven"));
    EXPECT_EQ(w.card->dayDate(), QStringLiteral("Ven 7 feb"));
    MealSlotCard* dinner = w.slot("cena");
    ASSERT_TRUE(dinner);
    dinner->header()->click();
    // Taken before the click, so that the reload caused by the write can be told from the loads
    // that came before it.
    const int loads = w.card->loadsFinished();
    w.slot("cena")->registerButton()->click();
    ASSERT_TRUE(waitUntil([&] { return w.card->logIds().contains("cena_Pizza_40"); }));
    ASSERT_EQ(w.posts().size(), 1);
    const QJsonObject body = w.posts().first().json().toObject();
    EXPECT_EQ(body.value("meal_type").toString(), QStringLiteral("cena"));
    EXPECT_EQ(body.value("name").toString(), QStringLiteral("Pizza"));
    // The planned value is 850.7. toInt() gives 0 for a number with a fraction, so 850 here proves
    // that a whole number was sent and that it was cut, not rounded to 851.
    EXPECT_EQ(body.value("cals").toInt(), 850);
    // Friday is on show, yet the body names no day, so nothing in the request ties the entry to
    // the 7th.
    EXPECT_FALSE(body.contains("date"));
    EXPECT_FALSE(body.contains("source"));
    // The write rereads today's diary, which does not hold Friday's meal: the tick stays.
    ASSERT_TRUE(waitUntil([&] { return w.card->loadsFinished() > loads; }));
    EXPECT_TRUE(w.card->tickedKeys().contains("cena_Pizza_40"));
    // At least one read belongs to the first load and one to the reload after the write. Only a
    // lower bound is checked, so further reads do no harm.
    EXPECT_EQ(w.app.backend().requestsTo("GET", "/api/client/diet-log/2025-02-05").size() >= 2, true);
}

// Follows one tick through its whole life: written, held busy, confirmed, refused on removal and
// at last removed. A tick without its log id could not be deleted, which is why the key stays
// locked until the write is answered.
TEST(MealPlanCard, ATickWhoseWriteIsUnderWayCannotBeUntickedAndAFailedRemovalRestoresIt)
{
    const QJsonObject plan{{"2", QJsonArray{planCardMeal("colazione", "Porridge", 7)}}};
    PlanCardWindow w(plan);
    ASSERT_TRUE(w.loaded());
    // Longer than any wait in this test, so the write surely stays open until it is released by
    // hand.
    w.logDelayMs = 60000;
    w.slot("colazione")->header()->click();
    w.slot("colazione")->registerButton()->click();
    const QString key = QStringLiteral("colazione_Porridge_7");
    ASSERT_TRUE(w.app.backend().waitForRequests(1, 5000));
    ASSERT_TRUE(waitUntil([&] { return w.posts().size() == 1; }));
    // Ticked at once, the cross disabled while the write runs; the toggle itself refuses too.
    EXPECT_TRUE(w.card->tickedKeys().contains(key));
    EXPECT_TRUE(w.card->busyKeys().contains(key));
    MealSlotRow* row = w.slot("colazione")->rows().value(0);
    ASSERT_TRUE(row && row->crossButton());
    EXPECT_FALSE(row->crossButton()->isEnabled());
    // Calls the toggle directly, past the disabled button. Had it been accepted, the key would
    // have lost its tick, which the next two checks rule out.
    testutil::run(w.card->toggleMealCheck(key, planCardMeal("colazione", "Porridge", 7)));
    EXPECT_TRUE(w.card->tickedKeys().contains(key));
    EXPECT_TRUE(w.card->busyKeys().contains(key));

    w.app.backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return !w.card->busyKeys().contains(key); }, 8000));
    // 500 is the first number handed out by nextLogId, and it is the id that the deletions below
    // must carry in their path.
    EXPECT_EQ(w.card->logIds().value(key), 500);
    // Now the cross works; the refused deletion puts the tick back with its id.
    w.deleteStatus = 500;
    row = w.slot("colazione")->rows().value(0);
    ASSERT_TRUE(row->crossButton()->isEnabled());
    row->crossButton()->click();
    // Checked straight after the click, with no wait: the tick is taken away before the server has
    // answered.
    EXPECT_FALSE(w.card->tickedKeys().contains(key));
    ASSERT_TRUE(waitUntil([&] { return w.app.backend().requestsTo("DELETE", "/api/client/diet/log/500").size() == 1; }));
    // Both conditions are waited for together, since the tick returning and the key becoming free
    // mark the end of the failed removal.
    ASSERT_TRUE(waitUntil([&] { return w.card->tickedKeys().contains(key) && !w.card->busyKeys().contains(key); }));
    EXPECT_EQ(w.card->logIds().value(key), 500);
    // An accepted deletion leaves it unticked.
    w.deleteStatus = 200;
    w.slot("colazione")->rows().value(0)->crossButton()->click();
    // Requests are counted from the start of the test, so the second deletion brings the total to
    // 2. Seeing it first makes the following wait refer to this removal.
    ASSERT_TRUE(waitUntil([&] { return w.app.backend().requestsTo("DELETE", "/api/client/diet/log/500").size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return !w.card->busyKeys().contains(key); }));
    EXPECT_FALSE(w.card->tickedKeys().contains(key));
}

// The plan lists its meals out of order on purpose, so the order of the slots has to come from the
// meal types and not from the plan.
TEST(MealPlanCard, SlotsFollowMealOrderTypelessMealsFormOneCollapsedSlotAndCollapsingHoldsAcrossDays)
{
    const QJsonObject plan{{"2", QJsonArray{planCardMeal("spuntino_sera", "Tisana", 1), planCardMeal(nullptr, "Barretta", 2),
                                            planCardMeal("colazione", "Uova", 3)}},
                           {"3", QJsonArray{planCardMeal("spuntino_sera", "Camomilla", 4)}}};
    PlanCardWindow w(plan);
    ASSERT_TRUE(w.loaded());
    QStringList types;
    for (MealSlotCard* c : w.card->slotCards())
        types << c->inputs().mealType;
    // The typeless meal stood second in the plan but its slot comes last, after the evening snack.
    EXPECT_EQ(types, (QStringList{"colazione", "spuntino_sera", "altro"}));
    EXPECT_TRUE(w.slot("altro")->inputs().collapsed);
    EXPECT_EQ(w.slot("altro")->headerLabel(), QStringLiteral("altro"));
    EXPECT_TRUE(w.slot("colazione")->inputs().collapsed);
    EXPECT_FALSE(w.slot("spuntino_sera")->inputs().collapsed);
    EXPECT_TRUE(w.slot("altro")->headerSummary().contains("Barretta"));
    w.slot("spuntino_sera")->header()->click();
    EXPECT_TRUE(w.slot("spuntino_sera")->inputs().collapsed);
    // Thursday holds only an evening snack. Its slot must open collapsed because the one of the
    // same type was closed by hand on Wednesday.
    w.card->nextDayButton()->click();
    ASSERT_EQ(w.card->slotCards().size(), 1);
    EXPECT_TRUE(w.slot("spuntino_sera")->inputs().collapsed);
    // The summary is the meal's name, two spaces and its calories, with 300.7 cut to 300.
    EXPECT_EQ(w.slot("spuntino_sera")->headerSummary(), QStringLiteral("Camomilla  300 kcal"));
}

// Only Monday has a meal, so the same plan shows three cases: a day with a plan, today without one
// and another day without one.
TEST(MealPlanCard, TheDayPickerStaysInTheWeekAndItsSheetPicksADay)
{
    PlanCardWindow w(QJsonObject{{"0", QJsonArray{planCardMeal("pranzo", "Pasta", 1)}}});
    ASSERT_TRUE(w.loaded());
    EXPECT_EQ(w.card->dayTitle(), QStringLiteral("Oggi"));
    EXPECT_EQ(w.card->dayDate(), QStringLiteral("Mer 5 feb"));
    // Today (Wednesday) without meals is the self-tracking view.
    EXPECT_EQ(w.card->shownView(), QStringLiteral("self"));
    // Monday of the week of Wednesday the 5th is the 3rd.
    w.setDay(0);
    EXPECT_EQ(w.card->dayTitle(), QStringLiteral("Lun"));
    EXPECT_EQ(w.card->dayDate(), QStringLiteral("Lun 3 feb"));
    // Going back from Monday wraps to 6, Sunday of the same week. The date becomes the 9th, not
    // the 2nd.
    w.card->previousDayButton()->click();
    EXPECT_EQ(w.card->inputs().weekday, 6);
    EXPECT_EQ(w.card->dayDate(), QStringLiteral("Dom 9 feb"));
    // An empty day other than today gets the plain empty view, since the self-tracking view shows
    // today's diary.
    EXPECT_EQ(w.card->shownView(), QStringLiteral("empty"));
    // This wording is for a plan that has meals on some other day. When the plan has none at all
    // the text is different, as the next test shows.
    EXPECT_EQ(w.card->emptyText(), QStringLiteral("Nessun piano per questo giorno"));
    w.card->nextDayButton()->click();
    EXPECT_EQ(w.card->inputs().weekday, 0);

    w.card->dayButton()->click();
    AppSheet* sheet = nullptr;
    // The assignment inside the condition keeps the sheet found by the poll that succeeds, so it
    // need not be looked up a second time.
    ASSERT_TRUE(waitUntil([&] { return (sheet = w.sheetWith("planDaySheet")) != nullptr; }));
    const QList<QPushButton*> rows = sheet->findChildren<QPushButton*>("planDaySheetRow");
    ASSERT_EQ(rows.size(), 7);
    EXPECT_TRUE(rows.at(2)->findChildren<QLabel*>().size() == 2); // today's row carries "oggi"
    // Rows stand in weekday order from Monday, so row 4 is Friday and must set weekday 4.
    rows.at(4)->click();
    ASSERT_TRUE(waitUntil([&] { return w.card->inputs().weekday == 4; }));
    EXPECT_TRUE(waitUntil([&] { return w.overlay->sheets().isEmpty(); }));
}

// Rome is one hour ahead of UTC in February, so 23:30 on the 5th is 00:30 on the 6th. Title,
// weekday and diary request must all follow the local day.
TEST(MealPlanCard, TodayIsTheLocalDateOfTheClock)
{
    // 23:30 UTC on Wednesday is already Thursday in Rome.
    PlanCardWindow w(QJsonObject{}, {}, QDateTime(QDate(2025, 2, 5), QTime(23, 30), Qt::UTC));
    ASSERT_TRUE(w.loaded());
    EXPECT_EQ(w.card->todayKey(), QStringLiteral("2025-02-06"));
    EXPECT_EQ(w.card->inputs().weekday, 3);
    EXPECT_EQ(w.card->dayTitle(), QStringLiteral("Oggi"));
    EXPECT_EQ(w.app.backend().requestsTo("GET", "/api/client/diet-log/2025-02-06").size() >= 1, true);
    // One request for the 5th would mean that some part of the load had taken the UTC date.
    EXPECT_TRUE(w.app.backend().requestsTo("GET", "/api/client/diet-log/2025-02-05").isEmpty());
    w.setDay(1);
    EXPECT_EQ(w.card->emptyText(), QStringLiteral("Nessun piano alimentare"));
}

// With no plan, today's diary is sorted into the fixed slots, and entries that fit none of them
// get groups of their own behind these. The second half follows the menu that a slot opens.
TEST(MealPlanCard, TheSelfTrackingViewArrangesTodaysDiaryBySlotsAndExtraGroups)
{
    const QJsonArray diary{
        QJsonObject{{"id", 1}, {"meal_type", "colazione"}, {"meal_name", "Caffè"}, {"calories", 5.9}, {"time", "08:10"}},
        QJsonObject{{"id", 2}, {"meal_type", "colazione"}, {"meal_name", "Cornetto"}, {"calories", 250}},
        QJsonObject{{"id", 3}, {"meal_type", "colazione"}, {"meal_name", "Succo"}, {"calories", 90}},
        QJsonObject{{"id", 4}, {"meal_name", "Mandorle"}, {"calories", 160}},
        QJsonObject{{"id", 5}, {"meal_type", "pre_pranzo"}, {"calories", 80}},
        QJsonObject{{"id", 6}, {"meal_type", "pranzo"}, {"calories", 600}},
    };
    PlanCardWindow w(QJsonObject{}, diary);
    ASSERT_TRUE(w.loaded());
    ASSERT_EQ(w.card->shownView(), QStringLiteral("self"));
    const QList<SelfSlotCard*> cards = w.card->selfCards();
    QStringList titles;
    for (SelfSlotCard* c : cards)
        titles << c->title();
    // The five fixed slots come first, even when empty. After them stand the entry without a type,
    // under "Spuntino", and the one of type pre_pranzo.
    EXPECT_EQ(titles, (QStringList{"Colazione", "Spuntino Mattina", "Pranzo", "Merenda", "Cena", "Spuntino", "Pre Pranzo"}));
    // The time is the one recorded in the first breakfast entry. Several meals are counted instead
    // of named.
    EXPECT_EQ(cards.at(0)->subtitle(), QStringLiteral("08:10 · 3 pasti"));
    // 5.9 + 250 + 90 is 345.9, shown as 345 because the fraction is dropped.
    EXPECT_EQ(cards.at(0)->totalText(), QStringLiteral("345 kcal"));
    // An empty slot still shows a time, its own default.
    EXPECT_EQ(cards.at(1)->subtitle(), QStringLiteral("10:00 · Nessun pasto"));
    EXPECT_EQ(cards.at(1)->totalText(), QStringLiteral("0 kcal"));
    EXPECT_TRUE(cards.at(1)->isEmptySlot());
    // The lunch entry has neither time nor name, so the slot's default time and the word "Pasto"
    // stand in.
    EXPECT_EQ(cards.at(2)->subtitle(), QStringLiteral("13:00 · Pasto"));
    // This group has no default time and its entry has none either, so nothing comes before the
    // separator. A single meal is shown by name.
    EXPECT_EQ(cards.at(5)->subtitle(), QStringLiteral(" · Mandorle"));
    EXPECT_EQ(cards.at(6)->subtitle(), QStringLiteral("12:00 · Pasto"));

    // A slot opens the menu; its first row starts the wizard once the menu is gone.
    cards.at(1)->click();
    AppSheet* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (menu = w.sheetWith("addMealsMenu")) != nullptr; }));
    QStringList texts;
    for (QLabel* l : menu->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.contains("Come aggiungi il pasto?"));
    const QList<QAbstractButton*> tiles = menu->findChildren<QAbstractButton*>("addMealsMenuTile");
    ASSERT_EQ(tiles.size(), 3);
    EXPECT_EQ(tiles.at(0)->text(), QStringLiteral("Aggiungi manualmente"));
    // The second tile is the scan. It raises onScan, which the window only counts, and the menu
    // must be closed by the time the count changes.
    tiles.at(1)->click();
    ASSERT_TRUE(waitUntil([&] { return w.scans == 1; }));
    EXPECT_TRUE(w.overlay->sheets().isEmpty());
    // The slots are asked for anew here instead of using the list taken earlier, as the card may
    // have rebuilt them meanwhile.
    w.card->selfCards().at(0)->click();
    ASSERT_TRUE(waitUntil([&] { return (menu = w.sheetWith("addMealsMenu")) != nullptr; }));
    menu->findChildren<QAbstractButton*>("addMealsMenuTile").at(0)->click();
    ASSERT_TRUE(waitUntil([&] { return w.window.findChild<AddMealsWizardSheet*>() != nullptr; }));
    // Closing the wizard reloads the card.
    const int loads = w.card->loadsFinished();
    w.window.findChild<AddMealsWizardSheet*>()->findChild<QPushButton*>("wizardCloseButton")->click();
    EXPECT_TRUE(waitUntil([&] { return w.card->loadsFinished() > loads; }));
}

// Deletes the same planned meal twice, first refused and then accepted. The timers are moved by
// hand, so the length of the press is exact and nothing is really waited out.
TEST(MealPlanCard, ALongPressDeletesAPlannedMealAndAFailureIsToldWithTheRowDisabledMeanwhile)
{
    const QJsonObject plan{{"2", QJsonArray{planCardMeal("cena", "Orata", 33)}}};
    PlanCardWindow w(plan);
    ASSERT_TRUE(w.loaded());
    // The 60 second delay keeps the refusal back until answerDelayedNow(), which leaves time to
    // look at the row while it is disabled.
    w.app.backend().on("DELETE", "/api/client/weekly-meal-plan/:id",
                       Reply::json(QJsonObject{{"detail", "Pasto bloccato"}}, 409).withDelay(60000));
    w.slot("cena")->header()->click();
    MealSlotRow* row = w.slot("cena")->rows().value(0);
    ASSERT_TRUE(row);
    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(40, 20));
    // Held just short of a long press: nothing yet.
    w.timers->advance(MealSlotRow::kLongPressMs - 1);
    // Lets pending events run first, so that finding no sheet means none was asked for and not
    // merely that it had yet to open.
    QCoreApplication::processEvents();
    EXPECT_EQ(w.sheetWith("mealOptionsSheet"), nullptr);
    // This last millisecond completes the press, which puts the threshold at exactly kLongPressMs.
    w.timers->advance(1);
    AppSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = w.sheetWith("mealOptionsSheet")) != nullptr; }));
    QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(40, 20));
    EXPECT_EQ(sheet->findChild<QLabel*>("mealOptionsName")->text(), QStringLiteral("Orata"));
    sheet->findChild<QAbstractButton*>("mealOptionsDelete")->click();
    ASSERT_TRUE(waitUntil([&] { return w.card->busyKeys().contains("cena_Orata_33"); }));
    EXPECT_TRUE(w.slot("cena")->rows().value(0)->isBusy());
    // The refusal is held until the disabled row has been seen.
    ASSERT_TRUE(waitUntil([&] {
        return w.app.backend().requestsTo("DELETE", "/api/client/weekly-meal-plan/33").size() == 1;
    }));
    // The request has arrived but its answer is still held, so neither the message nor the release
    // of the row may come yet.
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.overlay->currentSnackText().isEmpty());
    EXPECT_TRUE(w.card->busyKeys().contains("cena_Orata_33"));
    w.app.backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return !w.overlay->currentSnackText().isEmpty(); }, 8000));
    EXPECT_EQ(w.overlay->currentSnackText(), QStringLiteral("Errore: Pasto bloccato"));
    EXPECT_FALSE(w.card->busyKeys().contains("cena_Orata_33"));
    // Still one request: the refused deletion is not sent again by itself.
    EXPECT_EQ(w.app.backend().requestsTo("DELETE", "/api/client/weekly-meal-plan/33").size(), 1);

    // Accepted: the plan and the client data are read again.
    const int planReads = w.app.backend().requestsTo("GET", "/api/client/weekly-meal-plan").size();
    // Registering the route again replaces the held refusal with an immediate success.
    w.app.backend().on("DELETE", "/api/client/weekly-meal-plan/:id", Reply::json(QJsonObject{}));
    // The handler serves this empty plan from now on, so the meal disappears only if the card
    // really reads the plan again.
    w.plan = QJsonObject{};
    const int dataReads = w.app.backend().requestsTo("GET", "/api/client/data").size();
    row = w.slot("cena")->rows().value(0);
    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(40, 20));
    w.timers->advance(MealSlotRow::kLongPressMs);
    ASSERT_TRUE(waitUntil([&] { return (sheet = w.sheetWith("mealOptionsSheet")) != nullptr; }));
    QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(40, 20));
    sheet->findChild<QAbstractButton*>("mealOptionsDelete")->click();
    // Wednesday is today and now has no meals, so a reread plan shows up as the self-tracking
    // view.
    ASSERT_TRUE(waitUntil([&] { return w.card->shownView() == QStringLiteral("self"); }, 8000));
    EXPECT_EQ(w.app.backend().requestsTo("DELETE", "/api/client/weekly-meal-plan/33").size(), 2);
    EXPECT_GT(w.app.backend().requestsTo("GET", "/api/client/weekly-meal-plan").size(), planReads);
    // Waited for separately, since the client data may be read after the plan is already on show.
    EXPECT_TRUE(waitUntil([&] { return w.app.backend().requestsTo("GET", "/api/client/data").size() > dataReads; }));
}

// The press itself is still recognised and signalled. It is the opening of the sheet that has to
// be refused.
TEST(MealPlanCard, AClientWithANutritionistGetsNoOptionsSheet)
{
    const QJsonObject plan{{"2", QJsonArray{planCardMeal("cena", "Orata", 33)}}};
    // The last argument puts a nutritionist into the client data and also sets selfManaged to
    // false on the card.
    PlanCardWindow w(plan, {}, kPlanCardNoon, true);
    ASSERT_TRUE(w.loaded());
    w.slot("cena")->header()->click();
    MealSlotRow* row = w.slot("cena")->rows().value(0);
    bool pressedLong = false;
    QObject::connect(row, &MealSlotRow::longPressed, [&] { pressedLong = true; });
    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(40, 20));
    w.timers->advance(MealSlotRow::kLongPressMs - 1);
    EXPECT_FALSE(pressedLong);
    // The long press comes, and opens nothing.
    w.timers->advance(1);
    ASSERT_TRUE(waitUntil([&] { return pressedLong; }));
    // Gives a sheet the chance to open before the list is checked, as the signal alone does not
    // show that its handling is over.
    QCoreApplication::processEvents();
    QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(40, 20));
    EXPECT_TRUE(w.overlay->sheets().isEmpty());
    // Asking for the options directly, without the gesture, must open nothing either.
    testutil::run(w.card->showMealOptions(planCardMeal("cena", "Orata", 33)));
    EXPECT_TRUE(w.overlay->sheets().isEmpty());
}

namespace {

// The one-shot animations under root (a sheet's entrance, a pager's slide), run to their end
// instead of waited out.
void planCardEndAnimations(QWidget* root)
{
    // Moving a running animation to its full duration makes Qt finish it at once. Those that
    // repeat are left alone, because they have no end to be brought to.
    for (QVariantAnimation* a : root->findChildren<QVariantAnimation*>())
        if (a->state() == QAbstractAnimation::Running && a->loopCount() == 1)
            a->setCurrentTime(a->duration());
}

QJsonObject planCardDemoFile(const QString& relative)
{
    QFile file(testpaths::sourceDir() + QStringLiteral("/demo/routes/client/") + relative);
    // A file that cannot be opened gives an empty object, as does text that is not valid JSON. The
    // calling test checks for this before it relies on the plan and diary.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

// Walks through the real screen from the plan to the wizard's last page. The card is made and
// given its inputs by DietScreen, so this also covers the wiring that PlanCardWindow does itself
// in the other tests.
TEST(MealPlanCard, TheDietHomeShowsTheDemoPlanWithItsTicksAlternativesAndSheets)
{
    const QJsonObject data = planCardDemoFile("GET/api/client/data.json");
    const QJsonObject plan = planCardDemoFile("GET/api/client/weekly-meal-plan.json");
    const QJsonObject diary = planCardDemoFile("GET/api/client/diet-log/_.json");
    const QJsonObject recents = planCardDemoFile("GET/api/client/diet/recent.json");
    ASSERT_FALSE(plan.isEmpty());
    ASSERT_FALSE(diary.isEmpty());
    testutil::ScopedTimeZone zone("Europe/Rome");
    TestApp app;
    // 3 February 2025 is a Monday, so the screen opens on weekday 0.
    app.container().overrideWith<Clock>(clockProvider,
                                        std::make_shared<ManualClock>(QDateTime(QDate(2025, 2, 3), QTime(11, 0), Qt::UTC)));
    app.storeSession("tok-1", TestApp::storedUser("u1", "giulia", "tok-1"));
    app.backend().on("GET", "/api/client/data", Reply::json(data));
    app.backend().on("GET", "/api/client/weekly-meal-plan", Reply::json(plan).withDelay(150));
    // The same diary is returned for whatever day is asked, so its entries count as today's under
    // this fixed clock.
    app.backend().on("GET", "/api/client/diet-log/:day", Reply::json(diary));
    app.backend().on("GET", "/api/client/diet/recent", Reply::json(recents));
    app.backend().on("GET", "/api/messages/unread-count", Reply::json(QJsonObject{{"unread_count", 0}}));
    QWidget window;
    window.resize(1280, 720);
    auto* screen = new DietScreen(app.container(), clientDietHost(), &window);
    screen->resize(window.size());
    auto* overlay = new OverlayHost(&window);
    window.show();
    CalendarMealPlanCard* card = nullptr;
    // The screen creates the card, so each poll looks for it again and tests the pointer before
    // using it. The plan answer is 150 ms late, hence the check on loading.
    ASSERT_TRUE(waitUntil([&] {
        card = window.findChild<CalendarMealPlanCard*>();
        return card && !card->isLoading() && card->shownView() == "slots";
    }, 8000));
    EXPECT_EQ(card->inputs().planMode, QStringLiteral("flexible"));
    EXPECT_TRUE(card->tickedKeys().contains("colazione_Yogurt greco e frutti di bosco_101"));
    EXPECT_TRUE(card->tickedKeys().contains("pranzo_Riso basmati con pollo e zucchine_104"));
    MealSlotCard* lunch = nullptr;
    for (MealSlotCard* c : card->slotCards())
        if (c->inputs().mealType == "pranzo")
            lunch = c;
    ASSERT_TRUE(lunch);
    lunch->header()->click();
    // Looked up a second time because the header click may have replaced the slot's card.
    for (MealSlotCard* c : card->slotCards())
        if (c->inputs().mealType == "pranzo")
            lunch = c;
    // Two alternatives are planned for this lunch and the first is showing.
    EXPECT_EQ(lunch->pillText(), QStringLiteral("1/2"));
    QCoreApplication::processEvents();
    // The pictures go to the temporary directory for viewing. No expectation compares them.
    window.grab().save(QDir::temp().filePath(QStringLiteral("meal_plan_home.png")));
    // The other alternative, by the keyboard.
    QTest::keyClick(lunch->pager(), Qt::Key_Right);
    // The counter changes with the key press itself, before the slide has run.
    EXPECT_EQ(lunch->pillText(), QStringLiteral("2/2"));
    planCardEndAnimations(lunch->pager());
    // An offset of one full width means the second page is exactly in place.
    ASSERT_TRUE(waitUntil([&] { return lunch->pager()->offset() == lunch->pager()->width(); }));
    QCoreApplication::processEvents();
    window.grab().save(QDir::temp().filePath(QStringLiteral("meal_plan_flexible.png")));

    card->dayButton()->click();
    ASSERT_TRUE(waitUntil([&] { return overlay->sheets().size() == 1; }));
    // Ends the sheet's entrance, so the picture shows it at rest and not halfway in.
    planCardEndAnimations(&window);
    QCoreApplication::processEvents();
    window.grab().save(QDir::temp().filePath(QStringLiteral("meal_plan_day_sheet.png")));
    // Row 5 is Saturday, a day without meals in the demo plan.
    overlay->sheets().first()->findChildren<QPushButton*>("planDaySheetRow").at(5)->click();
    planCardEndAnimations(&window);
    ASSERT_TRUE(waitUntil([&] { return card->inputs().weekday == 5 && overlay->sheets().isEmpty(); }));
    EXPECT_EQ(card->shownView(), QStringLiteral("empty"));
    // Today without a plan: the self-tracking view of the four slots of the demo client.
    app.backend().on("GET", "/api/client/weekly-meal-plan", Reply::json(QJsonObject{{"plan", QJsonObject{}}}));
    // The plan already read is kept by its provider, so changing the route alone would not be
    // noticed. Invalidating it forces a new read.
    app.container().invalidate(weeklyMealPlanProvider);
    // One step here and four in the loop lead from Saturday, 5, back to Monday, 0, which is today.
    card->previousDayButton()->click();
    for (int i = 0; i < 4; ++i)
        card->previousDayButton()->click();
    // Runs the load to its end, so the view can be compared right after it without a wait.
    testutil::run(card->loadPlan());
    ASSERT_EQ(card->shownView(), QStringLiteral("self"));
    EXPECT_EQ(card->selfCards().size(), 5); // four slots and the "Snack" group
    QCoreApplication::processEvents();
    window.grab().save(QDir::temp().filePath(QStringLiteral("meal_plan_self.png")));

    card->selfCards().first()->click();
    ASSERT_TRUE(waitUntil([&] { return overlay->sheets().size() == 1; }));
    planCardEndAnimations(&window);
    QCoreApplication::processEvents();
    window.grab().save(QDir::temp().filePath(QStringLiteral("meal_plan_menu.png")));
    overlay->sheets().first()->findChildren<QAbstractButton*>("addMealsMenuTile").at(0)->click();
    AddMealsWizardSheet* wizard = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (wizard = window.findChild<AddMealsWizardSheet*>()) != nullptr; }));
    planCardEndAnimations(&window);
    // The chips come from the recent meals answer, so they may appear later than the wizard
    // itself.
    ASSERT_TRUE(waitUntil([&] { return wizard->findChildren<QPushButton*>("addMealsRecentChip").size() == 4; }));
    for (QPushButton* chip : wizard->findChildren<QPushButton*>("addMealsRecentChip").mid(0, 2))
        chip->click();
    QCoreApplication::processEvents();
    window.grab().save(QDir::temp().filePath(QStringLiteral("add_meals_step1.png")));
    // The chips must be chosen first, as the first page is left with the two meals picked there.
    wizard->mainButton()->click();
    // The meal type is set on the second page, before the next press of the main button moves on.
    wizard->chooseMealType("pranzo");
    QCoreApplication::processEvents();
    window.grab().save(QDir::temp().filePath(QStringLiteral("add_meals_step2.png")));
    wizard->mainButton()->click();
    // Steps count from 0, so two presses of the main button end on 2, the third page.
    EXPECT_EQ(wizard->step(), 2);
    QCoreApplication::processEvents();
    window.grab().save(QDir::temp().filePath(QStringLiteral("add_meals_step3.png")));
}
