#pragma once

#include "core/models/auth_state.h"
#include "features/session/services/auth_service.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <exception>
#include <memory>

class ProviderContainer;
class ApiClient;
class StorageService;

enum class ErrorWording { signIn, registration };

// The answer to a resend of the verification e-mail.
enum class ResendAnswer { sent, alreadyVerified, error };

// Owns the session state: restores it at start, signs in and out, and resets the data
// providers of every role around a change of user.
class AuthNotifier : public QObject {
    Q_OBJECT
public:
    explicit AuthNotifier(ProviderContainer& container);

    const AuthState& state() const { return m_state; }

    QCoro::Task<> login(QString username, QString password);
    QCoro::Task<bool> registerAccount(RegistrationData data);
    QCoro::Task<bool> acceptTrainerInvite(QString code, QString email, QString password,
                                          QString username);
    QCoro::Task<> loginWithGoogle(QString idToken);
    QCoro::Task<> completeSocialSignup(std::optional<QString> gymCode, QString role,
                                       QString username);
    void cancelSocialSignup();
    // Leaves the lock for the sign-in page; the stored session and the lock stay for the next
    // start.
    void abandonBiometricUnlock();
    // The preference "biometric_enabled": the next start asks for the fingerprint or not.
    void enableBiometricUnlock();
    void disableBiometricUnlock();
    QCoro::Task<> loginWithOneTimeToken(QString token, bool verified = false);
    QCoro::Task<> logout();
    void updateUser(const User& user);

    // The new password, then the user (and the stored user) without the must-change flag;
    // failures reach the caller.
    QCoro::Task<> changePassword(QString newPassword);
    // The e-mail and its verification flag read again into the user; failures are ignored.
    QCoro::Task<> refreshCurrentUser();
    // "already_verified" marks the user as verified.
    QCoro::Task<ResendAnswer> resendVerificationEmail();

    // Resolves once the start-up restore has ended (tests and the splash wait on it).
    bool restoreFinished() const { return m_restoreFinished; }
    // When this session became signed in (a sign-in, a restore or an unlock), by the clock
    // seam; none while signed out.
    std::optional<QDateTime> signedInAt() const { return m_signedInAt; }

    // The user name of the session a 401 ended, for the sign-in page to offer again; none
    // after a sign-in or a sign-out.
    std::optional<QString> endedSessionUsername() const { return m_endedSessionUsername; }

    // The providers every sign-in and sign-out invalidates, in order.
    static QStringList providersToInvalidate();

    // The sign-in screens' messages for a failure.
    static QString parseError(const std::exception_ptr& error, ErrorWording wording);
    static QString parseSocialError(const std::exception_ptr& error);
    static QString parseSocialSignupError(const std::exception_ptr& error);

Q_SIGNALS:
    void stateChanged(const AuthState& state);

private:
    void setState(AuthState state);
    void startLoading();
    QCoro::Task<> restoreSession();
    void handleUnauthorized();
    QCoro::Task<> clearDiskCaches();
    void invalidateAllProviders();
    void resetBiometricIfAccountChanged(const std::optional<QString>& previousUsername,
                                        const User& user);
    QCoro::Task<std::optional<QString>> previousUsername();
    QCoro::Task<> signedIn(User user, std::optional<QString> previous, bool startPush);
    QCoro::Task<> startPush();
    void drainOfflineQueue();

    ProviderContainer& m_container;
    std::shared_ptr<AuthService> m_service;
    std::shared_ptr<ApiClient> m_api;
    std::shared_ptr<StorageService> m_storage;
    AuthState m_state;
    bool m_restoreFinished = false;
    std::optional<QDateTime> m_signedInAt;
    std::optional<QString> m_endedSessionUsername;
};
