/*
 * Walks the nutritionist's workspace in a demo shell: her pages, settings sheets, clients,
 * measurements, agenda and diets. Each test signs in, drives a screen by clicks or by its own
 * methods, and waits for its state before going on, because selections and saves finish later than
 * the call that starts them. Results are checked where they end up as well as where they were
 * typed: in the reopened panel, in the back end's answers, and in the client's own account. The
 * meal-plan tests write straight into the planner's draft and then emit its change signal.
 */
#include "features/payments/professional/professional_cards.h"
#include "kit/busy_button.h"
#include "kit/primary_button.h"
#include "kit/sidebar_shell.h"
#include "support/demo_walk.h"
#include "support/widget_lookup.h"
#include "support/window_shots.h"
#include "workspaces/nutritionist/agenda/nutritionist_booking_sheet.h"
#include "workspaces/nutritionist/agenda/nutritionist_schedule_screen.h"
#include "workspaces/nutritionist/client/nutritionist_client_panel.h"
#include "workspaces/nutritionist/client/nutritionist_goals_diet.h"
#include "workspaces/nutritionist/dashboard/nutritionist_dashboard_screen.h"
#include "workspaces/nutritionist/planner/nutritionist_food_catalogue.h"
#include "workspaces/nutritionist/planner/nutritionist_planner.h"
#include "workspaces/nutritionist/shell/nutritionist_home_screen.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

using testutil::DemoShell;
using testutil::waitUntil;
using testutil::walkClick;
using testutil::WalkStep;

namespace {

// Settling is part of signing in here, so the callers start with the first page's loading
// finished.
bool nutritionistWalkSignedIn(DemoShell& s)
{
    return s.signIn("sara.nutrizionista", QStringLiteral("/nutritionist")) && s.settle();
}

// Hidden entries are passed over and null means that none matched, so the label has to be the
// exact text on the sidebar.
SidebarItem* nutritionistWalkEntry(DemoShell& s, const QString& label)
{
    for (SidebarItem* item : s.window.findChildren<SidebarItem*>())
        if (item->isVisible() && item->label() == label)
            return item;
    return nullptr;
}

// The settings' tile titled title, once shown (the page builds its content again after a save).
QPushButton* nutritionistWalkTile(DemoShell& s, const char* title)
{
    QPushButton* found = nullptr;
    // The tiles are searched for afresh on each try, since a pointer from before a rebuild would
    // be stale. fromUtf8 is needed for titles with accents such as "Disponibilità".
    waitUntil([&] {
        for (QPushButton* tile :
             s.window.findChildren<QPushButton*>(QStringLiteral("nutriSettingsTile")))
            if (tile->isVisible() &&
                tile->property("tileTitle").toString() == QString::fromUtf8(title))
                found = tile;
        return found != nullptr;
    });
    return found;
}

} // namespace

