// The session notifier: start-up restore, sign-in failures, cache ownership, sign-out, 401.
#include "core/models/auth_state.h"
#include "core/net/api_client.h"
#include "core/net/storage_service.h"
#include "core/platform/app_navigator.h"
#include "core/platform/clock.h"
#include "core/platform/hosted_db.h"
#include "core/platform/push_service.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/state/startup_gate.h"
#include "core/store/disk_caches.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "support/log_capture.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QCoroTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWidget>
#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <functional>

namespace {

using standin::Reply;
using testutil::run;
using testutil::TestApp;
using testutil::waitUntil;

// Keeps an absent value distinct from an empty one in comparisons and failure output.
std::string notifierText(const std::optional<QString>& v)
{
    return v ? v->toStdString() : std::string("<none>");
}

std::string statusText(AuthStatus s)
{
    return authStatusText(s).toStdString();
}

// Suspends once before throwing, so the error reaches the caller through the awaited task and not
// from the call that created it.
QCoro::Task<> failLater()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    throw std::runtime_error("push service gone");
}

// Counts push registrations; unregistration can be made to fail.
class NotifierPush : public PushService {
public:
    // The two failing modes take different routes: atOnce throws before any task exists, later
    // throws from a task already handed back. Code that guards only the co_await would miss the
    // first.
    enum class Failure { none, atOnce, later };
    Failure failure = Failure::none;
    int inits = 0;
    int unregisters = 0;

    QCoro::Task<> init() override
    {
        ++inits;
        co_return;
    }
    // Deliberately not a coroutine. In a coroutine the throw would be stored in the returned task,
    // and atOnce would no longer differ from later. The counter goes up first, so failed attempts
    // are counted too.
    QCoro::Task<> unregister() override
    {
        ++unregisters;
        if (failure == Failure::atOnce)
            throw std::runtime_error("push service gone");
        if (failure == Failure::later)
            return failLater();
        return PushService::unregister();
    }
};

// Holds its own share of the counter for as long as the coroutine frame lives.
QCoro::Task<> notifierCountWipe(std::shared_ptr<int> wipes)
{
    ++*wipes;
    co_return;
}

// One app with a counting push layer and a counting disk-cache wiper.
struct NotifierSession {
    TestApp app;
    std::shared_ptr<NotifierPush> push = std::make_shared<NotifierPush>();
    std::shared_ptr<int> wipes = std::make_shared<int>(0);

    // Does not create the notifier. Tests can therefore store a session, set flags or override
    // further providers first, and call start() when the restore should run.
    explicit NotifierSession(ApiTimeouts timeouts = TestApp::fastTimeouts())
        : app(timeouts)
    {
        app.container().overrideWith<PushService>(pushServiceProvider, push);
        app.container()
            .read(diskCachesProvider)
            ->registerWiper(QStringLiteral("counter"), [w = wipes] { return notifierCountWipe(w); });
    }

    std::shared_ptr<StorageService> storage()
    {
        return app.container().read(storageServiceProvider);
    }
    // Reads the secret store directly, so checks see what would be there at the next start and not
    // what the notifier remembers.
    std::optional<QString> secret(const char* key)
    {
        return run(app.secrets()->read(QString::fromLatin1(key)));
    }
    QString realtimeToken() { return app.container().read(hostedDbProvider)->realtimeToken(); }

    // Creates the notifier (which starts the restore) and waits for the restore to end.
    AuthNotifier& start()
    {
        // The local pointer ends with this method; the reference handed back relies on the
        // container keeping the notifier, so it must not be used after the session object is gone.
        auto n = app.container().read(authProvider);
        EXPECT_TRUE(waitUntil([&] { return n->restoreFinished(); }));
        return *n;
    }

    // A stored session of user "A" that the backend accepts.
    AuthNotifier& startSignedInAs(const QString& id, const QString& username)
    {
        // The id determines the token, so "A" gives "tok-A", the value that later header and
        // storage checks expect.
        const QString token = QStringLiteral("tok-") + id;
        app.storeSession(token, TestApp::storedUser(id, username, token));
        // The restore checks a stored token with this request, so the answer must be scripted
        // before start().
        app.backend().on(QStringLiteral("GET"), QStringLiteral("/api/notifications/unread-count"),
                         Reply::json(QJsonObject{{QStringLiteral("count"), 0}}));
        AuthNotifier& n = start();
        EXPECT_EQ(statusText(n.state().status), "AuthStatus.authenticated");
        return n;
    }

    // Replaces the earlier answer for the login path, so one test can sign in different users or
    // fail in between.
    void answerLogin(const Reply& reply)
    {
        app.backend().on(QStringLiteral("POST"), QStringLiteral("/api/auth/login"), reply);
    }
};

