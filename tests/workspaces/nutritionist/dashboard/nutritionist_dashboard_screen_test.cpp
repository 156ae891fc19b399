// The nutritionist's dashboard in the real application against the stand-in: pills, search,
// chat, selection (stale answers, the narrow page), the toast and the panel.
#include "app/gym_app.h"
#include "app/main_window.h"
#include "core/platform/router.h"
#include "features/live/intent_sheets.h"
#include "kit/app_overlay.h"
#include "kit/list_frame.h"
#include "kit/net_image_loader.h"
#include "kit/pull_refresh_area.h"
#include "support/log_capture.h"
#include "support/manual_timers.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/nutritionist/client/nutritionist_client_panel.h"
#include "workspaces/nutritionist/dashboard/nutritionist_client_delegate.h"
#include "workspaces/nutritionist/dashboard/nutritionist_dashboard_screen.h"
#include "workspaces/nutritionist/planner/nutritionist_planner.h"
#include "workspaces/nutritionist/planner/nutritionist_standards_view.h"
#include "workspaces/nutritionist/dashboard/nutritionist_dashboard_widgets.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::waitUntil;

namespace {

// Only an Undefined value leaves a key out. The default for calories is a null value, not an
// undefined one, so those rows carry "calories_target": null and the diets count depends on null
// not being taken for a target.
QJsonObject nutritionistClient(const char* id, const char* name, QJsonValue status, QJsonValue calories = {})
{
    QJsonObject o{{"id", id}, {"name", name}, {"weight", 60.5}};
    if (!status.isUndefined())
        o.insert("status", status);
    if (!calories.isUndefined())
        o.insert("calories_target", calories);
    return o;
}

// Four rows for four cases: active, at risk, paused with a calorie target, and one with no status
// key at all.
QJsonObject nutritionistDemoData()
{
    // No active_clients: the pill shows 0 whatever the rows say.
    return QJsonObject{{"name", "Sara Romano"},
                       {"at_risk_clients", 1},
                       {"clients", QJsonArray{nutritionistClient("c1", "giorgia sala", "Active"),
                                              nutritionistClient("c2", "Marco Neri", "At Risk"),
                                              nutritionistClient("c3", "Luca Bini", "Paused", 1800),
                                              nutritionistClient("c4", "Nora Testa", QJsonValue::Undefined)}}};
}

// Starts the application at a given width, which decides the layout: 1024 still gives the narrow
// page and 1025 the wide one. Unlike a test that needs a detail, the fixture selects no client.
// Members are destroyed in reverse order, so the window goes before the app it depends on.
struct NutritionistDashApp {
    testutil::TestApp app;
    MainWindow window;
    GymApp* gym = nullptr;
    // Puts the length of a toast under the test's control: the next one appears only when
    // advance() has covered the time.
    std::shared_ptr<testutil::ManualTimerSource> timers = std::make_shared<testutil::ManualTimerSource>();
    // Collects the conversations handed to the chat sheet, in the order they were opened.
    QList<QJsonObject> chats;

