/*
 * Lets the desk give a member a plan, as a first subscription or as a change with a price preview
 * and, if money is due, a cash or card payment. State lives in members, and rebuild() draws the
 * one view that fits them, so a step sets its fields first and rebuilds after. Each write carries
 * a key from the shared intents; when its outcome is unknown the key is kept and checkMember()
 * reads the member before a retry. Coroutines may outlive the sheet, so they work on local copies
 * and test a QPointer after each wait before touching members.
 */
#include "workspaces/front_desk/member/plan_selector_sheet.h"

#include "core/net/write_once.h"
#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "core/utils/exception_text.h"
#include "features/payments/renewals/renewal_desk_ops.h"
#include "features/payments/renewals/terminal_poller.h"
#include "kit/app_overlay.h"
#include "kit/glass_card.h"
#include "kit/primary_button.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"
#include "workspaces/front_desk/desk/desk_actions.h"
#include "workspaces/front_desk/desk_plan_price.h"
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

QString PlanSelectorSheet::planIdText(const QJsonObject& plan)
{
    // A numeric id is written as an integer, so 1234567 never turns into exponent form; a string
    // id passes unchanged and a missing one gives an empty text.
    const QJsonValue id = plan.value(QLatin1String("id"));
    if (id.isDouble())
        return QString::number(id.toInteger());
    return id.toString();
}

QString PlanSelectorSheet::planPriceLabel(const QJsonObject& plan)
{
    return deskplan::priceText(plan);
}

QCoro::Task<> PlanSelectorSheet::open(ProviderContainer& ref, QWidget* context, QJsonArray plans,
                                      QString clientId, bool hasSubscription,
                                      std::function<void()> onChanged)
{
    // The context is passed as the place for snackbars, not as the widget's parent.
    auto* sheet = new PlanSelectorSheet(ref, std::move(plans), std::move(clientId),
                                        hasSubscription, std::move(onChanged), context);
    SheetOptions options;
    options.isScrollControlled = true;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 520;
    // The sheet can be deleted while the wait below runs, so it is held weakly and tested before
    // use. leaveOnClose() is called here and again by the destructor, so it has to bear a second
    // run.
    QPointer<PlanSelectorSheet> held = sheet;
    co_await showAppBottomSheet(context, sheet, AppColors::surface, options);
    // Closed by a drag, a tap outside or back: the wait ends here, not when it is deleted.
    if (held)
        held->leaveOnClose();
}

