/*
 * Finishes an account begun with a social provider by asking for role, user name and an optional
 * gym code. The session state drives the page: render shows the form while pendingSocialSignup is
 * set, and otherwise a blank page that soon goes to "/login". Input runs from submit to
 * submitForm, which checks the name and awaits the notifier; the outcome returns as a state change
 * through onSession, which also shows new errors. m_leaving is shared by render and cancel so that
 * only one of them navigates, and m_submitting keeps a second request from starting.
 */
#include "features/session/screens/social_signup_screen.h"

#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "features/session/screens/account_form_kit.h"
#include "kit/loading_overlay.h"
#include "kit/primary_button.h"
#include "kit/styled_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kSignupSnackMs = 4000;
constexpr int kEmailRowHeight = 52;

// Anything other than exactly "apple", an empty string included, is shown as Google.
QString providerLabel(const QString& provider)
{
    if (provider == QLatin1String("apple"))
        return QStringLiteral("Apple");
    return QStringLiteral("Google");
}

} // namespace

SignupEmailRow::SignupEmailRow(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("emailRow"));
    setFixedHeight(kEmailRowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(AppTheme::font(TextStyle::bodyLarge));
}

// The address is painted by hand, so it must be repainted here and also given to screen readers as
// the accessible name.
void SignupEmailRow::setEmail(const QString& email)
{
    m_email = email;
    setAccessibleName(email);
    update();
}

QSize SignupEmailRow::sizeHint() const
{
    return {240, kEmailRowHeight};
}

void SignupEmailRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::white(0.04));
    p.drawRoundedRect(QRectF(rect()), AppTheme::fieldRadius, AppTheme::fieldRadius);
    const int glyph = 20;
    const int y = (height() - glyph) / 2;
    const qreal dpr = devicePixelRatioF();
    p.drawPixmap(16, y,
                 signupGlyphPixmap(SignupGlyph::envelope, glyph, AppColors::textSecondary, dpr));
    p.drawPixmap(width() - 16 - glyph, y,
                 signupGlyphPixmap(SignupGlyph::padlock, glyph, AppColors::textHint, dpr));
    // The text is inset by 16 + 20 + 12 = 48 pixels on both sides, clearing the envelope and the
    // padlock. A row 240 wide leaves 144 for the address, and a longer one is elided.
    const QRect text = rect().adjusted(16 + glyph + 12, 0, -(16 + glyph + 12), 0);
    p.setPen(AppColors::textSecondary);
    p.setFont(font());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(m_email, Qt::ElideRight, text.width()));
}

// m_previous starts as the current state, so an error already present when the page opens is not
// announced as new. It is read through m_auth, which therefore has to be declared before it. The
// form must be built before render is called, because render writes to its widgets.
SocialSignupScreen::SocialSignupScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_auth(container.read(authProvider))
    , m_previous(m_auth->state())
{
    setObjectName(QStringLiteral("SocialSignupScreen"));

    m_stack = new QStackedWidget(this);
    m_empty = new QWidget(m_stack);
    m_empty->setObjectName(QStringLiteral("socialSignupEmpty"));
    m_stack->addWidget(m_empty);
    m_overlay = new LoadingOverlay(buildForm(), false, m_stack);
    m_stack->addWidget(m_overlay);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_stack);

    connect(m_auth.get(), &AuthNotifier::stateChanged, this, &SocialSignupScreen::onSession);
    render(m_auth->state());
    // Deferred to the event loop, since the page is not yet on screen inside its constructor. The
    // field is the timer's context, so the call is dropped if the field is destroyed first.
    if (m_auth->state().pendingSocialSignup)
        QTimer::singleShot(0, m_username, [field = m_username] { field->setFocus(); });
}

