/*
 * Runs the card payment of a plan change, from the request to the terminal through to its cancel,
 * retry or close. m_posStatus drives the view: empty means no terminal payment is shown,
 * "processing" and "success" have their own layouts, and the methods here change the state first
 * and then call rebuild(). A start takes a ticket from the poller before sending the request and
 * hands the returned id over under that ticket, so an answer that comes too late is turned away by
 * the poller. The poller then follows the payment and reports through its handlers. Coroutines can
 * outlive the sheet, so they copy the shared objects and check a QPointer after each wait before
 * touching members.
 */
#include "workspaces/front_desk/member/plan_selector_sheet.h"

// The plan sheet's card payment on the gym's terminal: its view, start, cancel, retry, and the
// sheet closed while it runs.

#include "core/net/write_once.h"
#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "core/utils/exception_text.h"
#include "core/utils/money_format.h"
#include "features/payments/renewals/renewal_desk_ops.h"
#include "features/payments/renewals/terminal_poller.h"
#include "kit/app_overlay.h"
#include "kit/glass_card.h"
#include "kit/primary_button.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"
#include "workspaces/front_desk/desk/desk_actions.h"
#include "workspaces/front_desk/member/plan_selector_parts.h"
#include "workspaces/front_desk/staff_service.h"
#include "workspaces/front_desk/staff_service_provider.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Taking the shared_ptr by value keeps the poller alive in the coroutine frame until the check and
// cancel end, even when the sheet that owned it is gone.
QCoro::Task<> planSheetCancelDetached(std::shared_ptr<TerminalPoller> poller)
{
    co_await poller->cancelChecked();
}

// A card paid as the sheet closed: the change is recorded with its payment, without the sheet.
QCoro::Task<> planSheetRecordPaidChange(std::shared_ptr<StaffService> service,
                                        std::shared_ptr<WriteIntents> intents, QString clientId,
                                        QJsonObject plan, double due, QString paidId,
                                        std::function<void()> onChanged, QPointer<QWidget> context)
{
    // The payment id is part of the intent, so two payments for the same plan count as two
    // changes: client c1, plan p2 and payment x give "change|c1|p2|pos|x", while payment y gives
    // another string and its own key.
    const QString intent =
        QStringLiteral("change|%1|%2|pos|%3").arg(clientId, PlanSelectorSheet::planIdText(plan), paidId);
    // Stays null on success. The exception is kept so that the code after the try can settle the
    // intent and choose the message in one place for both outcomes.
    std::exception_ptr error;
    try {
        co_await service->changeSubscription(clientId, PlanSelectorSheet::planIdText(plan), QStringLiteral("pos"),
                                             paidId, intents->keyFor(intent));
    } catch (...) {
        error = std::current_exception();
    }
    intents->settleAfter(intent, error);
    // Runs before the context check: the data changed even if the screen that opened the sheet is
    // gone, and only the snackbar needs that screen.
    if (!error && onChanged)
        onChanged();
    if (!context)
        co_return;
    if (!error)
        showSnack(context, QStringLiteral("Piano %1 assegnato \u2014 \u20AC%2 (POS)")
                               .arg(planSheetText(plan, "name"), planSheetMoney(due)),
                  false);
    else
        showSnack(context, QStringLiteral("Errore: ") + deskErrorText(error), true);
}

} // namespace

void PlanSelectorSheet::leaveOnClose()
{
    // Closing and deletion can both lead here. Without this flag the second pass would install the
    // handlers again and could start another cancel.
    if (m_left)
        return;
    m_left = true;
    // Closing mid-wait leaves no live payment behind, and no paid one unrecorded: the status of
    // the payment followed is read before its cancel, and a card paid meanwhile is recorded.
    if (m_poller->currentId().isEmpty() || m_poller->isFinalised() || !m_selectedPlan) {
        // Three cases have nothing to record: no payment id yet (a start may still be waiting for
        // its answer), a payment already finalised, or no plan to assign. Abandoning also makes a
        // late start answer fail adopt(), which is how that payment gets cancelled.
        m_poller->abandon();
        return;
    }
    // Everything is captured by value, including the amount due at this moment, because the
    // handler may run after the sheet is destroyed. Capturing this would leave a dangling pointer.
    auto record = [service = m_service, intents = m_intents, clientId = m_clientId,
                   plan = *m_selectedPlan, due = amountDue(), onChanged = m_onChanged,
                   context = m_parentContext](const QString& id, const QJsonObject&) {
        fireAndForget(planSheetRecordPaidChange(service, intents, clientId, plan, due, id,
                                                onChanged, context),
                      "[PlanSelector]");
    };
    // Must come before the cancel starts: the status check may find the card paid, and that report
    // has to reach the recording handler and not the one tied to the sheet. The two other handlers
    // are left empty, since no view remains to update.
    m_poller->setHandlers(TerminalPoller::Handlers{record, {}, {}});
    // A cancel already under way reports through the handler above.
    if (!m_poller->isCancelling())
        fireAndForget(planSheetCancelDetached(m_poller), "[PlanSelector]");
}


