/*
 * Shows the client's gym membership, trainer subscription and receipts as cards on one page. The
 * trainer and receipts loads start with the page, while the gym load waits for the profile that
 * supplies the gym id. Each load stores its answer, sets its loaded flag and calls rebuild, which
 * makes the whole content anew from the members, so the cards keep no state of their own. A failed
 * load leaves the former answer in place. cancelTrainer holds m_cancelling while it waits and
 * passes loadTrainer on as the step that refreshes the card.
 */
#include "features/payments/checkout/my_subscriptions_screen.h"

#include "core/platform/app_navigator.h"
#include "core/platform/clock.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "core/utils/display_labels.h"
#include "features/chat/chat_ops_provider.h"
#include "features/chat/client_messaging_ops.h"
#include "features/payments/checkout/checkout_glyph.h"
#include "features/payments/checkout/checkout_widgets.h"
#include "features/payments/checkout/gym_subscription_sheet.h"
#include "features/payments/checkout/membership_format.h"
#include "features/payments/checkout/purchase_flow.h"
#include "features/payments/checkout/receipts_screen.h"
#include "kit/confirm_dialog.h"
#include "kit/page_scaffold.h"
#include "kit/styled_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Ids come as text or as a number; anything else gives "". The cast to qint64 keeps all digits:
// 12345678 gives "12345678", where QString::number on the double itself would give "1.23457e+07".
QString subscriptionIdText(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(qint64(v.toDouble()));
    return {};
}

// An icon, a title over a subtitle, and a chevron: the gym and receipts cards.
QWidget* subscriptionsLinkRow(CheckoutGlyphKind kind, const QColor& iconColor, const QString& title,
                              const QString& subtitle, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    h->addWidget(new CheckoutGlyph(kind, 26, iconColor, row));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* t = StyledText::label(title, 16, 700, AppColors::text, row, StyledText::Option::plain);
    t->setObjectName(QStringLiteral("cardTitle"));
    QLabel* s = StyledText::label(subtitle, 13, 400, AppColors::textSecondary, row,
                                  StyledText::Option::plain);
    s->setObjectName(QStringLiteral("cardSubtitle"));
    texts->addWidget(t);
    texts->addWidget(s);
    h->addLayout(texts, 1);
    h->addWidget(new CheckoutGlyph(CheckoutGlyphKind::chevron, 20, AppColors::textSecondary, row));
    return row;
}

} // namespace

QCoro::Task<> openMySubscriptionsScreen(QWidget* context, ProviderContainer& ref,
                                        MembershipsHost host)
{
    // Made without a parent: pushCheckoutPage gives it one and deletes it on close, so the pointer
    // must not be used after the wait.
    auto* page = new MySubscriptionsScreen(ref, host);
    co_await pushCheckoutPage(context, page, true);
}

MySubscriptionsScreen::MySubscriptionsScreen(ProviderContainer& ref, MembershipsHost host,
                                             QWidget* parent)
    : CheckoutPage(parent)
    , m_ref(ref)
    , m_host(host)
    , m_ops(ref.read(clientMessagingOpsProvider))
{
    // The style sheet below selects by this name, which keeps the background on the page and off
    // its children. The two must change together.
    setObjectName(QStringLiteral("mySubscriptionsScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#mySubscriptionsScreen { background: %1; }").arg(AppColors::background.name()));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    CenteredScrollOptions options;
    options.maxWidth = 640;
    options.margins = QMargins(24, 0, 24, 24);
    auto* scaffold = new PageScaffold(QStringLiteral("Le Mie Iscrizioni"), this, options);
    scaffold->setBackVisible(true);
    StyledText::setTextColour(scaffold->titleLabel(), AppColors::text);
    if (auto* back = scaffold->findChild<QWidget*>(QStringLiteral("backButton")))
        back->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(AppColors::text.name()));
    connect(scaffold, &PageScaffold::backRequested, this, &CheckoutPage::requestClose);
    outer->addWidget(scaffold);
    m_list = scaffold->body();
    // Needs m_list, set just above. With no loaded flag set yet, this first pass shows neither
    // cards nor the empty note.
    rebuild();
    fireAndForget(loadTrainer(), "[Memberships]");
    fireAndForget(loadReceipts(), "[Memberships]");
    if (m_host.clientData)
        m_ref.watch<ClientProfile>(*m_host.clientData, this,
                    [this](const AsyncValue<ClientProfile>& value) { onProfile(value); });
    else {
        // Without a profile source no gym id can arrive. The gym counts as settled at once, since
        // the empty note waits for this flag.
        m_gymLoaded = true;
        rebuild();
    }
}

