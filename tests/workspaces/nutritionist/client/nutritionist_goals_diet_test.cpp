// "Obiettivi & Dieta" in the real dashboard against the stand-in: weight goal, targets, the
// week sent day by day, removal, the PDF in an injected folder.
#include "app/gym_app.h"
#include "app/main_window.h"
#include "core/platform/receipt_file_layer.h"
#include "kit/app_overlay.h"
#include "kit/busy_button.h"
#include "support/manual_timers.h"
#include "support/planner_scene.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "support/widget_lookup.h"
#include "workspaces/nutritionist/client/nutritionist_client_panel.h"
#include "workspaces/nutritionist/client/nutritionist_diet_rules.h"
#include "workspaces/nutritionist/client/nutritionist_goals_diet.h"
#include "workspaces/nutritionist/dashboard/nutritionist_dashboard_screen.h"

#include <QBuffer>
#include <QVariantAnimation>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::waitUntil;

namespace {

// Files go to a folder of the test's own.
class GoalsDietFiles : public ReceiptFileLayer {
public:
    // Read again on each folder() call, so a test can redirect later exports by assigning it after
    // the application has started.
    QString dir;
    QString folder() const override { return dir; }
};

struct GoalsDietApp {
    testutil::TestApp app;
    MainWindow window;
    // Created in the constructor and handed to window.mount(); the fixture itself does not delete
    // it.
    GymApp* gym = nullptr;
    QTemporaryDir downloads;
    // Shared with the container, so that a test can still change dir while the application holds
    // the same object.
    std::shared_ptr<GoalsDietFiles> files = std::make_shared<GoalsDietFiles>();
    // Dashboard timers move on only through advance(), which no test here calls. A toast queued
    // behind another therefore stays queued, which is why toast() looks into the queue.
    std::shared_ptr<testutil::ManualTimerSource> timers = std::make_shared<testutil::ManualTimerSource>();

