#pragma once

#include "core/models/auth_state.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QStackedWidget;
class AuthNotifier;
class LoadingOverlay;
class PrimaryButton;
class ProviderContainer;
class RoleSelector;

// The read-only e-mail of the pending sign-up: an envelope, the address (elided) and a padlock.
class SignupEmailRow : public QWidget {
    Q_OBJECT
public:
    explicit SignupEmailRow(QWidget* parent = nullptr);
    void setEmail(const QString& email);
    QString email() const { return m_email; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_email;
};

// The page of "/social-signup": after a Google sign-in that has no account yet, the user picks
// a role and a user name (prefilled with the backend's suggestion) and may give a gym code.
// It lives only while the session holds a pending sign-up; without one it leaves for "/login".
class SocialSignupScreen : public QWidget {
    Q_OBJECT
public:
    explicit SocialSignupScreen(ProviderContainer& container, QWidget* parent = nullptr);

    // The rules of this page on the text trimmed and lower-cased: the first one's message that
    // fails, or nothing.
    static std::optional<QString> validateUsername(const QString& text);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* buildForm();
    void render(const AuthState& state);
    void onSession(const AuthState& state);
    void submit();
    QCoro::Task<> submitForm();
    void cancel();

    ProviderContainer& m_container;
    std::shared_ptr<AuthNotifier> m_auth;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_empty = nullptr;
    LoadingOverlay* m_overlay = nullptr;
    QLabel* m_providerLine = nullptr;
    RoleSelector* m_roles = nullptr;
    SignupEmailRow* m_emailRow = nullptr;
    QLineEdit* m_username = nullptr;
    QLineEdit* m_gymCode = nullptr;
    PrimaryButton* m_create = nullptr;
    AuthState m_previous;
    bool m_prefilled = false;
    bool m_leaving = false;
    bool m_submitting = false;
};
