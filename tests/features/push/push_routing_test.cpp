// Push messages fed through the push layer: routes and pending intents per type and role, the
// links they may open, device registration, and foreground pushes as system notifications.
#include "support/recording_url_opener.h"
#include "core/platform/app_navigator.h"
#include "core/platform/push_service.h"
#include "core/state/core_providers.h"
#include "features/push/fcm_service.h"
#include "features/push/local_notification_service.h"
#include "features/push/notification_bus_fixture.h"
#include "features/push/pending_intents.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "support/log_capture.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <map>

namespace {

using standin::Reply;
using testutil::run;
using testutil::TestApp;
using testutil::waitUntil;

using Data = QMap<QString, QString>;

// Builds a message with data alone: hasNotification is left at its default, and the fixed id m-1
// is what the background log line is compared with.
PushMessage opened(const Data& data)
{
    PushMessage m;
    m.messageId = QStringLiteral("m-1");
    m.data = data;
    return m;
}

// What a routing left behind.
struct Outcome {
    QString location; // "" when nothing navigated
    std::optional<QString> chat;
    std::optional<QString> post;
    int appointments = 0;
    int friends = 0;
    int notifications = 0;
    // Compares all six fields, so an expected value also states which intents must stay untouched.
    bool operator==(const Outcome&) const = default;
};

// GoogleTest finds this by argument type and uses it in failure messages; "-" marks an absent id,
// which keeps it apart from an empty one.
void PrintTo(const Outcome& o, std::ostream* os)
{
    *os << "{go " << o.location.toStdString() << ", chat " << o.chat.value_or("-").toStdString()
        << ", post " << o.post.value_or("-").toStdString() << ", appointments " << o.appointments
        << ", friends " << o.friends << ", notifications " << o.notifications << "}";
}

// A signed-in role (or nobody) in a fresh application whose navigator records where it goes.
struct RoleApp {
    TestApp app;
    QStringList went;
    std::shared_ptr<FcmService> fcm;

    explicit RoleApp(const QString& role, bool routed = true)
    {
        // The stub and the override come before the first provider is read, so that nothing is
        // built with the defaults.
        app.backend().on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{}));
        // No connection named "none" is opened here, so the service holds a disconnected one and
        // cannot reach a desktop.
        app.container().overrideWith(
            localNotificationServiceProvider,
            std::make_shared<LocalNotificationService>(QDBusConnection(QStringLiteral("none"))));
        // Stored before authProvider is read, so that the restore awaited below finds this
        // session. With an empty role nothing is stored and the restore ends with nobody signed
        // in.
        if (!role.isEmpty())
            app.storeSession("tok-1", TestApp::storedUser("u1", "ada", "tok-1", role));
        auto auth = app.container().read(authProvider);
        EXPECT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
        // The callback keeps this, so a RoleApp has to stay at its address; the routing table
        // therefore holds them through unique_ptr.
        if (routed)
            navigator()->install({.go = [this](const QString& l, const QVariant&) { went << l; }});
        // The provider hands out a more general type, while the tests need messaging() of the
        // concrete class to feed messages in.
        fcm = std::dynamic_pointer_cast<FcmService>(app.container().read(pushServiceProvider));
        EXPECT_NE(fcm, nullptr);
        // A restored session has started it already; nobody signed in starts it here.
        run(fcm->init());
    }
    std::shared_ptr<AppNavigator> navigator() { return app.container().read(appNavigatorProvider); }

    // Clears the pending intents and the recorded locations, delivers one opened message and
    // returns what it changed. Because of the reset, a counter in the result is the increase from
    // this message alone: two friend requests fed one after the other each give 1.
    Outcome feed(const Data& data)
    {
        ProviderContainer& c = app.container();
        c.set(pendingOpenChatId, std::optional<QString>());
        c.set(pendingOpenPostId, std::optional<QString>());
        c.set(pendingOpenAppointments, 0);
        c.set(pendingOpenFriends, 0);
        c.set(pendingOpenNotifications, 0);
        went.clear();
        // The results are read right after this call without waiting, so the routing has to be
        // complete when it returns.
        fcm->messaging().deliverOpened(opened(data));
        // If a routing navigates more than once, only the final location is compared.
        return {went.isEmpty() ? QString() : went.last(),
                c.get(pendingOpenChatId),
                c.get(pendingOpenPostId),
                c.get(pendingOpenAppointments),
                c.get(pendingOpenFriends),
                c.get(pendingOpenNotifications)};
    }
};