    // An empty c1Detail selects the default detail below; any other object replaces it whole, as
    // the nameless-client test does.
    explicit GoalsDietApp(QJsonObject c1Detail = {})
    {
        // The answers are registered before GymApp exists, so the requests made at start-up
        // already find them.
        auto& b = app.backend();
        auto row = [](const char* id, const char* name) {
            return QJsonObject{{"id", id}, {"name", name}, {"status", "Active"}};
        };
        b.on("GET", "/api/nutritionist/data",
             Reply::json(QJsonObject{{"name", "Sara"}, {"clients", QJsonArray{row("c1", "José Núñez"), row("c2", "Marco Neri")}}}));
        b.on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{{"unread_count", 0}}));
        b.on("GET", "/api/messages/unread-count", Reply::json(QJsonObject{{"unread_count", 0}}));
        b.on("GET", "/api/community/pinned", Reply::json(QJsonObject{{"posts", QJsonArray{}}}));
        b.on("GET", "/api/trainer/notes", Reply::json(QJsonArray{}));
        // The default covers a whole number that arrives as 2000.0, a target with a real fraction
        // (95.5), and targets left out entirely.
        if (c1Detail.isEmpty())
            c1Detail = QJsonObject{{"id", "c1"}, {"name", "José Núñez"}, {"status", "Active"}, {"weight_goal", 65},
                                   {"diet", QJsonObject{{"calories_target", 2000.0}, {"protein_target", 95.5}}}};
        b.on("GET", "/api/nutritionist/client/c1", Reply::json(c1Detail));
        b.on("GET", "/api/nutritionist/client/c2", Reply::json(QJsonObject{{"id", "c2"}, {"name", "Marco Neri"}}));
        for (const char* id : {"c1", "c2"}) {
            const QString base = QStringLiteral("/api/nutritionist/client/") + QLatin1String(id);
            b.on("GET", base + "/weekly-meal-plan", Reply::json(QJsonObject{}));
            b.on("GET", base + "/weight-history", Reply::json(QJsonObject{{"data", QJsonArray{}}}));
            b.on("GET", base + "/diet-consistency", Reply::json(QJsonObject{{"data", QJsonArray{}}}));
            b.on("POST", base + "/weekly-meal-plan", Reply::json(QJsonObject{{"ok", true}}));
        }
        b.on("POST", "/api/nutritionist/assign_diet", Reply::json(QJsonObject{{"ok", true}}));
        b.on("POST", "/api/nutritionist/client/weight-goal", Reply::json(QJsonObject{{"ok", true}}));
        // The folder and the file layer are in place before GymApp is built from the container, so
        // exports land in the temporary directory, which is deleted with the fixture.
        files->dir = downloads.path();
        app.container().overrideWith<ReceiptFileLayer>(receiptFileLayerProvider, files);
        const QString token = QStringLiteral("tok-goals");
        app.storeSession(token, testutil::TestApp::storedUser("N1", "sara", token, "nutritionist"));
        app.container().overrideWith(nutritionistDashboardTimersProvider, std::shared_ptr<TimerSource>(timers));
        gym = new GymApp(app.container());
        window.mount(gym);
        window.resize(1280, 900);
        window.show();
        // dash() is null until the screen exists, so it is tested first. EXPECT_ is used because
        // gtest's ASSERT_ macros return from the function and do not compile in a constructor.
        EXPECT_TRUE(waitUntil([this] { return dash() && dash()->pages()->currentIndex() >= 2; }));
        select("c1");
        // toggleSection() flips the state, so calling it on a section that is already open would
        // close it.
        if (!dash()->clientPanel()->section("goals_diet").open)
            dash()->toggleSection("goals_diet");
        // Being visible is not enough: the section opens with an animation, and the tests start
        // only once that is no longer running.
        EXPECT_TRUE(waitUntil([this] {
            const NutritionistSection& section = dash()->clientPanel()->section("goals_diet");
            return goals().isVisible() && section.grow->state() != QAbstractAnimation::Running;
        }));
    }
    // Looked up on each call and null before the dashboard is created. The accessors below
    // dereference the result, so they may be used only after the constructor's first wait.
    NutritionistDashboardScreen* dash() const { return window.findChild<NutritionistDashboardScreen*>(); }
    NutritionistGoalsDiet& goals() const { return *dash()->clientPanel()->goalsDiet(); }
    NutritionistPlanner& planner() const { return *dash()->planner(); }
    QList<standin::RecordedRequest> posts(const QString& path) { return app.backend().requestsTo("POST", path); }
    QList<standin::RecordedRequest> planPosts(const char* id = "c1")
    {
        return posts(QStringLiteral("/api/nutritionist/client/") + QLatin1String(id) + "/weekly-meal-plan");
    }
    // Waits for the detail, the end of loading and the right id together. When switching clients,
    // a detail and an idle state could still belong to the previous one. The ASSERT_ inside
    // returns only from this helper, so a calling test carries on after a timeout.
    void select(const QString& id)
    {
        fireAndForget(dash()->selectClient(id), "[test]");
        ASSERT_TRUE(waitUntil([&] {
            return dash()->state().clientDetail && !dash()->state().loadingClient && dash()->state().selectedClientId == id;
        }));
    }
    QString snack() const { return gym->overlay()->currentSnackText(); }
    // Gives the newest message: the last one queued, or the snack on screen when nothing waits.
    // Looking at snack() alone would miss a message held back by an earlier one.
    QString toast() const { return dash()->pendingToasts().isEmpty() ? snack() : dash()->pendingToasts().last(); }
    // Writes into the draft directly instead of going through a planner method. The changed() at
    // the end is required, because a plain write to the data notifies nobody and the section would
    // keep its old text and buttons. Days count from 0; amount is grams for "g" and pieces for
    // "qty".
    void place(const QString& client, int day, const char* slot, const char* food, int amount, const char* unit = "g")
    {
        planner().data().clientDrafts[client][day][QLatin1String(slot)]
            << PlannerAssignedFood{testutil::PlannerScene::food(QLatin1String(food)), amount, QLatin1String(unit)};
        emit planner().changed();
    }
    // The section sits below the fold of the panel's scroll area: the button is pressed itself.
    void click(QAbstractButton* b)
    {
        // QAbstractButton::click() does nothing on a disabled button and works even on a hidden
        // one. Checking both first gives a failure that names the button instead of a timeout
        // further on.
        ASSERT_TRUE(b->isVisible() && b->isEnabled()) << b->text().toStdString();
        b->click();
    }
    // The confirm dialog's button once it is laid out.
    void answer(const QString& text)
    {
        QAbstractButton* b = nullptr;
        // Each poll looks the button up afresh in the last sheet opened, and b keeps the final
        // result for the click below. An empty rectangle means there is no area to click yet.
        ASSERT_TRUE(waitUntil([&] {
            const QList<AppSheet*> sheets = gym->overlay()->sheets();
            b = sheets.isEmpty() ? nullptr : testutil::visibleButton(sheets.last(), text);
            return b && !b->rect().isEmpty();
        })) << text.toStdString();
        testutil::PlannerScene::click(b);
    }
};

