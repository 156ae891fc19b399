/*
 * Shows the locked page, runs the biometric check and moves on when the session changes. The first
 * showing and the unlock button both lead through startPrompt to the prompt coroutine, which
 * m_busy keeps to one run at a time. A failed check leaves an error text on the page, while a
 * passed one takes the same way out as the manual button. refresh copies the session state, m_busy
 * and m_error into the widgets, so a change to either field shows only after a call to it.
 */
#include "features/session/screens/biometric_unlock_screen.h"

#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "features/session/screens/biometric_prompt.h"
#include "kit/primary_button.h"
#include "kit/styled_text.h"

#include <QDebug>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QColor kUnlockGrey = AppColors::grey500;
constexpr int kUnlockColumnMaxWidth = 440;

// Plain text matters for the greeting, which carries a username: with automatic detection, a name
// with angle brackets could be rendered as markup.
QLabel* centredLabel(const QString& name, const QString& text, int size, int weight,
                     const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    label->setFont(AppTheme::font(size, weight));
    StyledText::setColour(label, color);
    return label;
}

} // namespace

// refresh comes last because it writes to the labels and both buttons, whose pointers hold no
// value until they are assigned here.
BiometricUnlockScreen::BiometricUnlockScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("BiometricUnlockScreen"));
    // A plain child widget doesn't fill its background by default; with this set, Qt fills it from
    // the palette's Window colour.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, AppColors::background);
    setPalette(pal);

    auto* outer = new QHBoxLayout(this);
    auto* body = new QWidget(this);
    // The column follows narrow windows and stops growing at 440 pixels, so in a window 1000 wide
    // it is still 440.
    body->setMaximumWidth(kUnlockColumnMaxWidth);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(0);
    outer->addWidget(body);
    column->addStretch();
    // Widgets created with the page as parent move to body when they are added, since column is
    // body's layout.
    column->addWidget(new FingerprintBadge(96, 56, this), 0, Qt::AlignHCenter);
    column->addSpacing(24);
    m_greeting = centredLabel(QStringLiteral("unlockGreeting"), {}, 20, 800, AppColors::text, this);
    column->addWidget(m_greeting);
    column->addSpacing(8);
    column->addWidget(centredLabel(QStringLiteral("unlockSubtitle"),
                                   QStringLiteral("Sblocca l'app per continuare"), 13, 400,
                                   AppColors::textSecondary, this));
    m_errorLabel = centredLabel(QStringLiteral("unlockError"), {}, 13, 400, AppColors::error, this);
    column->addSpacing(16);
    column->addWidget(m_errorLabel);
    column->addSpacing(24);
    QPointer<BiometricUnlockScreen> self = this;
    m_unlockButton = new PrimaryButton(
        QStringLiteral("Sblocca"),
        [self] {
            if (self)
                self->startPrompt();
        },
        this);
    m_unlockButton->setObjectName(QStringLiteral("unlockButton"));
    m_unlockButton->setFullWidth(true);
    column->addWidget(m_unlockButton);
    column->addSpacing(12);
    m_manualButton = new QPushButton(QStringLiteral("Accedi manualmente"), this);
    m_manualButton->setObjectName(QStringLiteral("manualSignInButton"));
    m_manualButton->setFlat(true);
    m_manualButton->setCursor(Qt::PointingHandCursor);
    m_manualButton->setFont(AppTheme::font(13, 500));
    // The disabled colour is written as #aarrggbb to keep its alpha, which name() without a format
    // would drop.
    m_manualButton->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; background: transparent; "
                       "padding: 8px 12px; } QPushButton:disabled { color: %2; }")
            .arg(kUnlockGrey.name(), AppColors::textHint.name(QColor::HexArgb)));
    connect(m_manualButton, &QPushButton::clicked, this, &BiometricUnlockScreen::signInManually);
    column->addWidget(m_manualButton, 0, Qt::AlignHCenter);
    column->addStretch();

    auto auth = container.read(authProvider);
    // With the page as receiver, the connection ends when the page is destroyed, even if the
    // notifier lives on.
    connect(auth.get(), &AuthNotifier::stateChanged, this, &BiometricUnlockScreen::onSession);
    refresh();
}

