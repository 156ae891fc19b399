#pragma once

#include "core/models/auth_state.h"
#include "core/models/user.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

class ApiClient;
class StorageService;
class HostedDbClient;

// The backend has not approved the new account yet.
class PendingApprovalException : public std::runtime_error {
public:
    explicit PendingApprovalException(QString role);
    QString role() const { return m_role; }
    QString toString() const;

private:
    QString m_role;
};

struct RegistrationData {
    QString username;
    QString password;
    QString role;
    QString dateOfBirth;
    bool healthDataConsent = false;
    std::optional<QString> email;
    std::optional<QString> gymCode;
};

// The backend requests of the sign-in flows and the writing of the credentials.
class AuthService {
public:
    AuthService(std::shared_ptr<ApiClient> api, std::shared_ptr<StorageService> storage,
                std::shared_ptr<HostedDbClient> hostedDb);

    static constexpr const char* kTermsVersion = "2026-05-04";

    QCoro::Task<User> login(QString username, QString password);
    QCoro::Task<User> registerAccount(RegistrationData data);
    QCoro::Task<User> acceptTrainerInvite(QString code, QString email, QString password,
                                          QString username);
    QCoro::Task<SocialSignInResult> loginWithGoogle(QString idToken);
    QCoro::Task<User> registerWithGoogle(std::optional<QString> gymCode, QString idToken,
                                         QString role, QString username);
    QCoro::Task<User> loginWithOneTimeToken(QString token);
    QCoro::Task<std::optional<User>> restoreSession();
    QCoro::Task<> logout();
    QCoro::Task<> saveUser(User user);

    // The signed-in user's own account.
    QCoro::Task<> changePassword(QString newPassword);
    // DELETE "/api/me": the body holds "password" only when one is given (accounts that sign in
    // with Google or Apple have none), an empty object otherwise.
    QCoro::Task<> eraseMyAccount(std::optional<QString> password = {});
    QCoro::Task<QJsonValue> fetchMe();              // GET "/api/auth/me"
    QCoro::Task<QJsonValue> resendVerification();   // POST "/api/auth/resend-verification"

    // Credential recovery: these work before anyone is signed in.
    QCoro::Task<> requestPasswordReset(QString email);
    QCoro::Task<> requestUsernameReminder(QString email);
    QCoro::Task<> requestStaffPasswordReset(QString username);

    // The body of the sign-in form: each value percent-encoded as a URI component.
    static QByteArray loginFormBody(const QString& username, const QString& password);

private:
    QCoro::Task<User> consumeLoginResponse(QJsonValue body);
    void authorizeRealtime(const User& user);

    std::shared_ptr<ApiClient> m_api;
    std::shared_ptr<StorageService> m_storage;
    std::shared_ptr<HostedDbClient> m_hostedDb;
};
