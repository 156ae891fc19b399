/*
 * Tells the user that the e-mail address is unverified and lets him act on it, through a banner
 * inside a page and a bottom sheet. Both read the session from the AuthNotifier, redraw on its
 * change signal and ask it for a fresh user when first shown. Their buttons start coroutines
 * guarded by a busy flag; after each await these check that the widget still exists before
 * touching it. The free functions recognise the backend's refusal, wrap the notifier's operations
 * and supply the texts.
 */
#include "features/session/widgets/email_verification.h"

#include "core/net/api_client.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/provider_container.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "kit/styled_text.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QColor kYellow = AppColors::warning;
constexpr int kNotVerifiedStatus = 403;
constexpr int kStillUnverifiedSnackMs = 4000;
constexpr int kVerificationSnackMs = 2000;

// An envelope with a dot for the unread mail, in strokes of "currentColor" on a 24 x 24 grid.
const char* const kUnreadMailSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" )"
    R"(stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">)"
    R"(<path d="M22 12v6a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2h10"/>)"
    R"(<path d="m2 8 8.97 5.7a1.94 1.94 0 0 0 2.06 0L15 11.8"/>)"
    R"(<circle cx="19" cy="6" r="3" fill="currentColor"/>)"
    R"(</svg>)";

// The colours are written with their alpha (HexArgb), because the plain name() drops it and the
// half-transparent disabled colour would look like the enabled one.
QPushButton* textButton(const QString& text, const QColor& color, int size, int weight,
                        QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(AppTheme::font(size, weight));
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; background: transparent; "
                       "padding: 6px 10px; } QPushButton:disabled { color: %2; }")
            .arg(color.name(QColor::HexArgb),
                 AppColors::withOpacity(color, 0.5).name(QColor::HexArgb)));
    return button;
}

// The user's e-mail when it is there and not empty.
std::optional<QString> emailOf(const AuthState& state)
{
    if (!state.user || !state.user->email || state.user->email->isEmpty())
        return std::nullopt;
    return state.user->email;
}

// No user counts as unverified, so a caller that wants to prompt has to check for an address as
// well.
bool isVerified(const AuthState& state)
{
    return state.user && state.user->emailVerified;
}

// The host may have gone while a request was running; the message is then dropped.
void showSnackOn(const QPointer<OverlayHost>& host, const QString& text, int ms)
{
    if (host)
        host->showSnack(text, false, ms);
}

// The banner's box: the tint at 10% with a border at 30%.
class TintedBox : public QWidget {
public:
    TintedBox(QColor tint, QWidget* parent)
        : QWidget(parent)
        , m_tint(std::move(tint))
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppColors::withOpacity(m_tint, 0.3), 1));
        p.setBrush(AppColors::withOpacity(m_tint, 0.1));
        // A 1 px pen is centred on its path, so the path is moved in by half a pixel. In a box 100
        // px wide it runs from 0.5 to 99.5, and the border fills the outermost pixels instead of
        // being cut in half.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }

private:
    QColor m_tint;
};

} // namespace

// ---- the rule and the session's operations

bool isEmailNotVerifiedError(const std::exception& error)
{
    // The cast gives null for any other exception type. Both the status and the exact text must
    // match, because a 403 with another text is some other refusal.
    const auto* api = dynamic_cast<const ApiError*>(&error);
    if (!api || !api->response() || api->response()->statusCode != kNotVerifiedStatus)
        return false;
    const QJsonValue& body = api->response()->data;
    // The code may arrive inside an object or as a bare string. For any other JSON type toString()
    // is empty and does not match.
    const QString text = body.isObject() ? detailOf(body) : body.toString();
    return text == QLatin1String("email_not_verified");
}

// An exception_ptr can only be inspected by rethrowing it. Null is turned away first, since
// rethrowing a null pointer is undefined behaviour; anything not derived from std::exception is
// simply not this error.
bool isEmailNotVerifiedError(const std::exception_ptr& error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return isEmailNotVerifiedError(e);
    } catch (...) {
        return false;
    }
}

QString resendAnswerWord(ResendAnswer answer)
{
    // There is no default case, so compilers that warn about unhandled enumerators point here when
    // one is added. The return after the switch covers values outside the enumeration.
    switch (answer) {
    case ResendAnswer::sent:
        return QStringLiteral("sent");
    case ResendAnswer::alreadyVerified:
        return QStringLiteral("already_verified");
    case ResendAnswer::error:
        return QStringLiteral("error");
    }
    return QStringLiteral("error");
}

