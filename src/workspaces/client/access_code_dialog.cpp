/*
 * Shows a member's gym entry code as a QR image and reacts to the turnstile's answer. generate()
 * requests a token, runGenerate() stores the outcome, and tick() counts the code down and
 * schedules the next generate() when it runs out. A gate event drops those timers and shows a
 * grant or a denial. All of it meets in the dialog's members: view() derives the current view from
 * them and render() draws it, so state has to be changed before render() is called.
 */
#include "workspaces/client/access_code_dialog.h"

#include "core/net/api_client.h"
#include "core/platform/provider_container.h"
#include "core/theme/home_colors.h"
#include "core/theme/theme.h"
#include "features/live/live_providers.h"
#include "features/live/websocket_service.h"
#include "kit/app_overlay.h"
#include "kit/qr_code.h"
#include "kit/shimmer.h"
#include "kit/styled_text.h"
#include "workspaces/client/client_account_ops.h"
#include "workspaces/client/client_account_ops_provider.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QJsonValue>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// Reads an id or token that may arrive as text or as a number: 42 and "42" both give "42". An
// absent key, null or any other type gives "".
QString accessText(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toInteger());
    return QString();
}

// The limits belong to the lower band: 21 is still success, 20 is caution and 10 is error.
QColor accessCountdownColour(int seconds)
{
    if (seconds > 20)
        return AppColors::success;
    if (seconds > 10)
        return HomeColors::caution;
    return AppColors::error;
}

// Shared by the gate denial card and the error view; the caller connects the click and places the
// button.
QPushButton* accessRetryButton(QWidget* parent)
{
    auto* b = new QPushButton(QStringLiteral("\u21BB  Riprova"), parent);
    b->setObjectName(QStringLiteral("accessRetry"));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none;"
                                    " border-radius: 12px; padding: 10px 18px; font-weight: 700; }")
                         .arg(AppColors::onPrimary.name(), AppColors::primary.name()));
    return b;
}

// The bar under the code: its fill follows the seconds left in a 900 ms linear move.
class AccessCountdownBar : public QWidget {
public:
    explicit AccessCountdownBar(qreal fraction, const QColor& colour, QWidget* parent)
        : QWidget(parent)
        , m_fraction(fraction)
        , m_colour(colour)
    {
        setObjectName(QStringLiteral("accessCountdownBar"));
        setFixedHeight(8);
    }
    // Starts from the fraction drawn at this moment, so a move that interrupts another does not
    // jump. At 900 ms it ends before the next tick, which comes after 1000 ms.
    void moveTo(qreal fraction)
    {
        // The running move must stop first, or two animations would write m_fraction in turn.
        if (m_anim)
            m_anim->stop();
        auto* anim = new QVariantAnimation(this);
        m_anim = anim;
        anim->setDuration(900);
        anim->setStartValue(m_fraction);
        anim->setEndValue(fraction);
        connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_fraction = v.toReal();
            update();
        });
        // The animation deletes itself when it stops, which is why m_anim is a QPointer: it turns
        // null instead of dangling.
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    }
    qreal fraction() const { return m_fraction; }
    void setColour(const QColor& colour)
    {
        m_colour = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The pale track is painted over the full width first, then the fill on top of it.
        p.setBrush(AppColors::white(0.10));
        p.drawRoundedRect(QRectF(rect()), 4, 4);
        p.setBrush(m_colour);
        p.drawRoundedRect(QRectF(0, 0, width() * std::clamp(m_fraction, 0.0, 1.0), height()), 4, 4);
    }

private:
    qreal m_fraction;
    QColor m_colour;
    QPointer<QVariantAnimation> m_anim;
};

} // namespace

// Joins a fixed prefix, the user id without dashes and the token. The id "12-ab" with the token
// "9f" gives "GYMACCESS12ab9f". The token keeps its dashes, and a missing part adds nothing.
QString gymAccessCode(const QJsonObject& tokenAnswer)
{
    QString userId = accessText(tokenAnswer, "user_id");
    userId.remove(QLatin1Char('-'));
    return QStringLiteral("GYMACCESS") + userId + accessText(tokenAnswer, "token");
}

QImage gymAccessQrImage(const QString& code, int side)
{
    return qrCodeImage(code, side);
}

