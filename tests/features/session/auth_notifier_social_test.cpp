// The Google, one-time-link and trainer-invitation flows of the session notifier.
#include "core/platform/app_navigator.h"
#include "core/platform/hosted_db.h"
#include "core/platform/push_service.h"
#include "core/state/core_providers.h"
#include "core/store/disk_caches.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace {

using standin::Reply;
using testutil::run;
using testutil::TestApp;

// The same constants script an answer and look up the recorded requests, so a check that nothing
// was sent cannot pass merely because two spellings of a path differ.
const QString kGoogle = QStringLiteral("/api/auth/google");
const QString kGoogleRegister = QStringLiteral("/api/auth/google/register");
const QString kOneTime = QStringLiteral("/api/auth/exchange-one-time-token");
const QString kInvite = QStringLiteral("/api/auth/accept-trainer-invite");
// Expected from both Google endpoints when the 409 carries the code
// email_registered_with_password. The comparison is on UTF-8 bytes, so the accents here must stay
// exactly as the notifier writes them.
const char* kEmailRegistered = "Questa email è già registrata. Accedi con la password, poi collega "
                               "Google/Apple dalle impostazioni.";

std::string text(const std::optional<QString>& v)
{
    return v ? v->toStdString() : std::string("<none>");
}

std::string statusText(const AuthNotifier& n)
{
    return authStatusText(n.state().status).toStdString();
}

// Counts registrations without calling the base class, so a test can tell whether a flow reached
// push at all.
class CountingPush : public PushService {
public:
    int inits = 0;
    QCoro::Task<> init() override
    {
        ++inits;
        co_return;
    }
};

// The pointer is taken by value so that the coroutine frame owns a share of the counter, whatever
// happens to the lambda that started it.
QCoro::Task<> countWipe(std::shared_ptr<int> wipes)
{
    ++*wipes;
    co_return;
}

// Members are destroyed in reverse order, so the notifier pointer goes first and the app with its
// container last. Keep app as the first member.
struct Session {
    TestApp app;
    std::shared_ptr<CountingPush> push = std::make_shared<CountingPush>();
    std::shared_ptr<int> wipes = std::make_shared<int>(0);
    std::shared_ptr<AuthNotifier> notifier;

    // The push override and the wiper are in place before authProvider is first read, because that
    // read creates the notifier and starts its restore. Waiting for the restore keeps its outcome
    // from landing in the middle of a sign-in. EXPECT is used because gtest's ASSERT macros cannot
    // return from a constructor.
    Session()
    {
        app.container().overrideWith<PushService>(pushServiceProvider, push);
        // The lambda is a plain function that hands its captured pointer to the coroutine; it is
        // not a coroutine itself, so no suspended frame depends on the lambda's captures.
        app.container()
            .read(diskCachesProvider)
            ->registerWiper(QStringLiteral("counter"), [w = wipes] { return countWipe(w); });
        notifier = app.container().read(authProvider);
        EXPECT_TRUE(testutil::waitUntil([&] { return notifier->restoreFinished(); }));
    }

    // A later call for the same path takes the place of the earlier answer, which lets one session
    // go through several failures and then a success.
    void on(const QString& path, const Reply& reply)
    {
        app.backend().on(QStringLiteral("POST"), path, reply);
    }
    QList<standin::RecordedRequest> sent(const QString& path)
    {
        return app.backend().requestsTo(QStringLiteral("POST"), path);
    }
    // Reads the stored token rather than the notifier's state, so the tests notice when the two
    // disagree.
    std::optional<QString> token() { return run(app.secrets()->read(QStringLiteral("jwt_token"))); }
    QString realtimeToken() { return app.container().read(hostedDbProvider)->realtimeToken(); }
    std::shared_ptr<AppNavigator> navigator() { return app.container().read(appNavigatorProvider); }
};

