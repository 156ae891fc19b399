#pragma once

#include "core/platform/provider_container.h"
#include "features/gym_invites/gym_invite_record.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class ArmedTimer;
class PrimaryButton;
class QPushButton;
class QVBoxLayout;
class TimerSource;

Q_DECLARE_LOGGING_CATEGORY(lcGymInviteClient)

// The poll of the invitation sheet (tests hand in a manual source).
extern const Provider<TimerSource> gymInviteTimersProvider;

// One invitation to a gym: the gym, the plan offered and the staff's message; the client
// accepts or refuses it, waits while the desk confirms the signed papers, then picks how to pay.
class GymInviteSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPollInterval{4000};

    GymInviteSheet(ProviderContainer& ref, QString inviteId, QWidget* callerContext, QWidget* parent = nullptr);
    ~GymInviteSheet() override;

    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    bool isPolling() const { return bool(m_poll); }
    bool isTransitioning() const { return m_transitioning; }
    std::optional<QString> errorText() const { return m_error; }
    QString stage() const;
    QString status() const;
    PrimaryButton* acceptButton() const { return m_accept; }
    QPushButton* rejectButton() const { return m_reject; }
    QList<QWidget*> payTiles() const;

    QCoro::Task<> accept();
    QCoro::Task<> reject();
    QCoro::Task<> pollOnce();
    void payAtCounter(bool cash);
    void payOnline();

private:
    QCoro::Task<> load();
    void subscribe();
    void startPolling();
    void stopLive();
    void closeSheet();
    void rebuild();
    QWidget* planCard(const QJsonObject& plan);
    QWidget* stageFooter();

    ProviderContainer& m_ref;
    QString m_id;
    QPointer<QWidget> m_caller;
    QPointer<QWidget> m_window;
    std::shared_ptr<TimerSource> m_timers;
    std::unique_ptr<ArmedTimer> m_poll;
    QMetaObject::Connection m_statusEvents;
    QVBoxLayout* m_body;
    PrimaryButton* m_accept = nullptr;
    QPushButton* m_reject = nullptr;
    std::optional<QJsonObject> m_invite;
    std::optional<QString> m_error;
    bool m_loading = true;
    bool m_busy = false;
    bool m_transitioning = false;
};

// The refusal's reason: the trimmed text for "Rifiuta", nothing for "Annulla" or a dismissal.
QCoro::Task<std::optional<QString>> askGymInviteRejectReason(QWidget* context);

// Opens the invitation as a dialog over context; ends when it closes.
QCoro::Task<> showGymInviteSheet(QWidget* context, ProviderContainer& ref, QString inviteId);