// m_prompted is never reset, so a page that is hidden and shown again waits for the button.
void BiometricUnlockScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_prompted)
        return;
    // After the first frame, so that the page is on screen behind the platform's prompt.
    QPointer<BiometricUnlockScreen> self = this;
    // The page can be shown twice before the timer fires, which queues two callbacks. The flag is
    // set inside the callback, so the second one finds it and stops.
    QTimer::singleShot(0, this, [self] {
        if (!self || self->m_prompted)
            return;
        self->m_prompted = true;
        self->startPrompt();
    });
}

// Lets plain callbacks start the coroutine without waiting for it.
void BiometricUnlockScreen::startPrompt()
{
    fireAndForget(prompt(), "[Biometric]");
}

// m_busy is set before the first suspension, so a tap while the check is open ends at the first
// test. The old error is cleared at the same point, so a retry starts with a clean page.
QCoro::Task<> BiometricUnlockScreen::prompt()
{
    if (m_busy)
        co_return;
    QPointer<BiometricUnlockScreen> self = this;
    m_busy = true;
    m_error.clear();
    refresh();
    const std::shared_ptr<BiometricCheck> check = m_container.read(biometricCheckProvider);
    // Stays false when authenticate throws, so an exception leads to the same text as a refused
    // check.
    bool passed = false;
    try {
        passed = co_await check->authenticate(biometric::kUnlockReason);
    } catch (const std::exception& e) {
        qDebug() << "[Biometric] unlock check failed:" << e.what();
    }
    // The page may have been destroyed during the check, so no member may be touched before this
    // test.
    if (!self)
        co_return;
    if (passed) {
        // The session notifier has no unlock of the stored session yet, and no reader passes
        // on this build: the manual sign-in follows instead of a spinner that never ends.
        qDebug() << "[Biometric] check passed; continuing with the manual sign-in";
        signInManually();
        co_return;
    }
    // Cleared before refresh, which would otherwise keep the button in its loading state.
    m_busy = false;
    m_error = kFailedText;
    refresh();
}

// Leaving the lock can emit stateChanged, and the handlers may navigate before the call returns.
// The guard is therefore taken first, and existence and visibility are tested afterwards.
void BiometricUnlockScreen::signInManually()
{
    QPointer<BiometricUnlockScreen> self = this;
    abandonBiometricUnlock(m_container);
    if (self && isVisible())
        goIfElsewhere(QStringLiteral("/login"));
}

// A state other than these two moves nowhere and only updates the widgets.
void BiometricUnlockScreen::onSession(const AuthState& state)
{
    if (state.status == AuthStatus::authenticated)
        goIfElsewhere(QStringLiteral("/loading"));
    else if (state.status == AuthStatus::unauthenticated)
        goIfElsewhere(QStringLiteral("/login"));
    refresh();
}

void BiometricUnlockScreen::goIfElsewhere(const QString& location)
{
    // The router's redirect usually moves first on the same change; going again would build
    // the page a second time.
    auto nav = m_container.read(appNavigatorProvider);
    // If the router is already at /login when the manual sign-in asks for it, the two locations
    // match and go isn't called.
    if (nav->location() != location)
        nav->go(location);
}

void BiometricUnlockScreen::refresh()
{
    const AuthState& state = m_container.read(authProvider)->state();
    const bool loading = state.status == AuthStatus::loading;
    m_greeting->setText(state.user ? QStringLiteral("Bentornato, ") + state.user->username
                                   : QStringLiteral("Bentornato"));
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    // The two buttons differ on purpose: during a check only the unlock button shows loading, and
    // the manual way out stays enabled. A loading session disables that one too.
    m_unlockButton->setLoading(m_busy || loading);
    m_manualButton->setEnabled(!loading);
}
