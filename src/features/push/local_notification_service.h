#pragma once

#include "core/platform/provider_decl.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>

class Clock;
class QDBusMessage;

// The system's notifications: freedesktop notifications over the session bus where a
// notification server answers; elsewhere every operation does nothing. No operation throws or
// blocks its caller: each bus call is asynchronous and bounded by kCallTimeoutMs.
class LocalNotificationService : public QObject {
    Q_OBJECT
public:
    static constexpr int kCallTimeoutMs = 3000;

    explicit LocalNotificationService(QDBusConnection bus = QDBusConnection::sessionBus(),
                                      QObject* parent = nullptr);
    ~LocalNotificationService() override;

    // Each bus call's limit (kCallTimeoutMs unless changed).
    void setCallTimeoutMs(int ms) { m_callTimeoutMs = ms; }
    // The time schedules count from (the system's unless set).
    void setClock(std::shared_ptr<const Clock> clock);

    // Once per process; later calls do nothing.
    QCoro::Task<> init();
    bool isInitialized() const { return m_initialized; }

    // An immediate notification; payload comes back through tapped() when the user opens it.
    QCoro::Task<> show(QString title, QString body, std::optional<QString> payload = std::nullopt);
    // The one rest-timer notification ("Prossima serie di " + exercise); a new one replaces it.
    QCoro::Task<> showRestTimer(QDateTime endTime, QString exerciseName);
    // "Continua con " + exercise at endTime.
    QCoro::Task<> scheduleRestComplete(QDateTime endTime, QString exerciseName);
    QCoro::Task<> cancelRestTimer();
    QCoro::Task<> cancelScheduledRestComplete();

    // When the scheduled rest-complete notification is due; nothing when none is scheduled.
    std::optional<QDateTime> scheduledRestCompleteAt() const;

    static QString restTimerText(const QString& exerciseName);
    static QString restCompleteText(const QString& exerciseName);

Q_SIGNALS:
    void tapped(const QString& payload);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& actionKey);
    void onClosed(uint id, uint reason);

private:
    struct Shown {
        bool ok = false;
        uint id = 0;
    };
    QCoro::Task<Shown> notify(uint replacesId, QString title, QString body,
                              std::optional<QString> payload);
    QCoro::Task<bool> close(uint id);
    QCoro::Task<QDBusMessage> call(QDBusMessage message);
    void schedule(const QDateTime& when, const QString& exerciseName);
    QCoro::Task<> showRestComplete(QString exerciseName);

    QDBusConnection m_bus;
    int m_callTimeoutMs = kCallTimeoutMs;
    bool m_initialized = false;
    bool m_initStarted = false;
    uint m_restTimerId = 0;            // the server's id of the rest-timer notification shown
    uint m_restCompleteId = 0;         // and of the rest-complete one
    quint64 m_restTimerGeneration = 0; // counts cancels, for a show still on its way
    quint64 m_restCompleteGeneration = 0;
    QTimer m_restCompleteTimer;
    QString m_restCompleteExercise;
    QDateTime m_restCompleteAt;
    QHash<uint, QString> m_payloads;
    std::shared_ptr<const Clock> m_clock;
};

// The process-wide instance.
extern const Provider<LocalNotificationService> localNotificationServiceProvider;
