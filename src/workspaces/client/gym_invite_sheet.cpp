/*
 * Shows one gym invitation and walks the client from answering it to choosing a way to pay. The
 * raw invitation JSON is the shared state: loading, accepting and polling each change it and then
 * rebuild the whole body, whose footer is chosen by the stage in that JSON. Status events trigger
 * the same re-read as the timer. Picking a payment sets a one-way transition flag, closes the
 * sheet and carries on from the window, so later steps hold copies and guarded pointers instead of
 * the sheet. Each coroutine checks after an await that the sheet still exists before touching its
 * members.
 */
#include "workspaces/client/gym_invite_sheet.h"

#include "core/config/api_config.h"
#include "core/theme/gym_invite_palette.h"
#include "core/theme/theme.h"
#include "features/chat/chat_ops_provider.h"
#include "features/chat/client_messaging_ops.h"
#include "features/gym_invites/gym_invite_widgets.h"
#include "features/live/live_providers.h"
#include "features/live/websocket_service.h"
#include "features/payments/checkout/purchase_flow.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/net_image.h"
#include "kit/primary_button.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"
#include "workspaces/client/client_provider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

// The threshold is warning, so the debug lines below stay silent until a logging rule enables
// them. While the category is off, qCDebug does not evaluate what is streamed into it, so the
// string building costs nothing.
Q_LOGGING_CATEGORY(lcGymInviteClient, "corvanta.gyminvite.client", QtWarningMsg)

const Provider<TimerSource> gymInviteTimersProvider{
    QStringLiteral("gymInviteTimersProvider"),
    [](ProviderContainer&) { return std::make_shared<TimerSource>(); }};

namespace {

const QString kInviteLog = QStringLiteral("[INVITE-DEBUG/client] ");
// payAtCounter() chooses between these two by its cash flag: false gives the card terminal text,
// true the cash text.
const QString kAtCounterText = QStringLiteral("Recati al banco — lo staff completerà il pagamento con il POS.");
const QString kCashText = QStringLiteral("Vai in palestra con il contante — lo staff registrerà il pagamento.");

QString mountedText(bool mounted) { return mounted ? QStringLiteral("true") : QStringLiteral("false"); }

// The online payment, after the sheet has gone: on the window, with the kept container.
QCoro::Task<> runInviteCheckout(QPointer<QWidget> window, QPointer<ProviderContainer> ref, QString id)
{
    qCDebug(lcGymInviteClient).noquote()
        << kInviteLog + QStringLiteral("_transitionToPicker: delay done, rootCtx=") + mountedText(bool(window))
               + QStringLiteral(" mounted=") + mountedText(window && window->isVisible());
    // Both pointers were taken before the sheet closed, and the window or the container may have
    // been destroyed during the 320 ms wait. Without either of them there is nowhere to show the
    // payment or nothing to read the operations from.
    if (!window || !ref)
        co_return;
    // Both lambdas below capture this shared pointer, so the operations object stays alive for as
    // long as the purchase may call them, whatever happens to the sheet.
    std::shared_ptr<ClientMessagingOps> ops = ref->read(clientMessagingOpsProvider);
    CheckoutUrlCall checkout = [ops, id]() -> QCoro::Task<QString> {
        qCDebug(lcGymInviteClient).noquote() << kInviteLog + QStringLiteral("createCheckout: hitting backend");
        QJsonObject answer;
        // The failure is caught only to be logged, then rethrown unchanged, so runStripePurchase
        // gets the original error and not an empty address.
        try {
            answer = co_await ops->startGymInviteOnlineCheckout(id);
        } catch (const std::exception& e) {
            qCDebug(lcGymInviteClient).noquote() << kInviteLog + QStringLiteral("createCheckout: THREW ") + e.what();
            throw;
        }
        const QString url = gyminvite::text(answer.value(QLatin1String("checkout_url")));
        qCDebug(lcGymInviteClient).noquote()
            << kInviteLog + QStringLiteral("createCheckout: got url len=") + QString::number(url.size());
        co_return url;
    };
    // Membership is confirmed by the invitation itself reading "completed".
    PaymentConfirmedCall confirmed = [ops, id, ref]() -> QCoro::Task<bool> {
        // A failed request counts as "not confirmed" instead of ending the purchase with an error,
        // so a passing network fault cannot be taken for a completed membership.
        try {
            const QJsonObject invite = co_await ops->getGymInvite(id);
            const bool done = gyminvite::GymInviteRecord::from(invite).isCompleted();
            // The client's own data is dropped only once the invitation reads completed, because
            // only then does the membership show in it. The container is checked again, since it
            // may have gone while the request ran.
            if (done && ref)
                ref->invalidate(clientDataProvider);
            co_return done;
        } catch (...) {
            co_return false;
        }
    };
    qCDebug(lcGymInviteClient).noquote() << kInviteLog + QStringLiteral("_transitionToPicker: calling runStripePurchase");
    try {
        // Dereferencing the container is valid here because nothing has been awaited since the
        // check at the top. The two calls are locals of this coroutine, so they and their captures
        // live until the purchase returns.
        co_await runStripePurchase(window, *ref, checkout, QStringLiteral("Inizia"),
                                   QStringLiteral("Ora sei membro della palestra. Buon allenamento!"),
                                   QStringLiteral("Sei iscritto!"), confirmed);
        qCDebug(lcGymInviteClient).noquote() << kInviteLog + QStringLiteral("_transitionToPicker: runStripePurchase returned");
    } catch (const std::exception& e) {
        // The error stops here after logging, so the refresh below runs after a failed purchase as
        // well as after a finished one.
        qCDebug(lcGymInviteClient).noquote()
            << kInviteLog + QStringLiteral("_transitionToPicker: runStripePurchase THREW: ") + e.what();
    }
    // The invitation may have changed during the checkout whatever its outcome, so the incoming
    // list is read afresh. The purchase can take long, hence the new check of the container.
    if (ref)
        ref->invalidate(incomingGymInvitesProvider);
}

} // namespace

