// The sign-in requests: form and JSON bodies, and what a successful answer leaves stored.
#include "core/net/storage_service.h"
#include "core/platform/hosted_db.h"
#include "core/state/core_providers.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "features/session/services/auth_service.h"
#include "support/log_capture.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QJsonArray>
#include <gtest/gtest.h>

#include <functional>

namespace {

using standin::Reply;
using testutil::run;
using testutil::TestApp;

// Remembers the order of the writes.
class RecordingSecretStore : public MemorySecretStore {
public:
    QStringList writes;
    // This is a plain function that hands back the base class's task, so the key is noted at the
    // moment of the call, in call order, whether or not the task is awaited later. The value still
    // lands in the memory store, and reads work as usual.
    QCoro::Task<> write(QString key, QString value) override
    {
        // The key has to be copied into the list before the next line moves it away.
        writes << key;
        return MemorySecretStore::write(std::move(key), std::move(value));
    }
};

// Calls the static encoder directly, without an app or a backend, and compares the whole body as
// text.
TEST(AuthServiceLogin, FormBodyEncodesEachValueAsAUriComponent)
{
    // The first row covers the characters that would break a form: a space becomes %20, "&"
    // becomes %26, "à" becomes its two UTF-8 bytes %C3%A0, and a plus becomes %2B because form
    // decoding reads a bare plus as a space. The second row holds the marks that stay as they are.
    // In the third, the percent sign is itself encoded, so a typed "%20" turns into "%2520". The
    // last row keeps both keys when the values are empty.
    const std::vector<std::tuple<QString, QString, const char*>> cases = {
        {QStringLiteral("mario rossi&co"), QStringLiteral("pà+s=s"),
         "username=mario%20rossi%26co&password=p%C3%A0%2Bs%3Ds"},
        {QStringLiteral("a-b_c.d!~*'()"), QStringLiteral("x"), "username=a-b_c.d!~*'()&password=x"},
        {QStringLiteral("u/s?e#r@:"), QStringLiteral("%20;,$"),
         "username=u%2Fs%3Fe%23r%40%3A&password=%2520%3B%2C%24"},
        {QString(), QString(), "username=&password="},
    };
    for (const auto& [user, password, expected] : cases) {
        SCOPED_TRACE(user.toStdString());
        EXPECT_EQ(AuthService::loginFormBody(user, password).toStdString(), expected);
    }
}

// Follows one sign-in from the notifier to the request, then to the secret store, the state, the
// stored user and the hosted database's realtime token.
TEST(AuthServiceLogin, SendsTheFormAndStoresTokenThenUser)
{
    TestApp app;
    auto secrets = std::make_shared<RecordingSecretStore>();
    // The store is replaced before authProvider is first read, since a notifier built earlier
    // could already be tied to the default store.
    app.container().overrideWith<SecretStore>(secretStoreProvider, secrets);
    QJsonObject answer = TestApp::loginAnswer(QString(), QStringLiteral("mario rossi&co"),
                                              QStringLiteral("tok-m"), QStringLiteral("trainer"));
    // insert() replaces a key that is already there, so the answer carries one user_id, the number
    // 42, which has to come out as the text "42" in User::id.
    answer.insert(QStringLiteral("user_id"), 42); // numeric ids arrive as numbers
    answer.insert(QStringLiteral("must_change_password"), true);
    app.backend().on(QStringLiteral("POST"), QStringLiteral("/api/auth/login"),
                     Reply::json(answer));
    auto notifier = app.container().read(authProvider);
    // The start-up restore has to end first, or it could still be changing the state while the
    // login runs.
    ASSERT_TRUE(testutil::waitUntil([&] { return notifier->restoreFinished(); }));

    run(notifier->login(QStringLiteral("mario rossi&co"), QStringLiteral("pà+s=s")));

    const auto sent = app.backend().requests();
    // An ASSERT, because the lines below index sent[0]. The exact count also shows that neither
    // the restore nor the login made a further request.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method.toStdString(), "POST");
    EXPECT_EQ(sent[0].path.toStdString(), "/api/auth/login");
    EXPECT_EQ(sent[0].header(QStringLiteral("Content-Type")).toStdString(),
              "application/x-www-form-urlencoded");
    EXPECT_EQ(sent[0].body.toStdString(), "username=mario%20rossi%26co&password=p%C3%A0%2Bs%3Ds");
    // Comparing whole lists checks order and number together: the token first, the user second,
    // and no third write.
    EXPECT_EQ(secrets->writes,
              QStringList({QStringLiteral("jwt_token"), QStringLiteral("user_data")}));
    EXPECT_EQ(run(secrets->read(QStringLiteral("jwt_token"))).value_or(QString()).toStdString(),
              "tok-m");

    const AuthState& state = notifier->state();
    EXPECT_EQ(authStatusText(state.status).toStdString(), "AuthStatus.authenticated");
    ASSERT_TRUE(state.user.has_value());
    const User& u = *state.user;
    EXPECT_EQ(u.id.toStdString(), "42");
    EXPECT_EQ(u.username.toStdString(), "mario rossi&co");
    EXPECT_EQ(u.email.value_or(QString()).toStdString(), "mario rossi&co@example.org");
    EXPECT_EQ(u.role.toStdString(), "trainer");
    EXPECT_EQ(u.token.toStdString(), "tok-m");
    // This is a second token beside the sign-in token: "tok-m" is paired with "rt-tok-m". The last
    // check of the test expects the hosted database to hold this one and not the sign-in token.
    EXPECT_EQ(u.supabaseToken.value_or(QString()).toStdString(), "rt-tok-m");
    ASSERT_EQ(u.gyms.size(), 1);
    EXPECT_EQ(u.gyms[0].name.toStdString(), "Palestra Uno");
    EXPECT_TRUE(u.mustChangePassword);
    EXPECT_FALSE(u.emailVerified);
    // The stored record reads back as the same user.
    EXPECT_EQ(run(app.container().read(storageServiceProvider)->getUser()), u);
    EXPECT_EQ(app.container().read(hostedDbProvider)->realtimeToken().toStdString(), "rt-tok-m");
}

// The body is compared as text and not as parsed JSON, so a change in the order of the keys fails
// the test even if the content is equal.
TEST(AuthServiceRegister, BodyKeysInOrderAndOptionalFieldsOnlyWhenGiven)
{
    // The closing brace is left out on purpose, because each case's tail continues the object. For
    // "gym code only" the text goes on after "health_data_consent":true with ,"gym_code":"G1"} and
    // ends there.
    const char* base = R"({"username":"anna","password":"pw","role":"trainer","terms_agreed":true,)"
                       R"("terms_version":"2026-05-04","date_of_birth":"2000-01-02",)"
                       R"("health_data_consent":true)";
    // An absent optional and an empty string are separate inputs with the same result: the key is
    // left out of the body.
    struct Case {
        const char* name;
        std::optional<QString> email;
        std::optional<QString> gymCode;
        std::string tail;
    };
    const std::vector<Case> cases = {
        {"both", QStringLiteral("a@x.it"), QStringLiteral("G1"),
         R"(,"email":"a@x.it","gym_code":"G1"})"},
        {"gym code only", std::nullopt, QStringLiteral("G1"), R"(,"gym_code":"G1"})"},
        {"empty e-mail", QString(), std::nullopt, "}"},
        {"empty gym code", QStringLiteral("a@x.it"), QString(), R"(,"email":"a@x.it"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh app for each case starts the request counts below from zero.
        TestApp app;
        app.backend().on(QStringLiteral("POST"), QStringLiteral("/api/auth/register"),
                         Reply::json(QJsonObject{{QStringLiteral("is_approved"), false}}));
        auto service = app.container().read(authServiceProvider);
        // Filled by position, so the order matters: swapping the last two values would send the
        // gym code as the e-mail.
        RegistrationData data{QStringLiteral("anna"),
                              QStringLiteral("pw"),
                              QStringLiteral("trainer"),
                              QStringLiteral("2000-01-02"),
                              true,
                              c.email,
                              c.gymCode};
        try {
            // run() lets the task's exception through, so the failure line is reached only when
            // nothing was thrown. ADD_FAILURE does not stop the test, and the request is still
            // checked afterwards.
            run(service->registerAccount(data));
            ADD_FAILURE() << "no PendingApprovalException";
        } catch (const PendingApprovalException& e) {
            EXPECT_EQ(e.role().toStdString(), "trainer");
            EXPECT_EQ(e.toString().toStdString(), "PendingApprovalException(role: trainer)");
        }
        const auto sent =
            app.backend().requestsTo(QStringLiteral("POST"), QStringLiteral("/api/auth/register"));
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].body.toStdString(), base + c.tail);
        EXPECT_EQ(sent[0].header(QStringLiteral("Content-Type")).toStdString(), "application/json");
        // Counts requests to any path, so a login call would show up here even though no login
        // answer is set up.
        EXPECT_EQ(app.backend().count(), 1); // no sign-in follows
    }
}

