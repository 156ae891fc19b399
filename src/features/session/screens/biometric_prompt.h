#pragma once

#include "core/platform/provider_decl.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

// The biometric check itself. BiometricService only answers whether a reader exists; this asks
// the user to pass it. The desktop build has no reader, so its check fails at once.
class BiometricCheck {
public:
    virtual ~BiometricCheck() = default;
    // Shows the platform's prompt with reason; true when the user passed it. A platform failure
    // answers false.
    virtual QCoro::Task<bool> authenticate(QString reason);
};

extern const Provider<BiometricCheck> biometricCheckProvider;

namespace biometric {
inline const QString kUnlockReason = QStringLiteral("Sblocca l'app con la tua impronta o Face ID");
inline const QString kEnrollReason =
    QStringLiteral("Conferma la tua identità per attivare lo sblocco biometrico");
} // namespace biometric

// The primary-tinted circle with the fingerprint, on the unlock screen and the enrolment dialog.
class FingerprintBadge : public QWidget {
    Q_OBJECT
public:
    FingerprintBadge(int diameter, int iconSize, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_iconSize;
};

// The enrolment dialog's content: "Attiva" closes its sheet with true, "Non ora" with false.
class BiometricEnrollDialog : public QWidget {
    Q_OBJECT
public:
    explicit BiometricEnrollDialog(QWidget* parent = nullptr);
};

// Offers a client the biometric lock once, on his way from the splash to his home. Without a
// reader (the desktop) it only records that the offer was made. context is the calling page:
// when it is absent or no longer shown, nothing is shown or stored.
QCoro::Task<> maybeShowBiometricEnrollPrompt(ProviderContainer& container,
                                             QWidget* context = nullptr);

// Leaves the lock for the manual sign-in: the session becomes signed out, the stored session
// stays for the next start.
void abandonBiometricUnlock(ProviderContainer& container);
