// Links from outside: parsing, the launch link and later ones, sign-in links that must not
// replace a session unasked, post links through the router, banner buttons, and the pending
// intents the professional homes consume.
#include "app/gym_app.h"
#include "app/main_window.h"
#include "core/platform/app_navigator.h"
#include "core/platform/router.h"
#include "core/state/core_providers.h"
#include "core/state/offline_providers.h"
#include "core/store/local_db.h"
#include "features/live/banner_cta.h"
#include "features/live/intent_sheets.h"
#include "features/live/notification_intent_listener.h"
#include "features/community/post_by_id_page.h"
#include "features/push/deep_link_service.h"
#include "features/push/pending_intents.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "features/session/widgets/deep_link_sign_in.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "kit/secondary_button.h"
#include "support/entrances.h"
#include "support/log_capture.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QGraphicsEffect>
#include <QVariantAnimation>
#include <gtest/gtest.h>

namespace {

using standin::Reply;
using testutil::run;
using testutil::TestApp;
using testutil::waitUntil;
using Kind = DeepLinkTarget::Kind;

// The host the parser is given. A web link counts only when its host is exactly this one, whatever
// the case of its letters; a longer name that merely begins with it is refused.
const QString kWebHost = QStringLiteral("app.corvanta.app");
// Where a one-time token is traded for a session. Counting the requests to it shows whether a
// token was spent: 0 means the session was left alone.
const QString kExchange = QStringLiteral("/api/auth/exchange-one-time-token");

// What the service handed to its callbacks, in order of arrival. Token and flag share one string,
// so a single comparison checks both.
struct Calls {
    QStringList posts;
    QStringList logins; // "token verified|plain"
};

// Both callbacks write through a reference, so the Calls object must still be alive whenever the
// service delivers a link.
void startRecording(DeepLinkService& service, Calls& calls)
{
    // Starting delivers at once what was waiting, be it the launch link or links received earlier.
    // The tests read the recorded calls right after this returns, without running an event loop.
    service.start(
        [&calls](const QString& token, bool verified) {
            calls.logins << token +
                                (verified ? QStringLiteral(" verified") : QStringLiteral(" plain"));
        },
        [&calls](const QString& id) { calls.posts << id; });
}

// The application in its window against the stand-in backend, with the link service started
// as the application view starts it.
struct LinkShell {
    // Declared before the window, and so destroyed after it: the widgets in the window use this
    // container until they are gone.
    TestApp app;
    MainWindow window;
    // Null until start() or the test itself creates the application, which is why location()
    // checks it before asking for the router.
    GymApp* gym = nullptr;

    LinkShell()
    {
        // A stored session is confirmed through this request, so it needs an answer in each test
        // that stores one. A test that wants a slow confirmation registers the same path again
        // with a delay.
        app.backend().on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{}));
    }
    std::shared_ptr<DeepLinkService> links()
    {
        return app.container().read(deepLinkServiceProvider);
    }
    std::shared_ptr<AuthNotifier> auth() { return app.container().read(authProvider); }
    // A stored session, backend answers and a launch link have to be in place before this call.
    // The links are started last because a sign-in link needs the application's overlay to show
    // its question on.
    void start()
    {
        gym = new GymApp(app.container());
        window.resize(1000, 720);
        window.mount(gym);
        window.show();
        startDeepLinks(app.container(), gym->overlay());
    }
    // Empty while there is no application or no router yet, so a wait can poll it from the very
    // beginning.
    QString location() const
    {
        return gym && gym->router() ? gym->router()->location() : QString();
    }
    // The question shown now (a closed sheet may linger hidden until its deferred delete).
    QList<QWidget*> shownSheets() const
    {
        QList<QWidget*> out;
        for (QWidget* w : window.findChildren<QWidget*>(QStringLiteral("linkSignInSheet")))
            if (w->isVisible())
                out << w;
        return out;
    }
    // Null when no question is visible: value(0) of an empty list of pointers gives a null
    // pointer.
    QWidget* sheet() const { return shownSheets().value(0); }
    // The dialog grows in from nothing: a click before it is in place would land outside it.
    bool waitForEntrance()
    {
        // Skips the running entrance on the panel around the sheet. The wait below is still
        // needed, as the layout may settle only after further events.
        testutil::finishEntrances(sheet() ? sheet()->parentWidget() : nullptr);
        return waitUntil([this] {
            QWidget* panel = sheet() ? sheet()->parentWidget() : nullptr;
            // In place means that the panel has lost the graphics effect it carries while entering
            // and that the sheet has a real width. The sheet is looked up again on each poll, so
            // one that closes meanwhile makes this false and leaves no dangling pointer.
            return panel && !panel->graphicsEffect() && sheet()->width() > 200;
        });
    }
    int sheets() const { return int(shownSheets().size()); }
    // Empty when the state holds no user, so it can be compared without checking for a session
    // first.
    QString username()
    {
        const AuthState& s = app.container().read(authProvider)->state();
        return s.user ? s.user->username : QString();
    }
    int exchanges() { return int(app.backend().requestsTo("POST", kExchange).size()); }
};

} // namespace