// A missing or non-array "meals" also gives an empty array, so size 0 does not tell an empty day
// from an absent key.
QJsonArray dayMealsSent(const standin::RecordedRequest& r)
{
    return r.json().toObject().value("meals").toArray();
}

} // namespace

// Runs on the fixture's default detail. Target field 0 holds the calories and field 1 the protein;
// a target missing from the detail leaves its field empty rather than showing 0.
TEST(NutritionistGoalsDiet, TheDetailFillsTheGoalAndTargets)
{
    GoalsDietApp s;
    EXPECT_TRUE(s.goals().goalLabel()->text().contains("65 kg")) << s.goals().goalLabel()->text().toStdString();
    EXPECT_EQ(s.goals().goalField()->text(), "65");
    // A detail's 2000.0 shows without ".0".
    EXPECT_EQ(s.goals().targetField(0)->text(), "2000");
    EXPECT_EQ(s.goals().targetField(1)->text(), "95.5");
    EXPECT_EQ(s.goals().targetField(2)->text(), "");
    // Nothing placed: only the disabled "Assegna dieta".
    EXPECT_EQ(s.goals().ctaText()->text(), "Aggiungi prima qualche alimento al piano settimanale.");
    // isVisibleTo() looks for a hidden widget on the way up to the window, so scrolling the button
    // out of sight does not affect the result.
    EXPECT_FALSE(s.goals().pdfButton()->isVisibleTo(&s.window));
    EXPECT_FALSE(s.goals().removeButton()->isVisibleTo(&s.window));
    EXPECT_FALSE(s.goals().assignButton()->isEnabled());
    s.place("c1", 0, "pranzo", "pasta", 80);
    // There is no wait here: place() emits changed(), and the text and the buttons must have
    // followed by the time it returns.
    EXPECT_EQ(s.goals().ctaText()->text(), "Quando confermi, 1 alimenti diventeranno la dieta ufficiale del cliente.");
    EXPECT_TRUE(s.goals().assignButton()->isEnabled());
    EXPECT_TRUE(s.goals().pdfButton()->isVisibleTo(&s.window));
}