// The request with which a restore tests the stored token; counting it shows whether the backend
// was asked and how often.
const QString kProbe = QStringLiteral("/api/notifications/unread-count");

// Gives the stored record as raw text, which lets the restore table mix valid records with damaged
// ones.
QString compact(const QJsonObject& o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// How the backend behaves towards the probe; refused means that no connection is made, slow that
// the answer comes after the read limit.
enum class Probe { ok, unauthorized, refused, serverError, slow };

// Only a 401 proves the stored token invalid. Refusals, server errors and timeouts must keep the
// user signed in, while an incomplete or unreadable record is cleared without asking the backend.
TEST(AuthNotifierRestore, OutcomeOfEveryStoredSessionAndProbeAnswer)
{
    const QString validUser = compact(
        TestApp::storedUser(QStringLiteral("A"), QStringLiteral("anna"), QStringLiteral("tok-a")));
    // Valid JSON that lacks one required field, so this row tests the record's content and not its
    // parsing.
    QJsonObject noRole =
        TestApp::storedUser(QStringLiteral("A"), QStringLiteral("anna"), QStringLiteral("tok-a"));
    noRole.remove(QStringLiteral("role"));

    struct Case {
        const char* name;
        bool token;
        std::optional<QString> userText; // the raw stored user record
        bool biometric;
        Probe probe;
        AuthStatus status;
        int probes; // probe requests the backend received
        bool kept;  // token and user still stored afterwards
        bool pushAndRealtime;
    };
    using S = AuthStatus;
    // Rows with 0 probes are either decided from storage alone or have their connections refused
    // before a request is recorded. The biometric lock keeps the secrets but starts neither push
    // nor realtime; with no user record the lock does not apply and the token is cleared.
    const std::vector<Case> cases = {
        {"no token", false, {}, false, Probe::ok, S::unauthenticated, 0, false, false},
        {"probe 200", true, validUser, false, Probe::ok, S::authenticated, 1, true, true},
        {"probe 401", true, validUser, false, Probe::unauthorized, S::unauthenticated, 1, false,
         false},
        // Offline start: the stored session is kept (the GET is retried once, both refused).
        {"probe refused", true, validUser, false, Probe::refused, S::authenticated, 0, true, true},
        {"probe 500", true, validUser, false, Probe::serverError, S::authenticated, 1, true, true},
        {"probe past the read limit", true, validUser, false, Probe::slow, S::authenticated, 2,
         true, true},
        {"token without user", true, {}, false, Probe::ok, S::unauthenticated, 0, false, false},
        {"user record not JSON", true, QStringLiteral("{\"id\":"), false, Probe::ok,
         S::unauthenticated, 0, false, false},
        {"user record without role", true, compact(noRole), false, Probe::ok, S::unauthenticated, 0,
         false, false},
        {"biometric lock", true, validUser, true, Probe::ok, S::locked, 0, true, false},
        {"biometric lock, no user", true, {}, true, Probe::ok, S::unauthenticated, 0, false, false},
    };

    // With a read limit of 150 ms and a retry after 20 ms, both attempts are over by about 320 ms,
    // before the slow answer due at 400 ms. That gives the 2 probes expected in the slow row.
    ApiTimeouts timeouts = TestApp::fastTimeouts();
    timeouts.receiveGetMs = 150;
    timeouts.retryDelayMs = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotifierSession s(timeouts);
        // Token and user are written one by one, so that a row can leave out either of them.
        if (c.token)
            run(s.app.secrets()->write(QStringLiteral("jwt_token"), QStringLiteral("tok-a")));
        if (c.userText)
            run(s.app.secrets()->write(QStringLiteral("user_data"), *c.userText));
        // Must be set before start(), because the restore decides between locked and
        // authenticated.
        if (c.biometric)
            s.storage()->setBiometricEnabled(true);
        auto& backend = s.app.backend();
        const QJsonObject count{{QStringLiteral("count"), 2}};
        switch (c.probe) {
        case Probe::ok:
            backend.on(QStringLiteral("GET"), kProbe, Reply::json(count));
            break;
        case Probe::unauthorized:
            backend.on(
                QStringLiteral("GET"), kProbe,
                Reply::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("expired")}},
                            401));
            break;
        case Probe::refused:
            backend.refuseConnections();
            break;
        case Probe::serverError:
            backend.on(QStringLiteral("GET"), kProbe, Reply::json(QJsonObject{}, 500));
            break;
        case Probe::slow:
            backend.on(QStringLiteral("GET"), kProbe, Reply::json(count).withDelay(400));
            break;
        }

        const AuthNotifier& n = s.start();

        EXPECT_EQ(statusText(n.state().status), statusText(c.status));
        // A locked session still knows its user; only the signed-out outcomes drop it.
        const bool withUser = c.status == S::authenticated || c.status == S::locked;
        EXPECT_EQ(n.state().user.has_value(), withUser);
        // The second test avoids reading an empty optional when the expectation above has failed
        // but the test goes on.
        if (withUser && n.state().user) {
            EXPECT_EQ(n.state().user->id.toStdString(), "A");
            EXPECT_EQ(n.state().user->username.toStdString(), "anna");
        }
        // A failed restore is silent: even the 401 row shows no message to a user who has not
        // tried anything yet.
        EXPECT_FALSE(n.state().error.has_value());
        const auto probes = backend.requestsTo(QStringLiteral("GET"), kProbe);
        EXPECT_EQ(probes.size(), c.probes);
        // Covers the retried request too, which must carry the same token as the first.
        for (const auto& r : probes)
            EXPECT_EQ(r.header(QStringLiteral("Authorization")).toStdString(), "Bearer tok-a");
        // Token and user record are kept or removed together; one without the other would be the
        // half session that the table expects to be cleared.
        EXPECT_EQ(notifierText(s.secret("jwt_token")), c.kept ? "tok-a" : "<none>");
        EXPECT_EQ(s.secret("user_data").has_value(), c.kept);
        EXPECT_EQ(s.push->inits, c.pushAndRealtime ? 1 : 0);
        EXPECT_EQ(s.realtimeToken().toStdString(), c.pushAndRealtime ? "rt-tok-a" : "");
        // A restore never wipes the disk caches.
        EXPECT_EQ(*s.wipes, 0);
    }
}

