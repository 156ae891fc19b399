#pragma once

#include "core/platform/provider_decl.h"

#include <QCoroTask>

#include <QImage>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class ArmedTimer;
class QLabel;
class QVBoxLayout;
class TimerSource;
struct GateResultEvent;

// "GYMACCESS", the token answer's user id without hyphens, then its token; a missing piece
// adds nothing.
QString gymAccessCode(const QJsonObject& tokenAnswer);
// The code as a QR symbol (error correction M), black modules on white, side x side pixels
// with a quiet zone of four modules; a null image when the text cannot be encoded.
QImage gymAccessQrImage(const QString& code, int side);

// The texts of a refusal reason, from the gate or from the token request.
QString accessDenialLabel(const QString& reason);
QString accessDenialHint(const QString& reason);

// Where the access code's countdown, renewal and close timers come from (tests hand in a
// manual source).
extern const Provider<TimerSource> accessCodeTimersProvider;

// The gym access code: a token from the backend shown as a QR code for 30 seconds, renewed when
// it runs out, and the turnstile's verdict from the websocket.
class QrAccessDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCodeSeconds = 30;
    static constexpr int kQrSide = 220;

    explicit QrAccessDialog(ProviderContainer& ref, QWidget* parent = nullptr);
    ~QrAccessDialog() override;

    // What shows now.
    enum class View { loading, granted, gateDenied, tokenRefused, error, code };
    View view() const;
    std::optional<QString> code() const { return m_code; }
    int secondsLeft() const { return m_secondsLeft; }
    // Requests a new token (the opening, the renewal and "Riprova").
    void generate();

private:
    QCoro::Task<> runGenerate(quint64 attempt);
    void startCountdown();
    void tick();
    void onGateResult(const GateResultEvent& event);
    void render();
    void closeDialog();
    QWidget* denialCard(const QString& reason, bool withRetry);

    ProviderContainer& m_ref;
    std::shared_ptr<TimerSource> m_timers;
    QVBoxLayout* m_bodyLayout = nullptr;
    QPointer<QWidget> m_body;

    std::optional<QString> m_code;
    std::optional<QString> m_username;
    int m_secondsLeft = kCodeSeconds;
    bool m_loading = true;
    std::optional<QString> m_error;
    std::optional<QString> m_refusalDetail;
    std::optional<QString> m_memberName;
    std::optional<QString> m_gateReason;
    quint64 m_attempt = 0;

    std::unique_ptr<ArmedTimer> m_countdown;
    std::unique_ptr<ArmedTimer> m_renewal;
    std::unique_ptr<ArmedTimer> m_closeTimer;
};

// Opens the access code dialog over the window and returns at once.
void showQrAccessDialog(QWidget* context, ProviderContainer& ref);