// The token derives from the id: "G" gives "tok-G", and after a sign-in the realtime layer is
// expected to hold "rt-tok-G".
Reply answerFor(const char* id, const char* name)
{
    const QString i = QString::fromLatin1(id);
    return Reply::json(
        TestApp::loginAnswer(i, QString::fromLatin1(name), QStringLiteral("tok-") + i));
}

// Nests the code as {"detail":{"code":"username_taken"}} with status 409. The detail is an object
// here, not display text, so the notifier has to map the code to a message.
Reply conflict(const char* code)
{
    return Reply::json(
        QJsonObject{{QStringLiteral("detail"),
                     QJsonObject{{QStringLiteral("code"), QString::fromLatin1(code)}}}},
        409);
}

// An answer that carries no session. loginWithGoogle must turn it into pendingSocialSignup,
// joining the e-mail and suggested name with the id token it was called with.
QJsonObject signupNeeded()
{
    return {{QStringLiteral("requires_registration"), true},
            {QStringLiteral("email"), QStringLiteral("gio@example.org")},
            {QStringLiteral("suggested_username"), QStringLiteral("gio")}};
}

// Walks one session from the sign-up request through three refused completions to an accepted one.
// The pending sign-up must outlive each refusal, since it holds the id token that the next attempt
// sends again.
TEST(AuthNotifierGoogle, PendingSignupSurvivesFailedCompletionsUntilItSucceeds)
{
    Session s;
    AuthNotifier& n = *s.notifier;
    s.on(kGoogle, Reply::json(signupNeeded()));

    run(n.loginWithGoogle(QStringLiteral("id-tok")));

    EXPECT_EQ(statusText(n), "AuthStatus.unauthenticated");
    // Needing a registration is not a failure, so no message may appear yet.
    EXPECT_FALSE(n.state().error.has_value());
    ASSERT_TRUE(n.state().pendingSocialSignup.has_value());
    // A copy, not a reference: the state is replaced during the attempts below, and each result is
    // compared with what was pending at the start.
    const SocialSignupRequired pending = *n.state().pendingSocialSignup;
    EXPECT_EQ(pending.idToken.toStdString(), "id-tok");
    EXPECT_EQ(text(pending.email), "gio@example.org");
    EXPECT_EQ(pending.suggestedUsername.toStdString(), "gio");
    EXPECT_EQ(text(s.token()), "<none>");
    EXPECT_EQ(s.push->inits, 0);

    struct Case {
        const char* name;
        Reply reply;
        const char* message;
    };
    // The two 409 rows differ only in their code, so they show that the message follows the code
    // and not the status.
    const std::vector<Case> failures = {
        {"username taken", conflict("username_taken"), "Username già in uso, sceglierne un altro."},
        {"e-mail has a password", conflict("email_registered_with_password"), kEmailRegistered},
        {"server error", Reply::json(QJsonObject{}, 500), "Errore del server. Riprova più tardi."},
    };
    // The cases share one session on purpose; a fresh one for each would not show that the pending
    // sign-up survives.
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        s.on(kGoogleRegister, c.reply);
        run(n.completeSocialSignup(QStringLiteral("GYM1"), QStringLiteral("client"),
                                   QStringLiteral("gio")));
        EXPECT_EQ(statusText(n), "AuthStatus.unauthenticated");
        EXPECT_EQ(text(n.state().error), c.message);
        EXPECT_EQ(n.state().pendingSocialSignup, pending);
        // The body is compared as text, so key order counts as well as the values. The id token
        // comes from the pending sign-up, as completeSocialSignup is not given one.
        EXPECT_EQ(s.sent(kGoogleRegister).last().body.toStdString(),
                  R"({"id_token":"id-tok","username":"gio","role":"client","gym_code":"GYM1"})");
    }

    s.on(kGoogleRegister, answerFor("G", "gio2"));
    // Without a gym code the gym_code key must be left out of the body altogether, not sent as
    // null. The changed name "gio2" shows that the caller's choice is sent, not the suggested
    // "gio".
    run(n.completeSocialSignup(std::nullopt, QStringLiteral("client"), QStringLiteral("gio2")));

    EXPECT_EQ(statusText(n), "AuthStatus.authenticated");
    EXPECT_FALSE(n.state().pendingSocialSignup.has_value());
    EXPECT_FALSE(n.state().error.has_value());
    EXPECT_EQ(s.sent(kGoogleRegister).last().body.toStdString(),
              R"({"id_token":"id-tok","username":"gio2","role":"client"})");
    EXPECT_EQ(text(s.token()), "tok-G");
    EXPECT_EQ(s.realtimeToken().toStdString(), "rt-tok-G");
    // Both counters cover the whole session, so 1 also proves that the three refused attempts
    // neither registered push nor wiped the caches.
    EXPECT_EQ(s.push->inits, 1);
    EXPECT_EQ(*s.wipes, 1);
}