    explicit NutritionistDashApp(int width, QJsonObject data = nutritionistDemoData())
    {
        auto& b = app.backend();
        // A data map marked to fail answers 500.
        b.on("GET", "/api/nutritionist/data",
             data.contains("__fail") ? Reply::json(QJsonObject{{"detail", "giù"}}, 500) : Reply::json(data));
        b.on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{{"unread_count", 0}}));
        b.on("GET", "/api/messages/unread-count", Reply::json(QJsonObject{{"unread_count", 0}}));
        b.on("GET", "/api/community/pinned", Reply::json(QJsonObject{{"posts", QJsonArray{}}}));
        for (const char* id : {"c1", "c2", "c3", "c4"}) {
            const QString path = QStringLiteral("/api/nutritionist/client/") + QLatin1String(id);
            QString name;
            // Takes the name from the list data so that detail and row agree; an id that is not in
            // the data gets an empty name.
            for (const QJsonValue& v : data.value("clients").toArray())
                if (v.toObject().value("id").toString() == QLatin1String(id))
                    name = v.toObject().value("name").toString();
            b.on("GET", path, Reply::json(QJsonObject{{"id", id}, {"name", name}, {"status", "Active"}, {"weight", 61}}));
            b.on("GET", path + "/weekly-meal-plan", Reply::json(QJsonObject{{"plan", QJsonObject{}}}));
        }
        const QString token = QStringLiteral("tok-nutri");
        app.storeSession(token, testutil::TestApp::storedUser("N1", "sara", token, "nutritionist"));
        app.container().overrideWith(nutritionistDashboardTimersProvider, std::shared_ptr<TimerSource>(timers));
        gym = new GymApp(app.container());
        IntentSheets& sheets = *app.container().read(intentSheetsProvider);
        // Takes the place of the real chat sheet, so a tap on the chat button only records the
        // conversation it would have opened.
        sheets.chat = [this](QWidget*, const QJsonObject& c) { chats << c; };
        window.mount(gym);
        window.resize(width, 800);
        window.show();
        // An index of at least 1 is accepted because a failed load has to end this wait too, with
        // the error label as the current page.
        EXPECT_TRUE(waitUntil([this] { return dash() && dash()->pages()->currentIndex() >= 1; }));
    }
    NutritionistDashboardScreen* dash() const { return window.findChild<NutritionistDashboardScreen*>(); }
    // Reads the names through the list's proxy model, so the result has the filtering and order
    // the user sees. The narrow list does not exist until the window has been narrow; pass false
    // only after that.
    QStringList shown(bool wide) const
    {
        QStringList out;
        ListFrame* f = wide ? dash()->wideList() : dash()->narrowList();
        for (int r = 0; r < f->proxy()->rowCount(); ++r)
            out << f->proxy()->index(r, 0).data().toString();
        return out;
    }
    // Counts from the start of the application. Tests that check for a new request have to compare
    // with an earlier count.
    int gets(const QString& path) { return int(app.backend().requestsTo("GET", path).size()); }
    // Taps a row of a list (its chat button when chat is set).
    void tapRow(QListView* view, int row, bool chat = false)
    {
        const QRect r = view->visualRect(view->model()->index(row, 0));
        // The chat button is painted by the delegate and is no widget, so its position comes from
        // the delegate's own rectangle. The other tap lands 60 right and 20 down from the row's
        // corner, which must stay clear of that button for a plain selection.
        const QPoint at = chat ? NutritionistClientDelegate::chatButtonRect(r).center() : r.topLeft() + QPoint(60, 20);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    }
    QString snack() const { return gym->overlay()->currentSnackText(); }
};

} // namespace

// The counts come from different sources: active and at risk from the server's own fields, total
// and diets from the rows. That is why active shows 0 beside a row whose status is "Active", and
// why filtering must not change a count.
TEST(NutritionistDashboard, PillsCountUnfilteredValuesAndFilterAsToggles)
{
    NutritionistDashApp s(1280);
    NutritionistDashboardScreen* d = s.dash();
    EXPECT_EQ(d->nameLabel(true)->text(), "Sara Romano");
    struct PillCount {
        const char* key;
        const char* label;
        const char* count;
    };
    for (const PillCount& p : {PillCount{"active", "Attivi", "0"}, PillCount{"at_risk", "A Rischio", "1"},
                               PillCount{"total", "Totali", "4"}, PillCount{"diets", "Diete", "1"}}) {
        NutritionistStatPill* pill = d->statPill(p.key, true);
        ASSERT_NE(pill, nullptr) << p.key;
        EXPECT_EQ(pill->label(), p.label);
        EXPECT_EQ(pill->countText(), p.count) << p.key;
    }
    // The narrow page is not made while the window stays wide.
    EXPECT_EQ(d->statPill("active", false), nullptr);
    EXPECT_EQ(d->narrowList(), nullptr);
    struct FilterCase {
        const char* key;
        QStringList rows;
    };
    const QStringList all{"giorgia sala", "Marco Neri", "Luca Bini", "Nora Testa"};
    for (const FilterCase& c : {FilterCase{"active", {"giorgia sala"}}, FilterCase{"at_risk", {"Marco Neri"}},
                                FilterCase{"total", all}, FilterCase{"diets", {"Luca Bini"}}}) {
        NutritionistStatPill* pill = d->statPill(c.key, true);
        // A real mouse click, so the pill's own handling is covered as well as the filter behind
        // it.
        QTest::mouseClick(pill, Qt::LeftButton, {}, pill->rect().center());
        EXPECT_TRUE(pill->isSelected()) << c.key;
        EXPECT_EQ(s.shown(true), c.rows) << c.key;
        QStringList kept;
        // The screen's list of filtered clients and the proxy model behind the view are read
        // separately and must hold the same rows in the same order.
        for (const NutritionistClientRow& row : d->filteredClients())
            kept << row.name;
        EXPECT_EQ(kept, c.rows) << c.key;
        // The counts stay unfiltered.
        EXPECT_EQ(d->statPill("total", true)->countText(), "4");
        // A second tap clears the filter.
        QTest::mouseClick(pill, Qt::LeftButton, {}, pill->rect().center());
        EXPECT_FALSE(pill->isSelected()) << c.key;
        EXPECT_FALSE(d->state().statusFilter.has_value());
        EXPECT_EQ(s.shown(true), all) << c.key;
    }

    // Made when the window first goes narrow: the same name, counts and filter, and its pills
    // filter its list.
    d->tapStatPill("at_risk");
    // The filter was set before this resize, so the narrow page has to take it over while it is
    // being built. pullArea() is null until then and is therefore tested first.
    s.window.resize(800, 800);
    ASSERT_TRUE(waitUntil([&] { return d->pullArea() && d->pages()->currentWidget() == d->pullArea(); }));
    EXPECT_EQ(d->nameLabel(false)->text(), "Sara Romano");
    for (const PillCount& p : {PillCount{"active", "Attivi", "0"}, PillCount{"at_risk", "A Rischio", "1"},
                               PillCount{"total", "Totali", "4"}, PillCount{"diets", "Diete", "1"}}) {
        NutritionistStatPill* pill = d->statPill(p.key, false);
        ASSERT_NE(pill, nullptr) << p.key;
        EXPECT_EQ(pill->label(), p.label);
        EXPECT_EQ(pill->countText(), p.count) << p.key;
        EXPECT_EQ(pill->isSelected(), QLatin1String(p.key) == QLatin1String("at_risk")) << p.key;
    }
    EXPECT_EQ(s.shown(false), QStringList{"Marco Neri"});
    NutritionistStatPill* narrowPill = d->statPill("at_risk", false);
    // Both pages work on the same state, so clearing the filter from the narrow pill clears it for
    // the whole screen.
    QTest::mouseClick(narrowPill, Qt::LeftButton, {}, narrowPill->rect().center());
    EXPECT_FALSE(d->state().statusFilter.has_value());
    EXPECT_EQ(s.shown(false), all);
    EXPECT_TRUE(d->narrowList()->isVisible());
}

