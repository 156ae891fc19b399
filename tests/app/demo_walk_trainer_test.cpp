/*
 * Walks the trainer's workspace signed in as the trainer account: the client panels, workouts and
 * splits, the agenda, the receipts, the course cards and the notifications. Helpers sign in, find
 * sidebar entries and open a client from the wide list, returning once the panel has finished
 * loading. The tests that save something check the snack or the request first and then the place
 * where the result must show up, some of them after signing in again so that the data is read
 * anew. The layout tests measure rectangles at chosen window widths instead of comparing pictures.
 * Each test starts with a new shell, so none depends on what another has changed.
 */
#include "features/chat/notifications_sheet.h"
#include "features/payments/ledger/lumora_data_summary.h"
#include "kit/busy_button.h"
#include "kit/sidebar_shell.h"
#include "support/demo_walk.h"
#include "support/widget_lookup.h"
#include "support/widget_pixels.h"
#include "support/window_shots.h"
#include "workspaces/trainer/agenda/agenda_requests.h"
#include "workspaces/trainer/agenda/trainer_schedule_screen.h"
#include "workspaces/trainer/client_panel/client_workout_log_panel.h"
#include "workspaces/trainer/courses/courses_list_models.h"
#include "workspaces/trainer/courses/trainer_courses_screen.h"
#include "workspaces/trainer/dashboard/client_list_model.h"
#include "workspaces/trainer/dashboard/trainer_dashboard_screen.h"
#include "workspaces/trainer/shell/trainer_home_screen.h"
#include "workspaces/trainer/trainer_provider.h"
#include "workspaces/trainer/workouts/trainer_workouts_screen.h"
#include "workspaces/trainer/workouts/workout_builder_panel.h"
#include "workspaces/trainer/workouts/workouts_list_models.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

using testutil::DemoShell;
using testutil::waitUntil;
using testutil::walkClick;
using testutil::WalkStep;

namespace {

bool trainerWalkSignedIn(DemoShell& s)
{
    return s.signIn("marco.trainer", QStringLiteral("/trainer")) && s.settle();
}

// Returns null when no visible entry has exactly this label.
SidebarItem* trainerWalkEntry(DemoShell& s, const QString& label)
{
    for (SidebarItem* item : s.window.findChildren<SidebarItem*>())
        if (item->isVisible() && item->label() == label)
            return item;
    return nullptr;
}

// The key is the field that holds the name: the tests pass "title" for workouts and "name" for
// splits. An item without that field adds an empty string, so the list is as long as the model.
QStringList trainerWalkPlanNames(PlanCardModel* model, const char* key)
{
    QStringList out;
    for (int i = 0; i < model->rowCount(); ++i)
        out << model->itemAt(i).value(QLatin1String(key)).toString();
    return out;
}

// Selects the client named name (any other than Giulia when "") in the wide list, as a click on
// his row does; his panel once its split and workouts have loaded.
ClientWorkoutLogPanel* trainerWalkOpenClient(DemoShell& s, const QString& name)
{
    auto* screen = s.waitFor<TrainerDashboardScreen>();
    if (!screen)
        return nullptr;
    ClientListModel* model = screen->wideModel();
    int row = -1;
    // The entries may still be loading, so the whole model is searched at each poll. The loop does
    // not stop at a match: with an empty name and several other clients, the last one that is not
    // Giulia is chosen.
    waitUntil([&] {
        for (int i = 0; i < model->rowCount(); ++i)
            if (name.isEmpty() ? model->entries().at(i).client.name != QLatin1String("Giulia Rossi")
                               : model->entries().at(i).client.name == name)
                row = i;
        return row >= 0;
    });
    // No such client appeared in time. Callers must expect null from this function.
    if (row < 0)
        return nullptr;
    QListView* view = screen->wideView();
    // The row may lie outside the viewport; it is scrolled in first and its rectangle taken
    // afterwards, at its new place.
    view->scrollTo(model->index(row));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(model->index(row)).center());
    ClientWorkoutLogPanel* panel = nullptr;
    // Right after the click the panel may still show the client selected before. The wait
    // therefore compares the names and also needs the selection to be done and both the split and
    // the workouts loaded. The panel is looked up again at every poll, so one that is replaced
    // meanwhile is not kept.
    waitUntil([&] {
        panel = s.waitFor<ClientWorkoutLogPanel>(nullptr, 0);
        return panel && !screen->selectionPending() &&
               panel->client().name == model->entries().at(row).client.name &&
               !panel->loadingSplit() && !panel->loadingWorkouts();
    });
    return panel;
}