// Expects navigation alone; a pending id or a raised counter makes the comparison fail.
Outcome to(const char* location)
{
    return {QString::fromLatin1(location), {}, {}, 0, 0, 0};
}

Outcome withChat(const char* location, const char* chat)
{
    Outcome o = to(location);
    o.chat = QString::fromLatin1(chat);
    return o;
}

// The notification count is separate because a post can raise it too: staff opening new_post gets
// the post id and a count of 1, while a like gets the id alone.
Outcome withPost(const char* location, const char* post, int notifications = 0)
{
    Outcome o = to(location);
    o.post = QString::fromLatin1(post);
    o.notifications = notifications;
    return o;
}

// Expects counters to rise next to the navigation. The order is appointments, friends,
// notifications, so 0, 1, 0 is one friend request.
Outcome bumped(const char* location, int appointments, int friends, int notifications)
{
    return {QString::fromLatin1(location), {}, {}, appointments, friends, notifications};
}

} // namespace

// Runs a table of message data against signed-in roles, and against nobody signed in, and compares
// the complete outcome of each routing.
TEST(PushRouting, EachTypeLeadsEachRoleToItsRouteOrIntent)
{
    struct Case {
        const char* role; // "" for nobody signed in
        Data data;
        Outcome expected;
    };
    const Data chat{{"type", "chat_message"}, {"conversation_id", "c1"}};
    const Data like{{"type", "community_like"}, {"post_id", "7"}};
    const Data newPost{{"type", "new_post"}, {"post_id", "42"}};
    const Data confirmed{{"type", "appointment_confirmed"}};
    const Data certPending{{"type", "certificate_pending"}};
    const Data certRejected{{"type", "certificate_rejected"}};
    const Data communityLink{{"link", "https://web.example.org/community/post/abc?ref=push"}};
    // The role decides where a type leads: a like takes a client to /community and an owner to
    // /owner/community, while new_post takes staff to /staff with the post pending and one more
    // notification. A type without a route, such as promo_blast, lands on the role's home and
    // raises the notification count. A community link without a type ignores the role, so a
    // trainer goes to /community; the id is the path segment after post or posts, without query or
    // fragment: abc, then 9. Data with neither type nor link sends even an owner to /home.
    const std::vector<Case> cases{
        {"client", chat, withChat("/home", "c1")},
        {"trainer", chat, withChat("/trainer", "c1")},
        {"staff",
         {{"type", "whatsapp_pending"}, {"conversation_id", "w9"}},
         withChat("/staff", "w9")},
        {"owner", {{"type", "new_message"}}, to("/owner")},
        {"client", like, withPost("/community", "7")},
        {"owner", like, withPost("/owner/community", "7")},
        {"trainer", like, withPost("/trainer/community", "7")},
        {"nutritionist", like, withPost("/nutritionist/community", "7")},
        {"", like, withPost("/community", "7")},
        {"staff", newPost, withPost("/staff", "42", 1)},
        {"client", confirmed, bumped("/home", 1, 0, 0)},
        {"owner", confirmed, bumped("/owner", 1, 0, 0)},
        {"trainer", confirmed, to("/trainer/schedule")},
        {"nutritionist", confirmed, to("/nutritionist/schedule")},
        {"staff", confirmed, to("/staff")},
        {"trainer", {{"type", "1on1_appointment"}}, to("/trainer/schedule")},
        {"client", {{"type", "facility_booked"}}, bumped("/home", 1, 0, 0)},
        {"client", {{"type", "friend_request"}}, bumped("/home", 0, 1, 0)},
        {"trainer", {{"type", "friend_request"}}, bumped("/trainer", 0, 1, 0)},
        {"staff", certPending, to("/staff/documents")},
        {"client", certPending, bumped("/home", 0, 0, 1)},
        {"owner", certPending, bumped("/owner", 0, 0, 1)},
        {"client", certRejected, to("/profile")},
        {"owner", {{"type", "medical_cert_expired"}}, to("/owner/profile")},
        {"trainer", {{"type", "medical_cert_expiring"}}, to("/trainer/profile")},
        {"nutritionist", certRejected, to("/nutritionist")},
        {"staff", certRejected, to("/staff/settings")},
        {"trainer", {{"type", "waitlist_spot"}}, to("/trainer")},
        {"owner", {{"type", "gym_invite_received"}}, bumped("/owner", 0, 0, 1)},
        {"staff", {{"type", "send_credentials_link"}}, bumped("/staff", 0, 0, 1)},
        {"trainer", {{"type", "promo_blast"}}, bumped("/trainer", 0, 0, 1)},
        {"", {{"type", "promo_blast"}}, bumped("/home", 0, 0, 1)},
        {"trainer", communityLink, withPost("/community", "abc")},
        {"staff", communityLink, withPost("/community", "abc")},
        {"client",
         {{"link", "https://web.example.org/community/posts/9#top"}},
         withPost("/community", "9")},
        {"owner", {}, bumped("/home", 0, 0, 1)},
        {"", {{"type", ""}, {"link", ""}}, bumped("/home", 0, 0, 1)},
    };
    // One application per role serves the whole table; feed() resets the state between cases, so
    // their order does not matter.
    std::map<std::string, std::unique_ptr<RoleApp>> apps;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.role) + " " + FcmService::describe(c.data).toStdString());
        // operator[] inserts a null pointer for a role seen for the first time, and that null
        // triggers the construction below.
        auto& app = apps[c.role];
        if (!app)
            app = std::make_unique<RoleApp>(QString::fromLatin1(c.role));
        EXPECT_EQ(app->feed(c.data), c.expected);
    }
}