// Every entry of the nutritionist's sidebar and her settings' sheets open with every read
// answered and no error shown; the fiscal details are saved and read back, the payments
// dashboard opens, the feedback is taken.
TEST(DemoWalk, TheNutritionistsPagesAndSheetsOpenClean)
{
    DemoShell s;
    ASSERT_TRUE(nutritionistWalkSignedIn(s));
    // The order matters: the walk ends on "Impostazioni", the page that holds the tiles the next
    // loop looks for.
    for (const char* label : {"Dashboard", "Agenda", "Community", "Impostazioni"}) {
        WalkStep step(s, QString::fromLatin1(label));
        walkClick(nutritionistWalkEntry(s, QString::fromLatin1(label)));
    }
    for (const char* title : {"Modifica Profilo", "Disponibilità"}) {
        WalkStep step(s, QString::fromUtf8(title));
        walkClick(nutritionistWalkTile(s, title));
        EXPECT_TRUE(waitUntil([&] { return s.openSheets() > 0; })) << title;
        step.check();
        // Closing the sheet here lets the next title's check of openSheets() > 0 speak for its own
        // sheet and not for a leftover.
        EXPECT_TRUE(s.closeSheets());
    }
    {
        WalkStep step(s, QStringLiteral("Salva anagrafica"));
        auto* fiscal = s.waitFor<ProfessionalFiscalSection>();
        ASSERT_NE(fiscal, nullptr);
        QLineEdit* business = testutil::visibleChild<QLineEdit>(fiscal, "fiscalBusiness");
        // The field may appear later than its section. The assignment inside the lambda is also
        // its result: null keeps the wait going, and the first field found ends it and stays in
        // business.
        ASSERT_TRUE(waitUntil([&] {
            return (business = testutil::visibleChild<QLineEdit>(fiscal, "fiscalBusiness"));
        }));
        testutil::walkType(business, QStringLiteral("Studio Romano Nutrizione"));
        walkClick(testutil::visibleChild<QWidget>(fiscal, "fiscalSave"));
        ASSERT_TRUE(waitUntil(
            [&] { return s.snacks.contains(QStringLiteral("Anagrafica fiscale salvata")); }));
        EXPECT_EQ(step.sent("PUT", QStringLiteral("/api/professional/fiscal-config")), 1);
        // Read back after the save: the name stays.
        ASSERT_TRUE(waitUntil([&] {
            return step.sent("GET", QStringLiteral("/api/professional/fiscal-config")) >= 1;
        }));
        s.settle();
        // The field is looked up again because the content may have been rebuilt after the save,
        // which would leave the earlier pointer dangling.
        business = testutil::visibleChild<QLineEdit>(fiscal, "fiscalBusiness");
        ASSERT_NE(business, nullptr);
        EXPECT_EQ(business->text(), QStringLiteral("Studio Romano Nutrizione"));
    }
    {
        WalkStep step(s, QStringLiteral("Dashboard Pagamenti"));
        // The count is taken before the click, so only an address opened by this click satisfies
        // the wait. With 2 opened before, it needs at least 3.
        const qsizetype opened = s.opener->opened.size();
        walkClick(s.waitFor<QWidget>("dashboardPayments"));
        EXPECT_TRUE(waitUntil([&] { return s.opener->opened.size() > opened; }));
    }
    walkClick(nutritionistWalkTile(s, "Invia feedback"));
    testutil::walkSendFeedback(s);
    testutil::walkOpenConversations(s, s.waitFor<QWidget>("NutritionistHomeScreen"));
}

// Every client of the dashboard opens in the panel with its sections, its charts' periods and
// tabs, the full record and the health profile, every read answered and no error shown.
TEST(DemoWalk, TheNutritionistsClientsOpenClean)
{
    DemoShell s;
    ASSERT_TRUE(nutritionistWalkSignedIn(s));
    auto* screen = s.waitFor<NutritionistDashboardScreen>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !screen->filteredClients().isEmpty(); }));
    // The loop runs over a copy, so selecting clients cannot change the list it is walking.
    const QList<NutritionistClientRow> rows = screen->filteredClients();
    for (const NutritionistClientRow& row : rows) {
        WalkStep step(s, QStringLiteral("client ") + row.name);
        screen->selectClient(row.id);
        // The id is part of the condition because, from the second client on, a detail from the
        // previous one may still be in the state. The panel is fetched after this wait for the
        // same reason.
        ASSERT_TRUE(waitUntil([&] {
            return screen->state().selectedClientId == row.id && !screen->state().loadingClient &&
                   screen->state().clientDetail.has_value() && screen->clientPanel();
        })) << row.name.toStdString();
        NutritionistClientPanel* panel = screen->clientPanel();
        // Sections already open are left alone, since toggling would close them, and the charts
        // and notes below need theirs open.
        for (const char* key : {"body_composition", "goals_diet", "charts", "notes"})
            if (!panel->isSectionShown(QString::fromLatin1(key)))
                screen->toggleSection(QString::fromLatin1(key));
        s.settle();
        for (const char* period : {"week", "month", "year"}) {
            screen->setChartPeriod(QString::fromLatin1(period));
            s.settle();
        }
        for (const char* tab : {"weight", "bodyfat", "composition"}) {
            screen->setWeightTab(QString::fromLatin1(tab));
            s.settle();
        }
        // Both states are finished ones: notes shown, or none to show. If neither is reached in
        // time, the message prints the state it stuck at.
        EXPECT_TRUE(waitUntil([&] {
            return panel->notesState() == QLatin1String("list") ||
                   panel->notesState() == QLatin1String("empty");
        })) << panel->notesState().toStdString();
        // Checked before the sheets open, so a problem found here belongs to the panel; the two
        // checks below then cover one more sheet each.
        step.check();
        walkClick(panel->fullDetailsButton());
        EXPECT_TRUE(waitUntil([&] { return s.openSheets() > 0; })) << "full record";
        s.settle();
        step.check();
        EXPECT_TRUE(s.closeSheets());
        walkClick(panel->healthProfileRow());
        EXPECT_TRUE(waitUntil([&] { return s.openSheets() > 0; })) << "health profile";
        s.settle();
        step.check();
        EXPECT_TRUE(s.closeSheets());
    }
}

