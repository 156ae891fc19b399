// The installed-application Google sign-in: consent address, loopback redirect, PKCE, state
// check and the code exchange, against a stand-in authorisation server on 127.0.0.1.
#include "core/config/app_settings.h"
#include "core/platform/google_oauth.h"
#include "support/standin_backend.h"
#include "support/wait.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

using standin::Reply;
using testutil::run;
using testutil::waitUntil;

// The redirect address sits percent-encoded inside the consent address, so the value is fully
// decoded before use. A missing key gives an empty string.
QString item(const QUrl& url, const char* key)
{
    return QUrlQuery(url).queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
}

// Splits before decoding, so an encoded "&" or "=" inside a value cannot be taken for a separator.
// A plain "+" stays a plus sign, and of repeated keys the last one wins.
QMap<QString, QString> formOf(const QByteArray& body)
{
    QMap<QString, QString> m;
    for (const QByteArray& pair : body.split('&')) {
        // Only the first "=" separates key from value.
        const qsizetype eq = pair.indexOf('=');
        m.insert(QUrl::fromPercentEncoding(pair.left(eq)),
                 QUrl::fromPercentEncoding(pair.mid(eq + 1)));
    }
    return m;
}

// Plays the browser: records the consent addresses it is asked to open and, when told, comes
// back to the redirect address as Google would.
struct FakeBrowser {
    QNetworkAccessManager network;
    QList<QUrl> opened;
    // What open() reports back to the flow; false plays a machine where no browser can be started.
    bool opens = true;
    std::function<void(const QUrl&)> onOpen; // runs after the flow has started waiting

    // The callback is put off to the next turn of the event loop, so open() returns to the flow
    // before any visit is made. It is copied first, so a test may replace onOpen in the meantime
    // without changing a visit already under way.
    bool open(const QUrl& url)
    {
        opened.append(url);
        if (onOpen) {
            auto act = onOpen;
            QTimer::singleShot(0, [act, url] { act(url); });
        }
        return opens;
    }

    // GET redirect_uri with the given query; the reply stays owned by the network object.
    QNetworkReply* visit(const QUrl& consent, const QString& query, const QString& path = QString())
    {
        // The address comes from the consent request itself because the listener's port is only
        // known at run time. A given path replaces the redirect's own, as for "/favicon.ico".
        QUrl target(item(consent, "redirect_uri"));
        if (!path.isEmpty())
            target.setPath(path);
        target.setQuery(query);
        return network.get(QNetworkRequest(target));
    }
    QNetworkReply* answer(const QUrl& consent, const QString& extra)
    {
        // Echoes the state from the consent address, which is what makes the flow accept the
        // visit. The extra part is appended as written, so callers must percent-encode it
        // themselves.
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("state"), item(consent, "state"));
        QString query = q.toString(QUrl::FullyEncoded);
        if (!extra.isEmpty())
            query += QLatin1Char('&') + extra;
        return visit(consent, query);
    }
};

// Ties the flow to a fake browser and a local token endpoint. The flow gets its settings through a
// callback that copies config, so a test can still change config after construction and before
// signIn. Both callbacks hold this object's address, and flow is declared last so that it is
// destroyed before the members they use.
struct OAuth {
    standin::StandInBackend server; // the authorisation server's token endpoint
    FakeBrowser browser;
    GoogleOAuthConfig config;
    std::unique_ptr<GoogleOAuthFlow> flow;

    OAuth()
    {
        // A fatal ASSERT cannot be used in a constructor, so a server that does not start is
        // recorded as an ordinary failure.
        EXPECT_TRUE(server.start());
        config.clientId = QStringLiteral("desk-123.apps.example");
        // The browser double only records this address and never fetches it, so the server needs
        // no answer for it.
        config.authorizationEndpoint = QUrl(server.baseUrl() + QStringLiteral("/o/oauth2/v2/auth"));
        config.tokenEndpoint = QUrl(server.baseUrl() + QStringLiteral("/token"));
        // Long enough for a local exchange, yet a flow that gets no answer still ends. The timeout
        // test shortens it.
        config.timeoutMs = 5000;
        flow = std::make_unique<GoogleOAuthFlow>([this] { return config; },
                                                 [this](const QUrl& u) { return browser.open(u); });
    }
    void tokenAnswer(const Reply& reply)
    {
        server.on(QStringLiteral("POST"), QStringLiteral("/token"), reply);
    }
    QList<standin::RecordedRequest> tokenRequests() const
    {
        return server.requestsTo(QStringLiteral("POST"), QStringLiteral("/token"));
    }
};

} // namespace