PlanSelectorSheet::PlanSelectorSheet(ProviderContainer& ref, QJsonArray plans, QString clientId,
                                     bool hasSubscription, std::function<void()> onChanged,
                                     QWidget* parentContext, QWidget* parent)
    : QWidget(parent)
    , m_service(ref.read(staffServiceProvider))
    , m_plans(std::move(plans))
    , m_clientId(std::move(clientId))
    , m_hasSubscription(hasSubscription)
    , m_onChanged(std::move(onChanged))
    , m_parentContext(parentContext)
    , m_intents(ref.read(staffWriteIntentsProvider))
{
    setObjectName(QStringLiteral("planSelectorSheet"));
    // The poller's callbacks hold the service itself and not the sheet, so a status read or a
    // cancellation can still be sent once the sheet is gone.
    const std::shared_ptr<StaffService> service = m_service;
    TerminalPoller::Config config;
    config.interval = kStatusInterval;
    config.successStatus = QStringLiteral("succeeded");
    config.endStatuses = {QStringLiteral("canceled"), QStringLiteral("failed")};
    config.readStatus = [service](QString id) { return service->getTerminalPaymentStatus(id); };
    config.cancelRemote = [service](QString id) { return service->cancelTerminalPayment(id); };
    config.maxWait = kMaxTerminalWait;
    m_poller = TerminalPoller::create(ref.read(renewalTimersProvider), config);

    // Each handler first checks that the sheet lives and that the id is the current payment's. A
    // late answer for an earlier payment is dropped and can't change the state of the one now
    // running.
    QPointer<PlanSelectorSheet> self = this;
    m_poller->setHandlers(TerminalPoller::Handlers{
        [self](const QString& id, const QJsonObject&) {
            if (!self || id != self->m_paymentIntentId)
                return;
            self->m_posStatus = QStringLiteral("success");
            // The paid id is stored before the change is sent, and it is also passed on, so the
            // write names the payment that covers it.
            self->m_paidIntentId = id;
            fireAndForget(self->finalizeChange(QStringLiteral("pos"), id), "[PlanSelector]");
        },
        [self](const QString& id, const QString& status) {
            if (!self || id != self->m_paymentIntentId)
                return;
            // Cancelled, timed out and refused payments end alike: the card view stays up with its
            // own text, and clearing m_busy frees the sheet for another action. A status that is
            // neither of the first two reads as refused.
            self->m_posStatus = QStringLiteral("error");
            if (status == QLatin1String("canceled"))
                self->m_posError = QStringLiteral("Pagamento annullato");
            else if (status == TerminalPoller::kTimedOut)
                self->m_posError = QStringLiteral("Tempo scaduto: pagamento annullato");
            else
                self->m_posError = QStringLiteral("Pagamento rifiutato");
            self->m_busy = false;
            self->rebuild();
        },
        [self](const QString& id, std::exception_ptr error) {
            if (!self || id != self->m_paymentIntentId)
                return;
            self->m_posStatus = QStringLiteral("error");
            self->m_posError = deskErrorText(error);
            self->m_busy = false;
            self->rebuild();
        }});

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(24, 12, 24, 24);
    m_column->setSpacing(12);
    // The handle sits in the column outside m_view, so it stays in place while rebuild() swaps the
    // view below it.
    m_column->addWidget(new SheetDragHandle(this), 0, Qt::AlignHCenter);
    rebuild();
}

PlanSelectorSheet::~PlanSelectorSheet()
{
    leaveOnClose();
}

void PlanSelectorSheet::rebuild()
{
    // Rebuilds are often started by a click inside the old view, so that view is only hidden now
    // and deleted later, once its own signal handler has returned.
    if (m_view) {
        m_view->hide();
        m_view->deleteLater();
    }
    // The order sets the priority: a card payment in any state covers the confirmation, which
    // covers the list. Leaving the card view therefore needs m_posStatus emptied, and leaving the
    // confirmation needs m_selectedPlan reset.
    if (!m_posStatus.isEmpty())
        m_view = buildPosProcessing();
    else if (m_selectedPlan)
        m_view = buildConfirmation();
    else
        m_view = buildPlanList();
    m_column->addWidget(m_view);
    m_view->show();
    // Lays the new view out at once, so that the deferred step below measures current sizes.
    m_column->invalidate();
    m_column->activate();
    // The sheet is sized from the content once the new view is laid out.
    QTimer::singleShot(0, this, [this] {
        m_column->invalidate();
        if (AppSheet* s = AppSheet::of(this))
            s->relayout();
    });
}

