/*
 * Drives the followers and following lists against a scripted backend and checks paging, follow
 * toggles, refreshes, state texts and tab switching. FollowRig joins the app, a window with an
 * overlay and a record of pushed locations; tests register the answers first, then create a
 * FollowList or a whole FollowersScreen, which loads its first page unasked. From there they
 * scroll or click as a user would, wait for the model or the request count to change, and compare
 * rows, flags and cursors. Delayed answers hold a request open so that the state in between can be
 * observed.
 */
#include "features/profiles/followers_screen.h"

#include "core/platform/app_navigator.h"
#include "core/state/core_providers.h"
#include "kit/app_overlay.h"
#include "kit/pull_refresh_area.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QJsonArray>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using standin::RecordedRequest;
using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// The username comes from the id, and `is_following` is the flag that followingFlags() later reads
// back.
QJsonObject person(const QString& id, bool following = false)
{
    return QJsonObject{{"id", id}, {"username", "user_" + id}, {"is_following", following}};
}

// people p<from> … p<to - 1>
QJsonArray people(int from, int to)
{
    QJsonArray out;
    for (int i = from; i < to; ++i)
        out.append(person(QStringLiteral("p%1").arg(i)));
    return out;
}

// Holds what a list needs to run. `window` is declared after `app`, so it is destroyed first and
// takes its child lists with it while the container they were given still exists.
struct FollowRig {
    TestApp app;
    QWidget window;
    QStringList pushed;

    FollowRig()
    {
        AppNavigator::Handlers handlers;
        // Records the location instead of navigating, so a test can also assert that nothing was
        // pushed.
        handlers.push = [this](const QString& location, const QVariant&, PageTransition) { pushed << location; };
        app.container().read(appNavigatorProvider)->install(handlers);
        window.resize(420, 700);
        // The overlay belongs to the window and is found again through OverlayHost::of(), which is
        // how the failed unfollow test reads its snack text.
        new OverlayHost(&window);
        window.show();
    }
    standin::StandInBackend& b() { return app.backend(); }
    // Creates a list owned by the window. The backend answers must be registered before this call,
    // since nothing else has to start the first load.
    FollowList* list(FollowListMode mode = FollowListMode::followers)
    {
        auto* l = new FollowList(app.container(), QStringLiteral("u1"), mode, &window);
        // No layout manages the list, so its size is set by hand; the 700 pixel height also fixes
        // how far the scroll bar can travel in the paging tests.
        l->setGeometry(0, 0, 420, 700);
        l->show();
        return l;
    }
    int requests(const QString& method, const QString& path) { return int(b().requestsTo(method, path).size()); }
};

// Clicks by coordinates on the view: the button's place is computed from the row's rectangle by
// the delegate, and 30 pixels from the left edge stands for the rest of the row.
void clickRow(FollowList* list, int row, bool onButton)
{
    FollowRowsView* view = list->view();
    const QRect r = view->rowRect(row);
    const QPoint at = onButton ? FollowRowDelegate::buttonRect(r).center() : QPoint(r.left() + 30, r.center().y());
    QTest::mouseClick(view, Qt::LeftButton, {}, at);
}

// Gives one string per row in model order, such as "a+" for followed and "b-" for not followed, so
// one comparison covers both order and state. A missing flag reads as "-".
QStringList followingFlags(FollowList* list)
{
    QStringList out;
    for (const QJsonObject& o : list->model()->items())
        out << o.value("id").toString() + (o.value("is_following").toBool() ? "+" : "-");
    return out;
}

} // namespace

TEST(FollowListTest, MissingHasMoreEndsPagingDespiteACursor)
{
    FollowRig rig;
    // The answer has a cursor but no `has_more`, which counts as false. It also holds 60 people
    // although 50 were asked for, and all 60 rows are kept.
    rig.b().on("GET", "/api/users/u1/followers",
               Reply::json(QJsonObject{{"items", people(0, 60)}, {"next_cursor", "c1"}}));
    FollowList* list = rig.list();
    ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == 60; }));
    EXPECT_FALSE(list->hasMore());
    EXPECT_FALSE(list->trailingSpinnerShown());
    // Scrolling to the very end would trigger a further page if the list expected one; the single
    // request below shows that it does not.
    list->scrollArea()->verticalScrollBar()->setValue(list->scrollArea()->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    const auto asked = rig.b().requestsTo("GET", "/api/users/u1/followers");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().queryItem("limit"), QStringLiteral("50"));
    EXPECT_TRUE(asked.first().queryItem("cursor").isEmpty());
}