// A measurement recorded in a client's panel ("Composizione corporea registrata!") is the one
// the panel's tiles and the dashboard's row show, and again when the client is opened anew.
TEST(DemoWalk, TheNutritionistsMeasurementShowsInHerClientsPanel)
{
    DemoShell s;
    ASSERT_TRUE(nutritionistWalkSignedIn(s));
    auto* screen = s.waitFor<NutritionistDashboardScreen>();
    ASSERT_NE(screen, nullptr);
    // Two clients are needed, because the test later leaves the first for the second to make the
    // panel load anew.
    ASSERT_TRUE(waitUntil([&] { return screen->filteredClients().size() >= 2; }));
    const NutritionistClientRow client = screen->filteredClients().first();
    const NutritionistClientRow other = screen->filteredClients().at(1);
    // Selects a client and waits until the state holds that client's detail. It returns false on a
    // timeout, which the callers make fatal.
    const auto opened = [&](const QString& id) {
        screen->selectClient(id);
        return waitUntil([&] {
            return screen->state().selectedClientId == id && !screen->state().loadingClient &&
                   screen->state().clientDetail.has_value() && screen->clientPanel();
        });
    };
    // The first cell of the first tile row carries the weight. With no tiles it gives an empty
    // string, so the startsWith() checks fail with a message rather than reading past the list.
    const auto weightTile = [&] {
        const QList<QStringList> rows = screen->clientPanel()->tileRows();
        return rows.isEmpty() || rows.first().isEmpty() ? QString() : rows.first().first();
    };
    ASSERT_TRUE(opened(client.id));
    if (!screen->clientPanel()->isSectionShown(QStringLiteral("body_composition")))
        screen->toggleSection(QStringLiteral("body_composition"));
    s.settle();
    {
        WalkStep step(s, QStringLiteral("Registra Misurazione"));
        NutritionistClientPanel* panel = screen->clientPanel();
        // The value is typed with a decimal comma and must come back with a point: "57,3" is shown
        // as "57.3".
        testutil::walkType(panel->bodyInput(0).edit, QStringLiteral("57,3"));
        testutil::walkType(panel->bodyInput(1).edit, QStringLiteral("20,5"));
        walkClick(panel->recordButton());
        // The write alone is not enough. The client must also be fetched again and the loading be
        // over, so that the tile checked next is drawn from the stored measurement and not from
        // the typed one.
        EXPECT_TRUE(waitUntil([&] {
            return step.sent("POST", QStringLiteral("/api/nutritionist/client/body-composition")) ==
                       1 &&
                   step.sent("GET", QStringLiteral("/api/nutritionist/client/") + client.id) >= 1 &&
                   !screen->state().loadingClient;
        }));
        s.settle();
        EXPECT_TRUE(weightTile().startsWith(QStringLiteral("57.3"))) << weightTile().toStdString();
    }
    // Going to the other client and back makes the panel show the first one from a new load.
    ASSERT_TRUE(opened(other.id));
    ASSERT_TRUE(opened(client.id));
    s.settle();
    EXPECT_TRUE(weightTile().startsWith(QStringLiteral("57.3"))) << weightTile().toStdString();
    // The body fat field is filled from the last measurement when the client is opened, so the
    // typed "20,5" returns as "20.5".
    EXPECT_EQ(screen->clientPanel()->bodyInput(1).edit->text(), QStringLiteral("20.5"));
    // The dashboard's list reads it at its next load.
    standin::RecordedRequest list;
    // The request is built by hand and put to the demo back end directly, with her access token,
    // so the dashboard's list data is read without reloading the screen.
    list.method = QStringLiteral("GET");
    list.path = QStringLiteral("/api/nutritionist/data");
    list.headers.insert(
        QStringLiteral("authorization"),
        QStringLiteral("Bearer ") +
            s.demo.accountNamed(QStringLiteral("sara.nutrizionista"))->accessToken());
    // Stays 0 when the client is not in the answer, so a missing row fails the comparison just as
    // a wrong weight does.
    double listed = 0;
    for (const QJsonValue& v :
         QJsonDocument::fromJson(s.demo.answer(list).body).object().value("clients").toArray())
        if (v.toObject().value("id").toString() == client.id)
            listed = v.toObject().value("weight").toDouble();
    EXPECT_DOUBLE_EQ(listed, 57.3);
}