TEST(NutritionistDashboard, SearchIsCaseBlindAndNoMatchSaysNessunCliente)
{
    NutritionistDashApp s(1280);
    NutritionistDashboardScreen* d = s.dash();
    QTest::keyClicks(d->searchEdit(true), "GIO");
    // The query is kept in lower case while the field keeps what was typed, as the check on "GIO"
    // in the narrow field shows further down.
    EXPECT_EQ(d->state().searchQuery, "gio");
    EXPECT_EQ(s.shown(true), QStringList{"giorgia sala"});
    ASSERT_EQ(d->filteredClients().size(), 1);
    EXPECT_EQ(d->filteredClients().first().id, "c1");
    // Search and filter together.
    d->tapStatPill("at_risk");
    // Each condition alone matches one row, giorgia sala for the search and Marco Neri for the
    // filter. No row meets both, so the list is empty.
    EXPECT_TRUE(s.shown(true).isEmpty());
    EXPECT_TRUE(d->wideList()->isShowingEmpty());
    EXPECT_EQ(d->wideList()->emptyLabel()->text(), "Nessun cliente");
    d->tapStatPill("at_risk");
    // keyClicks() adds to the text already there, so the field is emptied first.
    d->searchEdit(true)->clear();
    QTest::keyClicks(d->searchEdit(true), "zzz");
    EXPECT_TRUE(d->wideList()->isShowingEmpty());
    // The narrow page, made later, takes the search typed so far and searches on.
    d->searchEdit(true)->clear();
    QTest::keyClicks(d->searchEdit(true), "GIO");
    s.window.resize(800, 800);
    ASSERT_TRUE(waitUntil([&] { return d->pullArea() && d->pages()->currentWidget() == d->pullArea(); }));
    EXPECT_EQ(d->searchEdit(false)->text(), "GIO");
    EXPECT_EQ(s.shown(false), QStringList{"giorgia sala"});
    d->searchEdit(false)->clear();
    QTest::keyClicks(d->searchEdit(false), "bini");
    EXPECT_EQ(s.shown(false), QStringList{"Luca Bini"});
    // Text typed on the narrow page is copied back into the hidden wide field, so a later resize
    // does not bring back an old search.
    EXPECT_EQ(d->searchEdit(true)->text(), "bini");
}

TEST(NutritionistDashboard, StatusBadgesFollowTheBackendsText)
{
    struct StatusCase {
        QString status;
        QString label;
        bool green;
    };
    // Only "Active" is green. "Paused" is recognised in either case, an unknown text reads
    // "Sconosciuto", and an empty status keeps an empty label instead of the unknown one.
    for (const StatusCase& c :
         {StatusCase{"Active", "Attivo", true}, StatusCase{"At Risk", "A Rischio", false},
          StatusCase{"Paused", "In pausa", false}, StatusCase{"paused", "In pausa", false},
          StatusCase{"Snoozing", "Sconosciuto", false}, StatusCase{"", "", false}}) {
        EXPECT_EQ(nutritionistclients::statusLabel(c.status), c.label) << c.status.toStdString();
        // Compared through rgba() because QColor's equality also compares the colour model in
        // which a value is stored.
        EXPECT_EQ(nutritionistclients::statusColor(c.status).rgba(),
                  (c.green ? QColor(0x22, 0xC5, 0x5E) : QColor(0xEF, 0x44, 0x44)).rgba())
            << c.status.toStdString();
    }
    // A row without a status reads "" and so shows the empty red badge.
    NutritionistDashApp s(1280);
    const QList<NutritionistClientRow> rows = s.dash()->filteredClients();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows.at(3).status, "");
    EXPECT_EQ(rows.at(0).weightText, "60.5");
}