// Registers through the notifier, which signs in afterwards with the same credentials. Waiting for
// approval is an ordinary outcome here: the call answers false and leaves no error in the state.
TEST(AuthServiceRegister, SignsInUnlessTheAccountAwaitsApproval)
{
    struct Case {
        const char* name;
        Reply answer;
        bool signedIn;
    };
    // Only an explicit false holds the sign-in back. A missing key, a null and an empty body all
    // count as approved, so code that treats "not true" as pending would fail three of these rows.
    const std::vector<Case> cases = {
        {"is_approved false", Reply::json(QJsonObject{{QStringLiteral("is_approved"), false}}),
         false},
        {"is_approved absent", Reply::json(QJsonObject{{QStringLiteral("id"), 9}}, 201), true},
        {"is_approved true", Reply::json(QJsonObject{{QStringLiteral("is_approved"), true}}), true},
        {"is_approved null",
         Reply::json(QJsonObject{{QStringLiteral("is_approved"), QJsonValue()}}), true},
        {"empty answer", Reply::empty(201), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        auto n = app.container().read(authProvider);
        ASSERT_TRUE(testutil::waitUntil([&] { return n->restoreFinished(); }));
        app.backend().on(QStringLiteral("POST"), QStringLiteral("/api/auth/register"), c.answer);
        // The login answer is set up for the pending case too, so a sign-in made by mistake would
        // succeed and be caught by the checks on status, token and request count.
        app.backend().on(
            QStringLiteral("POST"), QStringLiteral("/api/auth/login"),
            Reply::json(TestApp::loginAnswer(QStringLiteral("9"), QStringLiteral("nina"),
                                             QStringLiteral("tok-9"), QStringLiteral("trainer"))));
        // Capturing starts after the restore, so the lines examined below come from the
        // registration onwards.
        testutil::LogCapture logs;

        // The service reports a pending account with PendingApprovalException, as the test above
        // shows; at this level it has become the return value false.
        const bool answer = run(n->registerAccount(
            {QStringLiteral("nina"), QStringLiteral("pw 1"), QStringLiteral("trainer"),
             QStringLiteral("1990-05-06"), false, std::nullopt, QStringLiteral("GYM1")}));

        EXPECT_EQ(answer, c.signedIn);
        EXPECT_FALSE(n->state().error.has_value());
        const auto logins =
            app.backend().requestsTo(QStringLiteral("POST"), QStringLiteral("/api/auth/login"));
        const auto token = run(app.secrets()->read(QStringLiteral("jwt_token")));
        if (c.signedIn) {
            EXPECT_EQ(authStatusText(n->state().status).toStdString(), "AuthStatus.authenticated");
            ASSERT_TRUE(n->state().user.has_value());
            EXPECT_EQ(n->state().user->id.toStdString(), "9");
            ASSERT_EQ(logins.size(), 1);
            // The registration's own credentials are reused for the login and pass through the
            // form encoding: "pw 1" is sent as "pw%201".
            EXPECT_EQ(logins[0].body.toStdString(), "username=nina&password=pw%201");
            EXPECT_EQ(token.value_or(QString()).toStdString(), "tok-9");
        } else {
            EXPECT_EQ(authStatusText(n->state().status).toStdString(),
                      "AuthStatus.unauthenticated");
            EXPECT_FALSE(n->state().user.has_value());
            EXPECT_EQ(logins.size(), 0);
            EXPECT_FALSE(token.has_value());
            // A pending account must not be logged as a failed registration.
            EXPECT_TRUE(logs.linesStartingWith(QStringLiteral("[AUTH] Register error:")).isEmpty());
        }
    }
}

// Each case reduces its call to the resulting User, so five calls to four paths share the same
// checks on body, token, stored user and realtime token.
TEST(AuthServiceSocial, JsonSignInsSendTheirBodyAndStoreTheAnswer)
{
    using Call = std::function<User(AuthService&)>;
    struct Case {
        const char* name;
        const char* path;
        Call call;
        const char* body;
    };
    const std::vector<Case> cases = {
        {"google", "/api/auth/google",
         [](AuthService& s) {
             // loginWithGoogle answers with a variant. std::get throws if it holds the request to
             // register instead, which fails the case.
             return std::get<SocialLoginSuccess>(run(s.loginWithGoogle(QStringLiteral("id-1"))))
                 .user;
         },
         R"({"id_token":"id-1"})"},
        {"google register with gym", "/api/auth/google/register",
         [](AuthService& s) {
             // The arguments do not follow the order of the body: the gym code comes first in the
             // call and last in the JSON.
             return run(s.registerWithGoogle(QStringLiteral("G1"), QStringLiteral("id-1"),
                                             QStringLiteral("client"), QStringLiteral("gio")));
         },
         R"({"id_token":"id-1","username":"gio","role":"client","gym_code":"G1"})"},
        {"google register, empty gym", "/api/auth/google/register",
         [](AuthService& s) {
             // An empty gym code means none, and the key is dropped rather than sent empty.
             return run(s.registerWithGoogle(QString(), QStringLiteral("id-1"),
                                             QStringLiteral("owner"), QStringLiteral("gio")));
         },
         R"({"id_token":"id-1","username":"gio","role":"owner"})"},
        {"one-time token", "/api/auth/exchange-one-time-token",
         [](AuthService& s) { return run(s.loginWithOneTimeToken(QStringLiteral("ott-1"))); },
         R"({"token":"ott-1"})"},
        {"trainer invite", "/api/auth/accept-trainer-invite",
         [](AuthService& s) {
             // The call takes code, e-mail, password and username, while the body is written as
             // code, username, password and e-mail. All four are strings, so the compiler would
             // not notice a swap.
             return run(s.acceptTrainerInvite(QStringLiteral("INV"), QStringLiteral("t@x.it"),
                                              QStringLiteral("pw"), QStringLiteral("tina")));
         },
         R"({"code":"INV","username":"tina","password":"pw","email":"t@x.it"})"},
        {"trainer invite, no e-mail", "/api/auth/accept-trainer-invite",
         [](AuthService& s) {
             return run(s.acceptTrainerInvite(QStringLiteral("INV"), QString(),
                                              QStringLiteral("pw"), QStringLiteral("tina")));
         },
         R"({"code":"INV","username":"tina","password":"pw"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        const QString path = QString::fromLatin1(c.path);
        // One sign-in answer serves every case; only the path it is registered under changes.
        app.backend().on(
            QStringLiteral("POST"), path,
            Reply::json(TestApp::loginAnswer(QStringLiteral("S"), QStringLiteral("sara"),
                                             QStringLiteral("tok-s"))));
        auto service = app.container().read(authServiceProvider);

        const User user = c.call(*service);

        const auto sent = app.backend().requestsTo(QStringLiteral("POST"), path);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].body.toStdString(), c.body);
        EXPECT_EQ(sent[0].header(QStringLiteral("Content-Type")).toStdString(), "application/json");
        EXPECT_EQ(user.id.toStdString(), "S");
        EXPECT_EQ(
            run(app.secrets()->read(QStringLiteral("jwt_token"))).value_or(QString()).toStdString(),
            "tok-s");
        // The stored record has to equal the returned user as a whole, not just by id.
        EXPECT_EQ(run(app.container().read(storageServiceProvider)->getUser()), user);
        EXPECT_EQ(app.container().read(hostedDbProvider)->realtimeToken().toStdString(),
                  "rt-tok-s");
    }
}

