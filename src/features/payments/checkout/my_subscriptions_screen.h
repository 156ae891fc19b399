#pragma once

#include "features/payments/checkout/memberships_host.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

#include <optional>

class ClientMessagingOps;
class QVBoxLayout;

// "Le Mie Iscrizioni": the client's gym membership, personal-trainer subscription and the way
// to his receipts, three loads of their own.
class MySubscriptionsScreen : public CheckoutPage {
    Q_OBJECT
public:
    MySubscriptionsScreen(ProviderContainer& ref, MembershipsHost host, QWidget* parent = nullptr);

    QCoro::Task<> loadTrainer();
    QCoro::Task<> loadReceipts();
    QCoro::Task<> loadGym(QString gymId);
    QCoro::Task<> cancelTrainer();

    bool trainerLoaded() const { return m_trainerLoaded; }
    bool gymLoaded() const { return m_gymLoaded; }
    bool receiptsLoaded() const { return m_receiptsLoaded; }
    const std::optional<QJsonObject>& trainerSubscription() const { return m_trainer; }
    const std::optional<QJsonObject>& gymMembership() const { return m_gym; }

Q_SIGNALS:
    void trainerLoadFinished();
    void gymLoadFinished();
    void receiptsLoadFinished();
    void cancelFinished(bool ok);

private:
    void onProfile(const AsyncValue<ClientProfile>& value);
    void rebuild();
    QWidget* buildGymCard(QWidget* parent);
    QWidget* buildTrainerCard(QWidget* parent);
    QWidget* buildReceiptsCard(QWidget* parent);
    std::optional<ClientProfile> profile() const;

    ProviderContainer& m_ref;
    MembershipsHost m_host;
    std::shared_ptr<ClientMessagingOps> m_ops;
    std::optional<QJsonObject> m_trainer;
    bool m_trainerLoaded = false;
    std::optional<QJsonObject> m_gym;
    bool m_gymLoaded = false;
    std::optional<QString> m_gymLoading; // the gym id of the load running
    QJsonArray m_receipts;
    bool m_receiptsLoaded = false;
    bool m_cancelling = false;
    QVBoxLayout* m_list = nullptr;
    QPointer<QWidget> m_content;
};

// Pushes the page over the window of context (sliding up) and ends when it closes.
QCoro::Task<> openMySubscriptionsScreen(QWidget* context, ProviderContainer& ref,
                                        MembershipsHost host);
