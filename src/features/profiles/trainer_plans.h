#pragma once

#include "core/net/write_once.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class ProviderContainer;
class QWidget;

// A trainer's plans on his public profile and the viewer's active trainer subscription: their
// loads, the plans sheet, the subscription (checkout, then consent) and the cancellation.
class TrainerPlans : public QObject {
    Q_OBJECT
public:
    TrainerPlans(ProviderContainer& ref, QWidget* screen, QString trainerId);

    // The trainer's username as the consent sheet names him.
    void setTrainerName(const QString& username) { m_trainerName = username; }
    const QJsonArray& offerings() const { return m_offerings; }
    std::optional<QJsonObject> activeSubscription() const { return m_active; }

    // Both loads, not awaited; their failures keep what was there.
    void reload();
    QCoro::Task<> loadOfferings();
    QCoro::Task<> loadActiveSub();

    // The sheet of the plans; nothing when there is none.
    QCoro::Task<> showSheet();
    QCoro::Task<> subscribe(QJsonObject offering);
    QCoro::Task<> cancelActive();

    // A purchase of offeringId is confirmed: the active subscription is for that plan and
    // "active" or "trialing".
    static bool confirms(const std::optional<QJsonObject>& subscription, const QString& offeringId);
    // The card of one offering as the sheet shows it.
    QWidget* buildCard(const QJsonObject& offering, QWidget* parent);

Q_SIGNALS:
    void changed();
    // The consent step after a confirmed purchase ended (sent, failed, or nothing to send).
    void consentStepFinished();

private:
    QCoro::Task<> askConsent();

    ProviderContainer& m_ref;
    QPointer<QWidget> m_screen;
    QString m_trainerId;
    QString m_trainerName;
    QJsonArray m_offerings;
    std::optional<QJsonObject> m_active;
    WriteIntent m_checkout;
};