TEST(PushRouting, CountersGoUpOnEveryRoutingAndNothingMovesWithoutANavigator)
{
    RoleApp app(QStringLiteral("client"));
    app.feed({{"type", "friend_request"}});
    // Delivered directly, because feed() would reset the counter first. The feed above took it
    // from 0 to 1, and this takes it to 2.
    app.fcm->messaging().deliverOpened(opened({{"type", "friend_request"}}));
    EXPECT_EQ(app.app.container().get(pendingOpenFriends), 2);

    // This application gets no navigator callback, so the routing has nowhere to go.
    RoleApp unrouted(QStringLiteral("client"), false);
    testutil::LogCapture log;
    // A default Outcome also has no chat id: without a navigator the intent is not left pending
    // either.
    EXPECT_EQ(unrouted.feed({{"type", "chat_message"}, {"conversation_id", "c1"}}), Outcome{});
    EXPECT_TRUE(log.contains("[FCM] No navigator context available — cannot deep link"));
}

TEST(PushRouting, TheLogNeverShowsTheLink)
{
    // The type is known here, so it decides the route although a link is present. The link carries
    // a one-time value, and the log line that describes the data lists the other two keys but not
    // the link.
    RoleApp app(QStringLiteral("trainer"));
    testutil::LogCapture log;
    app.feed({{"type", "chat_message"},
              {"conversation_id", "c1"},
              {"link", "https://web.example.org/login?one_time=SECRET"}});
    EXPECT_TRUE(log.contains(
        "[FCM] Opened app from notification: {conversation_id: c1, type: chat_message}"));
    EXPECT_TRUE(log.contains("[FCM] Set pendingOpenChatId=c1"));
    EXPECT_TRUE(log.contains("[FCM] Deep-linked to chat_message (role=trainer)"));
    // Goes through the captured lines one by one, so a leak in a message not named above is caught
    // too.
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains("SECRET")) << line.toStdString();
}

// FcmService built by hand: a push layer of the test's and the links it was asked to open.
struct HandBuilt {
    TestApp app;
    std::shared_ptr<PushMessaging> layer;
    std::shared_ptr<RecordingUrlOpener> opener = std::make_shared<RecordingUrlOpener>();
    // Refers into opener, which therefore has to be declared first: members are initialised in
    // declaration order.
    QList<QUrl>& openedLinks = opener->opened;
    QStringList went;
    std::shared_ptr<AppNavigator> navigator = std::make_shared<AppNavigator>();
    // By default nobody is signed in. The service calls this through a lambda that looks the
    // member up each time, so a test can replace it after construction.
    std::function<std::optional<Role>()> role = [] { return std::optional<Role>(); };
    // Stays null unless a test sets it, which is enough for tests that show no notification.
    std::shared_ptr<LocalNotificationService> notifications;
    // Declared last and so destroyed first, while the members its callbacks reach through this are
    // still alive.
    std::unique_ptr<FcmService> fcm;

