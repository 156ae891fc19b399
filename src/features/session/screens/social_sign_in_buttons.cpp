/*
 * Draws the Google sign-in block and runs the sign-in behind it. A click goes through onTap, which
 * drops repeats, to the coroutine signInWithGoogle; that awaits the platform's tokens, then gives
 * the ID token to the session notifier. The notifier's state comes back through render, which
 * disables the button while the session is loading. The widget can be destroyed during either
 * wait, so after one the coroutine checks a QPointer before touching members. Two members tell the
 * phases apart: m_running counts sign-ins still waiting for tokens, m_handingOver marks the
 * hand-over.
 */
#include "features/session/screens/social_sign_in_buttons.h"

#include "core/net/user_error_text.h"
#include "core/platform/app_navigator.h"
#include "core/platform/google_oauth.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/google_sign_in_provider.h"
#include "features/session/providers/session_providers.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

const QColor kGoogleBlue = AppColors::googleBlue;
const QColor kGoogleLabel = AppColors::googleLabel;
const QColor kDividerGrey = AppColors::grey500;
constexpr int kButtonRadius = 14;
constexpr int kButtonHeight = 52;
constexpr int kGlyphGap = 10;
constexpr int kSocialSnackMs = 4000;

// A 1-pixel line at 8% white that takes the width it is given.
class DividerLine : public QWidget {
public:
    explicit DividerLine(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), AppColors::white(0.08));
    }
};

} // namespace

GoogleButton::GoogleButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("googleButton"));
    setText(QStringLiteral("Continua con Google"));
    setFont(AppTheme::font(15, 600));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kButtonHeight);
}

// Measures with the same fonts and gap as paintEvent, plus 48 pixels of side room. A 14-pixel "G"
// and a 150-pixel label give 14 + 10 + 150 + 48 = 222.
QSize GoogleButton::sizeHint() const
{
    const QFontMetrics glyph(AppTheme::font(18, 700));
    return {glyph.horizontalAdvance(QLatin1Char('G')) + kGlyphGap +
                fontMetrics().horizontalAdvance(text()) + 48,
            kButtonHeight};
}

QSize GoogleButton::minimumSizeHint() const
{
    return {120, kButtonHeight};
}

void GoogleButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isEnabled() ? 1.0 : 0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(isDown() ? AppColors::googlePressed : QColor(Qt::white));
    p.drawRoundedRect(QRectF(rect()), kButtonRadius, kButtonRadius);

    const QFont glyphFont = AppTheme::font(18, 700);
    const QFontMetrics glyphMetrics(glyphFont);
    const int glyphWidth = glyphMetrics.horizontalAdvance(QLatin1Char('G'));
    // The label gives way first when space is short, leaving at least 16 pixels at each side. With
    // a 14-pixel "G" in a width of 120, the label gets at most 120 - 14 - 10 - 32 = 64 and x
    // becomes 16; in a width of 300, a 150-pixel label fits whole and x is 63.
    const int labelWidth =
        qMin(fontMetrics().horizontalAdvance(text()), width() - glyphWidth - kGlyphGap - 32);
    int x = (width() - glyphWidth - kGlyphGap - labelWidth) / 2;
    p.setFont(glyphFont);
    p.setPen(kGoogleBlue);
    // drawText clips to its rectangle, so the extra pixel leaves slack for rounded text widths.
    p.drawText(QRect(x, 0, glyphWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("G"));
    x += glyphWidth + kGlyphGap;
    p.setFont(font());
    p.setPen(kGoogleLabel);
    p.drawText(QRect(x, 0, labelWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(text(), Qt::ElideRight, labelWidth));
}

SocialSignInButtons::SocialSignInButtons(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_google(new GoogleButton(this))
{
    setObjectName(QStringLiteral("socialSignInButtons"));
    auto* divider = new QHBoxLayout;
    divider->setSpacing(12);
    // Equal stretch on both lines keeps the word between them centred at any width.
    divider->addWidget(new DividerLine(this), 1, Qt::AlignVCenter);
    auto* word = new QLabel(QStringLiteral("oppure"), this);
    word->setObjectName(QStringLiteral("socialDividerText"));
    word->setFont(AppTheme::font(12));
    word->setStyleSheet(QStringLiteral("color: %1;").arg(kDividerGrey.name()));
    divider->addWidget(word);
    divider->addWidget(new DividerLine(this), 1, Qt::AlignVCenter);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addLayout(divider);
    column->addWidget(m_google);

    connect(m_google, &QAbstractButton::clicked, this, &SocialSignInButtons::onTap);
    auto auth = m_container.read(authProvider);
    connect(auth.get(), &AuthNotifier::stateChanged, this, &SocialSignInButtons::render);
    // The signal reports only later changes, so the state at construction has to be applied by
    // hand.
    render(auth->state());
}

void SocialSignInButtons::render(const AuthState& state)
{
    m_google->setEnabled(state.status != AuthStatus::loading);
}

void SocialSignInButtons::onTap()
{
    // m_handingOver blocks taps for the whole of loginWithGoogle, whatever status the session
    // reports meanwhile.
    if (m_handingOver || m_container.read(authProvider)->state().status == AuthStatus::loading)
        return;
    // The two clicks of a double click are one tap. A later tap, while the browser still waits,
    // starts the sign-in again: the user may have closed the page.
    if (m_running > 0 && m_lastTap.elapsed() < QApplication::doubleClickInterval())
        return;
    // elapsed() above is meaningful only once the timer has been started. Testing m_running first
    // ensures that, since a sign-in is counted only after this line has run.
    m_lastTap.start();
    fireAndForget(signInWithGoogle(), "[GoogleSignIn]");
}

QCoro::Task<> SocialSignInButtons::signInWithGoogle()
{
    // These locals live in the coroutine frame, so the services outlast the widget if it is
    // destroyed during a wait.
    QPointer<SocialSignInButtons> self = this;
    std::shared_ptr<GoogleSignIn> google = m_container.read(googleSignInProvider);
    std::shared_ptr<AuthNotifier> auth = m_container.read(authProvider);
    std::shared_ptr<AppNavigator> nav = m_container.read(appNavigatorProvider);
    std::optional<GoogleSignInTokens> tokens;
    std::optional<QString> failure;
    // A QCoro task runs at once up to its first suspension, so the count is already raised when
    // the second click of a double click reaches onTap.
    ++m_running;
    try {
        tokens = co_await google->signIn();
    } catch (const std::exception&) {
        // The text must be made inside the handler, where current_exception() still holds the
        // error. It is shown further down, after the count has been lowered.
        failure = kindMessage(std::current_exception(), "[AUTH]");
    }
    // Lowered before any of the returns below, so success, failure and a closed page each release
    // their tap.
    if (self)
        --m_running;
    if (failure) {
        if (self)
            nav->showSnack(QStringLiteral("Errore accesso Google: ") + *failure, kSocialSnackMs);
        co_return;
    }
    if (!tokens)
        co_return; // closed without choosing an account
    if (tokens->idToken.isEmpty()) {
        if (self)
            nav->showSnack(QStringLiteral("Google: ID token non disponibile"), kSocialSnackMs);
        co_return;
    }
    // Set after the empty-token checks, because only the path that reaches the end of the function
    // clears it again.
    if (self)
        m_handingOver = true;
    // Handed over even when the block has gone: the user did choose an account. The notifier
    // turns its own failures into the session's error text.
    try {
        co_await auth->loginWithGoogle(tokens->idToken);
    } catch (const std::exception&) {
        failure = kindMessage(std::current_exception(), "[AUTH]");
    }
    if (!self)
        co_return;
    // Cleared on success and failure alike, otherwise onTap would ignore later taps.
    m_handingOver = false;
    if (failure)
        nav->showSnack(QStringLiteral("Errore accesso Google: ") + *failure, kSocialSnackMs);
}