TEST(FollowListTest, PagesOfFiftyFollowTheCursorAsTheEndComesNear)
{
    FollowRig rig;
    // The answer depends on the cursor alone, so the rows grow from 50 to 100 to 120, and the last
    // page ends the chain with `has_more` false.
    rig.b().on("GET", "/api/users/u1/followers", [](const RecordedRequest& r) {
        const QString cursor = r.queryItem("cursor");
        if (cursor.isEmpty())
            return Reply::json(QJsonObject{{"items", people(0, 50)}, {"next_cursor", "c50"}, {"has_more", true}});
        if (cursor == QLatin1String("c50"))
            return Reply::json(QJsonObject{{"items", people(50, 100)}, {"next_cursor", "c100"}, {"has_more", true}});
        return Reply::json(QJsonObject{{"items", people(100, 120)}, {"has_more", false}});
    });
    FollowList* list = rig.list();
    ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == 50; }));
    // The spinner is already there while just one request has been made: it tells that more pages
    // exist, not that one is loading.
    EXPECT_TRUE(list->trailingSpinnerShown());
    QScrollBar* bar = list->scrollArea()->verticalScrollBar();
    // Far from the end: no page.
    bar->setValue(bar->maximum() - 1000);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.requests("GET", "/api/users/u1/followers"), 1);
    // A distance of 1000 asked for nothing and 300 does, so the trigger point lies somewhere
    // between the two.
    bar->setValue(bar->maximum() - 300);
    ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == 100; }));
    // maximum() is read again because the 50 new rows have made the range longer.
    bar->setValue(bar->maximum());
    ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == 120; }));
    EXPECT_FALSE(list->trailingSpinnerShown());
    const auto asked = rig.b().requestsTo("GET", "/api/users/u1/followers");
    ASSERT_EQ(asked.size(), 3);
    // Each further request carries the cursor from the answer before it; the first one had none.
    EXPECT_EQ(asked.at(1).queryItem("cursor"), QStringLiteral("c50"));
    EXPECT_EQ(asked.at(2).queryItem("cursor"), QStringLiteral("c100"));
}

// The followers page while its second page loads: the first fifty and the trailing spinner.
TEST(FollowListTest, TheTrailingSpinnerShowsWhileTheNextPageLoads)
{
    FollowRig rig;
    rig.window.resize(1280, 800);
    rig.b().on("GET", "/api/users/u1/followers", [](const RecordedRequest& r) {
        QJsonArray items;
        for (int i = 0; i < 50; ++i) {
            // Every third person is followed (0, 3, 6 and so on), so the page shows both button
            // states.
            QJsonObject o = person(QStringLiteral("p%1").arg(i), i % 3 == 0);
            o.insert("name", QStringLiteral("Atleta %1").arg(i + 1));
            items.append(o);
        }
        if (r.queryItem("cursor").isEmpty())
            return Reply::json(QJsonObject{{"items", items}, {"next_cursor", "c50"}, {"has_more", true}});
        // The delay keeps page two pending long enough for the loading checks. An empty page with
        // `has_more` false then ends paging and removes the spinner.
        return Reply::json(QJsonObject{{"items", QJsonArray{}}, {"has_more", false}}).withDelay(400);
    });
    auto* screen = new FollowersScreen(rig.app.container(), "u1", "marco_trainer", 0, &rig.window);
    screen->setGeometry(rig.window.rect());
    screen->show();
    ASSERT_TRUE(waitUntil([&] { return screen->list(0)->model()->rowCount() == 50; }));
    QScrollBar* bar = screen->list(0)->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    // The request count reaching 2 shows that the second page has been asked for, so the two
    // checks below fall inside its delay.
    ASSERT_TRUE(waitUntil([&] { return rig.requests("GET", "/api/users/u1/followers") == 2; }));
    EXPECT_TRUE(screen->list(0)->isLoading());
    EXPECT_TRUE(screen->list(0)->trailingSpinnerShown());
    // Set PROFILE_SHOTS to an existing directory to get a picture of this state; without it no
    // image is written and the checks are the same.
    const QString shots = qEnvironmentVariable("PROFILE_SHOTS");
    if (!shots.isEmpty())
        rig.window.grab().save(shots + QStringLiteral("/followers_mid_page.png"));
    ASSERT_TRUE(waitUntil([&] { return !screen->list(0)->isLoading(); }));
    EXPECT_FALSE(screen->list(0)->trailingSpinnerShown());
}