// An appointment made in the agenda's sheet ("Appuntamento creato!") is in the agenda of its
// day, under its client's name.
TEST(DemoWalk, TheNutritionistsNewAppointmentIsInHerAgenda)
{
    DemoShell s;
    ASSERT_TRUE(nutritionistWalkSignedIn(s));
    walkClick(nutritionistWalkEntry(s, QStringLiteral("Agenda")));
    auto* agenda = s.waitFor<NutritionistScheduleScreen>();
    ASSERT_NE(agenda, nullptr);
    // A day ahead with room in it.
    agenda->changeWeek(2);
    s.settle();
    // Taken after the change of week, so that the later count compares the same week with itself.
    const QStringList before = agenda->cardTexts();
    QString client;
    {
        WalkStep step(s, QStringLiteral("nuovo appuntamento"));
        walkClick(agenda->addButton());
        auto* sheet = s.waitFor<NutritionistBookingSheet>();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(waitUntil([&] { return !sheet->clients().isEmpty(); }));
        walkClick(sheet->clientRow());
        auto* picker = s.waitFor<NutriClientPicker>();
        ASSERT_NE(picker, nullptr);
        ASSERT_GT(picker->list()->count(), 0);
        QListWidget* list = picker->list();
        // visualItemRect() gives viewport coordinates, so the click goes to the viewport and not
        // to the list widget, whose frame would shift it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(0)).center());
        ASSERT_TRUE(waitUntil([&] { return sheet->client().has_value(); }));
        // The name is kept now, while the sheet is still open, because the agenda is checked after
        // the sheet has done its work.
        client = nutriagenda::clientDisplayName(*sheet->client());
        walkClick(sheet->createButton());
        ASSERT_TRUE(
            waitUntil([&] { return s.snacks.contains(QStringLiteral("Appuntamento creato!")); }));
        EXPECT_EQ(step.sent("POST", QStringLiteral("/api/nutritionist/book-appointment")), 1);
    }
    // Exactly one more card is expected: with 3 before there must be 4, so an appointment drawn
    // twice fails too.
    ASSERT_TRUE(waitUntil([&] { return agenda->cardTexts().size() == before.size() + 1; }))
        << agenda->cardTexts().join(" / ").toStdString();
    EXPECT_TRUE(agenda->cardTexts().join(QLatin1Char('\n')).contains(client))
        << agenda->cardTexts().join(" / ").toStdString();
}

