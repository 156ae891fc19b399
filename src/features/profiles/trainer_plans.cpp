/*
 * Loads a trainer's offerings and the user's active trainer subscription, shows the plans in a
 * bottom sheet, and runs subscribing and cancelling. The two loads fill separate members and
 * signal a change as each one arrives; the cards are then built from whatever both hold at that
 * moment. A card's button starts the purchase or the cancellation, which asks for confirmation
 * first and then hands callbacks to the shared payment flow. Both flows end in a reload, and a
 * successful purchase also starts the consent question. These steps are coroutines that can
 * outlive the screen, so they check the object and its screen again after a wait before touching
 * members.
 */
#include "features/profiles/trainer_plans.h"

#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "features/chat/chat_ops_provider.h"
#include "features/chat/client_messaging_ops.h"
#include "features/payments/checkout/purchase_flow.h"
#include "features/profiles/consent_dialog.h"
#include "features/profiles/profile_format.h"
#include "features/profiles/profile_slots.h"
#include "features/profiles/user_profile_parts.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "kit/styled_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using profileformat::idText;

namespace {


// The font is set here and not in the style, so each caller's style sheet carries only colours,
// border and radius.
QPushButton* plansButton(const QString& text, const QString& style, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(44);
    b->setFont(AppTheme::font(14, 700));
    b->setStyleSheet(style);
    return b;
}

// Compares ids as text through idText and looks at no status, unlike confirms(): whatever
// subscription was loaded counts as the current one.
bool isSubscribedTo(const std::optional<QJsonObject>& active, const QJsonObject& offering)
{
    return active && idText(active->value(QStringLiteral("offering_id"))) == idText(offering.value(QStringLiteral("id")));
}

} // namespace

// The screen is the QObject parent, so this object is destroyed with it. Coroutines still waiting
// at that point find their QPointer null.
TrainerPlans::TrainerPlans(ProviderContainer& ref, QWidget* screen, QString trainerId)
    : QObject(screen)
    , m_ref(ref)
    , m_screen(screen)
    , m_trainerId(std::move(trainerId))
{
}

// Decides whether a purchase went through. The status is lowercased first, so "Active" passes
// while "past_due" does not, and the offering must be the one just bought: an active subscription
// to plan 7 does not confirm a purchase of plan 9. An empty id is refused up front so that it can
// never count as a match.
bool TrainerPlans::confirms(const std::optional<QJsonObject>& subscription, const QString& offeringId)
{
    if (!subscription || offeringId.isEmpty())
        return false;
    const QString status = subscription->value(QStringLiteral("status")).toString().toLower();
    return (status == QLatin1String("active") || status == QLatin1String("trialing")) &&
           idText(subscription->value(QStringLiteral("offering_id"))) == offeringId;
}

// Starts both loads without waiting for either. They finish in any order and fail independently,
// so a listener to changed() may run twice and may see new offerings beside an old subscription in
// between.
void TrainerPlans::reload()
{
    fireAndForget(loadOfferings(), "[UserProfile]");
    fireAndForget(loadActiveSub(), "[UserProfile]");
}

QCoro::Task<> TrainerPlans::loadOfferings()
{
    const auto hooks = m_ref.read(profileSlotsProvider);
    // The slot is optional. Without it the list stays as it is and changed() is not emitted.
    if (!hooks->trainerOfferings)
        co_return;
    // Taken before the wait, because afterwards this may already be destroyed; from there on
    // members are reached through self only.
    QPointer<TrainerPlans> self = this;
    try {
        QJsonArray list = co_await hooks->trainerOfferings(m_ref, m_trainerId);
        if (!self || !self->m_screen)
            co_return;
        self->m_offerings = list;
        Q_EMIT self->changed();
    } catch (const std::exception&) {
        // Kept as it was.
    }
}

// A successful answer without a subscription clears m_active, whereas a failed request keeps the
// last known one, so a network error does not make a subscriber look unsubscribed.
QCoro::Task<> TrainerPlans::loadActiveSub()
{
    auto ops = m_ref.read(clientMessagingOpsProvider);
    QPointer<TrainerPlans> self = this;
    try {
        std::optional<QJsonObject> active = co_await ops->getActiveTrainerSubscription();
        if (!self || !self->m_screen)
            co_return;
        self->m_active = active;
        Q_EMIT self->changed();
    } catch (const std::exception&) {
    }
}

