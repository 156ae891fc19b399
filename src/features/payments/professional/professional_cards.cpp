/*
 * Builds three widgets for a professional's payment settings: a card that links and unlinks the
 * payment account, a warning shown while receipts lack the business name, and a form for tax
 * details. Each one reads its state from the backend when constructed, copies the reply into
 * members and redraws from them. Requests are coroutines started with fireAndForget, so a widget
 * may be destroyed while one is waiting; a QPointer taken before the wait is tested before members
 * are touched again. Failures end up as snack messages, as the form's error box, or as the state
 * already on screen. Signals mark the end of each operation.
 */
#include "features/payments/professional/professional_cards.h"

#include "core/config/app_settings.h"
#include "core/net/api_client.h"
#include "core/net/user_error_text.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/provider_container.h"
#include "core/platform/url_opener.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/state/url_opener_provider.h"
#include "core/theme/professional_palette.h"
#include "core/theme/theme.h"
#include "features/live/websocket_service.h"
#include "features/payments/ledger/lumora_data_summary.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QUrl>
#include <QVBoxLayout>

// Hands out the timers behind the card's status polling. ensurePolling asks the container for this
// source instead of creating a timer itself, so the polling interval runs on whatever source the
// container holds.
const Provider<TimerSource> professionalTimersProvider{
    QStringLiteral("professionalTimersProvider"),
    [](ProviderContainer&) { return std::make_shared<TimerSource>(); }};

namespace {

// Strict reading of a flag: a missing key, a null, the number 1 and the string "true" all give
// false. Callers that negate the result must remember that an absent key then counts as true.
bool proFlag(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isBool() && v.toBool();
}

// The disabled colours are part of the style sheet, so callers only toggle setEnabled. Colours are
// written as HexArgb because the plain RGB form would drop the alpha that the faded variants
// depend on.
QPushButton* proFilledButton(const QString& text, const QColor& bg, const QColor& fg, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(40);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                                    " font-weight: 600; padding: 8px 14px; }"
                                    "QPushButton:disabled { background: %3; color: %4; }")
                         .arg(bg.name(QColor::HexArgb), fg.name(QColor::HexArgb),
                              AppColors::withOpacity(bg, 0.35).name(QColor::HexArgb),
                              AppColors::white(0.5).name(QColor::HexArgb)));
    return b;
}

QPushButton* proTextButton(const QString& text, const QColor& fg, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none; padding: 6px;"
                                    " font-weight: 600; } QPushButton:disabled { color: %2; }")
                         .arg(fg.name(QColor::HexArgb), AppColors::withOpacity(fg, 0.4).name(QColor::HexArgb)));
    return b;
}

// Does nothing when no overlay host is found for the widget, so a message can be lost but never
// raises an error. The widget must be alive; coroutines test their QPointer before calling this.
void proSnack(QWidget* w, const QString& text, const QColor& bg, int ms)
{
    if (OverlayHost* host = OverlayHost::of(w))
        host->showSnack(text, bg, ms);
}

// Opens a backend address only when it is https with a host.
bool proOpenHttps(ProviderContainer& ref, const QString& link)
{
    // StrictMode makes a malformed address invalid instead of repairing it. QUrl lowercases the
    // scheme while parsing, so an upper-case HTTPS also passes the comparison. The result is false
    // both for a refused address and when the opener itself reports failure, and callers show the
    // same refusal text for the two cases.
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return false;
    return ref.read(urlOpenerProvider)->open(url);
}

// Turns a stored exception back into an active one, so that kindMessage can classify it by type.
// The pointer must not be null, because std::rethrow_exception has undefined behaviour on a null
// one.
QString proErrorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (...) {
        return kindMessage(std::current_exception(), "[Payments]");
    }
}

// The object name must be set before this call, since it is pasted into the selector. Selecting by
// that name keeps the border and background off the child widgets, and WA_StyledBackground is what
// makes a plain QWidget subclass paint a style sheet background at all.
void proStyleCard(QWidget* w)
{
    w->setAttribute(Qt::WA_StyledBackground, true);
    w->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 16px; }")
                         .arg(w->objectName(), AppColors::surface.name(QColor::HexArgb),
                              AppColors::white(0.08).name(QColor::HexArgb)));
}

} // namespace

