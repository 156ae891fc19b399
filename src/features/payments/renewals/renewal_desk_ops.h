#pragma once

#include "core/net/api_client.h"
#include "core/platform/provider_decl.h"
#include "core/utils/ordered_json.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

class TimerSource;

// The desk's renewal calls (plans, gym settings, renewals, card terminal, online checkout,
// WhatsApp link, member phone). The owner and the staff use the same backend paths; the feature
// keeps its own facade so that it needs no workspace. Intent ids and checkout sessions travel
// exactly as given; nothing here is retried.
class RenewalDeskOps {
public:
    explicit RenewalDeskOps(std::shared_ptr<ApiClient> api)
        : m_api(std::move(api))
    {
    }

    QCoro::Task<QJsonArray> getSubscriptionPlans();
    QCoro::Task<QJsonObject> getGymSettings();
    // paymentMethod "cash" when none; the intent id only when given. The renewal, the checkout
    // and the terminal charge send idempotencyKey (a new one when empty) as Idempotency-Key: a
    // retry of the same intent passes the same key.
    QCoro::Task<QJsonObject> renewSubscription(QString clientId, QString planId,
                                               QString paymentMethod = QStringLiteral("cash"),
                                               std::optional<QString> stripePaymentIntentId = {},
                                               QString idempotencyKey = {});
    QCoro::Task<QJsonObject> createRenewalCheckout(QString clientId, QString planId,
                                                   QString idempotencyKey = {});
    QCoro::Task<QJsonObject> getRenewalCheckoutStatus(QString sessionId);
    // Throws std::invalid_argument for an amount that is not above zero: nothing is charged.
    QCoro::Task<QJsonObject> processTerminalPayment(QString currency, QString description,
                                                    OJson metadata, double amount,
                                                    QString idempotencyKey = {});
    QCoro::Task<QJsonObject> getTerminalPaymentStatus(QString paymentIntentId);
    QCoro::Task<> cancelTerminalPayment(QString paymentIntentId);
    QCoro::Task<> simulateTerminalPayment();
    QCoro::Task<QJsonObject> getRenewalsDue();
    QCoro::Task<QJsonObject> generateWhatsappLink(QString phone, QString message);
    QCoro::Task<QJsonObject> updateMemberPhone(QString memberId, QString phone);

private:
    std::shared_ptr<ApiClient> m_api;
};

extern const Provider<RenewalDeskOps> renewalDeskOpsProvider;
// The terminal and checkout polls' timers (Qt timers; tests hand in a manual source).
extern const Provider<TimerSource> renewalTimersProvider;

