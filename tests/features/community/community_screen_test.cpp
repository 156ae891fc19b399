/*
 * Runs the community screen and its parts (feed tabs, comments view, discover tab) against a test
 * HTTP backend, with a test realtime server where inserts matter. ScreenRig puts a manual clock,
 * manual timers and a signed-in user in the container before a widget is built. A test then
 * registers its replies, builds the widget and acts on it as a user would. Results are read from
 * the widget's state and from the requests the backend recorded; since replies arrive
 * asynchronously, the tests wait on a condition before they check.
 */
#include "features/community/community_screen.h"

#include "core/net/server_reachability.h"
#include "core/platform/app_navigator.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/state/offline_providers.h"
#include "features/community/community_discover_cards.h"
#include "features/community/community_discover_tab.h"
#include "features/community/community_feed_notifier.h"
#include "features/community/community_feed_tab.h"
#include "features/community/community_provider.h"
#include "features/community/mention_autocomplete_field.h"
#include "features/community/post_card.h"
#include "features/community/post_comments.h"
#include "features/community/post_feed_list.h"
#include "features/community/post_media.h"
#include "features/push/pending_intents.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "features/session/providers/shared_state_providers.h"
#include "kit/app_overlay.h"
#include "kit/in_screen_spotlight.h"
#include "support/manual_timers.h"
#include "support/standin_backend.h"
#include "support/standin_realtime.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

using standin::RecordedRequest;
using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

const QString kScreenFeed = QStringLiteral("/api/community/feed");

// A post two hours older than the rig's clock, with one like and no liked flag. The like test
// counts up from that 1.
QJsonObject screenPost(const QString& id, const QString& author = QStringLiteral("u9"))
{
    return {{"id", id}, {"author_id", author}, {"author_username", "utente_" + author}, {"author_role", "client"},
            {"content", "Allenamento " + id}, {"created_at", "2026-04-01T08:00:00Z"}, {"like_count", 1}};
}

// The last page of a feed: has_more is false and the cursor is null, so there is nothing further
// to load.
QJsonObject screenPage(const QJsonArray& posts)
{
    return {{"posts", posts}, {"has_more", false}, {"next_cursor", QJsonValue()}};
}

// The order of the members matters. The timers are built from the clock, so the clock comes first;
// the window comes after the app, so it and its child widgets are destroyed before the container
// they were given.
struct ScreenRig {
    TestApp app;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(QDateTime(QDate(2026, 4, 1), QTime(10, 0), Qt::UTC));
    std::shared_ptr<testutil::ManualTimerSource> timers = std::make_shared<testutil::ManualTimerSource>(clock);
    QWidget window;
    QStringList pushed;

    explicit ScreenRig(const QString& role = QStringLiteral("client"), const QString& id = QStringLiteral("7"))
    {
        // The overrides come before the session and before the widgets, so that what is built
        // later finds the manual clock and timers.
        app.container().overrideWith<Clock>(clockProvider, clock);
        app.container().overrideWith<TimerSource>(communityTimersProvider, timers);
        AppNavigator::Handlers handlers;
        // The handler keeps this, so a rig has to stay at the address where it was constructed.
        handlers.push = [this](const QString& location, const QVariant&, PageTransition) { pushed << location; };
        app.container().read(appNavigatorProvider)->install(handlers);
        // Default answers for reads that are not the subject of most tests. A test that registers
        // one of these routes again gets its own answer.
        app.backend().on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{{"count", 0}}));
        app.backend().on("GET", "/api/client/discover", Reply::json(QJsonObject{{"trainers", QJsonArray()}}));
        app.backend().on("GET", "/api/community/pinned", Reply::json(QJsonObject{}));
        // The signed-in user is id 7, named "me_client", unless a test passes another role or id.
        // The comment tests rely on that id to tell own comments from those of others.
        app.storeSession("tok", TestApp::storedUser(id, "me_" + role, "tok", role));
        const auto auth = app.container().read(authProvider);
        // EXPECT and not ASSERT, because a fatal assertion returns from its function with a
        // value-less return, which GoogleTest does not support in a constructor.
        EXPECT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
        window.resize(900, 800);
        // Owned by the window. Snack texts of widgets placed inside the window are read from this
        // host.
        new OverlayHost(&window);
    }
    void serveFeed(const QJsonArray& posts)
    {
        app.backend().on("GET", kScreenFeed, Reply::json(screenPage(posts)));
    }
    // The window owns the returned screen. Register the feed before calling this, as the tests do,
    // so that the tabs find an answer when they load.
    CommunityScreen* open()
    {
        auto* screen = new CommunityScreen(app.container(), &window);
        screen->setGeometry(window.rect());
        window.show();
        return screen;
    }
};

} // namespace