// Builds a new widget from the current state and keeps nothing between calls, so a state change
// shows only after rebuild(). Any status other than "processing" or "success" gets the failure
// layout.
QWidget* PlanSelectorSheet::buildPosProcessing()
{
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("posView"));
    auto* col = new QVBoxLayout(view);
    col->setContentsMargins(0, 8, 0, 8);
    col->setSpacing(12);
    auto centred = [&](QLabel* l) {
        l->setAlignment(Qt::AlignCenter);
        col->addWidget(l);
    };
    if (m_posStatus == QLatin1String("processing")) {
        centred(planSheetGlyph(QStringLiteral("\u25C9"), AppColors::primary, view));
        centred(StyledText::pointLabel(QStringLiteral("In attesa del pagamento..."), 18,
                                       QFont::Bold, AppColors::text, view,
                                       StyledText::Option::wrap));
        centred(StyledText::pointLabel(
            QStringLiteral("Avvicina la carta al POS \u2014 \u20AC") + planSheetMoney(amountDue()),
            13, QFont::Normal, AppColors::textSecondary, view, StyledText::Option::wrap));
        col->addWidget(new ProgressRing(32, 3, AppColors::primary, view), 0, Qt::AlignHCenter);
        if (m_isTestMode) {
            QPushButton* simulate = planSheetButton(QStringLiteral("\u2697 Simula Carta (Test)"),
                                                    AppColors::primary, true, view);
            // Disabled while a simulated tap is in flight; simulateCardTap() also returns early in
            // that case.
            simulate->setEnabled(!m_simulating);
            connect(simulate, &QPushButton::clicked, this,
                    [this] { fireAndForget(simulateCardTap(), "[PlanSelector]"); });
            col->addWidget(simulate);
        }
        if (m_poller->isCancelling())
            centred(StyledText::pointLabel(QStringLiteral("Verifica del pagamento in corso..."), 12,
                                           QFont::Normal, AppColors::textSecondary, view,
                                           StyledText::Option::wrap));
        QPushButton* cancel = planSheetButton(QStringLiteral("Annulla"), AppColors::error, false, view);
        // While the status is being checked a second cancel would do nothing, as
        // cancelPosPayment() returns at once, so the button shows it.
        cancel->setEnabled(!m_poller->isCancelling());
        connect(cancel, &QPushButton::clicked, this, [this] { cancelPosPayment(); });
        col->addWidget(cancel);
    } else if (m_posStatus == QLatin1String("success")) {
        centred(planSheetGlyph(QStringLiteral("\u2714"), AppColors::success, view));
        centred(StyledText::pointLabel(QStringLiteral("Pagamento completato!"), 18, QFont::Bold,
                                       AppColors::success, view, StyledText::Option::wrap));
        if (m_busy) {
            col->addWidget(new ProgressRing(32, 3, AppColors::primary, view), 0, Qt::AlignHCenter);
        } else {
            centred(StyledText::pointLabel(QStringLiteral("Aggiornamento abbonamento..."), 13,
                                           QFont::Normal, AppColors::textSecondary, view,
                                           StyledText::Option::wrap));
            if (m_changeFailedAfterPayment) {
                // The card was charged: only the change is sent again, with its payment id.
                auto* retry = new PrimaryButton(
                    QStringLiteral("Riprova aggiornamento"),
                    [this] { fireAndForget(finalizeChange(QStringLiteral("pos"), m_paidIntentId), "[PlanSelector]"); },
                    view);
                retry->setFullWidth(true);
                col->addWidget(retry);
            }
        }
    } else {
        centred(planSheetGlyph(QStringLiteral("\u2716"), AppColors::error, view));
        centred(StyledText::pointLabel(QStringLiteral("Pagamento non riuscito"), 18, QFont::Bold,
                                       AppColors::error, view, StyledText::Option::wrap));
        if (!m_posError.isEmpty())
            centred(StyledText::pointLabel(m_posError, 12, QFont::Normal, AppColors::textSecondary,
                                           view, StyledText::Option::wrap));
        auto* buttons = new QHBoxLayout;
        QPushButton* cancel = planSheetButton(QStringLiteral("Annulla"), AppColors::text, true, view);
        // Cancel also works after a failure: with no payment id held, cancelPosPayment() abandons
        // the attempt and returns to the payment choice.
        cancel->setEnabled(!m_poller->isCancelling());
        connect(cancel, &QPushButton::clicked, this, [this] { cancelPosPayment(); });
        buttons->addWidget(cancel, 1);
        auto* retry = new PrimaryButton(QStringLiteral("Riprova"), [this] { retryPosPayment(); }, view);
        // Two equal buttons.
        retry->setFullWidth(true);
        cancel->setMinimumHeight(retry->sizeHint().height());
        buttons->addWidget(retry, 1);
        col->addLayout(buttons);
    }
    return view;
}