// The caller's top-level window is remembered separately from the caller, because the payment
// steps run after this sheet has closed and need a widget that is still there. With a null caller
// the window is null too, and those steps do nothing beyond closing the sheet.
GymInviteSheet::GymInviteSheet(ProviderContainer& ref, QString inviteId, QWidget* callerContext, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_id(std::move(inviteId))
    , m_caller(callerContext)
    , m_window(callerContext ? callerContext->window() : nullptr)
    , m_timers(ref.read(gymInviteTimersProvider))
{
    setObjectName(QStringLiteral("gymInviteSheet"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 10, 20, 20);
    m_body = new QVBoxLayout;
    m_body->setSpacing(12);
    outer->addLayout(m_body);
    // The first build shows the progress ring, since m_loading starts out true. It needs m_body,
    // so it must come after the layout is made. The load then runs on its own and rebuilds when it
    // ends.
    rebuild();
    fireAndForget(load(), "[GymInvite]");
    subscribe();
}

GymInviteSheet::~GymInviteSheet()
{
    stopLive();
}

// Parsed from the JSON on each call and not cached, so the fields that accept() writes into
// m_invite show at once. Empty until the invitation has loaded.
QString GymInviteSheet::stage() const
{
    return m_invite ? gyminvite::GymInviteRecord::from(*m_invite).stage : QString();
}

QString GymInviteSheet::status() const
{
    return m_invite ? gyminvite::GymInviteRecord::from(*m_invite).status : QString();
}

// The footer keeps no pointers to its payment tiles, so they are looked up by object name. The
// list is empty outside the awaiting-payment stage, and its pointers hold only until the next
// rebuild().
QList<QWidget*> GymInviteSheet::payTiles() const
{
    QList<QWidget*> out;
    for (QWidget* w : findChildren<QWidget*>(QStringLiteral("gymInvitePayTile")))
        if (!w->isHidden())
            out << w;
    return out;
}

void GymInviteSheet::subscribe()
{
    std::shared_ptr<WebSocketService> ws = m_ref.read(websocketServiceProvider);
    // The connection is kept so that stopLive() can cut it before the sheet is destroyed. With the
    // sheet as its context object, Qt also drops it on destruction.
    m_statusEvents = connect(ws.get(), &WebSocketService::gymInviteStatusChanged, this,
                             [this](const GymInviteStatusEvent& e) {
                                 // The service reports on all invitations, so events for another
                                 // id are ignored. Once a payment has been picked the sheet is on
                                 // its way out and takes no more updates.
                                 if (m_transitioning || e.inviteId != m_id)
                                     return;
                                 // The event is only a prompt to read the invitation again; the
                                 // stage comes from the server's answer. For a cancellation the
                                 // read starts before the sheet closes, and pollOnce() has by then
                                 // copied the caller pointer, so a 410 answer can still be told to
                                 // the client there.
                                 fireAndForget(pollOnce(), "[GymInvite]");
                                 if (e.status == QLatin1String(gyminvite::kCancelled))
                                     closeSheet();
                             });
}

// Can be called repeatedly: closeSheet() runs it and the destructor runs it again. Resetting an
// empty pointer and disconnecting a dead connection both do nothing.
void GymInviteSheet::stopLive()
{
    m_poll.reset();
    QObject::disconnect(m_statusEvents);
}

// Live updates stop first, so no tick or event starts another read while the sheet closes. Outside
// an AppSheet only the updates are stopped.
void GymInviteSheet::closeSheet()
{
    stopLive();
    if (AppSheet* sheet = AppSheet::of(this))
        sheet->close();
}

void GymInviteSheet::startPolling()
{
    qCDebug(lcGymInviteClient).noquote()
        << kInviteLog + QStringLiteral("_startPolling for ") + m_id + QStringLiteral(" (mounted=true)");
    // Assigning the handle replaces an earlier one, so a second call leaves a single timer.
    // Holding m_poll is what "polling" means here: isPolling() tests it, and resetting it ends the
    // ticks, which matters because the callback holds a bare this.
    m_poll = m_timers->repeating(kPollInterval, [this] {
        qCDebug(lcGymInviteClient).noquote() << kInviteLog + QStringLiteral("timer tick for ") + m_id
                                                    + QStringLiteral(" (mounted=true, transitioning=")
                                                    + mountedText(m_transitioning) + QStringLiteral(")");
        fireAndForget(pollOnce(), "[GymInvite]");
    });
}

QCoro::Task<> GymInviteSheet::load()
{
    // The sheet can be closed while the request runs. The guarded pointer turns null on
    // destruction, and every path after the await tests it before touching a member.
    QPointer<GymInviteSheet> self = this;
    std::shared_ptr<ClientMessagingOps> ops = m_ref.read(clientMessagingOpsProvider);
    try {
        const QJsonObject invite = co_await ops->getGymInvite(m_id);
        if (!self)
            co_return;
        m_invite = invite;
        m_loading = false;
        // This covers a sheet opened again after the invitation was accepted: the client is
        // already waiting for the desk. For an invitation still to be answered, accept() starts
        // the polling instead.
        if (gyminvite::GymInviteRecord::from(invite).stage == QLatin1String(gyminvite::kAwaitingPaperwork))
            startPolling();
    } catch (...) {
        if (!self)
            co_return;
        m_loading = false;
        // The server's own explanation is preferred, with the fixed text as the fallback. Setting
        // m_error makes rebuild() show the error view with its close button.
        m_error = gyminvite::detailOr(std::current_exception(), QStringLiteral("Invito non disponibile"));
    }
    rebuild();
}

QCoro::Task<> GymInviteSheet::accept()
{
    // A second tap while a request runs, or a call before the invitation has loaded, does nothing.
    // The check also ensures that m_invite holds a value for the inserts further down.
    if (m_busy || !m_invite)
        co_return;
    QPointer<GymInviteSheet> self = this;
    // The container is used after the await even if the sheet has gone, so it is reached through
    // this local reference and not through the member. It must outlive the request.
    ProviderContainer& ref = m_ref;
    m_busy = true;
    rebuild();
    std::shared_ptr<ClientMessagingOps> ops = ref.read(clientMessagingOpsProvider);
    QJsonObject answer;
    try {
        answer = co_await ops->acceptGymInvite(m_id);
    } catch (...) {
        const QString error = gyminvite::detailOr(std::current_exception(), QStringLiteral("Impossibile accettare l'invito"));
        if (self) {
            // Clearing the flag before the rebuild brings the buttons back enabled, so the client
            // can try again.
            m_busy = false;
            rebuild();
            showSnack(this, error, true);
        }
        co_return;
    }
    // The acceptance holds on the server whether or not the sheet is still open, so both refreshes
    // come before the check of self.
    ref.invalidate(clientDataProvider);
    ref.invalidate(incomingGymInvitesProvider);
    if (!self)
        co_return;
    m_busy = false;
    QString stage = gyminvite::text(answer.value(QLatin1String("stage")));
    // An answer without a stage is read as awaiting paperwork, the step that follows acceptance,
    // so the footer moves to the waiting card instead of offering the buttons again.
    if (stage.isEmpty())
        stage = QLatin1String(gyminvite::kAwaitingPaperwork);
    // The loaded JSON is patched in place, which saves a second request: the gym, plan and message
    // stay as they were, and only the fields that acceptance changes are written.
    m_invite->insert(QStringLiteral("status"), QLatin1String(gyminvite::kAccepted));
    m_invite->insert(QStringLiteral("stage"), stage);
    m_invite->insert(QStringLiteral("paperwork_signed_at"), QJsonValue::Null);
    rebuild();
    qCDebug(lcGymInviteClient).noquote() << kInviteLog + QStringLiteral("_accept SUCCESS, about to _startPolling for ") + m_id;
    // Polling starts whatever stage came back. If the answer was already awaiting payment, the
    // first tick 4 seconds later reads the invitation again and pollOnce() ends the timer.
    startPolling();
}

QCoro::Task<> GymInviteSheet::reject()
{
    QPointer<GymInviteSheet> self = this;
    const std::optional<QString> reason = co_await askGymInviteRejectReason(this);
    // The busy flag is tested after the dialog, not before it, because another request may have
    // started while the reason was being typed. A missing reason means the client backed out, so
    // nothing is sent.
    if (!self || !reason || m_busy)
        co_return;
    ProviderContainer& ref = m_ref;
    // Copied before the request because the closing message is shown on the caller after this
    // sheet has been closed.
    QPointer<QWidget> caller = m_caller;
    m_busy = true;
    rebuild();
    std::shared_ptr<ClientMessagingOps> ops = ref.read(clientMessagingOpsProvider);
    // No answer and an empty answer differ: Annulla gives no reason and has already returned
    // above, while Rifiuta with only spaces typed gives a trimmed empty text, which goes out as a
    // refusal without a reason.
    const std::optional<QString> sentReason = reason->isEmpty() ? std::nullopt : reason;
    try {
        co_await ops->rejectGymInvite(m_id, sentReason);
    } catch (...) {
        if (self) {
            m_busy = false;
            rebuild();
            showSnack(this, QStringLiteral("Impossibile rifiutare l'invito"), true);
        }
        co_return;
    }
    ref.invalidate(incomingGymInvitesProvider);
    if (!self)
        co_return;
    // The busy flag stays set on success, since the sheet is closing and must not take another
    // answer.
    closeSheet();
    if (caller)
        showSnack(caller, QStringLiteral("Invito rifiutato"));
}

QCoro::Task<> GymInviteSheet::pollOnce()
{
    qCDebug(lcGymInviteClient).noquote() << kInviteLog + QStringLiteral("_pollOnce ENTER (mounted=true, transitioning=")
                                                + mountedText(m_transitioning) + QStringLiteral(")");
    // Runs for timer ticks and for status events alike. After a payment has been picked it must
    // not read or rebuild.
    if (m_transitioning)
        co_return;
    QPointer<GymInviteSheet> self = this;
    // Kept apart from the sheet so that the 410 message below can be shown even when the sheet
    // closed before the answer came.
    QPointer<QWidget> caller = m_caller;
    std::shared_ptr<ClientMessagingOps> ops = m_ref.read(clientMessagingOpsProvider);
    qCDebug(lcGymInviteClient).noquote() << kInviteLog + QStringLiteral("_pollOnce → about to GET");
    QJsonObject answer;
    try {
        answer = co_await ops->getGymInvite(m_id);
    } catch (const std::exception& e) {
        const std::exception_ptr error = std::current_exception();
        const int status = gyminvite::statusOf(error);
        qCDebug(lcGymInviteClient).noquote() << kInviteLog + QStringLiteral("_pollOnce failed: status=")
                                                    + QString::number(status) + QStringLiteral(" ") + e.what();
        // 410 means the invitation is gone for good, so the sheet closes and the caller shows why.
        // Other errors return without touching m_poll, so a failed read at one tick is simply
        // tried again at the next.
        if (status == 410) {
            const QString message = gyminvite::detailOr(error, QStringLiteral("Invito non più disponibile"));
            if (self)
                closeSheet();
            if (caller)
                showSnack(caller, message, true);
        }
        co_return;
    }
    const gyminvite::GymInviteRecord r = gyminvite::GymInviteRecord::from(answer);
    qCDebug(lcGymInviteClient).noquote() << kInviteLog + QStringLiteral("_pollOnce GET returned status=") + r.status
                                                + QStringLiteral(" stage=") + r.stage
                                                + QStringLiteral(" paperwork_signed_at=") + r.paperworkSignedAt;
    // The sheet may have closed, or a payment may have been picked, while the request ran, so the
    // entry check is repeated. self is tested first because m_transitioning is a member; up to
    // this line only locals are used.
    if (!self || m_transitioning)
        co_return;
    m_invite = answer;
    if (r.stage == QLatin1String(gyminvite::kAwaitingPayment)) {
        qCDebug(lcGymInviteClient).noquote() << kInviteLog + QStringLiteral("_pollOnce → paperwork confirmed, showing success state");
        // The papers are confirmed and the next move is the client's, so there is nothing left to
        // wait for. The rebuild below swaps the waiting card for the payment tiles.
        m_poll.reset();
    } else if (r.stage == QLatin1String(gyminvite::kAwaitingPaperwork)) {
        qCDebug(lcGymInviteClient).noquote() << kInviteLog + QStringLiteral("_pollOnce → still awaiting_paperwork, continuing");
    } else {
        qCDebug(lcGymInviteClient).noquote()
            << kInviteLog + QStringLiteral("_pollOnce → stage=") + r.stage + QStringLiteral(", STOPPING polling");
        // In any other stage the wait for the desk is over as well, so the timer ends here too.
        m_poll.reset();
    }
    rebuild();
}

// Sends nothing to the server: it closes the sheet and tells the client what to do at the gym,
// where the staff take the payment.
void GymInviteSheet::payAtCounter(bool cash)
{
    if (m_transitioning)
        return;
    // Set before closing and not cleared again, so a second tap on any tile returns at once and an
    // answer still under way is dropped by pollOnce().
    m_transitioning = true;
    QPointer<QWidget> window = m_window;
    closeSheet();
    const QString text = cash ? kCashText : kAtCounterText;
    if (window)
        QTimer::singleShot(200, window, [window, text] {
            if (window)
                showSnack(window, text);
        });
}

void GymInviteSheet::payOnline()
{
    if (m_transitioning)
        return;
    m_transitioning = true;
    // Everything the checkout needs is copied before closeSheet(), because the delayed callback
    // must not rely on this sheet. The container is held through a QPointer so that its
    // destruction can be noticed.
    QPointer<QWidget> window = m_window;
    QPointer<ProviderContainer> ref = &m_ref;
    const QString id = m_id;
    qCDebug(lcGymInviteClient).noquote()
        << kInviteLog + QStringLiteral("_transitionToPicker: popping waiting sheet, starting runStripePurchase");
    closeSheet();
    if (window)
        QTimer::singleShot(320, window, [window, ref, id] {
            fireAndForget(runInviteCheckout(window, ref, id), "[GymInvite]");
        });
}

void GymInviteSheet::rebuild()
{
    // All the widgets are discarded and built anew, on every poll too, so pointers to them last
    // only until the next call. The button pointers are cleared because just one of the footers
    // creates them again.
    gyminvite::clearLayout(m_body);
    m_accept = nullptr;
    m_reject = nullptr;
    m_body->addWidget(new SheetDragHandle(this), 0, Qt::AlignHCenter);
    // The order decides what wins: loading hides the rest, an error hides the invitation, and the
    // invitation shows only when neither applies.
    if (m_loading) {
        m_body->addSpacing(80);
        m_body->addWidget(new ProgressRing(32, 3, AppColors::primary, this), 0, Qt::AlignHCenter);
        m_body->addSpacing(80);
    } else if (m_error) {
        QLabel* icon = StyledText::label(QStringLiteral("⚠"), 36, 700, AppColors::warning, this,
                                         StyledText::Option::wrap);
        icon->setAlignment(Qt::AlignCenter);
        m_body->addWidget(icon);
        // A failure whose explanation is empty still needs something to read, so the fixed text
        // takes its place.
        QLabel* text = StyledText::label(
            m_error->isEmpty() ? QStringLiteral("Invito non disponibile") : *m_error, 16, 400,
            AppColors::text, this, StyledText::Option::wrap);
        text->setObjectName(QStringLiteral("gymInviteError"));
        text->setAlignment(Qt::AlignCenter);
        m_body->addWidget(text);
        // The error view has no footer with its choices, so it brings its own button to leave by.
        QPushButton* close = gyminvite::textButton(QStringLiteral("Chiudi"), AppColors::textSecondary, "", this);
        close->setObjectName(QStringLiteral("gymInviteClose"));
        connect(close, &QPushButton::clicked, this, [this] { closeSheet(); });
        m_body->addWidget(close);
    } else if (m_invite) {
        const QJsonObject gym = m_invite->value(QLatin1String("gym")).toObject();
        const QString base = ApiConfig::baseUrl();
        const QString cover = gyminvite::text(gym.value(QLatin1String("cover_image")));
        if (!cover.isEmpty()) {
            NetImageParams params;
            params.url = gyminvite::pictureUrl(cover, base);
            params.height = 100;
            params.cornerRadius = 12;
            params.backgroundColor = GymInvitePalette::well;
            auto* image = new NetImage(params, this);
            image->setObjectName(QStringLiteral("gymInviteCover"));
            image->setFixedHeight(100);
            m_body->addWidget(image);
        }
        QString name = gyminvite::text(gym.value(QLatin1String("name")));
        if (name.isEmpty())
            name = QStringLiteral("Palestra");
        auto* head = new QHBoxLayout;
        head->setSpacing(12);
        head->addWidget(gyminvite::avatar(gyminvite::pictureUrl(gyminvite::text(gym.value(QLatin1String("logo"))), base),
                                          name, 26, this));
        auto* titles = new QVBoxLayout;
        titles->setSpacing(2);
        titles->addWidget(StyledText::label(QStringLiteral("Invito ricevuto"), 12, 400,
                                            AppColors::textSecondary, this,
                                            StyledText::Option::wrap));
        QLabel* gymName =
            StyledText::label(name, 20, 800, AppColors::text, this, StyledText::Option::wrap);
        gymName->setObjectName(QStringLiteral("gymInviteGymName"));
        titles->addWidget(gymName);
        head->addLayout(titles, 1);
        m_body->addLayout(head);
        // Only the filled parts are joined: "Via Roma 1" and "Milano" give "Via Roma 1 · Milano",
        // the city alone gives "Milano", and with neither the row is left out, icon included.
        QStringList place;
        for (const char* key : {"address", "city"})
            if (const QString v = gyminvite::text(gym.value(QLatin1String(key))); !v.isEmpty())
                place << v;
        if (!place.isEmpty()) {
            auto* placeRow = new QHBoxLayout;
            placeRow->setSpacing(6);
            placeRow->addWidget(new IconsaxIcon(QStringLiteral("map"), 14, AppColors::textSecondary, this));
            QLabel* where =
                StyledText::label(place.join(QStringLiteral(" · ")), 13, 400,
                                  AppColors::textSecondary, this, StyledText::Option::wrap);
            where->setObjectName(QStringLiteral("gymInvitePlace"));
            placeRow->addWidget(where, 1);
            m_body->addLayout(placeRow);
        }
        if (const QString bio = gyminvite::text(gym.value(QLatin1String("bio"))); !bio.isEmpty())
            m_body->addWidget(StyledText::label(bio, 13, 400, AppColors::textSecondary, this,
                                                StyledText::Option::wrap));
        // An invitation may come without a plan. A missing or null value is not an object, so the
        // card is skipped.
        if (m_invite->value(QLatin1String("plan")).isObject())
            m_body->addWidget(planCard(m_invite->value(QLatin1String("plan")).toObject()));
        if (const QString message = gyminvite::text(m_invite->value(QLatin1String("message"))); !message.isEmpty()) {
            auto* box = new gyminvite::InviteBox(AppColors::withOpacity(AppColors::primary, 0.08),
                                                 AppColors::withOpacity(AppColors::primary, 0.20), 12, this);
            auto* col = new QVBoxLayout(box);
            col->setContentsMargins(14, 12, 14, 12);
            const QString sender = gyminvite::text(m_invite->value(QLatin1String("sender_username")));
            QLabel* from = StyledText::label(
                sender.isEmpty() ? QStringLiteral("Messaggio") : QStringLiteral("Da ") + sender, 11,
                600, AppColors::primary, box, StyledText::Option::wrap);
            from->setObjectName(QStringLiteral("gymInviteMessageFrom"));
            col->addWidget(from);
            col->addWidget(StyledText::label(message, 14, 400, AppColors::text, box,
                                             StyledText::Option::wrap));
            m_body->addWidget(box);
        }
        m_body->addSpacing(24);
        m_body->addWidget(stageFooter());
    }
    gyminvite::revealBuilt(this);
    // The content may have changed height, so the surrounding sheet is laid out again. During the
    // constructor's rebuild showGymInviteSheet() has not yet put the widget in a sheet, hence the
    // null check.
    if (AppSheet* sheet = AppSheet::of(this))
        sheet->relayout();
}

QWidget* GymInviteSheet::planCard(const QJsonObject& plan)
{
    auto* card = new gyminvite::InviteBox(AppColors::white(0.04), AppColors::withOpacity(AppColors::primary, 0.25), 12, this);
    card->setObjectName(QStringLiteral("gymInvitePlan"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    QLabel* icon = StyledText::label(QStringLiteral("▭"), 18, 700, AppColors::primary, card,
                                     StyledText::Option::wrap);
    icon->setFixedSize(40, 40);
    icon->setAlignment(Qt::AlignCenter);
    // HexArgb keeps the alpha in the background colour; the plain name() used for the text drops
    // it, which would make the tint opaque.
    icon->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 10px;")
                            .arg(AppColors::primary.name(), AppColors::withOpacity(AppColors::primary, 0.15).name(QColor::HexArgb)));
    row->addWidget(icon);
    auto* col = new QVBoxLayout;
    col->setSpacing(2);
    col->addWidget(StyledText::label(QStringLiteral("PIANO PROPOSTO"), 11, 600,
                                     AppColors::textSecondary, card, StyledText::Option::wrap));
    const QString name = gyminvite::text(plan.value(QLatin1String("name")));
    col->addWidget(StyledText::label(name.isEmpty() ? QStringLiteral("Piano") : name, 15, 700,
                                     AppColors::text, card, StyledText::Option::wrap));
    // A plan without a price to show gets no price line instead of a blank one.
    if (const QString price = gyminvite::pointPrice(plan); !price.isEmpty()) {
        QLabel* line =
            StyledText::label(price, 13, 600, AppColors::primary, card, StyledText::Option::wrap);
        line->setObjectName(QStringLiteral("gymInvitePlanPrice"));
        col->addWidget(line);
    }
    row->addLayout(col, 1);
    return card;
}

// Needs a loaded invitation, since m_invite is dereferenced unchecked; rebuild() calls it only in
// the branch that has tested it. The caller adds the returned widget to the body.
QWidget* GymInviteSheet::stageFooter()
{
    const QString stage = gyminvite::GymInviteRecord::from(*m_invite).stage;
    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("gymInviteFooter"));
    // The stage is stored as a dynamic property, so it can be read from the widget without parsing
    // its labels.
    footer->setProperty("stage", stage);
    auto* col = new QVBoxLayout(footer);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    if (stage == QLatin1String(gyminvite::kAwaitingPaperwork)) {
        auto* card = new gyminvite::InviteBox(GymInvitePalette::well, AppColors::withOpacity(AppColors::primary, 0.18), 12, footer);
        auto* c = new QVBoxLayout(card);
        c->setContentsMargins(16, 18, 16, 18);
        c->setSpacing(8);
        c->addWidget(new ProgressRing(38, 3, AppColors::primary, card), 0, Qt::AlignHCenter);
        QLabel* title = StyledText::label(QStringLiteral("In attesa della conferma"), 15, 700,
                                          AppColors::text, card, StyledText::Option::wrap);
        title->setAlignment(Qt::AlignCenter);
        c->addWidget(title);
        QLabel* text = StyledText::label(
            QStringLiteral(
                "Recati al banco e firma i documenti.\nLo staff confermerà qui e potrai pagare."),
            12, 400, AppColors::textSecondary, card, StyledText::Option::wrap);
        text->setAlignment(Qt::AlignCenter);
        c->addWidget(text);
        col->addWidget(card);
    } else if (stage == QLatin1String(gyminvite::kAwaitingPayment)) {
        auto* card = new gyminvite::InviteBox(AppColors::withOpacity(AppColors::success, 0.10),
                                              AppColors::withOpacity(AppColors::success, 0.40), 12, footer);
        auto* c = new QVBoxLayout(card);
        c->setContentsMargins(14, 16, 14, 14);
        c->setSpacing(8);
        QLabel* check = StyledText::label(QStringLiteral("✓"), 30, 700, AppColors::success, card,
                                          StyledText::Option::wrap);
        check->setAlignment(Qt::AlignCenter);
        c->addWidget(check);
        QLabel* title = StyledText::label(QStringLiteral("Documenti confermati!"), 15, 700,
                                          AppColors::text, card, StyledText::Option::wrap);
        title->setAlignment(Qt::AlignCenter);
        c->addWidget(title);
        QLabel* sub = StyledText::label(QStringLiteral("Scegli come pagare"), 13, 400,
                                        AppColors::textSecondary, card, StyledText::Option::wrap);
        sub->setAlignment(Qt::AlignCenter);
        c->addWidget(sub);
        // The tiles follow the same busy flag as the buttons, so none can be pressed while a
        // request runs.
        const bool enabled = !m_busy;
        c->addWidget(gyminvite::paymentTile(QStringLiteral("▭"), QStringLiteral("Paga online con carta"),
                                            QStringLiteral("Stripe Checkout nel browser"), AppColors::textSecondary,
                                            enabled, false, [this] { payOnline(); }, card));
        c->addWidget(gyminvite::paymentTile(
            QStringLiteral("⊞"), QStringLiteral("Paga al banco (POS)"),
            QStringLiteral("Chiedi allo staff di addebitare la tua carta"),
            AppColors::textSecondary, enabled, false, [this] { payAtCounter(false); }, card));
        c->addWidget(gyminvite::paymentTile(QStringLiteral("€"), QStringLiteral("Paga in contanti"),
                                            QStringLiteral("Porta il contante allo staff in palestra"),
                                            AppColors::textSecondary, enabled, false, [this] { payAtCounter(true); }, card));
        col->addWidget(card);
    } else {
        // The default footer, for an invitation still to be answered, and also for an empty or
        // unknown stage. While busy both buttons are disabled and Accetta shows its loading state;
        // accept() guards itself as well.
        m_accept = new PrimaryButton(QStringLiteral("Accetta"), [this] { fireAndForget(accept(), "[GymInvite]"); }, footer);
        m_accept->setObjectName(QStringLiteral("gymInviteAccept"));
        m_accept->setFullWidth(true);
        m_accept->setLoading(m_busy);
        m_accept->setEnabled(!m_busy);
        col->addWidget(m_accept);
        m_reject = gyminvite::textButton(QStringLiteral("Rifiuta"), AppColors::textSecondary, "", footer);
        m_reject->setObjectName(QStringLiteral("gymInviteReject"));
        m_reject->setEnabled(!m_busy);
        connect(m_reject, &QPushButton::clicked, this, [this] { fireAndForget(reject(), "[GymInvite]"); });
        col->addWidget(m_reject);
    }
    return footer;
}

QCoro::Task<std::optional<QString>> askGymInviteRejectReason(QWidget* context)
{
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("gymInviteReasonDialog"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(20, 18, 20, 12);
    col->setSpacing(12);
    col->addWidget(StyledText::label(QStringLiteral("Rifiuta invito"), 18, 700, AppColors::text,
                                     body, StyledText::Option::wrap));
    auto* field = new QPlainTextEdit(body);
    field->setObjectName(QStringLiteral("gymInviteReason"));
    field->setPlaceholderText(QStringLiteral("Motivo (opzionale)"));
    field->setFixedHeight(80);
    // Keeps the reason to 500 UTF-16 units, also for pasted text: 620 units are cut to the first
    // 500. The blocker stops setPlainText() from calling this handler again, and the cursor is
    // moved to the end because replacing the text sends it back to the start.
    QObject::connect(field, &QPlainTextEdit::textChanged, field, [field] {
        const QString text = field->toPlainText();
        if (text.size() > 500) {
            const QSignalBlocker block(field);
            field->setPlainText(text.left(500));
            field->moveCursor(QTextCursor::End);
        }
    });
    col->addWidget(field);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton* cancel = gyminvite::textButton(QStringLiteral("Annulla"), AppColors::textSecondary, "", body);
    cancel->setObjectName(QStringLiteral("gymInviteReasonCancel"));
    QPushButton* refuse = gyminvite::textButton(QStringLiteral("Rifiuta"), AppColors::error, "", body);
    refuse->setObjectName(QStringLiteral("gymInviteReasonConfirm"));
    actions->addWidget(cancel);
    actions->addWidget(refuse);
    col->addLayout(actions);
    QObject::connect(cancel, &QPushButton::clicked, body, [body] {
        if (AppSheet* s = AppSheet::of(body))
            s->close();
    });
    // Passing the trimmed text, even an empty one, marks the refusal as confirmed. Annulla closes
    // without a value, and that difference is what the caller relies on.
    QObject::connect(refuse, &QPushButton::clicked, body, [body, field] {
        if (AppSheet* s = AppSheet::of(body))
            s->close(field->toPlainText().trimmed());
    });
    field->setFocus();
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 420;
    const QVariant result = co_await showAppBottomSheet(context, body, GymInvitePalette::sheet, options);
    // An invalid variant means the dialog closed without a value, which is told apart from a valid
    // but empty text.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toString();
}

QCoro::Task<> showGymInviteSheet(QWidget* context, ProviderContainer& ref, QString inviteId)
{
    // The context is also the caller, so messages that follow the closing of the sheet appear on
    // the widget that opened it.
    auto* sheet = new GymInviteSheet(ref, inviteId, context);
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 460;
    options.isDismissible = false;
    options.closesOnBack = true;
    options.isScrollControlled = true;
    // Ends when the sheet closes, not when the payment is done: payOnline() closes the sheet first
    // and starts the checkout 320 ms later, so a caller must not take the return as proof of
    // membership.
    co_await showAppBottomSheet(context, sheet, GymInvitePalette::sheet, options);
}