// Creates the widgets that render and submitForm later use through members. The bar with the back
// button stays outside the scroll area, so it remains in view while the form scrolls.
QWidget* SocialSignupScreen::buildForm()
{
    auto* page = new QWidget;
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 8, 8);
    auto* back = new QPushButton(page);
    back->setObjectName(QStringLiteral("backButton"));
    back->setFlat(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setIcon(QIcon(signupGlyphPixmap(SignupGlyph::arrowBack, 24, AppColors::text, 2.0)));
    back->setIconSize(QSize(24, 24));
    back->setFixedSize(44, 44);
    back->setAccessibleName(QStringLiteral("Indietro"));
    // HexArgb keeps the alpha channel; plain name() would turn the faint white into an opaque one.
    // The radius of 22 is half the button's 44, which makes the pressed background a circle.
    back->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none;"
                                       " padding: 0; border-radius: 22px; }"
                                       "QPushButton:pressed { background: %1; }")
                            .arg(AppColors::white(0.08).name(QColor::HexArgb)));
    connect(back, &QPushButton::clicked, this, &SocialSignupScreen::cancel);
    bar->addWidget(back);
    bar->addStretch();
    pageColumn->addLayout(bar);

    auto* column = new QWidget;
    auto* form = new QVBoxLayout(column);
    form->setContentsMargins(0, 8, 0, 32);
    form->setSpacing(14);
    form->addWidget(new SignupGlyphIcon(SignupGlyph::personAdd, 56, AppColors::primary, column), 0,
                    Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("Completa la registrazione"), column);
    title->setObjectName(QStringLiteral("socialSignupTitle"));
    title->setFont(AppTheme::font(TextStyle::headlineMedium));
    title->setAlignment(Qt::AlignHCenter);
    StyledText::setTextColour(title, AppColors::text);
    form->addWidget(title);
    m_providerLine = new QLabel(column);
    m_providerLine->setObjectName(QStringLiteral("providerLine"));
    m_providerLine->setWordWrap(true);
    m_providerLine->setAlignment(Qt::AlignHCenter);
    m_providerLine->setFont(AppTheme::font(14));
    StyledText::setTextColour(m_providerLine, AppColors::textSecondary);
    form->addWidget(m_providerLine);
    form->addSpacing(10);
    m_roles = new RoleSelector(column);
    form->addWidget(m_roles);
    form->addSpacing(10);
    m_emailRow = new SignupEmailRow(column);
    form->addWidget(m_emailRow);
    m_username =
        makeThemedField(QStringLiteral("usernameField"), QStringLiteral("Username"), column);
    m_gymCode = makeThemedField(QStringLiteral("gymCodeField"),
                                 QStringLiteral("Codice Palestra (opzionale)"), column);
    form->addWidget(m_username);
    form->addWidget(m_gymCode);
    // Enter moves from the user name to the gym code, and from there submits. That path and the
    // button both end in submit, so its guard covers them equally.
    connect(m_username, &QLineEdit::returnPressed, this, [this] { m_gymCode->setFocus(); });
    connect(m_gymCode, &QLineEdit::returnPressed, this, &SocialSignupScreen::submit);

    m_create = new PrimaryButton(
        QStringLiteral("Crea account"), [this] { submit(); }, column);
    m_create->setObjectName(QStringLiteral("createAccountButton"));
    m_create->setFullWidth(true);
    form->addSpacing(6);
    form->addWidget(m_create);
    auto* cancelButton = new QPushButton(QStringLiteral("Annulla"), column);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setFlat(true);
    cancelButton->setCursor(Qt::PointingHandCursor);
    cancelButton->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent;"
                       " border: none; font-weight: 600; padding: 8px 12px; }")
            .arg(AppColors::textSecondary.name(QColor::HexArgb)));
    connect(cancelButton, &QPushButton::clicked, this, &SocialSignupScreen::cancel);
    form->addWidget(cancelButton, 0, Qt::AlignHCenter);

    QScrollArea* scroll = makeCenteredScroll(column, accountColumn(CenteredScrollOptions::Vertical::top));
    pageColumn->addWidget(scroll, 1);
    return page;
}

// Runs for the initial state and after each change, so it must bear repetition without disturbing
// what the user has typed or queuing a second departure.
void SocialSignupScreen::render(const AuthState& state)
{
    const std::optional<SocialSignupRequired>& pending = state.pendingSocialSignup;
    if (!pending) {
        m_stack->setCurrentWidget(m_empty);
        // Reached without a pending sign-up: an empty page for one frame, then the sign-in page.
        // A completed sign-up is not sent back: the redirect takes it to "/loading".
        if (!m_leaving && state.status != AuthStatus::authenticated) {
            // Holds off further state changes until the timer fires, so at most one departure is
            // queued.
            m_leaving = true;
            // The weak pointer keeps the pending timer from extending the navigator's life; with
            // this page as context, the timer dies with the page.
            std::weak_ptr<AppNavigator> nav = m_container.read(appNavigatorProvider);
            QTimer::singleShot(0, this, [this, nav] {
                m_leaving = false;
                // The state is read afresh because it may have changed since the timer was set. If
                // a sign-up became pending or the session was authenticated meanwhile, the page
                // stays put.
                const AuthState& now = m_auth->state();
                auto n = nav.lock();
                if (n && !now.pendingSocialSignup && now.status != AuthStatus::authenticated)
                    n->go(QStringLiteral("/login"));
            });
        }
        return;
    }
    m_stack->setCurrentWidget(m_overlay);
    // The suggestion is filled in once. Loading and error changes render the form again and would
    // otherwise overwrite the user's own name.
    if (!m_prefilled) {
        m_prefilled = true;
        m_username->setText(pending->suggestedUsername);
    }
    // The label shows this as rich text. Only the fixed strings of providerLabel are inserted,
    // never the provider value itself.
    m_providerLine->setText(QStringLiteral("Accesso effettuato con <b>%1</b>. Scegli uno username "
                                           "per continuare.")
                                .arg(providerLabel(pending->provider)));
    // A missing address and an empty one are treated alike: the row is hidden.
    const QString email = pending->email.value_or(QString());
    m_emailRow->setEmail(email);
    m_emailRow->setVisible(!email.isEmpty());
    const bool loading = state.status == AuthStatus::loading;
    m_overlay->setLoading(loading);
    // m_submitting keeps the button busy when a state other than loading arrives while the request
    // is still running.
    m_create->setLoading(loading || m_submitting);
}