// Builds one plan card from m_active as it is now; the card does not follow later changes. It ends
// in one of four ways: a notice that cancellation is scheduled, a cancel button, a disabled button
// when another plan is active, or a subscribe button.
QWidget* TrainerPlans::buildCard(const QJsonObject& offering, QWidget* parent)
{
    const bool subscribed = isSubscribedTo(m_active, offering);
    const bool otherActive = m_active && !subscribed;
    // Read only for the subscribed plan; a missing flag counts as not scheduled.
    const bool scheduled = subscribed && m_active->value(QStringLiteral("cancel_at_period_end")).toBool();
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("offeringCard"));
    QColor tint = AppColors::primary;
    tint.setAlphaF(0.35);
    // The selector names the card because QLabel is a QFrame too: a bare QFrame rule would draw
    // the border around each label inside. HexArgb keeps the tint's 0.35 alpha, which plain name()
    // would drop.
    card->setStyleSheet(QStringLiteral("QFrame#offeringCard { background: %1; border: 1px solid %2; border-radius: 16px; }")
                            .arg(AppColors::raised.name(), (subscribed ? AppColors::success : tint).name(QColor::HexArgb)));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(18, 16, 18, 16);
    col->setSpacing(10);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    auto* title = StyledText::label(offering.value(QStringLiteral("title")).toString(), 16, 800,
                                    AppColors::text, card, StyledText::Option::paletteColour);
    title->setObjectName(QStringLiteral("offeringTitle"));
    title->setWordWrap(true);
    top->addWidget(title, 1);
    if (subscribed) {
        auto* tag = StyledText::label(QStringLiteral("Iscritto"), 11, 800, AppColors::success, card,
                                      StyledText::Option::paletteColour);
        tag->setObjectName(QStringLiteral("offeringSubscribedTag"));
        top->addWidget(tag);
    }
    auto* price = StyledText::label(
        profileformat::offeringPrice(offering) + profileformat::periodSuffix(offering), 16, 800,
        AppColors::primary, card, StyledText::Option::paletteColour);
    price->setObjectName(QStringLiteral("offeringPrice"));
    top->addWidget(price);
    col->addLayout(top);
    const QString description = offering.value(QStringLiteral("description")).toString();
    if (!description.isEmpty()) {
        auto* d = StyledText::label(description, 13, 400, AppColors::textSecondary, card,
                                    StyledText::Option::paletteColour);
        d->setWordWrap(true);
        col->addWidget(d);
    }
    // Takes up the spare height, so the buttons of neighbouring cards line up at the bottom even
    // when their descriptions differ in length.
    col->addStretch(1);
    // Tested before subscribed, since a scheduled plan is also a subscribed one and would
    // otherwise be offered cancellation again.
    if (scheduled) {
        const std::optional<QString> end =
            profileformat::formatPeriodEnd(m_active->value(QStringLiteral("current_period_end")).toString());
        auto* notice = StyledText::label(
            end ? QStringLiteral("Cancellazione programmata — accesso fino al ") + *end
                : QStringLiteral("Cancellazione programmata"),
            13, 600, AppColors::warning, card, StyledText::Option::paletteColour);
        notice->setObjectName(QStringLiteral("offeringScheduledNotice"));
        notice->setWordWrap(true);
        col->addWidget(notice);
    } else if (subscribed) {
        auto* b = plansButton(QStringLiteral("Annulla iscrizione"),
                              QStringLiteral("QPushButton { color: %1; border: 1px solid %1; border-radius: 12px; "
                                             "background: transparent; }")
                                  .arg(AppColors::error.name()),
                              card);
        b->setObjectName(QStringLiteral("offeringAction"));
        connect(b, &QPushButton::clicked, this, [this] { fireAndForget(cancelActive(), "[UserProfile]"); });
        col->addWidget(b);
    } else if (otherActive) {
        auto* b = plansButton(QStringLiteral("Hai già un trainer attivo"),
                              QStringLiteral("QPushButton { color: %1; border-radius: 12px; background: %2; }")
                                  .arg(AppColors::textHint.name(QColor::HexArgb), AppColors::raisedPressed.name()),
                              card);
        b->setObjectName(QStringLiteral("offeringAction"));
        b->setEnabled(false);
        col->addWidget(b);
    } else {
        auto* b = plansButton(QStringLiteral("Iscriviti"),
                              QStringLiteral("QPushButton { color: %1; border-radius: 12px; background: %2; border: none; }")
                                  .arg(AppColors::onPrimary.name(), AppColors::primary.name()),
                              card);
        b->setObjectName(QStringLiteral("offeringAction"));
        // The offering is captured by value, as the reference passed in may be to a temporary that
        // is gone by the time of the click.
        connect(b, &QPushButton::clicked, this,
                [this, offering] { fireAndForget(subscribe(offering), "[UserProfile]"); });
        col->addWidget(b);
    }
    return card;
}