// Reads the provider's present value on each call, so the cards are built from the latest profile
// and not from a copy kept by onProfile.
std::optional<ClientProfile> MySubscriptionsScreen::profile() const
{
    if (!m_host.clientData)
        return std::nullopt;
    return m_ref.state(*m_host.clientData)->value().value;
}

void MySubscriptionsScreen::onProfile(const AsyncValue<ClientProfile>& value)
{
    // A profile that arrives after the first look still starts the gym load; it is settled
    // once a load has stored its answer.
    if (!m_gymLoaded) {
        if (value.value) {
            const std::optional<QString> gymId = value.value->gymId;
            if (!gymId || gymId->isEmpty()) {
                // A profile without a gym is an answer too: there is nothing to load.
                m_gymLoaded = true;
            } else if (m_gymLoading != *gymId) {
                // Remembers which id is being loaded, so that repeated profile updates don't start
                // the same load again. It is set before the call because loadGym clears it when it
                // ends.
                m_gymLoading = *gymId;
                fireAndForget(loadGym(*gymId), "[Memberships]");
            }
        } else if (value.hasError()) {
            // An error without a value settles the gym as well. A state with neither is still
            // pending and leaves the flag alone.
            m_gymLoaded = true;
        }
    }
    // Runs even when the gym is already settled, because the gym card's name and its very presence
    // depend on the profile.
    rebuild();
}

