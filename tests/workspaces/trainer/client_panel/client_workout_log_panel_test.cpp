#include "core/platform/clock.h"
#include "kit/app_overlay.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/trainer/client_panel/client_notes_model.h"
#include "workspaces/trainer/client_panel/client_workout_log_panel.h"
#include "workspaces/trainer/trainer_service.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// The tests tell clients apart by id and name; the other arguments are the same for each of them.
TrainerClient panelTestClient(const QString& id, const QString& name)
{
    return TrainerClient(id, name, "active", "Nessuna scheda", false, 0);
}

// The panel of one client in a window with the overlay host, on routes of its own.
struct PanelArea {
    // Members are destroyed in reverse order, so the panel goes before the window it was built on,
    // and the app with its backend goes last. Keep this order when adding members.
    TestApp app;
    QWidget window;
    OverlayHost* host = nullptr;
    // Expected texts such as "1h fa" and "Ieri" are worked out from this instant, so moving it
    // changes them.
    std::shared_ptr<ManualClock> clock =
        std::make_shared<ManualClock>(QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC));
    std::unique_ptr<ClientWorkoutLogPanel> panel;
    // Counts the calls of the close callback that open() hands to the panel.
    int closed = 0;

    PanelArea()
    {
        window.resize(900, 760);
        host = new OverlayHost(&window);
    }
    // Registers the seven GET routes the panel reads for one client. The tag ends up in the
    // workout, the note and the split ("Split A", "Nota A"), so a test can tell whose answer is on
    // show. The delay applies to all seven alike.
    void routeClient(const QString& id, const QString& tag, int delayMs = 0)
    {
        auto& b = app.backend();
        const QString base = "/api/trainer/client/" + id;
        b.on("GET", base + "/workout-log",
             Reply::json(QJsonArray{QJsonObject{{"date", "2026-01-05"},
                                                {"exercises", QJsonArray{QJsonObject{{"exercise_name", tag}}}}}})
                 .withDelay(delayMs));
        b.on("GET", base + "/notes",
             Reply::json(QJsonArray{QJsonObject{{"id", "n-" + tag}, {"content", "Nota " + tag}}})
                 .withDelay(delayMs));
        // This path says "clients" where the other six say "client"; both forms are meant to be
        // requested.
        b.on("GET", "/api/trainer/clients/" + id + "/assigned-split",
             Reply::json(QJsonObject{{"name", "Split " + tag}}).withDelay(delayMs));
        b.on("GET", base + "/weight-history",
             Reply::json(QJsonObject{{"data", QJsonArray{QJsonObject{{"date", "2026-01-01"}, {"weight", 80}}}}})
                 .withDelay(delayMs));
        b.on("GET", base + "/strength-progress", Reply::json(QJsonObject{}).withDelay(delayMs));
        b.on("GET", base + "/diet-consistency", Reply::json(QJsonObject{}).withDelay(delayMs));
        b.on("GET", base + "/week-streak", Reply::json(QJsonObject{}).withDelay(delayMs));
    }
    // Call this after the routes are in place: the panel is already loading when it returns, and a
    // request without its route would not get the planned answer.
    void open(const QString& id, const QString& name)
    {
        panel = std::make_unique<ClientWorkoutLogPanel>(
            panelTestClient(id, name), std::make_shared<TrainerService>(app.api()),
            [this] { ++closed; }, clock, &window);
        panel->resize(860, 720);
        window.show();
    }
    // Reads the panel directly, so it may only be called after open().
    bool allLoaded() const
    {
        return !panel->loadingSplit() && !panel->loadingWorkouts() && !panel->loadingNotes() &&
               !panel->loadingProgress();
    }
    // Takes a snapshot of the labels at any depth, hidden ones included. Finding a text therefore
    // proves that its label exists, not that it can be seen, and a list taken before a change must
    // be taken again.
    QStringList texts() const
    {
        QStringList out;
        for (QLabel* l : panel->findChildren<QLabel*>())
            out << l->text();
        return out;
    }
    // Matches method and path only; the query string is recorded apart and compared where it
    // matters.
    int countTo(const QString& method, const QString& path)
    {
        return app.backend().requestsTo(method, path).size();
    }
};

} // namespace