void SocialSignupScreen::onSession(const AuthState& state)
{
    // The old state is kept aside for comparing errors, so a snack bar appears only when the error
    // text changes. Going from "A" to "A" shows nothing, while "A", then no error, then "A" shows
    // it twice.
    const AuthState previous = m_previous;
    m_previous = state;
    render(state);
    // Signing in leaves through the router's redirect to "/loading".
    if (state.error && state.error != previous.error)
        m_container.read(appNavigatorProvider)->showSnack(*state.error, kSignupSnackMs, true);
}

// Returns the first problem found, or nullopt for an acceptable name. Lengths are tested before
// characters, so "M!" is reported as too short rather than for its exclamation mark.
std::optional<QString> SocialSignupScreen::validateUsername(const QString& text)
{
    static const QRegularExpression allowed(QStringLiteral("^[a-z0-9._]+$"));
    // Normalised before checking, so capitals and outer spaces are no error: " Mario.Rossi "
    // becomes "mario.rossi", 11 characters, and passes. The inner space of "mario rossi" fails the
    // pattern.
    const QString username = text.trimmed().toLower();
    if (username.size() < 3)
        return QStringLiteral("Username: minimo 3 caratteri");
    if (username.size() > 30)
        return QStringLiteral("Username: massimo 30 caratteri");
    if (!allowed.match(username).hasMatch())
        return QStringLiteral("Username: solo lettere minuscole, numeri, punti e underscore");
    return std::nullopt;
}

void SocialSignupScreen::submit()
{
    // One request per submission: taps and Enter presses while it runs are dropped.
    if (m_submitting || m_auth->state().status == AuthStatus::loading)
        return;
    // The task runs at once up to its first suspension, so m_submitting is set before this call
    // returns and the next tap already meets the guard.
    fireAndForget(submitForm(), "[SocialSignup]");
}

QCoro::Task<> SocialSignupScreen::submitForm()
{
    QPointer<SocialSignupScreen> self = this;
    // The same normalising as in validateUsername, which returns only a problem and not the
    // cleaned name. What is sent is therefore exactly what was checked.
    const QString username = m_username->text().trimmed().toLower();
    if (const std::optional<QString> problem = validateUsername(username)) {
        m_container.read(appNavigatorProvider)->showSnack(*problem, kSignupSnackMs, true);
        co_return;
    }
    const QString gym = m_gymCode->text().trimmed();
    // A blank code is passed as no value, not as an empty string.
    const std::optional<QString> gymCode =
        gym.isEmpty() ? std::nullopt : std::optional<QString>(gym);
    const QString role = m_roles->role();
    // Holds the notifier for the length of the request, even if the page and its m_auth are
    // destroyed meanwhile.
    std::shared_ptr<AuthNotifier> auth = m_auth;
    // Set only after validation, so a rejected name leaves the form ready for another try.
    m_submitting = true;
    m_create->setLoading(true);
    try {
        co_await auth->completeSocialSignup(gymCode, role, username);
    } catch (const std::exception& e) {
        // Only logged here; onSession shows whatever error text the session state carries.
        qDebug() << "[SocialSignup] submission failed:" << e.what();
    }
    // Leaving the page during the request destroys its widgets, so nothing below may run then.
    if (!self)
        co_return;
    m_submitting = false;
    // A state that arrived while m_submitting was true left the button busy, and no further change
    // need follow to correct it. The button is therefore set again from the session's status
    // alone.
    m_create->setLoading(m_auth->state().status == AuthStatus::loading);
}

// Serves both the back button and "Annulla". The flag has to be set before the notifier is called:
// if that call clears the pending sign-up and signals it, render runs inside it and would queue
// its own departure.
void SocialSignupScreen::cancel()
{
    m_leaving = true; // this page goes to "/login" itself, not a frame later
    m_auth->cancelSocialSignup();
    m_container.read(appNavigatorProvider)->go(QStringLiteral("/login"));
}

// The blank page is a bare widget that paints nothing, so this fill is all that shows while no
// sign-up is pending.
void SocialSignupScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), AppColors::background);
}
