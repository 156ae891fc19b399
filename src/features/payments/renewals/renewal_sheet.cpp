/*
 * Runs the desk's renewal wizard from plan to payment and result. m_step names the screen; goTo
 * sets it and calls rebuild, which makes body and footer anew from the fields. Cash goes to
 * finalizeRenewal, in manual mode after a confirmation. A card charge is followed by
 * m_terminalPoll, whose success handler calls finalizeRenewal, while an online checkout ends when
 * m_checkoutPoll reports it paid. The sheet can close during an await, so the coroutines work on
 * copies and test a QPointer before touching members again. Three intents supply the idempotency
 * keys of charge, checkout and renewal.
 */
#include "features/payments/renewals/renewal_sheet.h"

#include "core/platform/provider_container.h"
#include "core/platform/text_clipboard.h"
#include "core/theme/renewal_palette.h"
#include "core/theme/theme.h"
#include "features/payments/checkout/checkout_widgets.h"
#include "features/payments/renewals/manual_payment_confirmation.h"
#include "features/payments/renewals/renewal_desk_ops.h"
#include "features/payments/renewals/renewal_format.h"
#include "features/payments/renewals/renewal_sheet_parts.h"
#include "features/payments/renewals/renewal_widgets.h"
#include "features/payments/renewals/terminal_poller.h"
#include "kit/app_overlay.h"
#include "kit/progress_ring.h"
#include "kit/qr_code.h"
#include "kit/styled_text.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QIcon>
#include <QVBoxLayout>

#include <chrono>

