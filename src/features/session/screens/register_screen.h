#pragma once

#include <QCoroTask>
#include <QDate>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;
class AuthNotifier;
class DateOfBirthTile;
class ConsentRow;
class LinkLabel;
class LoadingOverlay;
class PrimaryButton;
class ProviderContainer;
class RoleMark;
class RoleSelector;
class SocialSignInButtons;
struct AuthState;

// The page of "/register": role, user name, e-mail, password twice, date of birth, optional
// gym or invitation code, the two consents. The form is checked here; the session notifier
// sends it, and the router moves on when the session changes.
class RegisterScreen : public QWidget {
    Q_OBJECT
public:
    explicit RegisterScreen(ProviderContainer& container, QWidget* parent = nullptr);

    // Full years from a date of birth to today (less one before this year's birthday).
    static int ageInYears(const QDate& birth, const QDate& today);
    // The user name, trimmed and lower-cased: [a-z0-9_.]{3,30}, no dot at either end, no "..".
    static bool isValidUsername(const QString& username);
    static bool isValidEmail(const QString& email);

    std::optional<QDate> dateOfBirth() const { return m_dateOfBirth; }
    QString role() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    struct Problem {
        QString text;
        bool plain = false;
    };

    QWidget* buildForm();
    void addCredentialFields(QVBoxLayout* form, QWidget* column);
    void addCodeFields(QVBoxLayout* form, QWidget* column);
    QWidget* buildConsents(QWidget* parent);
    void addFooter(QVBoxLayout* form, QWidget* column);
    void render(const AuthState& state);
    void onSession(const AuthState& state);
    void onRoleChanged(const QString& role);
    void refreshRegisterButton();
    void submit();
    QCoro::Task<> submitForm();
    // The first failing check of validateRegistration.
    std::optional<Problem> formProblem() const;
    QCoro::Task<> pickDateOfBirth();
    void openLegalPage(const QString& page);
    void showMessage(const QString& text, bool isError, int ms = 4000);
    QDate today() const;

    ProviderContainer& m_container;
    std::shared_ptr<AuthNotifier> m_auth;
    LoadingOverlay* m_overlay = nullptr;
    RoleMark* m_icon = nullptr;
    RoleSelector* m_roles = nullptr;
    QLineEdit* m_username = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_confirm = nullptr;
    DateOfBirthTile* m_dateTile = nullptr;
    QLineEdit* m_gymCode = nullptr;
    QLabel* m_gymHint = nullptr;
    QLineEdit* m_invite = nullptr;
    QLabel* m_inviteCounter = nullptr;
    ConsentRow* m_terms = nullptr;
    ConsentRow* m_health = nullptr;
    PrimaryButton* m_register = nullptr;
    SocialSignInButtons* m_social = nullptr;
    std::optional<QDate> m_dateOfBirth;
    bool m_passwordObscured = true;
    bool m_submitting = false;
};