TEST(FollowListTest, OwnRowHasNoButtonAndARowWithoutIdDoesNothing)
{
    FollowRig rig;
    QJsonObject self = person("me");
    self.insert("is_self", true);
    QJsonObject nameless{{"username", "ghost"}};
    rig.b().on("GET", "/api/users/u1/followers",
               Reply::json(QJsonObject{{"items", QJsonArray{self, nameless, person("p1")}}, {"has_more", false}}));
    // The route pattern accepts whichever id is followed, so a wrong row's request would be
    // answered too and would show up in the counts.
    rig.b().on("POST", "/api/users/:id/follow", Reply::json(QJsonObject{}));
    FollowList* list = rig.list();
    ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == 3; }));
    // Where the button would be: the own row opens the profile instead.
    clickRow(list, 0, true);
    clickRow(list, 1, true);
    clickRow(list, 1, false);
    QCoreApplication::processEvents();
    // The one request is the list's own GET: neither the own row nor the row without an id sent a
    // follow.
    EXPECT_EQ(rig.b().count(), 1);
    EXPECT_EQ(rig.pushed, QStringList());
    // The same button position on an ordinary row does send a follow, which shows that the clicks
    // above were aimed at the right place.
    clickRow(list, 2, true);
    ASSERT_TRUE(waitUntil([&] { return rig.requests("POST", "/api/users/p1/follow") == 1; }));
    // The spy starts here, so the earlier clicks on the own row are not counted.
    QSignalSpy opened(list, &FollowList::personOpened);
    clickRow(list, 0, false);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().first().toString(), QStringLiteral("me"));
}

TEST(FollowListTest, FollowingOnFollowersLeavesTheFollowedTabAsItWas)
{
    FollowRig rig;
    rig.b().on("GET", "/api/users/u1/followers",
               Reply::json(QJsonObject{{"items", QJsonArray{person("a"), person("b")}}, {"has_more", false}}));
    // Person "b" is on both lists and not followed on either, so a follow made on one tab can be
    // looked for on the other.
    rig.b().on("GET", "/api/users/u1/following",
               Reply::json(QJsonObject{{"items", QJsonArray{person("b"), person("c", true)}}, {"has_more", false}}));
    rig.b().on("POST", "/api/users/:id/follow", Reply::json(QJsonObject{}));
    auto* screen = new FollowersScreen(rig.app.container(), "u1", "luca", 1, &rig.window);
    screen->setGeometry(rig.window.rect());
    screen->show();
    // A tab's list is created when the tab is first shown, so list() can be null and is tested
    // before it is used.
    ASSERT_TRUE(waitUntil([&] { return screen->list(1) && screen->list(1)->model()->rowCount() == 2; }));
    // Opened on "Seguiti": only that list was asked for.
    EXPECT_EQ(screen->list(0), nullptr);
    EXPECT_EQ(screen->tabs()->currentIndex(), 1);
    EXPECT_EQ(rig.requests("GET", "/api/users/u1/followers"), 0);
    EXPECT_EQ(rig.requests("GET", "/api/users/u1/following"), 1);
    screen->tabs()->setCurrentIndex(0);
    ASSERT_TRUE(waitUntil([&] { return screen->list(0) && screen->list(0)->model()->rowCount() == 2; }));
    EXPECT_EQ(rig.requests("GET", "/api/users/u1/followers"), 1);
    clickRow(screen->list(0), 1, true);
    // Checked straight after the click: the flag flips before the backend has answered.
    EXPECT_EQ(followingFlags(screen->list(0)), (QStringList{"a-", "b+"}));
    ASSERT_TRUE(waitUntil([&] { return rig.requests("POST", "/api/users/b/follow") == 1; }));
    // The backend records the request before the list has handled the reply; waiting for the busy
    // mark to clear makes the next check cover the settled state.
    ASSERT_TRUE(waitUntil([&] { return !screen->list(0)->model()->isBusy("b"); }));
    EXPECT_EQ(followingFlags(screen->list(0)), (QStringList{"a-", "b+"}));
    // "b" is still "b-" here, because a toggle changes the list it was made on and is not carried
    // over to the other one.
    EXPECT_EQ(followingFlags(screen->list(1)), (QStringList{"b-", "c+"}));
}