TEST(CommunityScreenTest, OnlyOwnersStaffAndTrainersGetTheBannerAndItsCoachMark)
{
    struct Case {
        const char* role;
        bool banner;
    };
    for (const Case& c : {Case{"client", false}, Case{"nutritionist", false}, Case{"owner", true}, Case{"staff", true},
                          Case{"trainer", true}}) {
        SCOPED_TRACE(c.role);
        // A new rig for each role, because the role is part of the stored session and the pending
        // tour value must start afresh.
        ScreenRig rig(c.role);
        rig.serveFeed({});
        CommunityScreen* screen = rig.open();
        // A null button is how the screen shows that the role may not create banners.
        EXPECT_EQ(screen->bannerButton() != nullptr, c.banner);
        EXPECT_EQ(screen->tabBar()->count(), 3);
        EXPECT_EQ(screen->tabBar()->tabText(1), "Scopri");
        // Asks for the coach mark through shared state, as other parts of the app would. The
        // queued events run before the result is looked at.
        rig.app.container().set(pendingBannerTourProvider, 1);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(screen->bannerTour() != nullptr, c.banner);
        if (c.banner) {
            EXPECT_EQ(screen->bannerTour()->titleText(), "Crea il primo banner");
        }
        // The same value again is no new tick.
        if (screen->bannerTour())
            screen->bannerTour()->skipButton()->click();
        // For roles without a banner there was no tour, so this holds at once; for the others it
        // waits until the skipped tour is gone.
        ASSERT_TRUE(waitUntil([&] { return screen->bannerTour() == nullptr; }));
        rig.app.container().set(pendingBannerTourProvider, 1);
        QCoreApplication::processEvents();
        EXPECT_EQ(screen->bannerTour(), nullptr);
    }
}