// Turns a reason code into the headline of a denial card. A code that is not in the table gets the
// general "Accesso negato", so a new backend reason still shows something readable.
QString accessDenialLabel(const QString& reason)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("subscription_expired"), QStringLiteral("Abbonamento scaduto")},
        {QStringLiteral("no_subscription"), QStringLiteral("Nessun abbonamento attivo")},
        {QStringLiteral("invalid_subscription_period"), QStringLiteral("Periodo abbonamento non valido")},
        {QStringLiteral("token_expired"), QStringLiteral("Codice scaduto")},
        {QStringLiteral("not_member"), QStringLiteral("Non risulti iscritto a questa palestra")},
        {QStringLiteral("inactive_member"), QStringLiteral("Account disattivato")},
        {QStringLiteral("not_in_gym"), QStringLiteral("Non sei iscritto a nessuna palestra")},
        {QStringLiteral("gym_not_found"), QStringLiteral("Palestra non trovata")},
    };
    return labels.value(reason, QStringLiteral("Accesso negato"));
}

// Gives the advice under the headline. "not_in_gym" and "gym_not_found" have a label of their own
// but no entry here, so they show the general hint.
QString accessDenialHint(const QString& reason)
{
    static const QHash<QString, QString> hints{
        {QStringLiteral("subscription_expired"),
         QStringLiteral("Rivolgiti alla reception per rinnovare l'abbonamento.")},
        {QStringLiteral("no_subscription"),
         QStringLiteral("Rivolgiti alla reception per rinnovare l'abbonamento.")},
        {QStringLiteral("invalid_subscription_period"),
         QStringLiteral("Contatta la palestra: c'è un problema con il tuo periodo di abbonamento.")},
        {QStringLiteral("token_expired"),
         QStringLiteral("Il QR è scaduto prima della scansione. Rigeneralo e riprova.")},
        {QStringLiteral("not_member"),
         QStringLiteral("Lo scanner non ti riconosce come membro. Contatta lo staff.")},
        {QStringLiteral("inactive_member"),
         QStringLiteral("Il tuo account è stato disattivato. Chiedi allo staff di riattivarlo.")},
    };
    return hints.value(reason, QStringLiteral("Riprova o contatta lo staff."));
}

// The countdown, the renewal and the automatic closing all run on the TimerSource that the
// container supplies.
const Provider<TimerSource> accessCodeTimersProvider{
    QStringLiteral("accessCodeTimersProvider"),
    [](ProviderContainer&) { return std::make_shared<TimerSource>(); }};

QrAccessDialog::QrAccessDialog(ProviderContainer& ref, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_timers(ref.read(accessCodeTimersProvider))
{
    setObjectName(QStringLiteral("qrAccessDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Accesso Palestra"), this);
    title->setFont(AppTheme::font(20, 700));
    StyledText::setTextColour(title, AppColors::text);
    auto* close = new QPushButton(QStringLiteral("×"), this);
    close->setObjectName(QStringLiteral("accessClose"));
    close->setFlat(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; color: %1; border: none; background: transparent;"
                                        " font-size: 28px; }")
                             .arg(AppColors::grey500.name()));
    connect(close, &QPushButton::clicked, this, &QrAccessDialog::closeDialog);
    header->addWidget(title, 1);
    header->addWidget(close);
    column->addLayout(header);
    column->addSpacing(20);
    // Holds only the part that render() swaps; title and close button sit outside it and stay. It
    // must exist before generate(), whose first render() adds a widget to it.
    m_bodyLayout = new QVBoxLayout;
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_bodyLayout);

    // Opening: listen for the turnstile first, then ask for the code.
    auto socket = ref.read(websocketServiceProvider);
    // With the dialog as receiver, Qt drops the connection when the dialog is destroyed.
    connect(socket.get(), &WebSocketService::gateResults, this, &QrAccessDialog::onGateResult);
    generate();
}

QrAccessDialog::~QrAccessDialog() = default;

