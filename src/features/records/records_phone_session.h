#pragma once

#include "core/platform/provider_decl.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ArmedTimer;
class QLabel;
class TimerSource;

// The phone sessions' status polls and finishing pause (Qt timers; tests hand in a manual source).
extern const Provider<TimerSource> remoteSessionTimersProvider;

// What one kind of phone session shows and how it ends.
struct RemoteSessionKind {
    QString title;
    QString hint;
    QString waiting;
    // The badge's icon, made for the dialog.
    std::function<QWidget*(QWidget* parent)> icon;
    // One status request of the session's token.
    std::function<QCoro::Task<QJsonObject>(QString token)> poll;
    QString doneStatus;
    QString dataKey;
    // The pause between the final status and the close; zero closes at once.
    std::chrono::milliseconds finishDelay{0};
    // A final status without data keeps the dialog waiting instead of ending it with nothing.
    bool waitForData = false;
    // Copies the link; empty: the dialog shows no link row.
    std::function<void(const QString& link)> copyLink;
};

// A task done on a phone: the desk shows the session's link as a QR code and asks the backend
// for the session's status every 2 s, one request at a time, until the final status; then it
// closes with the data the phone sent (after the kind's pause). "Annulla" closes it with
// nothing; an answer that arrives after that is dropped. Failed or unexpected answers are ignored.
class RemoteSessionDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPollInterval{2000};
    // The pause the front desk's own sessions keep before closing.
    static constexpr std::chrono::milliseconds kFinishDelay{500};

    RemoteSessionDialog(RemoteSessionKind kind, ProviderContainer& ref, QString link, QString token,
                        QWidget* parent = nullptr);
    ~RemoteSessionDialog() override;

    QString link() const { return m_link; }
    // The QR code as shown (the link's symbol, 200 wide).
    QLabel* qrCode() const { return m_qr; }
    bool isPolling() const { return m_polling; }
    // The final status arrived: the dialog closes once the pause is over.
    bool isFinishing() const { return m_finishing; }
    bool isClosed() const { return m_closed; }
    // Status requests sent so far.
    int polls() const { return m_polls; }
    // The data taken from the final status (none before it, or when it carried none).
    std::optional<QString> receivedData() const { return m_received; }
    // What the dialog closed with: the received data after the pause, nothing after "Annulla".
    std::optional<QString> result() const { return m_result; }

    // Copies the link (never the token) and shows "Link copiato!".
    void copyLink();
    // "Annulla": closes with no result.
    void cancel();
    // The dialog's sheet went away: polling stops, no result.
    void stop();

Q_SIGNALS:
    void closed();

private:
    void armPoll();
    QCoro::Task<> poll();
    void closeWith(std::optional<QString> result);

    RemoteSessionKind m_kind;
    std::shared_ptr<TimerSource> m_timers;
    QString m_link;
    QString m_token;
    QLabel* m_qr = nullptr;
    std::unique_ptr<ArmedTimer> m_timer;
    bool m_polling = true;
    bool m_finishing = false;
    bool m_closed = false;
    int m_polls = 0;
    std::optional<QString> m_received;
    std::optional<QString> m_result;
};

// The certificate photo taken on a phone: waits for "uploaded" with "photo_data" and closes at
// once with it; an "uploaded" without photo data keeps it waiting.
class QrPhotoDialog : public RemoteSessionDialog {
    Q_OBJECT
public:
    QrPhotoDialog(ProviderContainer& ref, QString link, QString token, QWidget* parent = nullptr);
};

// Shows the dialog over context (a tap outside does not close it) and ends when it closes:
// the text the phone sent, or none when the desk closed it or the final status carried none.
QCoro::Task<std::optional<QString>> showRemoteSessionDialog(QWidget* context, RemoteSessionDialog* dialog);
QCoro::Task<std::optional<QString>> showQrPhotoDialog(QWidget* context, ProviderContainer& ref, QString link,
                                                      QString token);

// The session's "token" and "url", both texts; anything else throws a UserFacingError.
std::pair<QString, QString> remoteSessionLink(const QJsonObject& answer);
