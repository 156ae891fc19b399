#pragma once

#include <QCoroTask>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class ProviderContainer;
class PrimaryButton;
class QLabel;
class QLineEdit;
class QTimer;

// What one recovery dialog asks for and sends.
struct RecoveryDialogConfig {
    QString title;
    QString description;
    QString actionLabel;
    QString successMessage;
    // Sends the trimmed input; a failure is an exception.
    std::function<QCoro::Task<>(QString)> request;
    QString inputHint = QStringLiteral("mario.rossi@email.it");
    bool emailKeyboard = true;
    // The error for a trimmed input, or nothing; without it the e-mail rule applies.
    std::function<std::optional<QString>(const QString&)> validate;
};

RecoveryDialogConfig passwordResetDialog(ProviderContainer& container);
RecoveryDialogConfig usernameReminderDialog(ProviderContainer& container);
RecoveryDialogConfig staffPasswordRequestDialog(ProviderContainer& container);

// "Inserisci un'email valida" unless the trimmed input is non-empty and holds "@".
std::optional<QString> emailRuleError(const QString& input);
// The dialog's text for a failed request.
QString recoveryFailureMessage(const std::exception_ptr& error);

// The card of one recovery dialog: input, status, the send button with its cooldown after a
// success, and "Annulla". Its state lives as long as the card.
class CredentialRecoveryDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCooldownSeconds = 30;
    static constexpr int kWidth = 340;

    CredentialRecoveryDialog(RecoveryDialogConfig config, std::shared_ptr<Clock> clock,
                             QWidget* parent = nullptr);
    ~CredentialRecoveryDialog() override;

    // Whole seconds until the button is usable again (0: usable).
    int cooldown() const;
    bool isSending() const { return m_sending; }
    // How often the countdown re-reads the clock (tests shorten it).
    void setTickInterval(int ms);

    QSize sizeHint() const override;

private:
    void send();
    QCoro::Task<> runRequest(QString input);
    void startCooldown();
    void tick();
    void stopCooldown();
    void setStatus(const QString& text, bool success);
    void refreshButton();

    RecoveryDialogConfig m_config;
    std::shared_ptr<Clock> m_clock;
    QLineEdit* m_input;
    QLabel* m_status;
    PrimaryButton* m_button;
    QTimer* m_cooldownTimer;
    qint64 m_cooldownEndMs = 0;
    bool m_sending = false;
};

// Opens the dialog over context's window and ends when it closes.
QCoro::Task<> showEmailRecoveryDialog(QWidget* context, ProviderContainer& container,
                                      RecoveryDialogConfig config);
// The sheet "Cosa hai dimenticato?"; a row closes it and opens its dialog.
QCoro::Task<> showForgotCredentialsChooser(QWidget* context, ProviderContainer& container);