QWidget* PlanSelectorSheet::buildPlanList()
{
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("planList"));
    auto* col = new QVBoxLayout(view);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(StyledText::pointLabel(QStringLiteral("Seleziona Piano di Abbonamento"), 18,
                                          QFont::Bold, AppColors::text, view,
                                          StyledText::Option::wrap));
    // While a request runs the cards are left out altogether, so no second plan can be tapped.
    if (m_busy) {
        col->addWidget(new ProgressRing(32, 3, AppColors::primary, view), 0, Qt::AlignHCenter);
        return view;
    }
    if (m_plans.isEmpty()) {
        QLabel* hint = StyledText::pointLabel(
            QStringLiteral("Nessun piano disponibile.\nI piani vengono "
                           "creati dal proprietario."),
            13, QFont::Normal, AppColors::textHint, view, StyledText::Option::wrap);
        hint->setAlignment(Qt::AlignCenter);
        col->addWidget(hint);
        return view;
    }
    // The notice stands above the cards and doesn't replace them; a tap on a card in this state
    // leads to the same check as its button.
    if (m_outcomeUnknown)
        col->addWidget(buildUnknownOutcome(view));
    QPointer<PlanSelectorSheet> self = this;
    for (const QJsonValue& v : m_plans) {
        const QJsonObject plan = v.toObject();
        auto* body = new QWidget;
        auto* row = new QHBoxLayout(body);
        row->setContentsMargins(0, 0, 0, 0);
        auto* texts = new QVBoxLayout;
        texts->addWidget(StyledText::pointLabel(planSheetText(plan, "name"), 14, QFont::DemiBold,
                                                AppColors::text, body, StyledText::Option::wrap));
        const QString description = planSheetText(plan, "description");
        if (!description.isEmpty())
            texts->addWidget(StyledText::pointLabel(description, 12, QFont::Normal,
                                                    AppColors::textSecondary, body,
                                                    StyledText::Option::wrap));
        row->addLayout(texts, 1);
        QLabel* price = StyledText::pointLabel(planPriceLabel(plan), 14, QFont::Bold,
                                               AppColors::primary, body, StyledText::Option::wrap);
        // The price stays on one line, and the name and description wrap in the width that is
        // left.
        price->setWordWrap(false);
        row->addWidget(price);
        auto* card = new GlassCard(body, GlassVariant::base, view);
        card->setObjectName(QStringLiteral("planCard"));
        card->setRadius(24);
        // The plan is captured by value because the loop's object is gone by the time of the tap.
        card->setOnTap([self, plan] {
            if (self && !self->m_busy)
                fireAndForget(self->selectPlan(plan), "[PlanSelector]");
        });
        col->addWidget(card);
    }
    return view;
}