// The order of the tests is the priority of the views: loading hides everything, and a grant comes
// before a denial.
QrAccessDialog::View QrAccessDialog::view() const
{
    if (m_loading)
        return View::loading;
    // Presence counts, not content: an empty name still means that access was granted.
    if (m_memberName)
        return View::granted;
    if (m_gateReason)
        return View::gateDenied;
    if (m_refusalDetail)
        return View::tokenRefused;
    if (m_error)
        return View::error;
    return View::code;
}

// Starts over from any state; the constructor, the retry buttons and the renewal timer all come
// through here. Both timers are dropped first, so an old countdown cannot run on under the new
// request. The old code stays in m_code but is hidden by the loading view.
void QrAccessDialog::generate()
{
    m_countdown.reset();
    m_renewal.reset();
    m_loading = true;
    m_error.reset();
    m_refusalDetail.reset();
    m_gateReason.reset();
    m_memberName.reset();
    render();
    // Only the latest request may show its answer ("Riprova" tapped twice).
    fireAndForget(runGenerate(++m_attempt), "[HomeScreen]");
}

// Collects the outcome in local variables and touches the dialog's state only after the check that
// follows the wait.
QCoro::Task<> QrAccessDialog::runGenerate(quint64 attempt)
{
    // The dialog can be closed and destroyed while the request is running; this pointer then
    // becomes null.
    QPointer<QrAccessDialog> self(this);
    // The local shared pointer keeps the service alive across the wait.
    std::shared_ptr<ClientAccountOps> service = m_ref.read(clientAccountOpsProvider);
    std::optional<QString> error;
    std::optional<QString> refusal;
    QJsonObject answer;
    try {
        answer = co_await service->generateAccessToken();
    } catch (const ApiError& e) {
        // 402 means the backend refuses a code for a reason the member can be told, so it leads to
        // a denial card. An answer without a detail is treated as an expired subscription. Other
        // failures become the error view with its retry button.
        if (e.statusCode() == 402) {
            const QString detail = e.detail();
            refusal = detail.isEmpty() ? QStringLiteral("subscription_expired") : detail;
        } else {
            error = QStringLiteral("Impossibile generare il codice di accesso");
        }
    } catch (const std::exception&) {
        error = QStringLiteral("Impossibile generare il codice di accesso");
    }
    // The pointer is tested first because m_attempt belongs to the dialog. If attempts 4 and 5 are
    // both running, the answer to 4 is dropped whichever arrives first.
    if (!self || attempt != m_attempt)
        co_return;
    m_loading = false;
    if (refusal || error) {
        m_refusalDetail = refusal;
        m_error = error;
        // A failed renewal also discards the previous code.
        m_code.reset();
        render();
        co_return;
    }
    const QString username = accessText(answer, "username");
    // An empty name is stored as no name, so the code view leaves its label out.
    m_username = username.isEmpty() ? std::nullopt : std::optional<QString>(username);
    m_code = gymAccessCode(answer);
    m_secondsLeft = kCodeSeconds;
    // Drawn before the countdown starts, so the full number of seconds is shown for the first
    // second.
    render();
    startCountdown();
}

void QrAccessDialog::startCountdown()
{
    // The handle is kept in a member so that generate(), tick() and onGateResult() can drop it.
    m_countdown = m_timers->repeating(1000ms, [this] { tick(); });
}

// Runs once a second. The draw comes before the test for zero, so "Scaduto" is visible for the 500
// ms until generate() switches to the loading view.
void QrAccessDialog::tick()
{
    m_secondsLeft = std::max(0, m_secondsLeft - 1);
    render();
    if (m_secondsLeft < 1) {
        // The repeating timer ends here; otherwise the next tick would schedule a second renewal.
        m_countdown.reset();
        m_renewal = m_timers->singleShot(500ms, [this] { generate(); });
    }
}

void QrAccessDialog::onGateResult(const GateResultEvent& event)
{
    // The code is not renewed any more once the gate has answered.
    m_countdown.reset();
    m_renewal.reset();
    if (event.access) {
        // The name in the event wins, then the user name that came with the token. With neither,
        // the name is "" and the grant is shown without one.
        m_memberName = !event.memberName.isEmpty() ? event.memberName : m_username.value_or(QString());
        m_gateReason.reset();
        // A grant closes the dialog by itself after two seconds; a denial stays until the member
        // retries or closes it.
        m_closeTimer = m_timers->singleShot(2000ms, [this] { closeDialog(); });
    } else {
        m_gateReason = event.reason;
        // Needed because view() tests for a grant first: a name left from an earlier event would
        // hide this denial.
        m_memberName.reset();
    }
    // The gate can answer while a token request is running, and the loading view would otherwise
    // cover the result.
    m_loading = false;
    render();
}

