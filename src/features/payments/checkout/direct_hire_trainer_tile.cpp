/*
 * Shows a client's personal-trainer subscription as a card and lets the client open the trainer's
 * profile or cancel. The state is m_subscription plus the flags m_loaded and m_cancelling; load()
 * and cancel() change it and then call refresh(), which copies it onto the widgets. The
 * constructor builds the widgets hidden, starts the first load, and then watches the client
 * profile to load again. Both coroutines hold a QPointer to the tile, because it can be destroyed
 * while they wait for the network or the dialog.
 */
#include "features/payments/checkout/direct_hire_trainer_tile.h"

#include "core/net/api_client.h"
#include "core/platform/app_navigator.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "features/chat/chat_ops_provider.h"
#include "features/chat/client_messaging_ops.h"
#include "features/payments/checkout/checkout_glyph.h"
#include "features/payments/checkout/checkout_widgets.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "kit/styled_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// Ids may arrive as JSON strings or numbers. A number goes through qint64 so that it prints as
// plain digits: 1234567 gives "1234567", where formatting the double directly would give
// "1.23457e+06". Other types give an empty string, which the tap handler treats as no id.
QString tileIdText(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(qint64(v.toDouble()));
    return {};
}

QString tileCancelErrorText(const std::exception_ptr& error)
{
    // Rethrowing is the way to get at the type behind an exception_ptr. An ApiError without an
    // object body, one whose detail is missing or null, and any other exception all end at the
    // generic text below.
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& e) {
        if (e.response() && e.response()->data.isObject()) {
            const QJsonValue detail = e.response()->data.toObject().value(QLatin1String("detail"));
            if (!detail.isUndefined() && !detail.isNull())
                return detail.isString() ? detail.toString() : detail.toVariant().toString();
        }
    } catch (...) {
    }
    return QStringLiteral("Impossibile annullare. Riprova.");
}

} // namespace