namespace professional {

// Gives the base for the return addresses sent by startOnboarding. Those append a path that begins
// with a slash, so every trailing slash is removed here first: a setting ending in two slashes
// loses both. A value that already carries a scheme keeps it, and a bare host gets https.
QString webAppBase(ProviderContainer& ref)
{
    QString host = ref.read(appSettingsProvider)->prefs()
                       .value(QStringLiteral("web/app_host"), QStringLiteral("app.corvanta.app"))
                       .toString()
                       .trimmed();
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    if (!host.contains(QLatin1String("://")))
        host.prepend(QStringLiteral("https://"));
    return host;
}

// Picks the most specific text there is: the backend's detail, then the raw response body if
// bodyAsText allows it, then the general message for that kind of error. Onboarding passes true
// and disconnecting passes false, so a failed disconnect without a detail shows the general
// message even when the response had a body.
QString actionErrorText(std::exception_ptr error, bool bodyAsText)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& e) {
        if (!e.detail().isEmpty())
            return e.detail();
        if (bodyAsText && e.response() && !e.response()->rawBody.isEmpty())
            return QString::fromUtf8(e.response()->rawBody);
        return proErrorText(std::current_exception());
    } catch (...) {
        return proErrorText(std::current_exception());
    }
}

} // namespace professional

// ProfessionalStripeConnectCard

ProfessionalStripeConnectCard::ProfessionalStripeConnectCard(ProviderContainer& ref, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
{
    setObjectName(QStringLiteral("stripeConnectCard"));
    proStyleCard(this);
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(16, 16, 16, 16);
    m_outer->setSpacing(12);

    auto* head = new QHBoxLayout;
    auto* tile = new QLabel(QStringLiteral("€"), this);
    tile->setFont(AppTheme::font(18, 700));
    tile->setFixedSize(40, 40);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px; color: white;")
                            .arg(ProPalette::stripe.name(QColor::HexArgb)));
    head->addWidget(tile);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(StyledText::label(QStringLiteral("Lumora"), 16, 700, AppColors::text, this,
                                        StyledText::Option::wrap));
    m_subtitle =
        StyledText::label(QString(), 12, 400, AppColors::grey500, this, StyledText::Option::wrap);
    m_subtitle->setObjectName(QStringLiteral("stripeSubtitle"));
    titles->addWidget(m_subtitle);
    head->addLayout(titles, 1);
    m_spinner = new ProgressRing(18, 2, ProPalette::stripe, this);
    head->addWidget(m_spinner);
    m_chip =
        StyledText::label(QString(), 11, 600, AppColors::grey500, this, StyledText::Option::wrap);
    m_chip->setObjectName(QStringLiteral("stripeChip"));
    // The label was created with wrapping on; turning it off keeps the status chip on one line
    // beside the titles, which take the spare width.
    m_chip->setWordWrap(false);
    head->addWidget(m_chip);
    m_outer->addLayout(head);

    // Onboarding and the dashboard open outside this widget, so the status may have changed by the
    // time the user comes back. Each resume therefore reads it again. Passing this as the
    // connection's context also drops the connection when the card is destroyed.
    QPointer<ProfessionalStripeConnectCard> self(this);
    connect(m_ref.read(appLifecycleProvider).get(), &AppLifecycle::resumed, this, [self] {
        if (self)
            fireAndForget(self->checkStatus(), "[StripeConnect]");
    });
    // The header widgets and m_outer must exist before this call, because rebuild writes to them
    // and adds the body to the layout. Drawing first gives the card a body while the status
    // request is still waiting.
    rebuild();
    fireAndForget(checkStatus(), "[StripeConnect]");
}

ProfessionalStripeConnectCard::~ProfessionalStripeConnectCard() = default;

// Null until a status reply has allowed payments, and null again once the card leaves that state,
// because rebuild then deletes the widget. Callers should not keep the pointer.
LumoraDataSummary* ProfessionalStripeConnectCard::ledger() const { return m_ledger.data(); }

// The order of the tests matters: an account that can receive payments is normally connected too,
// so testing m_connected first would label it "In corso". The chip colour in rebuild follows the
// same order.
QString ProfessionalStripeConnectCard::chipText() const
{
    if (m_canReceive)
        return QStringLiteral("Attivo");
    if (m_connected)
        return QStringLiteral("In corso");
    return QStringLiteral("Non configurato");
}

// Reads the account status and redraws the card. It does not raise m_loading itself, so a poll or
// a resume refreshes the card without showing the spinner, but it clears the flag on success and
// on failure alike. disconnect relies on that to end its own loading state.
QCoro::Task<> ProfessionalStripeConnectCard::checkStatus()
{
    QPointer<ProfessionalStripeConnectCard> self(this);
    auto api = m_ref.read(apiClientProvider);
    try {
        const ApiResponse r = co_await api->get(QStringLiteral("/api/professional/stripe-connect/status"));
        if (!self)
            co_return;
        // A reply that is not an object becomes an empty one, which reads as not connected, unable
        // to receive and without a name.
        const QJsonObject o = r.data.toObject();
        m_connected = proFlag(o, "connected");
        m_canReceive = proFlag(o, "can_receive_payments");
        const QString name = o.value(QStringLiteral("business_name")).toString().trimmed();
        // A missing or blank name is stored as nullopt, and this is what rebuild tests to choose
        // between the professional's name and the default with its edit link.
        m_businessName = name.isEmpty() ? std::nullopt : std::optional<QString>(name);
        m_loading = false;
        if (m_connected)
            ensurePolling();
    } catch (...) {
        // A failed read leaves the connection flags and the name as they were, so a brief network
        // error during polling does not turn an active card into an unconfigured one.
        if (!self)
            co_return;
        m_loading = false;
    }
    rebuild();
    Q_EMIT statusRead();
}