TEST(FollowListTest, AFailedUnfollowAnsweredAfterARefreshRestoresOnlyThatPerson)
{
    FollowRig rig;
    int served = 0;
    rig.b().on("GET", "/api/users/u1/followers", [&served](const RecordedRequest&) {
        ++served;
        if (served == 1)
            return Reply::json(QJsonObject{{"items", QJsonArray{person("a", true), person("b", true), person("c")}},
                                           {"has_more", false}});
        // After the refresh the order changed and the backend's copy lags behind.
        return Reply::json(QJsonObject{{"items", QJsonArray{person("c"), person("b"), person("a", true), person("d")}},
                                       {"has_more", false}});
    });
    // The failure has to arrive after the refresh has finished, which the delay allows for.
    rig.b().on("DELETE", "/api/users/b/follow", Reply::json(QJsonObject{{"detail", "x"}}, 500).withDelay(400));
    FollowList* list = rig.list();
    ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == 3; }));
    QSignalSpy done(list, &FollowList::toggleFinished);
    clickRow(list, 1, true);
    EXPECT_EQ(followingFlags(list), (QStringList{"a+", "b-", "c-"}));
    // Request one is the page and request two the DELETE. The refresh must start after both, so
    // that the unfollow is already pending when the new page comes in.
    ASSERT_TRUE(rig.b().waitForRequests(2));
    bool refreshed = false;
    // The coroutine reaches its captures through this closure, which is a local variable and so
    // outlives the wait for `refreshed`.
    auto refresh = [&]() -> QCoro::Task<> {
        co_await list->refresh();
        refreshed = true;
    };
    fireAndForget(refresh(), "[test]");
    ASSERT_TRUE(waitUntil([&] { return refreshed; }));
    // The new page replaces order and people, with "d" added, while "b" remains unfollowed and its
    // toggle is still open.
    EXPECT_EQ(followingFlags(list), (QStringList{"c-", "b-", "a+", "d-"}));
    EXPECT_EQ(done.size(), 0);
    ASSERT_TRUE(waitUntil([&] { return done.size() == 1; }));
    // The rollback gives "b" the value from before the click, even though the refreshed page said
    // otherwise. The new order, "a" and "d" stay, so the old list is not put back as a whole.
    EXPECT_EQ(followingFlags(list), (QStringList{"c-", "b+", "a+", "d-"}));
    EXPECT_FALSE(list->model()->isBusy("b"));
    EXPECT_EQ(OverlayHost::of(list)->currentSnackText(), QStringLiteral("Operazione non riuscita"));
}

TEST(FollowListTest, EmptyAndFailedFirstPagesShowTheirText)
{
    FollowRig rig;
    // An answer without people is a success and gets the empty text, while the 404 below gets an
    // error text.
    rig.b().on("GET", "/api/users/u1/followers", Reply::json(QJsonObject{{"items", QJsonArray{}}}));
    rig.b().on("GET", "/api/users/u1/following", Reply::json(QJsonObject{{"detail", "Utente non trovato"}}, 404));
    FollowList* followers = rig.list(FollowListMode::followers);
    FollowList* following = rig.list(FollowListMode::following);
    ASSERT_TRUE(waitUntil([&] { return !followers->isLoading() && !following->isLoading(); }));
    EXPECT_EQ(followers->stateText(), QStringLiteral("Nessun follower"));
    EXPECT_TRUE(following->stateText().startsWith(QStringLiteral("Errore: "))) << following->stateText().toStdString();
    // After a failed first page `hasMore` is true, since no answer has said that the list is at
    // its end.
    EXPECT_TRUE(following->hasMore());
}