DirectHireTrainerTile::DirectHireTrainerTile(ProviderContainer& ref, MembershipsHost host, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_host(host)
    , m_ops(ref.read(clientMessagingOpsProvider))
{
    setObjectName(QStringLiteral("directHireTrainerTile"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_card = new AccentCard(AppColors::primary, this);
    m_card->setObjectName(QStringLiteral("trainerTileCard"));
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(new CheckoutGlyph(CheckoutGlyphKind::badge, 26, AppColors::primary, m_card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(StyledText::label(QStringLiteral("Trainer Personale"), 15, 700,
                                       AppColors::text, m_card, StyledText::Option::plain));
    m_subtitle = StyledText::label(QString(), 13, 400, AppColors::textSecondary, m_card,
                                   StyledText::Option::plain);
    m_subtitle->setObjectName(QStringLiteral("tileSubtitle"));
    m_subtitle->setMinimumWidth(40);
    // With the Ignored policy a long subtitle does not widen the tile: its text width no longer
    // counts, and the label shrinks as far as the 40 pixels set above.
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    m_badge = StyledText::label(QStringLiteral("Programmata"), 12, 700, AppColors::warning, m_card,
                                StyledText::Option::plain);
    m_badge->setObjectName(QStringLiteral("scheduledBadge"));
    m_badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 3px 8px;")
                               .arg(AppColors::warning.name(), AppColors::withOpacity(AppColors::warning, 0.15).name(QColor::HexArgb)));
    row->addWidget(m_badge);
    m_cancel = new QToolButton(m_card);
    m_cancel->setObjectName(QStringLiteral("tileCancelButton"));
    m_cancel->setToolTip(QStringLiteral("Cancella"));
    m_cancel->setAutoRaise(true);
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_cancel->setIcon(QIcon([] {
        QPixmap pm(20, 20);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        CheckoutGlyph::paint(p, QRectF(2, 2, 16, 16), CheckoutGlyphKind::close, AppColors::grey500);
        return pm;
    }()));
    m_cancel->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(m_cancel, &QToolButton::clicked, this, [this] { fireAndForget(cancel(), "[TrainerTile]"); });
    row->addWidget(m_cancel);
    m_card->column()->addLayout(row);
    m_card->setTapEnabled(true);
    // The subscription is read at the moment of the tap, so this single connection stays right
    // after a reload.
    connect(m_card, &AccentCard::tapped, this, [this] {
        if (!m_subscription)
            return;
        const QString trainerId = tileIdText(m_subscription->value(QLatin1String("trainer_id")));
        if (!trainerId.isEmpty())
            m_ref.read(appNavigatorProvider)->push(QStringLiteral("/user/") + trainerId);
    });
    outer->addWidget(m_card);
    // m_loaded is still false here, so this hides the card until the first answer arrives.
    refresh();
    fireAndForget(load(), "[TrainerTile]");
    if (m_host.clientData) {
        // The flag is shared on the heap because the lambda is not mutable and could not change a
        // bool captured by value; copies of the callback also see the same flag.
        auto first = std::make_shared<bool>(true);
        m_ref.watch<ClientProfile>(*m_host.clientData, this, [this, first](const AsyncValue<ClientProfile>& value) {
            // The creation loaded already; each later profile (a purchase, a refresh) loads again.
            if (std::exchange(*first, false))
                return;
            // Values still loading or refreshing are skipped, so a reload waits for the finished
            // profile.
            if (value.value && !value.isRefreshing && !value.isLoading())
                fireAndForget(load(), "[TrainerTile]");
        });
    }
}

QCoro::Task<> DirectHireTrainerTile::load()
{
    QPointer<DirectHireTrainerTile> self = this;
    // A local copy keeps the operations object alive for the call even if the tile and its m_ops
    // go away meanwhile.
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
    // A failed call keeps the subscription already shown, while a successful empty answer clears
    // it and hides the card.
    if (!failed)
        m_subscription = answer;
    m_loaded = true;
    refresh();
    Q_EMIT loadFinished();
}

QCoro::Task<> DirectHireTrainerTile::cancel()
{
    // The second test stops a repeated click from opening another dialog or sending another
    // request.
    if (!m_subscription || m_cancelling)
        co_return;
    QPointer<DirectHireTrainerTile> self = this;
    // Set before the dialog opens, so the button is already disabled while the question is on
    // screen.
    m_cancelling = true;
    refresh();
    // The id is taken now, since a load() running during the dialog may replace or clear
    // m_subscription.
    const QString id = tileIdText(m_subscription->value(QLatin1String("id")));
    ConfirmRequest ask;
    ask.title = QStringLiteral("Cancella sottoscrizione");
    ask.message = QStringLiteral("Vuoi cancellare la sottoscrizione al tuo trainer personale?");
    ask.confirmText = QStringLiteral("Cancella");
    ask.cancelText = QStringLiteral("Annulla");
    ask.destructive = true;
    const bool yes = co_await confirm(this, ask);
    if (!self)
        co_return;
    if (yes) {
        const std::shared_ptr<ClientMessagingOps> ops = m_ops;
        std::exception_ptr failure;
        try {
            co_await ops->cancelTrainerSubscription(id);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (failure)
            if (OverlayHost* host = OverlayHost::of(this))
                host->showSnack(tileCancelErrorText(failure), false, 4000);
        // The reload follows a failure too, so the tile ends up showing what the server reports
        // rather than a guess. The flag is cleared first, because the refresh() calls read it.
        m_cancelling = false;
        refresh();
        co_await load();
        if (!self)
            co_return;
    } else {
        m_cancelling = false;
        refresh();
    }
    // Also emitted when the client declines, but not when the guard at the top returns early.
    Q_EMIT cancelFinished();
}

void DirectHireTrainerTile::refresh()
{
    const bool shown = m_loaded && m_subscription;
    m_card->setVisible(shown);
    // Leaving here also protects the dereference below, which needs a subscription.
    if (!shown)
        return;
    const QJsonObject& s = *m_subscription;
    const QJsonValue username = s.value(QLatin1String("trainer_username"));
    const QJsonValue title = s.value(QLatin1String("offering_title"));
    // Username "anna" and title "Forza" give "@anna · Forza"; without a username the line starts
    // with "@Trainer".
    const QString line = QStringLiteral("@") + (username.isString() ? username.toString() : QStringLiteral("Trainer")) +
        QStringLiteral(" · ") + (title.isString() ? title.toString() : QString());
    m_subtitle->setToolTip(line);
    m_subtitle->setText(line);
    m_subtitle->setProperty("fullText", line);
    // A missing field reads as false, so the cancel button shows. Badge and button exclude each
    // other: a cancellation already scheduled cannot be asked for again.
    const bool scheduled = s.value(QLatin1String("cancel_at_period_end")).toBool();
    m_badge->setVisible(scheduled);
    m_cancel->setVisible(!scheduled);
    m_cancel->setEnabled(!m_cancelling);
}