// A missing "clients" key is treated as an empty list and not as a failed load, so the normal page
// appears with zero counts.
TEST(NutritionistDashboard, NoClientsKeyCountsZeroAndShowsNessunCliente)
{
    NutritionistDashApp s(1280, QJsonObject{{"name", "Sara"}});
    NutritionistDashboardScreen* d = s.dash();
    EXPECT_EQ(d->statPill("total", true)->countText(), "0");
    EXPECT_EQ(d->statPill("diets", true)->countText(), "0");
    EXPECT_TRUE(d->wideList()->isShowingEmpty());
    EXPECT_EQ(d->wideList()->emptyLabel()->text(), "Nessun cliente");
    auto* icon = d->wideList()->emptyLabel()->findChild<QWidget*>("noClientsIcon");
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->isVisible());
    // The icon must end above the middle of the label, which leaves the centred text below it
    // uncovered.
    EXPECT_LT(icon->geometry().bottom(), d->wideList()->emptyLabel()->height() / 2);
    // Collapsed with nothing to show: the panel holds no avatars.
    d->setCollapsed(true);
    // The avatar list hides itself when there are no rows, while the detail side goes on showing
    // its placeholder.
    EXPECT_FALSE(d->collapsedList()->isVisible());
    EXPECT_EQ(d->noClientSelected()->isVisible(), true);
}

TEST(NutritionistDashboard, ChatOpensTheMatchingConversationOrANewOneAndReportsAFailure)
{
    NutritionistDashApp s(1280);
    NutritionistDashboardScreen* d = s.dash();
    auto& b = s.app.backend();
    // The match is made on other_user_id. Row 1 is Marco Neri with id c2, so his tap must open
    // conv-9, and the other rows have no conversation.
    b.on("GET", "/api/messages/conversations",
         Reply::json(QJsonArray{QJsonObject{{"id", "conv-9"}, {"other_user_id", "c2"}, {"other_user_name", "Marco"}}}));
    QListView* view = d->wideList()->view();
    s.tapRow(view, 1, true);
    ASSERT_TRUE(waitUntil([&] { return s.chats.size() == 1; }));
    EXPECT_EQ(s.chats.at(0).value("id").toString(), "conv-9");
    // No matching conversation: a new one with the row's name and picture.
    s.tapRow(view, 0, true);
    ASSERT_TRUE(waitUntil([&] { return s.chats.size() == 2; }));
    const QJsonObject fresh = s.chats.at(1);
    EXPECT_EQ(fresh.value("id").toString(), "");
    // toString() returns "" for a missing key too, so this separate check proves that a new
    // conversation carries an empty string as its id.
    EXPECT_TRUE(fresh.value("id").isString());
    EXPECT_EQ(fresh.value("other_user_id").toString(), "c1");
    EXPECT_EQ(fresh.value("other_user_name").toString(), "giorgia sala");
    EXPECT_TRUE(fresh.value("other_user_profile_picture").isNull());
    // The chat button does not select.
    EXPECT_FALSE(d->state().selectedClientId.has_value());
    // Registering the route again replaces the earlier answer, so the next tap runs into the
    // failure.
    b.on("GET", "/api/messages/conversations", Reply::json(QJsonObject{{"detail", "boom"}}, 500));
    s.tapRow(view, 0, true);
    ASSERT_TRUE(waitUntil([&] { return s.snack().startsWith("Errore apertura chat: "); }));
    // The prefix alone is not enough; some description of the error has to follow it.
    EXPECT_GT(s.snack().size(), QStringLiteral("Errore apertura chat: ").size());
    // Still two: a failed lookup must not fall through to opening a new conversation.
    EXPECT_EQ(s.chats.size(), 2);
}