TEST(ClientWorkoutLogPanelTest, LoadsEveryPathOnceAndTheSameClientLoadsNothing)
{
    PanelArea a;
    a.routeClient("c1", "A");
    a.open("c1", "Anna");
    // The event loop has not run since open(), so no answer can have been handled yet and the tabs
    // must still be waiting.
    EXPECT_TRUE(a.panel->isTabLoading(ClientWorkoutLogPanel::workoutsTab));
    EXPECT_TRUE(a.panel->isTabLoading(ClientWorkoutLogPanel::strengthTab));
    EXPECT_TRUE(a.panel->isTabLoading(ClientWorkoutLogPanel::notesTab));
    ASSERT_TRUE(waitUntil([&] { return a.allLoaded(); }));
    const QStringList paths = {"/api/trainer/client/c1/workout-log", "/api/trainer/client/c1/notes",
                               "/api/trainer/clients/c1/assigned-split",
                               "/api/trainer/client/c1/weight-history",
                               "/api/trainer/client/c1/strength-progress",
                               "/api/trainer/client/c1/diet-consistency",
                               "/api/trainer/client/c1/week-streak"};
    for (const QString& p : paths)
        EXPECT_EQ(a.countTo("GET", p), 1) << p.toStdString();
    // value(0) gives a default record when there is no request, so a missing one fails the
    // comparison instead of reading past the end of the list.
    EXPECT_EQ(a.app.backend().requestsTo("GET", paths[0]).value(0).query, "limit=30");
    EXPECT_EQ(a.app.backend().requestsTo("GET", paths[3]).value(0).query, "period=month");
    EXPECT_EQ(a.app.backend().requestsTo("GET", paths[5]).value(0).query, "period=month");
    EXPECT_FALSE(a.panel->isTabLoading(ClientWorkoutLogPanel::workoutsTab));
    EXPECT_TRUE(a.texts().contains("Split A"));

    const int before = a.app.backend().count();
    // Same id, new name: the panel must show the new name but has no reason to load again.
    // Processing events afterwards gives a wrongly queued request the chance to show up in the
    // count.
    a.panel->setClient(panelTestClient("c1", "Anna R."));
    QCoreApplication::processEvents();
    EXPECT_EQ(a.app.backend().count(), before);
    EXPECT_TRUE(a.allLoaded());
    EXPECT_TRUE(a.texts().contains("Anna R."));

    QTest::mouseClick(a.panel->findChild<QToolButton*>("clientPanelClose"), Qt::LeftButton);
    EXPECT_EQ(a.closed, 1);
}