TEST(CommunityScreenTest, AnAuthorTappedOpensHisProfileInPlaceAndBackKeepsTheTab)
{
    ScreenRig rig;
    rig.serveFeed({screenPost("p1", "u5")});
    CommunityScreen* screen = rig.open();
    screen->setCurrentTab(2);
    EXPECT_EQ(screen->activeScope(), "global");
    screen->setCurrentTab(1);
    EXPECT_EQ(screen->activeScope(), "local") << "the discover tab composes for the gym";
    screen->setCurrentTab(2);
    CommunityFeedTab* global = screen->feedTab("global");
    // A loaded feed is not enough: the delegate must have drawn a card before the position of its
    // author label can be used for a click.
    ASSERT_TRUE(waitUntil([&] { return global->view() == "posts" && global->list()->cardDelegate()->renderCount() > 0; }));
    PostCard* card = global->list()->cardAt(0);
    QWidget* name = card->findChild<QWidget*>("postAuthor");
    // The cards are drawn by the list's delegate, so the click has to go to the viewport. The
    // point is the top left of row 0 plus the centre of the author label inside the card.
    const QPoint at = global->list()->visualRect(global->list()->feedModel()->index(0)).topLeft() +
                      name->mapTo(card, name->rect().center());
    QTest::mouseClick(global->list()->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(screen->openedProfile());
    EXPECT_EQ(screen->openedProfile()->first, "user");
    EXPECT_EQ(screen->openedProfile()->second, "u5");
    // The open profile is also published in shared state, and the flag must fall again on the way
    // back. The tab bar is hidden for the same span.
    EXPECT_TRUE(rig.app.container().get(communityProfileOpenProvider));
    EXPECT_FALSE(screen->tabBar()->isVisible());

    screen->profileView()->findChild<QPushButton*>("communityProfileBack")->click();
    EXPECT_FALSE(screen->openedProfile());
    EXPECT_FALSE(rig.app.container().get(communityProfileOpenProvider));
    EXPECT_TRUE(screen->tabBar()->isVisible());
    EXPECT_EQ(screen->currentTab(), 2);
}

TEST(CommunityFeedTabTest, NewPostsPillReloadsOnceAndAFailedReloadKeepsThePosts)
{
    standin::StandinRealtime realtime;
    ASSERT_TRUE(realtime.start());
    ScreenRig rig;
    // Done before the screen is built, so that the tab joins its channel on this server.
    standin::initRealtime(rig.app.container(), realtime);
    rig.serveFeed({screenPost("p1"), screenPost("p2")});
    CommunityScreen* screen = rig.open();
    CommunityFeedTab* local = screen->feedTab("local");
    ASSERT_TRUE(waitUntil([&] { return local->view() == "posts"; }));
    // An insert sent before the channel is joined would reach nobody, so the join is awaited
    // first.
    ASSERT_TRUE(waitUntil([&] { return !realtime.joinsOf("realtime:feed-posts:local").isEmpty(); }));
    for (int i = 0; i < 4; ++i)
        realtime.emitInsert("community_posts", {{"id", QStringLiteral("n%1").arg(i)}, {"user_id", "8"}});
    ASSERT_TRUE(waitUntil([&] { return local->newPostsPill()->text() == "4 nuovi post"; }));
    EXPECT_TRUE(local->newPostsPill()->isVisible());
    EXPECT_EQ(newPostsPillText(1), "1 nuovo post");

    // The reload fails: the posts stay, no error view.
    rig.app.backend().on("GET", kScreenFeed, Reply::json(QJsonObject{{"detail", "boom"}}, 500));
    // Counted just before the click because the initial loads have already used this route. One
    // reload then means exactly one request more.
    const int before = int(rig.app.backend().requestsTo("GET", kScreenFeed).size());
    local->newPostsPill()->click();
    ASSERT_TRUE(waitUntil([&] {
        // Both halves are needed: the request count rises while the reply is still on its way, and
        // loading is also false before the reload has begun.
        return rig.app.backend().requestsTo("GET", kScreenFeed).size() > before &&
               !rig.app.container().notifier(communityFeedProvider("local"))->state().loading;
    }));
    EXPECT_EQ(rig.app.backend().requestsTo("GET", kScreenFeed).size(), before + 1);
    EXPECT_EQ(local->view(), "posts");
    // The pill goes away even though the reload failed; the two posts listed before stay.
    EXPECT_FALSE(local->newPostsPill()->isVisible());
    EXPECT_EQ(local->list()->feedModel()->rowCount(), 2);
}

TEST(CommunityFeedTabTest, APendingPostAlreadyListedOpensItsCommentsInOneTabOnly)
{
    ScreenRig rig;
    rig.serveFeed({screenPost("p1"), screenPost("p2")});
    // Declared after the rig, so the two tabs it owns are destroyed before the container they use.
    QWidget host;
    auto* local = new CommunityFeedTab(rig.app.container(), "local", {}, &host);
    auto* global = new CommunityFeedTab(rig.app.container(), "global", {}, &host);
    QStringList opened;
    for (CommunityFeedTab* tab : {local, global})
        QObject::connect(tab, &CommunityFeedTab::commentsRequested, &host,
                         [&opened, tab](const QJsonObject& post) { opened << tab->scope() + ":" + post.value("id").toString(); });
    host.show();
    ASSERT_TRUE(waitUntil([&] { return local->view() == "posts" && global->view() == "posts"; }));
    // Both tabs list p2 and both can see the pending id. The one that takes it resets it to
    // nullopt, which leaves the other nothing to open.
    rig.app.container().set(pendingOpenPostId, std::optional<QString>("p2"));
    QCoreApplication::processEvents();
    ASSERT_EQ(opened.size(), 1);
    // Which of the two tabs takes the id is left open; the check is on the post alone.
    EXPECT_TRUE(opened.first().endsWith(":p2"));
    EXPECT_EQ(rig.app.container().get(pendingOpenPostId), std::nullopt);
    // The post was already in the list, so no request by id was made for it.
    EXPECT_TRUE(rig.app.backend().requestsTo("GET", "/api/community/posts/p2").isEmpty());

    // One not listed is fetched by its id, its path one encoded segment.
    rig.app.backend().on("GET", "/api/community/posts/:id", Reply::json(screenPost("x")));
    // Left raw, this id would turn the path into posts/../feed, which names the feed route. With
    // the slash written as %2F the whole id stays within the :id segment.
    rig.app.container().set(pendingOpenPostId, std::optional<QString>("../feed"));
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 2; }));
    QStringList paths;
    for (const RecordedRequest& r : rig.app.backend().requests())
        if (r.path.startsWith("/api/community/posts/"))
            paths << r.path;
    // One path in the list also shows that a single tab made the fetch.
    EXPECT_EQ(paths, QStringList({"/api/community/posts/..%2Ffeed"}));
}