TEST(DeepLinkParsing, AcceptedFormsGiveTheirTargets)
{
    struct Case {
        const char* link;
        Kind kind;
        const char* value; // the post id or the token
        bool verified;
    };
    // The kind may stand in the host's place (two slashes) or in the path (three slashes or none),
    // and both spellings must agree. Escapes are decoded after the path is split: a%2Fb stays one
    // segment and becomes the id a/b. In a query a%2Bb%20c gives "a+b c". Only verified=1 sets the
    // flag, "true" does not. A post without an id or a login without a token is no target at all.
    const std::vector<Case> cases{
        {"corvanta://post/123", Kind::post, "123", false},
        {"corvanta://p/abc", Kind::post, "abc", false},
        {"corvanta://post/a%2Fb", Kind::post, "a/b", false},
        {"corvanta:///post/77", Kind::post, "77", false},
        {"corvanta:post/78", Kind::post, "78", false},
        {"corvanta://post", Kind::none, "", false},
        {"corvanta:///post", Kind::none, "", false},
        {"corvanta://login?one_time=abc", Kind::login, "abc", false},
        {"corvanta://login?one_time=abc&verified=1", Kind::login, "abc", true},
        {"corvanta://login?one_time=abc&verified=true", Kind::login, "abc", false},
        {"corvanta://LOGIN?one_time=a%2Bb%20c", Kind::login, "a+b c", false},
        {"corvanta://login", Kind::none, "", false},
        {"corvanta://login?one_time=", Kind::none, "", false},
        {"corvanta://feed/1", Kind::none, "", false},
        {"https://app.corvanta.app/login?one_time=xyz&verified=1", Kind::login, "xyz", true},
        {"http://APP.corvanta.app/post/55", Kind::post, "55", false},
        {"https://app.corvanta.app/p/56/comments", Kind::post, "56", false},
        {"https://app.corvanta.app/post", Kind::none, "", false},
        {"https://app.corvanta.app/", Kind::none, "", false},
        {"https://evil.example/post/1", Kind::none, "", false},
        {"https://app.corvanta.app.evil.example/post/1", Kind::none, "", false},
        {"ftp://app.corvanta.app/post/1", Kind::none, "", false},
        {"javascript:alert(1)", Kind::none, "", false},
        {"not a link at all", Kind::none, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        // Strict mode keeps Qt from repairing malformed text into a URL, so the plain sentence
        // among the cases stays invalid.
        const DeepLinkTarget t =
            DeepLinkService::parse(QUrl(QString::fromLatin1(c.link), QUrl::StrictMode), kWebHost);
        EXPECT_EQ(t.kind, c.kind);
        // For a post the id is compared, otherwise the token. A refused link therefore also has to
        // leave the token empty, so no half-read value remains in the target.
        EXPECT_EQ(c.kind == Kind::post ? t.postId : t.token, QString::fromLatin1(c.value));
        EXPECT_EQ(t.verified, c.verified);
    }
}

TEST(DeepLinkParsing, OnlyLinksAmongTheArgumentsAreTaken)
{
    // Near misses surround the two real links: an option that contains a web address, the bare
    // scheme with nothing after it, and a drive path, whose letter and colon look like a scheme.
    // The first argument is the program's own path and is cut off before the call.
    const QStringList args{"/usr/bin/corvanta", "--api=https://x.example",
                           "corvanta://post/1", "corvanta:",
                           "C:\\Users\\x",      "https://app.corvanta.app/p/2"};
    EXPECT_EQ(DeepLinkService::linksIn(args.mid(1)),
              (QStringList{"corvanta://post/1", "https://app.corvanta.app/p/2"}));
}

// The launch link can reach the service twice, once as the initial link and once as an ordinary
// one. Only a first later link equal to it is dropped. In the last case start() opens 123, the
// first repeat is swallowed and the second opens 123 again, since by then it is a new request.
TEST(DeepLinkService, TheLaunchLinkIsHandledOnceThoughItComesAgain)
{
    struct Case {
        const char* label;
        QStringList later;
        QStringList posts;
    };
    const std::vector<Case> cases{
        {"repeated launch link dropped", {"corvanta://post/123"}, {"123"}},
        {"a different first link kept", {"corvanta://post/124"}, {"123", "124"}},
        {"only the first repeat dropped",
         {"corvanta://post/123", "corvanta://post/123"},
         {"123", "123"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DeepLinkService service(kWebHost);
        Calls calls;
        // Has to come before the start, which is what delivers it. The expected lists therefore
        // begin with 123 before any later link is received.
        service.setInitialLink(QStringLiteral("corvanta://post/123"));
        startRecording(service, calls);
        for (const QString& link : c.later)
            service.receive(link);
        EXPECT_EQ(calls.posts, c.posts);
    }
}

TEST(DeepLinkService, LinksWaitForTheStartAndStopAtDispose)
{
    DeepLinkService service(kWebHost);
    Calls calls;
    // Received before there are callbacks: both links are kept and then delivered by the start,
    // each to the callback of its kind.
    service.receive(QStringLiteral("corvanta://post/1"));
    service.receive(QStringLiteral("corvanta://login?one_time=t1&verified=1"));
    EXPECT_TRUE(calls.posts.isEmpty());
    startRecording(service, calls);
    EXPECT_EQ(calls.posts, QStringList{"1"});
    EXPECT_EQ(calls.logins, QStringList{"t1 verified"});

    // After this the service drops links instead of keeping them, so the post list still holds
    // only the first id.
    run(service.dispose());
    EXPECT_FALSE(service.isListening());
    service.receive(QStringLiteral("corvanta://post/2"));
    EXPECT_EQ(calls.posts, QStringList{"1"});

    // Without callbacks a link is a no-op.
    DeepLinkService bare(kWebHost);
    // Initialised but never started, so there is no callback to call; receiving must cope with
    // that and not throw.
    run(bare.init());
    EXPECT_NO_THROW(bare.receive(QStringLiteral("corvanta://post/3")));
}

TEST(DeepLinkService, TheLogNeverShowsTheQuery)
{
    DeepLinkService service(kWebHost);
    Calls calls;
    startRecording(service, calls);
    // Captures only what is logged from here on, which is enough because the link is received
    // afterwards.
    testutil::LogCapture log;
    // The one-time token is a credential: whoever reads it in a log could sign in with it. The
    // callback must get it whole while the log line ends at the path.
    service.receive(QStringLiteral("https://app.corvanta.app/login?one_time=SECRET42"));
    EXPECT_EQ(calls.logins, QStringList{"SECRET42 plain"});
    EXPECT_TRUE(log.contains("[DeepLink] received: https://app.corvanta.app/login"));
    // Checks each captured line, not just the "received" one, so a message from a later step that
    // printed the token would fail the test too.
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains("SECRET42")) << line.toStdString();
}

TEST(DeepLinkApp, APostLinkShowsThePostSignedOutOnceTheRouterIsThere)
{
    LinkShell s;
    s.links()->setInitialLink(QStringLiteral("corvanta://post/123"));
    // Started before any router exists: the post waits for it.
    startDeepLinks(s.app.container(), nullptr);
    // The service is already running with a link in hand when the router comes into being. The
    // post page then has to appear without a second receive and without a detour to the login,
    // although nobody is signed in.
    s.gym = new GymApp(s.app.container());
    s.window.mount(s.gym);
    s.window.show();
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/post/123"); }));
    EXPECT_EQ(s.gym->router()->currentPage()->objectName(), QStringLiteral("PostByIdPage"));

    // The id travels decoded and is encoded again for the route: a%2Fb is parsed to a/b and goes
    // back to a%2Fb in the location. Left decoded, its slash would split the route into one
    // segment too many.
    s.links()->receive(QStringLiteral("https://app.corvanta.app/p/a%2Fb"));
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/post/a%2Fb"); }));
}

TEST(DeepLinkApp, APostOpenedSignedOutShowsItsPreviewWhichLeadsToTheLogin)
{
    struct Case {
        const char* label;
        bool signedIn;
    };
    // Each case builds its own shell, so the session stored for the member cannot reach the
    // visitor's run.
    for (const Case& tc : {Case{"signed out", false}, Case{"signed in", true}}) {
        SCOPED_TRACE(tc.label);
        LinkShell s;
        const QJsonObject post{{"id", "77"}, {"author_username", "marco"}, {"content", "Allenamento condiviso"}};
        // Both endpoints return the same post, so the difference between detail and preview can
        // come only from the session, not from the data.
        s.app.backend().on("GET", "/api/community/posts/77", Reply::json(post));
        s.app.backend().on("GET", "/api/community/posts/77/public", Reply::json(post));
        s.app.backend().on("GET", "/api/community/posts/77/comments", Reply::json(QJsonObject{{"comments", QJsonArray{}}}));
        // The session must be stored before start(), because the application restores it while
        // starting.
        if (tc.signedIn)
            s.app.storeSession(QStringLiteral("tok-p"),
                               TestApp::storedUser("P1", "giulia", QStringLiteral("tok-p")));
        if (tc.signedIn) {
            s.start();
            // The member waits for the home page first. Navigating while the session is still
            // being restored would race with the redirect that follows the restore.
            ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/home"); }, 8000));
            s.app.container().read(appNavigatorProvider)->go(QStringLiteral("/post/77"));
        } else {
            // The visitor arrives through a launch link, so this branch also covers the whole way
            // from the link to the preview.
            s.links()->setInitialLink(QStringLiteral("corvanta://post/77"));
            s.start();
        }
        ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/post/77"); }));
        auto* page = qobject_cast<PostByIdPage*>(s.gym->router()->currentPage());
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
        // A member reads the post's page; a visitor its preview, which leads to the login.
        EXPECT_EQ(page->view(), tc.signedIn ? "detail" : "preview");
        auto* login = page->findChild<QPushButton*>(QStringLiteral("postCtaLogin"));
        if (tc.signedIn) {
            EXPECT_EQ(login, nullptr);
            continue;
        }
        ASSERT_NE(login, nullptr);
        // The button can exist before it is shown, and a click on a hidden button would not count.
        ASSERT_TRUE(waitUntil([&] { return login->isVisible(); }));
        EXPECT_EQ(login->text(), QStringLiteral("Ho già un account"));
        QTest::mouseClick(login, Qt::LeftButton, {}, login->rect().center());
        ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/login"); }));
        // The location alone would change even if the page failed to build, so the login form
        // itself is looked for as well.
        EXPECT_NE(s.window.findChild<QLineEdit*>(QStringLiteral("usernameField")), nullptr);
    }
}

TEST(DeepLinkApp, ASignInLinkSignsInAtOnceWhenNobodyIsSignedIn)
{
    LinkShell s;
    s.app.backend().on("POST", kExchange, Reply::json(TestApp::loginAnswer("u2", "bea", "tok-2")));
    s.start();
    // Reaching the login page means the start has settled with nobody signed in. Only then is it
    // certain that the link meets an empty session and not one still being restored.
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/login"); }));
    s.links()->receive(QStringLiteral("corvanta://login?one_time=abc"));
    ASSERT_TRUE(waitUntil([&] { return s.username() == QLatin1String("bea"); }));
    EXPECT_EQ(s.sheets(), 0);
    ASSERT_EQ(s.exchanges(), 1);
    // The body is compared byte for byte: the token is the only field sent, and it is the one from
    // the link.
    EXPECT_EQ(s.app.backend().requestsTo("POST", kExchange).first().body,
              QByteArray(R"({"token":"abc"})"));
}

TEST(DeepLinkApp, ASignInLinkAsksBeforeReplacingTheSession)
{
    LinkShell s;
    // Makes ada the current user, while the exchange would answer with bea. The username thus
    // tells at any moment whose session is in force.
    s.app.storeSession("tok-1", TestApp::storedUser("u1", "ada", "tok-1"));
    s.app.backend().on("POST", kExchange, Reply::json(TestApp::loginAnswer("u2", "bea", "tok-2")));
    s.start();
    ASSERT_TRUE(waitUntil([&] { return s.username() == QLatin1String("ada"); }));

    s.links()->receive(QStringLiteral("corvanta://login?one_time=abc"));
    ASSERT_TRUE(waitUntil([&] { return s.sheet() != nullptr; }));
    // A second link while the question is open asks nothing more.
    s.links()->receive(QStringLiteral("corvanta://login?one_time=def"));
    // The second token is dropped, not queued: cancelling below leaves no sheet behind, and "def"
    // never reaches the backend.
    EXPECT_EQ(s.sheets(), 1);
    EXPECT_EQ(s.sheet()->findChild<QLabel*>("linkSignInTitle")->text(),
              QStringLiteral("Accedere con un altro account?"));
    EXPECT_EQ(s.sheet()->findChild<QLabel*>("linkSignInText")->text(),
              QStringLiteral("Sei già connesso come ada. Vuoi uscire e accedere con il link?"));
    auto* cancel = s.sheet()->findChild<SecondaryButton*>("linkSignInCancel");
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("Annulla"));
    ASSERT_TRUE(s.waitForEntrance());
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s.sheet() == nullptr; }));
    // Refusing must cost nothing. No token was exchanged, ada is still authenticated, and the
    // stored token is unchanged, so a restart would also find her session.
    EXPECT_EQ(s.exchanges(), 0);
    EXPECT_EQ(s.username(), QStringLiteral("ada"));
    EXPECT_TRUE(s.auth()->state().isAuthenticated());
    EXPECT_EQ(run(s.app.secrets()->read("jwt_token")), std::optional<QString>("tok-1"));

    // A refusal holds for that one link only; the next link asks again.
    s.links()->receive(QStringLiteral("corvanta://login?one_time=ghi"));
    ASSERT_TRUE(waitUntil([&] { return s.sheet() != nullptr; }));
    auto* confirm = s.sheet()->findChild<PrimaryButton*>("linkSignInConfirm");
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->text(), QStringLiteral("Accedi"));
    ASSERT_TRUE(s.waitForEntrance());
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s.username() == QLatin1String("bea"); }));
    // One exchange over the whole test, and its body carries "ghi". Neither the refused token nor
    // the one ignored while the question was open was ever sent.
    ASSERT_EQ(s.exchanges(), 1);
    EXPECT_EQ(s.app.backend().requestsTo("POST", kExchange).first().body,
              QByteArray(R"({"token":"ghi"})"));
}