// The Google call can also answer that the account must be registered first. That result only
// carries what the registration needs, and the session stays untouched.
TEST(AuthServiceSocial, GoogleAnswerAskingForRegistrationStoresNothing)
{
    struct Case {
        const char* name;
        QJsonObject answer;
        std::optional<QString> email;
        const char* suggested;
    };
    // With only the flag in the answer, the missing e-mail stays an empty optional, while the
    // missing username suggestion becomes an empty string.
    const std::vector<Case> cases = {
        {"full",
         {{QStringLiteral("requires_registration"), true},
          {QStringLiteral("email"), QStringLiteral("gio@x.it")},
          {QStringLiteral("suggested_username"), QStringLiteral("gio")}},
         QStringLiteral("gio@x.it"),
         "gio"},
        {"bare", {{QStringLiteral("requires_registration"), true}}, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        app.backend().on(QStringLiteral("POST"), QStringLiteral("/api/auth/google"),
                         Reply::json(c.answer));
        auto service = app.container().read(authServiceProvider);

        const SocialSignInResult result = run(service->loginWithGoogle(QStringLiteral("id-9")));

        // An ASSERT, because the std::get below would throw on the other alternative.
        ASSERT_TRUE(std::holds_alternative<SocialSignupRequired>(result));
        const auto& pending = std::get<SocialSignupRequired>(result);
        EXPECT_EQ(pending.provider.toStdString(), "google");
        // The backend's answer holds no id token, so this one is carried over from the call, ready
        // for registerWithGoogle, which takes it as an argument.
        EXPECT_EQ(pending.idToken.toStdString(), "id-9");
        EXPECT_EQ(pending.email, c.email);
        EXPECT_EQ(pending.suggestedUsername.toStdString(), c.suggested);
        EXPECT_FALSE(run(app.secrets()->read(QStringLiteral("jwt_token"))).has_value());
        EXPECT_TRUE(app.container().read(hostedDbProvider)->realtimeToken().isEmpty());
    }
}

} // namespace