// A diet sent from "Obiettivi & Dieta" ("Dieta assegnata al cliente!") is the weekly meal plan
// Giulia reads: the day planned holds its food, the days left empty are empty.
TEST(DemoWalk, TheNutritionistsDietIsTheClientsMealPlan)
{
    DemoShell s;
    ASSERT_TRUE(nutritionistWalkSignedIn(s));
    auto* screen = s.waitFor<NutritionistDashboardScreen>();
    ASSERT_NE(screen, nullptr);
    fireAndForget(screen->selectClient(QStringLiteral("c-101")), "[walk]");
    // The selection is started without waiting for its end, so this condition is what holds the
    // test until the right client is loaded.
    ASSERT_TRUE(waitUntil([&] {
        return screen->state().selectedClientId == QLatin1String("c-101") &&
               !screen->state().loadingClient && screen->clientPanel();
    }));
    if (!screen->clientPanel()->section(QStringLiteral("goals_diet")).open)
        screen->toggleSection(QStringLiteral("goals_diet"));
    // The goals widget belongs to the client's panel, so it is fetched after the client is loaded
    // and its section opened.
    NutritionistGoalsDiet* goals = screen->clientPanel()->goalsDiet();
    ASSERT_NE(goals, nullptr);
    ASSERT_TRUE(waitUntil([&] { return goals->isVisible(); }));
    s.settle();
    // The week's draft, as the planner's drags leave it: a salmon dinner on Wednesday.
    NutritionistPlanner* planner = screen->planner();
    ASSERT_NE(planner, nullptr);
    PlannerFoodItem salmon;
    for (const PlannerFoodItem& f : plannercatalogue::builtInFoods())
        if (f.id == QLatin1String("salmone"))
            salmon = f;
    // A food that is not found leaves salmon as it was constructed, with an empty name. An empty
    // name would also make the contains() check further down pass for whatever meal came back.
    ASSERT_FALSE(salmon.name.isEmpty());
    // Day 2 is Wednesday, with Monday as 0. The indexing creates the client's draft, the day and
    // the meal if they do not exist yet, and the food is appended to that meal.
    planner->data().clientDrafts[QStringLiteral("c-101")][2][QStringLiteral("cena")]
        << PlannerAssignedFood{salmon, 150, QStringLiteral("g")};
    // Writing into data() tells nobody, so the signal is sent by hand to let what listens to the
    // planner see the new draft.
    emit planner->changed();
    {
        WalkStep step(s, QStringLiteral("Assegna dieta"));
        // click() does nothing on a disabled button, so without this wait the test would go on to
        // time out on the snack.
        ASSERT_TRUE(waitUntil([&] { return goals->assignButton()->isEnabled(); }));
        goals->assignButton()->click();
        ASSERT_TRUE(waitUntil(
            [&] { return s.snacks.contains(QStringLiteral("Dieta assegnata al cliente!")); }));
        // Seven requests are expected although only one day holds food: the plan goes out as one
        // POST for each day of the week, empty days included.
        EXPECT_EQ(
            step.sent("POST", QStringLiteral("/api/nutritionist/client/c-101/weekly-meal-plan")),
            7);
    }
    // The plan is read through the client's own account, which shows that it reached her and not
    // just the nutritionist's screen.
    const QJsonObject plan =
        s.readAs("giulia.cliente", "/api/client/weekly-meal-plan")["plan"].toObject();
    // The days are keyed by their number as text, so the draft's index 2 comes back under "2".
    const QJsonArray wednesday = plan.value("2").toArray();
    ASSERT_EQ(wednesday.size(), 1) << QJsonDocument(plan).toJson().toStdString();
    EXPECT_TRUE(wednesday.at(0)["meal_name"].toString().contains(salmon.name))
        << wednesday.at(0)["meal_name"].toString().toStdString();
    EXPECT_EQ(wednesday.at(0)["meal_type"].toString(), QStringLiteral("cena"));
    // A missing key and an empty array both count as an empty day, because toArray() gives an
    // empty array for a value that is not one.
    EXPECT_TRUE(plan.value("0").toArray().isEmpty()) << "a day left empty";
}

