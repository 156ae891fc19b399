/*
 * Checks the profile screen against a backend that serves one editable profile object: what each
 * relation to the viewer shows or hides, and how its actions reach the server and come back.
 * ProfileRig reads that object at every request, so a test changes it and reloads to simulate a
 * change on the server. Actions run as tasks the tests do not await; they wait for actionFinished
 * and then look at widgets, dialogs, snack text and request counts. The count of profile reads
 * tells whether an action reloaded the page.
 */
#include "features/profiles/user_profile_screen.h"

#include "core/platform/app_navigator.h"
#include "core/state/core_providers.h"
#include "features/profiles/followers_screen.h"
#include "features/profiles/trainer_plans.h"
#include "features/profiles/user_post_card.h"
#include "kit/app_overlay.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "support/widget_lookup.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QToolButton>
#include <QTest>
#include <gtest/gtest.h>

using standin::RecordedRequest;
using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

const QString kProfilePath = QStringLiteral("/api/users/u9/profile");

// A profile page against the stand-in, whose answer the test edits between loads.
struct ProfileRig {
    // Comes before the window so that it is destroyed after it and after the screens that use its
    // container.
    TestApp app;
    QWidget window;
    QJsonObject profile{{"username", "giulia"}, {"name", "Giulia Rossi"}, {"follower_count", 1250},
                        {"following_count", 999}, {"role", "client"}};
    QStringList pushed;

    ProfileRig()
    {
        AppNavigator::Handlers handlers;
        handlers.push = [this](const QString& location, const QVariant&, PageTransition) { pushed << location; };
        app.container().read(appNavigatorProvider)->install(handlers);
        // Answers from the current state of the profile field, not from a copy made here, so later
        // edits show up at the next load.
        app.backend().on("GET", kProfilePath, [this](const RecordedRequest&) { return Reply::json(profile); });
        window.resize(1280, 800);
        // The pointer is not kept; the tests reach the host again through OverlayHost::of.
        new OverlayHost(&window);
        window.show();
    }
    // Closes what a test left open and runs the event loop once, while the window and the app
    // still exist to handle it.
    ~ProfileRig()
    {
        for (AppSheet* s : OverlayHost::of(&window)->sheets())
            s->close();
        QCoreApplication::processEvents();
    }
    standin::StandInBackend& b() { return app.backend(); }
    // Returns once loading has ended, whether it succeeded or not, and also after a timeout. Tests
    // that depend on the data check it themselves.
    UserProfileScreen* open()
    {
        auto* s = new UserProfileScreen(app.container(), QStringLiteral("u9"), {}, &window);
        s->setGeometry(window.rect());
        s->show();
        waitUntil([s] { return !s->isLoading(); });
        return s;
    }
    int requests(const QString& method, const QString& path) { return int(b().requestsTo(method, path).size()); }
};

// Finds the first widget of that name not hidden within root. Visibility is judged relative to
// root, so the state of its own parents does not matter, and a hidden widget with the same name is
// passed over.
template <typename T = QWidget> T* shown(QWidget* root, const QString& name)
{
    for (T* w : root->findChildren<T*>(name))
        if (w->isVisibleTo(root))
            return w;
    return nullptr;
}

QString statValue(QWidget* root, const QString& label)
{
    QWidget* stat = shown(root, QStringLiteral("profileStat_") + label);
    if (!stat)
        return QStringLiteral("<none>");
    return stat->findChild<QLabel*>(QStringLiteral("profileStatValue"))->text();
}

QJsonArray twoPosts()
{
    return QJsonArray{QJsonObject{{"id", "1"}, {"content", "Prima"}, {"author_username", "giulia"}},
                      QJsonObject{{"id", "2"}, {"content", "Seconda"}, {"author_username", "giulia"}}};
}

} // namespace

