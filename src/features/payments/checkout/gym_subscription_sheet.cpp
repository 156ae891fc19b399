/*
 * Presents a client's gym membership in a bottom sheet, with cancellation, renewal through a
 * checkout page and a second sheet listing past payments. GymSubscriptionSheet loads the
 * membership first and asks for the plans only when that fails or finds none; each change of state
 * goes through rebuild(), which replaces the whole content area. Renewing and cancelling each set
 * a flag before waiting, which blocks a second run and disables the buttons. PaymentHistorySheet
 * loads on its own, fills PaymentHistoryModel and switches between spinner, message and list,
 * whose rows PaymentHistoryDelegate paints. Coroutines check a QPointer after waiting, before
 * touching a sheet that may have closed.
 */
#include "features/payments/checkout/gym_subscription_sheet.h"

#include "core/net/api_client.h"
#include "core/net/user_error_text.h"
#include "core/platform/provider_container.h"
#include "core/platform/url_opener.h"
#include "core/state/url_opener_provider.h"
#include "core/theme/theme.h"
#include "core/utils/display_labels.h"
#include "core/utils/exception_text.h"
#include "features/chat/chat_ops_provider.h"
#include "features/chat/client_messaging_ops.h"
#include "features/payments/checkout/checkout_glyph.h"
#include "features/payments/checkout/checkout_widgets.h"
#include "features/payments/checkout/membership_format.h"
#include "features/payments/checkout/purchase_flow.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "kit/primary_button.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

const QColor& gymSheetAmber() { return AppColors::warning; }

SheetOptions gymSheetOptions()
{
    SheetOptions options;
    options.isScrollControlled = true;
    options.desktopMaxWidth = 560;
    return options;
}

// A status that is missing or not a string counts as "active" and reads "Attivo". Values outside
// the four handled here are left to labels::status.
QString gymStatusText(const QJsonValue& status)
{
    const QString s = status.isString() ? status.toString() : QStringLiteral("active");
    if (s == QLatin1String("active"))
        return QStringLiteral("Attivo");
    if (s == QLatin1String("trialing"))
        return QStringLiteral("In prova");
    if (s == QLatin1String("past_due"))
        return QStringLiteral("Pagamento in ritardo");
    if (s == QLatin1String("canceled"))
        return QStringLiteral("Annullato");
    return labels::status(s);
}

// The snackbar text of a failed renewal.
QString gymRenewErrorText(const std::exception_ptr& error)
{
    // The server's detail is accepted in two shapes, a plain string or an object with a string
    // "message". Everything else, including exceptions that are not an ApiError, falls through to
    // the general text at the end.
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& e) {
        if (e.response() && e.response()->data.isObject()) {
            const QJsonValue detail = e.response()->data.toObject().value(QLatin1String("detail"));
            if (detail.isString())
                return detail.toString();
            if (detail.isObject() && detail.toObject().value(QLatin1String("message")).isString())
                return detail.toObject().value(QLatin1String("message")).toString();
        }
    } catch (...) {
    }
    return QStringLiteral("Errore: ") + kindMessage(error, "[Checkout]");
}

// Without an overlay host around the widget the message is silently dropped.
void gymSheetSnack(QWidget* context, const QString& text)
{
    if (OverlayHost* host = OverlayHost::of(context))
        host->showSnack(text, false, 4000);
}

QLabel* gymSheetTitle(const QString& text, QWidget* parent)
{
    QLabel* title =
        StyledText::label(text, 20, 700, AppColors::text, parent, StyledText::Option::plain);
    title->setObjectName(QStringLiteral("sheetTitle"));
    return title;
}

} // namespace

QCoro::Task<> showGymSubscriptionSheet(QWidget* context, ProviderContainer& ref, QString gymId,
                                       std::function<void()> afterChange)
{
    // The sheet is created without a parent and then handed to showAppBottomSheet. The coroutine
    // finishes when that call does.
    auto* sheet = new GymSubscriptionSheet(ref, gymId, std::move(afterChange));
    co_await showAppBottomSheet(context, sheet, AppColors::surface, gymSheetOptions());
}

