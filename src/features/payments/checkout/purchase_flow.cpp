/*
 * Runs a checkout and a cancellation as coroutines that keep the window covered while the backend
 * works. runStripePurchase loops over attemptPurchase, which fetches the page address, opens it,
 * polls for confirmation and ends in a dialog whose retry button starts another round. A shared
 * PurchaseOverlayState links the blocking card, its cancel button and the coroutine, so either
 * side can end the wait. The screen may vanish during a co_await, so the flows hold it in a
 * QPointer. Exceptions from the awaited requests are caught here, and humanizeError words the ones
 * that are shown.
 */
#include "features/payments/checkout/purchase_flow.h"

#include "core/net/api_client.h"
#include "core/platform/clock.h"
#include "core/platform/provider_container.h"
#include "core/platform/url_opener.h"
#include "core/state/cache_providers.h"
#include "core/state/url_opener_provider.h"
#include "core/theme/purchase_palette.h"
#include "core/theme/theme.h"
#include "features/live/websocket_service.h"
#include "features/payments/checkout/checkout_glyph.h"
#include "features/payments/checkout/checkout_widgets.h"
#include "features/payments/checkout/confetti_view.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"

#include <QCoroSignal>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <coroutine>

const Provider<TimerSource> purchaseTimersProvider{
    QStringLiteral("purchaseTimersProvider"),
    [](ProviderContainer&) { return std::make_shared<TimerSource>(); }};

namespace {

using purchaseflow::PurchaseOutcome;
using purchaseflow::ResultIcon;

const QString kPurchaseFailedTitle = QStringLiteral("Pagamento non riuscito");
// Passing a label to showResultModal is what gives the dialog its retry button; without one it
// offers a plain OK.
const QString kPurchaseRetryLabel = QStringLiteral("Riprova");

// A pause on the flow's timer source: the coroutine goes on when the timer fires.
struct PurchasePause {
    PurchasePause(std::shared_ptr<TimerSource> source, int delayMs)
        : timers(std::move(source))
        , ms(delayMs)
    {
    }
    std::shared_ptr<TimerSource> timers;
    int ms;
    // Null until await_suspend fills it; holds the armed timer while the coroutine is suspended.
    std::unique_ptr<ArmedTimer> armed;

    // Even a zero delay suspends, leaving the timer source to decide when the coroutine goes on.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        armed = timers->singleShot(std::chrono::milliseconds(ms), [handle] { handle.resume(); });
    }
    void await_resume() noexcept {}
};

// One overlay per attempt or cancel flow, closed exactly once. The overlay is built on the next
// turn of the event loop; a dismissal that comes first closes it right after it was shown.
struct PurchaseOverlayState {
    // Set by the cancel button as well as by the flow; attemptPurchase reads it once the address
    // has arrived and after each pause. It is never reset, which is what limits close() to one
    // call.
    bool dismissed = false;
    bool built = false;
    // Does not own the sheet, and turns null if the sheet is deleted before the flow wants to
    // close it.
    QPointer<AppSheet> overlay;
};

// Dismissal is switched off, leaving the end of the sheet to its buttons or to the flow. A false
// withBarrier keeps the default barrier of SheetOptions; it does not remove it.
SheetOptions purchaseBlockingOptions(bool withBarrier)
{
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 420;
    options.isDismissible = false;
    if (withBarrier)
        options.barrier = PurchasePalette::barrier;
    return options;
}

// Without an overlay host nothing is scheduled and the flow runs uncovered. The callback shares
// state because the flow may finish before the card is built.
void openPurchaseOverlay(QWidget* context, std::shared_ptr<PurchaseOverlayState> state,
                         bool withCancel)
{
    QPointer<OverlayHost> host = OverlayHost::of(context);
    if (!host)
        return;
    // With host as the timer's context, Qt drops the callback if the host is destroyed first.
    QTimer::singleShot(0, host, [host, state, withCancel] {
        if (!host)
            return;
        std::function<void()> onCancel;
        if (withCancel)
            onCancel = [state] {
                if (state->dismissed)
                    return;
                // Set before close(), so a later dismissPurchaseOverlay from the flow finds the
                // work done and returns.
                state->dismissed = true;
                if (state->overlay)
                    state->overlay->close();
            };
        auto* card = new PurchaseProcessingOverlay(onCancel);
        state->overlay = host->openSheet(card, AppColors::surface, purchaseBlockingOptions(true));
        state->built = true;
        // The flow ended before this turn of the loop, when there was no sheet to close yet.
        // Without this the card would stay up with nothing left to dismiss it.
        if (state->dismissed)
            state->overlay->close();
    });
}

