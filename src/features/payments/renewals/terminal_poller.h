#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class ArmedTimer;
class TimerSource;

// Follows one payment that happens outside the client (a card at the terminal, an online
// checkout) by reading its status on a timer until a final status. One read at a time; the
// success is reported once and marked before it is reported, so a repeated final answer never
// records twice. A payment being created when it is abandoned, or a running one that a new one
// supersedes, is cancelled on the backend when the config can cancel, never followed again.
// Held by shared pointer: a read or a creation that ends after its screen is gone still finds it.
class TerminalPoller : public std::enable_shared_from_this<TerminalPoller> {
public:
    struct Config {
        std::chrono::milliseconds interval{2000};
        QString successStatus;            // "succeeded", "paid"
        QStringList endStatuses;          // final statuses other than success
        std::function<QCoro::Task<QJsonObject>(QString)> readStatus;
        std::function<QCoro::Task<>(QString)> cancelRemote;   // none: nothing to cancel
        // A payment with no final status this long after it was adopted is cancelled (when
        // the config can) and reported ended with kTimedOut. Zero: no bound.
        std::chrono::milliseconds maxWait{0};
    };
    struct Handlers {
        std::function<void(const QString& id, const QJsonObject& answer)> succeeded;
        std::function<void(const QString& id, const QString& status)> ended;
        std::function<void(const QString& id, std::exception_ptr error)> failed;
    };

    // The status ended() reports when maxWait ran out.
    static inline const QString kTimedOut = QStringLiteral("timeout");

    static std::shared_ptr<TerminalPoller> create(std::shared_ptr<TimerSource> timers, Config config);
    ~TerminalPoller();

    void setHandlers(Handlers handlers) { m_handlers = std::move(handlers); }
    // A new payment is being created: what ran before is superseded. The ticket goes to adopt.
    quint64 begin();
    // The created payment's id: followed when the ticket is still current; otherwise cancelled
    // (when the config can) and dropped. False when dropped.
    bool adopt(quint64 ticket, const QString& id);
    // The screen leaves the wait (cancel or close): reads stop and the payment, running or still
    // being created, is cancelled unless it was reported paid.
    void abandon();
    // Reads stop; nothing is cancelled (a final status, a failure, a paid payment).
    void stop();
    // The screen's cancel of the payment followed: its final state is read first. One that
    // succeeded meanwhile (or between the read and a cancel the backend refuses) is reported
    // through succeeded() and gives true: the screen records it. Otherwise it is cancelled on
    // the backend and false comes back; a payment still being created is left as abandon()
    // leaves it.
    QCoro::Task<bool> cancelChecked();
    bool isCancelling() const { return m_cancelling; }

    // The ticket of begin() still names the payment being waited for.
    bool isCurrent(quint64 ticket) const { return ticket == m_generation; }
    QString currentId() const { return m_id; }
    bool isPolling() const { return bool(m_timer); }
    bool isFinalised() const { return m_finalised; }
    int reads() const { return m_reads; }
    bool isReading() const { return m_reading; }

private:
    TerminalPoller(std::shared_ptr<TimerSource> timers, Config config);
    void tick();
    void expire();
    void stopTimers();
    QCoro::Task<> read(quint64 generation, QString id);
    void cancelOnBackend(const QString& id);
    // A read at the cancel: the answer, none when it failed.
    QCoro::Task<std::optional<QJsonObject>> readQuietly(QString id);
    bool reportIfPaid(const QString& id, const std::optional<QJsonObject>& answer);

    std::shared_ptr<TimerSource> m_timers;
    Config m_config;
    Handlers m_handlers;
    std::unique_ptr<ArmedTimer> m_timer;
    std::unique_ptr<ArmedTimer> m_deadline;
    QString m_id;
    quint64 m_generation = 0;
    bool m_creating = false;
    bool m_finalised = false;
    bool m_reading = false;
    bool m_cancelling = false;
    int m_reads = 0;
};
