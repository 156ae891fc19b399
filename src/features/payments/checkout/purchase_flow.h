#pragma once

#include <QColor>
#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

#include "core/platform/provider_decl.h"

class TimerSource;

// The online purchase and the cancellation of a subscription: the backend calls and the texts
// come from the caller; these routines own the sequence, the waiting, the dialogs and the
// wording of errors. Card data never passes through the client: the payment happens on the
// checkout page the backend hands out, opened in the browser.

using CheckoutUrlCall = std::function<QCoro::Task<QString>()>;
using PaymentConfirmedCall = std::function<QCoro::Task<bool>()>;
using CancelRequestCall = std::function<QCoro::Task<>()>;

// The pauses of the confirmation poll (Qt timers in the application; tests move time).
extern const Provider<TimerSource> purchaseTimersProvider;

// Asks for a checkout page, opens it, waits up to 30 s for the backend's confirmation (asking
// every 1.5 s) and tells the user how it went. True when the payment was confirmed. Failures
// are shown, never thrown. context is the calling screen (every step after a wait first checks
// it is still there); ref gives the link opener, the clock and the timers.
QCoro::Task<bool> runStripePurchase(QWidget* context, ProviderContainer& ref,
                                    CheckoutUrlCall getCheckoutUrl, QString successButton,
                                    QString successMessage, QString successTitle,
                                    PaymentConfirmedCall isConfirmed,
                                    std::function<void()> onSuccess = {});

// Blocks the window while cancel runs, then shows its result. True when the request completed
// (also when the screen went away meanwhile); a failure is shown, never thrown. onCancelled runs
// after a successful request while the screen is still shown, before the result dialog.
QCoro::Task<bool> runCancelFlow(QWidget* context, std::function<void()> onCancelled,
                                CancelRequestCall cancel, QString successMessage);

// The text shown for a failure of a checkout or cancellation request.
QString humanizeError(const std::exception_ptr& error);

namespace purchaseflow {

enum class PurchaseOutcome { success, cancelled, retry };

// What the result dialog shows beside its title.
enum class ResultIcon { error, clock, check };

inline constexpr int kPollIntervalMs = 1500;
inline constexpr int kPollLimitMs = 30000;
// The confirmation is asked at most this many times: pauses that end early never add one.
inline constexpr int kPollMaxChecks = kPollLimitMs / kPollIntervalMs;
inline constexpr int kConfettiMs = 2000;

// One attempt: overlay, checkout address, page, confirmation wait, then one dialog or none.
QCoro::Task<PurchaseOutcome> attemptPurchase(QWidget* context, ProviderContainer& ref,
                                             CheckoutUrlCall getCheckoutUrl, QString successButton,
                                             QString successMessage, QString successTitle,
                                             PaymentConfirmedCall isConfirmed,
                                             std::function<void()> onSuccess);

// The centred result dialog; true only when the retry button was pressed.
QCoro::Task<bool> showResultModal(QWidget* context, ResultIcon icon, QColor color, QString message,
                                  QString title, std::optional<QString> retryLabel = {});

// Confetti for two seconds behind the success dialog; ends when the dialog is closed.
QCoro::Task<> showSuccessModal(QWidget* context, QString button, QString message, QString title);

} // namespace purchaseflow

// The blocking progress card of a purchase or cancellation; "Annulla" only with onCancel.
class PurchaseProcessingOverlay : public QWidget {
    Q_OBJECT
public:
    static QString titleText() { return QStringLiteral("Stiamo elaborando il pagamento…"); }
    static QString bodyText();

    explicit PurchaseProcessingOverlay(std::function<void()> onCancel = {},
                                       QWidget* parent = nullptr);
    QSize sizeHint() const override;

private:
    std::function<void()> m_onCancel;
};