// Counts the reads that reach the stored secrets.
class CountingSecrets : public SecretStore {
public:
    // Wraps the app's own store and passes each call on, so the restore works on real data while
    // reads are counted. Writes and removals go through uncounted.
    explicit CountingSecrets(std::shared_ptr<SecretStore> inner) : m_inner(std::move(inner)) {}
    int reads = 0;
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        ++reads;
        return m_inner->read(key);
    }
    QCoro::Task<> write(QString key, QString value) override { return m_inner->write(key, value); }
    QCoro::Task<> remove(QString key) override { return m_inner->remove(key); }

private:
    std::shared_ptr<SecretStore> m_inner;
};

// The gate is process-wide; this suite runs in a process of its own and releases it.
TEST(AuthNotifierRestoreGate, StoredSessionIsReadOnlyOnceTheFirstPageHasPainted)
{
    NotifierSession s;
    // The override must come before the first read of authProvider, otherwise the restore could
    // already be using the uncounted store.
    auto secrets = std::make_shared<CountingSecrets>(s.app.secrets());
    s.app.container().overrideWith<SecretStore>(secretStoreProvider, secrets);
    s.app.storeSession(QStringLiteral("tok-A"),
                       TestApp::storedUser(QStringLiteral("A"), QStringLiteral("anna"),
                                           QStringLiteral("tok-A")));
    s.app.backend().on(QStringLiteral("GET"), kProbe,
                       Reply::json(QJsonObject{{QStringLiteral("count"), 0}}));

    StartupGate::arm(60000);
    QWidget page;
    page.resize(200, 100);
    // Given while the page is still hidden, so the gate stays closed until show() leads to a
    // paint.
    StartupGate::releaseAfterPaintOf(&page);
    // Put-off work given before the notifier: the restore still goes ahead of it.
    int readsBeforeOther = -1;
    // The callback notes how many reads had happened when it ran. Starting from -1, a result of at
    // least 1 proves both that it ran and that the restore had begun reading before it, although
    // it was queued first.
    StartupGate::run(nullptr, [&] { readsBeforeOther = secrets->reads; });
    auto n = s.app.container().read(authProvider);
    // Before the page is on screen: loading (the page's veil), nothing read yet.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(statusText(n->state().status), "AuthStatus.loading");
    EXPECT_EQ(secrets->reads, 0);
    EXPECT_FALSE(n->restoreFinished());

    page.show();
    // ASSERT stops the test here, since the remaining checks make sense only after a finished
    // restore.
    ASSERT_TRUE(waitUntil([&] { return n->restoreFinished(); }, 10000));
    EXPECT_FALSE(StartupGate::isWaiting());
    EXPECT_GE(secrets->reads, 2); // token and user
    EXPECT_GE(readsBeforeOther, 1);
    EXPECT_EQ(statusText(n->state().status), "AuthStatus.authenticated");
    ASSERT_TRUE(n->state().user.has_value());
    EXPECT_EQ(n->state().user->id.toStdString(), "A");
}

