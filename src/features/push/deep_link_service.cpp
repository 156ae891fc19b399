/*
 * Turns links handed to the program into calls of a login or a post callback. Links come in
 * through setInitialLink() and receive(); those arriving before init() wait in a bounded queue.
 * start() stores the callbacks and runs init(), which handles the launching link, begins listening
 * and replays the queue. handle() has parse() sort each link into login, post or none and calls
 * the matching callback. After dispose() links are dropped until init() runs again.
 */
#include "features/push/deep_link_service.h"

#include "core/platform/url_opener.h"

#include "core/config/app_settings.h"
#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>

namespace {

// Must stay in lower case: parse() compares it with a lower-cased scheme.
const QString kScheme = QStringLiteral("corvanta");
constexpr int kFrameMs = 16;

// Path segments, each decoded on its own so that an encoded slash stays inside its segment.
QStringList segmentsOf(const QUrl& url)
{
    // The path is split while still encoded: "/post/a%2Fb" gives "post" and "a/b". Empty parts are
    // skipped, so doubled or trailing slashes add no segments.
    QStringList out;
    const QStringList raw =
        url.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& s : raw)
        out << QUrl::fromPercentEncoding(s.toUtf8());
    return out;
}

QString queryValue(const QUrl& url, const QString& key)
{
    return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
}

} // namespace

bool isSafeExternalLink(const QUrl& url)
{
    return UrlOpener::isAllowed(url);
}

DeepLinkService::DeepLinkService(QString webHost, QObject* parent)
    : QObject(parent)
    , m_webHost(std::move(webHost))
{
}

// Trimming and lower-casing happen here once. A setting that is present but blank yields an empty
// host, with which parse() accepts no web links.
QString DeepLinkService::webHostSetting(const AppSettings& settings)
{
    return settings.prefs()
        .value(QLatin1String(kWebHostKey), QStringLiteral("app.corvanta.app"))
        .toString()
        .trimmed()
        .toLower();
}

// Returns kind none for whatever it does not recognise, including a login without a token and a
// post without an id. A link qualifies by the custom scheme, or by http or https with exactly the
// configured host.
DeepLinkTarget DeepLinkService::parse(const QUrl& link, const QString& webHost)
{
    DeepLinkTarget target;
    if (!link.isValid())
        return target;
    const QString scheme = link.scheme().toLower();
    const bool custom = scheme == kScheme;
    const bool web = (scheme == QLatin1String("https") || scheme == QLatin1String("http")) &&
                     !webHost.isEmpty() && link.host().compare(webHost, Qt::CaseInsensitive) == 0;
    if (!custom && !web)
        return target;
    const QStringList segments = segmentsOf(link);
    QString word;
    QStringList rest = segments; // the segments after the target word
    if (custom && !link.host().isEmpty()) {
        word = link.host().toLower();
    } else if (!segments.isEmpty()) {
        word = segments.first();
        rest = segments.mid(1);
    }
    if (word == QLatin1String("login")) {
        const QString token = queryValue(link, QStringLiteral("one_time"));
        if (token.isEmpty())
            return target;
        target.kind = DeepLinkTarget::Kind::login;
        target.token = token;
        // Just the exact value "1" counts as verified; a missing parameter or another value leaves
        // it false.
        target.verified = queryValue(link, QStringLiteral("verified")) == QLatin1String("1");
        return target;
    }
    if (word == QLatin1String("post") || word == QLatin1String("p")) {
        // Web: "/post/<id>"; custom: "corvanta://post/<id>", the last segment when more follow.
        const QString id = web ? (segments.size() >= 2 ? segments.at(1) : QString())
                               : (rest.isEmpty() ? QString() : rest.last());
        if (id.isEmpty())
            return target;
        target.kind = DeepLinkTarget::Kind::post;
        target.postId = id;
    }
    return target;
}

QStringList DeepLinkService::linksIn(const QStringList& arguments)
{
    QStringList links;
    for (const QString& a : arguments) {
        if (a.startsWith(QLatin1Char('-')))
            continue;
        const QUrl url(a, QUrl::StrictMode);
        // A one-letter scheme is refused because a Windows path such as "C:/x" parses as a URL
        // with scheme "c". The size test wants something after the colon: "corvanta:" has 9
        // characters, not more than 8 + 1, and is left out.
        if (url.isValid() && url.scheme().size() > 1 && a.size() > url.scheme().size() + 1)
            links << a;
    }
    return links;
}

