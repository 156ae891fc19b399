#pragma once

#include "core/platform/provider_decl.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

class ArmedTimer;
class QLabel;
class StaffService;
class TextClipboard;
class TimerSource;

// The phone sessions' status polls and finishing pause (Qt timers; tests hand in a manual source).
extern const Provider<TimerSource> remoteSessionTimersProvider;

// A task done on a phone: the desk shows the session's link as a QR code and asks the backend
// for the session's status every 2 s, one request at a time, until the final status; 500 ms
// later it closes with the data the phone sent. "Annulla" closes it with nothing; an answer
// that arrives after that is dropped. Failed or unexpected answers are ignored.
class RemoteSessionDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPollInterval{2000};
    static constexpr std::chrono::milliseconds kFinishDelay{500};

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

protected:
    enum class Kind { signing, photo };
    RemoteSessionDialog(Kind kind, ProviderContainer& ref, QString link, QString token,
                        QString clientName, QWidget* parent);

private:
    void armPoll();
    QCoro::Task<> poll();
    void closeWith(std::optional<QString> result);

    Kind m_kind;
    std::shared_ptr<StaffService> m_service;
    std::shared_ptr<TimerSource> m_timers;
    std::shared_ptr<TextClipboard> m_clipboard;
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

// The waiver signed on a phone: waits for "signed" and gives "signature_data".
class RemoteSigningDialog : public RemoteSessionDialog {
    Q_OBJECT
public:
    RemoteSigningDialog(ProviderContainer& ref, QString link, QString token, QString clientName,
                        QWidget* parent = nullptr);
};

// A photo taken on a phone: waits for "uploaded" and gives "photo_data".
class RemotePhotoSnapDialog : public RemoteSessionDialog {
    Q_OBJECT
public:
    RemotePhotoSnapDialog(ProviderContainer& ref, QString link, QString token,
                          QWidget* parent = nullptr);
};

// Shows the dialog over context (a tap outside does not close it) and ends when it closes:
// the text the phone sent, or none when the desk closed it or the final status carried none.
QCoro::Task<std::optional<QString>> showRemoteSigningDialog(QWidget* context, ProviderContainer& ref,
                                                            QString link, QString token,
                                                            QString clientName);
QCoro::Task<std::optional<QString>> showRemotePhotoSnapDialog(QWidget* context, ProviderContainer& ref,
                                                              QString link, QString token);

// Creates the session (POST "/api/staff/signing-session" or "/api/staff/photo-snap-session"),
// then, while context lives, shows its dialog and gives its result. When the session cannot be
// created, or its answer lacks a "token" or "url" text, no dialog opens: "Errore: " and the
// failure are shown on context and the result is none. Never throws.
QCoro::Task<std::optional<QString>> openRemoteSigningSession(QWidget* context, ProviderContainer& ref,
                                                             QString clientName, QString waiverText);
QCoro::Task<std::optional<QString>> startRemotePhotoSnap(QWidget* context, ProviderContainer& ref);