// A Google account that is already known signs in at once, without a pending sign-up. Failures
// must leave no token, no push registration and untouched caches.
TEST(AuthNotifierGoogle, DirectSignInAndItsFailures)
{
    struct Case {
        const char* name;
        Reply reply;
        const char* error; // nullptr: signed in
    };
    // The 401 row expects the same wording as a password sign-in. The last row is a JSON list
    // instead of an object, which must end in the general message rather than an exception.
    const std::vector<Case> cases = {
        {"signed in", answerFor("G", "gio"), nullptr},
        {"e-mail has a password", conflict("email_registered_with_password"), kEmailRegistered},
        {"401", Reply::json(QJsonObject{}, 401), "Username o password non validi"},
        {"answer not a map", Reply::json(QJsonArray{}), "Errore durante il login"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new session for each case starts the counters at zero and leaves no token behind from
        // the row before.
        Session s;
        AuthNotifier& n = *s.notifier;
        s.on(kGoogle, c.reply);

        run(n.loginWithGoogle(QStringLiteral("id-tok")));

        EXPECT_FALSE(n.state().pendingSocialSignup.has_value());
        if (!c.error) {
            EXPECT_EQ(statusText(n), "AuthStatus.authenticated");
            EXPECT_EQ(text(s.token()), "tok-G");
            EXPECT_EQ(s.push->inits, 1);
            EXPECT_EQ(*s.wipes, 1);
        } else {
            EXPECT_EQ(statusText(n), "AuthStatus.unauthenticated");
            EXPECT_EQ(text(n.state().error), c.error);
            EXPECT_EQ(text(s.token()), "<none>");
            EXPECT_EQ(s.push->inits, 0);
            EXPECT_EQ(*s.wipes, 0);
        }
    }
}

// Completion needs a pending sign-up. Whether it was cancelled or never began, the notifier must
// report an expired registration without contacting the backend.
TEST(AuthNotifierGoogle, CompletingWithoutPendingSignupSendsNothing)
{
    for (const bool cancelled : {true, false}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "never started");
        Session s;
        AuthNotifier& n = *s.notifier;
        s.on(kGoogle, Reply::json(signupNeeded()));
        // Scripted to succeed, so a request sent by mistake would sign the user in and fail the
        // checks below instead of passing as just another error.
        s.on(kGoogleRegister, answerFor("G", "gio"));
        if (cancelled) {
            run(n.loginWithGoogle(QStringLiteral("id-tok")));
            ASSERT_TRUE(n.state().pendingSocialSignup.has_value());
            n.cancelSocialSignup();
            EXPECT_EQ(statusText(n), "AuthStatus.unauthenticated");
            EXPECT_FALSE(n.state().pendingSocialSignup.has_value());
            // Cancelling is the user's own choice and leaves no message; the error expected
            // further down comes from the later completion.
            EXPECT_FALSE(n.state().error.has_value());
        }

        run(n.completeSocialSignup(QStringLiteral("GYM1"), QStringLiteral("client"),
                                   QStringLiteral("gio")));

        EXPECT_EQ(statusText(n), "AuthStatus.unauthenticated");
        EXPECT_EQ(text(n.state().error), "Sessione di registrazione scaduta. Riprova.");
        EXPECT_TRUE(s.sent(kGoogleRegister).isEmpty());
    }
}