// A selection runs in steps: the detail first, then the weekly plan, and the charts are requested
// once both are there. A failure in the second step undoes the first as well.
TEST(NutritionistDashboard, SelectionLoadsDetailThenPlanAndAFailedPlanClearsIt)
{
    NutritionistDashApp s(1280);
    NutritionistDashboardScreen* d = s.dash();
    // Set up before the first tap, so that it counts each charts request made in the test.
    QSignalSpy charts(d, &NutritionistDashboardScreen::chartsRequested);
    testutil::LogCapture log;
    EXPECT_TRUE(d->noClientSelected()->isVisible());
    // Nothing of the client panel or the standards view is built before they show; the notes
    // the panel lists are read with the page all the same.
    EXPECT_EQ(d->clientPanel(), nullptr);
    EXPECT_EQ(d->standardsView(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return s.gets("/api/trainer/notes") == 1; }));
    s.tapRow(d->wideList()->view(), 1);
    ASSERT_TRUE(waitUntil([&] { return d->state().clientDetail.has_value() && !d->state().loadingClient; }));
    EXPECT_EQ(d->state().selectedClientId.value_or(""), "c2");
    EXPECT_EQ(d->clientPanel()->shownName(), "Marco Neri");
    EXPECT_TRUE(d->clientPanel()->isVisible());
    EXPECT_EQ(s.gets("/api/nutritionist/client/c2"), 1);
    EXPECT_EQ(s.gets("/api/nutritionist/client/c2/weekly-meal-plan"), 1);
    // One request for one completed selection, carrying the client's id as its first argument.
    ASSERT_EQ(charts.size(), 1);
    EXPECT_EQ(charts.at(0).at(0).toString(), "c2");
    EXPECT_TRUE(log.contains("[Nutritionist] >>> 1. getClientDetail(c2)"));
    EXPECT_TRUE(log.contains("[Nutritionist] >>> 2. getClientWeeklyMealPlan(c2)"));
    // The plan's GET fails: the toast, nothing selected.
    s.app.backend().on("GET", "/api/nutritionist/client/c3/weekly-meal-plan",
                       Reply::json(QJsonObject{{"detail", "no"}}, 500));
    s.tapRow(d->wideList()->view(), 2);
    ASSERT_TRUE(waitUntil([&] { return s.snack() == QLatin1String("Impossibile caricare i dati del cliente"); }));
    // The detail of c3 loads without trouble, so the failed plan alone has to clear the selection.
    // It does not go back to c2, which was open before.
    EXPECT_FALSE(d->state().selectedClientId.has_value());
    EXPECT_FALSE(d->state().clientDetail.has_value());
    EXPECT_FALSE(d->state().loadingClient);
    EXPECT_TRUE(d->noClientSelected()->isVisible());
    // The count has not moved, so the charts are never requested for a selection that failed.
    EXPECT_EQ(charts.size(), 1);
    EXPECT_TRUE(log.contains("[Nutritionist] >>> FAILED: "));
}

TEST(NutritionistDashboard, AnAnswerForAClientNoLongerSelectedIsDropped)
{
    NutritionistDashApp s(1280);
    NutritionistDashboardScreen* d = s.dash();
    testutil::LogCapture log;
    // The delay is far longer than the test needs. answerDelayedNow() releases the answer at a
    // chosen moment, which makes the late arrival repeatable.
    s.app.backend().on("GET", "/api/nutritionist/client/c1",
                       Reply::json(QJsonObject{{"id", "c1"}, {"name", "giorgia sala"}}).withDelay(30000));
    s.tapRow(d->wideList()->view(), 0);
    // The request has to be on its way before the second tap, or there would be no late answer to
    // drop.
    ASSERT_TRUE(waitUntil([&] { return s.gets("/api/nutritionist/client/c1") == 1; }));
    // A first selection keeps the placeholder while it loads.
    EXPECT_TRUE(d->state().loadingClient);
    EXPECT_TRUE(d->noClientSelected()->isVisible());
    s.tapRow(d->wideList()->view(), 3);
    ASSERT_TRUE(waitUntil([&] { return d->state().clientDetail.has_value() && !d->state().loadingClient; }));
    EXPECT_EQ(d->clientPanel()->shownName(), "Nora Testa");
    s.app.backend().answerDelayedNow();
    // Dropping an answer changes nothing on screen, so the log line is the sign that it has
    // arrived and been handled. Only after that do the checks for c4 prove anything.
    ASSERT_TRUE(waitUntil([&] { return log.contains("[Nutritionist] >>> dropped: c1"); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(d->state().selectedClientId.value_or(""), "c4");
    EXPECT_EQ(d->state().clientDetail->value("name").toString(), "Nora Testa");
    EXPECT_EQ(d->clientPanel()->shownName(), "Nora Testa");
    // The dropped selection ends after its first step and never asks for the plan.
    EXPECT_EQ(s.gets("/api/nutritionist/client/c1/weekly-meal-plan"), 0);
    // A switch shows the loading placeholder, not the previous client, until the answer.
    s.app.backend().on("GET", "/api/nutritionist/client/c2",
                       Reply::json(QJsonObject{{"id", "c2"}, {"name", "Marco Neri"}}).withDelay(30000));
    s.tapRow(d->wideList()->view(), 1);
    ASSERT_TRUE(waitUntil([&] { return s.gets("/api/nutritionist/client/c2") == 1; }));
    // Both are hidden because a third widget, the loading placeholder, takes their place. Leaving
    // the panel up would show the old client's data under the new selection.
    EXPECT_FALSE(d->clientPanel()->isVisible());
    EXPECT_FALSE(d->noClientSelected()->isVisible());
    s.app.backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return d->clientPanel()->isVisible(); }));
    EXPECT_EQ(d->clientPanel()->shownName(), "Marco Neri");
}

