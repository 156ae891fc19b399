/*
 * Gives out idempotency keys, sends them with a POST and decides when a key may be forgotten. The
 * order is keyFor, then writeonce::post with that key, then settleAfter with the error. A lost
 * answer keeps the key, so the retry repeats it; any other end drops it.
 */
#include "core/net/write_once.h"

#include <QUuid>

namespace writeonce {

QString unknownOutcomeText()
{
    return QStringLiteral("Nessuna risposta dal server: non sappiamo se l'operazione è stata "
                          "registrata. Verifica il cliente prima di riprovare.");
}

bool isUnknownOutcome(const ApiError& error)
{
    switch (error.type()) {
    case ApiErrorType::connectionTimeout:
    case ApiErrorType::sendTimeout:
    case ApiErrorType::receiveTimeout:
    case ApiErrorType::connectionError:
        // An attached response proves that the backend answered, whatever the error type says.
        return !error.response().has_value();
    default:
        return false;
    }
}

bool isUnknownOutcome(const std::exception_ptr& error)
{
    // No error means the write succeeded, so settleAfter with a null pointer drops the key.
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& e) {
        return isUnknownOutcome(e);
    } catch (...) {
        return false;
    }
}

QString newKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QCoro::Task<ApiResponse> post(ApiClient& api, QString path, std::optional<OJson> body, QString key)
{
    RequestOptions o;
    o.method = QStringLiteral("POST");
    o.path = std::move(path);
    if (body)
        o.body = body->toJson();
    // A key made here is not handed back, so a caller that may retry has to pass its own.
    o.headers.insert(kHeader, (key.isEmpty() ? newKey() : key).toUtf8());
    co_return co_await api.fetch(std::move(o));
}

} // namespace writeonce

QString WriteIntent::keyFor(const QString& intent)
{
    // With "subscribe|m-7|11" held, asking for it again returns the same key, while
    // "subscribe|m-7|12" replaces both intent and key.
    if (m_key.isEmpty() || intent != m_intent)
        return restart(intent);
    return m_key;
}

QString WriteIntent::restart(const QString& intent)
{
    m_intent = intent;
    m_key = writeonce::newKey();
    return m_key;
}

void WriteIntent::settle()
{
    m_intent.clear();
    m_key.clear();
}

void WriteIntent::settleAfter(const std::exception_ptr& error)
{
    if (!writeonce::isUnknownOutcome(error))
        settle();
}

QString WriteIntents::keyFor(const QString& intent)
{
    auto it = m_keys.find(intent);
    if (it == m_keys.end())
        it = m_keys.insert(intent, writeonce::newKey());
    return *it;
}

void WriteIntents::settleAfter(const QString& intent, const std::exception_ptr& error)
{
    if (!writeonce::isUnknownOutcome(error))
        settle(intent);
}