namespace {

// The object name is the same on each step. It stays unambiguous within a footer because no step
// puts two primary buttons there.
QPushButton* primaryButton(const QString& text, QWidget* parent)
{
    QPushButton* b =
        renewalui::filledButton(text, AppColors::primary, AppColors::onPrimary, parent);
    b->setObjectName(QStringLiteral("renewPrimary"));
    return b;
}

QString renewalStepTitle(RenewStep step)
{
    switch (step) {
    case RenewStep::plan: return QStringLiteral("Rinnova abbonamento");
    case RenewStep::summary: return QStringLiteral("Riepilogo rinnovo");
    case RenewStep::posWaiting: return QStringLiteral("Pagamento al POS");
    case RenewStep::qrWaiting: return QStringLiteral("Pagamento online");
    case RenewStep::processing: return QStringLiteral("Elaborazione…");
    case RenewStep::success: return QStringLiteral("Rinnovo completato");
    case RenewStep::error: return QStringLiteral("Rinnovo non riuscito");
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler that
    // warns about unhandled values can point out a new step without a title.
    return {};
}

} // namespace

// onDone reports a recorded renewal, not the closing of the sheet. It can run while the sheet is
// still open, or after this task has ended when a card turns out to be paid during the close.
QCoro::Task<> showRenewalSheet(QWidget* context, ProviderContainer& ref, QString clientId,
                               QString clientName, std::optional<QString> currentPlanId,
                               std::function<void()> onDone)
{
    auto* sheet = new RenewalSheet(ref, std::move(clientId), std::move(clientName),
                                   std::move(currentPlanId), std::move(onDone));
    SheetOptions options;
    options.isScrollControlled = true;
    co_await showAppBottomSheet(context, sheet, AppColors::surface, options);
}

RenewalSheet::RenewalSheet(ProviderContainer& ref, QString clientId, QString clientName,
                           std::optional<QString> currentPlanId, std::function<void()> onDone,
                           QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_ops(ref.read(renewalDeskOpsProvider))
    , m_clipboard(ref.read(clipboardProvider))
    , m_clientId(std::move(clientId))
    , m_clientName(std::move(clientName))
    , m_currentPlanId(std::move(currentPlanId))
    , m_onDone(std::move(onDone))
{
    setObjectName(QStringLiteral("renewalSheet"));
    const std::shared_ptr<TimerSource> timers = ref.read(renewalTimersProvider);
    // The poller callbacks below capture this copy and not the sheet, because a status read or a
    // cancel may still be running after the sheet is destroyed.
    const std::shared_ptr<RenewalDeskOps> ops = m_ops;

    TerminalPoller::Config terminal;
    terminal.interval = std::chrono::milliseconds(kTerminalPollMs);
    terminal.successStatus = QStringLiteral("succeeded");
    terminal.endStatuses = {QStringLiteral("canceled")};
    terminal.readStatus = [ops](QString id) { return ops->getTerminalPaymentStatus(id); };
    terminal.cancelRemote = [ops](QString id) { return ops->cancelTerminalPayment(id); };
    m_terminalPoll = TerminalPoller::create(timers, terminal);

    TerminalPoller::Config checkout;
    checkout.interval = std::chrono::milliseconds(kCheckoutPollMs);
    checkout.successStatus = QStringLiteral("paid");
    checkout.endStatuses = {QStringLiteral("canceled"), QStringLiteral("expired")};
    // No cancelRemote is set for the checkout: leaving it only ends the polling, and no request is
    // sent to close the payment page.
    checkout.readStatus = [ops](QString id) { return ops->getRenewalCheckoutStatus(id); };
    m_checkoutPoll = TerminalPoller::create(timers, checkout);

    // The handlers hold a QPointer because the pollers are shared and can outlive the sheet. Each
    // handler tests it before using a member.
    QPointer<RenewalSheet> self = this;
    m_terminalPoll->setHandlers(TerminalPoller::Handlers{
        [self](const QString& id, const QJsonObject&) {
            if (!self || !self->m_selected)
                return;
            const QJsonObject plan = *self->m_selected;
            // The paid id and its plan are stored before the recording starts. If the recording
            // fails, retry finds them and records again; without them "Riprova" would lead back to
            // the summary and to a second charge.
            self->m_paidIntentId = id;
            self->m_paidPlan = plan;
            fireAndForget(self->finalizeRenewal(plan, id), "[Renewal]");
        },
        [self](const QString&, const QString&) {
            if (self)
                self->fail(QStringLiteral("Pagamento annullato."));
        },
        [self](const QString&, std::exception_ptr error) {
            if (self)
                self->fail(QStringLiteral("Errore controllo pagamento: ") +
                           renewalfmt::stripeErrorMessage(error));
        }});
    m_checkoutPoll->setHandlers(TerminalPoller::Handlers{
        [self](const QString&, const QJsonObject& answer) {
            if (!self)
                return;
            // No renewSubscription call follows on this path. The paid answer is itself the result
            // that the success step gets, so the caller is told at once.
            if (self->m_onDone)
                self->m_onDone();
            self->m_result = answer;
            self->goTo(RenewStep::success);
        },
        [self](const QString&, const QString& status) {
            if (self)
                self->fail(status == QLatin1String("expired")
                               ? QStringLiteral("Sessione di pagamento scaduta.")
                               : QStringLiteral("Pagamento annullato dal cliente."));
        },
        [self](const QString&, std::exception_ptr error) {
            if (self)
                self->fail(QStringLiteral("Errore controllo pagamento: ") +
                           renewalfmt::stripeErrorMessage(error));
        }});

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(20, 16, 20, 20);
    m_column->setSpacing(12);
    auto* handle = new SheetDragHandle(this);
    handle->setFixedSize(40, 4);
    m_column->addWidget(handle, 0, Qt::AlignHCenter);
    buildHeader();
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_column->addWidget(m_scroll, 1);
    setMinimumWidth(440);
    rebuild();

    // The loads start after the first rebuild because they call rebuild themselves and need the
    // header and the scroll area in place. They are independent, and either may finish first.
    fireAndForget(loadPlans(), "[Renewal]");
    fireAndForget(loadPaymentMode(), "[Renewal]");
}

namespace {

// Holding the poller by shared_ptr in the coroutine's frame keeps it alive until the cancel has
// ended, after the sheet has released its own pointer.
QCoro::Task<> renewalCancelDetached(std::shared_ptr<TerminalPoller> poller)
{
    co_await poller->cancelChecked();
}

// A card paid as the sheet closed: the renewal is recorded with its payment, without the sheet.
QCoro::Task<> renewalRecordPaidAfterClose(std::shared_ptr<RenewalDeskOps> ops, QString clientId,
                                          QString planId, QString method, QString paidId,
                                          QString key, std::function<void()> onDone,
                                          QPointer<QWidget> context)
{
    std::exception_ptr error;
    try {
        co_await ops->renewSubscription(clientId, planId, method, paidId, key);
    } catch (...) {
        error = std::current_exception();
    }
    // The caller is told before the window is tested: its data must be refreshed even when no
    // window is left to show a message in.
    if (!error && onDone)
        onDone();
    if (!context)
        co_return;
    if (!error)
        showSnack(context, QStringLiteral("Rinnovo registrato: pagamento con carta ricevuto"), false);
    else
        showSnack(context, QStringLiteral("Errore: ") + renewalfmt::stripeErrorMessage(error), true);
}

} // namespace

RenewalSheet::~RenewalSheet()
{
    // A checkout is only no longer followed. Closing during the terminal wait (or while the
    // payment is still being created) cancels the payment, its status read first: a card paid
    // meanwhile is recorded without the sheet. A paid payment is left alone.
    m_checkoutPoll->setHandlers({});
    m_checkoutPoll->stop();
    const QString followed = m_terminalPoll->currentId();
    // Nothing can be checked in these cases: the payment is already finalised, it has no id yet,
    // or no plan is there to record it for.
    if (m_terminalPoll->isFinalised() || followed.isEmpty() || !m_selected) {
        m_terminalPoll->setHandlers({});
        // Abandoning voids the ticket of a start still on its way, so when its answer comes adopt
        // refuses it and the new payment is cancelled. A finalised payment is not touched.
        if (!m_terminalPoll->isFinalised())
            m_terminalPoll->abandon();
        return;
    }
    const QString planId = renewalPlanId(*m_selected);
    // The text must match the one in finalizeRenewal part for part, as in "renew|c1|p1|card|pi_1",
    // so that both ways of recording the same payment ask for the same key. It is fetched now
    // because m_renewIntent is destroyed with the sheet.
    const QString key = m_renewIntent.keyFor(
        QStringLiteral("renew|%1|%2|%3|%4").arg(m_clientId, planId, m_method, followed));
    // The new handler captures values only, never this, since it runs when the sheet no longer
    // exists. The other two handlers stay empty: a cancelled or unreadable payment has no screen
    // left to report to.
    m_terminalPoll->setHandlers(TerminalPoller::Handlers{
        [ops = m_ops, clientId = m_clientId, planId, method = m_method, key, onDone = m_onDone,
         context = QPointer<QWidget>(window())](const QString& id, const QJsonObject&) {
            fireAndForget(renewalRecordPaidAfterClose(ops, clientId, planId, method, id, key,
                                                      onDone, context),
                          "[Renewal]");
        },
        {}, {}});
    // A cancel already under way reports through the handler above.
    if (!m_terminalPoll->isCancelling())
        fireAndForget(renewalCancelDetached(m_terminalPoll), "[Renewal]");
}

QSize RenewalSheet::sizeHint() const
{
    const QWidget* body = m_scroll ? m_scroll->widget() : nullptr;
    // The sum is the top margin, the drag handle, a gap, an allowance of 40 for the header,
    // another gap and the bottom margin: 104 in all. With a body of 300 and no footer yet the hint
    // is 104 + 308 = 412. The margins and the spacing repeat the constructor's values and have to
    // change with them.
    int h = 16 + 4 + 12 + 40 + 12 + 20;
    if (body)
        h += body->sizeHint().height() + 8;
    if (m_footer)
        h += m_footer->sizeHint().height() + 12;
    const QScreen* screen = QGuiApplication::primaryScreen();
    int cap = screen ? int(screen->availableGeometry().height() * 0.85) : 700;
    // Once the sheet sits inside a window, that window's height sets the limit instead of the
    // screen's: 800 high allows 680. Before that window() is the sheet itself, whose own height
    // would be no useful limit.
    if (const QWidget* top = window(); top && top != this)
        cap = int(top->height() * 0.85);
    return {520, std::min(h, cap)};
}

// ---- loads

QCoro::Task<> RenewalSheet::loadPlans()
{
    QPointer<RenewalSheet> self = this;
    const std::shared_ptr<RenewalDeskOps> ops = m_ops;
    QJsonArray plans;
    std::exception_ptr error;
    try {
        plans = co_await ops->getSubscriptionPlans();
    } catch (...) {
        error = std::current_exception();
    }
    // The sheet may have been closed while the request ran, so this test has to stand before the
    // first member is written.
    if (!self)
        co_return;
    m_plansLoading = false;
    if (error) {
        m_planError = QStringLiteral("Errore nel caricamento dei piani: ") +
                      renewalfmt::stripeErrorMessage(error);
    } else {
        m_plans = plans;
        // Preselecting the member's current plan enables "Avanti" at once. If that plan is not in
        // the list, for example because it is no longer active, nothing is selected here and the
        // operator has to choose.
        if (m_currentPlanId) {
            for (const QJsonValue& p : std::as_const(m_plans))
                if (renewalPlanId(p.toObject()) == *m_currentPlanId) {
                    m_selected = p.toObject();
                    break;
                }
        }
    }
    rebuild();
}

QCoro::Task<> RenewalSheet::loadPaymentMode()
{
    QPointer<RenewalSheet> self = this;
    const std::shared_ptr<RenewalDeskOps> ops = m_ops;
    // This default stands when the settings cannot be read or when payment_mode is missing, empty
    // or not a text. A failed read therefore does not block the wizard.
    QString mode = QStringLiteral("stripe");
    try {
        const QJsonObject settings = co_await ops->getGymSettings();
        const QJsonValue v = settings.value(QLatin1String("payment_mode"));
        // Lower case makes "Manual" match the comparisons with "manual" further on.
        if (v.isString() && !v.toString().isEmpty())
            mode = v.toString().toLower();
    } catch (...) {
        // The mode stays "stripe".
    }
    if (!self)
        co_return;
    m_paymentMode = mode;
    m_paymentModeLoaded = true;
    // Manual mode takes cash only, so a method chosen before the settings arrived is overwritten.
    if (m_paymentMode == QLatin1String("manual"))
        m_method = QStringLiteral("cash");
    // The mode can arrive after the operator has reached the summary, which must then be redrawn.
    // From the plan step no redraw is needed, since going on to the summary rebuilds anyway.
    if (m_step == RenewStep::summary)
        rebuild();
}

// ---- submitting and finalising

QCoro::Task<> RenewalSheet::submitRenewal()
{
    if (!m_selected)
        co_return;
    const QJsonObject plan = *m_selected;
    // Manual mode is tested before the method, so it asks for the confirmation and never starts a
    // terminal or checkout payment.
    if (m_paymentMode == QLatin1String("manual")) {
        QPointer<RenewalSheet> self = this;
        // Every argument is made before the await (GCC miscompiles temporaries in it).
        QString description = renewalPlanName(plan);
        if (description.isEmpty())
            description = QStringLiteral("Rinnovo abbonamento");
        const double amount = renewalPlanPrice(plan);
        const QString method = QStringLiteral("Contanti");
        const std::optional<QString> client = m_clientName;
        const std::optional<bool> yes =
            co_await showManualPaymentConfirmation(this, amount, method, description, client);
        if (!self)
            co_return;
        // A refusal and a sheet closed without an answer both compare unequal to true. The rebuild
        // is needed because the click disabled "Conferma", and only a new footer brings back an
        // enabled one.
        if (yes != true) {
            rebuild();
            co_return;
        }
        const std::optional<QString> noIntent;
        co_await finalizeRenewal(plan, noIntent);
        co_return;
    }
    if (m_method == QLatin1String("card"))
        co_await startPosPayment(plan);
    else if (m_method == QLatin1String("qr"))
        co_await startQrCheckout(plan);
    else {
        // A method other than card or qr is recorded straight away, under its own name and without
        // an intent.
        const std::optional<QString> noIntent;
        co_await finalizeRenewal(plan, noIntent);
    }
}

QCoro::Task<> RenewalSheet::finalizeRenewal(QJsonObject plan, std::optional<QString> intentId)
{
    // What is needed after the await is copied first. onDone is among the copies because a renewal
    // that succeeds after the sheet has closed must still be reported.
    QPointer<RenewalSheet> self = this;
    const std::shared_ptr<RenewalDeskOps> ops = m_ops;
    const std::function<void()> onDone = m_onDone;
    const QString clientId = m_clientId;
    const QString method = m_method;
    // The processing step hides the footer, so the operator cannot submit again or go back while
    // the renewal is being recorded.
    goTo(RenewStep::processing);
    const QString planId = renewalPlanId(plan);
    // The text names the whole order. A cash renewal gives "renew|c1|p1|cash|" with an empty last
    // part, and another plan, method or payment gives a different text, so it does not pass for a
    // repeat of this one.
    const QString key = m_renewIntent.keyFor(
        QStringLiteral("renew|%1|%2|%3|%4").arg(clientId, planId, method, intentId.value_or(QString())));
    QJsonObject answer;
    std::exception_ptr error;
    try {
        answer = co_await ops->renewSubscription(clientId, planId, method, intentId, key);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        if (!self)
            co_return;
        m_renewIntent.settleAfter(error);
        // With an unknown outcome the renewal may have been recorded although no answer came, so
        // the operator gets a text of its own instead of a plain failure.
        fail(writeonce::isUnknownOutcome(error) ? writeonce::unknownOutcomeText()
                                                : renewalfmt::stripeErrorMessage(error));
        co_return;
    }
    if (self)
        m_renewIntent.settle();
    if (onDone)
        onDone();
    // The sheet is tested a second time because onDone runs the caller's code, which may have
    // closed it.
    if (!self)
        co_return;
    // The paid payment is forgotten only now that it is recorded. After a failure both values
    // stay, and retry depends on them.
    m_paidIntentId.reset();
    m_paidPlan.reset();
    m_result = answer;
    goTo(RenewStep::success);
}

// ---- terminal

QCoro::Task<> RenewalSheet::startPosPayment(QJsonObject plan)
{
    const double amount = renewalPlanPrice(plan);
    // Written as a negation so that NaN is refused as well, which amount <= 0 would let through.
    if (!(amount > 0)) {
        fail(QStringLiteral("Il piano non ha un prezzo configurato."));
        co_return;
    }
    QPointer<RenewalSheet> self = this;
    const std::shared_ptr<RenewalDeskOps> ops = m_ops;
    const std::shared_ptr<TerminalPoller> poller = m_terminalPoll;
    m_terminalId.clear();
    m_terminalTestMode = false;
    // The ticket is taken before the request goes out. It ties the answer to this attempt, so a
    // cancel or a newer start in the meantime can be recognised when the answer comes.
    const quint64 ticket = poller->begin();
    goTo(RenewStep::posWaiting);
    OJson metadata = OJson::object({{QStringLiteral("type"), QStringLiteral("owner_renewal")},
                                    {QStringLiteral("client_id"), m_clientId},
                                    {QStringLiteral("plan_id"), renewalPlanId(plan)}});
    const QString description = QStringLiteral("Rinnovo: ") + renewalPlanName(plan);
    const QString currency = renewalPlanCurrency(plan);
    // A new start after one that got no answer sends its key: the backend gives back the
    // payment it made then instead of a second charge.
    const QString key = m_startIntent.keyFor(QStringLiteral("start|%1|%2|%3").arg(
        m_clientId, renewalPlanId(plan), QString::number(amount, 'f', 2)));
    std::exception_ptr error;
    try {
        QJsonObject answer;
        // The inner try covers the request alone. A fault found later, such as an answer without
        // an id, comes after the key has been settled and must not settle it again as a failed
        // request.
        try {
            answer = co_await ops->processTerminalPayment(currency, description, metadata, amount, key);
        } catch (...) {
            if (self)
                m_startIntent.settleAfter(std::current_exception());
            throw;
        }
        if (self)
            m_startIntent.settle();
        const QJsonValue id = answer.value(QLatin1String("payment_intent_id"));
        const QString intentId = id.isString() ? id.toString() : QString();
        // A payment that arrives after a cancel or a close is cancelled, not followed.
        if (!intentId.isEmpty() && !poller->adopt(ticket, intentId))
            co_return;
        // Tested only after adopt, which has to run even without the sheet: a payment created
        // while the sheet was closing would otherwise stay open on the terminal.
        if (!self)
            co_return;
        // Thrown rather than shown here, so that it passes through the same checks as the other
        // errors before it reaches the screen.
        if (intentId.isEmpty())
            throw RenewalFailure(QStringLiteral("Stripe non ha restituito un payment intent"));
        m_terminalId = intentId;
        m_terminalTestMode = answer.value(QLatin1String("is_test_mode")).toBool(false);
        rebuild();
    } catch (...) {
        error = std::current_exception();
    }
    // The error is shown only while this attempt is still the one on screen. An operator who
    // cancelled and perhaps started again must not be thrown onto the error step by the old
    // request.
    if (error && self && m_step == RenewStep::posWaiting && poller->isCurrent(ticket))
        fail(writeonce::isUnknownOutcome(error) ? writeonce::unknownOutcomeText()
                                                : renewalfmt::stripeErrorMessage(error));
}

void RenewalSheet::cancelPosPayment()
{
    // A second click while the status is being checked must not start another cancel.
    if (m_terminalPoll->isCancelling())
        return;
    // A known id that the poller still follows needs the checked cancel, since the card may
    // already be paid. In the other case no payment is known yet and the summary can return at
    // once.
    if (!m_terminalId.isEmpty() && m_terminalPoll->currentId() == m_terminalId) {
        fireAndForget(cancelFollowedPayment(), "[Renewal]");
        return;
    }
    // Still being created: cancelled once its answer arrives.
    m_terminalPoll->abandon();
    m_terminalId.clear();
    m_terminalTestMode = false;
    goTo(RenewStep::summary);
}

QCoro::Task<> RenewalSheet::cancelFollowedPayment()
{
    QPointer<RenewalSheet> self = this;
    // The status is read before the cancel: a card paid at that moment is recorded (the
    // poller's success handler finalises the renewal), never left charged.
    QCoro::Task<bool> check = m_terminalPoll->cancelChecked();
    // The task already runs from the call above, before it is awaited, so this rebuild can draw
    // the button disabled with "Verifica del pagamento…". Awaiting first would leave a live cancel
    // button during the check.
    rebuild();
    const bool paid = co_await std::move(check);
    // When the card was paid, the success handler is already recording the renewal. Going to the
    // summary here would pull the operator away from that and offer the payment again.
    if (!self || paid)
        co_return;
    m_terminalId.clear();
    m_terminalTestMode = false;
    goTo(RenewStep::summary);
}

// ---- online checkout

QCoro::Task<> RenewalSheet::startQrCheckout(QJsonObject plan)
{
    QPointer<RenewalSheet> self = this;
    const std::shared_ptr<RenewalDeskOps> ops = m_ops;
    const std::shared_ptr<TerminalPoller> poller = m_checkoutPoll;
    m_checkoutUrl.clear();
    m_checkoutSession.clear();
    const quint64 ticket = poller->begin();
    goTo(RenewStep::qrWaiting);
    std::exception_ptr error;
    try {
        const QString clientId = m_clientId;
        const QString planId = renewalPlanId(plan);
        // The text holds no amount, unlike the one for a terminal charge, because the checkout
        // request sends no price either: only client and plan, as in "checkout|c1|p1".
        const QString key = m_checkoutIntent.keyFor(QStringLiteral("checkout|%1|%2").arg(clientId, planId));
        QJsonObject answer;
        try {
            answer = co_await ops->createRenewalCheckout(clientId, planId, key);
        } catch (...) {
            if (self)
                m_checkoutIntent.settleAfter(std::current_exception());
            throw;
        }
        // With the sheet gone the new checkout is simply left: its code was never shown, and no
        // handler remains to report to.
        if (!self)
            co_return;
        m_checkoutIntent.settle();
        const QJsonValue url = answer.value(QLatin1String("checkout_url"));
        const QJsonValue session = answer.value(QLatin1String("session_id"));
        // Both values are required, the address for the customer to pay at and the session id for
        // the poller to follow. One without the other counts as a failed start.
        if (!url.isString() || url.toString().isEmpty() || !session.isString() ||
            session.toString().isEmpty())
            throw RenewalFailure(QStringLiteral("Stripe non ha restituito un link di pagamento"));
        // Cancelled while it was being created: nobody saw the code, the page is not followed.
        if (!poller->adopt(ticket, session.toString()))
            co_return;
        m_checkoutUrl = url.toString();
        m_checkoutSession = session.toString();
        rebuild();
    } catch (...) {
        error = std::current_exception();
    }
    // As with the terminal, a failure that belongs to a cancelled or replaced attempt is dropped
    // silently.
    if (error && self && m_step == RenewStep::qrWaiting && poller->isCurrent(ticket))
        fail(writeonce::isUnknownOutcome(error) ? writeonce::unknownOutcomeText()
                                                : renewalfmt::stripeErrorMessage(error));
}

// Returns to the summary at once, without the status read that a terminal payment gets. Abandoning
// also voids a start still under way, whose session adopt will then refuse.
void RenewalSheet::cancelQrCheckout()
{
    m_checkoutPoll->abandon();
    m_checkoutUrl.clear();
    m_checkoutSession.clear();
    goTo(RenewStep::summary);
}

// ---- steps

void RenewalSheet::retry()
{
    // The card was charged and only the recording failed: record it again with the same payment.
    if (m_paidIntentId && m_paidPlan) {
        // The plan recorded is the one that was paid for, not the current selection.
        fireAndForget(finalizeRenewal(*m_paidPlan, *m_paidIntentId), "[Renewal]");
        return;
    }
    // No payment is known to be waiting here, so nothing is resent on its own: the operator sees
    // the summary, may change the method and has to confirm again.
    goTo(RenewStep::summary);
}

// AppSheet::of may find no sheet around this widget, for example when it is shown on its own; the
// call then does nothing.
void RenewalSheet::closeSheet()
{
    if (AppSheet* s = AppSheet::of(this))
        s->close();
}

void RenewalSheet::goTo(RenewStep step)
{
    m_step = step;
    rebuild();
}

void RenewalSheet::fail(const QString& text)
{
    // Both pollers are stopped because the failure can come from either path, and a later status
    // read must not replace the error step. The text is set before goTo, which builds that step
    // immediately.
    m_terminalPoll->stop();
    m_checkoutPoll->stop();
    m_errorText = text;
    goTo(RenewStep::error);
}

// The step's widgets are made from the fields and do not follow them, so a change to a field shows
// only after this has run. The header stays and gets a new colour and title, while body and footer
// are replaced.
void RenewalSheet::rebuild()
{
    const QColor accent = m_step == RenewStep::error     ? RenewalPalette::errorAccent
                          : m_step == RenewStep::success ? RenewalPalette::successAccent
                                                         : AppColors::primary;
    m_accentBar->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;")
                                   .arg(accent.name(QColor::HexArgb)));
    m_accentBar->setProperty("accent", accent);
    m_title->setText(renewalStepTitle(m_step));

    // Old pieces go later: rebuild runs inside their own buttons' clicks.
    if (QWidget* old = m_scroll->takeWidget()) {
        // takeWidget hands the old body over, so deleting it is up to this code. It is hidden at
        // once because deleteLater waits for the event loop, and it would stay visible until then.
        old->hide();
        old->deleteLater();
    }
    QWidget* body = buildStepBody();
    // The name limits the transparent background to the body itself; a rule without a selector
    // would also reach the widgets inside it.
    body->setObjectName(QStringLiteral("renewalBody"));
    body->setStyleSheet(QStringLiteral("#renewalBody { background: transparent; }"));
    m_scroll->setWidget(body);
    // The area grows with its content up to 460 and scrolls beyond that: a body of 300 asks for
    // 304, one of 600 stays at 460.
    m_scroll->setMinimumHeight(std::min(body->sizeHint().height() + 4, 460));
    buildFooter();
    updateGeometry();
    // During the constructor's rebuild no sheet surrounds the widget yet, so the lookup has to
    // allow for none.
    if (AppSheet* s = AppSheet::of(this))
        s->relayout();
}

// Runs once, before the first rebuild, which writes to m_accentBar and m_title without testing
// them. The title starts empty for that reason.
void RenewalSheet::buildHeader()
{
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    m_accentBar = new QLabel(this);
    m_accentBar->setObjectName(QStringLiteral("renewalAccent"));
    m_accentBar->setFixedSize(4, 28);
    header->addWidget(m_accentBar, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title =
        StyledText::named(StyledText::label(QString(), 19, 700, AppColors::text, this,
                                            StyledText::Option::plain | StyledText::Option::wrap),
                          "renewalTitle");
    titles->addWidget(m_title);
    titles->addWidget(
        StyledText::named(StyledText::label(m_clientName, 13, 500, AppColors::textSecondary, this,
                                            StyledText::Option::plain | StyledText::Option::wrap),
                          "renewalClient"));
    header->addLayout(titles, 1);
    m_column->addLayout(header);
}

QWidget* RenewalSheet::buildStepBody()
{
    switch (m_step) {
    case RenewStep::plan: return buildPlanStep();
    case RenewStep::summary: return buildSummaryStep();
    case RenewStep::posWaiting: return buildPosStep();
    case RenewStep::qrWaiting: return buildQrStep();
    case RenewStep::processing: return buildProcessingStep();
    case RenewStep::success: return buildSuccessStep();
    case RenewStep::error: return buildErrorStep();
    }
    // rebuild uses the result without a null test, so even a value outside the enum must give a
    // widget.
    return new QWidget;
}

void RenewalSheet::buildFooter()
{
    // The old footer can hold the very button whose click led here, so it is hidden now and
    // deleted later. The pointer is cleared so that nothing uses it in between.
    if (m_footer) {
        m_footer->hide();
        m_footer->deleteLater();
        m_footer = nullptr;
    }
    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("renewalFooter"));
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    switch (m_step) {
    case RenewStep::plan: {
        QPushButton* next = primaryButton(QStringLiteral("Avanti"), footer);
        next->setEnabled(m_selected.has_value());
        connect(next, &QPushButton::clicked, this, [this] {
            if (m_selected)
                goTo(RenewStep::summary);
        });
        row->addWidget(next);
        break;
    }
    case RenewStep::summary: {
        QPushButton* back = renewalui::outlineButton(QStringLiteral("Indietro"), AppColors::text, footer);
        connect(back, &QPushButton::clicked, this, [this] { goTo(RenewStep::plan); });
        QPushButton* confirm = primaryButton(QStringLiteral("Conferma"), footer);
        confirm->setEnabled(m_selected.has_value());
        connect(confirm, &QPushButton::clicked, this, [this, confirm] {
            // One submission at a time: the confirmation sheet or the request is on its way.
            confirm->setEnabled(false);
            fireAndForget(submitRenewal(), "[Renewal]");
        });
        row->addWidget(back, 1);
        row->addWidget(confirm, 1);
        break;
    }
    case RenewStep::posWaiting:
    case RenewStep::qrWaiting: {
        QPushButton* cancel = renewalui::outlineButton(QStringLiteral("✕  Annulla pagamento"),
                                                       RenewalPalette::refuseRed, footer);
        cancel->setObjectName(QStringLiteral("cancelPayment"));
        // The kind of payment is fixed when the button is built and copied into its handler, so
        // the click cancels the payment that this footer was made for.
        const bool pos = m_step == RenewStep::posWaiting;
        // While the status is being checked the button stays visible as a notice but takes no
        // clicks. cancelFollowedPayment rebuilds right after starting the check to get here.
        if (pos && m_terminalPoll->isCancelling()) {
            cancel->setText(QStringLiteral("Verifica del pagamento…"));
            cancel->setEnabled(false);
        }
        connect(cancel, &QPushButton::clicked, this, [this, pos] {
            if (pos)
                cancelPosPayment();
            else
                cancelQrCheckout();
        });
        row->addWidget(cancel);
        break;
    }
    case RenewStep::processing:
        break;
    case RenewStep::success: {
        // Closing is the one way on from here. There is no button back to the earlier steps, where
        // the same renewal could be submitted again.
        QPushButton* close = renewalui::filledButton(QStringLiteral("Chiudi"),
                                                     RenewalPalette::successAccent,
                                                     RenewalPalette::black, footer);
        connect(close, &QPushButton::clicked, this, [this] { closeSheet(); });
        row->addWidget(close);
        break;
    }
    case RenewStep::error: {
        QPushButton* close = renewalui::outlineButton(QStringLiteral("Chiudi"), AppColors::text, footer);
        connect(close, &QPushButton::clicked, this, [this] { closeSheet(); });
        QPushButton* again = primaryButton(QStringLiteral("Riprova"), footer);
        connect(again, &QPushButton::clicked, this, [this] { retry(); });
        row->addWidget(close, 1);
        row->addWidget(again, 1);
        break;
    }
    }
    m_footer = footer;
    // The footer goes below the scroll area. An old one may still be in the column until it is
    // deleted, but a hidden widget takes no room there.
    m_column->addWidget(footer);
    // The processing step has no buttons, and an empty footer left visible would still cost the
    // column's spacing.
    footer->setVisible(m_step != RenewStep::processing);
}