// Also serves as the refresh after a cancellation. An answer without a subscription removes the
// card, while a failure keeps the one already held.
QCoro::Task<> MySubscriptionsScreen::loadTrainer()
{
    // The page can be closed while the request runs, so self is checked after the wait before any
    // member is touched. The local copy of the shared pointer keeps ops alive without the page.
    QPointer<MySubscriptionsScreen> self = this;
    const std::shared_ptr<ClientMessagingOps> ops = m_ops;
    std::optional<QJsonObject> answer;
    bool failed = false;
    try {
        answer = co_await ops->getActiveTrainerSubscription();
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (!failed)
        m_trainer = answer;
    // Set after a failure too: the flag says that the load is over, not that it succeeded.
    m_trainerLoaded = true;
    rebuild();
    Q_EMIT trainerLoadFinished();
}

// Follows the same steps as loadTrainer. An empty list just hides the receipts card, and the empty
// note doesn't wait for this load.
QCoro::Task<> MySubscriptionsScreen::loadReceipts()
{
    QPointer<MySubscriptionsScreen> self = this;
    const std::shared_ptr<ClientMessagingOps> ops = m_ops;
    QJsonArray answer;
    bool failed = false;
    try {
        answer = co_await ops->getMyReceipts();
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (!failed)
        m_receipts = answer;
    m_receiptsLoaded = true;
    rebuild();
    Q_EMIT receiptsLoadFinished();
}

// gymId is taken by value because a coroutine keeps a reference parameter as a reference, and the
// caller's string may be gone once the load has suspended.
QCoro::Task<> MySubscriptionsScreen::loadGym(QString gymId)
{
    QPointer<MySubscriptionsScreen> self = this;
    const std::shared_ptr<ClientMessagingOps> ops = m_ops;
    std::optional<QJsonObject> answer;
    bool failed = false;
    try {
        answer = co_await ops->getMyGymSubscription(gymId);
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (!failed)
        m_gym = answer;
    m_gymLoaded = true;
    m_gymLoading.reset();
    rebuild();
    Q_EMIT gymLoadFinished();
}

// Asks for confirmation, then leaves the request to runCancelFlow. The early returns emit nothing;
// a refusal ends with cancelFinished(false).
QCoro::Task<> MySubscriptionsScreen::cancelTrainer()
{
    if (!m_trainer || m_cancelling)
        co_return;
    // A copy, because a reload may replace m_trainer while the dialog is open. The id sent and the
    // date shown must belong to the same subscription.
    const QJsonObject sub = *m_trainer;
    if (sub.value(QLatin1String("cancel_at_period_end")).toBool())
        co_return;
    QPointer<MySubscriptionsScreen> self = this;
    // Set before the first wait, so that a second press returns at the top. The rebuild then shows
    // the button disabled.
    m_cancelling = true;
    rebuild();
    // "2025-03-05" gives "5 marzo 2025". An empty result selects the wordings without a date, both
    // in the question and in the success text.
    const QString date = membershipformat::longDate(sub.value(QLatin1String("current_period_end")));
    ConfirmRequest ask;
    ask.title = QStringLiteral("Annulla iscrizione");
    ask.message = !date.isEmpty()
        ? QStringLiteral("Manterrai accesso al piano fino al ") + date +
            QStringLiteral(". Dopo quella data l'iscrizione si chiuderà e non verrai più addebitato.")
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
        const QString id = subscriptionIdText(sub.value(QLatin1String("id")));
        const QString success = !date.isEmpty()
            ? QStringLiteral("Avrai accesso al piano fino al ") + date + QLatin1Char('.')
            : QStringLiteral("Avrai accesso fino alla fine del periodo pagato.");
        // A coroutine lambda reads its captures from the closure, so the callable must stay alive
        // until the request ends. It uses ops and id only, not the page.
        CancelRequestCall request = [ops, id]() -> QCoro::Task<> { co_await ops->cancelTrainerSubscription(id); };
        // Goes through self because the page may be gone by the time this is called.
        std::function<void()> after = [self] {
            if (self)
                fireAndForget(self->loadTrainer(), "[Memberships]");
        };
        ok = co_await runCancelFlow(this, after, request, success);
        if (!self)
            co_return;
    }
    // Released after a refusal as well as after the request, so that the button works again. The
    // returns since it was set are for a page that no longer exists.
    m_cancelling = false;
    rebuild();
    Q_EMIT cancelFinished(ok);
}

// Replaces the content widget with a new one made from the members. Each section checks its own
// flag and data, so the loads may finish in any order.
void MySubscriptionsScreen::rebuild()
{
    if (m_content) {
        // Not deleted at once: a button of it may be the one being pressed.
        m_content->hide();
        // Leaving the parent also takes the old content out of the layout, so it doesn't share
        // m_list with the new one while its deletion is pending.
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("subscriptionsContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);
    const std::optional<ClientProfile> p = profile();
    // The gym card needs the id from the current profile as well as a loaded membership, since the
    // sheet it opens is asked for by that id.
    const bool hasGymId = p && p->gymId && !p->gymId->isEmpty();
    if (m_gymLoaded && m_gym && hasGymId) {
        column->addWidget(checkoutui::sectionHeader(QStringLiteral("Palestra"), content));
        column->addWidget(buildGymCard(content));
    }
    if (m_trainerLoaded && m_trainer) {
        column->addWidget(checkoutui::sectionHeader(QStringLiteral("Trainer Personale"), content));
        column->addWidget(buildTrainerCard(content));
    }
    if (m_receiptsLoaded && !m_receipts.isEmpty()) {
        column->addWidget(checkoutui::sectionHeader(QStringLiteral("Ricevute"), content));
        column->addWidget(buildReceiptsCard(content));
    }
    // Waits for both loads, so the note doesn't flash up before a late answer. Receipts don't
    // count: a client with receipts but no subscription sees their card and this note.
    if (m_trainerLoaded && m_gymLoaded && !m_trainer && !m_gym) {
        auto* empty = new QWidget(content);
        empty->setObjectName(QStringLiteral("subscriptionsEmpty"));
        auto* e = new QVBoxLayout(empty);
        e->setContentsMargins(0, 48, 0, 24);
        e->addWidget(new CheckoutGlyph(CheckoutGlyphKind::receipt, 48, AppColors::textHint, empty), 0,
                     Qt::AlignHCenter);
        QLabel* text =
            StyledText::label(QStringLiteral("Nessuna iscrizione attiva."), 15, 500,
                              AppColors::textSecondary, empty, StyledText::Option::plain);
        text->setAlignment(Qt::AlignHCenter);
        e->addWidget(text);
        column->addWidget(empty);
    }
    column->addStretch();
    m_content = content;
    m_list->addWidget(content);
    // The layout by itself would show the new child only in a later turn of the event loop.
    // Showing it here leaves no gap after the old content was hidden.
    content->show();
}

QWidget* MySubscriptionsScreen::buildGymCard(QWidget* parent)
{
    const std::optional<ClientProfile> p = profile();
    const QString gymName = p && p->gymName && !p->gymName->isEmpty() ? *p->gymName
                                                                     : QStringLiteral("Abbonamento palestra");
    auto* card = new AccentCard(AppColors::primary, parent);
    card->setObjectName(QStringLiteral("gymCard"));
    card->column()->addWidget(subscriptionsLinkRow(CheckoutGlyphKind::card, AppColors::primary, gymName,
                                                   QStringLiteral("Tocca per gestire, vedere storico o annullare"),
                                                   card));
    card->setTapEnabled(true);
    // Captured by value below, so a tap opens the sheet for the gym this card was built for, even
    // if the profile has changed since.
    const QString gymId = p && p->gymId ? *p->gymId : QString();
    connect(card, &AccentCard::tapped, this, [this, gymId] {
        QPointer<MySubscriptionsScreen> self = this;
        std::function<void()> after = [self] {
            if (!self)
                return;
            // The gym section takes its id and name from the profile, so a change made in the
            // sheet marks the profile as out of date.
            if (self->m_host.clientData)
                self->m_ref.invalidate(*self->m_host.clientData);
            self->rebuild();
        };
        fireAndForget(showGymSubscriptionSheet(this, m_ref, gymId, after), "[Memberships]");
    });
    return card;
}

// Needs a value in m_trainer, which rebuild checks before the call. Colour and date row follow one
// order of precedence: expired comes before a scheduled cancellation, and that before a running
// subscription.
QWidget* MySubscriptionsScreen::buildTrainerCard(QWidget* parent)
{
    const QJsonObject sub = *m_trainer;
    const QJsonValue username = sub.value(QLatin1String("trainer_username"));
    const QString name = QStringLiteral("@") +
        (username.isString() ? username.toString() : QStringLiteral("Trainer"));
    const QString planTitle = sub.value(QLatin1String("offering_title")).toString();
    QString priceText;
    const QJsonValue price = sub.value(QLatin1String("price_at_purchase"));
    if (price.isDouble()) {
        // The price is the one stored at purchase. 19.9 without an interval gives "€19.90"; with
        // one, " / " and its label follow.
        priceText = QStringLiteral("€") + membershipformat::twoDecimals(price.toDouble());
        const QJsonValue interval = sub.value(QLatin1String("interval"));
        if (!interval.isUndefined() && !interval.isNull())
            priceText += QStringLiteral(" / ") + labels::interval(interval.toVariant().toString());
    }
    const QJsonValue endValue = sub.value(QLatin1String("current_period_end"));
    const QString end = membershipformat::longDate(endValue);
    const std::optional<QDateTime> endInstant = membershipformat::instantOf(endValue);
    // The comparison uses the instant, while the text keeps the written date. With an end of
    // "2025-03-05" and a clock at 10:00 UTC that day, the card is expired and reads "5 marzo
    // 2025". An end that can't be read never counts as expired.
    const bool expired = endInstant && *endInstant < m_ref.read(clockProvider)->nowUtc();
    const bool scheduled = sub.value(QLatin1String("cancel_at_period_end")).toBool();
    const QColor accent = expired ? AppColors::error : scheduled ? AppColors::warning : AppColors::primary;

    auto* card = new AccentCard(accent, parent);
    card->setObjectName(QStringLiteral("trainerCard"));
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    auto* icon = new CheckoutGlyph(CheckoutGlyphKind::badge, 28, accent, card);
    icon->setObjectName(QStringLiteral("trainerIcon"));
    head->addWidget(icon);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    QLabel* nameLabel =
        StyledText::label(name, 16, 700, AppColors::text, card, StyledText::Option::plain);
    nameLabel->setObjectName(QStringLiteral("trainerName"));
    names->addWidget(nameLabel);
    if (!planTitle.isEmpty()) {
        QLabel* plan = StyledText::label(planTitle, 13, 400, AppColors::textSecondary, card,
                                         StyledText::Option::plain);
        plan->setObjectName(QStringLiteral("trainerPlan"));
        // Measured with the label's own font and cut at 420 pixels; the tooltip keeps the full
        // title.
        plan->setText(plan->fontMetrics().elidedText(planTitle, Qt::ElideRight, 420));
        plan->setToolTip(planTitle);
        names->addWidget(plan);
    }
    head->addLayout(names, 1);
    card->column()->addLayout(head);
    if (!priceText.isEmpty())
        card->column()->addWidget(checkoutui::valueRow(QStringLiteral("Prezzo"), priceText, AppColors::text, card));
    // A missing or unreadable end date leaves the row out, but a scheduled cancellation still
    // colours the card.
    if (!end.isEmpty()) {
        if (expired)
            card->column()->addWidget(checkoutui::valueRow(QStringLiteral("Scaduto il"), end, AppColors::error, card));
        else if (scheduled)
            card->column()->addWidget(
                checkoutui::valueRow(QStringLiteral("Accesso fino al"), end, AppColors::warning, card));
        else
            card->column()->addWidget(
                checkoutui::valueRow(QStringLiteral("Prossimo rinnovo"), end, AppColors::text, card));
    }
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    QPushButton* open = checkoutui::outlinedButton(QStringLiteral("Apri profilo"), AppColors::text, card);
    open->setObjectName(QStringLiteral("openProfileButton"));
    const QString trainerId = subscriptionIdText(sub.value(QLatin1String("trainer_id")));
    connect(open, &QPushButton::clicked, this, [this, trainerId] {
        // With no usable trainer id the press does nothing, as the route would lack its last part.
        if (!trainerId.isEmpty())
            m_ref.read(appNavigatorProvider)->push(QStringLiteral("/user/") + trainerId);
    });
    buttons->addWidget(open);
    buttons->addStretch();
    // Once the cancellation is scheduled, the note below takes the button's place. cancelTrainer
    // makes the same check again for itself.
    if (!scheduled) {
        QPushButton* cancel = checkoutui::textButton(QStringLiteral("Annulla"), AppColors::error, true, card);
        cancel->setObjectName(QStringLiteral("trainerCancelButton"));
        // Read only while the card is built, which is why cancelTrainer calls rebuild after each
        // change of the flag.
        cancel->setEnabled(!m_cancelling);
        connect(cancel, &QPushButton::clicked, this, [this] { fireAndForget(cancelTrainer(), "[Memberships]"); });
        buttons->addWidget(cancel);
    }
    card->column()->addLayout(buttons);
    if (scheduled) {
        QLabel* note = StyledText::label(QStringLiteral("Cancellazione già programmata."), 13, 500,
                                         AppColors::textSecondary, card, StyledText::Option::plain);
        note->setObjectName(QStringLiteral("scheduledNote"));
        card->column()->addWidget(note);
    }
    return card;
}

QWidget* MySubscriptionsScreen::buildReceiptsCard(QWidget* parent)
{
    // rebuild calls this only for a list with entries, so zero needs no wording: 1 gives "1
    // ricevuta", 3 gives "3 ricevute".
    const qsizetype n = m_receipts.size();
    const QString count = n == 1 ? QStringLiteral("1 ricevuta") : QString::number(n) + QStringLiteral(" ricevute");
    auto* card = new AccentCard(AppColors::primary, parent);
    card->setObjectName(QStringLiteral("receiptsCard"));
    card->setBorderless(true);
    card->column()->addWidget(
        subscriptionsLinkRow(CheckoutGlyphKind::receipt, AppColors::primary, QStringLiteral("Ricevute"), count, card));
    card->setTapEnabled(true);
    // The receipts page gets the container and not this list, so the count on the card is that of
    // this page's own load.
    connect(card, &AccentCard::tapped, this,
            [this] { fireAndForget(openReceiptsScreen(this, m_ref), "[Memberships]"); });
    return card;
}
