#pragma once

#include "features/payments/checkout/memberships_host.h"

#include <QJsonObject>
#include <QPointer>

#include <optional>

class AccentCard;
class ClientMessagingOps;
class QLabel;
class QToolButton;

// "Trainer Personale" among the client's settings: the active personal-trainer subscription,
// leading to the trainer's profile, with a direct cancellation. Without one it takes no space.
// Every new value of the client's profile loads it again.
class DirectHireTrainerTile : public QWidget {
    Q_OBJECT
public:
    DirectHireTrainerTile(ProviderContainer& ref, MembershipsHost host, QWidget* parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> cancel();

    bool isLoaded() const { return m_loaded; }
    bool isCancelling() const { return m_cancelling; }
    const std::optional<QJsonObject>& subscription() const { return m_subscription; }
    AccentCard* card() const { return m_card; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    QLabel* scheduledBadge() const { return m_badge; }
    QToolButton* cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void loadFinished();
    void cancelFinished();

private:
    void refresh();

    ProviderContainer& m_ref;
    MembershipsHost m_host;
    std::shared_ptr<ClientMessagingOps> m_ops;
    bool m_loaded = false;
    bool m_cancelling = false;
    std::optional<QJsonObject> m_subscription;
    AccentCard* m_card;
    QLabel* m_subtitle;
    QLabel* m_badge;
    QToolButton* m_cancel;
};