QString resendMessage(ResendAnswer answer)
{
    switch (answer) {
    case ResendAnswer::sent:
        return QStringLiteral("Email di verifica inviata. Controlla la tua casella.");
    case ResendAnswer::alreadyVerified:
        return QStringLiteral("La tua email è già verificata!");
    case ResendAnswer::error:
        // Leaves the switch for the shared failure text below, which also serves values outside
        // the enumeration.
        break;
    }
    return QStringLiteral("Impossibile inviare l'email. Riprova tra poco.");
}

QCoro::Task<> refreshCurrentUser(ProviderContainer& container)
{
    // The local shared pointer keeps the notifier alive until its refresh is done, and the
    // container is not needed after the read.
    const std::shared_ptr<AuthNotifier> auth = container.read(authProvider);
    co_await auth->refreshCurrentUser();
}

QCoro::Task<ResendAnswer> resendVerificationEmail(ProviderContainer& container)
{
    const std::shared_ptr<AuthNotifier> auth = container.read(authProvider);
    co_return co_await auth->resendVerificationEmail();
}

// ---- icon

UnreadMailIcon::UnreadMailIcon(int size, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
{
    setFixedSize(size, size);
    // Clicks on the icon go to the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void UnreadMailIcon::paintEvent(QPaintEvent*)
{
    // The colour is put into the SVG text before it is parsed. The replacement covers both places,
    // the strokes and the filled dot; name() has no alpha, so the icon is drawn opaque.
    QByteArray svg(kUnreadMailSvg);
    svg.replace("currentColor", m_color.name().toLatin1());
    QSvgRenderer renderer(svg);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(rect()));
}

// ---- banner

EmailVerificationBanner::EmailVerificationBanner(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_box(new TintedBox(kYellow, this))
{
    setObjectName(QStringLiteral("emailVerificationBanner"));
    // The height follows the layout's hint, which drops to nothing when the box is hidden.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_box);
    m_box->setObjectName(QStringLiteral("bannerBox"));
    auto* row = new QHBoxLayout(m_box);
    row->setContentsMargins(14, 12, 8, 12);
    row->setSpacing(12);
    row->addWidget(new UnreadMailIcon(22, kYellow, m_box), 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* title =
        StyledText::label(QStringLiteral("Verifica la tua email"), 14, 700, AppColors::text, m_box,
                          StyledText::Option::plain | StyledText::Option::wrap);
    title->setObjectName(QStringLiteral("bannerTitle"));
    column->addWidget(title);
    m_line = StyledText::label(QString(), 12, 400, AppColors::textSecondary, m_box,
                               StyledText::Option::plain | StyledText::Option::wrap);
    m_line->setObjectName(QStringLiteral("bannerLine"));
    column->addWidget(m_line);
    row->addLayout(column, 1);
    m_resendLink = textButton(QStringLiteral("Reinvia"), kYellow, 13, 700, m_box);
    m_resendLink->setObjectName(QStringLiteral("bannerResendLink"));
    connect(m_resendLink, &QPushButton::clicked, this,
            [this] { fireAndForget(resend(), "[AUTH]"); });
    row->addWidget(m_resendLink, 0, Qt::AlignVCenter);

    // The signal reports only later changes, so the current state is applied once by hand. The
    // banner is the connection's receiver, so Qt disconnects it when the banner is destroyed.
    auto auth = container.read(authProvider);
    connect(auth.get(), &AuthNotifier::stateChanged, this, &EmailVerificationBanner::onSession);
    refresh();
}

// Asks for the box's own hidden flag. isVisible() would also be false while the page around the
// banner is not on screen.
bool EmailVerificationBanner::isShowing() const
{
    return !m_box->isHidden();
}

// A widget gets a show event each time it reappears, for example on a page change; the flag limits
// the backend request to the first one.
void EmailVerificationBanner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_refreshStarted)
        return;
    m_refreshStarted = true;
    QPointer<EmailVerificationBanner> self = this;
    // Put off to the event loop so that the request, and any state change it causes, does not run
    // inside the show event.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        const AuthState& state = self->m_container.read(authProvider)->state();
        // Same condition as in refresh(): a hidden banner has no reason to ask the backend.
        if (!isVerified(state) && emailOf(state))
            fireAndForget(refreshCurrentUser(self->m_container), "[AUTH]");
    });
}

// The argument is ignored because refresh() reads the state from the notifier, which lets the
// constructor and resend() share it.
void EmailVerificationBanner::onSession(const AuthState&)
{
    refresh();
}