// Reached from the close button and from the timer after a grant. Outside an AppSheet there is
// nothing to close and the dialog stays as it is.
void QrAccessDialog::closeDialog()
{
    m_closeTimer.reset();
    if (AppSheet* sheet = AppSheet::of(this))
        sheet->close();
}

QWidget* QrAccessDialog::denialCard(const QString& reason, bool withRetry)
{
    // Created without a parent; the layout of the body takes it over when render() adds it.
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("accessDenialCard"));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(0, 8, 0, 8);
    col->setSpacing(10);
    auto* icon = StyledText::label(QStringLiteral("\u2298"), 56, 400, AppColors::error, card,
                                   StyledText::Option::centred | StyledText::Option::wrap);
    auto* label = StyledText::label(accessDenialLabel(reason), 18, 700, AppColors::error, card,
                                    StyledText::Option::centred | StyledText::Option::wrap);
    label->setObjectName(QStringLiteral("accessDenialLabel"));
    auto* hint = StyledText::label(accessDenialHint(reason), 13, 400, AppColors::textSecondary,
                                   card, StyledText::Option::centred | StyledText::Option::wrap);
    hint->setObjectName(QStringLiteral("accessDenialHint"));
    col->addWidget(icon);
    col->addWidget(label);
    col->addWidget(hint);
    // A gate denial offers a new code, while a refused token does not.
    if (withRetry) {
        auto* retry = accessRetryButton(card);
        connect(retry, &QPushButton::clicked, this, &QrAccessDialog::generate);
        col->addWidget(retry, 0, Qt::AlignHCenter);
    }
    return card;
}

