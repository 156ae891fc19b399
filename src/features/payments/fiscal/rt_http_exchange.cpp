/*
 * Sends one HTTP request and sorts its end into answered, timeout, socketError or other, so
 * callers test a kind instead of Qt error codes. The coroutine arms a single timer for three steps
 * in turn, waits for the reply to finish and only then reads the outcome. Two process-wide
 * counters, kept by a guard object in the coroutine frame, hold the number of exchanges running
 * and the highest number reached; they have no lock, so the calls belong on one thread.
 */
#include "features/payments/fiscal/rt_http_exchange.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

// Consulted only when no HTTP status came: these errors mean the host was not reached or the
// connection was lost, the rest become Kind::other.
bool rtExchangeIsSocketError(QNetworkReply::NetworkError e)
{
    switch (e) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return true;
    default:
        return false;
    }
}

int rtExchangeInFlight = 0;
int rtExchangePeak = 0;

// Counts one exchange from before its request is made until its frame ends.
struct RtExchangeLoad {
    // The count rises before the comparison, so the peak includes the exchange now starting.
    RtExchangeLoad() { rtExchangePeak = std::max(rtExchangePeak, ++rtExchangeInFlight); }
    ~RtExchangeLoad() { --rtExchangeInFlight; }
    RtExchangeLoad(const RtExchangeLoad&) = delete;
    RtExchangeLoad& operator=(const RtExchangeLoad&) = delete;
};

} // namespace

int rtHttpInFlight()
{
    return rtExchangeInFlight;
}

int rtHttpPeakInFlight()
{
    return rtExchangePeak;
}

void resetRtHttpPeakInFlight()
{
    // Falls back to the current count, not to zero: with 3 requests running, the new peak starts
    // at 3.
    rtExchangePeak = rtExchangeInFlight;
}

QCoro::Task<RtHttpResult> rtHttpExchange(QByteArray verb, QUrl url, QByteArray contentType,
                                         QByteArray body, RtPrintBounds bounds,
                                         QNetworkAccessManager* manager)
{
    const RtExchangeLoad load;
    std::unique_ptr<QNetworkAccessManager> own;
    if (!manager) {
        own = std::make_unique<QNetworkAccessManager>();
        // The unique_ptr below owns the reply, so the manager must not delete it too.
        own->setAutoDeleteReplies(false);
        manager = own.get();
    }
    QNetworkRequest request(url);
    // Zero switches off Qt's own transfer timeout and leaves stepTimer as the limit.
    request.setTransferTimeout(0);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // A redirect is not followed: a 302 comes back as an answer with status 302.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    // Declared after own, so it is destroyed first, while its manager still exists.
    std::unique_ptr<QNetworkReply> reply(
        manager->sendCustomRequest(request, verb, body));

    // One timer, re-armed at each step: connect and send, the head, the body.
    auto timedOut = std::make_shared<bool>(false);
    QTimer stepTimer;
    stepTimer.setSingleShot(true);
    QNetworkReply* r = reply.get();
    QObject::connect(&stepTimer, &QTimer::timeout, r, [r, timedOut] {
        *timedOut = true;
        // Aborting finishes the reply and so ends the wait below; the flag is set first because
        // the resumed code reads it.
        r->abort();
    });
    QObject::connect(r, &QNetworkReply::requestSent, &stepTimer,
                     [&stepTimer, bounds] { stepTimer.start(bounds.response); });
    auto headSeen = std::make_shared<bool>(false);
    QObject::connect(r, &QNetworkReply::metaDataChanged, &stepTimer,
                     [&stepTimer, bounds, headSeen] {
                         // The signal can come more than once; only the first may re-arm the
                         // timer, or the body's bound would keep moving.
                         if (*headSeen)
                             return;
                         *headSeen = true;
                         stepTimer.start(bounds.body);
                     });
    stepTimer.start(bounds.connect);
    if (!r->isFinished())
        co_await qCoro(r).waitForFinished();
    stepTimer.stop();

    RtHttpResult result;
    const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Tested before the status: if the head brought 200 and the body then stalled, the status is
    // valid although the exchange timed out.
    if (*timedOut) {
        result.kind = RtHttpResult::Kind::timeout;
    } else if (status.isValid()) {
        // A 404 or 500 lands here as well, although Qt also reports it as an error.
        result.kind = RtHttpResult::Kind::answered;
        result.status = status.toInt();
        result.body = r->readAll();
        result.server = r->rawHeader("Server");
    } else if (rtExchangeIsSocketError(r->error())) {
        result.kind = RtHttpResult::Kind::socketError;
        result.error = r->errorString();
    } else {
        result.kind = RtHttpResult::Kind::other;
        result.error = r->errorString();
    }
    // Closed on every path: the reply and its manager go with this frame.
    r->abort();
    co_return result;
}