TEST(UserProfileScreenTest, PrivateProfileOfANonFriendHidesOnlyThePosts)
{
    struct Case {
        const char* name;
        QJsonObject extra;
        bool postsShown;
    };
    // The stranger adds no flags, so the private setting applies in full; being a friend or the
    // owner each lifts it alone.
    const Case cases[] = {
        {"stranger", {}, false},
        {"friend", {{"is_friend", true}}, true},
        {"own", {{"is_self", true}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileRig rig;
        rig.profile.insert("privacy_mode", "private");
        rig.profile.insert("posts", twoPosts());
        for (auto it = c.extra.begin(); it != c.extra.end(); ++it)
            rig.profile.insert(it.key(), it.value());
        UserProfileScreen* s = rig.open();
        ASSERT_TRUE(s->profile());
        // The served profile has no separate post count, so the 2 comes from its posts array, and
        // a stranger sees it although the posts themselves are withheld.
        EXPECT_EQ(statValue(s, "Post"), QStringLiteral("2"));
        // From a thousand up the number is shortened: 1250 is 1.25 thousand and rounds to 1.3K,
        // while 999 below is shown in full.
        EXPECT_EQ(statValue(s, "Follower"), QStringLiteral("1.3K"));
        EXPECT_EQ(statValue(s, "Seguiti"), QStringLiteral("999"));
        EXPECT_EQ(shown<QLabel>(s, "profileName")->text(), QStringLiteral("Giulia Rossi"));
        EXPECT_EQ(shown(s, "profilePrivateNotice") != nullptr, !c.postsShown);
        // The search also finds hidden widgets, so zero means that no cards exist, not that they
        // are merely out of sight.
        EXPECT_EQ(int(s->findChildren<UserPostCard*>().size()), c.postsShown ? 2 : 0);
        const bool own = c.extra.contains("is_self");
        EXPECT_EQ(shown(s, "profileFollowButton") != nullptr, !own);
        EXPECT_EQ(shown(s, "profileMessageButton") != nullptr, !own);
        EXPECT_EQ(s->menuButton()->isVisibleTo(s), !own);
    }
}

// Both cases carry the same pending friendship request, so the presence of plans alone decides
// which control appears.
TEST(UserProfileScreenTest, TrainerWithPlansShowsVediPianiAndNoFriendshipControl)
{
    struct Case {
        const char* name;
        QJsonArray offerings;
        bool plans;
    };
    const Case cases[] = {
        {"with plans", QJsonArray{QJsonObject{{"id", "o1"}, {"title", "Base"}, {"price", 49}}}, true},
        {"without", QJsonArray{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileRig rig;
        rig.profile.insert("role", "trainer");
        rig.profile.insert("friendship_status", "pending_outgoing");
        rig.profile.insert("friendship_request_id", 7);
        rig.b().on("GET", "/api/trainers/u9/offerings", Reply::json(c.offerings));
        rig.b().on("GET", "/api/client/trainer-subscriptions/active", Reply::jsonText("null"));
        UserProfileScreen* s = rig.open();
        // The size check that follows is true from the start when there are no plans, so the
        // requests must be seen first or that case would be judged before its answer.
        ASSERT_TRUE(waitUntil([&] {
            return rig.requests("GET", "/api/trainers/u9/offerings") == 1 &&
                   rig.requests("GET", "/api/client/trainer-subscriptions/active") == 1;
        }));
        ASSERT_TRUE(waitUntil([&] { return s->plans()->offerings().size() == c.offerings.size(); }));
        // Gives the page a turn of the event loop to rebuild its buttons from the answer.
        QCoreApplication::processEvents();
        EXPECT_EQ(shown(s, "profilePlansButton") != nullptr, c.plans);
        auto* friendship = shown<QPushButton>(s, "profileFriendshipButton");
        EXPECT_EQ(friendship != nullptr, !c.plans);
        if (friendship) {
            EXPECT_EQ(friendship->text(), QStringLiteral("Richiesta inviata"));
        }
        EXPECT_EQ(shown<QLabel>(s, "profileRoleBadge")->text(), QStringLiteral("Trainer"));
    }
}

TEST(UserProfileScreenTest, MutedThenBlockedMenuAndTheNoticesUnblockAsksNothing)
{
    ProfileRig rig;
    rig.profile.insert("is_muted_by_me", true);
    rig.profile.insert("is_blocked_by_me", true);
    rig.profile.insert("posts", twoPosts());
    // Clears the flag in the served profile, so the reload after unblocking sees a server that has
    // really changed.
    rig.b().on("DELETE", "/api/users/u9/block", [&rig](const RecordedRequest&) {
        rig.profile.insert("is_blocked_by_me", false);
        return Reply::json(QJsonObject{});
    });
    UserProfileScreen* s = rig.open();
    EXPECT_EQ(s->safetyMenuTexts(), (QStringList{"Riattiva audio", "Sblocca", "—", "Segnala"}));
    ASSERT_TRUE(shown(s, "profileBlockedNotice"));
    EXPECT_FALSE(shown(s, "profileFollowButton"));
    EXPECT_FALSE(shown(s, "profilePills"));
    // Unlike the private setting, a block made by the viewer leaves the posts in place.
    EXPECT_EQ(int(s->findChildren<UserPostCard*>().size()), 2);
    QSignalSpy done(s, &UserProfileScreen::actionFinished);
    shown<QPushButton>(s, "profileUnblockButton")->click();
    ASSERT_TRUE(waitUntil([&] { return done.size() == 1; }));
    // Unblocking from the notice opens no dialog, while blocking asks first, as the next test
    // shows.
    EXPECT_TRUE(OverlayHost::of(s)->sheets().isEmpty());
    EXPECT_EQ(rig.requests("DELETE", "/api/users/u9/block"), 1);
    // One read from opening the page and one reload after the successful action.
    EXPECT_EQ(rig.requests("GET", kProfilePath), 2);
    EXPECT_FALSE(shown(s, "profileBlockedNotice"));
    EXPECT_TRUE(shown(s, "profileMutedPill"));
    // Only the block was lifted, so the mute item stays in its undoing form and "Limita" is
    // offered again.
    EXPECT_EQ(s->safetyMenuTexts(), (QStringList{"Riattiva audio", "Limita", "Blocca", "—", "Segnala"}));
}

TEST(UserProfileScreenTest, BlockAsksFirstAndAFailedActionShowsTheDetail)
{
    ProfileRig rig;
    rig.b().on("POST", "/api/users/u9/block", Reply::json(QJsonObject{{"detail", "Non puoi bloccare lo staff"}}, 403));
    UserProfileScreen* s = rig.open();
    QSignalSpy done(s, &UserProfileScreen::actionFinished);
    // Not awaited, because the action stays pending until the test itself answers the dialog.
    fireAndForget(s->handleSafetyAction("block", "giulia"), "[test]");
    ASSERT_TRUE(waitUntil([&] { return OverlayHost::of(s)->sheets().size() == 1; }));
    QWidget* dialog = OverlayHost::of(s)->sheets().first();
    EXPECT_TRUE(testutil::visibleLabels(dialog).contains(QStringLiteral("Bloccare @giulia?")));
    testutil::visibleButton(dialog, "Annulla")->click();
    // Cancelling also ends with actionFinished. Waiting for it makes the zero below meaningful,
    // since a request could otherwise still be on its way.
    ASSERT_TRUE(waitUntil([&] { return done.size() == 1; }));
    EXPECT_EQ(rig.requests("POST", "/api/users/u9/block"), 0);

    fireAndForget(s->handleSafetyAction("block", "giulia"), "[test]");
    ASSERT_TRUE(waitUntil([&] { return OverlayHost::of(s)->sheets().size() == 1; }));
    testutil::visibleButton(OverlayHost::of(s)->sheets().first(), "Blocca")->click();
    ASSERT_TRUE(waitUntil([&] { return done.size() == 2; }));
    EXPECT_EQ(rig.requests("POST", "/api/users/u9/block"), 1);
    // Still only the read from opening: a refused action does not reload.
    EXPECT_EQ(rig.requests("GET", kProfilePath), 1);
    // The text comes from the detail field of the 403 answer.
    EXPECT_EQ(OverlayHost::of(s)->currentSnackText(), QStringLiteral("Non puoi bloccare lo staff"));
}

TEST(UserProfileScreenTest, ReportSendsTheChosenReasonAndDoesNotReload)
{
    ProfileRig rig;
    rig.b().on("POST", "/api/users/u9/report", Reply::json(QJsonObject{{"ok", true}}));
    UserProfileScreen* s = rig.open();
    QSignalSpy done(s, &UserProfileScreen::actionFinished);
    fireAndForget(s->handleSafetyAction("report", "giulia"), "[test]");
    QPushButton* reason = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (reason = rig.window.findChild<QPushButton*>("reportReason_harassment")) != nullptr; }));
    reason->click();
    ASSERT_TRUE(waitUntil([&] { return done.size() == 1; }));
    const auto sent = rig.b().requestsTo("POST", "/api/users/u9/report");
    ASSERT_EQ(sent.size(), 1);
    // The reason sent is the suffix of the chosen button's object name, not its visible label.
    EXPECT_EQ(sent.first().json().toObject().value("reason").toString(), QStringLiteral("harassment"));
    EXPECT_EQ(rig.requests("GET", kProfilePath), 1);
    EXPECT_EQ(OverlayHost::of(s)->currentSnackText(), QStringLiteral("Segnalazione inviata. Grazie."));
}

TEST(UserProfileScreenTest, FollowIsOptimisticAndAFailureUndoesItExactly)
{
    ProfileRig rig;
    // Starting at zero makes each step easy to follow: 0 becomes 1 at once and returns to 0 when
    // the request fails.
    rig.profile.insert("follower_count", 0);
    // The delay keeps the request open long enough to observe the optimistic count and the
    // disabled button.
    rig.b().on("POST", "/api/users/u9/follow", Reply::json(QJsonObject{{"detail", "no"}}, 500).withDelay(300));
    rig.b().on("DELETE", "/api/users/u9/follow", Reply::json(QJsonObject{}));
    UserProfileScreen* s = rig.open();
    QSignalSpy done(s, &UserProfileScreen::actionFinished);
    shown<QPushButton>(s, "profileFollowButton")->click();
    ASSERT_TRUE(waitUntil([&] { return s->isFollowBusy(); }));
    EXPECT_EQ(statValue(s, "Follower"), QStringLiteral("1"));
    EXPECT_FALSE(shown<QPushButton>(s, "profileFollowButton")->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return done.size() == 1; }));
    EXPECT_EQ(statValue(s, "Follower"), QStringLiteral("0"));
    EXPECT_EQ(shown<QPushButton>(s, "profileFollowButton")->text(), QStringLiteral("Segui"));
    // The answer's detail is "no", but a failed follow shows a general message, unlike a failed
    // block.
    EXPECT_EQ(OverlayHost::of(s)->currentSnackText(), QStringLiteral("Operazione non riuscita"));

    // Unfollowing at 0 followers stays at 0.
    rig.profile.insert("is_following", true);
    fireAndForget(s->load(), "[test]");
    ASSERT_TRUE(waitUntil([&] { return s->profile()->value("is_following").toBool(); }));
    shown<QPushButton>(s, "profileFollowButton")->click();
    ASSERT_TRUE(waitUntil([&] { return done.size() == 2; }));
    EXPECT_EQ(statValue(s, "Follower"), QStringLiteral("0"));
    // One read from opening and one from the explicit load above; neither the failed follow nor
    // the unfollow adds another.
    EXPECT_EQ(rig.requests("GET", kProfilePath), 2);
}