// Either updates the code view in place or replaces the whole body. The short path leaves the QR
// image and user name untouched, so a new code appears only because generate() draws the loading
// view in between, which forces a rebuild.
void QrAccessDialog::render()
{
    // A countdown tick only moves the bar and the label.
    if (view() == View::code && m_body && m_body->objectName() == QLatin1String("accessCodeView")) {
        // The lookup depends on the object names given when the code view is built, so both places
        // must change together.
        if (auto* seconds = m_body->findChild<QLabel*>(QStringLiteral("accessSeconds"))) {
            const QColor colour = accessCountdownColour(m_secondsLeft);
            seconds->setText(m_secondsLeft > 0 ? QString::number(m_secondsLeft) + QStringLiteral("s")
                                               : QStringLiteral("Scaduto"));
            seconds->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
            // Found by name: the bar has no meta-object of its own for findChild to tell it by.
            if (auto* bar = static_cast<AccessCountdownBar*>(
                    m_body->findChild<QWidget*>(QStringLiteral("accessCountdownBar")))) {
                // The cast above holds only as long as no other widget in the body uses the bar's
                // object name.
                bar->setColour(colour);
                // The conversion to qreal matters: an integer division would give 0 for every
                // value below kCodeSeconds.
                bar->moveTo(qreal(m_secondsLeft) / kCodeSeconds);
            }
            return;
        }
    }
    if (m_body) {
        // Out of the dialog at once (its button may be the one being clicked), deleted later.
        m_body->hide();
        m_body->setParent(nullptr);
        m_body->deleteLater();
    }
    auto* body = new QWidget(this);
    m_body = body;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    // The optionals dereferenced below are set whenever view() returns their case, since it chose
    // the case by testing them.
    switch (view()) {
    case View::loading:
        body->setObjectName(QStringLiteral("accessLoading"));
        col->addWidget(new ListShimmer(2, 44, body));
        break;
    case View::granted: {
        body->setObjectName(QStringLiteral("accessGranted"));
        col->addWidget(StyledText::label(QStringLiteral("\u2714"), 56, 700, AppColors::success,
                                         body,
                                         StyledText::Option::centred | StyledText::Option::wrap));
        auto* title =
            StyledText::label(QStringLiteral("Accesso concesso"), 18, 700, AppColors::success, body,
                              StyledText::Option::centred | StyledText::Option::wrap);
        title->setObjectName(QStringLiteral("accessGrantedTitle"));
        col->addWidget(title);
        // An empty name would leave a blank row under the title.
        if (!m_memberName->isEmpty()) {
            auto* name = StyledText::label(*m_memberName, 16, 600, AppColors::text, body,
                                           StyledText::Option::centred | StyledText::Option::wrap);
            name->setObjectName(QStringLiteral("accessMemberName"));
            col->addWidget(name);
        }
        break;
    }
    case View::gateDenied:
        body->setObjectName(QStringLiteral("accessGateDenied"));
        col->addWidget(denialCard(*m_gateReason, true));
        break;
    case View::tokenRefused:
        body->setObjectName(QStringLiteral("accessTokenRefused"));
        col->addWidget(denialCard(*m_refusalDetail, false));
        break;
    case View::error: {
        body->setObjectName(QStringLiteral("accessError"));
        col->addWidget(StyledText::label(QStringLiteral("\u26A0"), 40, 400, AppColors::error, body,
                                         StyledText::Option::centred | StyledText::Option::wrap));
        auto* message = StyledText::label(*m_error, 14, 400, AppColors::error, body,
                                          StyledText::Option::centred | StyledText::Option::wrap);
        message->setObjectName(QStringLiteral("accessErrorText"));
        col->addWidget(message);
        auto* retry = accessRetryButton(body);
        connect(retry, &QPushButton::clicked, this, &QrAccessDialog::generate);
        col->addWidget(retry, 0, Qt::AlignHCenter);
        break;
    }
    case View::code: {
        body->setObjectName(QStringLiteral("accessCodeView"));
        auto* box = new QLabel(body);
        box->setObjectName(QStringLiteral("accessQr"));
        // The extra 32 pixels leave 16 on each side of the centred image, a light margin that
        // helps a scanner find the code on a dark surface.
        box->setFixedSize(kQrSide + 32, kQrSide + 32);
        box->setAlignment(Qt::AlignCenter);
        box->setStyleSheet(QStringLiteral("background: white; border-radius: 16px;"));
        box->setPixmap(QPixmap::fromImage(gymAccessQrImage(m_code.value_or(QString()), kQrSide)));
        col->addWidget(box, 0, Qt::AlignHCenter);
        if (m_username) {
            auto* user = StyledText::label(*m_username, 18, 600, AppColors::text, body,
                                           StyledText::Option::centred | StyledText::Option::wrap);
            user->setObjectName(QStringLiteral("accessUsername"));
            col->addWidget(user);
        }
        const QColor colour = accessCountdownColour(m_secondsLeft);
        // The new bar starts at its fraction without a move; the first tick animates it.
        col->addWidget(new AccessCountdownBar(qreal(m_secondsLeft) / kCodeSeconds, colour, body));
        auto* seconds = new QLabel(QString::number(m_secondsLeft) + QStringLiteral("s"), body);
        seconds->setObjectName(QStringLiteral("accessSeconds"));
        // Digits of equal width keep the number from shifting as it counts down.
        QFont mono = AppTheme::font(14, 700);
        mono.setFamily(QStringLiteral("monospace"));
        mono.setStyleHint(QFont::Monospace);
        seconds->setFont(mono);
        seconds->setAlignment(Qt::AlignCenter);
        seconds->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
        col->addWidget(seconds);
        col->addWidget(StyledText::label(QStringLiteral("Scansiona al tornello per entrare"), 12,
                                         400, AppColors::grey600, body,
                                         StyledText::Option::centred | StyledText::Option::wrap));
        break;
    }
    }
    m_bodyLayout->addWidget(body);
}

// Opens the dialog as a sheet on the overlay that belongs to the given widget.
void showQrAccessDialog(QWidget* context, ProviderContainer& ref)
{
    OverlayHost* host = OverlayHost::of(context);
    // Tested before the dialog is built, because its constructor already sends a token request.
    if (!host) {
        qDebug().noquote() << "[HomeScreen] no overlay for the access code";
        return;
    }
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 420;
    host->openSheet(new QrAccessDialog(ref), HomeColors::dialogSurface, options);
}