// Starts at most one repeating timer, however many status replies arrive: while m_timer is set,
// later calls return at once. Each tick runs checkStatus, which calls back here when connected,
// and the timer is dropped as soon as m_canReceive is true.
void ProfessionalStripeConnectCard::ensurePolling()
{
    if (m_canReceive) {
        m_timer.reset();
        return;
    }
    if (m_timer)
        return;
    QPointer<ProfessionalStripeConnectCard> self(this);
    m_timer = m_ref.read(professionalTimersProvider)->repeating(std::chrono::milliseconds(kPollMs), [self] {
        if (!self)
            return;
        if (self->m_canReceive) {
            self->m_timer.reset();
            return;
        }
        fireAndForget(self->checkStatus(), "[StripeConnect]");
    });
}

QPushButton* ProfessionalStripeConnectCard::buildDisconnectLink(QWidget* parent)
{
    auto* b = proTextButton(QStringLiteral("Disconnetti Lumora"), AppColors::error, parent);
    b->setObjectName(QStringLiteral("disconnectLumora"));
    b->setEnabled(!m_loading);
    connect(b, &QPushButton::clicked, this, [this] { fireAndForget(disconnect(), "[StripeConnect]"); });
    return b;
}

// Redraws everything from m_loading, m_connected, m_canReceive and m_businessName. The header
// labels are updated in place, while the body is deleted and built again as one of three: not
// connected, able to receive, or setup unfinished. Change the members first and then call this; a
// pointer to a widget inside the old body is dead afterwards.
void ProfessionalStripeConnectCard::rebuild()
{
    m_subtitle->setText(m_canReceive ? QStringLiteral("Pagamenti automatici attivi")
                                     : QStringLiteral("Ricevi pagamenti diretti"));
    m_spinner->setVisible(m_loading);
    m_chip->setVisible(!m_loading);
    m_chip->setText(chipText());
    const QColor chipColor = m_canReceive ? AppColors::success : m_connected ? AppColors::warning : AppColors::grey500;
    m_chip->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 3px 8px;")
                              .arg(chipColor.name(QColor::HexArgb),
                                   AppColors::withOpacity(chipColor, 0.15).name(QColor::HexArgb)));

    // The ledger summary is a child of the old body and would be deleted with it. Detaching it
    // first lets the same instance move into the next body, so a redraw does not create it again.
    if (m_ledger)
        m_ledger->setParent(nullptr);
    delete m_body;
    m_body = new QWidget(this);
    auto* col = new QVBoxLayout(m_body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    if (!m_connected) {
        col->addWidget(StyledText::label(
            QStringLiteral("Collega il tuo conto bancario per ricevere automaticamente i "
                           "pagamenti delle sessioni."),
            13, 400, AppColors::grey500, m_body, StyledText::Option::wrap));
        auto* b = proFilledButton(QStringLiteral("Configura Pagamenti"), ProPalette::stripe, AppColors::onPrimary, m_body);
        b->setObjectName(QStringLiteral("configurePayments"));
        b->setEnabled(!m_loading);
        connect(b, &QPushButton::clicked, this, [this] {
            if (!m_loading)
                fireAndForget(startOnboarding(), "[StripeConnect]");
        });
        col->addWidget(b);
    } else if (m_canReceive) {
        auto* box = new QWidget(m_body);
        box->setObjectName(QStringLiteral("brandingBox"));
        box->setAttribute(Qt::WA_StyledBackground, true);
        // Without a business name the box gets a warning border, shows the default name and offers
        // the "Modifica" link to the dashboard. With a name it is purely informative.
        const bool named = m_businessName.has_value();
        box->setStyleSheet(QStringLiteral("#brandingBox { background: %1; border: 1px solid %2; border-radius: 10px; }")
                               .arg(AppColors::white(0.04).name(QColor::HexArgb),
                                    (named ? AppColors::white(0.08) : AppColors::warning).name(QColor::HexArgb)));
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(12, 8, 12, 8);
        row->addWidget(StyledText::label(QStringLiteral("Sulle ricevute:"), 12, 400,
                                         AppColors::grey500, box, StyledText::Option::wrap));
        auto* name = StyledText::label(
            named ? *m_businessName : QStringLiteral("Corvanta (predefinito)"), 13, 600,
            named ? AppColors::text : AppColors::warning, box, StyledText::Option::wrap);
        name->setObjectName(QStringLiteral("brandName"));
        row->addWidget(name, 1);
        if (!named) {
            auto* edit = proTextButton(QStringLiteral("Modifica"), AppColors::warning, box);
            edit->setObjectName(QStringLiteral("editBranding"));
            connect(edit, &QPushButton::clicked, this, [this] { fireAndForget(openDashboard(), "[StripeConnect]"); });
            row->addWidget(edit);
        }
        col->addWidget(box);
        // Created the first time payments are allowed and reused on later redraws. setParent hides
        // a widget, which is why the explicit show is needed after it has been moved into the new
        // body.
        if (!m_ledger)
            m_ledger = LumoraDataSummary::professional(m_ref, m_body);
        m_ledger->setParent(m_body);
        col->addWidget(m_ledger);
        m_ledger->show();
        auto* dash = proFilledButton(QStringLiteral("Dashboard Pagamenti"), ProPalette::stripe, AppColors::onPrimary, m_body);
        dash->setObjectName(QStringLiteral("dashboardPayments"));
        connect(dash, &QPushButton::clicked, this, [this] { fireAndForget(openDashboard(), "[StripeConnect]"); });
        col->addWidget(dash);
        col->addWidget(buildDisconnectLink(m_body));
    } else {
        col->addWidget(StyledText::label(
            QStringLiteral("La configurazione non è completa. Clicca per continuare."), 13, 400,
            AppColors::grey500, m_body, StyledText::Option::wrap));
        auto* b = proFilledButton(QStringLiteral("Completa Configurazione"), AppColors::warning, AppColors::background, m_body);
        b->setObjectName(QStringLiteral("completeSetup"));
        b->setEnabled(!m_loading);
        connect(b, &QPushButton::clicked, this, [this] {
            if (!m_loading)
                fireAndForget(startOnboarding(), "[StripeConnect]");
        });
        col->addWidget(b);
        col->addWidget(buildDisconnectLink(m_body));
    }
    // Outside the receiving state no branch above gave the detached ledger a parent again, so
    // nothing would delete it. Deleting it here also clears the guarded pointer, and the next
    // receiving state builds a new summary.
    if (m_ledger && !m_canReceive) {
        delete m_ledger.data();
    }
    m_outer->addWidget(m_body);
}

