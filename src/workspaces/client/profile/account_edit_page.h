#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

class PrimaryButton;
class ProviderContainer;
class QLineEdit;
class QToolButton;

inline const QString kAccountEditPagePath = QStringLiteral("/settings/account");

// "Modifica Account": name, e-mail and password of the client (the username only shown). A
// save validates, sends PUT "/api/client/profile", reads the client's data again and closes;
// leaving with changes asks first, by the back arrow and by the window's back alike.
class AccountEditPage : public QWidget {
    Q_OBJECT
public:
    explicit AccountEditPage(ProviderContainer& ref, QWidget* parent = nullptr);
    ~AccountEditPage() override;

    QLineEdit* usernameField() const { return m_username; }
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* emailField() const { return m_email; }
    QLineEdit* passwordField() const { return m_password; }
    QLineEdit* confirmField() const { return m_confirm; }
    QToolButton* passwordEye() const { return m_passwordEye; }
    PrimaryButton* saveButton() const { return m_save; }
    bool hasChanges() const { return m_hasChanges; }
    bool isSaving() const { return m_saving; }

    QCoro::Task<> save();
    // The back arrow and the window's back: closes at once without changes, else asks.
    void requestLeave();

Q_SIGNALS:
    // Only when the answer of the change check flips.
    void hasChangesChanged(bool hasChanges);
    void saveEnded(bool ok);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void checkChanges();
    void showError(const QString& message);
    void close();

    ProviderContainer& m_ref;
    QLineEdit* m_username = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_confirm = nullptr;
    QToolButton* m_passwordEye = nullptr;
    QToolButton* m_confirmEye = nullptr;
    PrimaryButton* m_save = nullptr;
    QString m_startUsername;
    QString m_startName;
    QString m_startEmail;
    bool m_hasChanges = false;
    bool m_saving = false;
    bool m_asking = false;
};

// Pushes the account page over the settings.
void openAccountEditPage(ProviderContainer& ref);