TEST(PostCommentsTest, AnInsertWithMyTextByAnotherUserIsRefetchedMyEchoAddsNothing)
{
    standin::StandinRealtime realtime;
    ASSERT_TRUE(realtime.start());
    ScreenRig rig;
    standin::initRealtime(rig.app.container(), realtime);
    int commentGets = 0;
    // The server's list of comments. The POST handler appends to it, the GET handler returns it,
    // and the test adds the comments of other users to it directly.
    QJsonArray comments;
    rig.app.backend().on("GET", "/api/community/posts/p1/comments", [&](const RecordedRequest&) {
        ++commentGets;
        return Reply::json(QJsonObject{{"comments", comments}});
    });
    rig.app.backend().on("POST", "/api/community/posts/p1/comments", [&](const RecordedRequest& r) {
        const QJsonObject made{{"id", "c1"}, {"author_id", "7"}, {"author_username", "me_client"},
                               {"content", r.json()["content"]}, {"created_at", "2026-04-01T10:00:00Z"}};
        comments.append(made);
        return Reply::json(made);
    });
    int added = 0;
    PostCommentsView::Actions actions;
    actions.onCommentAdded = [&added] { ++added; };
    // Declared after the rig, so it is destroyed before the container. The kind sets the channel
    // name: a sheet on p1 joins "sheet-comments:p1", a page "comments:p1".
    PostCommentsView view(rig.app.container(), screenPost("p1"), PostCommentsView::Kind::sheet, "local", actions);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }));
    EXPECT_EQ(view.channelName(), "sheet-comments:p1");
    ASSERT_TRUE(waitUntil([&] { return !realtime.joinsOf("realtime:sheet-comments:p1").isEmpty(); }));
    // The channel listens to one table and filters by post, so inserts under other posts are not
    // asked for.
    const QJsonArray bindings = realtime.joinsOf("realtime:sheet-comments:p1").first().postgresChanges;
    ASSERT_EQ(bindings.size(), 1);
    EXPECT_EQ(bindings[0]["table"], "community_comments");
    EXPECT_EQ(bindings[0]["filter"], "post_id=eq.p1");

    view.input()->setText("  Ciao a tutti  ");
    view.send();
    // The comment is listed before the server has answered, with "Tu" as its author and a UTC
    // time. Once the reply is in, the entry carries the server's id c1.
    ASSERT_EQ(view.comments().size(), 1);
    EXPECT_EQ(view.comments().first()["author_username"], "Tu");
    EXPECT_TRUE(view.comments().first()["created_at"].toString().endsWith("Z"));
    ASSERT_TRUE(waitUntil([&] { return !view.isSending(); }));
    EXPECT_EQ(view.comments().first()["id"], "c1");
    EXPECT_EQ(added, 1);
    // The baseline for the counts below, so that they do not depend on how many fetches opening
    // and sending took.
    const int gets = commentGets;

    // Another user wrote the same words: his comment, fetched once.
    comments.append(QJsonObject{{"id", "c2"}, {"author_id", "8"}, {"author_username", "anna"}, {"content", "Ciao a tutti"}});
    realtime.emitInsert("community_comments", {{"id", "c2"}, {"post_id", "p1"}, {"author_id", "8"}, {"content", "Ciao a tutti"}});
    ASSERT_TRUE(waitUntil([&] { return view.comments().size() == 2; }));
    EXPECT_EQ(commentGets, gets + 1);
    // My own echo adds nothing: once a later comment is fetched, one fetch only came after it.
    realtime.emitInsert("community_comments", {{"id", "c1b"}, {"post_id", "p1"}, {"author_id", "7"}, {"content", "Ciao a tutti"}});
    comments.append(QJsonObject{{"id", "c3"}, {"author_id", "9"}, {"author_username", "luca"}, {"content", "Dopo"}});
    realtime.emitInsert("community_comments", {{"id", "c3"}, {"post_id", "p1"}, {"author_id", "9"}, {"content", "Dopo"}});
    ASSERT_TRUE(waitUntil([&] { return view.comments().size() == 3; }));
    // One fetch for c2 and one for c3. A fetch for the echo would have made it three.
    EXPECT_EQ(commentGets, gets + 2);
}

