#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

class LoadingOverlay;
class PasswordField;
class PrimaryButton;
class ProviderContainer;
class QLabel;

// The forced password change: the router holds a signed-in user here while his account asks for
// a new password. The backend knows him from the session, so the old password is not asked.
class ChangePasswordScreen : public QWidget {
    Q_OBJECT
public:
    explicit ChangePasswordScreen(ProviderContainer& container, QWidget* parent = nullptr);

    bool isBusy() const { return m_busy; }
    // The error for the two texts as typed, or nothing when they may be sent.
    static std::optional<QString> validate(const QString& password, const QString& confirmation);

private:
    QWidget* buildForm();
    void submit();
    QCoro::Task<> send(QString password);
    void setBusy(bool busy);
    void setError(const QString& text);

    ProviderContainer& m_container;
    LoadingOverlay* m_overlay = nullptr;
    PasswordField* m_password = nullptr;
    PasswordField* m_confirmation = nullptr;
    QLabel* m_error = nullptr;
    PrimaryButton* m_button = nullptr;
    bool m_busy = false;
};