// The draft fills only day 2, yet a commit posts all seven days. The five fields of the targets
// and each meal are checked in the exact form in which they are sent.
TEST(NutritionistGoalsDiet, CommitSendsTargetsThenSevenDays)
{
    GoalsDietApp s;
    s.place("c1", 2, "cena", "salmone", 150);
    s.place("c1", 2, "cena", "banana", 2, "qty");
    // The four inputs cover the number parsing: "1800,4" takes a decimal comma and rounds to 1800,
    // "95.5" rounds up to 96, and both an empty field and the unreadable "tanti" become 0.
    // Calories follow a stricter rule, tested in CaloriesDecideTheTargetsRequest.
    s.goals().targetField(0)->setText("1800,4");
    s.goals().targetField(1)->setText("95.5");
    s.goals().targetField(2)->setText("");
    s.goals().targetField(3)->setText("tanti");
    s.click(s.goals().assignButton());
    // Read straight after the click, before events are processed again. The button must already be
    // locked at this point, so that a second press cannot start another commit.
    EXPECT_TRUE(s.goals().isCommitting());
    EXPECT_EQ(s.goals().assignButton()->text(), QStringLiteral("Invio\u2026"));
    EXPECT_FALSE(s.goals().assignButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !s.goals().isCommitting(); }));
    EXPECT_EQ(s.snack(), "Dieta assegnata al cliente!");
    const QList<standin::RecordedRequest> targets = s.posts("/api/nutritionist/assign_diet");
    ASSERT_EQ(targets.size(), 1);
    // Compared as raw bytes, so key order and whole numbers count; a parsed QJsonObject would hide
    // the order. hydration_target and consistency_target are sent although the test fills no field
    // for them.
    const QByteArray targetsBody = "{\"client_id\":\"c1\",\"calories\":1800,\"protein\":96,\"carbs\":0,\"fat\":0,"
                                   "\"hydration_target\":2500,\"consistency_target\":80}";
    EXPECT_EQ(targets[0].body, targetsBody);
    const QList<standin::RecordedRequest> days = s.planPosts();
    ASSERT_EQ(days.size(), 7);
    // The request at position d carries day d, which fixes the sending order from 0 to 6. Both
    // foods were placed on day 2, so the other six days carry no meals.
    for (int d = 0; d < 7; ++d) {
        EXPECT_EQ(days[d].json().toObject().value("day_of_week").toInt(), d);
        EXPECT_EQ(dayMealsSent(days[d]).size(), d == 2 ? 2 : 0) << d;
    }
    // Foods in one slot are numbered by alternative_index in the order they were placed: salmon
    // gets 0 and banana 1.
    const QByteArray salmon = QStringLiteral("{\"meal_type\":\"cena\",\"meal_name\":\"\U0001F41F Salmone (150g)\","
                                             "\"description\":null,\"calories\":312,\"protein\":30,\"carbs\":0,"
                                             "\"fat\":20,\"alternative_index\":0}")
                                  .toUtf8();
    // For a food counted in pieces the name shows the count and an estimated weight: 2 pieces give
    // ~240g, that is 120 g each. The nutrients are totals for both pieces.
    const QByteArray banana = QStringLiteral("\"meal_name\":\"\U0001F34C Banana (\u00D72 (~240g))\",\"description\":null,"
                                             "\"calories\":214,\"protein\":2,\"carbs\":55,\"fat\":0,\"alternative_index\":1}")
                                  .toUtf8();
    EXPECT_TRUE(days[2].body.contains(salmon)) << days[2].body.toStdString();
    EXPECT_TRUE(days[2].body.contains(banana)) << days[2].body.toStdString();
    EXPECT_TRUE(s.planner().data().committedClientIds.contains("c1"));
    // The committed mark is written to the preferences as well as to the planner's data, and the
    // two must agree.
    EXPECT_EQ(s.app.settings().prefs().value("nutritionist_committed_clients").toStringList(), QStringList{"c1"});
    // The draft stays the working plan.
    EXPECT_EQ(plannerrules::foodCount(s.planner().data().clientDrafts.value("c1")), 2);
}