TEST(GoogleOAuth, PkceChallengeIsTheBase64UrlSha256OfTheVerifier)
{
    // The example of RFC 7636, appendix B.
    EXPECT_EQ(PkcePair::challengeFor("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              QByteArray("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    const PkcePair a = PkcePair::generate();
    const PkcePair b = PkcePair::generate();
    EXPECT_NE(a.verifier, b.verifier);
    // 43 to 128 characters is the length range the PKCE standard allows for a verifier.
    EXPECT_GE(a.verifier.size(), 43);
    EXPECT_LE(a.verifier.size(), 128);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9._~-]+$"))
                    .match(QString::fromLatin1(a.verifier))
                    .hasMatch());
    EXPECT_EQ(a.challenge, PkcePair::challengeFor(a.verifier));
}

TEST(GoogleOAuth, ConfigurationComesFromTheGoogleSettingsGroup)
{
    QTemporaryDir dir;
    // A file in a temporary folder keeps the user's own settings out of the test and starts with
    // no values, so the first read shows the defaults.
    auto settings = AppSettings::openFile(dir.filePath(QStringLiteral("s.ini")));
    const GoogleOAuthConfig defaults = GoogleOAuthConfig::fromSettings(*settings);
    EXPECT_TRUE(defaults.clientId.isEmpty());
    EXPECT_TRUE(defaults.clientSecret.isEmpty());
    EXPECT_EQ(defaults.authorizationEndpoint.host(), QStringLiteral("accounts.google.com"));
    EXPECT_EQ(defaults.tokenEndpoint, QUrl(QStringLiteral("https://oauth2.googleapis.com/token")));
    EXPECT_EQ(defaults.scopes, (QStringList{"openid", "email", "profile"}));

    // The spaces around the value are there on purpose: they must be trimmed on reading.
    settings->prefs().setValue(GoogleOAuthConfig::kClientId, QStringLiteral(" abc.apps "));
    settings->prefs().setValue(GoogleOAuthConfig::kTokenEndpoint,
                               QStringLiteral("http://127.0.0.1:9/t"));
    // Stored in seconds but used in milliseconds, so 7 becomes 7000.
    settings->prefs().setValue(GoogleOAuthConfig::kTimeoutSeconds, 7);
    const GoogleOAuthConfig set = GoogleOAuthConfig::fromSettings(*settings);
    EXPECT_EQ(set.clientId, QStringLiteral("abc.apps"));
    EXPECT_EQ(set.tokenEndpoint, QUrl(QStringLiteral("http://127.0.0.1:9/t")));
    EXPECT_EQ(set.timeoutMs, 7000);

    struct Case {
        const char* url;
        bool allowed;
    };
    // Plain http passes for the IPv4 and IPv6 loopback addresses but not for a public host. Being
    // on loopback is not enough by itself, as the ftp row shows, and text without a scheme is
    // refused too.
    for (const Case& tc :
         {Case{"https://oauth2.googleapis.com/token", true},
          Case{"http://127.0.0.1:8080/token", true}, Case{"http://[::1]:80/t", true},
          Case{"http://oauth2.googleapis.com/token", false}, Case{"ftp://127.0.0.1/t", false},
          Case{"not a url", false}}) {
        SCOPED_TRACE(tc.url);
        EXPECT_EQ(GoogleOAuthConfig::isAllowedEndpoint(QUrl(QString::fromLatin1(tc.url))),
                  tc.allowed);
    }
}