// Asks the backend for an onboarding address and opens it. Loading is raised before the request so
// that the rebuilt setup button is disabled while it runs. The outcome of the onboarding itself is
// not known here; it arrives later through checkStatus, on resume or from a poll.
QCoro::Task<> ProfessionalStripeConnectCard::startOnboarding()
{
    QPointer<ProfessionalStripeConnectCard> self(this);
    ProviderContainer& ref = m_ref;
    m_loading = true;
    rebuild();
    const QString base = professional::webAppBase(ref);
    OJson body = OJson::object();
    body.set(QStringLiteral("return_url"), base + QStringLiteral("/?stripe_connect=success"));
    body.set(QStringLiteral("refresh_url"), base + QStringLiteral("/?stripe_connect=refresh"));
    try {
        const ApiResponse r = co_await ref.read(apiClientProvider)->post(
            QStringLiteral("/api/professional/stripe-connect/onboard"), body);
        const QJsonValue link = r.data.toObject().value(QStringLiteral("onboarding_url"));
        // self is tested first, so nothing is opened once the card is gone. A reply without a
        // string address ends quietly, while an address that could not be opened produces the
        // refusal message.
        if (self && link.isString() && !proOpenHttps(ref, link.toString()))
            proSnack(this, UrlOpener::refusedText(), AppColors::error, 4000);
    } catch (...) {
        if (self)
            proSnack(this, QStringLiteral("Errore: ") + professional::actionErrorText(std::current_exception(), true),
                     AppColors::error, kErrorSnackMs);
    }
    if (!self)
        co_return;
    m_loading = false;
    rebuild();
    Q_EMIT actionEnded();
}

// Unlike onboarding, this leaves m_loading alone and does not redraw, so the card stays usable
// while the address is fetched. actionEnded follows on success and on failure, provided the card
// still exists.
QCoro::Task<> ProfessionalStripeConnectCard::openDashboard()
{
    QPointer<ProfessionalStripeConnectCard> self(this);
    ProviderContainer& ref = m_ref;
    try {
        const ApiResponse r = co_await ref.read(apiClientProvider)->get(QStringLiteral("/api/professional/stripe-connect/dashboard"));
        const QJsonValue link = r.data.toObject().value(QStringLiteral("dashboard_url"));
        if (self && link.isString() && !proOpenHttps(ref, link.toString()))
            proSnack(this, UrlOpener::refusedText(), AppColors::error, 4000);
    } catch (...) {
        if (self)
            proSnack(this, QStringLiteral("Errore: ") + proErrorText(std::current_exception()), AppColors::error, 4000);
    }
    if (self)
        Q_EMIT actionEnded();
}