TEST(DeepLinkApp, ALaunchSignInLinkWaitsForTheStoredSessionAndThenAsks)
{
    LinkShell s;
    s.app.storeSession("tok-1", TestApp::storedUser("u1", "ada", "tok-1"));
    // The stored session is confirmed only after a while.
    s.app.backend().on("GET", "/api/notifications/unread-count",
                       Reply::json(QJsonObject{}).withDelay(150));
    s.app.backend().on("POST", kExchange, Reply::json(TestApp::loginAnswer("u2", "bea", "tok-2")));
    s.links()->setInitialLink(QStringLiteral("corvanta://login?one_time=abc"));
    s.start();
    // With the answer delayed by 150 ms, the session is stored but not yet confirmed here. A link
    // judged at this moment would seem to find nobody signed in and would replace ada without
    // asking, so it has to wait for the restore.
    EXPECT_FALSE(s.auth()->state().isAuthenticated());
    ASSERT_TRUE(waitUntil([&] { return s.sheet() != nullptr; }));
    EXPECT_EQ(s.username(), QStringLiteral("ada"));
    // The question is on screen and nothing has been exchanged yet: the token is held back until
    // the user answers.
    EXPECT_EQ(s.exchanges(), 0);
}

TEST(BannerCta, TargetsResolveToTheirPlaces)
{
    using K = BannerCtaRoute::Kind;
    // The owner id is a number here and must come out as the text "17", since routes carry ids as
    // strings.
    const QVariantMap gym{{"owner_id", 17}};
    const QVariantMap noOwner{{"name", "Palestra"}};
    struct Case {
        const char* target; // nullptr: none
        std::optional<QVariantMap> gym;
        BannerCtaRoute expected;
    };
    // An explicit gym id is used as it stands, while "me", a bare gym and offers all fall back to
    // the banner's own gym; without an owner there they give the empty route. A booking needs a
    // real offer id, so "self" ends at the detail instead. Checkout is the detail with the last
    // flag set. Web links are refused here even on the application's host, unlike in
    // DeepLinkService::parse.
    const std::vector<Case> cases{
        {"corvanta://gym/o5", gym, {K::gymProfile, "o5", "", false}},
        {"corvanta://gym/me", gym, {K::gymProfile, "17", "", false}},
        {"corvanta://gym", gym, {K::gymProfile, "17", "", false}},
        {"corvanta://gym/me", std::nullopt, {}},
        {"corvanta://gym", noOwner, {}},
        {"corvanta://offers", gym, {K::gymProfile, "17", "", false}},
        {"corvanta://offers", std::nullopt, {}},
        {"corvanta://offer/of1/book", gym, {K::bookOffer, "", "of1", false}},
        {"corvanta://offer/self/book", gym, {K::promoDetail, "", "", false}},
        {"corvanta://offer/of1", gym, {K::promoDetail, "", "", false}},
        {"corvanta://offer", gym, {K::promoDetail, "", "", false}},
        {"corvanta://offer/of1/checkout", gym, {K::promoDetail, "", "", true}},
        {"corvanta://event/e1", gym, {K::eventDetail, "", "", false}},
        {"corvanta://shop/1", gym, {}},
        {"https://app.corvanta.app/gym/o5", gym, {}},
        {"corvanta ://gym", gym, {}},
        {"", gym, {}},
        {nullptr, gym, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target ? c.target : "<none>");
        // Keeps an absent target apart from an empty one; both must resolve to the empty route.
        const auto target =
            c.target ? std::optional<QString>(QString::fromLatin1(c.target)) : std::nullopt;
        EXPECT_EQ(resolveBannerCta(c.gym, target), c.expected);
    }
}

