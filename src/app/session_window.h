#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class ProviderContainer;
class AuthNotifier;
struct AuthState;

// A plain window over the session: sign in, see who is signed in, sign out. It stands in
// for the application shell until that exists.
class SessionWindow : public QWidget {
    Q_OBJECT
public:
    explicit SessionWindow(ProviderContainer& container, QWidget* parent = nullptr);

private:
    void render(const AuthState& state);
    void submit();

    ProviderContainer& m_container;
    std::shared_ptr<AuthNotifier> m_auth;
    QLabel* m_status;
    QLabel* m_error;
    QLineEdit* m_username;
    QLineEdit* m_password;
    QPushButton* m_login;
    QPushButton* m_logout;
    QString m_takeOverMessage;
};
