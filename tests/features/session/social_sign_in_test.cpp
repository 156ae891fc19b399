// The Google button block and the page that completes a Google sign-up.
#include "app/gym_app.h"
#include "app/main_window.h"
#include "core/config/app_settings.h"
#include "core/platform/app_navigator.h"
#include "core/platform/google_oauth.h"
#include "core/platform/router.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/google_sign_in_provider.h"
#include "features/session/providers/session_providers.h"
#include "features/session/screens/account_form_kit.h"
#include "features/session/screens/register_screen.h"
#include "features/session/screens/social_sign_in_buttons.h"
#include "features/session/screens/social_signup_screen.h"
#include "kit/app_overlay.h"
#include "kit/loading_overlay.h"
#include "kit/primary_button.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QCoroSignal>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::run;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

const QString kSocialGoogle = QStringLiteral("/api/auth/google");
const QString kSocialGoogleRegister = QStringLiteral("/api/auth/google/register");

// One call of the navigator's snack handler, kept in the order of arrival.
struct SocialSnack {
    QString text;
    bool isError = false;
    int ms = 0;
};

// The platform's Google sign-in as a test scripts it.
class FakeGoogle : public GoogleSignIn {
public:
    // token and emptyToken both return tokens, the second with an empty id token; closed returns
    // nullopt, and fails throws GoogleSignInError with the text in failure.
    enum class Outcome { token, emptyToken, closed, fails };
    Outcome outcome = Outcome::token;
    QString failure;
    // Counted on entry, before the wait on gate, so a held sign-in already shows up here.
    int calls = 0;
    bool hold = false; // sign-ins wait until release()
    QTimer gate;

    QCoro::Task<std::optional<GoogleSignInTokens>> signIn() override
    {
        ++calls;
        // outcome is read after this wait, so a held sign-in follows the value set at the time of
        // release.
        if (hold)
            co_await qCoro(&gate, &QTimer::timeout);
        if (outcome == Outcome::fails)
            throw GoogleSignInError(failure);
        if (outcome == Outcome::closed)
            co_return std::nullopt;
        GoogleSignInTokens tokens;
        tokens.idToken = outcome == Outcome::token ? QStringLiteral("google-id-token") : QString();
        co_return tokens;
    }
    // Wakes the held sign-in from the event loop, not inside this call. The timer fires once, and
    // a timeout that finds no sign-in waiting is lost, so call it after the sign-in has started.
    void release()
    {
        gate.setSingleShot(true);
        gate.start(0);
    }
};

// Records the addresses it is asked to open and reports success. A test that sets onOpen can play
// the user's part in the browser.
class SocialBrowser : public ExternalBrowser {
public:
    QList<QUrl> opened;
    std::function<void(const QUrl&)> onOpen;
    bool open(const QUrl& url) override
    {
        opened.append(url);
        // Runs after open() has returned, as a browser answers later than the call that starts it.
        // The lambda holds copies of the callback and the address, so it doesn't depend on the
        // caller's reference.
        if (onOpen)
            QTimer::singleShot(0, [f = onOpen, url] { f(url); });
        return true;
    }
};

// The backend's answer for a Google user without an account. A null email leaves the key out,
// while an empty one is sent as an empty string: QString() gives no "email" key,
// QStringLiteral("") gives "email": "".
QJsonObject signupRequired(const QString& email, const QString& suggested)
{
    QJsonObject o{{"requires_registration", true}, {"suggested_username", suggested}};
    if (!email.isNull())
        o.insert("email", email);
    return o;
}

// A page of the account flow in a window with its overlay host; navigation and snackbars
// recorded, the Google sign-in faked.
struct SocialPage {
    // Declared first and so destroyed last: the window and its widgets go while the container they
    // were built from still exists.
    TestApp app;
    QWidget window;
    std::shared_ptr<AuthNotifier> auth;
    std::shared_ptr<FakeGoogle> google = std::make_shared<FakeGoogle>();
    QStringList locations;
    QList<SocialSnack> snacks;

