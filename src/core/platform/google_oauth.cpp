/*
 * Signs a user in with Google through the external browser, using the authorisation code flow with
 * PKCE. signIn() checks the configuration, opens a one-time HTTP server on a loopback port, sends
 * the browser to the authorisation page and waits for the redirect back to that port. The code in
 * the redirect is then traded for tokens by exchangeCode(). The state value ties the redirect to
 * this attempt, and the verifier, sent only in the token request, ties the code to it.
 */
#include "core/platform/google_oauth.h"

#include "core/platform/url_opener.h"

#include "core/config/app_settings.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QCryptographicHash>
#include <QDebug>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace {

constexpr int kMaxRequestHead = 16 * 1024;
// When this runs out before any response headers arrive, the reply has no HTTP status and
// exchangeCode() reports the service as unreachable.
constexpr int kTokenTimeoutMs = 30 * 1000;

// Draws from the system's random generator. Three bytes become four characters, so 24 bytes give
// 32, and the URL-safe alphabet without padding needs no escaping in a query.
QByteArray randomUrlSafe(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator* gen = QRandomGenerator::system();
    for (char& c : raw)
        c = char(gen->bounded(256));
    return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray formBody(const QList<std::pair<QString, QString>>& fields)
{
    QByteArray body;
    for (const auto& [key, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        // Key and value are encoded separately, so a '&' or '=' inside a value cannot split the
        // field: the value "4/a=b" is sent as "4%2Fa%3Db".
        body += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

QByteArray page(const QString& message)
{
    return QStringLiteral("<!doctype html><html lang=\"it\"><head><meta charset=\"utf-8\">"
                          "<title>Accesso con Google</title></head><body style=\"font-family:"
                          "sans-serif;background:#0A0A0A;color:#F5F5F5;text-align:center;"
                          "padding-top:80px\"><p>%1</p></body></html>")
        .arg(message.toHtmlEscaped())
        .toUtf8();
}

} // namespace

// Waits on 127.0.0.1 for the browser to come back with the answer of one authorisation.
// Requests with another path or without the expected state are answered and ignored.
class LoopbackRedirectServer : public QObject {
    Q_OBJECT
public:
    // A default Outcome, as finish({}) passes, means that no answer came. An error sent back by
    // Google still counts as answered.
    struct Outcome {
        bool answered = false; // false: timed out or cancelled
        QUrlQuery query;
    };

    LoopbackRedirectServer(QString expectedState, int timeoutMs, QObject* parent)
        : QObject(parent)
        , m_tcp(new QTcpServer(this))
        , m_timer(new QTimer(this))
        , m_state(std::move(expectedState))
    {
        m_timer->setSingleShot(true);
        m_timer->setInterval(timeoutMs);
        connect(m_timer, &QTimer::timeout, this, [this] { finish({}); });
        connect(m_tcp, &QTcpServer::newConnection, this, &LoopbackRedirectServer::accept);
    }

    bool listen()
    {
        // Port 0 lets the system pick a free one, so port() has a meaning only after this
        // succeeds, and the redirect address must be built after it.
        if (!m_tcp->listen(QHostAddress::LocalHost, 0))
            return false;
        m_timer->start();
        return true;
    }
    quint16 port() const { return m_tcp->serverPort(); }
    bool isDone() const { return m_done; }
    const Outcome& outcome() const { return m_outcome; }

    void cancel() { finish({}); }

    // Stops listening and goes once the answers written so far have left.
    void retire()
    {
        m_tcp->close();
        m_timer->stop();
        m_retiring = true;
        deleteIfIdle();
    }

Q_SIGNALS:
    void finished();

private:
    // The first of answer, timeout and cancel wins, and later calls change nothing. The outcome is
    // stored before finished() is emitted because the code waiting on that signal reads it on
    // resuming. Closing m_tcp stops new connections only; sockets already accepted can still send
    // their reply.
    void finish(Outcome outcome)
    {
        if (m_done)
            return;
        m_done = true;
        m_outcome = std::move(outcome);
        m_tcp->close();
        m_timer->stop();
        Q_EMIT finished();
    }

    void accept()
    {
        // One newConnection signal may stand for several waiting connections, so the queue is
        // emptied each time.
        while (QTcpSocket* socket = m_tcp->nextPendingConnection()) {
            // Sockets start as children of m_tcp; from here their lifetime follows this object
            // instead.
            socket->setParent(this);
            ++m_open;
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                // Deferred because this runs inside the socket's own signal.
                socket->deleteLater();
                --m_open;
                deleteIfIdle();
            });
        }
    }

    // Collects one connection's request until the blank line that ends its headers, since TCP may
    // deliver it in pieces: "GET /?co" may come first and the rest in a later readyRead. Only a
    // GET for "/" with the expected state ends the wait; the other requests get an error page and
    // the server goes on listening until the timer fires.
    void read(QTcpSocket* socket)
    {
        QByteArray& head = m_heads[socket];
        head += socket->readAll();
        const qsizetype end = head.indexOf("\r\n\r\n");
        if (end < 0) {
            if (head.size() > kMaxRequestHead)
                reply(socket, 431, page(QStringLiteral("Richiesta troppo grande.")));
            return;
        }
        // "GET /?code=x&state=y HTTP/1.1" splits into three parts, the second being the target.
        const QList<QByteArray> line = head.left(head.indexOf("\r\n")).split(' ');
        // head is a reference into m_heads, so the request line is copied out of it before the
        // entry goes.
        m_heads.remove(socket);
        if (line.size() != 3 || line[0] != "GET") {
            reply(socket, 405, page(QStringLiteral("Richiesta non valida.")));
            return;
        }
        const QUrl target(QString::fromLatin1(line[1]));
        // Browsers also ask for things such as /favicon.ico, which must not end the wait. Once
        // m_done is set, a repeated redirect gets the same 404.
        if (target.path() != QLatin1String("/") || m_done) {
            reply(socket, 404, page(QStringLiteral("Pagina non trovata.")));
            return;
        }
        const QUrlQuery query(target);
        // A redirect that does not carry this authorisation's state is not ours to trust.
        if (query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != m_state) {
            reply(socket, 400, page(QStringLiteral("Risposta di accesso non valida.")));
            return;
        }
        const bool failed = query.hasQueryItem(QStringLiteral("error"));
        // The page is queued before finish(), because finishing wakes signIn(), which retires the
        // server. The socket is still counted in m_open, so the server stays until the page has
        // left.
        reply(socket, 200,
              page(failed ? QStringLiteral("Accesso non completato. Puoi chiudere questa finestra.")
                          : QStringLiteral("Accesso completato. Puoi chiudere questa finestra e "
                                           "tornare all'app.")));
        finish({true, query});
    }

    // Each status passed here needs an entry in reasons, or the status line goes out without its
    // phrase.
    void reply(QTcpSocket* socket, int status, const QByteArray& body)
    {
        static const QHash<int, QByteArray> reasons{{200, "OK"},
                                                    {400, "Bad Request"},
                                                    {404, "Not Found"},
                                                    {405, "Method Not Allowed"},
                                                    {431, "Request Header Fields Too Large"}};
        // body is already UTF-8, so its size is in bytes as Content-Length requires; an accented
        // letter counts as two.
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasons.value(status) +
                         "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                         QByteArray::number(body.size()) +
                         "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
        socket->write(out);
        // Closes only after the pending bytes have been written.
        socket->disconnectFromHost();
    }

    // Called on retiring and after each disconnect, so whichever comes last schedules the
    // deletion.
    void deleteIfIdle()
    {
        if (m_retiring && m_open <= 0)
            deleteLater();
    }

    QTcpServer* m_tcp;
    QTimer* m_timer;
    QString m_state;
    // Requests whose headers are not complete yet, by connection.
    QHash<QTcpSocket*, QByteArray> m_heads;
    Outcome m_outcome;
    // Accepted sockets that have not disconnected yet.
    int m_open = 0;
    bool m_done = false;
    bool m_retiring = false;
};

// A null opener is replaced by a plain UrlOpener, so open() always has one to call.
ExternalBrowser::ExternalBrowser(std::shared_ptr<UrlOpener> opener)
    : m_opener(opener ? std::move(opener) : std::make_shared<UrlOpener>())
{
}

bool ExternalBrowser::open(const QUrl& url)
{
    return m_opener->openSignInPage(url);
}

// Empty endpoints and a timeout that is missing, not a number or not positive leave the defaults
// of GoogleOAuthConfig in place. A stored 120 seconds becomes 120000 ms.
GoogleOAuthConfig GoogleOAuthConfig::fromSettings(const AppSettings& settings)
{
    GoogleOAuthConfig c;
    const QSettings& s = settings.prefs();
    c.clientId = s.value(QLatin1String(kClientId)).toString().trimmed();
    c.clientSecret = s.value(QLatin1String(kClientSecret)).toString().trimmed();
    const QString auth = s.value(QLatin1String(kAuthorizationEndpoint)).toString().trimmed();
    if (!auth.isEmpty())
        c.authorizationEndpoint = QUrl(auth);
    const QString token = s.value(QLatin1String(kTokenEndpoint)).toString().trimmed();
    if (!token.isEmpty())
        c.tokenEndpoint = QUrl(token);
    bool ok = false;
    const int seconds = s.value(QLatin1String(kTimeoutSeconds)).toInt(&ok);
    if (ok && seconds > 0)
        c.timeoutMs = seconds * 1000;
    return c;
}

bool GoogleOAuthConfig::isAllowedEndpoint(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") && QHostAddress(url.host()).isLoopback();
}

PkcePair PkcePair::generate()
{
    PkcePair p;
    p.verifier = randomUrlSafe(48); // 64 characters
    p.challenge = challengeFor(p.verifier);
    return p;
}

// The SHA-256 digest is 32 bytes, which gives 43 characters without padding. This must stay in
// step with the "S256" method named in the authorisation URL.
QByteArray PkcePair::challengeFor(const QByteArray& verifier)
{
    return QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QUrl googleAuthorizationUrl(const GoogleOAuthConfig& config, const QString& redirectUri,
                            const QString& state, const QByteArray& challenge)
{
    QUrl url = config.authorizationEndpoint;
    // Starts from the endpoint's own query, so parameters already in a configured address are
    // kept.
    QUrlQuery q(url);
    q.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    q.addQueryItem(QStringLiteral("client_id"), config.clientId);
    q.addQueryItem(QStringLiteral("redirect_uri"), redirectUri);
    q.addQueryItem(QStringLiteral("scope"), config.scopes.join(QLatin1Char(' ')));
    q.addQueryItem(QStringLiteral("state"), state);
    q.addQueryItem(QStringLiteral("code_challenge"), QString::fromLatin1(challenge));
    q.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    q.addQueryItem(QStringLiteral("prompt"), QStringLiteral("select_account"));
    url.setQuery(q);
    return url;
}

// config is called at each signIn() rather than here, so changed settings apply from the next
// attempt.
GoogleOAuthFlow::GoogleOAuthFlow(std::function<GoogleOAuthConfig()> config, OpenBrowser openBrowser,
                                 QObject* parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_openBrowser(std::move(openBrowser))
    , m_network(new QNetworkAccessManager(this))
{
}

GoogleOAuthFlow::~GoogleOAuthFlow() = default;

// Ends the wait for the browser, and signIn() then returns nullopt rather than throwing. Once the
// answer has arrived this has no effect, so a token exchange under way goes on.
void GoogleOAuthFlow::cancel()
{
    if (m_server)
        m_server->cancel();
}

bool GoogleOAuthFlow::isWaiting() const
{
    return m_server && !m_server->isDone();
}

// Gives nullopt when the user cancels, refuses or lets the time run out, and throws
// GoogleSignInError for whatever the user should be told about. Configuration checks come first,
// so a bad setting never opens the browser or ends an earlier attempt.
QCoro::Task<std::optional<GoogleSignInTokens>> GoogleOAuthFlow::signIn()
{
    QPointer<GoogleOAuthFlow> self = this;
    // One copy serves the whole attempt, so settings changed while the browser is open cannot mix
    // two configurations.
    const GoogleOAuthConfig config = m_config();
    if (config.clientId.isEmpty())
        throw GoogleSignInError(QStringLiteral("accesso con Google non configurato"));
    if (!GoogleOAuthConfig::isAllowedEndpoint(config.authorizationEndpoint) ||
        !GoogleOAuthConfig::isAllowedEndpoint(config.tokenEndpoint))
        throw GoogleSignInError(QStringLiteral("indirizzo del servizio Google non sicuro"));
    // Only one attempt waits at a time: an earlier one ends here as cancelled.
    cancel();

    const PkcePair pkce = PkcePair::generate();
    const QString state = QString::fromLatin1(randomUrlSafe(24));
    auto* server = new LoopbackRedirectServer(state, config.timeoutMs, this);
    if (!server->listen()) {
        delete server;
        throw GoogleSignInError(QStringLiteral("impossibile ricevere la risposta del browser"));
    }
    m_server = server;
    // The token request must repeat this exact address, so the same string goes to both steps.
    const QString redirectUri = QStringLiteral("http://127.0.0.1:%1/").arg(server->port());
    if (!m_openBrowser(googleAuthorizationUrl(config, redirectUri, state, pkce.challenge))) {
        m_server = nullptr;
        server->retire();
        throw GoogleSignInError(QStringLiteral("impossibile aprire il browser"));
    }
    qDebug() << "[GoogleSignIn] waiting for the browser on port" << server->port();

    // The server is a child of this flow and goes with it, so the pointer is checked before the
    // outcome is read.
    QPointer<LoopbackRedirectServer> guard = server;
    co_await qCoro(server, &LoopbackRedirectServer::finished);
    if (!guard)
        co_return std::nullopt;
    // Copied, because retire() may schedule the server's deletion.
    const LoopbackRedirectServer::Outcome outcome = guard->outcome();
    guard->retire();
    if (!self)
        co_return std::nullopt;
    if (!outcome.answered)
        co_return std::nullopt;
    const QString error = outcome.query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    // The user's refusal on Google's page counts as a cancel, not as an error to show.
    if (error == QLatin1String("access_denied"))
        co_return std::nullopt;
    if (!error.isEmpty()) {
        const QString detail =
            outcome.query.queryItemValue(QStringLiteral("error_description"), QUrl::FullyDecoded);
        throw GoogleSignInError(detail.isEmpty() ? error : detail);
    }
    const QString code = outcome.query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (code.isEmpty())
        throw GoogleSignInError(QStringLiteral("risposta di Google senza codice"));
    GoogleSignInTokens tokens = co_await exchangeCode(config, code, redirectUri, pkce.verifier);
    co_return tokens;
}

// The parameters are taken by value because the coroutine suspends during the request, and
// references to the caller's values might not last that long.
QCoro::Task<GoogleSignInTokens> GoogleOAuthFlow::exchangeCode(GoogleOAuthConfig config,
                                                              QString code, QString redirectUri,
                                                              QByteArray verifier)
{
    QList<std::pair<QString, QString>> fields{
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("code"), code},
        {QStringLiteral("redirect_uri"), redirectUri},
        {QStringLiteral("client_id"), config.clientId},
        {QStringLiteral("code_verifier"), QString::fromLatin1(verifier)},
    };
    // The secret is optional: without one the field is left out rather than sent empty.
    if (!config.clientSecret.isEmpty())
        fields.append({QStringLiteral("client_secret"), config.clientSecret});
    QNetworkRequest request(config.tokenEndpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("Accept", "application/json");
    request.setTransferTimeout(kTokenTimeoutMs);
    const QByteArray body = formBody(fields);

    // The reply is released with deleteLater on every way out, exceptions included, since the
    // coroutine may be resumed from one of the reply's own signals.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        m_network->post(request, body), [](QNetworkReply* r) { r->deleteLater(); });
    if (!reply->isFinished())
        co_await qCoro(reply.get()).waitForFinished();
    // The status exists only if an HTTP answer came, which separates a network failure from a
    // refusal whose body gives the reason.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw GoogleSignInError(QStringLiteral("servizio Google non raggiungibile"));
    // A body that is not JSON gives an empty object, so a 502 with an HTML page ends as the
    // message "HTTP 502".
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    if (status.toInt() != 200) {
        QString detail = answer.value(QLatin1String("error_description")).toString();
        if (detail.isEmpty())
            detail = answer.value(QLatin1String("error")).toString();
        if (detail.isEmpty())
            detail = QStringLiteral("HTTP %1").arg(status.toInt());
        throw GoogleSignInError(detail);
    }
    GoogleSignInTokens tokens;
    // A token absent from the answer is left as an empty string; it does not throw.
    tokens.idToken = answer.value(QLatin1String("id_token")).toString();
    tokens.accessToken = answer.value(QLatin1String("access_token")).toString();
    co_return tokens;
}

#include "google_oauth.moc"