// Blank calories, spaces included, skip the targets request but still send the seven days. Text
// that is not a number stops the commit before any request goes out, and a readable number sends
// both.
TEST(NutritionistGoalsDiet, CaloriesDecideTheTargetsRequest)
{
    const struct {
        const char* calories;
        int targetRequests;
        int dayRequests;
        // Null stands for nutritionistdiet::kInvalidCalories, which is substituted in the loop.
        const char* snack;
    } cases[] = {
        {"", 0, 7, "Dieta assegnata al cliente!"},
        {"  ", 0, 7, "Dieta assegnata al cliente!"},
        {"duemila", 0, 0, nullptr},
        {"2000", 1, 7, "Dieta assegnata al cliente!"},
    };
    for (const auto& c : cases) {
        // A new application for each case keeps the request counts and the last message from
        // carrying over.
        GoalsDietApp s;
        s.place("c1", 0, "pranzo", "pasta", 80);
        s.goals().targetField(0)->setText(QString::fromUtf8(c.calories));
        s.click(s.goals().assignButton());
        // With refused input isCommitting() may already be false, so the wait also asks for a
        // message before the counts are read.
        ASSERT_TRUE(waitUntil([&] { return !s.goals().isCommitting() && !s.snack().isEmpty(); })) << c.calories;
        EXPECT_EQ(s.snack(), c.snack ? QString::fromUtf8(c.snack) : nutritionistdiet::kInvalidCalories) << c.calories;
        EXPECT_EQ(s.posts("/api/nutritionist/assign_diet").size(), c.targetRequests) << c.calories;
        EXPECT_EQ(s.planPosts().size(), c.dayRequests) << c.calories;
    }
}

TEST(NutritionistGoalsDiet, AFailedDayStopsTheCommit)
{
    const struct {
        int failingDay;
        Reply reply;
        // Only the beginning is compared. A connection closed without an answer has no HTTP
        // status, hence the gap after the second "Errore", and the wording that follows is left
        // open.
        const char* snackStart;
    } cases[] = {
        {1, Reply::empty(200).withFault(standin::Fault::CloseWithoutAnswer), "Errore invio dieta: Errore : "},
        {4, Reply::json(QJsonObject{{"detail", "Piano non valido"}}, 422), "Errore invio dieta: Errore 422: Piano non valido"},
    };
    for (const auto& c : cases) {
        GoalsDietApp s;
        s.place("c1", 0, "pranzo", "pasta", 80);
        const int failing = c.failingDay;
        const Reply fail = c.reply;
        // Replaces the fixture's fixed answer for this route: only the chosen day fails and the
        // others succeed, so a stop must come from that day alone.
        s.app.backend().on("POST", "/api/nutritionist/client/c1/weekly-meal-plan", [failing, fail](const standin::RecordedRequest& r) {
            return r.json().toObject().value("day_of_week").toInt() == failing ? fail : Reply::json(QJsonObject{{"ok", true}});
        });
        s.click(s.goals().assignButton());
        ASSERT_TRUE(waitUntil([&] { return !s.goals().isCommitting() && !s.snack().isEmpty(); }));
        EXPECT_TRUE(s.snack().startsWith(QString::fromUtf8(c.snackStart))) << s.snack().toStdString();
        // Days after the failing one are not sent (a connection closed without an answer is
        // tried once more by the network layer); the client is not committed.
        QSet<int> sentDays;
        for (const standin::RecordedRequest& r : s.planPosts())
            sentDays.insert(r.json().toObject().value("day_of_week").toInt());
        // Day 1 failing gives {0, 1} and day 4 gives {0, 1, 2, 3, 4}. Sets are compared because a
        // repeated attempt records the same day twice.
        QSet<int> expected;
        for (int d = 0; d <= c.failingDay; ++d)
            expected.insert(d);
        EXPECT_EQ(sentDays, expected);
        EXPECT_FALSE(s.planner().data().committedClientIds.contains("c1"));
        // After a failure both buttons work again and the draft still holds its one food, so the
        // user can retry without entering anything anew.
        EXPECT_TRUE(s.goals().assignButton()->isEnabled());
        EXPECT_TRUE(s.goals().removeButton()->isEnabled());
        EXPECT_EQ(plannerrules::foodCount(s.planner().data().clientDrafts.value("c1")), 1);
    }
}