    SocialPage()
    {
        // The override is in place before a page is mounted, so the page's button reaches the
        // fake.
        app.container().overrideWith<GoogleSignIn>(googleSignInProvider, google);
        auth = app.container().read(authProvider);
        // Lets the restore of a stored session finish first, so that a late result can't change
        // the state a test has set up. EXPECT is used because ASSERT returns from the function,
        // which a constructor doesn't allow.
        EXPECT_TRUE(waitUntil([this] { return auth->restoreFinished(); }));
        AppNavigator::Handlers h;
        h.go = [this](const QString& l, const QVariant&) { locations.append(l); };
        // Answers with the last recorded move, or an empty string before the first one. Nothing
        // here changes the page, so tests read locations to see where it wanted to go.
        h.location = [this] { return locations.isEmpty() ? QString() : locations.last(); };
        h.snack = [this](const QString& t, bool isError, int ms) {
            snacks.append({t, isError, ms});
        };
        app.container().read(appNavigatorProvider)->install(h);
        window.resize(1000, 720);
        // mount() adds to this layout, so it has to exist before the first call.
        new QVBoxLayout(&window);
        window.layout()->setContentsMargins(0, 0, 0, 0);
    }
    // Runs before the members are destroyed: the handlers capture this and write to locations and
    // snacks, which go before the window does.
    ~SocialPage() { app.container().read(appNavigatorProvider)->uninstall(); }

    // Puts the page in the window, which then owns it, adds the overlay host and shows the window
    // last. Being shown matters to tests that ask isVisible(), which is false for children of a
    // hidden window. Each call adds another host, so use it once per SocialPage.
    template <typename W> W* mount(W* w)
    {
        window.layout()->addWidget(w);
        new OverlayHost(&window);
        window.show();
        return w;
    }
    // The session as a Google sign-in without an account leaves it.
    void pendSignup(const QString& email = QStringLiteral("anna@example.org"),
                    const QString& suggested = QStringLiteral("anna.rossi"))
    {
        // This replaces the test's need to click through a Google sign-in: the notifier gets the
        // token directly and the backend asks for a registration. The same token must come back
        // later in the request that creates the account.
        app.backend().on("POST", kSocialGoogle, Reply::json(signupRequired(email, suggested)));
        run(auth->loginWithGoogle(QStringLiteral("google-id-token")));
        // A failure here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(auth->state().pendingSocialSignup.has_value());
    }
    // Searches all descendants of the window by object name and type, and gives nullptr when none
    // matches both.
    template <typename W> W* find(const char* name)
    {
        return window.findChild<W*>(QString::fromLatin1(name));
    }
    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    QList<standin::RecordedRequest> sent(const QString& path)
    {
        return app.backend().requestsTo("POST", path);
    }
    // Also true before a request has begun, so waits pair it with a count of calls or requests.
    bool idle() { return auth->state().status != AuthStatus::loading; }
};

} // namespace

