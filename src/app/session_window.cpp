/*
 * Shows a sign-in form or the signed-in user, depending on the session state. User actions only
 * start a login or a logout on the notifier; the outcome comes back through its stateChanged
 * signal, and render then sets the texts, visibility and enabled states from that state. The one
 * thing the window remembers between renders is the take-over message, which the API client hands
 * out a single time.
 */
#include "app/session_window.h"

#include "platform/provider_container.h"
#include "providers/auth_notifier.h"
#include "providers/session_providers.h"
#include "services/api_client.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

SessionWindow::SessionWindow(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_auth(container.read(authProvider))
{
    setObjectName(QStringLiteral("sessionWindow"));
    setWindowTitle(QStringLiteral("Corvanta"));
    resize(1280, 720);
    // The sheet picks widgets by object name, so the names set here and on the error label must
    // match its selectors.
    setStyleSheet(QStringLiteral(
        "QWidget#sessionWindow { background: #0A0A0A; } QLabel { color: #F5F5F5; font-size: 15px; }"
        "QLabel#errorLabel { color: #EF4444; } QLineEdit { background: #161616; color: #F5F5F5;"
        " border: 1px solid #2A2A2A; border-radius: 8px; padding: 8px; min-width: 280px; }"
        "QPushButton { background: #FF5900; color: white; border: none; border-radius: 8px;"
        " padding: 10px 18px; font-weight: 600; } QPushButton:hover { background: #E04E00; }"
        "QPushButton:disabled { background: #5A2A10; color: #BBBBBB; }"));

    auto* title = new QLabel(QStringLiteral("<b style='font-size:28px'>Corvanta</b>"), this);
    m_status = new QLabel(this);
    // Plain text keeps Qt from reading markup into a username shown here, or into a message shown
    // in the error label below.
    m_status->setTextFormat(Qt::PlainText);
    m_status->setObjectName(QStringLiteral("statusLabel"));
    m_error = new QLabel(this);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setObjectName(QStringLiteral("errorLabel"));
    m_username = new QLineEdit(this);
    m_username->setObjectName(QStringLiteral("usernameField"));
    m_username->setPlaceholderText(QStringLiteral("Username"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setPlaceholderText(QStringLiteral("Password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_login = new QPushButton(QStringLiteral("Accedi"), this);
    m_login->setObjectName(QStringLiteral("loginButton"));
    m_logout = new QPushButton(QStringLiteral("Esci"), this);
    m_logout->setObjectName(QStringLiteral("logoutButton"));

    auto* form = new QFormLayout;
    form->addRow(m_username);
    form->addRow(m_password);
    auto* column = new QVBoxLayout;
    column->addWidget(title);
    column->addWidget(m_status);
    column->addLayout(form);
    column->addWidget(m_login);
    column->addWidget(m_logout);
    column->addWidget(m_error);
    column->addStretch();
    auto* outer = new QHBoxLayout(this);
    outer->addStretch();
    outer->addLayout(column);
    outer->addStretch();

    connect(m_login, &QPushButton::clicked, this, &SessionWindow::submit);
    connect(m_password, &QLineEdit::returnPressed, this, &SessionWindow::submit);
    connect(m_logout, &QPushButton::clicked, this,
            [this] { fireAndForget(m_auth->logout(), "[AUTH]"); });
    connect(m_auth.get(), &AuthNotifier::stateChanged, this, &SessionWindow::render);
    // The signal reports only later changes, so the current state is drawn once by hand, after all
    // the widgets exist.
    render(m_auth->state());
}

void SessionWindow::submit()
{
    // Spaces alone don't count as a username, but they do as a password, which is passed on
    // exactly as typed.
    if (m_username->text().trimmed().isEmpty() || m_password->text().isEmpty()) {
        m_error->setText(QStringLiteral("Inserisci username e password"));
        return;
    }
    // Cleared before the login starts, so that the renders it causes don't bring the old message
    // back.
    m_takeOverMessage.clear();
    fireAndForget(m_auth->login(m_username->text().trimmed(), m_password->text()), "[AUTH]");
}

namespace {
QString roleLabel(const QString& role)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("client"), QStringLiteral("cliente")},
        {QStringLiteral("trainer"), QStringLiteral("personal trainer")},
        {QStringLiteral("owner"), QStringLiteral("titolare")},
        {QStringLiteral("staff"), QStringLiteral("reception")},
        {QStringLiteral("nutritionist"), QStringLiteral("nutrizionista")},
    };
    // A role without a label is shown by its raw name: "owner" gives "titolare", while an unlisted
    // role comes back as it is.
    return labels.value(role, role);
}
} // namespace

void SessionWindow::render(const AuthState& state)
{
    const bool busy = state.status == AuthStatus::initial || state.status == AuthStatus::loading;
    const bool signedIn = state.isAuthenticated();
    QString status;
    // Busy is tested first, so the loading text wins over the others. The two-argument arg() fills
    // both places in one pass, so a "%2" inside a username is not replaced by the role.
    if (busy)
        status = QStringLiteral("Caricamento…");
    else if (signedIn)
        status = QStringLiteral("Accesso effettuato come %1 (%2)")
                     .arg(state.user->username, roleLabel(state.user->role));
    else if (state.status == AuthStatus::locked)
        status = QStringLiteral("Sessione bloccata");
    else
        status = QStringLiteral("Non hai effettuato l'accesso");
    m_status->setText(status);
    // The take-over message is taken once and stays until the user signs in again.
    auto api = m_container.read(apiClientProvider);
    // Moved out of the client into the member: the client's copy is emptied, while the member lets
    // later renders show the message again. While signed in, a pending message is left with the
    // client.
    if (auto message = api->pendingLogoutMessage(); message && !signedIn) {
        m_takeOverMessage = *message;
        api->setPendingLogoutMessage(std::nullopt);
    }
    if (signedIn)
        m_takeOverMessage.clear();
    // The state's own error comes before the take-over message; with neither, the label is
    // emptied, which also removes the hint set by submit.
    m_error->setText(state.error.value_or(m_takeOverMessage));
    m_username->setVisible(!signedIn);
    m_password->setVisible(!signedIn);
    m_login->setVisible(!signedIn);
    // Disabled during a running sign-in, so that a second click doesn't start another.
    m_login->setEnabled(!busy);
    m_logout->setVisible(signedIn);
    // Emptied only on success: after a failed attempt the password stays for correction, and after
    // a later logout the field is blank.
    if (signedIn)
        m_password->clear();
}