TEST(BannerCta, RoutingOpensTheTargetAndSaysWhetherItDid)
{
    TestApp app;
    ProviderContainer& c = app.container();
    QWidget page;
    page.resize(800, 600);
    auto* host = new OverlayHost(&page);
    auto* context = new QWidget(&page);
    page.show();

    QStringList opened;
    // Starts at none, so finding slideUp at the end proves that it was passed along with a push.
    PageTransition transition = PageTransition::none;
    // Only push is given a handler, because a gym profile is expected to open on top of the
    // current page rather than replace it.
    c.read(appNavigatorProvider)
        ->install({.go = {}, .push = [&](const QString& l, const QVariant&, PageTransition t) {
                       opened << "push " + l;
                       transition = t;
                   }});
    auto sheets = c.read(intentSheetsProvider);
    sheets->promoDetail = [&](QWidget* where, const QVariantMap& item) {
        EXPECT_EQ(where, context);
        opened << "promo " + item.value("id").toString();
    };
    sheets->eventDetail = [&](QWidget*, const QVariantMap& item) {
        opened << "event " + item.value("id").toString();
    };
    // The container is compared by address: the booking sheet must get the very one the route was
    // given.
    sheets->bookAppointment = [&](QWidget*, ProviderContainer& ref, const QString& offer) {
        EXPECT_EQ(&ref, &c);
        opened << "book " + offer;
    };
    // The space in the owner id checks the encoding, as "own 1" must be pushed as own%201.
    const QVariantMap gym{{"owner_id", "own 1"}};
    const QVariantMap item{{"id", "it9"}};
    struct Case {
        const char* target;
        bool handled;
        const char* opened; // nullptr: nothing
    };
    const std::vector<Case> cases{
        {"corvanta://gym/me", true, "push /gym/own%201"},
        {"corvanta://offer/of1/book", true, "book of1"},
        {"corvanta://offer/self/book", true, "promo it9"},
        {"corvanta://event/e1", true, "event it9"},
        {"https://app.corvanta.app/offer/of1/book", false, nullptr},
        {"corvanta://unknown", false, nullptr},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.target);
        // Cleared for each target, so a refused one has to leave the list empty instead of showing
        // the previous case's entry.
        opened.clear();
        EXPECT_EQ(routeBannerCta(context, gym, item, c, QString::fromLatin1(tc.target)),
                  tc.handled);
        EXPECT_EQ(opened, tc.opened ? QStringList{QString::fromLatin1(tc.opened)} : QStringList{});
    }
    routeBannerCta(context, gym, item, c, QStringLiteral("corvanta://gym/o2"));
    EXPECT_EQ(transition, PageTransition::slideUp);

    // Empty before the checkout link, so the text found afterwards can only come from it. None of
    // the targets routed earlier may leave a message.
    EXPECT_TRUE(host->currentSnackText().isEmpty());
    EXPECT_TRUE(
        routeBannerCta(context, gym, item, c, QStringLiteral("corvanta://offer/of1/checkout")));
    EXPECT_EQ(host->currentSnackText(),
              QStringLiteral("Tocca il codice per copiarlo e usarlo al checkout"));

    // Sheets nobody installed open nothing, yet the target was the application's.
    *sheets = IntentSheets{};
    EXPECT_TRUE(routeBannerCta(context, gym, item, c, QStringLiteral("corvanta://event/e1")));
}