TEST(SocialSignInTest, EachOutcomeOfTheGoogleSignIn)
{
    using O = FakeGoogle::Outcome;
    // One outcome of the platform sign-in, the backend's answer to it and the traces both must
    // leave: snackbar, requests and session state.
    struct Case {
        const char* label;
        O outcome;
        Reply backend;
        QString snack; // "" for none
        // 0 where the sign-in gives no usable id token: the backend must then not be asked at all,
        // whatever answer is registered.
        int requests;
        AuthStatus status;
        bool pending;
        // A refusal by the backend is expected here, in the session state, while trouble before
        // the request is expected in snack.
        std::optional<QString> error;
    };
    const std::vector<Case> cases{
        {"signed in",
         O::token,
         Reply::json(TestApp::loginAnswer("3", "anna", "tok-3")),
         {},
         1,
         AuthStatus::authenticated,
         false,
         std::nullopt},
        {"no account yet",
         O::token,
         Reply::json(signupRequired("anna@example.org", "anna")),
         {},
         1,
         AuthStatus::unauthenticated,
         true,
         std::nullopt},
        {"refused by the backend",
         O::token,
         Reply::json(QJsonObject{{"detail", "no"}}, 401),
         {},
         1,
         AuthStatus::unauthenticated,
         false,
         QStringLiteral("Username o password non validi")},
        {"no id token", O::emptyToken, Reply::json(QJsonObject{}),
         QStringLiteral("Google: ID token non disponibile"), 0, AuthStatus::unauthenticated, false,
         std::nullopt},
        {"closed by the user",
         O::closed,
         Reply::json(QJsonObject{}),
         {},
         0,
         AuthStatus::unauthenticated,
         false,
         std::nullopt},
        {"sign-in failed", O::fails, Reply::json(QJsonObject{}),
         QStringLiteral("Errore accesso Google: accesso con Google non configurato"), 0,
         AuthStatus::unauthenticated, false, std::nullopt},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        SocialPage p;
        p.google->outcome = tc.outcome;
        // Set in every row but used only by the one whose outcome is fails.
        p.google->failure = QStringLiteral("accesso con Google non configurato");
        p.app.backend().on("POST", kSocialGoogle, tc.backend);
        auto* block = p.mount(new SocialSignInButtons(p.app.container()));
        p.click(block->googleButton());
        // The count is needed because the session is idle before the click as well; idle() alone
        // could end the wait at once.
        ASSERT_TRUE(waitUntil([&] { return p.google->calls == 1 && p.idle(); }));
        ASSERT_TRUE(waitUntil([&] { return int(p.sent(kSocialGoogle).size()) == tc.requests; }));
        if (tc.requests) {
            // Indexed only when a request is expected, and the wait above has made sure of it.
            EXPECT_EQ(p.sent(kSocialGoogle)[0].json().toObject().value("id_token").toString(),
                      QStringLiteral("google-id-token"));
        }
        if (tc.snack.isEmpty()) {
            EXPECT_TRUE(p.snacks.isEmpty());
        } else {
            ASSERT_EQ(p.snacks.size(), 1);
            EXPECT_EQ(p.snacks[0].text, tc.snack);
            // This block shows even a failed sign-in as an ordinary message, unlike the sign-up
            // page, whose refusals arrive with isError set.
            EXPECT_FALSE(p.snacks[0].isError);
            EXPECT_EQ(p.snacks[0].ms, 4000);
        }
        EXPECT_EQ(p.auth->state().status, tc.status);
        EXPECT_EQ(p.auth->state().pendingSocialSignup.has_value(), tc.pending);
        EXPECT_EQ(p.auth->state().error, tc.error);
    }
}

TEST(SocialSignInTest, ADoubleClickIsOneSignInAndTheButtonRestsWhileTheSessionLoads)
{
    SocialPage p;
    p.google->hold = true;
    // The delay keeps the session in its loading state long enough for the checks on the disabled
    // button.
    p.app.backend().on("POST", kSocialGoogle,
                       Reply::json(TestApp::loginAnswer("3", "anna", "tok-3")).withDelay(120));
    auto* block = p.mount(new SocialSignInButtons(p.app.container()));
    GoogleButton* button = block->googleButton();
    // The double click and the click after it all land while the first sign-in is held by the
    // gate. No request has been sent yet, so the button has to ignore them because a sign-in is
    // already running.
    QTest::mouseDClick(button, Qt::LeftButton, {}, button->rect().center());
    p.click(button);
    EXPECT_EQ(p.google->calls, 1);
    p.google->release();
    ASSERT_TRUE(waitUntil([&] { return p.auth->state().status == AuthStatus::loading; }));
    EXPECT_FALSE(button->isEnabled());
    // Drawn at half opacity: the white face mixes with what lies under it.
    const auto face = [button] {
        // Samples 8 pixels in from the right edge at half height. The two comparisons use the same
        // spot, once while loading and once after.
        return button->grab().toImage().pixelColor(button->width() - 8, button->height() / 2);
    };
    EXPECT_NE(face(), QColor(Qt::white));
    // This click falls in the other half of the wait, when the token is there and the backend's
    // answer is not; the counts below must stay at 1.
    p.click(button);
    ASSERT_TRUE(waitUntil([&] { return p.auth->state().isAuthenticated(); }));
    EXPECT_EQ(p.google->calls, 1);
    EXPECT_EQ(p.sent(kSocialGoogle).size(), 1);
    // The block is still mounted after the sign-in, so the button has to return to its enabled,
    // fully opaque state.
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(face(), QColor(Qt::white));
}