// The verified flag selects the fallback message, and a non-empty text detail from the backend
// takes precedence over it. Any other outcome in the table, from an object as detail to a refused
// connection, uses the fallback.
TEST(AuthNotifierOneTimeLink, FailureMessages)
{
    const char* verifyExpired = "Link di verifica scaduto. Accedi manualmente per continuare.";
    const char* loginExpired = "Link di accesso scaduto. Accedi con la nuova password.";
    // Takes any JSON value, so the table can pass a text, an empty text or an object as the
    // detail.
    auto detail = [](const QJsonValue& d) {
        return Reply::json(QJsonObject{{QStringLiteral("detail"), d}}, 400);
    };
    struct Case {
        const char* name;
        bool verified;
        std::optional<Reply> reply; // none: connection refused
        const char* message;
    };
    const std::vector<Case> cases = {
        {"verify link, no detail", true, Reply::json(QJsonObject{}, 400), verifyExpired},
        {"login link, no detail", false, Reply::json(QJsonObject{}, 400), loginExpired},
        {"detail wins", true, detail(QStringLiteral("Link già usato")), "Link già usato"},
        {"empty detail", false, detail(QString()), loginExpired},
        {"detail not text", true,
         detail(QJsonObject{{QStringLiteral("code"), QStringLiteral("x")}}), verifyExpired},
        {"refused", false, std::nullopt, loginExpired},
        {"answer not a map", true, Reply::json(QJsonArray{}), verifyExpired},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        AuthNotifier& n = *s.notifier;
        // Connections are refused only now, after the Session constructor has already waited for
        // the restore.
        if (c.reply)
            s.on(kOneTime, *c.reply);
        else
            s.app.backend().refuseConnections();

        run(n.loginWithOneTimeToken(QStringLiteral("ott-1"), c.verified));

        EXPECT_EQ(statusText(n), "AuthStatus.unauthenticated");
        EXPECT_EQ(text(n.state().error), c.message);
        EXPECT_EQ(text(s.token()), "<none>");
        // Gives a queued snack the chance to arrive; without this the emptiness check could pass
        // too early.
        QCoreApplication::processEvents();
        EXPECT_TRUE(s.navigator()->lastSnack().isEmpty());
        // A refused connection leaves no recorded request, so the body can be checked only where
        // an answer was scripted.
        if (c.reply) {
            ASSERT_EQ(s.sent(kOneTime).size(), 1);
            EXPECT_EQ(s.sent(kOneTime)[0].body.toStdString(), R"({"token":"ott-1"})");
        }
    }
}

// Both kinds of link sign in alike and register push; only the verified one also shows a snack.
TEST(AuthNotifierOneTimeLink, VerifiedSignInTellsTheUser)
{
    for (const bool verified : {true, false}) {
        SCOPED_TRACE(verified ? "verified" : "plain");
        Session s;
        AuthNotifier& n = *s.notifier;
        s.on(kOneTime, answerFor("O", "olga"));

        run(n.loginWithOneTimeToken(QStringLiteral("ott-1"), verified));

        EXPECT_EQ(statusText(n), "AuthStatus.authenticated");
        EXPECT_EQ(text(s.token()), "tok-O");
        EXPECT_EQ(s.push->inits, 1);
        auto nav = s.navigator();
        if (verified) {
            // The snack may come after the sign-in task has ended, so it is waited for rather than
            // read at once.
            EXPECT_TRUE(testutil::waitUntil([&] { return !nav->lastSnack().isEmpty(); }));
            EXPECT_EQ(nav->lastSnack().toStdString(), "Email verificata!");
        } else {
            // There is no event to wait for when nothing should happen, so two rounds of the event
            // loop give a wrongly queued snack time to show.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            EXPECT_TRUE(nav->lastSnack().isEmpty());
        }
    }
}