TEST(NotificationIntentListener, ConsumesWhatWasPendingAndWhatComesLater)
{
    TestApp app;
    ProviderContainer& c = app.container();
    auto db = c.read(localDbProvider);
    run(db->init());
    // The stored id is the number 5 while the pending one is the text "5": the lookup has to match
    // them across types to find Marco's conversation.
    run(db->saveConversations(QJsonArray{QJsonObject{{"id", 5}, {"name", "Marco"}}}));
    QList<QJsonObject> chats;
    int lists = 0;
    auto sheets = c.read(intentSheetsProvider);
    sheets->chat = [&](QWidget*, const QJsonObject& conversation) { chats << conversation; };
    sheets->notifications = [&](QWidget*) { ++lists; };

    // Set before the home existed.
    c.set(pendingOpenChatId, std::optional<QString>("5"));
    // A count of 2 still opens the list only once, as the wait below requires exactly one opening.
    c.set(pendingOpenNotifications, 2);
    auto* home = new QLabel("home");
    auto listener = std::make_unique<NotificationIntentListener>(c, home);
    EXPECT_EQ(listener->child(), home);
    // The conversation is looked up in the local database, which may finish later, hence the wait
    // for what was pending at construction.
    ASSERT_TRUE(waitUntil([&] { return !chats.isEmpty() && lists == 1; }));
    EXPECT_EQ(chats.first().value("name").toString(), QStringLiteral("Marco"));
    // Both intents are cleared once taken; otherwise a home built again later would open the same
    // chat and list a second time.
    EXPECT_EQ(c.get(pendingOpenChatId), std::nullopt);
    EXPECT_EQ(c.get(pendingOpenNotifications), 0);

    // Later ones: a conversation not stored here still opens, with its id alone.
    c.set(pendingOpenChatId, std::optional<QString>("c-77"));
    ASSERT_EQ(chats.size(), 2);
    EXPECT_EQ(chats.last(), (QJsonObject{{"id", "c-77"}}));
    // An empty id names no conversation: the number of chats stays at 2, while the notification
    // request set after it is still served.
    c.set(pendingOpenChatId, std::optional<QString>(""));
    c.set(pendingOpenNotifications, 1);
    EXPECT_EQ(chats.size(), 2);
    EXPECT_EQ(lists, 2);
    EXPECT_EQ(c.get(pendingOpenNotifications), 0);

    // Without a listener an intent stays where it was put: no chat opens and "9" remains pending
    // for whichever home comes next.
    listener.reset();
    c.set(pendingOpenChatId, std::optional<QString>("9"));
    EXPECT_EQ(chats.size(), 2);
    EXPECT_EQ(c.get(pendingOpenChatId), std::optional<QString>("9"));
}