// Replaces only the browser and leaves the platform sign-in itself in place, so the path runs from
// the consent address over the redirect and the token exchange to the backend login.
TEST(SocialSignInTest, TheDesktopSignInRunsThroughTheBrowserAndTheLoopbackRedirect)
{
    TestApp app;
    auto browser = std::make_shared<SocialBrowser>();
    app.container().overrideWith<ExternalBrowser>(externalBrowserProvider, browser);
    auto auth = app.container().read(authProvider);
    ASSERT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* block = new SocialSignInButtons(app.container());
    layout->addWidget(block);
    new OverlayHost(&window);
    AppNavigator::Handlers h;
    QStringList snacks;
    // Only the snack handler is set; this test looks at messages and at the session, not at moves
    // between pages.
    h.snack = [&](const QString& t, bool, int) { snacks.append(t); };
    app.container().read(appNavigatorProvider)->install(h);
    window.show();

    // Without a client id in the settings there is no Google sign-in on this machine.
    QTest::mouseClick(block->googleButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !snacks.isEmpty(); }));
    EXPECT_EQ(snacks.last(),
              QStringLiteral("Errore accesso Google: accesso con Google non configurato"));
    // The missing setting has to be noticed before a browser is opened.
    EXPECT_TRUE(browser->opened.isEmpty());

    // Written after the block was built and used once, so the second click must pick up settings
    // that were absent at the first. Both endpoints point at the test's own backend.
    QSettings& s = app.settings().prefs();
    s.setValue(GoogleOAuthConfig::kClientId, QStringLiteral("desk.apps.example"));
    s.setValue(GoogleOAuthConfig::kAuthorizationEndpoint, app.backend().baseUrl() + "/auth");
    s.setValue(GoogleOAuthConfig::kTokenEndpoint, app.backend().baseUrl() + "/token");
    app.backend().on("POST", "/token", Reply::json(QJsonObject{{"id_token", "jwt-from-google"}}));
    app.backend().on("POST", kSocialGoogle, Reply::json(TestApp::loginAnswer("4", "marta", "tok-4")));
    QNetworkAccessManager network;
    // Plays the user's consent: takes redirect_uri and state from the address the app opened and
    // requests the redirect with a code and that same state.
    browser->onOpen = [&](const QUrl& consent) {
        const QUrlQuery q(consent);
        QUrl back(q.queryItemValue("redirect_uri", QUrl::FullyDecoded));
        // The state was fully decoded above, so it is encoded again; otherwise a character such as
        // "&" in it would split the query.
        back.setQuery(QStringLiteral("code=c-1&state=") +
                      QUrl::toPercentEncoding(q.queryItemValue("state", QUrl::FullyDecoded)));
        // The manager owns the reply, and both last until the end of the test.
        network.get(QNetworkRequest(back));
    };
    QTest::mouseClick(block->googleButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return auth->state().isAuthenticated(); }));
    // Exactly one address, which belongs to the second click.
    ASSERT_EQ(browser->opened.size(), 1);
    EXPECT_EQ(QUrlQuery(browser->opened[0]).queryItemValue("client_id"),
              QStringLiteral("desk.apps.example"));
    ASSERT_EQ(app.backend().requestsTo("POST", kSocialGoogle).size(), 1);
    // The token from the token endpoint has to reach the backend unchanged, which ties the
    // exchange to the login.
    EXPECT_EQ(
        app.backend().requestsTo("POST", kSocialGoogle)[0].json().toObject().value("id_token").toString(),
        QStringLiteral("jwt-from-google"));
    // The handler holds a reference to the local snacks, so it is removed before that list goes
    // out of scope.
    app.container().read(appNavigatorProvider)->uninstall();
}

TEST(SocialSignupScreenTest, TheUsernameRulesOfThePage)
{
    struct Case {
        const char* text;
        // nullopt means the name is accepted.
        std::optional<QString> message;
    };
    // Outer spaces are dropped before the length is measured: " ab " has four characters but
    // counts as two. The long name has 26 letters and 5 digits, 31 in all, one above the limit.
    // Capitals pass, although the message speaks of lower case; the name is lowered when it is
    // sent.
    const std::vector<Case> cases{
        {".anna.", std::nullopt}, // dots at the ends and in a row are fine here
        {"an..na", std::nullopt},
        {" Anna_Rossi ", std::nullopt},
        {" ab ", QStringLiteral("Username: minimo 3 caratteri")},
        {"abcdefghijklmnopqrstuvwxyz01234", QStringLiteral("Username: massimo 30 caratteri")},
        {"anna rossi",
         QStringLiteral("Username: solo lettere minuscole, numeri, punti e underscore")},
        {"anna-rossi",
         QStringLiteral("Username: solo lettere minuscole, numeri, punti e underscore")},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.text);
        EXPECT_EQ(SocialSignupScreen::validateUsername(QString::fromLatin1(tc.text)), tc.message);
    }
}