    // Without an argument the plain PushMessaging is used, the layer that has no device token to
    // offer.
    explicit HandBuilt(std::shared_ptr<PushMessaging> pushLayer = std::make_shared<PushMessaging>())
        : layer(std::move(pushLayer))
    {
        navigator->install({.go = [this](const QString& l, const QVariant&) { went << l; }});
        FcmService::Deps deps;
        // These callbacks read the members when called, not now; what a test assigns to role or
        // notifications later still takes effect.
        deps.apiClient = [this] { return app.api(); };
        deps.navigator = navigator;
        deps.role = [this] { return role(); };
        deps.notifications = [this] { return notifications; };
        deps.messaging = layer;
        deps.urlOpener = opener;
        fcm = std::make_unique<FcmService>(std::move(deps));
    }
};

// Feeds links of several schemes and checks that an accepted one reaches the opener unchanged, and
// that a refused one reaches neither the opener nor the navigator.
TEST(PushRouting, OnlyWebAndShareLinksLeaveTheApplication)
{
    struct Case {
        Data data;
        const char* opened; // nullptr: refused
    };
    // Accepted are https with a host, whatsapp, mailto and sms. Plain http is refused along with
    // javascript, file, smb and an application scheme, and so are https without a host and text
    // that is no valid URL. The type does not widen this: send_credentials_link opens its https
    // link but not its smb one.
    const std::vector<Case> cases{
        {{{"type", "send_credentials_link"}, {"link", "https://wa.me/393331234567?text=ciao"}},
         "https://wa.me/393331234567?text=ciao"},
        {{{"link", "https://www.example.org/offerte"}}, "https://www.example.org/offerte"},
        {{{"link", "whatsapp://send?text=ciao"}}, "whatsapp://send?text=ciao"},
        {{{"link", "mailto:info@example.org"}}, "mailto:info@example.org"},
        {{{"link", "sms:+393331234567"}}, "sms:+393331234567"},
        {{{"link", "http://www.example.org/offerte"}}, nullptr},
        {{{"link", "javascript:alert(1)"}}, nullptr},
        {{{"link", "file:///etc/passwd"}}, nullptr},
        {{{"type", "send_credentials_link"}, {"link", "smb://host/share"}}, nullptr},
        {{{"link", "corvanta://post/1"}}, nullptr},
        {{{"link", "https:///no-host"}}, nullptr},
        {{{"link", "ht tp://bad link"}}, nullptr},
    };
    HandBuilt h;
    run(h.fcm->init());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data.value("link").toStdString());
        // One service handles the whole table, so both recordings are emptied before each case.
        h.openedLinks.clear();
        h.went.clear();
        h.layer->deliverOpened(opened(c.data));
        if (c.opened) {
            // Fatal on purpose: first() on an empty list below would be invalid.
            ASSERT_EQ(h.openedLinks.size(), 1);
            EXPECT_EQ(h.openedLinks.first().toString(), QString::fromLatin1(c.opened));
        } else {
            EXPECT_TRUE(h.openedLinks.isEmpty());
        }
        // Holds for refused links as well: they do not fall back to /home, as data without a link
        // does.
        EXPECT_TRUE(h.went.isEmpty());
    }
}

TEST(PushRouting, AnUnreadableRoleRoutesLikeAClient)
{
    HandBuilt h;
    // Replaced after construction and before the message arrives, so the routing meets the
    // exception when it asks for the role.
    h.role = []() -> std::optional<Role> { throw std::runtime_error("no session"); };
    run(h.fcm->init());
    testutil::LogCapture log;
    h.layer->deliverOpened(opened({{"type", "certificate_rejected"}}));
    // The route a client gets for this type. The exception counts as having no role, which the log
    // prints as null.
    EXPECT_EQ(h.went, QStringList{"/profile"});
    EXPECT_TRUE(log.contains("[FCM] Could not read role: no session"));
    EXPECT_TRUE(log.contains("[FCM] Deep-linked to certificate_rejected (role=null)"));
}