TEST(ClientWorkoutLogPanelTest, LateAnswersOfAnEarlierClientNeverShow)
{
    PanelArea a;
    auto& b = a.app.backend();
    // Every answer waits on the stand-in until the test lets it go.
    a.routeClient("a", "A", 60000);
    // The delay is far longer than any wait in this test, so answers come only through
    // answerDelayedNow() and their order is in the test's hands.
    a.routeClient("b", "B", 60000);
    a.open("a", "Anna");
    a.panel->tabBar()->setCurrentIndex(ClientWorkoutLogPanel::notesTab);
    a.panel->noteEdit()->setText("su Anna");
    // Six connections to one host: A's first six requests wait there, the seventh behind them.
    ASSERT_TRUE(b.waitForRequests(6));

    // The switch happens while all of A's answers are outstanding. The panel must tell by itself,
    // as each one arrives, that it belongs to a client no longer shown.
    a.panel->setClient(panelTestClient("b", "Bruno"));
    // Every tab waits again, the selected tab stays, the typed note is gone.
    EXPECT_TRUE(a.panel->isTabLoading(ClientWorkoutLogPanel::workoutsTab));
    EXPECT_TRUE(a.panel->isTabLoading(ClientWorkoutLogPanel::strengthTab));
    EXPECT_TRUE(a.panel->isTabLoading(ClientWorkoutLogPanel::notesTab));
    EXPECT_EQ(a.panel->tabBar()->currentIndex(), ClientWorkoutLogPanel::notesTab);
    EXPECT_EQ(a.panel->noteEdit()->text(), "");

    // A's answers come back first, while B's are still on their way: the connections they
    // free carry A's seventh request and B's first ones, which the stand-in holds.
    b.answerDelayedNow();
    // A's six answers free six connections: one takes A's seventh request and five take B's first
    // ones, so 7 + 5 = 12 have arrived.
    ASSERT_TRUE(b.waitForRequests(12));
    // Lets the panel handle A's answers before the checks. Without this the checks could pass
    // simply because nothing had been delivered yet.
    QCoreApplication::processEvents();
    EXPECT_TRUE(a.panel->isTabLoading(ClientWorkoutLogPanel::workoutsTab));
    EXPECT_TRUE(a.panel->isTabLoading(ClientWorkoutLogPanel::notesTab));
    EXPECT_TRUE(a.panel->notes().isEmpty());
    EXPECT_FALSE(a.texts().contains("Split A"));

    // The rest go as they arrive.
    ASSERT_TRUE(waitUntil([&] { b.answerDelayedNow(); return a.allLoaded(); }, 8000));
    // Seven requests for each client: the switch repeats none of them.
    EXPECT_EQ(b.count(), 14);
    EXPECT_EQ(a.panel->notes().size(), 1);
    EXPECT_EQ(a.panel->notes().at(0).toObject().value("content").toString(), "Nota B");
    EXPECT_EQ(a.panel->assignedSplit()->value("name").toString(), "Split B");
    // The exercise name carries the client's tag, so this shows that the workout log is B's too.
    EXPECT_EQ(a.panel->workoutLog().at(0).toObject().value("exercises").toArray().at(0)
                  .toObject().value("exercise_name").toString(), "B");
    EXPECT_FALSE(a.texts().contains("Split A"));
}