// Moves the sheet to "processing", asks the backend for a payment and passes its id to the poller.
// It ends once the payment is being followed, not once it is paid.
QCoro::Task<> PlanSelectorSheet::startTerminalPayment(double amount)
{
    if (!m_selectedPlan)
        co_return;
    // The sheet may be deleted during the request. The copies below let the rest of the coroutine
    // settle the intent and cancel an unwanted payment without it.
    QPointer<PlanSelectorSheet> self = this;
    const std::shared_ptr<StaffService> service = m_service;
    const std::shared_ptr<TerminalPoller> poller = m_poller;
    const QJsonObject plan = *m_selectedPlan;
    const QString oldName = planSheetText(m_preview.value_or(QJsonObject()), "old_plan_name",
                                          QStringLiteral("-"));
    // Whatever ran before is superseded: begin() cancels it on the backend.
    const quint64 ticket = poller->begin();
    m_posStatus = QStringLiteral("processing");
    m_posError.clear();
    m_paymentIntentId.clear();
    m_isTestMode = false;
    m_busy = true;
    // Counts requests still unanswered, whatever the view shows: after a cancel the status is
    // empty but this stays above zero until the answer comes. Both the failure and the success
    // path below lower it once.
    ++m_startsInFlight;
    rebuild();
    std::exception_ptr error;
    // "Riprova" after a start that got no answer sends the same key: the backend gives back the
    // payment it made then instead of a second charge.
    const std::shared_ptr<WriteIntents> intents = m_intents;
    // The amount belongs to the intent, so a retry with the same client, plan and price reuses the
    // key, while a changed price makes a different string and is a separate charge.
    const QString startIntent = QStringLiteral("start|%1|%2|%3").arg(m_clientId, planIdText(plan),
                                                                     planSheetMoney(amount));
    const QString key = intents->keyFor(startIntent);
    try {
        QJsonObject answer;
        // The inner try covers only the request, so its failure settles the intent and lowers the
        // counter exactly once. The missing-id error thrown further down skips this handler and
        // goes straight to the outer one.
        try {
            answer = co_await service->processTerminalPayment(
                StaffService::planChangeDescription(oldName, planSheetText(plan, "name")),
                StaffService::planChangeMetadata(m_clientId, planIdText(plan)), amount, key);
        } catch (...) {
            // Done before the check on the sheet: the intents are shared with other sheets and
            // must learn the outcome even when this one is gone.
            intents->settleAfter(startIntent, std::current_exception());
            if (self)
                --m_startsInFlight;
            throw;
        }
        intents->settle(startIntent);
        if (self) {
            --m_startsInFlight;
            if (m_posStatus.isEmpty())
                rebuild();   // left with "Annulla": the confirm button is usable again
        }
        // An id that is missing or not a string becomes empty and is handled below as a payment
        // that never started.
        const QJsonValue idValue = answer.value(QLatin1String("payment_intent_id"));
        const QString id = idValue.isString() ? idValue.toString() : QString();
        // A payment created after "Annulla", a retry or a close is cancelled, never followed.
        if (!id.isEmpty() && !poller->adopt(ticket, id))
            co_return;
        // Checked only after adopt(), so that a payment answered after the sheet's deletion still
        // reaches the poller and can be cancelled.
        if (!self)
            co_return;
        if (id.isEmpty())
            throw UserFacingError(
                QStringLiteral("Il terminale non ha avviato il pagamento. Riprova."));
        m_paymentIntentId = id;
        // Only a JSON true turns test mode on; a missing field or the text "true" leaves the
        // simulate button hidden.
        m_isTestMode = answer.value(QLatin1String("is_test_mode")) == QJsonValue(true);
        m_busy = false;
        rebuild();
    } catch (...) {
        error = std::current_exception();
    }
    // The error is shown only if this attempt is still the one on screen. After a cancel or a
    // newer start the ticket is no longer current or the status has changed, and writing here
    // would overwrite the newer state.
    if (error && self && poller->isCurrent(ticket) && m_posStatus == QLatin1String("processing")) {
        poller->stop();
        m_posStatus = QStringLiteral("error");
        // No answer differs from a refusal: the charge may exist, so the text says so and points
        // to the retry, which resends the same key.
        m_posError = writeonce::isUnknownOutcome(error)
                         ? QStringLiteral("Nessuna risposta dal server: non sappiamo se il pagamento "
                                          "è partito. \"Riprova\" lo riprende senza un secondo addebito.")
                         : deskErrorText(error);
        m_busy = false;
        rebuild();
    }
}

