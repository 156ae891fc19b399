/*
 * Lets the user choose how to pay for a gym invite. The picker fetches the payment options once,
 * then rebuild() draws the loading, error or options state from the members, so a change of state
 * is followed by another rebuild(). Choosing the online card asks for a checkout address and opens
 * it in the browser; choosing the counter closes the sheet and leaves a message on the caller.
 * Both network steps are coroutines that can outlive the widget, which is why they watch it
 * through a QPointer.
 */
#include "workspaces/client/gym_invite_picker.h"

#include "core/platform/url_opener.h"
#include "core/state/url_opener_provider.h"
#include "core/theme/gym_invite_palette.h"
#include "core/theme/theme.h"
#include "features/chat/chat_ops_provider.h"
#include "features/chat/client_messaging_ops.h"
#include "features/gym_invites/gym_invite_record.h"
#include "features/gym_invites/gym_invite_widgets.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "kit/progress_ring.h"
#include "workspaces/client/client_provider.h"

#include <QJsonArray>
#include <QLabel>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// A failure of the online start whose text is shown as it is.
class PickerFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace

// The first rebuild() comes before load(), so there is something to see while the options are
// fetched. Only m_body is cleared and refilled later; the outer layout and its margins stay.
GymInvitePaymentPicker::GymInvitePaymentPicker(ProviderContainer& ref, QString inviteId, QWidget* callerContext,
                                               QWidget* parent)
    : QWidget(parent), m_ref(ref), m_id(std::move(inviteId)), m_caller(callerContext)
{
    setObjectName(QStringLiteral("gymInvitePaymentPicker"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 10, 20, 20);
    m_body = new QVBoxLayout;
    m_body->setSpacing(10);
    outer->addLayout(m_body);
    rebuild();
    fireAndForget(load(), "[GymInvitePicker]");
}

QString GymInvitePaymentPicker::summary() const
{
    // Empty in the loading and error states, where rebuild() leaves m_summary null.
    return m_summary ? m_summary->text() : QString();
}

QList<QWidget*> GymInvitePaymentPicker::methodTiles() const
{
    QList<QWidget*> out;
    // Tiles are found by object name, so that name has to stay in step with the one the tiles
    // carry. Hidden ones are left out.
    for (QWidget* w : findChildren<QWidget*>(QStringLiteral("gymInvitePayTile")))
        if (!w->isHidden())
            out << w;
    return out;
}

// Builds "gym — plan · price". A gym "Alfa" with a plan "Mensile" and no price text gives "Alfa —
// Mensile", without the trailing separator; a missing gym name gives "la palestra — Mensile".
QString GymInvitePaymentPicker::summaryText(const QJsonObject& options)
{
    QString gym = gyminvite::text(options.value(QLatin1String("gym")).toObject().value(QLatin1String("name")));
    if (gym.isEmpty())
        gym = QStringLiteral("la palestra");
    const QJsonObject plan = options.value(QLatin1String("plan")).toObject();
    QString line = gym + QStringLiteral(" — ") + gyminvite::text(plan.value(QLatin1String("name")));
    if (const QString price = gyminvite::commaPriceWithPeriod(plan); !price.isEmpty())
        line += QStringLiteral(" · ") + price;
    return line;
}

QCoro::Task<> GymInvitePaymentPicker::load()
{
    // The picker may be destroyed while the request is pending. After the co_await, self must be
    // tested before a member is touched, on the success path and in the handler alike.
    QPointer<GymInvitePaymentPicker> self = this;
    // The local shared_ptr keeps the service alive across the suspension.
    std::shared_ptr<ClientMessagingOps> ops = m_ref.read(clientMessagingOpsProvider);
    try {
        const QJsonObject options = co_await ops->getGymInvitePaymentOptions(m_id);
        if (!self)
            co_return;
        m_options = options;
    } catch (...) {
        if (!self)
            co_return;
        m_error = gyminvite::detailOr(std::current_exception(), QStringLiteral("Errore nel caricamento"));
    }
    // rebuild() tests m_loading first, so unless it is cleared here neither the options nor the
    // error would appear.
    m_loading = false;
    rebuild();
}

void GymInvitePaymentPicker::closePicker()
{
    // Does nothing when the picker is not inside a sheet.
    if (AppSheet* sheet = AppSheet::of(this))
        sheet->close();
}

void GymInvitePaymentPicker::payAtCounter()
{
    // Copied to a local first, because closing the sheet may destroy the picker and m_caller with
    // it. The message goes on the caller, since the sheet is closing.
    QPointer<QWidget> caller = m_caller;
    closePicker();
    if (caller)
        showSnack(caller, QStringLiteral("Recati al banco — lo staff completerà il pagamento con il POS."));
}

QCoro::Task<> GymInvitePaymentPicker::payOnline()
{
    // One checkout at a time: m_busy is set before the first suspension, so a second click returns
    // here. It is reset only on failure; after success the sheet closes with it still set.
    if (m_busy)
        co_return;
    QPointer<GymInvitePaymentPicker> self = this;
    m_busy = true;
    rebuild();
    std::shared_ptr<ClientMessagingOps> ops = m_ref.read(clientMessagingOpsProvider);
    std::shared_ptr<UrlOpener> opener = m_ref.read(urlOpenerProvider);
    QString failure;
    try {
        const QJsonObject answer = co_await ops->startGymInviteOnlineCheckout(m_id);
        // Trimmed so that an address made only of spaces counts as missing.
        const QString url = gyminvite::text(answer.value(QLatin1String("checkout_url"))).trimmed();
        if (url.isEmpty())
            throw PickerFailure("URL di checkout mancante");
        // Only the opener hands an address to the system: it refuses any but a web page.
        if (!opener->open(url))
            throw PickerFailure("Impossibile aprire il browser");
    } catch (const PickerFailure& e) {
        // This handler must precede the catch-all, which would pass the exception to detailOr()
        // instead of showing its own text.
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = gyminvite::detailOr(std::current_exception(), QStringLiteral("Errore nell'avvio del pagamento"));
    }
    // Between the resumed request and this test only locals are used, so the browser can still
    // open if the picker has gone. From here on members are needed.
    if (!self)
        co_return;
    // An empty failure means the browser was opened.
    if (failure.isEmpty()) {
        closePicker();
        co_return;
    }
    m_busy = false;
    rebuild();
    // Shown on the picker itself, which stays open so the user can try again or choose another
    // method.
    showSnack(this, failure, true);
}

// Redraws everything from the members, testing loading, then error, then options. If none of them
// holds, only the drag handle is shown.
void GymInvitePaymentPicker::rebuild()
{
    gyminvite::clearLayout(m_body);
    // The label belonged to the content just cleared, so the pointer must not survive it; only the
    // options branch sets it again.
    m_summary = nullptr;
    m_body->addWidget(new SheetDragHandle(this), 0, Qt::AlignHCenter);
    if (m_loading) {
        m_body->addSpacing(80);
        m_body->addWidget(new ProgressRing(32, 3, AppColors::primary, this), 0, Qt::AlignHCenter);
        m_body->addSpacing(80);
    } else if (m_error) {
        QLabel* icon = gyminvite::label(QStringLiteral("⚠"), 30, 700, AppColors::error, this);
        icon->setAlignment(Qt::AlignCenter);
        m_body->addWidget(icon);
        // Having an error and having text for it are separate: an empty message still leads here
        // and is shown as "Errore".
        QLabel* text = gyminvite::label(m_error->isEmpty() ? QStringLiteral("Errore") : *m_error, 14, 400,
                                        AppColors::text, this);
        text->setObjectName(QStringLiteral("gymInvitePickerError"));
        text->setAlignment(Qt::AlignCenter);
        m_body->addWidget(text);
        auto* close = new PrimaryButton(QStringLiteral("Chiudi"), [this] { closePicker(); }, this);
        close->setObjectName(QStringLiteral("gymInvitePickerClose"));
        close->setFullWidth(true);
        m_body->addWidget(close);
    } else if (m_options) {
        m_body->addSpacing(6);
        m_body->addWidget(gyminvite::label(QStringLiteral("Scegli come pagare"), 18, 700, AppColors::text, this));
        m_summary = gyminvite::label(summaryText(*m_options), 13, 400, AppColors::textSecondary, this);
        m_summary->setObjectName(QStringLiteral("gymInvitePickerSummary"));
        m_body->addWidget(m_summary);
        m_body->addSpacing(10);
        // A missing or non-array value becomes an empty array and ends in the "Nessun metodo"
        // message below.
        const QJsonArray methods = m_options->value(QLatin1String("methods")).toArray();
        for (const QJsonValue& v : methods) {
            const QJsonObject m = v.toObject();
            const QString method = gyminvite::text(m.value(QLatin1String("method")));
            // Only the JSON boolean true counts. A missing field, the number 1 or the string
            // "true" all leave the method unavailable.
            const bool available = m.value(QLatin1String("available")) == QJsonValue(true);
            const bool online = method == QLatin1String("online_card");
            QString subtitle;
            QColor subtitleColor = AppColors::textSecondary;
            if (available) {
                subtitle = online ? QStringLiteral("Apri Stripe Checkout dal browser. Riceverai una ricevuta via email.")
                                  : QStringLiteral("Vai in palestra e chiedi allo staff di addebitare la tua carta sul "
                                                   "lettore POS.");
            } else {
                // The server's reason is preferred, and the fixed sentence fills in when it is
                // empty.
                subtitle = gyminvite::text(m.value(QLatin1String("reason_unavailable")));
                if (subtitle.isEmpty())
                    subtitle = QStringLiteral("Non disponibile per questa palestra");
                subtitleColor = GymInvitePalette::unavailable;
            }
            std::function<void()> action;
            if (online)
                action = [this] { fireAndForget(payOnline(), "[GymInvitePicker]"); };
            else if (method == QLatin1String("pos"))
                action = [this] { payAtCounter(); };
            else
                action = [] {}; // shown as the terminal, leads nowhere
            // The two flags are never both true. An available method passes true, false when idle
            // and false, true during a checkout; an unavailable one passes false, false. m_busy
            // covers the whole picker, so starting the online payment also changes an available
            // counter tile.
            gyminvite::InviteBox* tile = gyminvite::paymentTile(
                online ? QStringLiteral("▭") : QStringLiteral("⊞"),
                online ? QStringLiteral("Paga con carta online")
                       : QStringLiteral("Paga al banco (POS)"),
                subtitle, subtitleColor, available && !m_busy, available && m_busy, action, this);
            // Keeps the method name as received, which the title cannot tell: any method other
            // than online_card gets the counter title.
            tile->setProperty("method", method);
            m_body->addWidget(tile);
        }
        if (methods.isEmpty()) {
            m_body->addSpacing(24);
            QLabel* none = gyminvite::label(
                QStringLiteral("Nessun metodo di pagamento disponibile per questa palestra. Contatta lo staff."), 13, 400,
                AppColors::textSecondary, this);
            none->setObjectName(QStringLiteral("gymInvitePickerEmpty"));
            none->setAlignment(Qt::AlignCenter);
            m_body->addWidget(none);
            m_body->addSpacing(24);
        }
    }
    gyminvite::revealBuilt(this);
    // The states differ in height, so the sheet must lay itself out again. On the constructor's
    // call the picker has not yet been handed to a sheet, hence the null test.
    if (AppSheet* sheet = AppSheet::of(this))
        sheet->relayout();
}

QCoro::Task<> showPaymentMethodPickerSheet(QWidget* context, ProviderContainer& ref, QString inviteId)
{
    // Created without a parent and handed to the sheet below. The context serves twice: the sheet
    // opens over it, and it is the caller that gets the counter message.
    auto* picker = new GymInvitePaymentPicker(ref, inviteId, context);
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 460;
    options.isDismissible = false;
    options.isScrollControlled = true;
    co_await showAppBottomSheet(context, picker, GymInvitePalette::sheet, options);
}