// Does nothing with an empty list. One plan is shown as a single centred card, several as a
// horizontal strip that snaps to a card. The task completes when the awaited sheet does.
QCoro::Task<> TrainerPlans::showSheet()
{
    if (m_offerings.isEmpty() || !m_screen)
        co_return;
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("offeringsSheet"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 12, 0, 24);
    col->setSpacing(10);
    col->addWidget(new SheetDragHandle(content), 0, Qt::AlignHCenter);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(20, 4, 20, 0);
    head->addWidget(StyledText::label(QStringLiteral("Piani disponibili"), 18, 800, AppColors::text,
                                      content, StyledText::Option::paletteColour),
                    1);
    const int count = int(m_offerings.size());
    if (count > 1) {
        auto* n =
            StyledText::label(QString::number(count) + QStringLiteral(" piani"), 13, 600,
                              AppColors::textSecondary, content, StyledText::Option::paletteColour);
        n->setObjectName(QStringLiteral("offeringsCount"));
        head->addWidget(n);
    }
    col->addLayout(head);
    const int w = m_screen->window()->width();
    // 85% of the window, kept within 280 to 360: a 400 px window gives 340, a 300 px one 280 and a
    // 1000 px one 360.
    const int cardWidth = std::clamp(int(0.85 * w), 280, 360);
    if (count > 1) {
        auto* hint =
            StyledText::label(QStringLiteral("Scorri per confrontarli"), 12, 400,
                              AppColors::textSecondary, content, StyledText::Option::paletteColour);
        hint->setObjectName(QStringLiteral("offeringsHint"));
        hint->setContentsMargins(20, 0, 20, 0);
        col->addWidget(hint);
        // Margin that centres the first and last card in a narrow window: 400 px with 340 px cards
        // gives 30 on each side. A wide window stops at 80.
        const int side = std::clamp((w - cardWidth) / 2, 8, 80);
        auto* pager = new QScrollArea(content);
        pager->setObjectName(QStringLiteral("offeringsPager"));
        pager->setFrameShape(QFrame::NoFrame);
        pager->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        pager->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        pager->setWidgetResizable(true);
        pager->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"
                                            "QScrollBar:horizontal { height: 6px; background: transparent; margin: 0 %1px; }"
                                            "QScrollBar::handle:horizontal { background: %2; border-radius: 3px; min-width: 40px; }"
                                            "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }"
                                            "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: none; }")
                                 .arg(side)
                                 .arg(AppColors::textHint.name(QColor::HexArgb)));
        auto* strip = new QWidget;
        auto* row = new QHBoxLayout(strip);
        row->setContentsMargins(side, 0, side, 0);
        row->setSpacing(12);
        for (const QJsonValue& v : m_offerings) {
            QWidget* card = buildCard(v.toObject(), strip);
            card->setFixedWidth(cardWidth);
            row->addWidget(card);
        }
        pager->setWidget(strip);
        pager->viewport()->setAutoFillBackground(false);
        strip->setAutoFillBackground(false);
        // Vertical scrolling is switched off, so the pager must be as tall as the tallest card;
        // the extra 16 leaves room for the horizontal bar.
        pager->setMinimumHeight(strip->sizeHint().height() + 16);
        // Snaps to the nearest card once scrolling rests.
        auto* snap = new QTimer(pager);
        snap->setSingleShot(true);
        snap->setInterval(150);
        QScrollBar* bar = pager->horizontalScrollBar();
        // Distance between the left edges of two cards. The 12 must equal the row's spacing, or
        // the snap positions drift further off with each card.
        const int step = cardWidth + 12;
        // Each movement restarts the 150 ms timer, so the snap waits for scrolling to stop. While
        // the handle is held nothing is started, and its release starts the timer instead.
        connect(bar, &QScrollBar::valueChanged, snap, [snap, bar] {
            if (!bar->isSliderDown())
                snap->start();
        });
        connect(bar, &QScrollBar::sliderReleased, snap, qOverload<>(&QTimer::start));
        connect(snap, &QTimer::timeout, bar, [bar, step] {
            // Rounds to the nearest multiple of step. With a step of 352, position 200 gives (200
            // + 176) / 352 = 1, so 352, while position 100 gives 0. The result is bounded by the
            // bar's range. Setting the value starts the timer once more, but the next pass finds
            // the target already reached and stops.
            const int target = qBound(bar->minimum(), ((bar->value() + step / 2) / step) * step, bar->maximum());
            if (target != bar->value())
                bar->setValue(target);
        });
        col->addWidget(pager);
    } else {
        QWidget* card = buildCard(m_offerings.first().toObject(), content);
        card->setMaximumWidth(360);
        col->addWidget(card, 0, Qt::AlignHCenter);
    }
    SheetOptions options;
    options.desktopMaxWidth = 560;
    options.isScrollControlled = true;
    co_await showAppBottomSheet(m_screen, content, AppColors::surface, options);
}