void PlanSelectorSheet::cancelPosPayment()
{
    if (m_poller->isCancelling())
        return;
    // The status is checked first only when the id on screen is the one the poller follows;
    // otherwise there is no known payment to ask about.
    if (!m_paymentIntentId.isEmpty() && m_poller->currentId() == m_paymentIntentId) {
        fireAndForget(cancelFollowedPayment(), "[PlanSelector]");
        return;
    }
    // The one still being created is cancelled once its answer arrives.
    m_poller->abandon();
    leavePosPayment();
}

void PlanSelectorSheet::leavePosPayment()
{
    m_paymentIntentId.clear();
    m_posStatus.clear();
    m_posError.clear();
    m_isTestMode = false;
    m_busy = false;
    rebuild();
}

QCoro::Task<> PlanSelectorSheet::cancelFollowedPayment()
{
    QPointer<PlanSelectorSheet> self = this;
    // The status is read before the cancel: a card paid at that moment is recorded (the
    // poller's success handler finalises the change), never left charged.
    QCoro::Task<bool> check = m_poller->cancelChecked();
    // QCoro tasks start running when called, so the cancel is already under way here and the
    // rebuilt view can show the check and disable its button. Awaiting first would leave the old
    // view up until the answer.
    rebuild();
    const bool paid = co_await std::move(check);
    // When paid, the state is left alone: clearing it would wipe the success view and the payment
    // id that the change relies on.
    if (!self || paid)
        co_return;
    leavePosPayment();
}

// Drops the failed attempt and starts again with the amount due now. An unchanged amount gives the
// same start intent as before.
void PlanSelectorSheet::retryPosPayment()
{
    m_posStatus.clear();
    m_posError.clear();
    m_paymentIntentId.clear();
    m_busy = false;
    fireAndForget(startTerminalPayment(amountDue()), "[PlanSelector]");
}

QCoro::Task<> PlanSelectorSheet::simulateCardTap()
{
    if (m_simulating)
        co_return;
    QPointer<PlanSelectorSheet> self = this;
    const std::shared_ptr<StaffService> service = m_service;
    m_simulating = true;
    rebuild();
    try {
        // A refusal is only logged and the view stays as it is, because the payment's result comes
        // from the poller and not from this call.
        co_await service->simulateTerminalPayment();
    } catch (...) {
        qInfo().noquote() << "[PlanSelector] simulated card tap refused";
    }
    if (!self)
        co_return;
    m_simulating = false;
    // The poller may have moved the sheet on during the wait. Only the "processing" view has the
    // simulate button, so the other views need no redraw.
    if (m_posStatus == QLatin1String("processing"))
        rebuild();
}