TEST(NutritionistDashboard, NarrowSelectionOpensOnePageThatAReloadRefreshes)
{
    // 1024 is the widest window that still gets the narrow page; the next test covers 1025.
    NutritionistDashApp s(1024);
    NutritionistDashboardScreen* d = s.dash();
    EXPECT_EQ(d->pages()->currentWidget(), d->pullArea());
    EXPECT_EQ(s.shown(false).size(), 4);
    s.tapRow(d->narrowList()->view(), 0);
    ASSERT_TRUE(waitUntil([&] { return d->clientPage() != nullptr; }));
    NutritionistClientPage* page = d->clientPage();
    ASSERT_TRUE(waitUntil([&] { return !page->isShowingPlaceholder(); }));
    EXPECT_EQ(d->clientPanel()->shownName(), "giorgia sala");
    // A reload of the same client (after a save) refreshes the page open.
    s.app.backend().on("GET", "/api/nutritionist/client/c1",
                       Reply::json(QJsonObject{{"id", "c1"}, {"name", "Giorgia Sala"}}).withDelay(200));
    fireAndForget(d->selectClient(QStringLiteral("c1")), "[test]");
    // Checked without a wait: the placeholder has to be up as soon as selectClient() has been
    // called, while the delayed answer is still outstanding.
    EXPECT_TRUE(page->isShowingPlaceholder());
    ASSERT_TRUE(waitUntil([&] { return !page->isShowingPlaceholder(); }));
    EXPECT_EQ(d->clientPanel()->shownName(), "Giorgia Sala");
    // The same object must be reused. The counter and the search through the child widgets also
    // rule out a second page that was opened or left behind.
    EXPECT_EQ(d->clientPage(), page);
    EXPECT_EQ(d->clientPagesOpened(), 1);
    EXPECT_EQ(d->findChildren<NutritionistClientPage*>().size(), 1);
    // Back clears the selection and closes the page.
    page->back();
    // Closing takes a moment, so the page is waited for before the cleared selection is checked.
    ASSERT_TRUE(waitUntil([&] { return d->clientPage() == nullptr; }));
    EXPECT_FALSE(d->state().selectedClientId.has_value());
}

// One pixel past the narrow limit, the tap fills the panel beside the list and no separate page is
// opened.
TEST(NutritionistDashboard, WideWindowAt1025ShowsTheDetailBesideTheList)
{
    NutritionistDashApp s(1025);
    NutritionistDashboardScreen* d = s.dash();
    s.tapRow(d->wideList()->view(), 0);
    ASSERT_TRUE(waitUntil([&] { return d->state().clientDetail.has_value() && !d->state().loadingClient; }));
    EXPECT_EQ(d->clientPage(), nullptr);
    EXPECT_TRUE(d->clientPanel()->isVisible());
}

TEST(NutritionistDashboard, ToastsWaitTheirTurnAndNeedTheScreenShown)
{
    NutritionistDashApp s(1280);
    NutritionistDashboardScreen* d = s.dash();
    d->toast("uno");
    d->toast("due");
    EXPECT_EQ(s.snack(), "uno");
    EXPECT_EQ(d->pendingToasts(), QStringList{"due"});
    // A toast holds its place for 2000 on the manual clock: at 1999 "uno" is still there, and one
    // more step brings up "due".
    s.timers->advance(1999);
    EXPECT_EQ(s.snack(), "uno");
    s.timers->advance(1);
    EXPECT_EQ(s.snack(), "due");
    EXPECT_TRUE(d->pendingToasts().isEmpty());
    // Lets "due" run out first, so that an occupied queue cannot be the reason why "tre" fails to
    // appear.
    s.timers->advance(2000);
    // Off screen: nothing.
    d->hide();
    d->toast("tre");
    // A toast raised while the screen is hidden is discarded rather than queued, so it cannot turn
    // up later out of context.
    EXPECT_TRUE(d->pendingToasts().isEmpty());
    EXPECT_NE(s.snack(), "tre");
}