// Takes the offering by value, because the coroutine goes on after the click handler that started
// it has returned. Nothing is requested from the backend until the user confirms.
QCoro::Task<> TrainerPlans::subscribe(QJsonObject offering)
{
    const QString offeringId = idText(offering.value(QStringLiteral("id")));
    if (offeringId.isEmpty() || !m_screen)
        co_return;
    const QString plan = profileformat::planName(offering);
    ConfirmRequest ask;
    ask.title = QStringLiteral("Conferma iscrizione");
    ask.message = QStringLiteral("Vuoi iscriverti al piano \"%1\" per %2?").arg(plan, profileformat::offeringPrice(offering));
    ask.confirmText = QStringLiteral("Conferma");
    ask.cancelText = QStringLiteral("Annulla");
    QPointer<TrainerPlans> self = this;
    const bool yes = co_await confirm(m_screen, ask);
    if (!yes || !self || !self->m_screen)
        co_return;
    auto ops = m_ref.read(clientMessagingOpsProvider);
    // Made once per confirmed purchase and captured by the link callback, so each call of that
    // callback within this purchase sends the same key.
    const QString key = m_checkout.keyFor(QStringLiteral("trainer-plan|") + offeringId);
    // A lambda coroutine reads its captures from the lambda object, which must therefore outlive
    // the call. Here it is a local that lives until the awaited purchase ends. It captures ops and
    // not this, so it does not depend on this object.
    CheckoutUrlCall link = [ops, offeringId, key]() -> QCoro::Task<QString> {
        co_return co_await ops->createTrainerSubscriptionCheckout(offeringId, key);
    };
    // Asks the backend again instead of using m_active, which still holds the state from before
    // the purchase.
    PaymentConfirmedCall confirmed = [ops, offeringId]() -> QCoro::Task<bool> {
        const std::optional<QJsonObject> active = co_await ops->getActiveTrainerSubscription();
        co_return TrainerPlans::confirms(active, offeringId);
    };
    // Settles the checkout key, refreshes the cards' data, then starts the consent question
    // without waiting for it, so the purchase flow is not held up by the dialog.
    std::function<void()> onSuccess = [self] {
        if (!self || !self->m_screen)
            return;
        self->m_checkout.settle();
        self->reload();
        fireAndForget(self->askConsent(), "[UserProfile]");
    };
    // Each argument a named value: temporaries handed to a coroutine are not kept.
    const QString button = QStringLiteral("Vai al mio piano");
    const QString text = QStringLiteral("Sei iscritto a \"%1\". Buon allenamento!").arg(plan);
    const QString title = QStringLiteral("Iscrizione attiva!");
    co_await runStripePurchase(m_screen, m_ref, link, button, text, title, confirmed, onSuccess);
}