// acceptTrainerInvite reports success through its return value as well as the state, and the two
// must agree in each case.
TEST(AuthNotifierTrainerInvite, SignsInAuthorisesRealtimeOrExplains)
{
    struct Case {
        const char* name;
        Reply reply;
        const char* error; // nullptr: signed in
    };
    // A text detail is shown as it stands, while a 400 without one falls back to "Dati non
    // validi". An answer of the wrong shape gets the registration wording, not the sign-in
    // wording.
    const std::vector<Case> cases = {
        {"accepted", answerFor("T", "tina"), nullptr},
        {"bad code",
         Reply::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("Codice non valido")}},
                     400),
         "Codice non valido"},
        {"400 without detail", Reply::json(QJsonObject{}, 400), "Dati non validi"},
        {"answer not a map", Reply::json(QJsonArray{}), "Errore durante la registrazione"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        AuthNotifier& n = *s.notifier;
        s.on(kInvite, c.reply);

        const bool ok = run(n.acceptTrainerInvite(QStringLiteral("INV"), QStringLiteral("t@x.it"),
                                                  QStringLiteral("pw"), QStringLiteral("tina")));

        EXPECT_EQ(ok, c.error == nullptr);
        EXPECT_EQ(text(n.state().error), c.error ? c.error : "<none>");
        EXPECT_EQ(statusText(n),
                  c.error ? "AuthStatus.unauthenticated" : "AuthStatus.authenticated");
        // The realtime layer must be authorised with the new session, and must hold no token after
        // a refusal.
        EXPECT_EQ(s.realtimeToken().toStdString(), c.error ? "" : "rt-tok-T");
        EXPECT_EQ(text(s.token()), c.error ? "<none>" : "tok-T");
        // The invitation flow leaves push registration to the next start.
        EXPECT_EQ(s.push->inits, 0);
    }
}

} // namespace

// With a user already signed in, a refused link must not touch that session. 401 is tried beside
// 400 because it is the status that otherwise ends a session.
TEST(AuthNotifierOneTimeLink, ARefusedLinkKeepsTheSessionSignedIn)
{
    for (const int status : {400, 401}) {
        SCOPED_TRACE(status);
        Session s;
        AuthNotifier& n = *s.notifier;
        s.on(QStringLiteral("/api/auth/login"),
             Reply::json(TestApp::loginAnswer(QStringLiteral("A"), QStringLiteral("ada"),
                                              QStringLiteral("tok-A"))));
        run(n.login(QStringLiteral("ada"), QStringLiteral("pw")));
        ASSERT_EQ(statusText(n), "AuthStatus.authenticated");
        s.on(kOneTime, Reply::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("Link già usato")}},
                                   status));
        std::vector<AuthStatus> seen;
        // Connected after the password sign-in, so the list holds only changes made by the link
        // attempt. Checking the final status alone would miss a brief sign-out on the way.
        QObject::connect(&n, &AuthNotifier::stateChanged, &n,
                         [&seen](const AuthState& st) { seen.push_back(st.status); });

        run(n.loginWithOneTimeToken(QStringLiteral("ott-1"), false));

        // Never signed out on the way: ada stays, with her stored token; the refusal is a snack.
        EXPECT_TRUE(seen.empty());
        EXPECT_EQ(statusText(n), "AuthStatus.authenticated");
        EXPECT_EQ(n.state().user->id.toStdString(), "A");
        EXPECT_EQ(text(s.token()), "tok-A");
        ASSERT_EQ(s.sent(kOneTime).size(), 1);
        // The link request must go out without ada's token; a 401 to it then says nothing about
        // her session.
        EXPECT_TRUE(s.sent(kOneTime)[0].header(QStringLiteral("authorization")).isEmpty());
        EXPECT_TRUE(testutil::waitUntil([&] { return s.navigator()->lastSnack() == QStringLiteral("Link già usato"); }));
    }
}