QWidget* PlanSelectorSheet::buildConfirmation()
{
    // Without a preview the rows still draw: the current plan shows "-" and the amounts show 0.00.
    const QJsonObject preview = m_preview.value_or(QJsonObject());
    const double due = amountDue();
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("planConfirmation"));
    auto* col = new QVBoxLayout(view);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);

    auto* head = new QHBoxLayout;
    QPushButton* back = planSheetButton(QStringLiteral("\u2190"), AppColors::text, false, view);
    back->setObjectName(QStringLiteral("planBack"));
    back->setEnabled(!m_busy);
    connect(back, &QPushButton::clicked, this, [this] { backToList(); });
    head->addWidget(back);
    head->addWidget(StyledText::pointLabel(QStringLiteral("Conferma Cambio Piano"), 18, QFont::Bold,
                                           AppColors::text, view, StyledText::Option::wrap),
                    1);
    col->addLayout(head);

    auto* summary = new QWidget;
    auto* rows = new QVBoxLayout(summary);
    rows->setContentsMargins(0, 0, 0, 0);
    auto addRow = [&](const QString& label, const QString& value, const QColor& color, bool bold) {
        auto* line = new QHBoxLayout;
        line->addWidget(StyledText::pointLabel(label, 13, QFont::Normal, AppColors::textSecondary,
                                               summary, StyledText::Option::wrap),
                        1);
        QLabel* v = StyledText::pointLabel(value, 13, bold ? QFont::Bold : QFont::Medium, color,
                                           summary, StyledText::Option::wrap);
        v->setWordWrap(false);
        line->addWidget(v);
        rows->addLayout(line);
    };
    addRow(QStringLiteral("Piano attuale"), planSheetText(preview, "old_plan_name", QStringLiteral("-")),
           AppColors::text, false);
    addRow(QStringLiteral("Nuovo piano"), planSheetText(preview, "new_plan_name"), AppColors::text, false);
    addRow(QStringLiteral("Prezzo nuovo piano"),
           QStringLiteral("\u20AC") + planSheetMoney(planSheetNumber(preview, "new_plan_price")),
           AppColors::text, false);
    // The credit row appears only above zero and carries a minus sign. Nothing is subtracted here:
    // with a price of 60, a credit of 20 and an amount_due of 40, the last row shows the 40 that
    // was received.
    const double credit = planSheetNumber(preview, "credit");
    if (credit > 0)
        addRow(QStringLiteral("Credito residuo"), QStringLiteral("-\u20AC") + planSheetMoney(credit),
               AppColors::success, false);
    addRow(QStringLiteral("Importo dovuto"), QStringLiteral("\u20AC") + planSheetMoney(due),
           AppColors::primary, true);
    auto* summaryCard = new GlassCard(summary, GlassVariant::base, view);
    summaryCard->setRadius(24);
    col->addWidget(summaryCard);

    // With nothing due the method choice is hidden, yet m_paymentMethod keeps its value and is
    // still sent with the change.
    if (due > 0) {
        col->addWidget(StyledText::pointLabel(QStringLiteral("Metodo di pagamento"), 14,
                                              QFont::DemiBold, AppColors::text, view,
                                              StyledText::Option::wrap));
        auto* options = new QHBoxLayout;
        const std::pair<QString, QString> methods[] = {{QStringLiteral("cash"), QStringLiteral("Contanti")},
                                                       {QStringLiteral("pos"), QStringLiteral("POS")}};
        for (const auto& [key, label] : methods) {
            const bool chosen = key == m_paymentMethod;
            const QColor color = chosen ? AppColors::primary : AppColors::textSecondary;
            auto* body = new QWidget;
            auto* inner = new QVBoxLayout(body);
            QLabel* icon = StyledText::pointLabel(
                key == QLatin1String("cash") ? QStringLiteral("\u20AC") : QStringLiteral("\u25AD"),
                18, QFont::Bold, color, body, StyledText::Option::wrap);
            icon->setAlignment(Qt::AlignCenter);
            inner->addWidget(icon);
            QLabel* text = StyledText::pointLabel(label, 13, QFont::DemiBold, color, body,
                                                  StyledText::Option::wrap);
            text->setAlignment(Qt::AlignCenter);
            inner->addWidget(text);
            auto* card = new GlassCard(body, chosen ? GlassVariant::accent : GlassVariant::base, view);
            card->setObjectName(QStringLiteral("paymentOption_") + key);
            card->setRadius(16);
            // The key is copied into the lambda, since the loop's binding refers to a local array
            // that ends with this method. The rebuild redraws both cards with the new choice and
            // re-evaluates the confirm button.
            card->setOnTap([this, k = key] {
                if (m_busy)
                    return;
                m_paymentMethod = k;
                rebuild();
            });
            options->addWidget(card, 1);
        }
        col->addLayout(options);
    }

    // An unknown outcome takes the place of the confirm button, which leaves the member check as
    // the way forward from this view.
    if (m_outcomeUnknown) {
        col->addWidget(buildUnknownOutcome(view));
    } else if (m_busy) {
        col->addWidget(new ProgressRing(32, 3, AppColors::primary, view), 0, Qt::AlignHCenter);
    } else {
        auto* confirm = new PrimaryButton(due > 0 ? QStringLiteral("Conferma e Registra Pagamento")
                                                  : QStringLiteral("Conferma Cambio Piano"),
                                          [this] { confirmChange(); }, view);
        confirm->setObjectName(QStringLiteral("planConfirm"));
        // A card payment still being started (then left with "Annulla") blocks a second one.
        if (m_startsInFlight > 0 && m_paymentMethod == QLatin1String("pos") && due > 0)
            confirm->setAction({});
        confirm->setFullWidth(true);
        confirm->setMinimumHeight(50);
        col->addWidget(confirm);
    }
    if (due > 0) {
        QLabel* note = StyledText::pointLabel(
            QStringLiteral("Il cliente riceverà una notifica e un'email di conferma"), 11,
            QFont::Normal, AppColors::textHint, view, StyledText::Option::wrap);
        note->setAlignment(Qt::AlignCenter);
        col->addWidget(note);
    }
    return view;
}

