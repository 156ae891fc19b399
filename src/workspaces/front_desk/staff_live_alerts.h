#pragma once

#include "core/platform/provider_decl.h"
#include "features/live/live_popup.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class ArmedTimer;
class TimerSource;

// Timers of the shell's pop-ups and of the phone poll (tests put a manual source in).
extern const Provider<TimerSource> staffShellTimersProvider;

// The line under a denied member's name.
QString staffDenialReasonText(const QString& reason);

// A credential link found in the user's notifications.
struct StaffCredentialNotice {
    std::optional<QString> id;
    QString link;
    QString method;
    QString clientName;
};
// The first unread "send_credentials_link" with a link, in the order received; none when no
// notice qualifies. Throws std::runtime_error for an answer that is not a list or a `data`
// text that is not the JSON of a map.
std::optional<StaffCredentialNotice> staffFirstCredentialNotice(const QJsonValue& body);
// Only https, whatsapp: and sms: links are opened.
bool staffNoticeLinkAllowed(const QString& link);

// The shell's pop-ups are the live layer's, shared with the owner's shell.
using StaffLivePopup = LivePopup;

// The two live alerts and the phone poll of the staff shell.
class StaffLiveAlerts : public QObject {
    Q_OBJECT
public:
    static constexpr int kCheckinPopupMs = 5000;
    static constexpr int kDenialPopupMs = 6000;
    static constexpr int kPollMs = 5000;
    static constexpr int kCredentialDialogMs = 15000;

    StaffLiveAlerts(ProviderContainer& ref, QWidget* shell);
    ~StaffLiveAlerts() override;

    // After the shell's first frame: a window whose shortest side is under 600 polls.
    void startPollIfPhone();
    bool polling() const { return bool(m_poll); }
    // One tick; skipped while the previous one or its dialog is still open.
    QCoro::Task<> checkForActionableNotifications();
    QList<StaffLivePopup*> popups() const;
    QWidget* credentialDialog() const { return m_dialog; }

private:
    void onCheckin();
    void onDenial();
    void openPopup(StaffLivePopup* popup, int ms);
    void showCredentialDialog(const StaffCredentialNotice& notice);

    ProviderContainer& m_ref;
    QPointer<QWidget> m_shell;
    std::shared_ptr<TimerSource> m_timers;
    std::unique_ptr<ArmedTimer> m_poll;
    std::vector<std::unique_ptr<ArmedTimer>> m_closers;
    QList<QPointer<StaffLivePopup>> m_popups;
    QPointer<QWidget> m_dialog;
    bool m_ticking = false;
};
