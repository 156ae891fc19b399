#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

class ProviderContainer;
class PrimaryButton;
class QLabel;
class QPushButton;
struct AuthState;

// The page of "/unlock": a stored session behind the biometric check. It runs the check once by
// itself after its first frame; "Sblocca" runs it again, "Accedi manualmente" leaves the lock.
class BiometricUnlockScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kFailedText =
        QStringLiteral("Sblocco fallito. Riprova o accedi manualmente.");

    explicit BiometricUnlockScreen(ProviderContainer& container, QWidget* parent = nullptr);

    bool isBusy() const { return m_busy; }
    QString errorText() const { return m_error; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void startPrompt();
    QCoro::Task<> prompt();
    void signInManually();
    void onSession(const AuthState& state);
    void goIfElsewhere(const QString& location);
    void refresh();

    ProviderContainer& m_container;
    bool m_busy = false;
    bool m_prompted = false;
    QString m_error;
    QLabel* m_greeting;
    QLabel* m_errorLabel;
    PrimaryButton* m_unlockButton;
    QPushButton* m_manualButton;
};