// Unlinks the account after a confirmation. Inside this class the name hides QObject::disconnect,
// so a call that means to cut a signal connection has to be qualified. actionEnded is emitted only
// after a request was sent, not when the user declines.
QCoro::Task<> ProfessionalStripeConnectCard::disconnect()
{
    QPointer<ProfessionalStripeConnectCard> self(this);
    ProviderContainer& ref = m_ref;
    if (m_loading)
        co_return;
    ConfirmRequest ask;
    ask.title = QStringLiteral("Disconnetti Lumora?");
    ask.message = QStringLiteral("Non potrai più ricevere pagamenti dai tuoi clienti tramite questa piattaforma. "
                                 "Eventuali pagamenti in sospeso resteranno disponibili nella tua Dashboard Stripe. "
                                 "Puoi riconnettere Lumora più tardi se cambi idea.");
    ask.confirmText = QStringLiteral("Disconnetti");
    ask.destructive = true;
    const bool yes = co_await confirm(this, ask);
    // The dialog can stay open for any length of time, during which the card may be destroyed or
    // another action may have started. Both conditions are therefore tested again after the
    // answer.
    if (!yes || !self || m_loading)
        co_return;
    m_loading = true;
    rebuild();
    try {
        const ApiResponse r = co_await ref.read(apiClientProvider)->del(QStringLiteral("/api/professional/stripe-connect"));
        if (!self)
            co_return;
        // A note from the backend takes the place of the standard confirmation text.
        const QString note = r.data.toObject().value(QStringLiteral("note")).toString();
        proSnack(this, note.isEmpty() ? QStringLiteral("Lumora disconnesso") : note, AppColors::surface, 4000);
    } catch (...) {
        if (!self)
            co_return;
        m_loading = false;
        rebuild();
        proSnack(this, professional::actionErrorText(std::current_exception(), false), AppColors::error, 4000);
        Q_EMIT actionEnded();
        co_return;
    }
    // m_loading is still true at this point. checkStatus clears it and redraws from the backend's
    // answer, so the flags are not reset by hand. The failure path above does not come here and
    // has to clear the flag itself.
    co_await checkStatus();
    if (self)
        Q_EMIT actionEnded();
}

// StripeBrandingNudge

