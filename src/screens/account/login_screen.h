#pragma once

#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class ProviderContainer;
class AuthNotifier;
struct AuthState;

// The sign-in page: user name and password; the session notifier does the rest and the router
// moves on when the session changes.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(ProviderContainer& container, QWidget* parent = nullptr);

private:
    void render(const AuthState& state);
    void submit();

    ProviderContainer& m_container;
    std::shared_ptr<AuthNotifier> m_auth;
    QLabel* m_error;
    QLineEdit* m_username;
    QLineEdit* m_password;
    QPushButton* m_login;
    QString m_takeOverMessage;
};