// A commit works on the client and the draft as they stood when the button was pressed. Neither a
// later edit nor a change of selection may reach the days still to be sent.
TEST(NutritionistGoalsDiet, ACommitKeepsItsClientAndDraft)
{
    GoalsDietApp s;
    s.place("c1", 0, "pranzo", "pasta", 80);
    // The first day answers late: meanwhile another client is selected and the draft changes.
    s.app.backend().on("POST", "/api/nutritionist/client/c1/weekly-meal-plan", [](const standin::RecordedRequest& r) {
        // Only day 0 is held back, which keeps the commit waiting on its first day while the test
        // edits the draft and switches to c2.
        Reply ok = Reply::json(QJsonObject{{"ok", true}});
        return r.json().toObject().value("day_of_week").toInt() == 0 ? ok.withDelay(300) : ok;
    });
    s.click(s.goals().assignButton());
    ASSERT_TRUE(s.app.backend().waitForRequests(1));
    s.place("c1", 1, "cena", "pollo", 100);
    s.select("c2");
    ASSERT_TRUE(waitUntil([&] { return s.planPosts("c1").size() == 7; }));
    EXPECT_TRUE(s.planPosts("c2").isEmpty());
    // Request 1 carries day 1. The pollo placed there after the press must be missing from it.
    EXPECT_EQ(dayMealsSent(s.planPosts("c1")[1]).size(), 0);
    // The seventh request is recorded before its answer has been handled, so the final message
    // needs a wait of its own before the committed ids are checked.
    ASSERT_TRUE(waitUntil([&] { return s.snack() == "Dieta assegnata al cliente!"; }));
    EXPECT_TRUE(s.planner().data().committedClientIds.contains("c1"));
    EXPECT_FALSE(s.planner().data().committedClientIds.contains("c2"));
}

// Zero, negative, unreadable and empty input is refused with kGoalInvalid and nothing is sent.
// Both decimal signs are accepted: "72,5" goes out as 72.5.
TEST(NutritionistGoalsDiet, WeightGoal)
{
    const struct {
        const char* typed;
        bool sent;
        double kg;
    } cases[] = {{"0", false, 0}, {"-3", false, 0}, {"abc", false, 0}, {"", false, 0}, {"68.5", true, 68.5}, {"72,5", true, 72.5}};
    for (const auto& c : cases) {
        GoalsDietApp s;
        // The fixture has already read this client once, so the reload is proved by a higher count
        // than this one, not by a fixed number.
        const int reads = int(s.app.backend().requestsTo("GET", "/api/nutritionist/client/c1").size());
        s.goals().goalField()->setText(QString::fromUtf8(c.typed));
        s.click(s.goals().goalButton());
        if (!c.sent) {
            ASSERT_TRUE(waitUntil([&] { return s.toast() == NutritionistGoalsDiet::kGoalInvalid; })) << c.typed;
            EXPECT_TRUE(s.posts("/api/nutritionist/client/weight-goal").isEmpty());
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return s.toast() == "Obiettivo impostato!"; })) << c.typed;
        const QList<standin::RecordedRequest> sent = s.posts("/api/nutritionist/client/weight-goal");
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].json().toObject().value("client_id").toString(), "c1");
        EXPECT_DOUBLE_EQ(sent[0].json().toObject().value("weight_goal").toDouble(), c.kg);
        // The client is read again.
        EXPECT_TRUE(waitUntil([&] { return int(s.app.backend().requestsTo("GET", "/api/nutritionist/client/c1").size()) > reads; }));
    }
}