TEST(SocialSignupScreenTest, WithoutAPendingSignUpThePageLeavesForLogin)
{
    SocialPage p;
    p.mount(new SocialSignupScreen(p.app.container()));
    // The page must cope with being built without a sign-up to complete: it shows its empty state
    // at once and moves away only when the event loop runs.
    EXPECT_TRUE(p.find<QWidget>("socialSignupEmpty")->isVisible());
    EXPECT_TRUE(p.locations.isEmpty()); // not before the first frame
    ASSERT_TRUE(waitUntil([&] { return !p.locations.isEmpty(); }));
    // The whole list is compared, so a second move to the login page would fail too.
    EXPECT_EQ(p.locations, QStringList{QStringLiteral("/login")});
}

TEST(SocialSignupScreenTest, ThePendingSignUpFillsThePage)
{
    struct Case {
        QString email;
        bool row;
    };
    // The last two rows differ in the backend's answer, one without the key and one with an empty
    // value; both must hide the email row.
    for (const Case& tc : {Case{QStringLiteral("anna@example.org"), true}, Case{QString(), false},
                           Case{QStringLiteral(""), false}}) {
        SCOPED_TRACE(tc.email.toStdString());
        SocialPage p;
        p.pendSignup(tc.email, QStringLiteral("anna.rossi"));
        p.mount(new SocialSignupScreen(p.app.container()));
        EXPECT_EQ(p.find<QLineEdit>("usernameField")->text(), QStringLiteral("anna.rossi"));
        EXPECT_TRUE(p.find<QLabel>("providerLine")->text().contains("<b>Google</b>"));
        auto* row = p.find<SignupEmailRow>("emailRow");
        EXPECT_EQ(row->isVisible(), tc.row);
        if (tc.row) {
            EXPECT_EQ(row->email(), tc.email);
        }
        // Gives a deferred move the chance to run. With a sign-up pending there must be none.
        QCoreApplication::processEvents();
        EXPECT_TRUE(p.locations.isEmpty());
        const QString dir = qEnvironmentVariable("CORVANTA_SCREENSHOT_DIR");
        // A picture is saved only when the variable names a directory, and only for the row that
        // shows the email. It comes after the checks, so the new size and style sheet don't affect
        // them.
        if (tc.row && !dir.isEmpty()) {
            p.window.resize(1280, 720);
            p.window.setStyleSheet(AppTheme::styleSheet());
            QCoreApplication::processEvents();
            p.window.grab().save(dir + QStringLiteral("/social_signup_screen.png"));
        }
    }
}

TEST(SocialSignupScreenTest, CreatingTheAccountSendsRoleNameAndGym)
{
    SocialPage p;
    p.pendSignup();
    p.app.backend().on("POST", kSocialGoogleRegister,
                       Reply::json(TestApp::loginAnswer("6", "anna_r", "tok-6", "trainer")));
    p.mount(new SocialSignupScreen(p.app.container()));
    auto* username = p.find<QLineEdit>("usernameField");
    username->clear();
    QTest::keyClicks(username, QStringLiteral(" Anna_R "));
    // Clicked after the name was typed, so a page that filled in the suggestion again on a role
    // change would be caught by the next check.
    p.click(p.find<QWidget>("role_trainer"));
    // Choosing a role keeps the edited name.
    EXPECT_EQ(username->text(), QStringLiteral(" Anna_R "));
    QTest::keyClicks(p.find<QLineEdit>("gymCodeField"), QStringLiteral(" G1 "));
    // Return in the gym code field submits the form, with no click on the button.
    QTest::keyClick(p.find<QLineEdit>("gymCodeField"), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return p.auth->state().isAuthenticated(); }));
    const auto sent = p.sent(kSocialGoogleRegister);
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject body = sent[0].json().toObject();
    // The token of the earlier sign-in is sent again, so the user doesn't go through Google a
    // second time.
    EXPECT_EQ(body.value("id_token").toString(), QStringLiteral("google-id-token"));
    // Trimmed and lowered: " Anna_R " becomes "anna_r". The gym code below is trimmed but keeps
    // its capital, " G1 " becoming "G1".
    EXPECT_EQ(body.value("username").toString(), QStringLiteral("anna_r"));
    EXPECT_EQ(body.value("role").toString(), QStringLiteral("trainer"));
    EXPECT_EQ(body.value("gym_code").toString(), QStringLiteral("G1"));
    // The router's redirect leaves for "/loading"; the page sends nobody to "/login".
    QCoreApplication::processEvents();
    EXPECT_TRUE(p.locations.isEmpty());
}