TEST(ClientWorkoutLogPanelTest, NotesSaveDeleteAndKeepTextOnFailure)
{
    PanelArea a;
    a.routeClient("c1", "A");
    auto& b = a.app.backend();
    // The saved note shows once the list is read again.
    QJsonArray stored{QJsonObject{{"id", "n1"}, {"content", "Prima"},
                                  {"updated_at", "2026-01-05T08:00:00"}},
                      QJsonObject{{"content", "Senza id"}}};
    // A function instead of a fixed answer: it runs for each request, so a later read returns
    // whatever the save and delete handlers have made of the stored list.
    b.on("GET", "/api/trainer/client/c1/notes", [&](const standin::RecordedRequest&) {
        return Reply::json(stored);
    });
    // Steers the outcome of the next save. Only 200 adds the note to the stored list, so the
    // failing saves leave the backend as it was.
    int saveStatus = 500;
    b.on("POST", "/api/trainer/client/c1/notes", [&](const standin::RecordedRequest& r) {
        if (saveStatus == 200)
            stored.append(QJsonObject{{"id", "n2"}, {"content", r.json().toObject().value("content")}});
        return Reply::json(QJsonObject{{"id", "n2"}}, saveStatus);
    });
    b.on("DELETE", "/api/trainer/notes/:id", [&](const standin::RecordedRequest&) {
        // Removes the first entry whatever the id in the path, which is right only because the
        // test deletes row 0.
        stored.removeAt(0);
        return Reply::empty();
    });
    a.open("c1", "Anna");
    a.panel->tabBar()->setCurrentIndex(ClientWorkoutLogPanel::notesTab);
    ASSERT_TRUE(waitUntil([&] { return a.allLoaded(); }));
    ASSERT_EQ(a.panel->notesModel()->rowCount(), 2);
    // 08:00 zone-less is UTC: an hour before the clock's 09:00 UTC.
    EXPECT_EQ(a.panel->notesModel()->index(0).data(ClientNotesModel::TimeRole).toString(), "1h fa");
    // A note without a time shows an empty text, not a made-up one.
    EXPECT_EQ(a.panel->notesModel()->index(1).data(ClientNotesModel::TimeRole).toString(), "");

    // Blanks send nothing, by button or Enter.
    a.panel->noteEdit()->setText("   ");
    QTest::mouseClick(a.panel->sendButton(), Qt::LeftButton);
    QTest::keyClick(a.panel->noteEdit(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(b.requestsTo("POST", "/api/trainer/client/c1/notes").isEmpty());

    // A failed save keeps the text and says so; Enter during the save starts no second one.
    a.panel->noteEdit()->setText("  Spalla dolorante ");
    QTest::keyClick(a.panel->noteEdit(), Qt::Key_Return);
    // The flag is up as soon as the key press returns, with no event loop in between. That is what
    // makes the second Enter find a save already running.
    EXPECT_TRUE(a.panel->savingNote());
    QTest::keyClick(a.panel->noteEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !a.panel->savingNote(); }));
    EXPECT_EQ(b.requestsTo("POST", "/api/trainer/client/c1/notes").size(), 1);
    // The field keeps the text exactly as typed, blanks included; trimming applies only to what is
    // sent.
    EXPECT_EQ(a.panel->noteEdit()->text(), "  Spalla dolorante ");
    EXPECT_TRUE(a.host->currentSnackText().startsWith("Errore: ")) << a.host->currentSnackText().toStdString();
    // A note the backend does not know of (404) says so too.
    saveStatus = 404;
    // Clears the message of the first failure, which would otherwise satisfy the check below
    // before the second failure is reported.
    a.host->showSnack(QString(), false, 4000);
    QTest::mouseClick(a.panel->sendButton(), Qt::LeftButton);
    // Waits for the second request as well as for the flag, since the flag alone does not prove
    // that a request was sent.
    ASSERT_TRUE(waitUntil([&] { return b.requestsTo("POST", "/api/trainer/client/c1/notes").size() == 2 && !a.panel->savingNote(); }));
    EXPECT_TRUE(waitUntil([&] { return a.host->currentSnackText().startsWith("Errore: "); }));
    EXPECT_EQ(a.panel->noteEdit()->text(), "  Spalla dolorante ");
    EXPECT_EQ(a.panel->notesModel()->rowCount(), 2);

    saveStatus = 200;
    QTest::mouseClick(a.panel->sendButton(), Qt::LeftButton);
    // The third row can only come from reading the list again, because the POST answer holds no
    // content.
    ASSERT_TRUE(waitUntil([&] { return a.panel->notesModel()->rowCount() == 3; }));
    const auto posts = b.requestsTo("POST", "/api/trainer/client/c1/notes");
    ASSERT_EQ(posts.size(), 3);
    // The raw body is compared, so key order counts. A QJsonObject sorts its keys and would write
    // content before title.
    EXPECT_EQ(posts[2].body, R"({"title":"Nota","content":"Spalla dolorante"})");
    EXPECT_EQ(a.panel->noteEdit()->text(), "");

    // A note without an id sends no DELETE; one with an id does, and the list is read again.
    const int reads = a.countTo("GET", "/api/trainer/client/c1/notes");
    // Row 1 is the note without an id. The call is run to its end, so a request it sent would
    // already be on record.
    testutil::run(a.panel->deleteNote(1));
    EXPECT_TRUE(b.requestsTo("DELETE", "/api/trainer/notes/n1").isEmpty());
    const QListView* view = a.panel->notesView();
    // The close mark is a rectangle worked out by the delegate, not a widget, so the click has to
    // be aimed at the viewport. The row's lowest 8 pixels are taken off first, and the notes tab
    // must be the current one for the row to have a place on screen.
    const QRect card = view->visualRect(a.panel->notesModel()->index(0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      ClientNoteDelegate::closeRect(card.adjusted(0, 0, 0, -8)).center());
    ASSERT_TRUE(waitUntil([&] { return a.panel->notesModel()->rowCount() == 2; }));
    EXPECT_EQ(b.requestsTo("DELETE", "/api/trainer/notes/n1").size(), 1);
    // One deletion causes exactly one new read of the list.
    EXPECT_EQ(a.countTo("GET", "/api/trainer/client/c1/notes"), reads + 1);
    // Looks at every recorded request, so a DELETE sent to some other path, for example one with
    // an empty id, is caught here.
    for (const auto& r : b.requests())
        EXPECT_FALSE(r.method == "DELETE" && r.path != "/api/trainer/notes/n1") << r.path.toStdString();
}

TEST(ClientWorkoutLogPanelTest, AssigningASplit)
{
    PanelArea a;
    a.routeClient("c1", "A");
    auto& b = a.app.backend();
    // An empty body with status 200 stands for a client without a split: it is no error, and
    // assignedSplit() stays without a value.
    b.on("GET", "/api/trainer/clients/c1/assigned-split", Reply::jsonText("", 200));
    b.on("GET", "/api/trainer/splits", Reply::json(QJsonObject{{"detail", "x"}}, 500));
    a.open("c1", "Anna");
    ASSERT_TRUE(waitUntil([&] { return a.allLoaded(); }));
    EXPECT_TRUE(a.texts().contains("Nessun split assegnato"));

    // The list fails: a red snackbar, no sheet.
    testutil::run(a.panel->openAssignSplitSheet());
    EXPECT_EQ(a.host->currentSnackText(), "Impossibile caricare gli split");
    EXPECT_TRUE(a.host->sheets().isEmpty());

    // One id is a number and one a string, since each must go back in the type it came in: 7
    // without quotes, "s9" with them. A schedule that is not a list counts as 0 days.
    const QJsonArray splits{
        QJsonObject{{"id", 7}, {"name", "PPL"}, {"schedule", QJsonArray{1, 2, 3, 4, 5, 6, 7}}},
        QJsonObject{{"id", "s9"}, {"name", "Full body"}, {"schedule", "x"}}};
    b.on("GET", "/api/trainer/splits", Reply::json(splits));
    b.on("POST", "/api/trainer/assign_split", Reply::json(QJsonObject{}, 500));
    // Plays one whole choice: opens the sheet, checks its rows, clicks one and waits for the end.
    // The sheet's coroutine stays suspended until a row is chosen, so it is started here without
    // waiting, and the clicks happen while it is pending.
    auto pick = [&](int row) {
        bool done = false;
        auto run = [&]() -> QCoro::Task<> {
            co_await a.panel->openAssignSplitSheet();
            // Set only after the whole flow, including the request and any new read of the split,
            // so the lines after pick() can check results at once.
            done = true;
        };
        auto task = run();
        EXPECT_TRUE(waitUntil([&] { return a.host->sheets().size() == 1; }));
        AppSheet* sheet = a.host->sheets().value(0);
        QStringList shown;
        for (QLabel* l : sheet->findChildren<QLabel*>())
            shown << l->text();
        EXPECT_TRUE(shown.contains("Scegli uno split"));
        EXPECT_TRUE(shown.contains("7 giorni"));
        EXPECT_TRUE(shown.contains("0 giorni"));
        // Rows come in the order of the list, so pick(1) means "s9" and pick(0) means 7, as the
        // request bodies below confirm.
        const auto rows = sheet->findChildren<QWidget*>("splitRow");
        EXPECT_EQ(rows.size(), 2);
        QTest::mouseClick(rows.value(row), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return done; }));
    };

    // The assignment fails: the old state stays, a red snackbar.
    pick(1);
    EXPECT_EQ(a.host->currentSnackText(), "Assegnazione split fallita");
    EXPECT_FALSE(a.panel->loadingSplit());
    // No split was assigned before, and the failed request must not leave the chosen one behind.
    EXPECT_FALSE(a.panel->assignedSplit().has_value());
    const auto failed = b.requestsTo("POST", "/api/trainer/assign_split");
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0].body, R"({"client_id":"c1","split_id":"s9"})");

    // Success: the split is read again and named in the snackbar.
    b.on("POST", "/api/trainer/assign_split", Reply::empty());
    // The backend now names a split, so the panel can show it only by reading this route again.
    // The first day has an exercise, the second is a rest day.
    b.on("GET", "/api/trainer/clients/c1/assigned-split",
         Reply::json(QJsonObject{{"name", "PPL"}, {"expiry_date", "2026-03-01"},
                                 {"days", QJsonArray{QJsonObject{{"day_name", "mon"}, {"day_label", "Lunedì"},
                                                                 {"workout_title", "Push"},
                                                                 {"exercises", QJsonArray{QJsonObject{{"name", "Panca"}, {"sets", 4}, {"reps", 8}, {"rest", 90}}}}},
                                                     QJsonObject{{"day_name", "tue"}, {"is_rest", true}}}}}));
    const int splitReads = a.countTo("GET", "/api/trainer/clients/c1/assigned-split");
    pick(0);
    EXPECT_EQ(a.host->currentSnackText(), "Split \"PPL\" assegnato");
    // The count was taken just before the choice, so this proves a single new read.
    EXPECT_EQ(a.countTo("GET", "/api/trainer/clients/c1/assigned-split"), splitReads + 1);
    EXPECT_EQ(b.requestsTo("POST", "/api/trainer/assign_split").value(1).body,
              R"({"client_id":"c1","split_id":7})");
    QStringList shown = a.texts();
    EXPECT_TRUE(shown.contains("Scade il 1 mar 2026"));
    EXPECT_TRUE(shown.contains("Riposo"));
    // Days start folded. As hidden labels are found too, the exercise's label must not exist at
    // all before its day is opened.
    EXPECT_FALSE(shown.contains("Panca"));
    // Days are addressed by day_name, not by the label on show ("Lunedì"). The labels are there as
    // soon as the call returns, so no wait is needed.
    a.panel->toggleDay("mon");
    shown = a.texts();
    EXPECT_TRUE(shown.contains("Panca"));
    // Built from sets 4 and reps 8; the rest of 90 becomes "90s" below.
    EXPECT_TRUE(shown.contains("4 × 8"));
    EXPECT_TRUE(shown.contains("90s"));
}