// The detail has no name, so the dialog and the final message fall back to "il cliente". Removal
// has to clean up several places: the server's week, the draft, its stored copy, the committed
// mark and the template assignment.
TEST(NutritionistGoalsDiet, RemovalOfANamelessClient)
{
    GoalsDietApp s(QJsonObject{{"id", "c1"}, {"status", "Active"}});
    s.place("c1", 3, "cena", "pollo", 100);
    s.planner().data().committedClientIds << "c1";
    // The template is shared with c2, to show that removal takes out c1 alone and leaves the other
    // assignment standing.
    s.planner().data().templateAssignments["t1"] = {"c1", "c2"};
    // The lines above change the data without emitting changed(), so the section has to be
    // refreshed by hand for the remove button to appear.
    s.goals().refreshCta();
    EXPECT_TRUE(s.goals().removeButton()->isVisibleTo(&s.window));
    // "Annulla" sends nothing.
    s.click(s.goals().removeButton());
    ASSERT_TRUE(waitUntil([&] { return !s.gym->overlay()->sheets().isEmpty(); }));
    EXPECT_TRUE(testutil::visibleLabels(s.gym->overlay()->sheets().last())
                    .contains("Vuoi rimuovere la dieta assegnata a il cliente? Il cliente non vedrà più alcuna dieta nella sua app."));
    s.answer("Annulla");
    // The dialog must be gone before the button is pressed again, or answer() could find the old
    // sheet.
    ASSERT_TRUE(waitUntil([&] { return s.gym->overlay()->sheets().isEmpty(); }));
    EXPECT_TRUE(s.planPosts().isEmpty());
    s.click(s.goals().removeButton());
    s.answer(QStringLiteral("\U0001F5D1 Rimuovi"));
    ASSERT_TRUE(waitUntil([&] { return s.snack() == "Dieta rimossa da il cliente."; }));
    // Removal uses the same route as a commit: seven posts, one for each day, with no meals in
    // them.
    const QList<standin::RecordedRequest> days = s.planPosts();
    ASSERT_EQ(days.size(), 7);
    for (const standin::RecordedRequest& r : days)
        EXPECT_TRUE(dayMealsSent(r).isEmpty());
    // The planner shows an empty week for him.
    EXPECT_EQ(plannerrules::foodCount(s.planner().data().clientDrafts.value("c1")), 0);
    // The saved drafts are checked separately, because clearing only the draft in memory would
    // leave the removed food in the preferences.
    EXPECT_FALSE(s.app.settings().prefs().value("nutritionist_client_drafts").toString().contains("pollo"));
    EXPECT_FALSE(s.planner().data().committedClientIds.contains("c1"));
    EXPECT_EQ(s.planner().data().templateAssignments.value("t1"), QStringList{"c2"});
    EXPECT_FALSE(s.goals().removeButton()->isVisibleTo(&s.window));
}

TEST(NutritionistGoalsDiet, PdfExportKeepsEarlierFilesAndReportsAFolderItCannotWrite)
{
    GoalsDietApp s;
    s.place("c1", 2, "cena", "salmone", 150);
    s.click(s.goals().pdfButton());
    ASSERT_TRUE(waitUntil([&] { return s.snack().startsWith("PDF scaricato: "); }));
    // The message ends with the full path in native separators, which is why the comparison below
    // converts it back to forward slashes.
    const QString first = s.snack().mid(QStringLiteral("PDF scaricato: ").size());
    const QString name = nutritionistdiet::pdfFileName("José Núñez", QDate::currentDate());
    // Each accented letter and the space becomes one underscore: "José Núñez" turns into
    // "Jos__N__ez". With "dieta_" before it and "_" after it that makes 6 + 10 + 1 = 17
    // characters, so the date is left out of the comparison.
    EXPECT_EQ(name.left(17), "dieta_Jos__N__ez_");
    EXPECT_EQ(QDir::fromNativeSeparators(first), QDir(s.downloads.path()).filePath(name));
    QFile file(first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    // The document reads from this buffer, which in turn reads from bytes. Both are declared
    // before doc and so outlive it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&buffer);
    ASSERT_TRUE(waitUntil([&] { return doc.status() == QPdfDocument::Status::Ready; }));
    // One page for each day, counted from 0 like the draft: the salmone placed on day 2 must
    // appear on page 2.
    EXPECT_EQ(doc.pageCount(), 7);
    EXPECT_TRUE(doc.getAllText(0).text().contains(QStringLiteral("Cliente: José Núñez")));
    EXPECT_TRUE(doc.getAllText(2).text().contains("Salmone"));
    // A second export keeps the first.
    const QByteArray before = bytes;
    // Replaces the first export's message. The wait below also rejects the first path, so only the
    // second export can satisfy it.
    s.gym->overlay()->showSnack(QString(), false, 10);
    s.click(s.goals().pdfButton());
    ASSERT_TRUE(waitUntil([&] { return s.snack().startsWith("PDF scaricato: ") && !s.snack().endsWith(first); }));
    EXPECT_TRUE(s.snack().endsWith(" (2).pdf")) << s.snack().toStdString();
    QFile again(first);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), before);
    // A folder that cannot be written (a file where the folder should be: the tests run as
    // root, whom a read-only folder does not stop).
    const QString locked = QDir(s.downloads.path()).filePath("locked");
    QFile blocker(locked);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    s.files->dir = locked;
    s.click(s.goals().pdfButton());
    ASSERT_TRUE(waitUntil([&] { return s.snack().startsWith("Errore generazione PDF: "); })) << s.snack().toStdString();
    // The two PDFs and the blocking file make three; the failed export must not leave another one
    // behind.
    EXPECT_EQ(QDir(s.downloads.path()).entryList(QDir::Files).size(), 3);
}