TEST(SocialSignupScreenTest, ANameRefusedHereOrByTheBackendIsShownEachTime)
{
    SocialPage p;
    // Even a name suggested by the backend goes through the page's own rules: "ab" is one
    // character short.
    p.pendSignup(QStringLiteral("anna@example.org"), QStringLiteral("ab"));
    p.app.backend().on(
        "POST", kSocialGoogleRegister,
        Reply::json(QJsonObject{{"detail", QJsonObject{{"code", "username_taken"}}}}, 409));
    p.mount(new SocialSignupScreen(p.app.container()));
    auto* create = p.find<PrimaryButton>("createAccountButton");
    p.click(create);
    // No wait is needed, since the page refuses the name within the click and sends nothing.
    ASSERT_EQ(p.snacks.size(), 1);
    EXPECT_EQ(p.snacks[0].text, QStringLiteral("Username: minimo 3 caratteri"));
    EXPECT_TRUE(p.snacks[0].isError);
    EXPECT_TRUE(p.sent(kSocialGoogleRegister).isEmpty());

    // Typed at the end of the suggested "ab", which makes "abc", long enough to reach the backend.
    QTest::keyClicks(p.find<QLineEdit>("usernameField"), QStringLiteral("c"));
    const QString taken = QStringLiteral("Username già in uso, sceglierne un altro.");
    // The second attempt gets the very same refusal. Its message must be shown again although the
    // error text has not changed.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        p.click(create);
        // Waits for the button as well as for the answer: a click made before it has its action
        // back would be lost, and the second attempt would never be sent.
        ASSERT_TRUE(waitUntil([&] {
            return int(p.sent(kSocialGoogleRegister).size()) == attempt && p.idle() &&
                   create->hasAction() && !create->isLoading();
        }));
        // One message from the local refusal plus one for each attempt, so 2 and then 3.
        ASSERT_EQ(p.snacks.size(), 1 + attempt);
        EXPECT_EQ(p.snacks.last().text, taken);
        EXPECT_TRUE(p.snacks.last().isError);
        EXPECT_EQ(p.snacks.last().ms, 4000);
        // A taken name keeps the sign-up alive, so the user can try another one with the same
        // token.
        EXPECT_TRUE(p.auth->state().pendingSocialSignup.has_value());
    }
    EXPECT_EQ(p.sent(kSocialGoogleRegister)[0].json().toObject().value("username").toString(),
              QStringLiteral("abc"));
    EXPECT_TRUE(p.locations.isEmpty());
}

TEST(SocialSignupScreenTest, BackAndAnnullaBothDropTheSignUp)
{
    for (const char* control : {"backButton", "cancelButton"}) {
        SCOPED_TRACE(control);
        SocialPage p;
        p.pendSignup();
        p.mount(new SocialSignupScreen(p.app.container()));
        p.click(p.find<QPushButton>(control));
        // Checked straight after the click: dropping the sign-up doesn't wait for the event loop.
        EXPECT_FALSE(p.auth->state().pendingSocialSignup.has_value());
        EXPECT_EQ(p.auth->state().status, AuthStatus::unauthenticated);
        QCoreApplication::processEvents();
        // The page also leaves by itself when no sign-up is pending, so pressing the control could
        // lead to two moves; just one is allowed.
        EXPECT_EQ(p.locations, QStringList{QStringLiteral("/login")});
        EXPECT_TRUE(p.sent(kSocialGoogleRegister).isEmpty());
    }
}