// A push facility that says what the test wants and counts what it was asked.
class ScriptedLayer : public PushMessaging {
public:
    // The defaults describe a device that can register; a test changes only the part it is about.
    PushPermission permission = PushPermission::authorized;
    std::optional<QString> token = QStringLiteral("dev-tok-1");
    std::optional<PushMessage> initial;
    bool failPermission = false;
    int permissionRequests = 0;

    QCoro::Task<PushPermission> requestPermission() override
    {
        // Counted before the failure below, so a request that fails counts as well.
        ++permissionRequests;
        if (failPermission)
            throw std::runtime_error("messaging unavailable");
        co_return permission;
    }
    QCoro::Task<std::optional<QString>> deviceToken() override
    {
        // Hands out a copy, so the token is there again for the next init().
        std::optional<QString> t = token;
        co_return t;
    }
    QCoro::Task<std::optional<PushMessage>> takeInitialMessage() override
    {
        // The message is moved out of reach before it is returned: a second call yields nothing,
        // and hasInitialMessage() turns false.
        std::optional<PushMessage> m = initial;
        initial.reset();
        co_return m;
    }
    bool hasInitialMessage() const override { return initial.has_value(); }
};

QString bodyOf(const standin::RecordedRequest& r)
{
    return QString::fromUtf8(r.body);
}

// Follows the token through two inits and a refresh: one POST after the first init, two after the
// second, three after the layer announces a new token.
TEST(PushRegistration, RegistersTheTokenAtEachInitAndOnRefresh)
{
    auto layer = std::make_shared<ScriptedLayer>();
    HandBuilt h(layer);
    h.app.backend().on("POST", "/api/notifications/register-device", Reply::json(QJsonObject{}));
    testutil::LogCapture log;
    run(h.fcm->init());
    EXPECT_TRUE(h.fcm->isInitialized());
    auto sent = h.app.backend().requestsTo("POST", "/api/notifications/register-device");
    ASSERT_EQ(sent.size(), 1);
    // Compared as text, so the order of the keys and the absence of blanks count too.
    EXPECT_EQ(bodyOf(sent.first()), R"({"token":"dev-tok-1","platform":"android"})");
    EXPECT_TRUE(log.contains("[FCM] Permission: authorized"));
    EXPECT_TRUE(log.contains("[FCM] Token registered"));

    // The next sign-in registers again without asking again.
    run(h.fcm->init());
    // Still 1 after two inits: once permission has been granted, only the token registration is
    // repeated.
    EXPECT_EQ(layer->permissionRequests, 1);
    EXPECT_EQ(h.app.backend().requestsTo("POST", "/api/notifications/register-device").size(), 2);

    layer->deliverNewToken(QStringLiteral("dev-tok-2"));
    // Announcing a token gives nothing to await, so the test waits for the third request to arrive
    // at the backend.
    ASSERT_TRUE(waitUntil([&] {
        return h.app.backend().requestsTo("POST", "/api/notifications/register-device").size() == 3;
    }));
    EXPECT_EQ(
        bodyOf(h.app.backend().requestsTo("POST", "/api/notifications/register-device").last()),
        R"({"token":"dev-tok-2","platform":"android"})");
    // Both tokens share the prefix dev-tok, so one search covers them.
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains("dev-tok")) << line.toStdString();
}

// Breaks init() at three points. If permission cannot be requested, the service stays
// uninitialised; a refused registration or a missing token still leaves it initialised, since the
// permission step went through.
TEST(PushRegistration, FailuresAreLoggedAndSwallowed)
{
    struct Case {
        const char* label;
        // Runs after the service is built but before init(), which is when the layer and the
        // backend are asked.
        std::function<void(ScriptedLayer&, standin::StandInBackend&)> setUp;
        bool initialized;
        const char* line;
    };
    const std::vector<Case> cases{
        {"backend refuses",
         [](ScriptedLayer&, standin::StandInBackend& b) {
             b.on("POST", "/api/notifications/register-device", Reply::json(QJsonObject{}, 500));
         },
         true, "[FCM] Token registration failed: "},
        {"facility fails",
         [](ScriptedLayer& l, standin::StandInBackend&) { l.failPermission = true; }, false,
         "[FCM] Init error: messaging unavailable"},
        {"no token", [](ScriptedLayer& l, standin::StandInBackend&) { l.token.reset(); }, true,
         "[FCM] No device token — registration skipped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto layer = std::make_shared<ScriptedLayer>();
        HandBuilt h(layer);
        c.setUp(*layer, h.app.backend());
        testutil::LogCapture log;
        EXPECT_NO_THROW(run(h.fcm->init()));
        EXPECT_EQ(h.fcm->isInitialized(), c.initialized);
        // The first expected text stops where the error detail would begin, so it is looked for
        // inside a line and not as a whole line.
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.line)))
            << log.lines().join("\n").toStdString();
    }
}