// The targets Sara assigns Giulia ("Dieta assegnata al cliente!") are the ones Giulia's home and
// diet page show when she signs in.
TEST(DemoWalk, TheNutritionistsTargetsAreTheClientsOwn)
{
    DemoShell s;
    ASSERT_TRUE(nutritionistWalkSignedIn(s));
    auto* screen = s.waitFor<NutritionistDashboardScreen>();
    ASSERT_NE(screen, nullptr);
    fireAndForget(screen->selectClient(QStringLiteral("c-101")), "[walk]");
    ASSERT_TRUE(waitUntil([&] {
        return screen->state().selectedClientId == QLatin1String("c-101") &&
               !screen->state().loadingClient && screen->clientPanel();
    }));
    if (!screen->clientPanel()->section(QStringLiteral("goals_diet")).open)
        screen->toggleSection(QStringLiteral("goals_diet"));
    NutritionistGoalsDiet* goals = screen->clientPanel()->goalsDiet();
    ASSERT_NE(goals, nullptr);
    ASSERT_TRUE(waitUntil([&] { return goals->isVisible(); }));
    s.settle();
    // The order is that of the target fields: calories, protein, carbohydrates, fat. The checks
    // below rely on it, with 1720 read back as calories, 115 as protein and 57 as fat.
    const QStringList targets = {QStringLiteral("1720"), QStringLiteral("115"),
                                 QStringLiteral("195"), QStringLiteral("57")};
    // The field must start with another value, or finding 1720 later would not show that the
    // assignment changed it.
    ASSERT_NE(goals->targetField(0)->text(), targets.at(0));
    // A week to send with them: a breakfast on Monday, as a drag in the planner leaves it.
    NutritionistPlanner* planner = screen->planner();
    ASSERT_NE(planner, nullptr);
    ASSERT_FALSE(plannercatalogue::builtInFoods().isEmpty());
    planner->data().clientDrafts[QStringLiteral("c-101")][0][QStringLiteral("colazione")]
        << PlannerAssignedFood{plannercatalogue::builtInFoods().first(), 100, QStringLiteral("g")};
    emit planner->changed();
    {
        WalkStep step(s, QStringLiteral("Assegna dieta"));
        for (int i = 0; i < 4; ++i)
            testutil::walkType(goals->targetField(i), targets.at(i));
        // The button is waited for after the targets are typed, so both the draft and the fields
        // are in place when it is pressed.
        ASSERT_TRUE(waitUntil([&] { return goals->assignButton()->isEnabled(); }));
        walkClick(goals->assignButton());
        ASSERT_TRUE(waitUntil(
            [&] { return s.snacks.contains(QStringLiteral("Dieta assegnata al cliente!")); }));
        EXPECT_EQ(step.sent("POST", QStringLiteral("/api/nutritionist/assign_diet")), 1);
    }

    // The shell now changes to the client's account, so the pages opened from here on are hers.
    ASSERT_TRUE(testutil::walkSwitchTo(s, "giulia.cliente", QStringLiteral("/home")));
    const QJsonObject data = s.readAs("giulia.cliente", "/api/client/data").toObject();
    // The targets appear twice in the answer, in the profile and in the progress figures; both are
    // checked so that one cannot lag behind the other.
    EXPECT_EQ(data["profile"]["calories_target"].toInt(), 1720);
    EXPECT_EQ(data["profile"]["fat_target"].toInt(), 57);
    EXPECT_EQ(data["progress"]["macros"]["calories"]["target"].toInt(), 1720);
    EXPECT_EQ(data["progress"]["macros"]["protein"]["target"].toInt(), 115);
    // The home draws its rings from these; the diet page writes them out.
    WalkStep step(s, QStringLiteral("/diet"));
    s.go(QStringLiteral("/diet"));
    s.settle();
    const QString shown = testutil::visibleLabels(&s.window).join(QStringLiteral(" | "));
    // The calories are written with a space and a unit, the other three as a bare number after the
    // slash, so each text must match the page's own spelling.
    for (const QString& text : {QStringLiteral("/ 1720 kcal"), QStringLiteral("/115"),
                                QStringLiteral("/195"), QStringLiteral("/57")})
        EXPECT_TRUE(shown.contains(text)) << text.toStdString() << " in " << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("1850"))) << shown.toStdString();
    testutil::shotWhenAsked(s.window, "DEMO_WALK_SHOTS", "client_diet_after_diet.png");
}