// Repeated calls do nothing, so a path may dismiss without asking whether the user already did. If
// the card is not built yet only the flag is set, and the pending callback in openPurchaseOverlay
// acts on it.
void dismissPurchaseOverlay(PurchaseOverlayState& state)
{
    if (state.dismissed)
        return;
    state.dismissed = true;
    if (state.overlay)
        state.overlay->close();
}

// The dialogs' column asks for a width of its own: the sheet sizes its panel by the hint.
class PurchaseDialogColumn : public QWidget {
public:
    using QWidget::QWidget;
    // Raises the width to at least 380: content 250 wide asks for 380, content 400 wide keeps its
    // 400.
    QSize sizeHint() const override
    {
        const QSize inner = QWidget::sizeHint();
        return {qMax(inner.width(), 380), inner.height()};
    }
};

// Callers cast card->layout() to QVBoxLayout without a check, so the layout type created here must
// not change without them.
QWidget* purchaseDialogCard(QWidget* parent = nullptr)
{
    auto* card = new PurchaseDialogColumn(parent);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 28, 24, 20);
    column->setSpacing(12);
    column->setAlignment(Qt::AlignHCenter);
    return card;
}

CheckoutGlyphKind glyphOf(ResultIcon icon)
{
    switch (icon) {
    case ResultIcon::error:
        return CheckoutGlyphKind::error;
    case ResultIcon::clock:
        return CheckoutGlyphKind::clock;
    case ResultIcon::check:
        return CheckoutGlyphKind::check;
    }
    // Reached only by a value outside the enum. Leaving out a default label lets compilers warn
    // when a new ResultIcon is not handled above.
    return CheckoutGlyphKind::error;
}

// Renders a JSON scalar for an error text. Whole numbers lose their decimal part, so 3.0 gives "3"
// while 1.5 stays "1.5"; null, arrays and objects give an empty string.
QString textOfJson(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        return d == qint64(d) ? QString::number(qint64(d)) : QString::number(d);
    }
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

} // namespace

QString PurchaseProcessingOverlay::bodyText()
{
    return QStringLiteral("Completa l'acquisto su Stripe e torna nell'app — aggiorneremo "
                          "automaticamente non appena è confermato.");
}