StripeBrandingNudge::StripeBrandingNudge(ProviderContainer& ref, QString statusPath, QString dashboardPath,
                                         QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_statusPath(std::move(statusPath))
    , m_dashboardPath(std::move(dashboardPath))
{
    setObjectName(QStringLiteral("brandingNudge"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#brandingNudge { background: %1; border: 1px solid %2; border-radius: 14px; }")
                      .arg(AppColors::withOpacity(AppColors::warning, 0.10).name(QColor::HexArgb),
                           AppColors::withOpacity(AppColors::warning, 0.5).name(QColor::HexArgb)));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(14, 12, 14, 12);
    col->addWidget(StyledText::label(QStringLiteral("Le tue ricevute mostrano \"Corvanta\""), 14,
                                     700, AppColors::warning, this, StyledText::Option::wrap));
    col->addWidget(StyledText::label(
        QStringLiteral("Completa il profilo business su Stripe per mostrare il tuo nome sulle "
                       "ricevute dei clienti."),
        12, 400, AppColors::grey300, this, StyledText::Option::wrap));
    m_button = proFilledButton(QStringLiteral("Apri dashboard Stripe"), AppColors::warning, AppColors::background, this);
    m_button->setObjectName(QStringLiteral("openStripeDashboard"));
    connect(m_button, &QPushButton::clicked, this, [this] { fireAndForget(openDashboard(), "[BrandingNudge]"); });
    col->addWidget(m_button);
    // Stays hidden until check has an answer, so the warning does not flash up for professionals
    // whose profile is already complete.
    setVisible(false);
    fireAndForget(check(), "[BrandingNudge]");
}

StripeBrandingNudge* StripeBrandingNudge::professional(ProviderContainer& ref, QWidget* parent)
{
    return new StripeBrandingNudge(ref, QStringLiteral("/api/professional/stripe-connect/status"),
                                   QStringLiteral("/api/professional/stripe-connect/dashboard"), parent);
}

// Decides whether the warning is shown. The path is copied into the coroutine, so the request does
// not depend on the widget's member while it waits. A failed request hides the warning, and
// checked is emitted either way if the widget still exists.
QCoro::Task<> StripeBrandingNudge::check()
{
    QPointer<StripeBrandingNudge> self(this);
    const QString path = m_statusPath;
    bool show = false;
    try {
        const ApiResponse r = co_await m_ref.read(apiClientProvider)->get(path);
        if (r.data.isObject()) {
            const QJsonObject o = r.data.toObject();
            // A missing branding_complete counts as incomplete: a reply with only connected and
            // details_submitted set to true shows the warning. If either of those two is missing,
            // it stays hidden.
            show = proFlag(o, "connected") && proFlag(o, "details_submitted") && !proFlag(o, "branding_complete");
        }
    } catch (...) {
        show = false;
    }
    if (!self)
        co_return;
    m_checked = true;
    setVisible(show);
    Q_EMIT checked();
}

QCoro::Task<> StripeBrandingNudge::openDashboard()
{
    // A second call during a running request returns here, without emitting dashboardEnded. The
    // disabled button stops repeated clicks, and this flag covers direct calls as well.
    if (m_busy)
        co_return;
    QPointer<StripeBrandingNudge> self(this);
    ProviderContainer& ref = m_ref;
    const QString path = m_dashboardPath;
    m_busy = true;
    m_button->setEnabled(false);
    m_button->setText(QStringLiteral("…"));
    try {
        const ApiResponse r = co_await ref.read(apiClientProvider)->get(path);
        const QString link = r.data.toObject().value(QStringLiteral("dashboard_url")).toString();
        if (self && !link.trimmed().isEmpty() && !proOpenHttps(ref, link))
            proSnack(this, UrlOpener::refusedText(), AppColors::error, 4000);
    } catch (...) {
        if (self)
            proSnack(this, QStringLiteral("Errore Stripe: ") + proErrorText(std::current_exception()), AppColors::error, 4000);
    }
    if (!self)
        co_return;
    m_busy = false;
    m_button->setEnabled(true);
    // Must repeat the text given in the constructor, because the button shows an ellipsis while
    // the request runs.
    m_button->setText(QStringLiteral("Apri dashboard Stripe"));
    Q_EMIT dashboardEnded();
}

// ProfessionalFiscalSection

ProfessionalFiscalSection::ProfessionalFiscalSection(ProviderContainer& ref, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
{
    setObjectName(QStringLiteral("fiscalSection"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_spinner = new ProgressRing(20, 2, AppColors::primary, this);
    outer->addWidget(m_spinner, 0, Qt::AlignHCenter);

    m_errorBox = new QWidget(this);
    m_errorBox->setObjectName(QStringLiteral("fiscalErrorBox"));
    m_errorBox->setAttribute(Qt::WA_StyledBackground, true);
    m_errorBox->setStyleSheet(QStringLiteral("#fiscalErrorBox { background: %1; border-radius: 12px; }")
                                  .arg(ProPalette::errorPanel.name(QColor::HexArgb)));
    auto* ecol = new QVBoxLayout(m_errorBox);
    m_errorText = StyledText::label(QString(), 13, 400, AppColors::text, m_errorBox,
                                    StyledText::Option::wrap);
    m_errorText->setObjectName(QStringLiteral("fiscalErrorText"));
    ecol->addWidget(m_errorText);
    m_retry = proTextButton(QStringLiteral("Riprova"), AppColors::primary, m_errorBox);
    m_retry->setObjectName(QStringLiteral("fiscalRetry"));
    connect(m_retry, &QPushButton::clicked, this, [this] { fireAndForget(load(), "[Fiscal]"); });
    ecol->addWidget(m_retry, 0, Qt::AlignLeft);
    outer->addWidget(m_errorBox);

    m_form = new QWidget(this);
    auto* col = new QVBoxLayout(m_form);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    const QString fieldCss = QStringLiteral("background: %1; color: %2; border: 1px solid %3; border-radius: 8px; padding: 8px;")
                                 .arg(AppColors::raised.name(QColor::HexArgb), AppColors::text.name(QColor::HexArgb),
                                      AppColors::white(0.08).name(QColor::HexArgb));
    col->addWidget(StyledText::label(QStringLiteral("Regime fiscale"), 12, 600, AppColors::grey500,
                                     m_form, StyledText::Option::wrap));
    m_regimeBox = new QComboBox(m_form);
    m_regimeBox->setObjectName(QStringLiteral("regimeBox"));
    m_regimeBox->setPlaceholderText(QStringLiteral("Seleziona regime"));
    m_regimeBox->setStyleSheet(QStringLiteral("QComboBox { %1 }").arg(fieldCss));
    // activated fires on a user's choice and not on setCurrentIndex, so filling the box in
    // fillRegimes does not run this and cannot overwrite the m_sdi just read by load. The index is
    // used directly on m_regimes, which requires both to keep the same order.
    connect(m_regimeBox, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= m_regimes.size())
            return;
        m_regime = m_regimes.at(index).first;
        // A local preview of the notice while the form is being edited. The next load replaces it
        // with the backend's sdi_required value.
        m_sdi = *m_regime == QLatin1String("ordinario");
        m_notice->setVisible(m_sdi);
    });
    col->addWidget(m_regimeBox);
    auto addField = [&](const QString& label, const QString& hint, const char* name) {
        col->addWidget(StyledText::label(label, 12, 600, AppColors::grey500, m_form,
                                         StyledText::Option::wrap));
        auto* f = new QLineEdit(m_form);
        f->setObjectName(QLatin1String(name));
        f->setPlaceholderText(hint);
        f->setStyleSheet(QStringLiteral("QLineEdit { %1 }").arg(fieldCss));
        col->addWidget(f);
        return f;
    };
    m_business = addField(QStringLiteral("Ragione sociale / Nome professionale"),
                          QStringLiteral("es. Mario Rossi Personal Training"), "fiscalBusiness");
    m_vat = addField(QStringLiteral("P. IVA / Codice fiscale"), QStringLiteral("es. 12345678901"), "fiscalVat");
    m_address = addField(QStringLiteral("Indirizzo legale"), QStringLiteral("es. Via Roma 10, 00100 Roma (RM)"),
                         "fiscalAddress");
    m_iva = new QCheckBox(QStringLiteral("I prezzi inseriti sono IVA inclusa"), m_form);
    m_iva->setObjectName(QStringLiteral("ivaSwitch"));
    // Checked by default, the same value load falls back to when prices_include_iva is missing or
    // not a boolean.
    m_iva->setChecked(true);
    StyledText::setTextColour(m_iva, AppColors::text);
    col->addWidget(m_iva);
    m_notice = StyledText::label(
        QStringLiteral(
            "Regime ordinario richiede fattura elettronica via SDI. Al momento il sistema emette "
            "una PROFORMA in attesa dell'integrazione SDI definitiva. La tua commercialista può "
            "usare la proforma per la registrazione provvisoria."),
        12, 400, ProPalette::notice, m_form, StyledText::Option::wrap);
    m_notice->setObjectName(QStringLiteral("sdiNotice"));
    // Appended to the label's existing style sheet, since setting only the new rules would discard
    // the ones StyledText gave it.
    m_notice->setStyleSheet(m_notice->styleSheet() + QStringLiteral("background: %1; border-radius: 10px; padding: 10px;")
                                                         .arg(AppColors::withOpacity(ProPalette::notice, 0.12).name(QColor::HexArgb)));
    col->addWidget(m_notice);
    m_counter =
        StyledText::label(QString(), 11, 400, AppColors::grey500, m_form, StyledText::Option::wrap);
    m_counter->setObjectName(QStringLiteral("receiptCounter"));
    col->addWidget(m_counter);
    m_save = new QPushButton(QStringLiteral("Salva anagrafica"), m_form);
    m_save->setObjectName(QStringLiteral("fiscalSave"));
    m_save->setMinimumHeight(40);
    m_save->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2; border-radius: 10px; }"
                                         "QPushButton:disabled { color: %3; }")
                              .arg(AppColors::text.name(QColor::HexArgb), AppColors::white(0.2).name(QColor::HexArgb),
                                   AppColors::grey600.name(QColor::HexArgb)));
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (!m_saving)
            fireAndForget(save(), "[Fiscal]");
    });
    col->addWidget(m_save);
    outer->addWidget(m_form);

    showState();
    fireAndForget(load(), "[Fiscal]");
}