TEST(GoogleOAuth, TheBrowserComesBackAndTheCodeIsExchangedWithTheVerifier)
{
    OAuth o;
    o.tokenAnswer(Reply::json(QJsonObject{{"id_token", "id-123"}, {"access_token", "acc-9"}}));
    // Filled in by the callback while signIn is running, so it is null until the browser has made
    // its visit.
    QNetworkReply* landing = nullptr;
    o.browser.onOpen = [&](const QUrl& consent) {
        // The code is encoded on purpose: "4%2F0Ab%2Bx%3D" stands for "4/0Ab+x=", which has three
        // characters that need care in a query or a form.
        landing = o.browser.answer(consent, QStringLiteral("code=4%2F0Ab%2Bx%3D&scope=email"));
    };
    // run keeps the event loop turning until the task ends; the visit, the listener and the token
    // request all depend on it.
    const std::optional<GoogleSignInTokens> tokens = run(o.flow->signIn());
    ASSERT_TRUE(tokens.has_value());
    EXPECT_EQ(tokens->idToken, QStringLiteral("id-123"));
    EXPECT_EQ(tokens->accessToken, QStringLiteral("acc-9"));

    ASSERT_EQ(o.browser.opened.size(), 1);
    const QUrl consent = o.browser.opened.first();
    EXPECT_EQ(consent.path(), QStringLiteral("/o/oauth2/v2/auth"));
    EXPECT_EQ(item(consent, "response_type"), QStringLiteral("code"));
    EXPECT_EQ(item(consent, "client_id"), QStringLiteral("desk-123.apps.example"));
    EXPECT_EQ(item(consent, "scope"), QStringLiteral("openid email profile"));
    EXPECT_EQ(item(consent, "code_challenge_method"), QStringLiteral("S256"));
    // A SHA-256 digest has 256 bits, and at six bits a character that takes 43 characters without
    // padding.
    EXPECT_EQ(item(consent, "code_challenge").size(), 43);
    EXPECT_GE(item(consent, "state").size(), 32);
    const QUrl redirect(item(consent, "redirect_uri"));
    EXPECT_EQ(redirect.scheme(), QStringLiteral("http"));
    EXPECT_EQ(redirect.host(), QStringLiteral("127.0.0.1"));
    // The port must be a real one, since the browser double connects to exactly this address.
    EXPECT_GT(redirect.port(), 0);

    // The sign-in may finish before the browser has received its page, so the page is waited for
    // separately.
    ASSERT_TRUE(waitUntil([&] { return landing && landing->isFinished(); }));
    EXPECT_EQ(landing->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_TRUE(landing->readAll().contains("Accesso completato"));

    const auto sent = o.tokenRequests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].header(QStringLiteral("content-type")),
              QStringLiteral("application/x-www-form-urlencoded"));
    const QMap<QString, QString> form = formOf(sent[0].body);
    EXPECT_EQ(form.value("grant_type"), QStringLiteral("authorization_code"));
    // The code has been decoded from the redirect and encoded again for the form. It must come out
    // as the same text after both steps.
    EXPECT_EQ(form.value("code"), QStringLiteral("4/0Ab+x="));
    // OAuth requires the exchange to repeat the redirect address of the consent request exactly,
    // port included.
    EXPECT_EQ(form.value("redirect_uri"), redirect.toString());
    EXPECT_EQ(form.value("client_id"), QStringLiteral("desk-123.apps.example"));
    // The consent address shows only the challenge and the exchange only the verifier. Hashing the
    // verifier again proves that both requests used the same pair.
    EXPECT_EQ(PkcePair::challengeFor(form.value("code_verifier").toLatin1()),
              item(consent, "code_challenge").toLatin1());
    // With no secret configured the field is left out altogether, not sent empty.
    EXPECT_FALSE(form.contains("client_secret"));
    // The redirect listener is gone once the answer came.
    EXPECT_FALSE(o.flow->isWaiting());
}

TEST(GoogleOAuth, AConfiguredClientSecretGoesWithTheExchange)
{
    OAuth o;
    // Set after the flow was built; it still counts because the flow asks for its settings through
    // the callback.
    o.config.clientSecret = QStringLiteral("from-settings");
    o.tokenAnswer(Reply::json(QJsonObject{{"id_token", "id-1"}}));
    o.browser.onOpen = [&](const QUrl& consent) {
        o.browser.answer(consent, QStringLiteral("code=c1"));
    };
    ASSERT_TRUE(run(o.flow->signIn()).has_value());
    ASSERT_EQ(o.tokenRequests().size(), 1);
    EXPECT_EQ(formOf(o.tokenRequests()[0].body).value("client_secret"),
              QStringLiteral("from-settings"));
}

