#pragma once

#include "core/platform/provider_decl.h"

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
class QVariantAnimation;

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

// A live pop-up over the whole window, above any sheet: a barrier of black at 30 % that closes
// it when tapped and a 340-wide card 40 below the top that slides in over 300 ms.
class StaffLivePopup : public QWidget {
    Q_OBJECT
public:
    enum class Kind { checkin, denied };
    StaffLivePopup(Kind kind, const QString& name, const QString& line,
                   const std::optional<QString>& pictureUrl, QWidget* host);
    Kind kind() const { return m_kind; }
    QString name() const { return m_name; }
    QString line() const { return m_line; }
    QRect cardRect() const;
    // How far the card has slid in (0 to 1).
    qreal slide() const { return m_slide; }
    // Closes the pop-up (the barrier's tap and its own time).
    void dismiss();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(class QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Kind m_kind;
    QString m_name;
    QString m_line;
    QImage m_picture;
    qreal m_slide = 0.0;
    QVariantAnimation* m_anim;
};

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