QWidget* PlanSelectorSheet::buildUnknownOutcome(QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("unknownOutcome"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    QLabel* text = StyledText::pointLabel(writeonce::unknownOutcomeText(), 13, QFont::DemiBold,
                                          AppColors::warning, box, StyledText::Option::wrap);
    text->setObjectName(QStringLiteral("unknownOutcomeText"));
    col->addWidget(text);
    // During the check a ring replaces the button, so the member isn't read twice at once.
    if (m_checking) {
        col->addWidget(new ProgressRing(24, 3, AppColors::primary, box), 0, Qt::AlignHCenter);
    } else {
        auto* check = new PrimaryButton(QStringLiteral("Verifica cliente"),
                                        [this] { fireAndForget(checkMember(), "[PlanSelector]"); }, box);
        check->setObjectName(QStringLiteral("checkMember"));
        check->setFullWidth(true);
        col->addWidget(check);
    }
    return box;
}

double PlanSelectorSheet::amountDue() const
{
    // No preview counts as nothing due, which sends confirmChange() down the path without a card
    // payment.
    return m_preview ? planSheetNumber(*m_preview, "amount_due") : 0.0;
}

// Works in two ways. A member with a subscription gets a price preview, which writes nothing and
// leads to the confirmation view; one without is subscribed at once, and the sheet closes on
// success.
QCoro::Task<> PlanSelectorSheet::selectPlan(QJsonObject plan)
{
    if (m_busy || m_checking)
        co_return;
    // The last write may have been applied: the member is read before anything else is sent.
    if (m_outcomeUnknown) {
        // The check concerns the plan of the unanswered write, not the one just tapped; after it
        // the desk has to tap again.
        co_await checkMember();
        co_return;
    }
    QPointer<PlanSelectorSheet> self = this;
    const std::shared_ptr<StaffService> service = m_service;
    const QString clientId = m_clientId;
    const QString planId = planIdText(plan);
    // These copies let the write finish its bookkeeping after the sheet is deleted, when no member
    // may be read.
    const std::function<void()> onChanged = m_onChanged;
    const std::shared_ptr<WriteIntents> intents = m_intents;
    // Shared by the desk's sheets: reopened, the same plan for the same member sends its key.
    const QString subscribeIntent = QStringLiteral("subscribe|%1|%2").arg(clientId, planId);
    // Only a first subscription is checked, because the other path merely asks for a preview here.
    // checkFirst() has already stored the plan and intent that checkMember() needs.
    if (!m_hasSubscription && checkFirst(subscribeIntent, plan)) {
        co_await checkMember();
        co_return;
    }
    // Set before the first wait, so a second tap that arrives during the request returns at the
    // top.
    m_busy = true;
    rebuild();
    std::exception_ptr error;
    try {
        if (m_hasSubscription) {
            const QJsonObject preview = co_await service->previewSubscriptionChange(clientId, planId);
            if (!self)
                co_return;
            // Plan and preview are set together before the rebuild, as the confirmation view draws
            // from the preview and later steps send the plan.
            m_selectedPlan = plan;
            m_preview = preview;
            m_busy = false;
            rebuild();
            co_return;
        }
        const QString key = intents->keyFor(subscribeIntent);
        co_await service->subscribeClient(clientId, planId, key);
        // The key is settled and the caller told before the sheet is tested: the subscription
        // exists even if the desk closed the sheet meanwhile.
        intents->settle(subscribeIntent);
        if (onChanged)
            onChanged();
        if (!self)
            co_return;
        snack(QStringLiteral("Piano %1 assegnato").arg(planSheetText(plan, "name")), false);
        closeSheet();
        co_return;
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    m_busy = false;
    if (!m_hasSubscription && writeonce::isUnknownOutcome(error)) {
        // The key stays for the retry; the member is checked first.
        showUnknownOutcome(plan, subscribeIntent);
        co_return;
    }
    // A definite failure releases the key, so the next try counts as a new write. A failed preview
    // has no key to release.
    if (!m_hasSubscription)
        intents->settle(subscribeIntent);
    rebuild();
    snack(QStringLiteral("Errore: ") + deskErrorText(error), true);
}

void PlanSelectorSheet::showUnknownOutcome(const QJsonObject& plan, const QString& intent)
{
    // The plan and its intent are kept along with the flag: checkMember() needs the first to
    // recognise the result and the second to settle or mark the right key.
    m_outcomeUnknown = true;
    m_unknownPlan = plan;
    m_unknownIntent = intent;
    rebuild();
    snack(writeonce::unknownOutcomeText(), true);
}

void PlanSelectorSheet::confirmChange()
{
    if (m_busy || !m_selectedPlan || m_checking)
        return;
    // Must match the intent finalizeChange() builds when no payment id is given. For member 7,
    // plan 3 and cash both give "change|7|3|cash|", so a key left by an earlier unanswered try is
    // found here.
    const QString cashIntent = QStringLiteral("change|%1|%2|%3|").arg(
        m_clientId, planIdText(*m_selectedPlan), m_paymentMethod);
    if (m_outcomeUnknown || checkFirst(cashIntent, *m_selectedPlan)) {
        fireAndForget(checkMember(), "[PlanSelector]");
        return;
    }
    const double due = amountDue();
    // Repeats the confirm button's block at the point of action, so a card payment can't be
    // started while another start is still in flight.
    if (m_paymentMethod == QLatin1String("pos") && due > 0 && m_startsInFlight > 0)
        return;
    // A card payment is taken first and the change is sent once it has succeeded. Cash, or an
    // amount of zero, sends the change directly with an empty payment id.
    if (m_paymentMethod == QLatin1String("pos") && due > 0)
        fireAndForget(startTerminalPayment(due), "[PlanSelector]");
    else
        fireAndForget(finalizeChange(m_paymentMethod, QString()), "[PlanSelector]");
}

// Sends the plan change, for cash or for a card payment already made. The payment id is part of
// the intent, so each card payment has its own key, while repeated tries with the same payment
// share one.
QCoro::Task<> PlanSelectorSheet::finalizeChange(QString method, QString paidIntentId)
{
    if (m_busy || !m_selectedPlan)
        co_return;
    QPointer<PlanSelectorSheet> self = this;
    const std::shared_ptr<StaffService> service = m_service;
    const QJsonObject plan = *m_selectedPlan;
    const QString clientId = m_clientId;
    // Read before the wait, so the final message shows the amount the desk confirmed.
    const double due = amountDue();
    const std::function<void()> onChanged = m_onChanged;
    m_busy = true;
    m_changeFailedAfterPayment = false;
    rebuild();
    const QString planId = planIdText(plan);
    const std::shared_ptr<WriteIntents> intents = m_intents;
    const QString changeIntent =
        QStringLiteral("change|%1|%2|%3|%4").arg(clientId, planId, method, paidIntentId);
    const QString key = intents->keyFor(changeIntent);
    std::exception_ptr error;
    try {
        co_await service->changeSubscription(clientId, planId, method, paidIntentId, key);
    } catch (...) {
        error = std::current_exception();
    }
    // Runs before the sheet is tested, so the shared intents learn the outcome even if the sheet
    // has closed; on success the error is null.
    intents->settleAfter(changeIntent, error);
    if (!error) {
        if (onChanged)
            onChanged();
        if (!self)
            co_return;
        QString text = QStringLiteral("Piano %1 assegnato").arg(planSheetText(plan, "name"));
        // With 25 due by card the text ends in "— €25.00 (POS)"; with nothing due it stops after
        // the plan's name.
        if (due > 0)
            text += QStringLiteral(" \u2014 \u20AC%1 (%2)")
                        .arg(planSheetMoney(due), method == QLatin1String("pos")
                                                      ? QStringLiteral("POS")
                                                      : QStringLiteral("Contanti"));
        snack(text, false);
        closeSheet();
        co_return;
    }
    if (!self)
        co_return;
    m_busy = false;
    // Only a change without a card payment goes to the member check.
    if (writeonce::isUnknownOutcome(error) && paidIntentId.isEmpty()) {
        showUnknownOutcome(plan, changeIntent);
        co_return;
    }
    // A change already paid by card is sent again with its payment id (and, unanswered, its key).
    m_changeFailedAfterPayment = !paidIntentId.isEmpty();
    rebuild();
    snack(QStringLiteral("Errore: ") + deskErrorText(error), true);
}

// Decides whether a write must wait for a member check. A true result has already set the
// unknown-outcome state, so the caller has to run checkMember() and send nothing itself.
bool PlanSelectorSheet::checkFirst(const QString& intent, const QJsonObject& plan)
{
    // A key still held is an earlier write of this intent that got no answer (maybe in a sheet
    // since closed): the member is read once before it is sent again.
    if (!m_intents->isHeld(intent) || m_checkedIntents.contains(intent))
        return false;
    m_outcomeUnknown = true;
    m_unknownPlan = plan;
    m_unknownIntent = intent;
    return true;
}

// Settles an unknown outcome by reading the member and comparing the plan there with the one that
// was sent. It needs m_outcomeUnknown set beforehand and returns at once without it.
QCoro::Task<> PlanSelectorSheet::checkMember()
{
    if (m_checking || !m_outcomeUnknown)
        co_return;
    QPointer<PlanSelectorSheet> self = this;
    const std::shared_ptr<StaffService> service = m_service;
    const QString clientId = m_clientId;
    const QJsonObject plan = m_unknownPlan;
    const std::function<void()> onChanged = m_onChanged;
    m_checking = true;
    rebuild();
    std::optional<QJsonObject> record;
    std::exception_ptr error;
    try {
        record = co_await service->getMember(clientId);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    m_checking = false;
    // A failed read proves nothing, so m_outcomeUnknown stays set and the check button comes back
    // for another try.
    if (error) {
        rebuild();
        snack(QStringLiteral("Verifica non riuscita: ") + deskErrorText(error), true);
        co_return;
    }
    const QJsonValue sub = record->value(QLatin1String("subscription"));
    const QString planName = planSheetText(plan, "name");
    // Plans are compared by name: a member whose subscription reads "Gold" matches a sent plan
    // named "Gold". A record without a subscription object counts as not applied.
    const bool applied = sub.isObject() && planSheetText(sub.toObject(), "plan") == planName;
    m_outcomeUnknown = false;
    if (applied) {
        // The write did go through, so its key is released and the sheet ends just as after a
        // normal success.
        m_intents->settle(m_unknownIntent);
        if (onChanged)
            onChanged();
        snack(QStringLiteral("Piano %1 assegnato").arg(planName), false);
        closeSheet();
        co_return;
    }
    // Not applied: a new try sends the same key, so a request still on its way counts once.
    m_checkedIntents.insert(m_unknownIntent);
    rebuild();
    snack(QStringLiteral("Il piano %1 non risulta assegnato: puoi riprovare.").arg(planName), false);
}

void PlanSelectorSheet::backToList()
{
    // Going back is refused during a request, whose continuation still relies on the selected
    // plan. An unknown outcome survives the step: the list shows its notice, and the next plan
    // tapped starts the check.
    if (m_busy || m_checking)
        return;
    m_selectedPlan.reset();
    m_preview.reset();
    rebuild();
}

void PlanSelectorSheet::snack(const QString& message, bool isError)
{
    // Messages go to the opening screen, where they stay visible after the sheet closes; the sheet
    // itself is used only if that screen is gone.
    QWidget* target = m_parentContext ? m_parentContext.data() : this;
    showSnack(target, message, isError);
}

void PlanSelectorSheet::closeSheet()
{
    // Outside an AppSheet there is nothing to close and the call does nothing.
    if (AppSheet* s = AppSheet::of(this))
        s->close();
}

QSize PlanSelectorSheet::sizeHint() const
{
    // Wrapped texts ask for little width: the sheet keeps a readable one.
    const QSize hint = QWidget::sizeHint();
    // A hint of 300 becomes 480, while 500 is kept; the height is left as the layout asks.
    return {std::max(hint.width(), 480), hint.height()};
}