TEST(PostCommentsTest, ARejectedCommentPutsItsTextBackAndTheCountBack)
{
    ScreenRig rig;
    rig.window.show();
    rig.app.backend().on("GET", "/api/community/posts/p1/comments", Reply::json(QJsonObject{{"comments", QJsonArray()}}));
    rig.app.backend().on("POST", "/api/community/posts/p1/comments",
                         Reply::json(QJsonObject{{"detail", "Contenuto non ammesso"}}, 422));
    // The added callback fires when the comment is listed, before the server has ruled on it, and
    // the failed one when it is refused. A caller that adds one and then takes one off is back at
    // its first count.
    int added = 0, failed = 0;
    PostCommentsView::Actions actions;
    actions.onCommentAdded = [&added] { ++added; };
    actions.onCommentFailed = [&failed] { ++failed; };
    // Placed inside the rig's window, which owns it and holds the OverlayHost that the snack is
    // read from.
    auto* view = new PostCommentsView(rig.app.container(), screenPost("p1"), PostCommentsView::Kind::sheet, "local",
                                      actions, &rig.window);
    view->show();
    ASSERT_TRUE(waitUntil([&] { return !view->isLoading(); }));
    view->input()->setText("Parola vietata");
    view->send();
    // The field is emptied on sending, without waiting for the reply. The text found in it later
    // was therefore put back by the refusal.
    EXPECT_EQ(view->input()->text(), "");
    ASSERT_TRUE(waitUntil([&] { return !view->isSending(); }));
    EXPECT_EQ(view->input()->text(), "Parola vietata");
    EXPECT_TRUE(view->comments().isEmpty());
    EXPECT_EQ(added, 1);
    EXPECT_EQ(failed, 1);
    const QString snack = OverlayHost::of(view)->currentSnackText();
    // Just the prefix is checked, so the wording that follows may change.
    EXPECT_TRUE(snack.startsWith("Errore: ")) << snack.toStdString();
}