// Two callers ask for a reload while one is already running. Both must finish, though only one
// request goes out.
TEST(UserProfileScreenTest, ReloadsShareOneRequestAndAFailedReloadShowsTheError)
{
    ProfileRig rig;
    UserProfileScreen* s = rig.open();
    // Set after the first load succeeded. The delay keeps the first reload in flight when the
    // second is asked for.
    rig.b().on("GET", kProfilePath, Reply::json(QJsonObject{{"detail", "boom"}}, 500).withDelay(200));
    int finished = 0;
    // A coroutine lambda reads its captures from the lambda object, so it needs a name that
    // outlives both runs; waiting for finished to reach 2 ensures that before the test returns.
    auto twice = [&]() -> QCoro::Task<> {
        co_await s->load();
        ++finished;
    };
    fireAndForget(twice(), "[test]");
    fireAndForget(twice(), "[test]");
    ASSERT_TRUE(waitUntil([&] { return finished == 2; }));
    // The first load plus one shared reload; separate reloads would make it 3.
    EXPECT_EQ(rig.requests("GET", kProfilePath), 2);
    EXPECT_EQ(s->errorText(), QStringLiteral("Impossibile caricare il profilo"));
    // The error is shown even though an earlier load had already filled the page.
    EXPECT_TRUE(shown<QLabel>(s, "profileError"));
}