// ---- membership sheet

GymSubscriptionSheet::GymSubscriptionSheet(ProviderContainer& ref, QString gymId,
                                           std::function<void()> afterChange, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_ops(ref.read(clientMessagingOpsProvider))
    , m_gymId(std::move(gymId))
    , m_afterChange(std::move(afterChange))
{
    setObjectName(QStringLiteral("gymSubscriptionSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 10, 20, 24);
    column->setSpacing(12);
    column->addWidget(new SheetDragHandle(this), 0, Qt::AlignHCenter);
    column->addWidget(gymSheetTitle(QStringLiteral("Abbonamento palestra"), this));
    // Handle and title stay in place for the life of the sheet; only this inner layout changes,
    // and rebuild() keeps a single widget in it.
    m_area = new QVBoxLayout;
    m_area->setSpacing(10);
    column->addLayout(m_area);
    column->addStretch();
    setMinimumWidth(420);
    rebuild();
    fireAndForget(loadMembership(), "[Membership]");
}

// Names the content that rebuild() chooses, testing the same members in the same order: loading
// wins over a known membership. The two must be changed together.
QString GymSubscriptionSheet::areaState() const
{
    if (m_loading)
        return QStringLiteral("spinner");
    return m_membership ? QStringLiteral("body") : QStringLiteral("empty");
}

// Shows the spinner, asks for the membership and rebuilds with the answer. It runs at construction
// and again from the callback that cancelMembership() passes to the cancel flow.
QCoro::Task<> GymSubscriptionSheet::loadMembership()
{
    QPointer<GymSubscriptionSheet> self = this;
    m_loading = true;
    rebuild();
    // Both values are copied out of the members, so the request does not depend on the sheet
    // staying alive.
    const std::shared_ptr<ClientMessagingOps> ops = m_ops;
    const QString gymId = m_gymId;
    std::optional<QJsonObject> answer;
    bool failed = false;
    try {
        answer = co_await ops->getMyGymSubscription(gymId);
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    m_loading = false;
    // A failure keeps the membership known before, whereas a successful empty answer clears it and
    // leads to the empty view.
    if (!failed)
        m_membership = answer;
    rebuild();
    Q_EMIT membershipLoaded();
    // The plans are what the empty view offers for renewal. After a failure they are fetched as
    // well, but if an older membership is still held, rebuild() goes on showing that. Nothing
    // touches the sheet after this wait, so no further check of self is needed.
    if (failed || !m_membership)
        co_await loadPlans();
}

QCoro::Task<> GymSubscriptionSheet::loadPlans()
{
    QPointer<GymSubscriptionSheet> self = this;
    const std::shared_ptr<ClientMessagingOps> ops = m_ops;
    const QString gymId = m_gymId;
    QJsonArray plans;
    bool failed = false;
    try {
        plans = co_await ops->getGymSubscriptionPlans(gymId);
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    // When the call fails the earlier plans stay and nothing is redrawn; plansLoaded is emitted in
    // both cases.
    if (!failed) {
        m_plans = plans;
        rebuild();
    }
    Q_EMIT plansLoaded();
}

// Asks the server for a checkout page for the plan and opens it outside the application. planId is
// taken by value because the rebuild() below discards the button whose action supplied it.
QCoro::Task<> GymSubscriptionSheet::renew(QString planId)
{
    if (m_renewing || planId.isEmpty())
        co_return;
    QPointer<GymSubscriptionSheet> self = this;
    // Holds the id of the plan being renewed, not just a flag: buildPlanCard() uses it to show
    // progress on that card and to take the action away from all cards.
    m_renewing = planId;
    rebuild();
    const std::shared_ptr<ClientMessagingOps> ops = m_ops;
    // Fetched before the wait, since m_ref is not to be reached through the sheet once it may be
    // gone. The page is therefore still opened if the sheet closes during the request.
    const std::shared_ptr<UrlOpener> opener = m_ref.read(urlOpenerProvider);
    std::exception_ptr failure;
    bool openFailed = false;
    // A renewal asked again after one that got no answer sends its key: one checkout, not two.
    const QString intent = QStringLiteral("renew|") + planId;
    const QString key = m_renewIntent.keyFor(intent);
    try {
        QJsonObject answer;
        try {
            answer = co_await ops->renewSubscriptionViaStripe(planId, key);
        } catch (...) {
            // The inner handler only tells m_renewIntent how the request ended, then passes the
            // error on to the outer one, which keeps it for the message. Errors raised later, such
            // as a missing address, do not come through here.
            if (self)
                m_renewIntent.settleAfter(std::current_exception());
            throw;
        }
        // Settled as soon as an answer arrives, before its address is examined: the request itself
        // was answered even if no usable checkout_url came with it.
        if (self)
            m_renewIntent.settle();
        const QJsonValue url = answer.value(QLatin1String("checkout_url"));
        if (!url.isString() || url.toString().isEmpty())
            throw UserFacingError(QStringLiteral("checkout_url missing"));
        // Strict parsing yields an empty url for malformed text, whose scheme is then not "https".
        // Surrounding spaces are trimmed first because they would spoil the parse. For any other
        // scheme the test below stops before open() is called.
        const QUrl page(url.toString().trimmed(), QUrl::StrictMode);
        // Only an https checkout leaves the application.
        openFailed = page.scheme() != QLatin1String("https") || !opener->open(page);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // An error takes precedence over a page that would not open, so at most one message appears.
    if (failure)
        gymSheetSnack(this, gymRenewErrorText(failure));
    else if (openFailed)
        gymSheetSnack(this, QStringLiteral("Impossibile aprire il checkout"));
    // Cleared on success and failure alike, and before rebuild(), which reads it to give the cards
    // their buttons back.
    m_renewing.reset();
    rebuild();
    Q_EMIT renewFinished();
}

// Asks for confirmation, then lets runCancelFlow carry out the request. It does nothing without a
// membership, during another cancellation, or when one is already scheduled.
QCoro::Task<> GymSubscriptionSheet::cancelMembership()
{
    if (!m_membership || m_cancelling)
        co_return;
    // A copy, because m_membership can be replaced while the dialog is open; the date and id used
    // below then belong to the membership the client was asked about.
    const QJsonObject membership = *m_membership;
    if (membership.value(QLatin1String("cancel_at_period_end")).toBool())
        co_return;
    QPointer<GymSubscriptionSheet> self = this;
    m_cancelling = true;
    rebuild();
    const QString date = membershipformat::longDate(membership.value(QLatin1String("current_period_end")));
    ConfirmRequest ask;
    ask.title = QStringLiteral("Annulla abbonamento");
    // Without a readable period end the text speaks of the period already paid instead of leaving
    // a gap where the date belongs.
    ask.message = !date.isEmpty()
        ? QStringLiteral("Manterrai accesso fino al ") + date +
            QStringLiteral(". Dopo quella data l'abbonamento si chiuderà e non verrai più addebitato.")
        : QStringLiteral("Manterrai accesso fino alla fine del periodo già pagato. Dopo quella data "
                         "non verrai più addebitato.");
    ask.confirmText = QStringLiteral("Conferma annullamento");
    ask.cancelText = QStringLiteral("Indietro");
    ask.destructive = true;
    const bool yes = co_await confirm(this, ask);
    if (!self)
        co_return;
    bool ok = false;
    if (yes) {
        const std::shared_ptr<ClientMessagingOps> ops = m_ops;
        // Going through QVariant accepts both forms of id: the string "42" and the number 42 both
        // give "42".
        const QString id = membership.value(QLatin1String("id")).toVariant().toString();
        const QString success = !date.isEmpty()
            ? QStringLiteral("Avrai accesso al piano fino al ") + date +
                QStringLiteral(". Dopo quella data non verrai più addebitato.")
            : QStringLiteral("Avrai accesso fino alla fine del periodo pagato.");
        // The captures belong to the lambda object and not to the coroutine it starts, so that
        // object must outlive the call. Kept as a local here, it lives in this coroutine's frame
        // until runCancelFlow is done.
        CancelRequestCall request = [ops, id]() -> QCoro::Task<> { co_await ops->cancelMyGymSubscription(id); };
        // Tells the opener of the sheet about the change first, then reloads the membership so
        // that the scheduled state appears. It tests self on its own because it is handed to other
        // code and may run when the sheet has closed.
        std::function<void()> after = [self] {
            if (!self)
                return;
            if (self->m_afterChange)
                self->m_afterChange();
            fireAndForget(self->loadMembership(), "[Membership]");
        };
        ok = co_await runCancelFlow(this, after, request, success);
        if (!self)
            co_return;
    }
    m_cancelling = false;
    rebuild();
    // ok stays false when the client declines the dialog; otherwise it is the result of
    // runCancelFlow.
    Q_EMIT cancelFinished(ok);
}

QCoro::Task<> GymSubscriptionSheet::openHistory()
{
    // The history sheet loads its own data and opens on top of this one, which keeps its state
    // underneath.
    auto* history = new PaymentHistorySheet(m_ref, m_gymId);
    co_await showAppBottomSheet(this, history, AppColors::surface, gymSheetOptions());
}

// Replaces the content with a widget built from the current members. Callers therefore change the
// members first and call this afterwards; nothing in the old widget is updated in place.
void GymSubscriptionSheet::rebuild()
{
    if (m_current) {
        // Not deleted at once: a button of it may be the one being pressed.
        m_current->hide();
        // Removing the parent takes the old widget out of the layout immediately, so it leaves no
        // space beside its replacement while its deletion waits for the event loop.
        m_current->setParent(nullptr);
        m_current->deleteLater();
    }
    QWidget* next = nullptr;
    if (m_loading) {
        next = new QWidget(this);
        next->setObjectName(QStringLiteral("membershipSpinner"));
        auto* l = new QVBoxLayout(next);
        l->setContentsMargins(0, 24, 0, 24);
        l->addWidget(new ProgressRing(32, 3, AppColors::primary, next), 0, Qt::AlignCenter);
    } else if (m_membership) {
        next = buildBody();
    } else {
        next = buildEmpty();
    }
    m_current = next;
    m_area->addWidget(next);
    next->show();
    // The relayout is queued so that it runs after the current handler, once the new widget is in
    // place. The null test covers the time when this widget is not inside an AppSheet.
    if (AppSheet* sheet = AppSheet::of(this)) {
        QPointer<AppSheet> guard = sheet;
        QMetaObject::invokeMethod(sheet, [guard] { if (guard) guard->relayout(); }, Qt::QueuedConnection);
    }
}

// Builds the view of an existing membership. m_membership must be set, which rebuild() checks
// before calling.
QWidget* GymSubscriptionSheet::buildBody()
{
    const QJsonObject m = *m_membership;
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("membershipBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // Decides the accent colour, the status row, the meaning of the period end and whether the
    // bottom shows a note or a cancel button.
    const bool scheduled = m.value(QLatin1String("cancel_at_period_end")).toBool();
    const QString end = membershipformat::longDate(m.value(QLatin1String("current_period_end")));
    const QString trial = membershipformat::longDate(m.value(QLatin1String("trial_end")));
    const QJsonObject plan = m.value(QLatin1String("plan")).toObject();

    auto* card = new AccentCard(scheduled ? gymSheetAmber() : AppColors::primary, body);
    card->setObjectName(QStringLiteral("membershipCard"));
    const QJsonValue name = plan.value(QLatin1String("name"));
    card->column()->addWidget(
        StyledText::label(name.isString() ? name.toString() : QStringLiteral("Abbonamento"), 18,
                          700, AppColors::text, card, StyledText::Option::plain));
    const QString price = membershipformat::planPrice(plan.value(QLatin1String("price")),
                                                      plan.value(QLatin1String("billing_interval")),
                                                      QStringLiteral("eur"));
    if (!price.isEmpty()) {
        QLabel* p =
            StyledText::label(price, 15, 600, AppColors::primary, card, StyledText::Option::plain);
        p->setObjectName(QStringLiteral("membershipPrice"));
        card->column()->addWidget(p);
    }
    // A scheduled cancellation replaces the status from the server: a membership that is "active"
    // but set to end reads "Cancellazione programmata", not "Attivo".
    if (scheduled)
        card->column()->addWidget(checkoutui::valueRow(QStringLiteral("Stato"),
                                                       QStringLiteral("Cancellazione programmata"),
                                                       gymSheetAmber(), card));
    else
        card->column()->addWidget(checkoutui::valueRow(
            QStringLiteral("Stato"), gymStatusText(m.value(QLatin1String("status"))), AppColors::text, card));
    // The same date has two meanings: the last day of access when a cancellation is scheduled, the
    // next renewal otherwise. An empty date leaves the row out.
    if (scheduled && !end.isEmpty())
        card->column()->addWidget(
            checkoutui::valueRow(QStringLiteral("Accesso fino al"), end, gymSheetAmber(), card));
    else if (!scheduled && !end.isEmpty())
        card->column()->addWidget(
            checkoutui::valueRow(QStringLiteral("Prossimo rinnovo"), end, AppColors::text, card));
    if (!trial.isEmpty())
        card->column()->addWidget(checkoutui::valueRow(QStringLiteral("Periodo di prova fino al"),
                                                       trial, AppColors::text, card));
    column->addWidget(card);

    QPushButton* history = checkoutui::outlinedButton(QStringLiteral("Storico pagamenti"), AppColors::text, body);
    history->setObjectName(QStringLiteral("historyButton"));
    history->setIcon(QIcon([] {
        QPixmap pm(18, 18);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        CheckoutGlyph::paint(p, QRectF(1, 1, 16, 16), CheckoutGlyphKind::history, AppColors::text);
        return pm;
    }()));
    connect(history, &QPushButton::clicked, this, [this] { fireAndForget(openHistory(), "[Membership]"); });
    column->addWidget(history);

    // The button is missing in exactly the state that cancelMembership() would refuse.
    if (scheduled) {
        QLabel* note = StyledText::label(QStringLiteral("Cancellazione già programmata."), 13, 500,
                                         AppColors::textSecondary, body, StyledText::Option::plain);
        note->setObjectName(QStringLiteral("scheduledNote"));
        note->setAlignment(Qt::AlignHCenter);
        column->addWidget(note);
    } else {
        QPushButton* cancel = checkoutui::textButton(QStringLiteral("Annulla abbonamento"), AppColors::error, true, body);
        cancel->setObjectName(QStringLiteral("cancelMembershipButton"));
        // The button is created anew by each rebuild(), so its disabled state has to be derived
        // from the flag here.
        cancel->setEnabled(!m_cancelling);
        connect(cancel, &QPushButton::clicked, this, [this] { fireAndForget(cancelMembership(), "[Membership]"); });
        column->addWidget(cancel);
    }
    return body;
}

QWidget* GymSubscriptionSheet::buildEmpty()
{
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("membershipEmpty"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // m_plans is empty both before the plans arrive and when there are none, so the line promises
    // choices below only once there are some.
    QLabel* line = StyledText::label(
        m_plans.isEmpty() ? QStringLiteral("Nessun abbonamento attivo.")
                          : QStringLiteral("Nessun abbonamento attivo. Riprendi qui sotto:"),
        14, 500, AppColors::textSecondary, box, StyledText::Option::plain);
    line->setObjectName(QStringLiteral("emptyLine"));
    column->addWidget(line);
    // An entry that is not an object becomes an empty one: its card is titled "Piano", has no
    // price and its button has no action.
    for (const QJsonValue& plan : m_plans)
        column->addWidget(buildPlanCard(plan.toObject(), box));
    return box;
}

QWidget* GymSubscriptionSheet::buildPlanCard(const QJsonObject& plan, QWidget* parent)
{
    auto* card = new AccentCard(AppColors::primary, parent);
    card->setObjectName(QStringLiteral("planCard"));
    const QJsonValue name = plan.value(QLatin1String("name"));
    card->column()->addWidget(
        StyledText::label(name.isString() ? name.toString() : QStringLiteral("Piano"), 16, 700,
                          AppColors::text, card, StyledText::Option::plain));
    // A plan carries its own currency; "eur" stands in when that is missing or not a string.
    const QJsonValue currency = plan.value(QLatin1String("currency"));
    const QString price = membershipformat::planPrice(
        plan.value(QLatin1String("price")), plan.value(QLatin1String("billing_interval")),
        currency.isString() ? currency.toString() : QStringLiteral("eur"));
    if (!price.isEmpty()) {
        QLabel* p =
            StyledText::label(price, 15, 600, AppColors::primary, card, StyledText::Option::plain);
        p->setObjectName(QStringLiteral("planPrice"));
        card->column()->addWidget(p);
    }
    const QJsonValue idValue = plan.value(QLatin1String("id"));
    // Numbers are converted through qint64 to print as whole digits. Any other type leaves the id
    // empty, and the button then gets no action.
    const QString id = idValue.isString() ? idValue.toString()
        : idValue.isDouble()              ? QString::number(qint64(idValue.toDouble()))
                                          : QString();
    auto* renewButton = new PrimaryButton(QStringLiteral("Rinnova con Stripe"), {}, card);
    renewButton->setObjectName(QStringLiteral("renewButton"));
    renewButton->setFullWidth(true);
    renewButton->setIcon(QIcon([] {
        QPixmap pm(18, 18);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        CheckoutGlyph::paint(p, QRectF(1, 1, 16, 16), CheckoutGlyphKind::bolt, AppColors::onPrimary);
        return pm;
    }()));
    // While plan "7" is being renewed, its card shows progress and the card of plan "9" looks
    // normal, but neither has an action, because the next test requires that no renewal is
    // running.
    if (m_renewing && *m_renewing == id)
        renewButton->setLoading(true);
    if (!id.isEmpty() && !m_renewing)
        renewButton->setAction([this, id] { fireAndForget(renew(id), "[Membership]"); });
    else
        renewButton->setAction({});
    card->column()->addWidget(renewButton);
    return card;
}

// ---- payment history

void PaymentHistoryModel::setPayments(const QJsonArray& payments)
{
    // The reset pair tells attached views that all their indexes are void; changing m_payments
    // outside it would leave them with the old row count.
    beginResetModel();
    m_payments = payments;
    endResetModel();
}

int PaymentHistoryModel::rowCount(const QModelIndex& parent) const
{
    // A list has no nested rows, so a valid parent reports zero.
    return parent.isValid() ? 0 : int(m_payments.size());
}

// Two status words count as paid. A missing or non-string status reads as empty text and counts as
// unpaid.
bool PaymentHistoryModel::isPaid(const QJsonObject& payment)
{
    const QString status = payment.value(QLatin1String("status")).toString();
    return status == QLatin1String("paid") || status == QLatin1String("succeeded");
}

QString PaymentHistoryModel::amountText(const QJsonObject& payment)
{
    const QJsonValue amount = payment.value(QLatin1String("amount"));
    // Only a JSON number is formatted; an amount sent as a string, or left out, shows as a dash
    // rather than as zero.
    if (!amount.isDouble())
        return QStringLiteral("—");
    const QJsonValue currency = payment.value(QLatin1String("currency"));
    const QString code = currency.isString() ? currency.toString().toUpper() : QStringLiteral("EUR");
    // The euro sign stands directly before the amount, while other currencies use their code and a
    // space: "usd" gives the prefix "USD ".
    const QString sign = code == QLatin1String("EUR") ? QStringLiteral("€") : code + QLatin1Char(' ');
    return sign + membershipformat::twoDecimals(amount.toDouble());
}

QString PaymentHistoryModel::dateText(const QJsonObject& payment)
{
    QJsonValue when = payment.value(QLatin1String("paid_at"));
    // A payment without a paid_at is dated by its creation, and one with neither date shows a
    // dash.
    if (when.isUndefined() || when.isNull())
        when = payment.value(QLatin1String("created_at"));
    if (when.isUndefined() || when.isNull())
        return QStringLiteral("—");
    const QString raw = when.isString() ? when.toString() : when.toVariant().toString();
    // Text that numericDate cannot read is shown as it came.
    return membershipformat::numericDate(raw).value_or(raw);
}

QVariant PaymentHistoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_payments.size())
        return {};
    const QJsonObject p = m_payments.at(index.row()).toObject();
    switch (role) {
    case Qt::DisplayRole:
    case amountRole:
        return amountText(p);
    case dateRole:
        return dateText(p);
    case statusRole: {
        const QString status = p.value(QLatin1String("status")).toVariant().toString();
        // Empty for a paid row, which tells the delegate to draw no status text; only payments not
        // yet settled are labelled.
        return isPaid(p) || status.isEmpty() ? QString() : labels::status(status);
    }
    case paidRole:
        return isPaid(p);
    default:
        return {};
    }
}

// Draws one row from the model's roles: a glyph for paid or unpaid, the amount above the date, and
// the status at the right when there is one.
void PaymentHistoryDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    // The view uses one painter for many rows, so font, pen and antialiasing are put back at the
    // end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect.adjusted(4, 0, -4, 0);
    const bool paid = index.data(PaymentHistoryModel::paidRole).toBool();
    // The offset of 11 is half of the 22 pixel glyph and centres it vertically. Text starts at 36,
    // leaving 14 pixels between the two.
    CheckoutGlyph::paint(*p, QRectF(r.left(), r.center().y() - 11, 22, 22),
                         paid ? CheckoutGlyphKind::check : CheckoutGlyphKind::warning,
                         paid ? AppColors::success : AppColors::warning);
    const int textLeft = r.left() + 36;
    p->setFont(AppTheme::font(15, 700));
    p->setPen(AppColors::text);
    // The amount takes the band from 10 to 30 pixels below the top of the row and the date the one
    // from 32 to 50, so the row height must leave room for both.
    p->drawText(QRect(textLeft, r.top() + 10, r.width() - 160, 20), Qt::AlignLeft | Qt::AlignVCenter,
                index.data(PaymentHistoryModel::amountRole).toString());
    p->setFont(AppTheme::font(12, 400));
    p->setPen(AppColors::textSecondary);
    p->drawText(QRect(textLeft, r.top() + 32, r.width() - 160, 18), Qt::AlignLeft | Qt::AlignVCenter,
                index.data(PaymentHistoryModel::dateRole).toString());
    const QString status = index.data(PaymentHistoryModel::statusRole).toString();
    if (!status.isEmpty()) {
        p->setFont(AppTheme::font(12, 600));
        p->setPen(AppColors::warning);
        p->drawText(QRect(r.right() - 140, r.top(), 140, r.height()), Qt::AlignRight | Qt::AlignVCenter, status);
    }
    p->setPen(QPen(AppColors::white(0.06), 1));
    p->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p->restore();
}

QSize PaymentHistoryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The height is the same for all rows. setUniformItemSizes() on the list and the height
    // computed in fitList() both depend on that.
    return {option.rect.width(), kPaymentRowHeight};
}

// Creates the spinner, message, model and list before the first showState(), which uses all four,
// and then starts loading.
PaymentHistorySheet::PaymentHistorySheet(ProviderContainer& ref, QString gymId, QWidget* parent)
    : QWidget(parent)
    , m_ops(ref.read(clientMessagingOpsProvider))
    , m_gymId(std::move(gymId))
{
    setObjectName(QStringLiteral("paymentHistorySheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 10, 20, 24);
    column->setSpacing(12);
    column->addWidget(new SheetDragHandle(this), 0, Qt::AlignHCenter);
    column->addWidget(gymSheetTitle(QStringLiteral("Storico pagamenti"), this));
    m_spinner = new ProgressRing(32, 3, AppColors::primary, this);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_message = StyledText::label(QString(), 14, 500, AppColors::textSecondary, this,
                                  StyledText::Option::plain);
    m_message->setObjectName(QStringLiteral("historyMessage"));
    column->addWidget(m_message);
    m_model = new PaymentHistoryModel(this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("historyList"));
    m_list->setModel(m_model);
    // The delegate is given the list as parent because setItemDelegate() does not take ownership.
    m_list->setItemDelegate(new PaymentHistoryDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    column->addWidget(m_list);
    column->addStretch();
    setMinimumWidth(420);
    showState(QStringLiteral("spinner"));
    fireAndForget(load(), "[Membership]");
}

// Fetches the payments once, at construction, and ends in one of the states "error", "empty" or
// "list".
QCoro::Task<> PaymentHistorySheet::load()
{
    QPointer<PaymentHistorySheet> self = this;
    const std::shared_ptr<ClientMessagingOps> ops = m_ops;
    const QString gymId = m_gymId;
    QJsonArray payments;
    bool failed = false;
    try {
        payments = co_await ops->getMyGymPaymentHistory(gymId);
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed) {
        showState(QStringLiteral("error"));
    } else {
        // The model is filled before the state changes, because showState() calls fitList(), which
        // works from the row count.
        m_model->setPayments(payments);
        showState(payments.isEmpty() ? QStringLiteral("empty") : QStringLiteral("list"));
    }
    Q_EMIT loaded();
}

// Shows one of spinner, message or list according to the state's name; "error" and "empty" share
// the message label and differ only in its text.
void PaymentHistorySheet::showState(const QString& state)
{
    m_state = state;
    m_spinner->setVisible(state == QLatin1String("spinner"));
    m_message->setVisible(state == QLatin1String("error") || state == QLatin1String("empty"));
    // In the other states the text is set too, but the label is hidden then.
    m_message->setText(state == QLatin1String("error") ? QStringLiteral("Errore nel caricamento.")
                                                       : QStringLiteral("Nessun pagamento trovato."));
    m_list->setVisible(state == QLatin1String("list"));
    fitList();
    // The height has probably changed with the visible part, so the surrounding sheet is asked to
    // lay itself out again, after the current handler.
    if (AppSheet* sheet = AppSheet::of(this)) {
        QPointer<AppSheet> guard = sheet;
        QMetaObject::invokeMethod(sheet, [guard] { if (guard) guard->relayout(); }, Qt::QueuedConnection);
    }
}

// The cap on the list depends on the window's height, so it is worked out again when this sheet
// changes size.
void PaymentHistorySheet::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    fitList();
}

void PaymentHistorySheet::fitList()
{
    // At most 55 % of the window's height; it scrolls beyond.
    const int windowHeight = window() ? window()->height() : 720;
    // The height that would show all rows without scrolling, plus 4 pixels to spare. An empty
    // model gives 4.
    const int wanted = m_model->rowCount() * PaymentHistoryDelegate::kPaymentRowHeight + 4;
    // In a window 800 pixels high the cap is 440: a short list keeps its own height, a longer one
    // stops at 440 and scrolls.
    const int height = qMin(wanted, int(windowHeight * 0.55));
    // Setting the height can cause another resize, which calls this again; skipping an unchanged
    // value lets that settle.
    if (m_list->height() != height)
        m_list->setFixedHeight(height);
}