// Produces pictures to look at and checks little itself. It runs only when PLANNER_SHOTS names a
// folder and is skipped otherwise.
TEST(NutritionistGoalsDiet, Screenshots)
{
    const QString dir = qEnvironmentVariable("PLANNER_SHOTS");
    if (dir.isEmpty())
        GTEST_SKIP() << "PLANNER_SHOTS names no folder";
    testutil::ThemedPictures themed;
    GoalsDietApp s;
    s.place("c1", 0, "colazione", "yogurt", 150);
    s.place("c1", 0, "colazione", "avena", 40);
    s.place("c1", 0, "pranzo", "pasta", 80);
    s.place("c1", 0, "pranzo", "pollo", 150);
    s.place("c1", 0, "cena", "salmone", 150);
    s.place("c1", 0, "merenda", "banana", 1, "qty");
    s.window.resize(1440, 1400);
    // Widgets dropped by a rebuild through deleteLater() are not removed by a plain
    // processEvents() here, so their deletion is forced to keep them out of the picture.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Climbs from the section to the nearest scroll area around it and scrolls that one, because
    // the target fields may lie below the visible part.
    for (QWidget* w = &s.goals(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            area->ensureWidgetVisible(s.goals().targetField(0), 0, 20);
            break;
        }
    QCoreApplication::processEvents();
    testutil::shotWhenAsked(s.window, "PLANNER_SHOTS", "goals_diet_section.png");
    // The PDF's first page.
    s.click(s.goals().pdfButton());
    ASSERT_TRUE(waitUntil([&] { return s.snack().startsWith("PDF scaricato: "); }));
    QPdfDocument doc;
    doc.load(s.snack().mid(QStringLiteral("PDF scaricato: ").size()));
    ASSERT_TRUE(waitUntil([&] { return doc.status() == QPdfDocument::Status::Ready; }));
    doc.render(0, QSize(1190, 1684)).save(QDir(dir).filePath("diet_pdf_page1.png"));
    // The standards view with an open standard.
    s.dash()->setMainView("standards");
    s.planner().createTemplate("Dieta ipocalorica 1600", 1);
    s.planner().createTemplate("Massa muscolare", 2);
    // addFood() names no template. It relies on createTemplate() having opened the standard it
    // made.
    s.planner().addFood("colazione", {testutil::PlannerScene::food("avena"), 60, "g"});
    s.planner().addFood("pranzo", {testutil::PlannerScene::food("riso"), 90, "g"});
    s.planner().addFood("pranzo", {testutil::PlannerScene::food("tacchino"), 150, "g"});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    testutil::shotWhenAsked(s.window, "PLANNER_SHOTS", "standards_view.png");
}