// Shows exactly one of spinner, error box and form: loading wins over an error, and an error wins
// over the form. It also refreshes the notice, the counter and the save button, so call it after
// changing any of the members it reads.
void ProfessionalFiscalSection::showState()
{
    m_spinner->setVisible(m_loading);
    m_errorBox->setVisible(!m_loading && m_error.has_value());
    m_form->setVisible(!m_loading && !m_error);
    if (m_error)
        m_errorText->setText(QStringLiteral("Errore: ") + *m_error);
    m_notice->setVisible(m_sdi);
    // A missing counter or one below 1 means there is no receipt to name, and the line is hidden.
    // A counter of 12 without a year reads "N. 12/—".
    if (m_counterValue && *m_counterValue >= 1) {
        m_counter->setText(QStringLiteral("Ultima ricevuta emessa: N. %1/%2")
                               .arg(*m_counterValue)
                               .arg(m_counterYear ? QString::number(*m_counterYear) : QStringLiteral("—")));
        m_counter->setVisible(true);
    } else {
        m_counter->setVisible(false);
    }
    m_save->setEnabled(!m_saving);
    m_save->setText(m_saving ? QStringLiteral("Salvataggio...") : QStringLiteral("Salva anagrafica"));
}

// Fills the box in the order of m_regimes, which the selection handler depends on. If the stored
// regime is not in the list, the index stays -1 and the placeholder appears, but m_regime keeps
// its value and save sends it back unchanged. With duplicate keys the last match is selected.
void ProfessionalFiscalSection::fillRegimes()
{
    m_regimeBox->clear();
    int selected = -1;
    for (int i = 0; i < m_regimes.size(); ++i) {
        m_regimeBox->addItem(m_regimes.at(i).second);
        if (m_regime && m_regimes.at(i).first == *m_regime)
            selected = i;
    }
    m_regimeBox->setCurrentIndex(selected);
}