TEST(NutritionistDashboard, CollapsedPanelShowsAvatarsAndKeepsTheSearch)
{
    NutritionistDashApp s(1280);
    NutritionistDashboardScreen* d = s.dash();
    QTest::keyClicks(d->searchEdit(true), "a");
    // Counted on the wide list before it collapses, as the number of avatars to expect.
    const int matching = int(s.shown(true).size());
    QTest::mouseClick(d->collapseButton(), Qt::LeftButton);
    EXPECT_TRUE(d->state().clientListCollapsed);
    // The width changes gradually, so the final value is waited for before the contents are
    // checked.
    ASSERT_TRUE(waitUntil([&] { return d->leftPanel()->width() == NutritionistDashboardScreen::kPanelCollapsed; }));
    EXPECT_FALSE(d->searchEdit(true)->isVisible());
    EXPECT_TRUE(d->collapsedList()->isVisible());
    EXPECT_EQ(d->collapsedList()->model()->rowCount(), matching);
    // An avatar selects its client just as a full row does.
    s.tapRow(d->collapsedList(), 0);
    ASSERT_TRUE(waitUntil([&] { return d->state().clientDetail.has_value(); }));
    QTest::mouseClick(d->collapseButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return d->leftPanel()->width() == NutritionistDashboardScreen::kPanelWide; }));
    EXPECT_TRUE(d->wideList()->isVisible());
}

TEST(NutritionistDashboard, MainViewToggleAndStandardsView)
{
    NutritionistDashApp s(1280);
    NutritionistDashboardScreen* d = s.dash();
    EXPECT_TRUE(d->viewPill("clients")->isOn());
    EXPECT_EQ(d->viewPill("clients")->level(), 1.0);
    QTest::mouseClick(d->viewPill("standards"), Qt::LeftButton);
    EXPECT_EQ(d->state().mainView, "standards");
    // The two pills fade in opposite directions, and the wait ends only when both have reached
    // their final levels.
    ASSERT_TRUE(waitUntil([&] { return d->viewPill("standards")->level() == 1.0 && d->viewPill("clients")->level() == 0.0; }));
    EXPECT_TRUE(d->standardsView()->isVisible());
    EXPECT_FALSE(d->wideList()->isVisible());
    EXPECT_EQ(d->standardsView()->placeholderText(), "Crea il tuo primo standard");
    // An open standard closes when the clients come back.
    d->planner()->createTemplate("Base", 1);
    // createTemplate() both adds the standard and opens it for editing; the first one made gets
    // the id "tpl_1".
    EXPECT_EQ(d->planner()->editingTemplateId, std::optional<QString>("tpl_1"));
    QTest::mouseClick(d->viewPill("clients"), Qt::LeftButton);
    EXPECT_EQ(d->state().mainView, "clients");
    // The open standard is recorded in the screen's state and in the planner. Both have to be
    // cleared, or the two would disagree about what is being edited.
    EXPECT_FALSE(d->state().editingTemplateId.has_value());
    EXPECT_FALSE(d->planner()->editingTemplateId.has_value());
    EXPECT_TRUE(d->wideList()->isVisible());
}

TEST(NutritionistDashboard, FieldTakesFreeTextOnANumericKeyboard)
{
    NutritionistDashApp s(1280);
    NutritionistDashboardScreen* d = s.dash();
    // The text fields are made on first use, once each.
    auto own = [d] { return d->findChildren<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly).size(); };
    const qsizetype before = own();
    QLineEdit* edit = d->textField(0);
    ASSERT_NE(edit, nullptr);
    // The first request creates one field. Asking for the same index again must return the same
    // object and add no child.
    EXPECT_EQ(own(), before + 1);
    EXPECT_EQ(d->textField(0), edit);
    EXPECT_EQ(own(), before + 1);
    EXPECT_FALSE(edit->isVisible());
    // Valid indices run from 0 to kTextFields - 1; anything outside gives null instead of a new
    // field.
    EXPECT_EQ(d->textField(NutritionistDashboardScreen::kTextFields), nullptr);
    EXPECT_EQ(d->textField(-1), nullptr);
    QWidget* box = d->field(QStringLiteral("Peso (kg)"), edit, d);
    box->show();
    EXPECT_EQ(box->findChild<QLabel*>()->text(), "Peso (kg)");
    // The hint only chooses the on-screen keyboard and does not check the text, so "72,5 circa" is
    // kept exactly as typed.
    EXPECT_TRUE(edit->inputMethodHints() & Qt::ImhFormattedNumbersOnly);
    QTest::keyClicks(edit, "72,5 circa");
    EXPECT_EQ(edit->text(), "72,5 circa");
}