TEST(SocialSignupScreenTest, WhileTheSessionLoadsCreaAccountHasNoActionAndSendsOnce)
{
    SocialPage p;
    p.pendSignup();
    // The delay holds the session in loading, so the checks that follow the clicks see the state
    // in between.
    p.app.backend().on(
        "POST", kSocialGoogleRegister,
        Reply::json(TestApp::loginAnswer("6", "anna.rossi", "tok-6")).withDelay(120));
    auto* screen = p.mount(new SocialSignupScreen(p.app.container()));
    auto* create = p.find<PrimaryButton>("createAccountButton");
    // Together with the Return key below this tries to submit several times, by mouse and by
    // keyboard; one request may result.
    QTest::mouseDClick(create, Qt::LeftButton, {}, create->rect().center());
    QTest::keyClick(p.find<QLineEdit>("gymCodeField"), Qt::Key_Return);
    EXPECT_EQ(p.auth->state().status, AuthStatus::loading);
    EXPECT_TRUE(create->isLoading());
    EXPECT_FALSE(create->isEnabled());
    // Looked up inside the screen, so it is the page's own overlay that has to be active.
    EXPECT_TRUE(screen->findChild<LoadingOverlay*>()->isLoading());
    ASSERT_TRUE(waitUntil([&] { return p.auth->state().isAuthenticated(); }));
    EXPECT_EQ(p.sent(kSocialGoogleRegister).size(), 1);
}

TEST(SocialSignupScreenTest, TheGoogleButtonOfTheRegistrationLeadsToThePageAndOnToTheSplash)
{
    // Built on the whole application instead of SocialPage, because the moves between pages must
    // come from the real router.
    TestApp app;
    auto google = std::make_shared<FakeGoogle>();
    app.container().overrideWith<GoogleSignIn>(googleSignInProvider, google);
    app.backend().on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{}));
    app.backend().on("POST", kSocialGoogle, Reply::json(signupRequired("giulia@example.org", "giulia")));
    app.backend().on("POST", kSocialGoogleRegister,
                     Reply::json(TestApp::loginAnswer("2", "giulia", "tok-2")));
    MainWindow window;
    auto* gym = new GymApp(app.container());
    window.mount(gym);
    window.show();
    // The router may not exist yet when the wait starts, hence the null check before its location
    // is read.
    ASSERT_TRUE(waitUntil(
        [&] { return gym->router() && gym->router()->location() == QLatin1String("/login"); }));
    app.container().read(appNavigatorProvider)->go(QStringLiteral("/register"));
    QStringList seen;
    // Connected after the move to "/register", so the first entry in seen is the move the Google
    // sign-in causes.
    QObject::connect(gym->router(), &Router::locationChanged, gym,
                     [&](const QString& l) { seen.append(l); });
    auto* page = window.findChild<RegisterScreen*>();
    ASSERT_NE(page, nullptr);
    auto* block = page->findChild<SocialSignInButtons*>();
    ASSERT_NE(block, nullptr);
    QTest::mouseClick(block->googleButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty(); }));
    EXPECT_EQ(seen, QStringList{QStringLiteral("/social-signup")});
    SocialSignupScreen* signup = nullptr;
    // The location can change before the new screen is in the window, so this waits for the
    // widget; the assignment inside the lambda keeps the pointer once it is found.
    ASSERT_TRUE(waitUntil([&] { return (signup = window.findChild<SocialSignupScreen*>()); }));
    EXPECT_EQ(signup->findChild<QLineEdit*>("usernameField")->text(), QStringLiteral("giulia"));
    QTest::mouseClick(signup->findChild<PrimaryButton*>("createAccountButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return seen.size() > 1; }));
    // Success also ends the pending sign-up, the condition on which the page leaves for "/login".
    // The next move must still be "/loading".
    EXPECT_EQ(seen[1], QStringLiteral("/loading"));
    EXPECT_EQ(app.backend().requestsTo("POST", kSocialGoogleRegister).size(), 1);
}