TEST(PostCommentsTest, ThePageLikedTwiceSendsTrueThenFalseAndKeepsItsOwnState)
{
    ScreenRig rig;
    rig.app.backend().on("GET", "/api/community/posts/p1/comments", Reply::json(QJsonObject{{"comments", QJsonArray()}}));
    rig.app.backend().on("POST", "/api/community/posts/p1/like", Reply::json(QJsonObject{{"ok", true}}));
    // The post says one like and has no liked flag, so the view starts as not liked with a count
    // of 1.
    PostCommentsView view(rig.app.container(), screenPost("p1"), PostCommentsView::Kind::page, "local", {});
    view.show();
    EXPECT_EQ(view.channelName(), "comments:p1");
    view.likeButton()->tap();
    // Checked straight after the tap: the heart and the count, 1 to 2, change before the reply.
    EXPECT_TRUE(view.isLiked());
    EXPECT_EQ(view.likeButton()->countText(), "2");
    // The first request has to finish before the second tap, so that each tap sends a request of
    // its own.
    ASSERT_TRUE(waitUntil([&] { return !view.isLikeSending(); }));
    EXPECT_EQ(rig.app.backend().requestsTo("POST", "/api/community/posts/p1/like").size(), 1);
    view.likeButton()->tap();
    ASSERT_TRUE(waitUntil([&] { return rig.app.backend().requestsTo("POST", "/api/community/posts/p1/like").size() == 2; }));
    const auto likes = rig.app.backend().requestsTo("POST", "/api/community/posts/p1/like");
    // The body carries the wanted state and not a plain toggle, so the order of the two requests
    // can be read from it.
    EXPECT_EQ(likes[0].json()["liked"], true);
    EXPECT_EQ(likes[1].json()["liked"], false);
    EXPECT_FALSE(view.isLiked());
    EXPECT_EQ(view.likeButton()->countText(), "1");
}

TEST(CommunityDiscoverTest, OneSearchForTheLastTextAndOnlyTheLatestAnswerShows)
{
    ScreenRig rig;
    QList<QString> asked;
    rig.app.backend().on("GET", "/api/client/search-users", [&](const RecordedRequest& r) {
        asked << r.queryItem("q");
        // The id and the username repeat the query, so the rows shown tell which answer they came
        // from.
        return Reply::json(QJsonArray{QJsonObject{{"id", "u" + r.queryItem("q")}, {"username", r.queryItem("q")}, {"role", "client"}}});
    });
    rig.app.backend().on("GET", "/api/client/discover", [](const RecordedRequest& r) {
        // One route serves both uses: without a query it gives the suggested trainers, with one
        // the gyms that match.
        if (r.queryItem("q").isEmpty())
            return Reply::json(QJsonObject{{"trainers", QJsonArray{QJsonObject{{"id", "t1"}, {"username", "marco"}, {"friends_count", 1500}}}}});
        return Reply::json(QJsonObject{{"gyms", QJsonArray{QJsonObject{{"id", "g1"}, {"name", "Palestra Nord"}, {"friends_here", 1}}}}});
    });
    CommunityDiscoverTab tab(rig.app.container(), {});
    tab.show();
    ASSERT_TRUE(waitUntil([&] { return tab.shownPeople().size() == 1; }));
    // From a thousand on the count is shortened, 1500 to "1.5k", while 999 is written out. The
    // reply has friends_count and no follower_count, so the figure is taken from there.
    EXPECT_TRUE(tab.shownPeople().first().contains("1.5k follower"));
    EXPECT_EQ(discoverFollowerText(999), "999 follower");

    // The second text arrives 300 ms after the first and restarts the wait. At 399 ms more, 699
    // after the first text, nothing has been asked; the next millisecond completes 400 and sends
    // one search.
    tab.searchField()->setText(" abc");
    rig.timers->advance(300);
    tab.searchField()->setText(" abcd ");
    rig.timers->advance(399);
    EXPECT_TRUE(asked.isEmpty());
    rig.timers->advance(1);
    ASSERT_TRUE(waitUntil([&] { return tab.view() == "results"; }));
    // The spaces around the text are cut off before it is sent, and the earlier "abc" was never
    // asked for.
    EXPECT_EQ(asked, QList<QString>({"abcd"}));
    // Gyms are listed ahead of people, though the two come from different routes.
    EXPECT_EQ(tab.shownRows(), QStringList({"Palestra Nord", "abcd"}));
    // One friend without names reads without failing.
    EXPECT_EQ(discoverMemberLine(tab.gyms().first()), "0 membri  ·  1 amico qui");
    // The filter narrows the rows already found, so the person drops out and the gym stays.
    tab.setResultFilter("gyms");
    EXPECT_EQ(tab.shownRows(), QStringList({"Palestra Nord"}));
    // A single letter is too short to search and brings the discovery view back. Two letters are
    // enough, as "lu" shows in a later test.
    tab.searchField()->setText("a");
    EXPECT_EQ(tab.view(), "discovery");
}