// A restore of the caches' own user writes nothing: before, each start rewrote and synced the
// settings file (a new file renamed over it) on the window's thread just before the home's frame.
TEST(AuthNotifierRestore, SameUserAgainLeavesTheSettingsFileAsItWas)
{
    NotifierSession s;
    s.storage()->setCacheOwnerId(QStringLiteral("A"));
    QSettings& prefs = s.app.settings().prefs();
    // Writes the owner to disk now, so the file exists for stat and no change from the setup is
    // left to be written later.
    prefs.sync();
    const QString file = prefs.fileName();
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);

    s.startSignedInAs(QStringLiteral("A"), QStringLiteral("anna"));
    // Forces out anything the restore changed. Without it a pending write would go unnoticed and
    // the inode would match for the wrong reason.
    prefs.sync();
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &after), 0);
    // The inode serves as the test for a rewrite: a new file renamed over the old one brings a
    // different number, even if its content is identical.
    EXPECT_EQ(after.st_ino, before.st_ino) << "the settings file was written again";
    EXPECT_EQ(s.storage()->cacheOwnerId(), QStringLiteral("A"));

    // Another user's session still takes the caches over, on disk.
    NotifierSession other;
    // The counterpart to the check above: with "B" as owner, a restore of "A" has to write. It
    // keeps the first half from passing simply because a restore never records the owner.
    other.storage()->setCacheOwnerId(QStringLiteral("B"));
    other.startSignedInAs(QStringLiteral("A"), QStringLiteral("anna"));
    // The pending change is flushed before the file is opened again by name through a separate
    // QSettings.
    other.app.settings().prefs().sync();
    EXPECT_EQ(QSettings(other.app.settings().prefs().fileName(), QSettings::IniFormat)
                  .value(QStringLiteral("cache_owner_id"))
                  .toString(),
              QStringLiteral("A"));
}

enum class Flow { login, registration };