TEST(FollowListTest, ARefreshDuringAPageLoadEndsWithPageOneOnly)
{
    FollowRig rig;
    rig.b().on("GET", "/api/users/u1/followers", [](const RecordedRequest& r) {
        if (r.queryItem("cursor").isEmpty())
            return Reply::json(QJsonObject{{"items", people(0, 50)}, {"next_cursor", "c50"}, {"has_more", true}});
        // Long enough to stay unanswered until answerDelayedNow() releases it, so the test decides
        // when the late page arrives.
        return Reply::json(QJsonObject{{"items", people(50, 100)}, {"next_cursor", "c100"}, {"has_more", true}})
            .withDelay(30000);
    });
    FollowList* list = rig.list();
    ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == 50; }));
    QScrollBar* bar = list->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    ASSERT_TRUE(waitUntil([&] { return rig.requests("GET", "/api/users/u1/followers") == 2; }));
    ASSERT_TRUE(list->isLoading());
    // Near the end again while the page loads: no second request.
    bar->setValue(bar->maximum() - 10);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.requests("GET", "/api/users/u1/followers"), 2);

    // Pulled to refresh meanwhile: page one again, and the late second page is dropped.
    Q_EMIT list->scrollArea()->refreshRequested();
    ASSERT_TRUE(waitUntil([&] { return rig.requests("GET", "/api/users/u1/followers") == 3; }));
    // The row count was 50 before the refresh too, so the end of loading has to be part of the
    // condition.
    ASSERT_TRUE(waitUntil([&] { return !list->isLoading() && list->model()->rowCount() == 50; }));
    // Releases the old second page after the refresh is done. Waiting for zero requests in flight
    // and then processing events gives a wrong append the time to show before the rows are
    // checked.
    rig.b().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return rig.app.api()->requestsInFlight() == 0; }));
    QCoreApplication::processEvents();
    ASSERT_EQ(list->model()->rowCount(), 50);
    EXPECT_EQ(list->model()->item(49).value("id").toString(), QStringLiteral("p49"));
    // The cursor is the one from the refreshed page one; "c100" here would mean that the dropped
    // page had still moved the position.
    EXPECT_EQ(list->cursor().value_or(""), QStringLiteral("c50"));
    EXPECT_TRUE(list->hasMore());
    EXPECT_FALSE(list->scrollArea()->isRefreshing());
    const auto asked = rig.b().requestsTo("GET", "/api/users/u1/followers");
    EXPECT_TRUE(asked.at(2).queryItem("cursor").isEmpty());
}

TEST(FollowListTest, SwitchingTabsKeepsEachListsPeopleAndScroll)
{
    FollowRig rig;
    // Both lists arrive whole with `has_more` false, so scrolling causes no more requests and the
    // counts at the end measure the tab switches alone.
    rig.b().on("GET", "/api/users/u1/followers", Reply::json(QJsonObject{{"items", people(0, 120)}, {"has_more", false}}));
    rig.b().on("GET", "/api/users/u1/following", Reply::json(QJsonObject{{"items", people(200, 280)}, {"has_more", false}}));
    auto* screen = new FollowersScreen(rig.app.container(), "u1", "luca", 0, &rig.window);
    screen->setGeometry(rig.window.rect());
    screen->show();
    ASSERT_TRUE(waitUntil([&] { return screen->list(0) && screen->list(0)->model()->rowCount() == 120; }));
    FollowList* followers = screen->list(0);
    followers->scrollArea()->verticalScrollBar()->setValue(1500);
    screen->tabs()->setCurrentIndex(1);
    ASSERT_TRUE(waitUntil([&] { return screen->list(1) && screen->list(1)->model()->rowCount() == 80; }));
    FollowList* following = screen->list(1);
    // The two offsets differ, 1500 and 700, so a scroll position shared between the tabs would be
    // noticed.
    following->scrollArea()->verticalScrollBar()->setValue(700);
    screen->tabs()->setCurrentIndex(0);
    QCoreApplication::processEvents();
    // The same pointer means that the list was hidden and shown again, not rebuilt.
    EXPECT_EQ(screen->list(0), followers);
    EXPECT_TRUE(followers->isVisible());
    EXPECT_EQ(followers->model()->rowCount(), 120);
    EXPECT_EQ(followers->scrollArea()->verticalScrollBar()->value(), 1500);
    screen->tabs()->setCurrentIndex(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->list(1), following);
    EXPECT_EQ(following->scrollArea()->verticalScrollBar()->value(), 700);
    EXPECT_EQ(rig.requests("GET", "/api/users/u1/followers"), 1);
    EXPECT_EQ(rig.requests("GET", "/api/users/u1/following"), 1);
}