void DeepLinkService::setInitialLink(std::optional<QString> link)
{
    m_initialLink = std::move(link);
}

void DeepLinkService::receive(const QString& link)
{
    if (m_listening) {
        // The launching link may come once more as the first later link; only that repeat goes.
        if (m_skipNext) {
            // The skip is used up by the first later link whether it matches or not, so the same
            // link opened again afterwards is handled.
            const bool repeat = *m_skipNext == link;
            m_skipNext.reset();
            if (repeat)
                return;
        }
        handle(link);
        return;
    }
    if (m_disposed)
        return;
    m_waiting << link;
    // When a ninth link arrives the oldest is dropped, so the newest eight are kept.
    while (m_waiting.size() > kMaxWaiting)
        m_waiting.removeFirst();
}

void DeepLinkService::start(OneTimeLogin onOneTimeLogin, PostLink onPostLink)
{
    // The callbacks must be in place first: init() handles the launching and the waiting links as
    // it runs, and handle() discards a link whose callback is not set.
    m_onOneTimeLogin = std::move(onOneTimeLogin);
    m_onPostLink = std::move(onPostLink);
    fireAndForget(init(), "[DeepLink]");
}

QCoro::Task<> DeepLinkService::init()
{
    if (m_listening)
        co_return;
    m_disposed = false;
    try {
        if (m_initialLink && !m_initialLink->isEmpty()) {
            const QString link = *m_initialLink;
            // Cleared before handling, so that an init() after dispose() does not replay the
            // launching link.
            m_initialLink.reset();
            m_skipNext = link;
            handle(link);
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("[DeepLink] getInitialLink failed: ") +
                                  QString::fromUtf8(e.what());
    }
    // Listening has to be on before the replay, since receive() would otherwise queue each link
    // again. Replaying through receive() also applies the skip of a repeated launching link to the
    // first one waiting.
    m_listening = true;
    const QStringList waiting = m_waiting;
    m_waiting.clear();
    for (const QString& link : waiting)
        receive(link);
    co_return;
}

// The callbacks are kept, so init() alone can resume with them. Clearing the queue and the skip
// keeps links of the ended session from affecting the next.
QCoro::Task<> DeepLinkService::dispose()
{
    m_listening = false;
    m_disposed = true;
    m_waiting.clear();
    m_skipNext.reset();
    co_return;
}

void DeepLinkService::handle(const QString& link)
{
    const QUrl url(link, QUrl::StrictMode);
    // Never the query: a sign-in link carries its token there.
    qDebug().noquote() << "[DeepLink] received: " + url.scheme() + "://" + url.host() + url.path();
    const DeepLinkTarget target = parse(url, m_webHost);
    switch (target.kind) {
    case DeepLinkTarget::Kind::login:
        if (m_onOneTimeLogin)
            m_onOneTimeLogin(target.token, target.verified);
        break;
    case DeepLinkTarget::Kind::post:
        if (m_onPostLink)
            m_onPostLink(target.postId);
        break;
    case DeepLinkTarget::Kind::none:
        break;
    }
}

void DeepLinkService::goToPostWhenRouted(std::weak_ptr<AppNavigator> navigator, QString postId,
                                         QObject* context, int attempts)
{
    if (attempts <= 0 || !context)
        return;
    // Each try waits 16 ms first, so the default 20 tries span about 320 ms and then end silently.
    // With context as the timer's receiver, its destruction cancels the pending try; the navigator
    // is held weakly and its end stops the tries too.
    QTimer::singleShot(kFrameMs, context, [navigator, postId, context, attempts] {
        auto nav = navigator.lock();
        if (!nav)
            return;
        if (nav->hasView()) {
            // Encoding keeps the id within one path segment: "a/b" becomes "/post/a%2Fb".
            nav->go(QStringLiteral("/post/") + QString::fromUtf8(QUrl::toPercentEncoding(postId)));
            return;
        }
        goToPostWhenRouted(navigator, postId, context, attempts - 1);
    });
}