// Checks how status, body and flow together decide the message. Each failure must also leave no
// user, token, wipe or push registration, and the log must name the flow without giving away the
// password.
TEST(AuthNotifierSignIn, FailureMessages)
{
    auto detail = [](const char* d) {
        return QJsonObject{{QStringLiteral("detail"), QString::fromUtf8(d)}};
    };
    struct Case {
        const char* name;
        Flow flow;
        // An empty optional selects a refused connection, which has no status or body to script.
        std::optional<Reply> reply; // none: the connection is refused
        const char* message;
    };
    // A complete, valid login answer. Sent too late or wrapped in a list it must still fail, which
    // shows that timing and outer shape are what count there.
    const QJsonObject late =
        TestApp::loginAnswer(QStringLiteral("1"), QStringLiteral("anna"), QStringLiteral("tok-1"));
    // For a 400 the detail's wording matters. A registration looks for "already" in any letter
    // case, and before the password rule: "Password already used" gives the already-registered
    // message. At login "Password too short" gives the password message, and other text is shown
    // as it is. Details that are not text count as absent, and a list body is not searched. For
    // 403, 422 and 5xx the status alone decides, even where a detail is present.
    const std::vector<Case> cases = {
        {"401", Flow::login, Reply::json(detail("Incorrect"), 401),
         "Username o password non validi"},
        {"refused", Flow::login, std::nullopt,
         "Impossibile connettersi al server. Verifica la connessione."},
        {"past the receive limit", Flow::login, Reply::json(late).withDelay(700),
         "Il server non risponde. Riprova."},
        {"400 without detail", Flow::login, Reply::json(QJsonObject{}, 400),
         "Credenziali non valide"},
        {"400, body a list", Flow::login, Reply::json(QJsonArray{QStringLiteral("already")}, 400),
         "Credenziali non valide"},
        {"400 password", Flow::login, Reply::json(detail("Password too short"), 400),
         "La password non soddisfa i requisiti"},
        {"400 other detail", Flow::login, Reply::json(detail("Utente disattivato"), 400),
         "Utente disattivato"},
        {"403", Flow::login, Reply::json(detail("pending"), 403),
         "Account in attesa di approvazione"},
        {"422", Flow::login, Reply::json(detail("missing"), 422), "Dati mancanti o non validi"},
        {"500", Flow::login, Reply::json(QJsonObject{}, 500),
         "Errore del server. Riprova più tardi."},
        {"503", Flow::login, Reply::json(detail("maintenance"), 503),
         "Errore del server. Riprova più tardi."},
        {"418 with detail", Flow::login, Reply::json(detail("Teiera"), 418), "Teiera"},
        {"418 without detail", Flow::login, Reply::json(QJsonObject{}, 418),
         "Errore di connessione"},
        {"418 with a structured detail", Flow::login,
         Reply::json(QJsonObject{{QStringLiteral("detail"), QJsonObject{{QStringLiteral("code"), 1}}}}, 418),
         "Errore di connessione"},
        {"400 with a structured detail", Flow::login,
         Reply::json(QJsonObject{{QStringLiteral("detail"), QJsonArray{1}}}, 400),
         "Credenziali non valide"},
        {"200 with a list", Flow::login, Reply::json(QJsonArray{late}), "Errore durante il login"},
        {"registration 400 already", Flow::registration,
         Reply::json(detail("User ALREADY exists"), 400), "Username o email già registrati"},
        {"registration 400 already beats password", Flow::registration,
         Reply::json(detail("Password already used"), 400), "Username o email già registrati"},
        {"registration 400 without detail", Flow::registration, Reply::json(QJsonObject{}, 400),
         "Dati non validi"},
        {"registration 200 with text", Flow::registration, Reply::jsonText("\"ok\"", 200),
         "Errore durante la registrazione"},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotifierSession s;
        AuthNotifier& n = s.start();
        const QString path = c.flow == Flow::login ? QStringLiteral("/api/auth/login")
                                                   : QStringLiteral("/api/auth/register");
        // Set up after start(), so the refusal hits the sign-in and not the restore.
        if (c.reply)
            s.app.backend().on(QStringLiteral("POST"), path, *c.reply);
        else
            s.app.backend().refuseConnections();
        // A registration answered "ok" signs in next: that sign-in answers a list.
        if (c.flow == Flow::registration)
            s.answerLogin(Reply::json(QJsonArray{}));

        // Capturing begins just before the call, so log lines from the restore cannot satisfy the
        // check for an error line.
        testutil::LogCapture logs;
        // Only registerAccount returns a result; for the login rows this stays false and the check
        // below holds trivially.
        bool answer = false;
        if (c.flow == Flow::login) {
            run(n.login(QStringLiteral("anna"), QStringLiteral("S3greta!")));
        } else {
            RegistrationData data{QStringLiteral("anna"),
                                  QStringLiteral("S3greta!"),
                                  QStringLiteral("client"),
                                  QStringLiteral("2000-01-02"),
                                  true,
                                  QStringLiteral("anna@example.org"),
                                  std::nullopt};
            answer = run(n.registerAccount(data));
        }

        EXPECT_FALSE(answer);
        EXPECT_EQ(statusText(n.state().status), "AuthStatus.unauthenticated");
        EXPECT_EQ(notifierText(n.state().error), c.message);
        EXPECT_FALSE(n.state().user.has_value());
        EXPECT_EQ(notifierText(s.secret("jwt_token")), "<none>");
        EXPECT_EQ(*s.wipes, 0);
        EXPECT_EQ(s.push->inits, 0);
        const char* line = c.flow == Flow::login ? "[AUTH] Login error:" : "[AUTH] Register error:";
        EXPECT_FALSE(logs.linesStartingWith(QString::fromLatin1(line)).isEmpty());
        // Searches for the password without its final "!", so a shortened or partly escaped copy
        // would be found as well.
        EXPECT_FALSE(logs.contains(QStringLiteral("S3greta")));
    }
}