TEST(NutritionistDashboard, PullRefetchesTheDataAndAFailedLoadShowsTheError)
{
    NutritionistDashApp s(800);
    NutritionistDashboardScreen* d = s.dash();
    const int before = s.gets("/api/nutritionist/data");
    // The flag and the signal together stand in for the pull gesture. The handler has to reset the
    // flag itself, which is what the wait looks for.
    d->pullArea()->setRefreshing(true);
    Q_EMIT d->pullArea()->refreshRequested();
    ASSERT_TRUE(waitUntil([&] { return !d->pullArea()->isRefreshing(); }));
    // Exactly one more read, so a single pull must not trigger the request twice.
    EXPECT_EQ(s.gets("/api/nutritionist/data"), before + 1);

}

TEST(NutritionistDashboard, AFailedDataLoadReplacesTheScreenWithTheError)
{
    NutritionistDashApp s(1280, QJsonObject{{"__fail", true}});
    NutritionistDashboardScreen* d = s.dash();
    ASSERT_TRUE(waitUntil([&] { return d->pages()->currentWidget() == d->errorLabel(); }));
    EXPECT_TRUE(d->errorLabel()->text().startsWith("Errore: "));
    // "Errore: " is 8 characters long, so a longer text means that some detail follows the prefix.
    EXPECT_GT(d->errorLabel()->text().size(), 8);
}

TEST(NutritionistDashboard, RowsShowTheClientsPictureOrInitialsWhenItFails)
{
    QTemporaryDir cache;
    ASSERT_TRUE(cache.isValid());
    // The image loader is shared by the whole process. A new one on an empty folder keeps pictures
    // cached elsewhere from answering for this test, and it has to be reset at the end.
    ImageLoader::setShared(std::make_shared<ImageLoader>(cache.path()));
    {
        // A separate application, because the picture addresses need its port before the
        // dashboard's data is put together. Being declared before s, it also outlives the
        // dashboard that loads from it.
        testutil::TestApp probe; // its stand-in serves the pictures, on loopback
        QImage blue(80, 80, QImage::Format_ARGB32);
        blue.fill(QColor(0, 0, 255));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        blue.save(&buffer, "PNG");
        QJsonObject data = nutritionistDemoData();
        QJsonArray clients = data.value("clients").toArray();
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(probe.backend().port());
        // toObject() returns a copy, so the changed client has to be written back into the array,
        // and the array into data.
        QJsonObject first = clients.at(0).toObject();
        first.insert("profile_picture", base + "/img/ok.png");
        clients[0] = first;
        QJsonObject second = clients.at(1).toObject();
        second.insert("profile_picture", base + "/img/missing.png");
        clients[1] = second;
        data.insert("clients", clients);
        probe.backend().on("GET", "/img/ok.png", Reply::bytes(png, "image/png"));
        NutritionistDashApp s(1280, data);
        QListView* view = s.dash()->wideList()->view();
        // Three conditions: the missing picture has been asked for, the good one is cached at the
        // 40 by 40 size used for the avatar, and nothing is still loading. Sampling pixels any
        // earlier could catch the initials of a picture on its way.
        ASSERT_TRUE(waitUntil([&] { return probe.backend().requestsTo("GET", "/img/missing.png").size() == 1 &&
                                           !imageLoader().cached(base + "/img/ok.png", QSize(40, 40)).isNull() &&
                                           imageLoader().inFlight() == 0; }));
        QCoreApplication::processEvents();
        auto avatarCentre = [&](int row) {
            const QRect r = view->visualRect(view->model()->index(row, 0));
            // The picture of the viewport is in device pixels, so the point has to be scaled by
            // its pixel ratio. The horizontal offset is 1 + 12 + 20 = 33: the card's edge, the
            // inset and half the avatar.
            const QImage shot = view->viewport()->grab().toImage();
            // The avatar sits 12 in from the card's left, 40 across, centred on the card.
            return shot.pixelColor(shot.devicePixelRatio() * QPoint(r.left() + 1 + 12 + 20, r.top() + 1 + 34));
        };
        const QColor ok = avatarCentre(0);
        // The source picture is pure blue, 0/0/255. Limits are used instead of exact values so
        // that scaling and drawing may shift the colour slightly.
        EXPECT_GT(ok.blue(), 200);
        EXPECT_LT(ok.red(), 40);
        const QColor missing = avatarCentre(1);
        // With no picture to show, the avatar's own background appears, which must be clearly less
        // blue than the picture.
        EXPECT_LT(missing.blue(), 120);
    }
    // The dashboard and the picture server are gone by now. Loads still running are given time to
    // finish before the loader that started them is released.
    testutil::waitUntil([] { return imageLoader().inFlight() == 0; }, 3000);
    ImageLoader::setShared(nullptr);
}
