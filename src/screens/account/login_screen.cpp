/*
 * Builds the sign-in form and keeps it in step with the session notifier. submit() checks the
 * fields and starts the login without waiting for it; the outcome comes back through stateChanged,
 * which render() turns into the error text and the button state. Both methods write the error
 * label, so the hint about empty fields lasts until the next state change.
 */
#include "screens/account/login_screen.h"

#include "config/theme.h"
#include "platform/provider_container.h"
#include "providers/auth_notifier.h"
#include "providers/session_providers.h"
#include "services/api_client.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

LoginScreen::LoginScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_auth(container.read(authProvider))
{
    setObjectName(QStringLiteral("LoginScreen"));
    auto* title = new QLabel(QStringLiteral("Bentornato"), this);
    title->setFont(AppTheme::font(TextStyle::headlineMedium));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::text.name()));
    m_error = new QLabel(this);
    // Error texts come from outside this page; plain text keeps QLabel from reading markup in
    // them.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setObjectName(QStringLiteral("errorLabel"));
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::error.name()));
    m_username = new QLineEdit(this);
    m_username->setObjectName(QStringLiteral("usernameField"));
    m_username->setPlaceholderText(QStringLiteral("Username"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setPlaceholderText(QStringLiteral("Password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_login = new QPushButton(QStringLiteral("Accedi"), this);
    m_login->setObjectName(QStringLiteral("loginButton"));
    m_login->setCursor(Qt::PointingHandCursor);

    auto* column = new QVBoxLayout;
    column->setSpacing(12);
    column->addStretch();
    column->addWidget(title);
    column->addWidget(m_username);
    column->addWidget(m_password);
    column->addWidget(m_login);
    column->addWidget(m_error);
    column->addStretch();
    auto* holder = new QWidget(this);
    holder->setFixedWidth(360);
    holder->setLayout(column);
    auto* outer = new QHBoxLayout(this);
    outer->addStretch();
    outer->addWidget(holder);
    outer->addStretch();

    connect(m_login, &QPushButton::clicked, this, &LoginScreen::submit);
    connect(m_password, &QLineEdit::returnPressed, this, &LoginScreen::submit);
    connect(m_auth.get(), &AuthNotifier::stateChanged, this, &LoginScreen::render);
    // The signal reports later changes only, so the present state is drawn by hand, after the
    // widgets it touches exist.
    render(m_auth->state());
}

void LoginScreen::submit()
{
    // Return in the password field gets here even while the button is disabled, so a running login
    // has to be ruled out here too.
    if (m_auth->state().status == AuthStatus::loading)
        return;
    // The user name is trimmed but the password is not, as spaces may belong to it: three spaces
    // are refused as a name and accepted as a password.
    if (m_username->text().trimmed().isEmpty() || m_password->text().isEmpty()) {
        m_error->setText(QStringLiteral("Inserisci username e password"));
        return;
    }
    // Cleared before the login starts; otherwise the next render without an error would bring the
    // old message back.
    m_takeOverMessage.clear();
    fireAndForget(m_auth->login(m_username->text().trimmed(), m_password->text()), "[AUTH]");
}

void LoginScreen::render(const AuthState& state)
{
    const bool busy = state.status == AuthStatus::initial || state.status == AuthStatus::loading;
    // The take-over message is taken once and stays until the user signs in again.
    auto api = m_container.read(apiClientProvider);
    if (auto message = api->pendingLogoutMessage(); message && !state.isAuthenticated()) {
        m_takeOverMessage = *message;
        api->setPendingLogoutMessage(std::nullopt);
    }
    // A login error wins over the take-over message; with neither, the label is emptied.
    m_error->setText(state.error.value_or(m_takeOverMessage));
    m_login->setEnabled(!busy);
    // After a failure the password must be typed again, while the user name stays.
    if (state.error)
        m_password->clear();
}