// The caches belong to the last user who signed in, not to the current session. They survive a 401
// and a failed sign-in, and are wiped when a different user signs in or on an explicit logout.
TEST(AuthNotifierCaches, WipedOnlyWhenAnotherUserSignsIn)
{
    NotifierSession s;
    AuthNotifier& n = s.start();
    auto api = s.app.api();
    // Gives the step table a way to end the session from the backend's side, without a logout.
    s.app.backend().on(
        QStringLiteral("GET"), QStringLiteral("/api/me"),
        Reply::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("expired")}}, 401));
    // Scripts the answer and signs in with it, so the id deciding cache ownership comes from the
    // backend and not from the name typed in.
    auto signIn = [&](const char* id, const char* name) {
        const QString i = QString::fromLatin1(id);
        s.answerLogin(Reply::json(
            TestApp::loginAnswer(i, QString::fromLatin1(name), QStringLiteral("tok-") + i)));
        run(n.login(QString::fromLatin1(name), QStringLiteral("pw")));
    };
    // wipes is the running total after the step, not the number of wipes in that step.
    struct Step {
        const char* name;
        std::function<void()> act;
        int wipes;
        const char* owner;
        AuthStatus status;
    };
    using S = AuthStatus;
    // The steps depend on their order, since each begins in the state the last one left. The
    // totals run 1, 1, 1, 1, 2, 3: having no owner counts as another user, A's return finds its
    // own caches, B takes them over, and logout wipes them and clears the owner.
    const std::vector<Step> steps = {
        {"A signs in, no owner yet", [&] { signIn("A", "anna"); }, 1, "A", S::authenticated},
        {"a 401 ends A's session",
         [&] { EXPECT_THROW(run(api->get(QStringLiteral("/api/me"))), ApiError); }, 1, "A",
         S::unauthenticated},
        {"A signs in again", [&] { signIn("A", "anna"); }, 1, "A", S::authenticated},
        {"a failed sign-in keeps A's caches",
         [&] {
             // The 500 arrives while A is still the recorded owner; clearing the caches before the
             // answer is known would raise the total here.
             s.answerLogin(Reply::json(QJsonObject{}, 500));
             run(n.login(QStringLiteral("bruno"), QStringLiteral("pw")));
         },
         1, "A", S::unauthenticated},
        {"B signs in", [&] { signIn("B", "bruno"); }, 2, "B", S::authenticated},
        {"logout", [&] { run(n.logout()); }, 3, "<none>", S::unauthenticated},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(*s.wipes, step.wipes);
        EXPECT_EQ(notifierText(s.storage()->cacheOwnerId()), step.owner);
        EXPECT_EQ(statusText(n.state().status), statusText(step.status));
    }
}