// The plan line of the named client's card in the wide list, as its delegate paints it.
QString trainerWalkListPlan(DemoShell& s, const QString& name)
{
    // The two bracketed texts stand for a missing screen and a missing row. They differ from any
    // plan's name, so a comparison fails and its message says which of the two it was.
    auto* screen = s.waitFor<TrainerDashboardScreen>();
    if (!screen)
        return QStringLiteral("(nessuna lista)");
    ClientListModel* model = screen->wideModel();
    for (int i = 0; i < model->rowCount(); ++i)
        if (model->entries().at(i).client.name == name)
            return model->index(i).data(ClientListModel::planRole).toString();
    return QStringLiteral("(nessuna riga)");
}

} // namespace

// Every entry of the trainer's sidebar, a client's panel with its tabs and actions, the
// settings and the feedback open with every read answered and no error shown.
TEST(DemoWalk, TheTrainersPagesAndSheetsOpenClean)
{
    DemoShell s;
    ASSERT_TRUE(trainerWalkSignedIn(s));
    for (const char* label : {"Utenti", "Allenamenti", "Corsi", "Agenda", "Community", "Profilo"}) {
        WalkStep step(s, QString::fromLatin1(label));
        walkClick(trainerWalkEntry(s, QString::fromLatin1(label)));
    }
    {
        WalkStep step(s, QStringLiteral("client panel"));
        walkClick(trainerWalkEntry(s, QStringLiteral("Utenti")));
        ClientWorkoutLogPanel* panel = trainerWalkOpenClient(s, QStringLiteral("Giulia Rossi"));
        ASSERT_NE(panel, nullptr);
        // Checking after each tab, and not just once at the end, ties an unanswered read or an
        // error to the tab that caused it.
        for (int tab = 0; tab < panel->tabBar()->count(); ++tab) {
            panel->tabBar()->setCurrentIndex(tab);
            step.check();
        }
        auto* screen = s.waitFor<TrainerDashboardScreen>();
        // The sheet of actions is opened by a direct call with the panel's client, and a null
        // result means that none was opened.
        ASSERT_NE(screen->showClientActionModal(panel->client()), nullptr);
        step.check();
        // Closed before the next block, which clicks in the list behind it.
        EXPECT_TRUE(s.closeSheets());
    }
    // Every other client's panel reads as Giulia's does.
    auto* screen = s.waitFor<TrainerDashboardScreen>();
    ASSERT_NE(screen, nullptr);
    QStringList names;
    // The names are copied out first, because opening panels can change the model's entries while
    // the loop is still running.
    for (const auto& entry : screen->wideModel()->entries())
        names << entry.client.name;
    // With one client the loop would open only Giulia's panel, which has been seen already. She is
    // in the list too, so hers is opened a second time.
    EXPECT_GE(names.size(), 2);
    for (const QString& name : std::as_const(names)) {
        WalkStep step(s, QStringLiteral("panel of ") + name);
        ClientWorkoutLogPanel* panel = trainerWalkOpenClient(s, name);
        ASSERT_NE(panel, nullptr) << name.toStdString();
        for (int tab = 0; tab < panel->tabBar()->count(); ++tab) {
            panel->tabBar()->setCurrentIndex(tab);
            step.check();
        }
    }
    {
        WalkStep step(s, QStringLiteral("settings"));
        s.go(QStringLiteral("/trainer/profile/settings"));
        walkClick(s.waitFor<QWidget>("availabilityTile"));
        EXPECT_TRUE(waitUntil([&] { return s.openSheets() > 0; }));
        step.check();
        // The sheet would cover the feedback entry that is clicked next.
        EXPECT_TRUE(s.closeSheets());
        walkClick(s.waitFor<QWidget>("sendFeedback"));
    }
    testutil::walkSendFeedback(s);
    testutil::walkOpenConversations(s, s.waitFor<QWidget>("TrainerSettingsScreen"));
}