QCoro::Task<> EmailVerificationBanner::resend()
{
    if (m_busy)
        co_return;
    // Both pointers are taken before the await: afterwards the banner may be destroyed, and the
    // host could no longer be looked up from it.
    QPointer<EmailVerificationBanner> self = this;
    QPointer<OverlayHost> host = OverlayHost::of(this);
    m_busy = true;
    refresh();
    const ResendAnswer answer = co_await resendVerificationEmail(m_container);
    // Past this point members are touched, so a destroyed banner ends the coroutine here, without
    // a message.
    if (!self)
        co_return;
    m_busy = false;
    refresh();
    showSnackOn(host, resendMessage(answer), kVerificationSnackMs);
}

void EmailVerificationBanner::refresh()
{
    const AuthState& state = m_container.read(authProvider)->state();
    const std::optional<QString> email = emailOf(state);
    const bool shown = email && !isVerified(state);
    // Without an address the old text stays, which nobody sees because the box is hidden in that
    // case.
    if (email)
        m_line->setText(QStringLiteral("Abbiamo inviato un link a ") + *email +
                        QStringLiteral("."));
    m_resendLink->setEnabled(!m_busy);
    // The box hides rather than the banner, which its page shows: the banner then takes no
    // room, and hiding a widget without a parent yet would not do.
    m_box->setVisible(shown);
}

// ---- sheet

EmailVerificationSheetBody::EmailVerificationSheetBody(ProviderContainer& container,
                                                       QWidget* parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("emailVerificationSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 12, 24, 16);
    column->setSpacing(0);
    auto* handle = new QWidget(this);
    handle->setObjectName(QStringLiteral("dragHandle"));
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;")
                              .arg(AppColors::white(0.24).name(QColor::HexArgb)));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(new UnreadMailIcon(32, kYellow, this), 0, Qt::AlignHCenter);
    column->addSpacing(14);
    auto* title =
        StyledText::label(QStringLiteral("Verifica la tua email"), 18, 700, AppColors::text, this,
                          StyledText::Option::plain | StyledText::Option::wrap);
    title->setObjectName(QStringLiteral("sheetTitle"));
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    column->addSpacing(8);
    m_text = StyledText::label(QString(), 14, 400, AppColors::textSecondary, this,
                               StyledText::Option::plain | StyledText::Option::wrap);
    m_text->setObjectName(QStringLiteral("sheetText"));
    m_text->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_text);
    column->addSpacing(24);

    m_resendButton = new PrimaryButton(QStringLiteral("Reinvia email di verifica"), {}, this);
    m_resendButton->setObjectName(QStringLiteral("sheetResendButton"));
    m_resendButton->setFullWidth(true);
    column->addWidget(m_resendButton);
    column->addSpacing(8);
    m_checkButton =
        textButton(QStringLiteral("Ho già verificato"), AppColors::primary, 14, 600, this);
    m_checkButton->setObjectName(QStringLiteral("sheetCheckButton"));
    connect(m_checkButton, &QPushButton::clicked, this,
            [this] { fireAndForget(checkAgain(), "[AUTH]"); });
    column->addWidget(m_checkButton, 0, Qt::AlignHCenter);
    auto* dismiss = textButton(QStringLiteral("Chiudi"), AppColors::textSecondary, 14, 500, this);
    dismiss->setObjectName(QStringLiteral("sheetCloseButton"));
    connect(dismiss, &QPushButton::clicked, this, &EmailVerificationSheetBody::closeSheet);
    column->addWidget(dismiss, 0, Qt::AlignHCenter);

    auto auth = container.read(authProvider);
    // Remembers the state at opening, so that only a later change to verified closes the sheet. It
    // is set before the connection, as onSession compares against it.
    m_verified = isVerified(auth->state());
    connect(auth.get(), &AuthNotifier::stateChanged, this, &EmailVerificationSheetBody::onSession);
    // Back from the mail program: the link may have been opened meanwhile.
    auto lifecycle = container.read(appLifecycleProvider);
    connect(lifecycle.get(), &AppLifecycle::changed, this,
            [this](AppLifecycle::State previous, AppLifecycle::State current) {
                // Only the step into the resumed state counts; a repeated report of it would send
                // another request.
                if (current == AppLifecycle::State::resumed &&
                    previous != AppLifecycle::State::resumed)
                    fireAndForget(refreshCurrentUser(m_container), "[AUTH]");
            });
    refresh();
}