PurchaseProcessingOverlay::PurchaseProcessingOverlay(std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent)
    , m_onCancel(std::move(onCancel))
{
    setObjectName(QStringLiteral("purchaseProcessingOverlay"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 28, 24, 16);
    column->setSpacing(14);
    auto* spinner = new ProgressRing(36, 3.5, AppColors::primary, this);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    column->addWidget(StyledText::named(
        StyledText::label(titleText(), 18, 700, AppColors::text, nullptr,
                          StyledText::Option::plain | StyledText::Option::hCentred |
                              StyledText::Option::wrap),
        "overlayTitle"));
    column->addWidget(StyledText::named(
        StyledText::label(bodyText(), 14, 400, AppColors::textSecondary, nullptr,
                          StyledText::Option::plain | StyledText::Option::hCentred |
                              StyledText::Option::wrap),
        "overlayBody"));
    // Tests the member because the parameter has been moved from. runCancelFlow ends up with an
    // empty function here and so with no button.
    if (m_onCancel) {
        QPushButton* cancel = checkoutui::textButton(QStringLiteral("Annulla"), AppColors::text, false, this);
        cancel->setObjectName(QStringLiteral("overlayCancelButton"));
        cancel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(cancel, &QPushButton::clicked, this, [this] {
            if (m_onCancel)
                m_onCancel();
        });
        column->addWidget(cancel);
    }
}

// Same minimum of 380 as PurchaseDialogColumn, so the progress card and the dialog after it share
// their least width.
QSize PurchaseProcessingOverlay::sizeHint() const
{
    const QSize inner = QWidget::sizeHint();
    return {qMax(inner.width(), 380), inner.height()};
}

// Goes from the most specific source to the vaguest: a validation entry in the body, a plain text
// field, a nested error message, the kind of network failure, the status code, then a generic
// sentence. A null pointer or an exception other than ApiError gets the generic sentence too.
QString humanizeError(const std::exception_ptr& error)
{
    const QString generic = QStringLiteral("Errore durante il pagamento. Riprova.");
    try {
        // Rethrowing is how the type inside an exception_ptr is examined. A null one must not be
        // rethrown, so it falls through to the last return.
        if (error)
            std::rethrow_exception(error);
    } catch (const ApiError& e) {
        const std::optional<ApiResponse>& response = e.response();
        // A failure without a response leaves a null value, so the body lookups are skipped and
        // the error type decides.
        const QJsonValue body = response ? response->data : QJsonValue();
        if (body.isObject()) {
            const QJsonObject map = body.toObject();
            const QJsonValue detail = map.value(QLatin1String("detail"));
            // Only the first validation entry is shown. With loc ["body", "email"] and msg
            // "required" the text is: Campo "email" non valido: required. A loc with fewer than
            // two parts is ignored and msg stands alone.
            if (detail.isArray() && !detail.toArray().isEmpty() && detail.toArray().first().isObject()) {
                const QJsonObject first = detail.toArray().first().toObject();
                const QJsonValue msgValue = first.value(QLatin1String("msg"));
                const QString msg = msgValue.isUndefined() || msgValue.isNull()
                    ? QStringLiteral("campo non valido")
                    : textOfJson(msgValue);
                const QJsonValue loc = first.value(QLatin1String("loc"));
                if (loc.isArray() && loc.toArray().size() >= 2)
                    return QStringLiteral("Campo \"") + textOfJson(loc.toArray().last()) +
                        QStringLiteral("\" non valido: ") + msg;
                return msg;
            }
            // Tried in this order with blank texts skipped, so an empty detail does not hide a
            // useful message.
            for (const char* key : {"detail", "message", "error"}) {
                const QJsonValue v = map.value(QLatin1String(key));
                if (v.isString() && !v.toString().trimmed().isEmpty())
                    return v.toString();
            }
            // Covers a body such as {"error": {"message": "..."}}, where error is an object and
            // the loop above passed over it.
            const QJsonValue err = map.value(QLatin1String("error"));
            if (err.isObject() && err.toObject().value(QLatin1String("message")).isString())
                return err.toObject().value(QLatin1String("message")).toString();
        }
        switch (e.type()) {
        case ApiErrorType::connectionTimeout:
        case ApiErrorType::sendTimeout:
        case ApiErrorType::receiveTimeout:
            return QStringLiteral("Connessione lenta o assente. Verifica la rete e riprova.");
        case ApiErrorType::connectionError:
            return QStringLiteral("Impossibile contattare il server. Verifica la connessione.");
        default:
            break;
        }
        // For error types without wording of their own, for example a status 502 whose body held
        // no usable text.
        if (response && response->statusCode > 0)
            return QStringLiteral("Errore ") + QString::number(response->statusCode) +
                QStringLiteral(" dal server. Riprova tra qualche istante.");
        return generic;
    } catch (...) {
    }
    return generic;
}

namespace purchaseflow {

// Builds the card, waits for its sheet to close and turns the closing value into the answer. The
// host is tested before the card is created, because the card has no parent and nothing would take
// it over. Without a host the answer is false, which attemptPurchase reads as no retry.
QCoro::Task<bool> showResultModal(QWidget* context, ResultIcon icon, QColor color, QString message,
                                  QString title, std::optional<QString> retryLabel)
{
    if (!OverlayHost::of(context))
        co_return false;
    QWidget* card = purchaseDialogCard();
    card->setObjectName(QStringLiteral("purchaseResultDialog"));
    auto* column = static_cast<QVBoxLayout*>(card->layout());
    auto* glyph = new CheckoutGlyph(glyphOf(icon), 64, color, card);
    glyph->setObjectName(QStringLiteral("resultIcon"));
    glyph->setTinted(true);
    column->addWidget(glyph, 0, Qt::AlignHCenter);
    column->addWidget(StyledText::named(StyledText::label(title, 20, 700, AppColors::text, nullptr,
                                                          StyledText::Option::plain |
                                                              StyledText::Option::hCentred |
                                                              StyledText::Option::wrap),
                                        "resultTitle"));
    if (!message.isEmpty())
        column->addWidget(StyledText::named(
            StyledText::label(message, 14, 400, AppColors::textSecondary, nullptr,
                              StyledText::Option::plain | StyledText::Option::hCentred |
                                  StyledText::Option::wrap),
            "resultMessage"));
    column->addSpacing(6);
    auto* primary = new PrimaryButton(retryLabel ? *retryLabel : QStringLiteral("OK"), {}, card);
    primary->setObjectName(retryLabel ? QStringLiteral("resultRetryButton") : QStringLiteral("resultOkButton"));
    primary->setFullWidth(true);
    column->addWidget(primary);
    const bool withRetry = retryLabel.has_value();
    // Closes with true as the retry button and with false as the OK button. The sheet is looked up
    // at press time, since the card is not inside one yet when the action is set.
    primary->setAction([card, withRetry] {
        if (AppSheet* sheet = AppSheet::of(card))
            sheet->close(withRetry);
    });
    if (withRetry) {
        QPushButton* closeButton = checkoutui::textButton(QStringLiteral("Chiudi"), AppColors::textSecondary, false, card);
        closeButton->setObjectName(QStringLiteral("resultCloseButton"));
        QObject::connect(closeButton, &QPushButton::clicked, card, [card] {
            if (AppSheet* sheet = AppSheet::of(card))
                sheet->close(false);
        });
        column->addWidget(closeButton);
    }
    const QVariant result =
        co_await showAppBottomSheet(context, card, AppColors::surface, purchaseBlockingOptions(false));
    // An empty QVariant reads as false, so a retry needs an explicit true from the button.
    co_return result.toBool();
}

QCoro::Task<> showSuccessModal(QWidget* context, QString button, QString message, QString title)
{
    OverlayHost* host = OverlayHost::of(context);
    if (!host)
        co_return;
    QWidget* card = purchaseDialogCard();
    card->setObjectName(QStringLiteral("purchaseSuccessDialog"));
    auto* column = static_cast<QVBoxLayout*>(card->layout());
    auto* glyph = new CheckoutGlyph(CheckoutGlyphKind::check, 64, AppColors::success, card);
    glyph->setObjectName(QStringLiteral("resultIcon"));
    glyph->setTinted(true);
    column->addWidget(glyph, 0, Qt::AlignHCenter);
    column->addWidget(StyledText::named(StyledText::label(title, 20, 700, AppColors::text, nullptr,
                                                          StyledText::Option::plain |
                                                              StyledText::Option::hCentred |
                                                              StyledText::Option::wrap),
                                        "resultTitle"));
    if (!message.isEmpty())
        column->addWidget(StyledText::named(
            StyledText::label(message, 14, 400, AppColors::textSecondary, nullptr,
                              StyledText::Option::plain | StyledText::Option::hCentred |
                                  StyledText::Option::wrap),
            "resultMessage"));
    column->addSpacing(6);
    auto* done = new PrimaryButton(button, {}, card);
    done->setObjectName(QStringLiteral("successButton"));
    done->setFullWidth(true);
    done->setAction([card] {
        if (AppSheet* sheet = AppSheet::of(card))
            sheet->close();
    });
    column->addWidget(done);
    // Opened through the host because the confetti below needs the sheet itself.
    QPointer<AppSheet> sheet = host->openSheet(card, AppColors::surface, purchaseBlockingOptions(true));
    // The burst covers the window over the barrier and stays behind the card.
    QPointer<ConfettiView> confetti = new ConfettiView(sheet);
    confetti->lower();
    // Asks for the geometry on demand, and gives an empty rectangle once the sheet is gone.
    confetti->setExclusion([sheet] { return sheet ? sheet->panelGeometry() : QRect(); });
    confetti->start(kConfettiMs);
    try {
        // Anything thrown by the wait is swallowed, so the confetti below is still released.
        co_await qCoro(sheet.data(), &AppSheet::finished);
    } catch (...) {
    }
    if (confetti)
        confetti->deleteLater();
}

// Retry is only reported from here; the loop in runStripePurchase starts the next attempt. Each
// exit leaves the overlay dismissed, since it would otherwise go on blocking the window.
QCoro::Task<PurchaseOutcome> attemptPurchase(QWidget* context, ProviderContainer& ref,
                                             CheckoutUrlCall getCheckoutUrl, QString successButton,
                                             QString successMessage, QString successTitle,
                                             PaymentConfirmedCall isConfirmed,
                                             std::function<void()> onSuccess)
{
    QPointer<QWidget> screen = context;
    // The services are read before the first co_await, so the later steps of this attempt do not
    // touch ref.
    const std::shared_ptr<UrlOpener> opener = ref.read(urlOpenerProvider);
    const std::shared_ptr<Clock> clock = ref.read(clockProvider);
    const std::shared_ptr<TimerSource> timers = ref.read(purchaseTimersProvider);
    auto state = std::make_shared<PurchaseOverlayState>();
    openPurchaseOverlay(context, state, true);

    // Capturing by reference works because failWith and the locals it uses live in this
    // coroutine's frame and each call is awaited at once. The overlay goes first, so the error
    // dialog does not share the window with it.
    auto failWith = [&](QString text) -> QCoro::Task<PurchaseOutcome> {
        dismissPurchaseOverlay(*state);
        if (!screen)
            co_return PurchaseOutcome::cancelled;
        const bool retry = co_await showResultModal(screen, ResultIcon::error, AppColors::error,
                                                    text, kPurchaseFailedTitle, kPurchaseRetryLabel);
        co_return retry ? PurchaseOutcome::retry : PurchaseOutcome::cancelled;
    };

    QString address;
    std::exception_ptr checkoutError;
    try {
        address = co_await getCheckoutUrl();
    } catch (...) {
        // Only stored here, because C++ forbids co_await inside a catch block; the dialog is
        // awaited below.
        checkoutError = std::current_exception();
    }
    if (checkoutError)
        co_return co_await failWith(humanizeError(checkoutError));
    if (address.isEmpty())
        co_return co_await failWith(QStringLiteral("Sessione di pagamento non disponibile."));
    // "Annulla" pressed while the address was on its way: the page is not opened.
    if (!screen || state->dismissed) {
        // Needed when the screen is gone but the card is still up; after a press of the cancel
        // button it does nothing.
        dismissPurchaseOverlay(*state);
        co_return PurchaseOutcome::cancelled;
    }

    // Only an https page (or another address the opener allows) leaves the application.
    const QUrl page(address.trimmed(), QUrl::StrictMode);
    // Both tests must pass: an http address is refused even if the opener allows it. An address of
    // blanks ends here too, since trimming leaves a URL without a scheme.
    if (!UrlOpener::isAllowed(page) || page.scheme() != QLatin1String("https"))
        co_return co_await failWith(QStringLiteral("Impossibile aprire la pagina di pagamento."));
    opener->open(page);

    // Counted as well as timed: a system timer may end each pause a little early, and the
    // time alone would then allow one more check.
    const qint64 deadline = clock->nowMs() + kPollLimitMs;
    bool confirmed = false;
    for (int checks = 0; checks < kPollMaxChecks; ++checks) {
        if (clock->nowMs() >= deadline)
            break;
        // The pause precedes the question, so the first check comes about 1.5 s after the page was
        // opened.
        PurchasePause pause(timers, kPollIntervalMs);
        co_await std::move(pause);
        // A press of cancel is noticed when the current pause ends. If it falls during a check
        // that then answers true, the attempt still ends as a success.
        if (state->dismissed)
            co_return PurchaseOutcome::cancelled;
        try {
            if (co_await isConfirmed()) {
                confirmed = true;
                break;
            }
        } catch (...) {
            // A failed check counts as not yet confirmed.
        }
    }

    dismissPurchaseOverlay(*state);
    // With the screen gone the outcome still reaches the caller, but onSuccess and the dialogs are
    // skipped.
    if (!screen)
        co_return confirmed ? PurchaseOutcome::success : PurchaseOutcome::cancelled;
    if (confirmed) {
        if (onSuccess)
            onSuccess();
        // Tested again because onSuccess is the caller's code and may have closed the screen.
        if (screen)
            co_await showSuccessModal(screen, successButton, successMessage, successTitle);
        co_return PurchaseOutcome::success;
    }
    // Silence from the backend is not proof of failure, so this dialog uses the clock and the
    // warning colour instead of the error look.
    const bool retry = co_await showResultModal(
        screen, ResultIcon::clock, AppColors::warning,
        QStringLiteral("Non abbiamo ricevuto conferma del pagamento. Se hai annullato puoi "
                       "chiudere; se hai pagato lo stato si aggiornerà a breve."),
        QStringLiteral("Pagamento non confermato"), kPurchaseRetryLabel);
    co_return retry ? PurchaseOutcome::retry : PurchaseOutcome::cancelled;
}

} // namespace purchaseflow

// Repeats attempts until one succeeds or the user gives up. ref is used again on each round and
// must outlive the task; the callables and texts are taken by value and live in the coroutine
// frame.
QCoro::Task<bool> runStripePurchase(QWidget* context, ProviderContainer& ref,
                                    CheckoutUrlCall getCheckoutUrl, QString successButton,
                                    QString successMessage, QString successTitle,
                                    PaymentConfirmedCall isConfirmed,
                                    std::function<void()> onSuccess)
{
    QPointer<QWidget> screen = context;
    bool askFirst = false;
    for (;;) {
        if (askFirst) {
            // A payment confirmed since the last wait ends here, never with a second checkout.
            bool already = false;
            // A check that throws leaves already false, and the retry goes on to a new checkout.
            try {
                already = co_await isConfirmed();
            } catch (...) {
            }
            if (!screen)
                co_return already;
            if (already) {
                if (onSuccess)
                    onSuccess();
                co_await purchaseflow::showSuccessModal(screen, successButton, successMessage,
                                                        successTitle);
                co_return true;
            }
        }
        const purchaseflow::PurchaseOutcome outcome = co_await purchaseflow::attemptPurchase(
            screen, ref, getCheckoutUrl, successButton, successMessage, successTitle, isConfirmed,
            onSuccess);
        // attemptPurchase has dealt with onSuccess and the success dialog itself, so neither is
        // repeated here.
        if (outcome == purchaseflow::PurchaseOutcome::success)
            co_return true;
        if (outcome == purchaseflow::PurchaseOutcome::cancelled)
            co_return false;
        if (!screen)
            co_return false;
        askFirst = true;
    }
}

// The result follows the request alone: a vanished screen skips onCancelled and the dialogs but
// does not turn a completed request into false.
QCoro::Task<bool> runCancelFlow(QWidget* context, std::function<void()> onCancelled,
                                CancelRequestCall cancel, QString successMessage)
{
    QPointer<QWidget> screen = context;
    auto state = std::make_shared<PurchaseOverlayState>();
    openPurchaseOverlay(context, state, false);
    std::exception_ptr failure;
    try {
        co_await cancel();
    } catch (...) {
        failure = std::current_exception();
    }
    dismissPurchaseOverlay(*state);
    if (failure) {
        if (!screen)
            co_return false;
        co_await purchaseflow::showResultModal(screen, purchaseflow::ResultIcon::error,
                                               AppColors::error, humanizeError(failure),
                                               QStringLiteral("Operazione non riuscita"));
        co_return false;
    }
    if (screen && onCancelled)
        onCancelled();
    // Tested again because onCancelled may itself have closed the screen.
    if (screen)
        co_await purchaseflow::showResultModal(screen, purchaseflow::ResultIcon::check,
                                               AppColors::success, successMessage,
                                               QStringLiteral("Cancellazione programmata"));
    co_return true;
}