// Suggestions read while the backend could not be reached come by themselves once it answers,
// in one read.
TEST(CommunityDiscoverTest, SuggestionsThatFailedComeOnceTheBackendAnswersAgain)
{
    ScreenRig rig;
    rig.app.backend().on(
        "GET", "/api/client/discover",
        Reply::json(QJsonObject{
            {"trainers",
             QJsonArray{QJsonObject{{"id", "t1"}, {"username", "marco"}, {"name", "Marco B."}}}}}));
    // A short interval between probes keeps the wait for the recovery brief.
    rig.app.container().read(serverReachabilityProvider)->setProbeInterval(30);
    // Comes before the tab is built, so that its very first read fails.
    rig.app.backend().refuseConnections();
    CommunityDiscoverTab tab(rig.app.container(), {});
    new OverlayHost(&tab);
    tab.resize(700, 900);
    tab.show();
    // Waits for the failure to be fully handled: nothing in flight and the server marked
    // unreachable. Otherwise the empty list checked next could just mean that the answer was still
    // on its way.
    ASSERT_TRUE(waitUntil([&] {
        return rig.app.api()->requestsInFlight() == 0 &&
               rig.app.container().read(serverReachabilityProvider)->serverUnreachable();
    }));
    EXPECT_TRUE(tab.suggested().isEmpty());

    // From here on the test does not touch the tab, so the card that appears can come from nothing
    // but the return of the server.
    rig.app.backend().acceptConnections();
    ASSERT_TRUE(waitUntil([&] { return tab.findChildren<DiscoverPersonCard*>().size() == 1; }));
    EXPECT_EQ(tab.suggested().size(), 1);
    // Lets a possible second read finish, so that it would show in the count below.
    ASSERT_TRUE(waitUntil([&] { return rig.app.api()->requestsInFlight() == 0; }));
    // The refused read never reached the backend and is not recorded, so the 1 is the read made
    // after the recovery.
    EXPECT_EQ(rig.app.backend().requestsTo("GET", "/api/client/discover").size(), 1);
}