void EmailVerificationSheetBody::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_refreshStarted)
        return;
    // Set before the timer is started, so a second show event cannot queue another refresh. Unlike
    // the banner, the sheet asks the backend whatever the current state says.
    m_refreshStarted = true;
    QPointer<EmailVerificationSheetBody> self = this;
    QTimer::singleShot(0, this, [self] {
        if (self)
            fireAndForget(refreshCurrentUser(self->m_container), "[AUTH]");
    });
}

void EmailVerificationSheetBody::onSession(const AuthState& state)
{
    const bool verified = isVerified(state);
    // Closes on the step from unverified to verified only. With false before and true now the
    // sheet goes; with true before and true now, as after an unrelated session change, it stays.
    const bool turnedVerified = verified && !m_verified;
    m_verified = verified;
    refresh();
    if (turnedVerified)
        closeSheet();
}

// May be reached twice for one verification: the refresh in checkAgain can close the sheet through
// onSession, and checkAgain then calls this itself. The checks also cover a body that is in no
// sheet.
void EmailVerificationSheetBody::closeSheet()
{
    AppSheet* sheet = AppSheet::of(this);
    if (sheet && sheet->isVisible())
        sheet->close();
}

QCoro::Task<> EmailVerificationSheetBody::resend()
{
    // The flag is shared with checkAgain, so neither operation starts while the other is running.
    if (m_busy)
        co_return;
    QPointer<EmailVerificationSheetBody> self = this;
    QPointer<OverlayHost> host = OverlayHost::of(this);
    m_busy = true;
    refresh();
    const ResendAnswer answer = co_await resendVerificationEmail(m_container);
    if (!self)
        co_return;
    m_busy = false;
    refresh();
    // The message goes to the overlay host and not to the sheet, because the sheet may close right
    // below.
    showSnackOn(host, resendMessage(answer), kVerificationSnackMs);
    // The backend's word is enough to close, even if the local session does not yet show the
    // address as verified.
    if (answer == ResendAnswer::alreadyVerified)
        closeSheet();
}

QCoro::Task<> EmailVerificationSheetBody::checkAgain()
{
    if (m_busy)
        co_return;
    QPointer<EmailVerificationSheetBody> self = this;
    QPointer<OverlayHost> host = OverlayHost::of(this);
    m_busy = true;
    refresh();
    // The session's change signal may arrive during this wait and close the sheet, which is why
    // self is checked before the members are used again.
    co_await refreshCurrentUser(m_container);
    if (!self)
        co_return;
    m_busy = false;
    refresh();
    // The refresh returns no result, so the outcome is read from the notifier's state.
    if (isVerified(m_container.read(authProvider)->state())) {
        closeSheet();
        co_return;
    }
    // Also shown when the refresh came back without changing the state, since the two cases look
    // the same from here.
    showSnackOn(host,
                QStringLiteral("Email ancora non verificata. Clicca il link nella mail e riprova."),
                kStillUnverifiedSnackMs);
}

// Brings the text and both buttons in line with the session and the busy flag. It has to be called
// after each change of m_busy, as nothing else updates the buttons.
void EmailVerificationSheetBody::refresh()
{
    const std::optional<QString> email = emailOf(m_container.read(authProvider)->state());
    m_text->setText(email ? QStringLiteral("Conferma ") + *email +
                                QStringLiteral(" per accedere a community e messaggi. Apri il "
                                               "link che ti abbiamo inviato.")
                          : QStringLiteral("Conferma il tuo indirizzo email per accedere a "
                                           "community e messaggi."));
    m_resendButton->setLabel(m_busy ? QStringLiteral("Invio...")
                                    : QStringLiteral("Reinvia email di verifica"));
    QPointer<EmailVerificationSheetBody> self = this;
    // While busy the button gets an empty action, and the check at the start of resend() is a
    // second barrier. The action holds a guarded pointer, so a late click on a destroyed body does
    // nothing.
    m_resendButton->setAction(m_busy ? std::function<void()>() : [self] {
        if (self)
            fireAndForget(self->resend(), "[AUTH]");
    });
    m_checkButton->setEnabled(!m_busy);
}

QCoro::Task<> showEmailVerificationRequiredSheet(ProviderContainer& container, QWidget* context)
{
    SheetOptions options;
    options.isScrollControlled = true;
    // The await ends when the sheet does, so a caller can carry on afterwards. The body keeps a
    // reference to the container, which therefore has to outlive the sheet.
    co_await showAppBottomSheet(context, new EmailVerificationSheetBody(container),
                                AppColors::surface, options);
}