// Fetches the tax profile and fills the form, overwriting whatever was typed. The result is held
// in locals until the widget is known to be alive, and exactly one of profile and failure is set
// by then. After a failure the fields keep their former contents behind the error box, and
// "Riprova" runs this again.
QCoro::Task<> ProfessionalFiscalSection::load()
{
    QPointer<ProfessionalFiscalSection> self(this);
    m_loading = true;
    m_error.reset();
    showState();
    std::optional<QJsonObject> profile;
    std::optional<QString> failure;
    try {
        const ApiResponse r = co_await m_ref.read(apiClientProvider)->get(QStringLiteral("/api/professional/fiscal-config"));
        profile = r.data.toObject();
    } catch (const ApiError& e) {
        // The raw body comes first, then the error's own message, then a fixed text, so an
        // ApiError never leaves the box without an explanation.
        if (e.response() && !e.response()->rawBody.isEmpty())
            failure = QString::fromUtf8(e.response()->rawBody);
        else if (!e.message().isEmpty())
            failure = e.message();
        else
            failure = QStringLiteral("Errore di rete");
    } catch (...) {
        failure = kindMessage(std::current_exception(), "[Payments]");
    }
    if (!self)
        co_return;
    m_loading = false;
    if (failure) {
        m_error = failure;
    } else {
        const QJsonObject& o = *profile;
        const QJsonValue regime = o.value(QStringLiteral("tax_regime"));
        m_regime = regime.isString() ? std::optional<QString>(regime.toString()) : std::nullopt;
        m_business->setText(o.value(QStringLiteral("legal_business_name")).toString());
        m_vat->setText(o.value(QStringLiteral("vat_number")).toString());
        m_address->setText(o.value(QStringLiteral("legal_address")).toString());
        const QJsonValue iva = o.value(QStringLiteral("prices_include_iva"));
        m_iva->setChecked(iva.isBool() ? iva.toBool() : true);
        m_sdi = o.value(QStringLiteral("sdi_required")).toBool(false);
        m_regimes.clear();
        for (const QJsonValue& v : o.value(QStringLiteral("available_regimes")).toArray()) {
            if (!v.isObject())
                continue;
            const QJsonObject r = v.toObject();
            const QJsonValue keyValue = r.value(QStringLiteral("key"));
            // Keys may arrive as strings or numbers and are kept as text: the number 3 becomes
            // "3". The stored regime is accepted only as a string, and the two are compared as
            // text. An entry without a label shows its key instead.
            const QString key = keyValue.isString() ? keyValue.toString()
                                : keyValue.isDouble() ? QString::number(keyValue.toDouble())
                                                      : QString();
            const QString label = r.value(QStringLiteral("label")).toString();
            m_regimes.append({key, label.isEmpty() ? key : label});
        }
        fillRegimes();
        const QJsonValue counter = o.value(QStringLiteral("receipt_counter"));
        m_counterValue = counter.isDouble() ? std::optional<qint64>(qint64(counter.toDouble())) : std::nullopt;
        const QJsonValue year = o.value(QStringLiteral("receipt_counter_year"));
        m_counterYear = year.isDouble() ? std::optional<qint64>(qint64(year.toDouble())) : std::nullopt;
    }
    showState();
    Q_EMIT loaded();
}

// Sends the whole form, with the text fields trimmed and tax_regime as an explicit null when none
// is chosen. saved is emitted after a failure too, so a listener must not take it as proof that
// the data was stored.
QCoro::Task<> ProfessionalFiscalSection::save()
{
    QPointer<ProfessionalFiscalSection> self(this);
    m_saving = true;
    showState();
    OJson body = OJson::object();
    body.set(QStringLiteral("tax_regime"), m_regime ? OJson(*m_regime) : OJson(nullptr));
    body.set(QStringLiteral("legal_business_name"), m_business->text().trimmed());
    body.set(QStringLiteral("vat_number"), m_vat->text().trimmed());
    body.set(QStringLiteral("legal_address"), m_address->text().trimmed());
    body.set(QStringLiteral("prices_include_iva"), m_iva->isChecked());
    bool ok = false;
    try {
        co_await m_ref.read(apiClientProvider)->put(QStringLiteral("/api/professional/fiscal-config"), body);
        // Reached only if the request did not throw, so ok separates the success message and
        // reload from the failure path, which leaves the typed values in the form.
        ok = true;
    } catch (...) {
        if (self)
            proSnack(this, QStringLiteral("Errore salvataggio: ") + proErrorText(std::current_exception()),
                     ProPalette::saveRed, 4000);
    }
    if (!self)
        co_return;
    m_saving = false;
    showState();
    if (ok) {
        proSnack(this, QStringLiteral("Anagrafica fiscale salvata"), ProPalette::savedGreen, 4000);
        // Reading the profile back shows what the backend stored, including its own sdi_required
        // value. loaded is therefore emitted before saved. The widget may also vanish during this
        // second wait, hence the repeated test.
        co_await load();
        if (!self)
            co_return;
    }
    Q_EMIT saved();
}