TEST(CommunityDiscoverTest, PeopleAndResultsAreCardsThatOpenTheirProfileAndPlaceholdersOnlySaySo)
{
    ScreenRig rig;
    rig.app.backend().on("GET", "/api/client/discover", [](const RecordedRequest& r) {
        if (r.queryItem("q").isEmpty())
            return Reply::json(QJsonObject{{"trainers", QJsonArray{QJsonObject{{"id", "t1"}, {"username", "marco"},
                                                                              {"name", "Marco B."}, {"follower_count", 40}},
                                                                  QJsonObject{{"username", "x"}}}}});
        return Reply::json(QJsonObject{{"gyms", QJsonArray{QJsonObject{{"id", "g1"}, {"name", "Palestra Nord"},
                                                                      {"city", "Milano"}, {"address", "Via Roma 1"},
                                                                      {"member_count", 120}, {"friends_here", 1},
                                                                      {"friend_names", QJsonArray{"Anna"}}},
                                                          QJsonObject{{"address", "Via senza città"}}}}});
    });
    rig.app.backend().on("GET", "/api/client/search-users",
                         Reply::json(QJsonArray{QJsonObject{{"id", "u5"}, {"username", "luca"}, {"role", "trainer"},
                                                            {"is_blocked_by_me", true}, {"bio", "Coach"}}}));
    // Filled by the tab's callback as "kind:id", in the order of the clicks.
    QStringList opened;
    CommunityDiscoverTab tab(rig.app.container(), [&](const QString& kind, const QString& id) { opened << kind + ":" + id; });
    new OverlayHost(&tab);
    tab.resize(700, 900);
    tab.show();
    // The trainer without an id still gets a card; it just has no profile to open.
    ASSERT_TRUE(waitUntil([&] { return tab.findChildren<DiscoverPersonCard*>().size() == 2; }));
    const QList<DiscoverPersonCard*> people = tab.findChildren<DiscoverPersonCard*>();
    EXPECT_EQ(people.first()->summary(), "Marco B.\nPersonal Trainer\n40 follower");
    QTest::mouseClick(people.first()->avatarButton(), Qt::LeftButton);
    QTest::mouseClick(people.last()->avatarButton(), Qt::LeftButton); // no id: nothing opens
    EXPECT_EQ(opened, QStringList{"user:t1"});
    // The follow button shows a notice and nothing more: no profile is opened, so the list keeps
    // its one entry.
    QTest::mouseClick(people.first()->followButton(), Qt::LeftButton);
    EXPECT_EQ(OverlayHost::of(&tab)->currentSnackText(), "Sistema \"Segui\" in arrivo");
    EXPECT_EQ(opened.size(), 1);
    // The same username always gets the same accent.
    EXPECT_EQ(discoverAccent("marco"), discoverAccent("marco"));
    // Two letters are taken from the start of the name; a name of one letter gives just that one.
    EXPECT_EQ(discoverInitials("marco"), "MA");
    EXPECT_EQ(discoverInitials("m"), "M");

    tab.searchField()->setText("lu");
    // Advances by exactly the delay, which is enough for the search to start.
    rig.timers->advance(CommunityDiscoverTab::kDebounceMs);
    ASSERT_TRUE(waitUntil([&] { return tab.view() == "results"; }));
    const QList<DiscoverResultCard*> cards = tab.findChildren<DiscoverResultCard*>();
    // Two gyms and one person, with the gyms first. The indexes below depend on this order.
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(cards.at(0)->kind(), DiscoverResultCard::Kind::gym);
    EXPECT_TRUE(cards.at(0)->lines().contains("Via Roma 1, Milano"));
    // The leading space belongs to the expected line.
    EXPECT_TRUE(cards.at(0)->lines().contains(" Anna è qui"));
    // An address without a city shows no place line.
    EXPECT_FALSE(cards.at(1)->lines().contains("Via senza città"));
    // A gym without a name goes by "Palestra".
    EXPECT_EQ(cards.at(1)->title(), "Palestra");
    EXPECT_TRUE(cards.at(2)->lines().contains("Trainer"));
    // A blocked person is still listed and is marked as such on the card.
    EXPECT_TRUE(cards.at(2)->lines().contains("Bloccato"));
    EXPECT_TRUE(cards.at(2)->lines().contains("@luca"));
    QTest::mouseClick(cards.at(0), Qt::LeftButton);
    QTest::mouseClick(cards.at(1), Qt::LeftButton); // no id
    QTest::mouseClick(cards.at(2), Qt::LeftButton);
    // The middle card has no id, so its click adds nothing between the gym and the user.
    EXPECT_EQ(opened, (QStringList{"user:t1", "gym:g1", "user:u5"}));
}

TEST(CommunityScreenTest, TheBannerButtonClearsTheBarTheShellSays)
{
    // An owner, because the button under test does not exist for a client.
    ScreenRig rig("owner");
    rig.serveFeed({});
    *rig.app.container().read(communityBottomInsetProvider) = [](const QWidget*) { return 76; };
    CommunityScreen* screen = rig.open();
    // One pixel taller than open() made it: Qt sends no resize event for an unchanged size, and
    // the new height makes the screen lay itself out again. Going back to 800 does the same after
    // the inset has changed.
    screen->resize(900, 801);
    QCoreApplication::processEvents();
    // The lower edge of the button in the screen's own coordinates, so it can be compared with the
    // screen's height whatever widgets lie between.
    const QPoint bottom = screen->bannerButton()->mapTo(screen, QPoint(0, screen->bannerButton()->height()));
    // The button ends 2 pixels above the reserved strip: with an inset of 76 that leaves 78 below
    // it, and with an inset of 0 just the 2.
    EXPECT_EQ(screen->height() - bottom.y(), 76 + 2);
    *rig.app.container().read(communityBottomInsetProvider) = [](const QWidget*) { return 0; };
    screen->resize(900, 800);
    QCoreApplication::processEvents();
    const QPoint flat = screen->bannerButton()->mapTo(screen, QPoint(0, screen->bannerButton()->height()));
    EXPECT_EQ(screen->height() - flat.y(), 2);
}
