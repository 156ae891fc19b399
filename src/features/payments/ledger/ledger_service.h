#pragma once

#include "core/net/endpoint.h"
#include "core/platform/provider_decl.h"
#include "features/payments/ledger/ledger_answer.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

class ApiClient;
class QThreadPool;
class TimerSource;

// The two payouts reads; the ledger keeps no copy of them.
extern const Endpoint kOwnerPayouts;
extern const Endpoint kProfessionalPayouts;

enum class LedgerMode { owner, professional };

// The ledger's calls on the session's ApiClient.
class LedgerService {
public:
    LedgerService(std::shared_ptr<ApiClient> api, std::shared_ptr<QThreadPool> readers)
        : m_api(std::move(api)), m_readers(std::move(readers))
    {
    }

    // The answer read on the thread pool (an answer that is not a map is the caller's to
    // judge); its rows stay undecoded until asked for.
    QCoro::Task<ledger::PayoutsAnswer> getPayouts(LedgerMode mode);
    // POST ".../refund" with {amount_cents (only when given), reason} and idempotencyKey (a new
    // one when empty) as Idempotency-Key: a retry of the same refund passes the same key.
    QCoro::Task<QJsonObject> refundPayment(QString paymentId, std::optional<qint64> amountCents,
                                           QString reason, QString idempotencyKey = {});
    // POST ".../refiscalize" with {}.
    QCoro::Task<QJsonObject> refiscalizePayment(QString paymentId);

private:
    std::shared_ptr<ApiClient> m_api;
    std::shared_ptr<QThreadPool> m_readers;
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
// Where the answers are read: the application's thread pool; tests hand in one they hold.
extern const Provider<QThreadPool> ledgerReadersProvider;
