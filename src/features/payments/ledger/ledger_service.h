#pragma once

#include "core/net/endpoint.h"
#include "core/platform/provider_decl.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

class ApiClient;
class TimerSource;

// The two payouts reads; the ledger keeps no copy of them.
extern const Endpoint kOwnerPayouts;
extern const Endpoint kProfessionalPayouts;

enum class LedgerMode { owner, professional };

// The ledger's calls on the session's ApiClient.
class LedgerService {
public:
    explicit LedgerService(std::shared_ptr<ApiClient> api) : m_api(std::move(api)) {}

    // The body as it came (an answer that is not a map is the caller's to judge), decoded on
    // the thread pool.
    QCoro::Task<QJsonValue> getPayouts(LedgerMode mode);
    // POST ".../refund" with {amount_cents (only when given), reason} and idempotencyKey (a new
    // one when empty) as Idempotency-Key: a retry of the same refund passes the same key.
    QCoro::Task<QJsonObject> refundPayment(QString paymentId, std::optional<qint64> amountCents,
                                           QString reason, QString idempotencyKey = {});
    // POST ".../refiscalize" with {}.
    QCoro::Task<QJsonObject> refiscalizePayment(QString paymentId);

private:
    std::shared_ptr<ApiClient> m_api;
};

namespace ledger {
// A failed load: the body's detail, else the client's message (or "errore di rete") without a
// status, else "HTTP " and the status; any other failure an Italian sentence of its kind.
QString loadErrorText(const std::exception_ptr& error);
// A failed action: the body's detail, else the client's message or "errore di rete"; any other
// failure an Italian sentence of its kind.
QString actionErrorText(const std::exception_ptr& error);
} // namespace ledger

// The ledger's timers (the reload after a refund); tests hand in a manual source.
extern const Provider<TimerSource> ledgerTimersProvider;