TEST(UserProfileScreenTest, CountersOpenTheFollowersListsOnTheirTab)
{
    ProfileRig rig;
    rig.b().on("GET", "/api/users/u9/followers", Reply::json(QJsonObject{{"items", QJsonArray{}}}));
    rig.b().on("GET", "/api/users/u9/following", Reply::json(QJsonObject{{"items", QJsonArray{}}}));
    UserProfileScreen* s = rig.open();
    shown<QPushButton>(s, "profileStat_Seguiti")->click();
    FollowersScreen* lists = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (lists = rig.window.findChild<FollowersScreen*>()) != nullptr; }));
    // Tab 1 lists the accounts followed, matching the "Seguiti" counter that was clicked; tab 0
    // holds the followers.
    EXPECT_EQ(lists->tabs()->currentIndex(), 1);
    EXPECT_EQ(lists->findChild<QLabel*>("followersTitle")->text(), QStringLiteral("@giulia"));
    ASSERT_TRUE(waitUntil([&] { return rig.requests("GET", "/api/users/u9/following") == 1; }));
    // Only the list of the opened tab is fetched; the other has not been asked for.
    EXPECT_EQ(rig.requests("GET", "/api/users/u9/followers"), 0);
    // The post counter has no list to open, so it stays disabled.
    EXPECT_FALSE(shown(s, "profileStat_Post")->isEnabled());
}