TEST(PushRegistration, ADeniedPermissionAsksAgainLaterWithoutSubscribingTwice)
{
    auto layer = std::make_shared<ScriptedLayer>();
    layer->permission = PushPermission::denied;
    HandBuilt h(layer);
    testutil::LogCapture log;
    run(h.fcm->init());
    // Listening and being initialised are separate: after a denial opened messages are still
    // routed, but no token has been registered.
    EXPECT_TRUE(h.fcm->isListening());
    EXPECT_FALSE(h.fcm->isInitialized());
    EXPECT_EQ(log.linesStartingWith("[FCM] Permission"),
              (QStringList{"[FCM] Permission: denied",
                           "[FCM] Permission denied — skipping token registration"}));
    run(h.fcm->init());
    // A denial leaves the service uninitialised, so the second init asks again; after a grant it
    // would not.
    EXPECT_EQ(layer->permissionRequests, 2);
    // Counts requests to any path, so it also rules out a registration sent elsewhere.
    EXPECT_EQ(h.app.backend().count(), 0);

    h.layer->deliverOpened(opened({{"type", "course"}}));
    EXPECT_EQ(h.went, QStringList{"/home"}); // routed once, not once per init
}

TEST(PushRegistration, UnregisterSendsTheTokenOnlyAfterAnInit)
{
    auto layer = std::make_shared<ScriptedLayer>();
    HandBuilt h(layer);
    h.app.backend().on("POST", "/api/notifications/register-device", Reply::json(QJsonObject{}));
    h.app.backend().on("DELETE", "/api/notifications/unregister-device",
                       Reply::json(QJsonObject{}));
    // No init has run yet, so there is no registration to take back and the backend hears nothing.
    run(h.fcm->unregister());
    EXPECT_EQ(h.app.backend().count(), 0);

    run(h.fcm->init());
    // Capture starts after init(), so the lines checked below come from unregistering.
    testutil::LogCapture log;
    run(h.fcm->unregister());
    const auto sent = h.app.backend().requestsTo("DELETE", "/api/notifications/unregister-device");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(bodyOf(sent.first()), R"({"token":"dev-tok-1"})");
    EXPECT_TRUE(log.contains("[FCM] Token unregistered"));

    // Replaces the reply for the same route. The second unregister still tries the backend, and
    // its 503 ends up in the log instead of in an exception.
    h.app.backend().on("DELETE", "/api/notifications/unregister-device",
                       Reply::json(QJsonObject{}, 503));
    EXPECT_NO_THROW(run(h.fcm->unregister()));
    EXPECT_TRUE(log.contains("[FCM] Unregister failed: "));
}

TEST(PushRegistration, ThisMachinesLayerRegistersNothing)
{
    // Uses the default layer, which has no launch message and no token. A missing token is not a
    // failure: init() completes and both directions, register and unregister, send nothing.
    HandBuilt h;
    testutil::LogCapture log;
    EXPECT_FALSE(h.fcm->openedFromMessage());
    run(h.fcm->init());
    EXPECT_TRUE(h.fcm->isInitialized());
    EXPECT_EQ(h.app.backend().count(), 0);
    EXPECT_TRUE(log.contains("[FCM] No device token — registration skipped"));
    run(h.fcm->unregister());
    EXPECT_EQ(h.app.backend().count(), 0);
}

