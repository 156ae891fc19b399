#pragma once

#include "core/models/auth_state.h"

#include <QCoroTask>
#include <QByteArrayView>
#include <QImage>
#include <QWidget>

#include <memory>

class AuthNotifier;
class LoadingOverlay;
class PasswordField;
class PrimaryButton;
class ProviderContainer;
class QLabel;
class QLineEdit;
class QPixmap;
class QPushButton;
class QVBoxLayout;

// The sign-in page: user name and password through the session notifier, the social sign-in
// block, credential recovery and the way to the registration. It never navigates after a
// sign-in attempt: the router's redirect moves it when the session changes.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(ProviderContainer& container, QWidget* parent = nullptr);

    // Whether the start-up probe has answered, and with a shortcut to show.
    bool isBiometricProbeDone() const { return m_biometricProbeDone; }
    bool isBiometricShortcutShown() const { return m_biometricShortcutShown; }

Q_SIGNALS:
    // The fingerprint shortcut was tapped while no sign-in ran.
    void biometricUnlockRequested();

private:
    QWidget* buildForm(QWidget* parent);
    QWidget* buildLinks(QWidget* parent);
    void submit();
    QCoro::Task<> signIn(QString username, QString password);
    void onSessionChanged(const AuthState& state);
    void render(const AuthState& state);
    void scheduleTakeOverMessage();
    QCoro::Task<> probeBiometricShortcut();
    void onBiometricShortcutTap();
    QPushButton* biometricShortcut();
    void showForgotCredentials();
    void snack(const QString& text, bool isError);

    ProviderContainer& m_container;
    std::shared_ptr<AuthNotifier> m_auth;
    LoadingOverlay* m_overlay = nullptr;
    QLineEdit* m_username = nullptr;
    PasswordField* m_password = nullptr;
    PrimaryButton* m_login = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_social = nullptr;
    QPushButton* m_biometric = nullptr; // built on first need
    QVBoxLayout* m_biometricSlot = nullptr;
    AuthStatus m_previousStatus;
    bool m_signingIn = false;
    bool m_takeOverScheduled = false;
    bool m_biometricProbeDone = false;
    bool m_biometricShortcutShown = false;
};

// The sign-in page's logo, 80 px high, at a device-pixel ratio: the stored raster at 1 x and
// 2 x, else drawn from the SVG. renderLoginLogo always draws it from the SVG.
QPixmap loginLogoPixmap(qreal dpr);
QPixmap renderLoginLogo(qreal dpr);
// A stored raster: "CVARGB32", its width and height (32-bit little-endian), then its rows of
// QImage::Format_ARGB32 pixels (32-bit little-endian); a null image when the bytes are not
// one. Read without an image decoder: a process's first decode loads every image-format
// plugin, each asked whether it reads the format.
QImage readLogoRaster(QByteArrayView bytes);
// The stored raster at 1 or 2 x; null when missing or unreadable.
QImage storedLoginLogo(int ratio);