TEST(ClientWorkoutLogPanelTest, HistoryTableColumnsAndDayLabels)
{
    PanelArea a;
    a.routeClient("c1", "A");
    // Replaces the default log with one session, dated the day before the clock's. The second
    // exercise has neither name nor metric type, to bring out the fallbacks for both.
    a.app.backend().on(
        "GET", "/api/trainer/client/c1/workout-log",
        Reply::json(QJsonArray{QJsonObject{
            {"date", "2026-01-04"},
            {"exercises",
             QJsonArray{QJsonObject{{"exercise_name", "Corsa"},
                                    {"metric_type", "duration_distance"},
                                    {"sets", QJsonArray{QJsonObject{{"set_number", 1}, {"duration", 30}, {"distance", 2.25}}}}},
                        QJsonObject{{"sets", QJsonArray{QJsonObject{{"set_number", 1}, {"weight", 80.0}, {"reps", 8}}}}}}}}}));
    a.open("c1", "Anna");
    ASSERT_TRUE(waitUntil([&] { return a.allLoaded(); }));
    // The history starts folded: the number of sessions is shown, but no exercise.
    EXPECT_FALSE(a.panel->historyExpanded());
    EXPECT_TRUE(a.texts().contains("1 sessione"));
    EXPECT_FALSE(a.texts().contains("Corsa"));
    a.panel->toggleHistory();
    QStringList columns;
    for (QLabel* l : a.panel->findChildren<QLabel*>("setColumn"))
        columns << l->text();
    // The labels follow the order of the exercises: three columns for the run, then the default
    // three for the exercise without a metric type.
    EXPECT_EQ(columns, (QStringList{"Set", "Durata", "Distanza", "Set", "Peso", "Rip."}));
    QStringList values;
    for (QLabel* l : a.panel->findChildren<QLabel*>("setValue"))
        values << l->text();
    // Four values for six columns, because the set number is not among the labels named
    // "setValue". The distance 2.25 shows as "2.3 km" and the weight 80.0 without decimals.
    EXPECT_EQ(values, (QStringList{"30 min", "2.3 km", "80 kg", "8"}));
    EXPECT_TRUE(a.texts().contains("Ieri"));
    // Stands in for the missing exercise name.
    EXPECT_TRUE(a.texts().contains("Sconosciuto"));
}