TEST(PushRegistration, TheLaunchMessageIsRoutedAtTheFirstInit)
{
    auto layer = std::make_shared<ScriptedLayer>();
    // Without a token init() skips the registration, so no backend route is needed here.
    layer->token.reset();
    layer->initial = opened({{"type", "appointment_confirmed"}});
    HandBuilt h(layer);
    // Set before init(), because the launch message is routed during it and needs the role then.
    h.role = [] { return std::optional<Role>(Role::trainer); };
    EXPECT_TRUE(h.fcm->openedFromMessage());
    run(h.fcm->init());
    EXPECT_FALSE(h.fcm->openedFromMessage());
    EXPECT_EQ(h.went, QStringList{"/trainer/schedule"});
    run(h.fcm->init());
    // The same single entry: the layer gave the message away at the first init, so the second has
    // nothing to route.
    EXPECT_EQ(h.went, QStringList{"/trainer/schedule"});

    testutil::LogCapture log;
    // Carries no data; its id is what identifies it in the log.
    layer->deliverBackground(opened({}));
    EXPECT_TRUE(log.contains("[FCM] Background message: m-1"));
}

// Takes a foreground push all the way: it goes out as a Notify call on the private bus, the server
// announces a click on it, and the data carried along is routed as if the push itself had been
// opened.
TEST(PushForeground, APushWithANotificationIsShownAndOpeningItRoutesIt)
{
    testutil::NotificationBus bus;
    if (!bus.isUp())
        GTEST_SKIP() << "dbus-daemon is not available";
    HandBuilt h;
    h.role = [] { return std::optional<Role>(Role::owner); };
    // Bound to the private bus, so the notification goes to the fixture's server.
    h.notifications = std::make_shared<LocalNotificationService>(bus.client());
    run(h.notifications->init());
    run(h.fcm->init());

    // hasNotification is false here, so this push is logged but not shown.
    PushMessage quiet = opened({{"type", "new_post"}});
    testutil::LogCapture log;
    h.layer->deliverForeground(quiet);
    EXPECT_TRUE(log.contains("[FCM] Foreground:  data={type: new_post}"));

    PushMessage push =
        opened({{"type", "new_post"}, {"post_id", "42"}, {"link", "https://x.org/?t=1"}});
    push.hasNotification = true;
    push.title = QStringLiteral("Nuovo post");
    push.body = QStringLiteral("Marco ha pubblicato");
    h.layer->deliverForeground(push);
    ASSERT_TRUE(waitUntil([&] { return !bus.server().calls("Notify").isEmpty(); }));
    // A separate wait: the server records the call before it chooses an id, so seeing the call
    // does not mean the id exists yet.
    ASSERT_TRUE(waitUntil([&] { return !bus.server().issued().isEmpty(); }));
    const auto shown = bus.server().calls("Notify");
    // Exactly one, although two pushes were delivered: the quiet one asked for none.
    ASSERT_EQ(shown.size(), 1);
    // In a Notify call argument 3 is the summary and argument 4 the body.
    EXPECT_EQ(shown.first().args.value(3).toString(), QStringLiteral("Nuovo post"));
    EXPECT_EQ(shown.first().args.value(4).toString(), QStringLiteral("Marco ha pubblicato"));
    // Showing a notification must not navigate; that waits for the click.
    EXPECT_TRUE(h.went.isEmpty());

    // Qt resolves the notification server's owner after connecting to its signals; an
    // action announced before that is dropped, as a real server's would be. A call on the same
    // connection first: the bus answers in order, so the owner look-up is answered by then.
    // Should one still be dropped, it is announced again: a dropped one cannot route twice.
    (void)bus.client().interface()->serviceOwner(QStringLiteral("org.freedesktop.Notifications"));
    // Lets this thread handle what the bus has already answered before the first announcement goes
    // out.
    QCoreApplication::processEvents();
    for (int attempt = 0; attempt < 5 && h.went.isEmpty(); ++attempt) {
        bus.invoke(bus.server().issued().first());
        // The result is not needed, because the loop condition tests the same thing; at most five
        // announcements are made.
        waitUntil([&] { return !h.went.isEmpty(); }, 1000);
    }
    ASSERT_FALSE(h.went.isEmpty());
    // A single entry also shows that repeated announcements did not route twice. The type decides
    // the route here, not the link.
    EXPECT_EQ(h.went, QStringList{"/owner/community"});
    // The payload is the push's data as JSON text; its link stays out of the log.
    EXPECT_TRUE(log.contains("[FCM] Opened app from notification: {post_id: 42, type: new_post}"));
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains("x.org")) << line.toStdString();
}