// A split chosen in the client's panel ("Full body assegnato") is the split the panel shows,
// with its days, the one her card in the list names, and the one it reads again when the client
// is opened anew.
TEST(DemoWalk, TheTrainersAssignedSplitShowsInTheClientsPanel)
{
    DemoShell s;
    ASSERT_TRUE(trainerWalkSignedIn(s));
    ClientWorkoutLogPanel* panel = trainerWalkOpenClient(s, QStringLiteral("Giulia Rossi"));
    ASSERT_NE(panel, nullptr);
    // The client needs a split to begin with, since its name is read on the next line.
    ASSERT_TRUE(panel->assignedSplit().has_value());
    // Used twice: the list's card has to agree with it now, and the split picked below has to
    // differ from it.
    const QString before = panel->assignedSplit()->value(QLatin1String("name")).toString();
    EXPECT_EQ(trainerWalkListPlan(s, QStringLiteral("Giulia Rossi")), before);
    QString chosen;
    {
        WalkStep step(s, QStringLiteral("assegna split"));
        walkClick(testutil::visibleChild<QWidget>(panel, "changeSplitButton"));
        QWidget* sheet = s.waitFor<QWidget>("splitSheet");
        ASSERT_NE(sheet, nullptr);
        // "Full body", or another split than hers when the demo has none by that name.
        QWidget* pick = nullptr;
        // Every label in a row is looked at, leaving out her current split and the day counts that
        // end in " giorni". The first one left is taken, and a later one replaces it only if it
        // reads "Full body". With rows A, B and Full body, the pick is A, stays A at B and ends on
        // Full body; without the last row it stays A.
        for (QWidget* row : sheet->findChildren<QWidget*>(QStringLiteral("splitRow")))
            for (QLabel* l : row->findChildren<QLabel*>())
                if (l->text() != before && !l->text().endsWith(QLatin1String(" giorni")) &&
                    (!pick || l->text() == QLatin1String("Full body"))) {
                    pick = row;
                    chosen = l->text();
                }
        ASSERT_NE(pick, nullptr);
        walkClick(pick);
        ASSERT_TRUE(waitUntil([&] {
            // The snack must name the split picked above, whichever it turned out to be.
            return s.snacks.contains(QStringLiteral("Split \"%1\" assegnato").arg(chosen));
        }));
        EXPECT_EQ(step.sent("POST", QStringLiteral("/api/trainer/assign_split")), 1);
    }
    // An empty object stands in when there is no split, so the comparison fails with an empty name
    // instead of reading an empty optional.
    EXPECT_EQ(
        panel->assignedSplit().value_or(QJsonObject()).value(QLatin1String("name")).toString(),
        chosen);
    // Its days are the chosen split's workouts.
    QStringList titles;
    // A day without a workout title has no text to look for in the panel, so it is left out.
    for (const QJsonValue& d :
         panel->assignedSplit().value_or(QJsonObject()).value(QLatin1String("days")).toArray())
        if (!d.toObject().value(QLatin1String("workout_title")).toString().isEmpty())
            titles << d.toObject().value(QLatin1String("workout_title")).toString();
    // With no titles the loop below would check nothing and pass.
    ASSERT_FALSE(titles.isEmpty());
    // The days are looked for among the visible labels, so the split has to be unfolded. The
    // header is clicked only when it is folded, as a click on an open one would fold it.
    if (!panel->splitExpanded())
        walkClick(testutil::visibleChild<QWidget>(panel, "splitHeader"));
    const QStringList shown = testutil::visibleLabels(panel);
    for (const QString& title : std::as_const(titles))
        EXPECT_TRUE(shown.contains(title))
            << title.toStdString() << " not in " << shown.join(" | ").toStdString();

    // Another client and back: the panel reads the split again, and her card names it.
    ASSERT_NE(trainerWalkOpenClient(s, QString()), nullptr);
    // The pointer is taken again because the earlier one may not be the panel now showing.
    panel = trainerWalkOpenClient(s, QStringLiteral("Giulia Rossi"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(
        panel->assignedSplit().value_or(QJsonObject()).value(QLatin1String("name")).toString(),
        chosen);
    // The panel re-reads only the split; the list follows on the next read of the trainer's data.
    s.app.container().invalidate(trainerDataProvider);
    // The value returned is not used; asking for it is enough, and the wait below then polls the
    // card until it has the new name.
    s.app.container().state(trainerDataProvider);
    EXPECT_TRUE(waitUntil([&] {
        return trainerWalkListPlan(s, QStringLiteral("Giulia Rossi")) == chosen;
    })) << trainerWalkListPlan(s, QStringLiteral("Giulia Rossi")).toStdString();
    testutil::shotWhenAsked(s.window, "DEMO_WALK_SHOTS", "trainer_list_after_assign.png");
}

// The client's name over his panel reads clearly on the panel's card, for every client.
TEST(DemoWalk, TheTrainersClientPanelNameIsLegible)
{
    DemoShell s;
    ASSERT_TRUE(trainerWalkSignedIn(s));
    auto* screen = s.waitFor<TrainerDashboardScreen>();
    ASSERT_NE(screen, nullptr);
    // More than one client is needed, so that the names are measured on different panels.
    ASSERT_TRUE(waitUntil([&] { return screen->wideModel()->rowCount() >= 2; }));
    QStringList names;
    for (const auto& entry : screen->wideModel()->entries())
        names << entry.client.name;
    for (const QString& name : std::as_const(names)) {
        ClientWorkoutLogPanel* panel = trainerWalkOpenClient(s, name);
        ASSERT_NE(panel, nullptr) << name.toStdString();
        auto* label = testutil::visibleChild<QLabel>(panel, "clientPanelName");
        ASSERT_NE(label, nullptr);
        // The text is compared first so that the contrast measured next is that of this client's
        // name and not of the one before.
        EXPECT_EQ(label->text(), name);
        EXPECT_GE(testutil::textContrastOnScreen(label), 4.5) << name.toStdString();
    }
    testutil::shotWhenAsked(s.window, "DEMO_WALK_SHOTS", "trainer_client_panel.png");
}

// A workout built in the centre column and a split made from it are listed once saved, and the
// split is one the client's panel offers.
TEST(DemoWalk, TheTrainersNewPlansAreListed)
{
    DemoShell s;
    ASSERT_TRUE(trainerWalkSignedIn(s));
    walkClick(trainerWalkEntry(s, QStringLiteral("Allenamenti")));
    auto* screen = s.waitFor<TrainerWorkoutsScreen>();
    ASSERT_NE(screen, nullptr);
    // Both lists have to be filled: the builder takes its exercise from the first row of the
    // library.
    ASSERT_TRUE(waitUntil([&] {
        return screen->desktopWorkouts()->rowCount() > 0 &&
               screen->desktopLibrary()->rowCount() > 0;
    }));
    const QString workout = QStringLiteral("Spinta del venerdì");
    {
        WalkStep step(s, QStringLiteral("nuovo workout"));
        walkClick(screen->centrePlusButton());
        // No wait is needed here: the builder is expected to be open as soon as the click returns.
        ASSERT_TRUE(screen->isBuilderMode());
        testutil::walkType(screen->builder()->titleField(), workout);
        // The exercise is added by a direct call and not by a click in the library, so the
        // library's own clicks are not covered here.
        screen->addBuilderExercise(screen->desktopLibrary()->exerciseAt(0));
        walkClick(screen->builder()->saveButton());
        // Leaving the builder is the sign that the save has been answered, and only then is the
        // post counted.
        ASSERT_TRUE(waitUntil([&] { return !screen->isBuilderMode(); }));
        EXPECT_EQ(step.sent("POST", QStringLiteral("/api/trainer/workouts")), 1);
    }
    // Closing the builder does not show that the list was refreshed, so the list is polled for the
    // new title.
    EXPECT_TRUE(waitUntil([&] {
        return trainerWalkPlanNames(screen->desktopWorkouts(), "title").contains(workout);
    })) << trainerWalkPlanNames(screen->desktopWorkouts(), "title").join(", ").toStdString();

    const QString split = QStringLiteral("Tre giorni di spinta");
    {
        WalkStep step(s, QStringLiteral("nuovo split"));
        // The centre column's plus button depends on the tab: on this one it opens the form for a
        // split, where before it opened the workout builder.
        screen->setCentreTab(1);
        walkClick(screen->centrePlusButton());
        QWidget* form = s.waitFor<QWidget>("createSplitForm");
        ASSERT_NE(form, nullptr);
        testutil::walkType(form->findChild<QLineEdit*>(QStringLiteral("splitName")), split);
        walkClick(form->findChild<QWidget*>(QStringLiteral("createSplitButton")));
        // The form goes away once the split is saved. If the save failed and the form stayed, the
        // test would stop here.
        ASSERT_TRUE(waitUntil([&] { return !s.waitFor<QWidget>("createSplitForm", 0); }));
        EXPECT_EQ(step.sent("POST", QStringLiteral("/api/trainer/splits")), 1);
    }
    EXPECT_TRUE(waitUntil([&] {
        return trainerWalkPlanNames(screen->desktopSplits(), "name").contains(split);
    })) << trainerWalkPlanNames(screen->desktopSplits(), "name").join(", ").toStdString();

    // The client's panel offers it among the splits to assign.
    WalkStep step(s, QStringLiteral("split nel pannello"));
    walkClick(trainerWalkEntry(s, QStringLiteral("Utenti")));
    ClientWorkoutLogPanel* panel = trainerWalkOpenClient(s, QStringLiteral("Giulia Rossi"));
    ASSERT_NE(panel, nullptr);
    walkClick(testutil::visibleChild<QWidget>(panel, "changeSplitButton"));
    QWidget* sheet = s.waitFor<QWidget>("splitSheet");
    ASSERT_NE(sheet, nullptr);
    // The sheet is read from its visible labels, and one of them has to equal the new split's name
    // in full.
    EXPECT_TRUE(testutil::visibleLabels(sheet).contains(split))
        << testutil::visibleLabels(sheet).join(" | ").toStdString();
    EXPECT_TRUE(s.closeSheets());
}

// A change request approved in the agenda ("Richiesta approvata") is gone from the requests when
// the agenda is opened again.
TEST(DemoWalk, TheTrainersAnsweredRequestLeavesTheAgenda)
{
    DemoShell s;
    ASSERT_TRUE(trainerWalkSignedIn(s));
    // Waits for a section that is visible and no longer loading. It is called once in each
    // session, because the section found before signing in again cannot be used afterwards.
    const auto section = [&] {
        TrainerChangeRequestsSection* found = nullptr;
        waitUntil([&] {
            found = s.waitFor<TrainerChangeRequestsSection>(nullptr, 0);
            return found && found->isVisible() && !found->isLoading();
        });
        return found;
    };
    walkClick(trainerWalkEntry(s, QStringLiteral("Agenda")));
    TrainerChangeRequestsSection* requests = section();
    ASSERT_NE(requests, nullptr);
    // There has to be a request to approve, and the next line reads the first one.
    ASSERT_FALSE(requests->requests().isEmpty());
    // The id outlives the session, unlike the card and the section, so it can be looked for after
    // signing in again.
    const qint64 id =
        requests->requests().first().toObject().value(QLatin1String("id")).toInteger();
    {
        WalkStep step(s, QStringLiteral("Approva"));
        QWidget* card = requests->cardFor(id);
        ASSERT_NE(card, nullptr);
        walkClick(card->findChild<QPushButton*>(QStringLiteral("approveButton")));
        ASSERT_TRUE(
            waitUntil([&] { return s.snacks.contains(QStringLiteral("Richiesta approvata")); }));
    }
    // Signed in anew, the agenda reads its requests again.
    ASSERT_TRUE(testutil::walkSwitchTo(s, "marco.trainer", QStringLiteral("/trainer")));
    walkClick(trainerWalkEntry(s, QStringLiteral("Agenda")));
    s.settle();
    requests = section();
    ASSERT_NE(requests, nullptr);
    // The card and the data are checked separately: a card could be missing while the request is
    // still in the array.
    EXPECT_EQ(requests->cardFor(id), nullptr);
    for (const QJsonValue& v : requests->requests())
        EXPECT_NE(v.toObject().value(QLatin1String("id")).toInteger(), id);
    // An agenda that had loaded nothing would pass both checks above. A request that is still
    // there shows that the list was read.
    EXPECT_FALSE(requests->requests().isEmpty()) << "the other request stays";
}

// An appointment request he accepts ("Appuntamento confermato") is a session of his agenda on
// its day when the agenda is read again.
TEST(DemoWalk, TheTrainersAcceptedRequestIsInTheAgenda)
{
    DemoShell s;
    ASSERT_TRUE(trainerWalkSignedIn(s));
    walkClick(trainerWalkEntry(s, QStringLiteral("Agenda")));
    auto* agenda = s.waitFor<TrainerScheduleScreen>();
    ASSERT_NE(agenda, nullptr);
    ASSERT_TRUE(agenda->isWide());
    PendingAppointmentCard* card = nullptr;
    // The request is found by its id. Its card may not be there at the first look, so the cards
    // are gone through again at each poll.
    ASSERT_TRUE(waitUntil([&] {
        for (PendingAppointmentCard* c : agenda->pendingSection(true)->cards())
            if (c->requestId() == QLatin1String("ap-1"))
                card = c;
        return card != nullptr;
    }));
    ASSERT_TRUE(s.settle());
    // Counted from the agenda's own today and not from the system's date, so the test follows the
    // agenda if the two differ.
    const QDate day = agenda->today().addDays(1);
    agenda->selectDate(day);
    // The session must not be on that day yet, or finding it later would prove nothing.
    ASSERT_FALSE(agenda->sideTileTitles().contains(QStringLiteral("Allenamento con Sara")));
    {
        WalkStep step(s, QStringLiteral("Accetta"));
        walkClick(card->acceptButton());
        ASSERT_TRUE(waitUntil(
            [&] { return s.snacks.contains(QStringLiteral("Appuntamento confermato")); }));
    }
    // Signed in anew, the agenda reads its sessions again.
    ASSERT_TRUE(testutil::walkSwitchTo(s, "marco.trainer", QStringLiteral("/trainer")));
    walkClick(trainerWalkEntry(s, QStringLiteral("Agenda")));
    // Signing in again builds the workspace anew, so the earlier pointer is dropped and the screen
    // looked up once more.
    agenda = s.waitFor<TrainerScheduleScreen>();
    ASSERT_NE(agenda, nullptr);
    ASSERT_TRUE(s.settle());
    // The day has to be chosen again on the new screen, since the side tiles are read for the day
    // selected.
    agenda->selectDate(day);
    EXPECT_TRUE(agenda->sideTileTitles().contains(QStringLiteral("Allenamento con Sara")))
        << agenda->sideTileTitles().join(" | ").toStdString();
    // Accepting has two effects, and this checks the second: the request leaves the pending ones
    // as its session joins the agenda.
    for (PendingAppointmentCard* c : agenda->pendingSection(true)->cards())
        EXPECT_NE(c->requestId(), QLatin1String("ap-1")) << "the request is still pending";
}

// The receipt of a payment of his ledger opens its page, which the stand-in answers.
TEST(DemoWalk, TheTrainersReceiptOpensItsPage)
{
    DemoShell s;
    ASSERT_TRUE(trainerWalkSignedIn(s));
    s.go(QStringLiteral("/trainer/profile/settings"));
    auto* ledger = s.waitFor<LumoraDataSummary>();
    ASSERT_NE(ledger, nullptr);
    // The ledger can exist with no rows while it is loading, so both conditions are needed before
    // the first row is used.
    ASSERT_TRUE(waitUntil([&] { return !ledger->isLoading() && ledger->model()->rowCount() > 0; }));
    ASSERT_TRUE(s.settle());
    WalkStep step(s, QStringLiteral("Apri ricevuta su Stripe"));
    QListView* list = ledger->listView();
    // The list is part of a longer page and may be out of sight. It is scrolled to before the row
    // is measured and clicked.
    testutil::walkScrollTo(list);
    const QRect row = list->visualRect(ledger->model()->index(0, 0));
    // An empty rectangle means that the row has not been laid out, and its centre would not be a
    // point on it.
    ASSERT_FALSE(row.isEmpty());
    const int before = s.openSheets();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_TRUE(waitUntil([&] { return s.openSheets() > before; }));
    ASSERT_TRUE(s.settle());
    // The button is searched in the whole window because the receipt opens in a sheet and not
    // inside the ledger. The last argument is the text expected on the page.
    testutil::walkOpenPage(
        s, testutil::visibleButton(&s.window, QStringLiteral("Apri ricevuta su Stripe")),
        QStringLiteral("Ricevuta di prova"));
    // This snack is the app's report that the receipt could not be opened, so it must not have
    // appeared.
    EXPECT_FALSE(s.snacks.contains(QStringLiteral("Impossibile aprire la ricevuta")));
}

// The builder of the centre column shows its fields, levels and button whole in the narrowest
// window that still has the three columns.
TEST(DemoWalk, TheTrainersBuilderFitsItsColumn)
{
    DemoShell s;
    ASSERT_TRUE(trainerWalkSignedIn(s));
    // 1025 is one pixel above 1024, the width at which the side column is no longer shown.
    for (const int width : {1025, 1280}) {
        SCOPED_TRACE(width);
        s.window.resize(width, 720);
        walkClick(trainerWalkEntry(s, QStringLiteral("Allenamenti")));
        auto* screen = s.waitFor<TrainerWorkoutsScreen>();
        ASSERT_NE(screen, nullptr);
        // The builder may still be open from the pass before, so the plus button is clicked only
        // when it is not.
        if (!screen->isBuilderMode())
            walkClick(screen->centrePlusButton());
        ASSERT_TRUE(screen->isBuilderMode());
        ASSERT_TRUE(s.settle());
        auto* scroll = screen->builder()->findChild<QScrollArea*>(QStringLiteral("builderScroll"));
        ASSERT_NE(scroll, nullptr);
        QWidget* viewport = scroll->viewport();
        QStringList cut;
        for (const char* name : {"builderTitle", "builderDuration", "difficulty_beginner",
                                 "difficulty_intermediate", "difficulty_advanced", "builderSave"}) {
            auto* w = screen->builder()->findChild<QWidget*>(QString::fromLatin1(name));
            ASSERT_NE(w, nullptr) << name;
            // The widget's corner is mapped to viewport coordinates, so the nesting of the widgets
            // in between does not matter.
            const QRect inViewport(w->mapTo(viewport, QPoint(0, 0)), w->size());
            // Only the sides are tested. The rectangle keeps the widget's left edge and width but
            // takes the viewport's top and a height of 1, so a field that has to be scrolled down
            // to still passes. In a viewport 300 wide, a field from 10 with width 280 ends at 289
            // and fits, while one with width 295 ends at 304 and counts as cut.
            if (!viewport->rect().contains(
                    QRect(inViewport.left(), viewport->rect().top(), inViewport.width(), 1)))
                cut << QString::fromLatin1(name);
        }
        // The names are collected first, so one failure lists every widget that is cut at this
        // width.
        EXPECT_EQ(cut, QStringList()) << "cut at the column's side";
    }
}

// A course card's three actions show their labels whole, apart and inside the card, below its
// texts, in the narrowest window that still has the three columns and in a wide one.
TEST(DemoWalk, TheTrainersCourseActionsFitTheCard)
{
    DemoShell s;
    ASSERT_TRUE(trainerWalkSignedIn(s));
    // The actions are painted by the card's delegate and are not widgets, so their labels are
    // measured here with a font set up by hand. The widths mean something only while its size and
    // weight match those the delegate paints with.
    QFont small;
    small.setPixelSize(11);
    small.setWeight(QFont::DemiBold);
    const QFontMetrics fm(small);
    for (const int width : {1025, 1280}) {
        SCOPED_TRACE(width);
        s.window.resize(width, 720);
        walkClick(trainerWalkEntry(s, QStringLiteral("Corsi")));
        auto* screen = s.waitFor<TrainerCoursesScreen>();
        ASSERT_NE(screen, nullptr);
        CourseListModel* model = screen->courseModel();
        // Headers are rows too, so a single row could be a header without a course.
        ASSERT_TRUE(waitUntil([&] { return model->rowCount() > 1; }));
        ASSERT_TRUE(s.settle());
        int row = 0;
        // Stops at the first course that has a description, so the card measured has that text
        // above its actions. isHeader() is asked first, which keeps courseAt() from being called
        // for a header.
        while (row < model->rowCount() &&
               (model->isHeader(row) ||
                model->courseAt(row).value(QLatin1String("description")).toString().isEmpty()))
            ++row;
        // Reaching the row count means that no course has a description, and there is no card to
        // measure.
        ASSERT_LT(row, model->rowCount());
        // The three action rectangles are worked out from this one, so all four share the same
        // coordinates and can be compared directly.
        const QRect card = screen->courseView()->visualRect(model->index(row, 0));
        const QRect schedule = CourseCardDelegate::actionRect(card, QStringLiteral("schedule"));
        const QRect edit = CourseCardDelegate::actionRect(card, QStringLiteral("edit"));
        const QRect remove = CourseCardDelegate::actionRect(card, QStringLiteral("delete"));
        // Each action needs its label's width plus 12 pixels: a label of 90 needs a button of at
        // least 102.
        EXPECT_GE(schedule.width(), fm.horizontalAdvance(QStringLiteral("Programma Lezione")) + 12)
            << schedule.width() << " in a card " << card.width() << " wide";
        EXPECT_GE(edit.width(), fm.horizontalAdvance(QStringLiteral("Modifica")) + 12);
        EXPECT_GE(remove.width(), fm.horizontalAdvance(QStringLiteral("Elimina")) + 12);
        // All three pairs are compared, so no two actions may share a pixel.
        EXPECT_FALSE(schedule.intersects(edit) || schedule.intersects(remove) ||
                     edit.intersects(remove));
        EXPECT_TRUE(card.contains(schedule) && card.contains(edit) && card.contains(remove));
        // Under the name, the schedule line, two lines of description and the tags.
        EXPECT_GT(schedule.top() - card.top(), 123);
    }
}

// Every notification in Marco's list, tapped (and the question it asks answered yes), opens what
// it is about with every request answered and no error shown.
TEST(DemoWalk, TheTrainersNotificationsOpenClean)
{
    DemoShell s;
    ASSERT_TRUE(trainerWalkSignedIn(s));
    // Opens the notifications from the sidebar and returns them once their area is in the "list"
    // state, or null if the entry is missing or that state is not reached. The return type is
    // written out because the lambda returns both nullptr and a pointer, which cannot be deduced
    // together.
    const auto openList = [&]() -> NotificationsContent* {
        SidebarItem* entry = trainerWalkEntry(s, QStringLiteral("Notifiche"));
        if (!entry)
            return nullptr;
        walkClick(entry);
        auto* list = s.waitFor<NotificationsContent>();
        if (!list || !waitUntil([&] { return list->areaState() == QLatin1String("list"); }))
            return nullptr;
        s.settle();
        return list;
    };
    NotificationsContent* list = openList();
    ASSERT_NE(list, nullptr);
    const int count = list->notifications().size();
    // With no notifications the loop would not run and the test would pass without tapping any.
    ASSERT_GT(count, 0);
    EXPECT_TRUE(s.closeSheets());
    for (int i = 0; i < count; ++i) {
        list = openList();
        ASSERT_NE(list, nullptr);
        // Row i is the notification meant only while the list keeps its length. If a tap added or
        // removed one, later rows could be skipped or repeated, so the size is checked on every
        // pass.
        ASSERT_EQ(list->notifications().size(), count);
        // Read before the tap, because the list may be gone once the notification has opened what
        // it is about. It names the step and the failure message.
        const QString type = list->notifications().at(i).value(QLatin1String("type")).toString();
        WalkStep step(s, type);
        QListView* view = list->listView();
        const QModelIndex index = view->model()->index(i, 0);
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        s.settle();
        // Not every notification has to ask something; when no such button is visible the loop
        // simply ends.
        for (QAbstractButton* b : s.window.findChildren<QAbstractButton*>())
            if (b->isVisible() && b->text() == QLatin1String("Conferma")) {
                walkClick(b);
                // Leaves the loop at once, since the click may delete buttons that the remaining
                // pointers refer to.
                break;
            }
        step.check();
        EXPECT_TRUE(s.closeSheets()) << type.toStdString();
        // A tap may lead to another page; each pass starts from the landing page, where the
        // sidebar entry is looked for.
        if (s.location() != QLatin1String("/trainer"))
            s.go(QStringLiteral("/trainer"));
    }
}