// Runs after the subscription is already active, so refusing or failing here does not undo it.
// While the screen lives, consentStepFinished() is emitted on refusal, with no scope chosen,
// without a grant slot, and after the grant whether it succeeded or threw.
QCoro::Task<> TrainerPlans::askConsent()
{
    QPointer<TrainerPlans> self = this;
    const QString name = m_trainerName.isEmpty() ? QStringLiteral("Trainer") : m_trainerName;
    const QString role = QStringLiteral("trainer");
    const std::optional<ConsentChoice> choice = co_await showConsentDialog(m_screen, name, role);
    if (!self || !self->m_screen)
        co_return;
    const auto hooks = self->m_ref.read(profileSlotsProvider);
    if (!choice || choice->scopes.isEmpty() || !hooks->grantConsent) {
        Q_EMIT self->consentStepFinished();
        co_return;
    }
    try {
        co_await hooks->grantConsent(self->m_ref, self->m_trainerId, choice->scopes, choice->textVersion);
    } catch (const std::exception&) {
        // The object or screen may have gone during the failed call, so both are checked before
        // the message is shown.
        if (self && self->m_screen)
            if (OverlayHost* host = OverlayHost::of(self->m_screen))
                host->showSnack(QStringLiteral("Iscrizione attiva, ma non sono riuscito a registrare il consenso. "
                                               "Riprova da Impostazioni → Gestione Consensi."),
                                false, 4000);
    }
    if (self)
        Q_EMIT self->consentStepFinished();
}

QCoro::Task<> TrainerPlans::cancelActive()
{
    if (!m_active || !m_screen)
        co_return;
    // Copied because a reload may replace m_active while the dialog is open; the id cancelled and
    // the date shown then belong to the same subscription.
    const QJsonObject active = *m_active;
    // Reachable from a card built before the cancellation was scheduled, as an open card keeps its
    // button after m_active changes.
    if (active.value(QStringLiteral("cancel_at_period_end")).toBool()) {
        if (OverlayHost* host = OverlayHost::of(m_screen))
            host->showSnack(QStringLiteral("Cancellazione già programmata."), false, 4000);
        co_return;
    }
    const QString subscriptionId = idText(active.value(QStringLiteral("id")));
    // Empty when no date can be formatted; both the question and the closing text then speak of
    // the paid period without a date.
    const std::optional<QString> end =
        profileformat::formatPeriodEnd(active.value(QStringLiteral("current_period_end")).toString());
    const QString tail = QStringLiteral(". Dopo quella data l'iscrizione si chiuderà e non verrai più addebitato.");
    ConfirmRequest ask;
    ask.title = QStringLiteral("Annulla iscrizione");
    ask.message = end ? QStringLiteral("Manterrai accesso al piano fino al ") + *end + tail
                      : QStringLiteral("Manterrai accesso fino alla fine del periodo già pagato") + tail;
    ask.confirmText = QStringLiteral("Conferma annullamento");
    ask.cancelText = QStringLiteral("Indietro");
    ask.destructive = true;
    QPointer<TrainerPlans> self = this;
    const bool yes = co_await confirm(m_screen, ask);
    if (!yes || !self || !self->m_screen)
        co_return;
    auto ops = m_ref.read(clientMessagingOpsProvider);
    CancelRequestCall cancel = [ops, subscriptionId]() -> QCoro::Task<> {
        co_await ops->cancelTrainerSubscription(subscriptionId);
    };
    const QString done = end ? QStringLiteral("Avrai accesso al piano fino al ") + *end +
                                   QStringLiteral(". Dopo quella data non verrai più addebitato.")
                             : QStringLiteral("Avrai accesso fino alla fine del periodo pagato.");
    // Reloads so that the next cards are built from the subscription as the backend now reports
    // it.
    std::function<void()> after = [self] {
        if (self && self->m_screen)
            self->reload();
    };
    co_await runCancelFlow(m_screen, after, cancel, done);
}