TEST(GoogleOAuth, EachWayTheConsentEnds)
{
    // Three outcomes are told apart: no tokens and no error when the user closed or refused, an
    // exception with a text, and tokens, whose id token may be empty.
    struct Case {
        const char* label;
        const char* redirect; // query after the state
        Reply token;
        bool closed;       // ends as closed by the user
        const char* error; // the failure's text, "" for none
        const char* idToken;
        int exchanges;
    };
    // The first three end at the redirect, so no exchange is made. For a refused exchange the
    // server's description is shown, or "HTTP 500" when it gives none. An answer without an id
    // token is not an error: the tokens come back with that field empty.
    const std::vector<Case> cases{
        {"user refused", "error=access_denied", Reply::json(QJsonObject{}), true, "", "", 0},
        {"consent error", "error=server_error&error_description=Servizio%20non%20disponibile",
         Reply::json(QJsonObject{}), false, "Servizio non disponibile", "", 0},
        {"no code", "scope=email", Reply::json(QJsonObject{}), false,
         "risposta di Google senza codice", "", 0},
        {"exchange refused", "code=bad",
         Reply::json(
             QJsonObject{{"error", "invalid_grant"}, {"error_description", "Codice scaduto"}}, 400),
         false, "Codice scaduto", "", 1},
        {"exchange refused without text", "code=bad", Reply::empty(500), false, "HTTP 500", "", 1},
        {"no id token", "code=ok", Reply::json(QJsonObject{{"access_token", "a"}}), false, "", "",
         1},
        {"id token", "code=ok", Reply::json(QJsonObject{{"id_token", "jwt"}}), false, "", "jwt", 1},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        // A new set for each case, so the count of token requests starts from zero.
        OAuth o;
        o.tokenAnswer(tc.token);
        const QString extra = QString::fromLatin1(tc.redirect);
        // The text is captured by value because the callback runs later, from the event loop.
        o.browser.onOpen = [&o, extra](const QUrl& consent) { o.browser.answer(consent, extra); };
        std::optional<GoogleSignInTokens> tokens;
        QString failure;
        try {
            // An exception thrown inside the task comes out here, where run hands over its result.
            tokens = run(o.flow->signIn());
        } catch (const GoogleSignInError& e) {
            failure = QString::fromUtf8(e.what());
        }
        // Stays empty when nothing was thrown, which matches the "" of the cases without an error.
        EXPECT_EQ(failure, QString::fromUtf8(tc.error));
        EXPECT_EQ(int(o.tokenRequests().size()), tc.exchanges);
        // A refusal by the user leaves the failure text empty, so closed is needed to tell it from
        // a success.
        if (tc.closed || failure.size()) {
            EXPECT_FALSE(tokens.has_value());
        } else {
            ASSERT_TRUE(tokens.has_value());
            EXPECT_EQ(tokens->idToken, QString::fromLatin1(tc.idToken));
        }
    }
}