// The flags belong to a user name on this device, so signing in under another name must switch
// biometrics off and allow the question to be asked again.
TEST(AuthNotifierSignIn, BiometricFlagsResetOnlyForAnotherUserName)
{
    struct Case {
        const char* name;
        std::optional<QString> storedUsername;
        QString username;
        bool kept;
    };
    // The answer's id is "X" in each row while the stored user's is "A". The first row therefore
    // shows that names are compared, not ids. With nobody stored there is nothing to differ from,
    // and the flags stay.
    const std::vector<Case> cases = {
        {"same user name", QStringLiteral("anna"), QStringLiteral("anna"), true},
        {"another user name", QStringLiteral("anna"), QStringLiteral("bruno"), false},
        {"nobody stored", std::nullopt, QStringLiteral("bruno"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotifierSession s;
        AuthNotifier& n = c.storedUsername
                              ? s.startSignedInAs(QStringLiteral("A"), *c.storedUsername)
                              : s.start();
        // Set after the start; enabled earlier, the flag would have made the restore of a stored
        // session end in the locked state.
        s.storage()->setBiometricEnabled(true);
        s.storage()->markBiometricAsked();
        s.answerLogin(Reply::json(
            TestApp::loginAnswer(QStringLiteral("X"), c.username, QStringLiteral("tok-x"))));

        run(n.login(c.username, QStringLiteral("pw")));

        EXPECT_EQ(statusText(n.state().status), "AuthStatus.authenticated");
        EXPECT_EQ(s.storage()->isBiometricEnabled(), c.kept);
        EXPECT_EQ(s.storage()->wasBiometricAsked(), c.kept);
    }
}

// Counted in globals because the provider objects below live at namespace scope and outlast any
// one test case; the logout test resets both for each case.
int g_clientDataBuilds = 0;
int g_dietLogLoads = 0;

// The value is the number of the build that made it, so a cached value and a rebuilt one can be
// told apart.
const Provider<int> clientDataStandIn{QStringLiteral("clientDataProvider"), [](ProviderContainer&) {
                                          return std::make_shared<int>(++g_clientDataBuilds);
                                      }};

// Returns the length of the key, so "2024-01-01" gives 10, a result that shows the argument
// reached the loader.
QCoro::Task<int> loadDietLog(ProviderContainer&, QString day)
{
    ++g_dietLogLoads;
    co_return static_cast<int>(day.size());
}

// Calling the family with a date yields the provider for that date, whose own name identifies it
// in the container.
const FamilyProvider<int, QString> dietLogStandIn{QStringLiteral("dietLogForDateProvider"),
                                                  loadDietLog};

// Logout must finish locally however push behaves: secrets, biometric flags, caches, active gym
// and provider values are all cleared, and no push error may reach the caller.
TEST(AuthNotifierLogout, SignsOutWhateverPushDoesAndResetsProviders)
{
    using F = NotifierPush::Failure;
    const std::vector<std::pair<const char*, F>> cases = {
        {"push unregisters", F::none},
        {"push throws at once", F::atOnce},
        {"push fails later", F::later},
    };
    for (const auto& [name, failure] : cases) {
        SCOPED_TRACE(name);
        // The counters are global, so without a reset the second case would start from the first
        // one's totals.
        g_clientDataBuilds = 0;
        g_dietLogLoads = 0;
        NotifierSession s;
        // Set before logout, which is where unregister() is expected to be called.
        s.push->failure = failure;
        AuthNotifier& n = s.startSignedInAs(QStringLiteral("A"), QStringLiteral("anna"));
        s.storage()->setBiometricEnabled(true);
        s.storage()->markBiometricAsked();
        auto api = s.app.api();
        api->setActiveGymId(QStringLiteral("g1"));
        ProviderContainer& c = s.app.container();
        // Read twice so that the count of 1 proves the container caches the value. Only then does
        // a second build after logout show that it was dropped.
        c.read(clientDataStandIn);
        c.read(clientDataStandIn);
        const auto day = dietLogStandIn(QStringLiteral("2024-01-01"));
        EXPECT_EQ(run(c.future(day)), 10);
        ASSERT_EQ(g_clientDataBuilds, 1);
        ASSERT_EQ(g_dietLogLoads, 1);

        // Not wrapped in a throw check: an exception that escaped from push would fail the test at
        // this point.
        run(n.logout());

        // Shows that the failing modes were really exercised and that logout does not try again.
        EXPECT_EQ(s.push->unregisters, 1);
        EXPECT_EQ(statusText(n.state().status), "AuthStatus.unauthenticated");
        EXPECT_FALSE(n.state().user.has_value());
        EXPECT_EQ(notifierText(s.secret("jwt_token")), "<none>");
        EXPECT_EQ(notifierText(s.secret("user_data")), "<none>");
        EXPECT_FALSE(s.storage()->isBiometricEnabled());
        EXPECT_FALSE(s.storage()->wasBiometricAsked());
        EXPECT_EQ(*s.wipes, 1);
        EXPECT_FALSE(api->activeGymId().has_value());
        // Must come before the reads below, which would create the entry anew.
        EXPECT_FALSE(c.exists(day.name));
        c.read(clientDataStandIn);
        EXPECT_EQ(g_clientDataBuilds, 2);
        EXPECT_EQ(run(c.future(day)), 10);
        EXPECT_EQ(g_dietLogLoads, 2);
    }
}

// A 401 on an ordinary request ends the session from outside the notifier's own calls, and the
// detail session_taken_over selects the message kept for the login page.
TEST(AuthNotifierUnauthorized, SessionTakenOverEndsTheSessionAndOpensLogin)
{
    NotifierSession s;
    AuthNotifier& n = s.startSignedInAs(QStringLiteral("A"), QStringLiteral("anna"));
    auto api = s.app.api();
    auto nav = s.app.container().read(appNavigatorProvider);
    s.app.backend().on(
        QStringLiteral("GET"), QStringLiteral("/api/me/profile"),
        Reply::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("session_taken_over")}},
                    401));
    // Makes sure the app is not on the login page already, otherwise the wait at the end would
    // prove nothing.
    ASSERT_NE(nav->lastLocation().toStdString(), "/login");

    // The caller still receives its error; ending the session does not swallow it.
    EXPECT_THROW(run(api->get(QStringLiteral("/api/me/profile"))), ApiError);

    // Checked without waiting: by the time the error reaches the caller, state and secrets are
    // already cleared. Only the navigation may follow later.
    EXPECT_EQ(statusText(n.state().status), "AuthStatus.unauthenticated");
    EXPECT_FALSE(n.state().user.has_value());
    EXPECT_EQ(notifierText(s.secret("jwt_token")), "<none>");
    EXPECT_EQ(notifierText(s.secret("user_data")), "<none>");
    EXPECT_EQ(notifierText(api->pendingLogoutMessage()),
              "Sei stato disconnesso perché il tuo account è stato usato su un altro dispositivo.");
    EXPECT_TRUE(waitUntil([&] { return nav->lastLocation() == QLatin1String("/login"); }));
}

