/*
 * Reads the payouts and sends refunds and fiscal re-issues over the session's ApiClient, and turns
 * their failures into the texts the panel shows. A read fetches the raw body, parses it on the
 * readers' pool and returns the answer to the awaiting caller; the two posts return the body as an
 * object. The methods keep no state between calls, so guarding against a repeated action is left
 * to the caller.
 */
#include "features/payments/ledger/ledger_service.h"

#include "core/config/api_config.h"
#include "core/net/api_client.h"
#include "core/net/user_error_text.h"
#include "core/net/write_once.h"
#include "core/platform/provider_container.h"
#include "features/live/websocket_service.h"

#include <QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

const Endpoint kOwnerPayouts = endpoints::declare({"/api/owner/payouts"});
const Endpoint kProfessionalPayouts = endpoints::declare({"/api/professional/payouts"});

// Fails with an ApiError both when the fetch does and when the body is not JSON.
QCoro::Task<ledger::PayoutsAnswer> LedgerService::getPayouts(LedgerMode mode)
{
    // Copies in the coroutine's frame keep the client and the pool alive while it waits, even if
    // the service goes away.
    const auto api = m_api;
    const auto readers = m_readers;
    const QString path = mode == LedgerMode::owner ? kOwnerPayouts.url() : kProfessionalPayouts.url();
    RequestOptions request;
    request.path = path;
    // A gym's whole ledger can run to megabytes: it is read away from the UI thread, and its
    // rows are decoded only when shown.
    request.decodeLater = true;
    ApiResponse r = co_await api->fetch(std::move(request));
    // Without a raw body there is nothing left to parse, and the value in data is used as it is.
    if (r.rawBody.isEmpty())
        co_return ledger::PayoutsAnswer::fromValue(r.data);
    // The lambda owns its copy of the bytes (shared, not duplicated), so the worker reads nothing
    // from this frame.
    const auto read = [raw = r.rawBody] { return ledger::PayoutsAnswer::read(raw); };
    std::optional<ledger::PayoutsAnswer> answer = co_await QtConcurrent::run(readers.get(), read);
    if (!answer) {
        // The body goes into the response as text, so that the error carries what the server
        // really sent.
        r.data = QString::fromUtf8(r.rawBody);
        throw ApiError(ApiErrorType::badResponse, QStringLiteral("GET"), path, r, notJsonAnswerText());
    }
    co_return std::move(*answer);
}

// The arguments come by value because the coroutine may still need them after the caller's own
// have gone.
QCoro::Task<QJsonObject> LedgerService::refundPayment(QString paymentId,
                                                      std::optional<qint64> amountCents,
                                                      QString reason,
                                                      QString idempotencyKey)
{
    const auto api = m_api;
    const QString path = ApiConfig::ownerRefundPayment(paymentId);
    OJson body = OJson::object();
    // Without an amount the key is left out altogether, not sent as 0 or null.
    if (amountCents)
        body.set(QStringLiteral("amount_cents"), OJson(*amountCents));
    body.set(QStringLiteral("reason"), reason);
    const ApiResponse r = co_await writeonce::post(*api, path, body, idempotencyKey);
    co_return r.data.toObject();
}

// Sent without an idempotency key, so two calls are two requests; the panel's busy set holds back
// the second.
QCoro::Task<QJsonObject> LedgerService::refiscalizePayment(QString paymentId)
{
    const auto api = m_api;
    const QString path = ApiConfig::ownerRefiscalizePayment(paymentId);
    const OJson body = OJson::object();
    const ApiResponse r = co_await api->post(path, body);
    co_return r.data.toObject();
}

namespace ledger {

namespace {
// Empty unless the body is an object with a "detail" key, which lets both callers below fall back
// to their own text.
QString ledgerApiDetail(const ApiError& e)
{
    const std::optional<ApiResponse>& response = e.response();
    if (response && response->data.isObject() && response->data.toObject().contains(QLatin1String("detail")))
        return detailOf(response->data);
    return {};
}
} // namespace

QString loadErrorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& e) {
        const QString detail = ledgerApiDetail(e);
        if (!detail.isEmpty())
            return detail;
        if (e.statusCode() == 0)
            return e.message().isEmpty() ? QStringLiteral("errore di rete") : e.message();
        // A status without a detail shows only its number, such as "HTTP 503"; actionErrorText()
        // shows the client's message there instead.
        return QStringLiteral("HTTP ") + QString::number(e.statusCode());
    } catch (...) {
    }
    // Reached only by failures that are not an ApiError, since that handler returns on each of its
    // paths.
    return kindMessage(error, "[Ledger]");
}

QString actionErrorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& e) {
        const QString detail = ledgerApiDetail(e);
        if (!detail.isEmpty())
            return detail;
        return e.message().isEmpty() ? QStringLiteral("errore di rete") : e.message();
    } catch (...) {
    }
    return kindMessage(error, "[Ledger]");
}

} // namespace ledger

const Provider<TimerSource> ledgerTimersProvider{
    QStringLiteral("ledgerTimersProvider"),
    [](ProviderContainer&) { return std::make_shared<TimerSource>(); }};

// The global pool belongs to Qt, so the shared pointer gets a deleter that does nothing; the
// default one would delete the pool with the last reference.
const Provider<QThreadPool> ledgerReadersProvider{
    QStringLiteral("ledgerReadersProvider"),
    [](ProviderContainer&) { return std::shared_ptr<QThreadPool>(QThreadPool::globalInstance(), [](QThreadPool*) {}); }};