TEST(GoogleOAuth, ARedirectWithAnotherStateOrPathIsIgnored)
{
    OAuth o;
    o.tokenAnswer(Reply::json(QJsonObject{{"id_token", "id-ok"}}));
    QNetworkReply* forged = nullptr;
    QNetworkReply* favicon = nullptr;
    QNetworkReply* real = nullptr;
    o.browser.onOpen = [&](const QUrl& consent) {
        // The path is right but the state is not, so this must be answered with 400 and its code
        // must not be used. The favicon request has the wrong path and gets 404.
        forged = o.browser.visit(consent, QStringLiteral("state=forged&code=evil"));
        favicon = o.browser.visit(consent, QString(), QStringLiteral("/favicon.ico"));
        // The genuine answer is sent only after the forged one has been dealt with. It can succeed
        // only if the flow went on waiting. The consent address is copied because the reference
        // ends with the outer callback.
        QObject::connect(forged, &QNetworkReply::finished, [&, consent] {
            real = o.browser.answer(consent, QStringLiteral("code=good"));
        });
    };
    const auto tokens = run(o.flow->signIn());
    ASSERT_TRUE(tokens.has_value());
    EXPECT_EQ(tokens->idToken, QStringLiteral("id-ok"));
    EXPECT_EQ(forged->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 400);
    // real is set only when the forged reply finishes, so it is tested for null before use.
    ASSERT_TRUE(waitUntil([&] { return favicon->isFinished() && real && real->isFinished(); }));
    EXPECT_EQ(favicon->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
    // A single exchange carrying "good" shows that the forged code never reached the token
    // endpoint.
    ASSERT_EQ(o.tokenRequests().size(), 1);
    EXPECT_EQ(formOf(o.tokenRequests()[0].body).value("code"), QStringLiteral("good"));
}

TEST(GoogleOAuth, ABrowserThatNeverComesBackCountsAsClosed)
{
    OAuth o;
    // No onOpen is set, so the browser opens and nobody ever visits the redirect address.
    o.config.timeoutMs = 150;
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(run(o.flow->signIn()).has_value());
    // Ten milliseconds less than the timeout, to allow for a timer that fires slightly early.
    EXPECT_GE(elapsed.elapsed(), 140);
    EXPECT_FALSE(o.flow->isWaiting());
    EXPECT_TRUE(o.tokenRequests().isEmpty());
}

TEST(GoogleOAuth, StartingAgainEndsTheWaitingSignInAsClosed)
{
    OAuth o;
    o.tokenAnswer(Reply::json(QJsonObject{{"id_token", "second"}}));
    // The task is kept without being waited for. The flow is already waiting when signIn returns,
    // before the event loop has turned.
    QCoro::Task<std::optional<GoogleSignInTokens>> first = o.flow->signIn();
    ASSERT_TRUE(o.flow->isWaiting());
    ASSERT_EQ(o.browser.opened.size(), 1);
    const QUrl stale = o.browser.opened.first();

    // Set only now, so that the first sign-in had no answer and is still open when the second
    // begins.
    o.browser.onOpen = [&](const QUrl& consent) {
        o.browser.answer(consent, QStringLiteral("code=2"));
    };
    const auto second = run(o.flow->signIn());
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->idToken, QStringLiteral("second"));
    // The first task ends without tokens and without an exception, just like a consent the user
    // closed. It is moved because a task has a single owner.
    EXPECT_FALSE(run(std::move(first)).has_value());
    ASSERT_EQ(o.browser.opened.size(), 2);
    // Each sign-in makes a state of its own, so an answer meant for one does not fit the other.
    EXPECT_NE(item(o.browser.opened[1], "state"), item(stale, "state"));

    // The first listener is closed: its late answer reaches nobody.
    QNetworkReply* late = o.browser.answer(stale, QStringLiteral("code=1"));
    ASSERT_TRUE(waitUntil([&] { return late->isFinished(); }));
    EXPECT_NE(late->error(), QNetworkReply::NoError);
    // The one exchange belongs to the second sign-in; the late code added none.
    EXPECT_EQ(o.tokenRequests().size(), 1);
}

TEST(GoogleOAuth, ItFailsBeforeTheBrowserWhenItCannotWork)
{
    struct Case {
        const char* label;
        // Runs on a complete OAuth, before signIn, and spoils one thing only.
        std::function<void(OAuth&)> setUp;
        const char* error;
        int opened;
    };
    // The first two faults lie in the settings and must be found before a browser opens, hence 0.
    // A missing browser shows only when it is asked to open the address, hence 1.
    const std::vector<Case> cases{
        {"no client id", [](OAuth& o) { o.config.clientId.clear(); },
         "accesso con Google non configurato", 0},
        {"plain http token endpoint",
         [](OAuth& o) {
             // Plain http to a host that is not loopback, which isAllowedEndpoint refuses.
             o.config.tokenEndpoint = QUrl(QStringLiteral("http://example.org/token"));
         },
         "indirizzo del servizio Google non sicuro", 0},
        {"no browser", [](OAuth& o) { o.browser.opens = false; }, "impossibile aprire il browser",
         1},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        OAuth o;
        tc.setUp(o);
        QString failure;
        try {
            // The result is dropped because an exception is expected. If none came, failure would
            // stay empty and the comparison below would fail.
            run(o.flow->signIn());
        } catch (const GoogleSignInError& e) {
            failure = QString::fromUtf8(e.what());
        }
        EXPECT_EQ(failure, QString::fromLatin1(tc.error));
        EXPECT_EQ(int(o.browser.opened.size()), tc.opened);
        // A failed start must leave no listener behind, even after the browser had been asked to
        // open.
        EXPECT_FALSE(o.flow->isWaiting());
    }
}