// A 401 counts only against the token its request carried. Here A's request is answered after B
// has signed in, so B's session must stay untouched.
TEST(AuthNotifierUnauthorized, LateAnswerForAReplacedTokenKeepsTheNewSession)
{
    // The 401 is held until B's sign-in has finished.
    NotifierSession s(TestApp::steadyTimeouts());
    AuthNotifier& n = s.startSignedInAs(QStringLiteral("A"), QStringLiteral("anna"));
    auto api = s.app.api();
    auto nav = s.app.container().read(appNavigatorProvider);
    // The delay only has to outlast the test's own steps, as the answer is released by hand.
    s.app.backend().on(
        QStringLiteral("GET"), QStringLiteral("/api/me/profile"),
        Reply::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("session_taken_over")}},
                    401)
            .withDelay(60000));
    s.answerLogin(Reply::json(TestApp::loginAnswer(QStringLiteral("B"), QStringLiteral("bruno"),
                                                   QStringLiteral("tok-B"))));

    auto inFlight = api->get(QStringLiteral("/api/me/profile")); // carries A's token
    // B may sign in only after the request has reached the backend; otherwise it might still pick
    // up B's token and the case would not arise.
    ASSERT_TRUE(testutil::waitUntil([&] {
        return !s.app.backend().requestsTo(QStringLiteral("GET"), QStringLiteral("/api/me/profile")).isEmpty();
    }));
    EXPECT_EQ(s.app.backend().requestsTo(QStringLiteral("GET"), QStringLiteral("/api/me/profile"))
                  .first().header(QStringLiteral("authorization")),
              QStringLiteral("Bearer tok-A"));
    // Signs B in over A's running session, with no logout between, so the token is replaced while
    // A's request is pending.
    run(n.login(QStringLiteral("bruno"), QStringLiteral("pw")));
    EXPECT_EQ(notifierText(s.secret("jwt_token")), "tok-B");
    s.app.backend().answerDelayedNow();
    // The task is moved because QCoro tasks cannot be copied. The old request itself still fails
    // with its error.
    EXPECT_THROW(run(std::move(inFlight)), ApiError);
    // Lets a navigation queued by mistake take place before the location is checked.
    QCoreApplication::processEvents();

    EXPECT_EQ(statusText(n.state().status), "AuthStatus.authenticated");
    ASSERT_TRUE(n.state().user.has_value());
    EXPECT_EQ(n.state().user->id.toStdString(), "B");
    EXPECT_EQ(notifierText(s.secret("jwt_token")), "tok-B");
    EXPECT_FALSE(api->pendingLogoutMessage().has_value());
    EXPECT_NE(nav->lastLocation().toStdString(), "/login");
}

} // namespace

// Follows the sign-in time through restore, record change, logout, new sign-in and failed sign-in,
// on a clock that moves only when the test advances it.
TEST(AuthNotifierSignedInAt, RecordedAtRestoreAndSignInByTheClockAndClearedOnSignOut)
{
    NotifierSession s;
    auto clock = std::make_shared<ManualClock>(QDateTime(QDate(2024, 3, 5), QTime(9, 7), Qt::UTC));
    // Overridden before the restore, so that the restore already takes its time from the manual
    // clock.
    s.app.container().overrideWith<Clock>(clockProvider, clock);
    AuthNotifier& n = s.startSignedInAs(QStringLiteral("A"), QStringLiteral("anna"));
    ASSERT_TRUE(n.signedInAt().has_value());
    EXPECT_EQ(*n.signedInAt(), QDateTime(QDate(2024, 3, 5), QTime(9, 7), Qt::UTC));

    // A change of the same user's record keeps the time.
    clock->advanceMs(60'000);
    User renamed = *n.state().user;
    renamed.username = QStringLiteral("anna.b");
    n.updateUser(renamed);
    EXPECT_EQ(*n.signedInAt(), QDateTime(QDate(2024, 3, 5), QTime(9, 7), Qt::UTC));

    run(n.logout());
    EXPECT_FALSE(n.signedInAt().has_value());

    // One hour on from 09:08 makes it 10:08, the time expected for B's sign-in. Neither the first
    // sign-in's 09:07 nor the logout may show through.
    clock->advanceMs(3'600'000);
    s.answerLogin(Reply::json(
        TestApp::loginAnswer(QStringLiteral("B"), QStringLiteral("bruno"), QStringLiteral("tok-B"))));
    run(n.login(QStringLiteral("bruno"), QStringLiteral("pw")));
    // Stops here if the sign-in failed, since the next line reads the optional without testing it.
    ASSERT_EQ(statusText(n.state().status), "AuthStatus.authenticated");
    EXPECT_EQ(*n.signedInAt(), QDateTime(QDate(2024, 3, 5), QTime(10, 8), Qt::UTC));

    // A failed sign-in leaves nobody signed in and no time.
    run(n.logout());
    // The logout just before has cleared the time, so this checks that a refused attempt does not
    // record a new one.
    s.answerLogin(Reply::json(QJsonObject{}, 500));
    run(n.login(QStringLiteral("bruno"), QStringLiteral("pw")));
    EXPECT_FALSE(n.signedInAt().has_value());
}
