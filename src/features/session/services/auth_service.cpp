/*
 * Runs the sign-in flows against the backend and keeps the stored session in step with them.
 * Password, invitation, Google and one-time-token sign-ins end in consumeLoginResponse, which
 * parses the answer, stores the token and the user, and passes the realtime token to the hosted
 * database client; a registration gets there through a login of its own. restoreSession reads
 * those two stored items back, and logout wipes them. The account and recovery calls are single
 * requests that leave the stored session alone.
 */
#include "features/session/services/auth_service.h"

#include "core/models/model_error.h"
#include "core/net/api_client.h"
#include "core/net/storage_service.h"
#include "core/platform/hosted_db.h"
#include "core/utils/ordered_json.h"

#include <QDebug>
#include <QJsonObject>
#include <QUrl>

PendingApprovalException::PendingApprovalException(QString role)
    : std::runtime_error("PendingApprovalException(role: " + role.toStdString() + ")")
    , m_role(std::move(role))
{
}

QString PendingApprovalException::toString() const
{
    return QStringLiteral("PendingApprovalException(role: %1)").arg(m_role);
}

AuthService::AuthService(std::shared_ptr<ApiClient> api, std::shared_ptr<StorageService> storage,
                         std::shared_ptr<HostedDbClient> hostedDb)
    : m_api(std::move(api))
    , m_storage(std::move(storage))
    , m_hostedDb(std::move(hostedDb))
{
}

// Both values are encoded because a raw "&" or "=" would split the form and a raw "+" would be
// read as a space. The password "p&q+1" goes out as "password=p%26q%2B1".
QByteArray AuthService::loginFormBody(const QString& username, const QString& password)
{
    // The characters a URI component leaves as they are.
    const QByteArray keep = "!~*'()";
    return "username=" + QUrl::toPercentEncoding(username, keep) +
           "&password=" + QUrl::toPercentEncoding(password, keep);
}

namespace {
// QJsonValue::toObject() gives an empty object for an array, a string or null, so the type is
// checked first; otherwise a malformed answer would look like a map with no fields.
QJsonObject asMap(const QJsonValue& body)
{
    if (!body.isObject())
        throw ModelError("sign-in answer is not a map");
    return body.toObject();
}

// An optional that holds an empty string counts as absent, so the request bodies leave the field
// out instead of sending "".
bool nonEmpty(const std::optional<QString>& v)
{
    return v && !v->isEmpty();
}
} // namespace

// Best effort: without a client or a realtime token nothing happens, and an exception is only
// logged, because the session itself is already valid at this point and must not fail over its
// live channels.
void AuthService::authorizeRealtime(const User& user)
{
    if (!m_hostedDb || !user.supabaseToken || user.supabaseToken->isEmpty())
        return;
    try {
        m_hostedDb->setAuth(*user.supabaseToken);
    } catch (const std::exception& e) {
        qDebug() << "[AUTH] realtime authorisation failed (ignored):" << e.what();
    }
}

// The answer is parsed before anything is written, so a malformed one throws and leaves the stored
// session as it was. The token and the user belong together: restoreSession treats a token without
// a user as no session and clears the storage.
QCoro::Task<User> AuthService::consumeLoginResponse(QJsonValue body)
{
    User user = User::fromLoginResponse(asMap(body));
    co_await m_storage->saveToken(user.token);
    co_await m_storage->saveUser(user);
    authorizeRealtime(user);
    co_return user;
}

// The strings are taken by value so that they live in the coroutine's frame; references could
// dangle once the caller goes on during a co_await. The same holds for the other coroutines here.
QCoro::Task<User> AuthService::login(QString username, QString password)
{
    // This endpoint takes a form rather than JSON, so the request is put together by hand for
    // fetch() instead of going through post().
    RequestOptions o;
    o.method = QStringLiteral("POST");
    o.path = QStringLiteral("/api/auth/login");
    o.body = loginFormBody(username, password);
    o.contentType = "application/x-www-form-urlencoded";
    const ApiResponse r = co_await m_api->fetch(std::move(o));
    co_return co_await consumeLoginResponse(r.data);
}

// The terms are sent as agreed without a look at the caller's form, so consent has to be checked
// beforehand, as validateRegistration does.
QCoro::Task<User> AuthService::registerAccount(RegistrationData d)
{
    OJson body = OJson::object({
        {QStringLiteral("username"), d.username},
        {QStringLiteral("password"), d.password},
        {QStringLiteral("role"), d.role},
        {QStringLiteral("terms_agreed"), true},
        {QStringLiteral("terms_version"), kTermsVersion},
        {QStringLiteral("date_of_birth"), d.dateOfBirth},
        {QStringLiteral("health_data_consent"), d.healthDataConsent},
    });
    if (nonEmpty(d.email))
        body.set(QStringLiteral("email"), *d.email);
    if (nonEmpty(d.gymCode))
        body.set(QStringLiteral("gym_code"), *d.gymCode);
    const ApiResponse r = co_await m_api->post(QStringLiteral("/api/auth/register"), body);
    // Only an explicit boolean false stops here. A missing, null or non-boolean "is_approved", or
    // an answer that is not an object, goes on to the login.
    if (r.data.isObject()) {
        const QJsonValue approved = r.data.toObject().value(QLatin1String("is_approved"));
        if (approved.isBool() && !approved.toBool())
            throw PendingApprovalException(d.role);
    }
    // The registration answer is not used as a session; a normal login with the same credentials
    // fetches one. If that login throws, the registration request has already gone through, so
    // repeating the whole call would register twice.
    co_return co_await login(d.username, d.password);
}

QCoro::Task<User> AuthService::acceptTrainerInvite(QString code, QString email, QString password,
                                                   QString username)
{
    OJson body = OJson::object({{QStringLiteral("code"), code},
                                {QStringLiteral("username"), username},
                                {QStringLiteral("password"), password}});
    // The address is a plain string here, so empty stands for "not given" and the field is left
    // out.
    if (!email.isEmpty())
        body.set(QStringLiteral("email"), email);
    const ApiResponse r =
        co_await m_api->post(QStringLiteral("/api/auth/accept-trainer-invite"), body);
    // Authorised like every other sign-in, so the new trainer's live channels work at once.
    co_return co_await consumeLoginResponse(r.data);
}

// Has two outcomes: a known account is signed in and stored at once, while an unknown one comes
// back as a pending sign-up with nothing written to the storage.
QCoro::Task<SocialSignInResult> AuthService::loginWithGoogle(QString idToken)
{
    // Bodies are built before the co_await: GCC 12 miscompiles initializer lists inside one.
    const OJson body = OJson::object({{QStringLiteral("id_token"), idToken}});
    const ApiResponse r = co_await m_api->post(QStringLiteral("/api/auth/google"), body);
    const QJsonObject map = asMap(r.data);
    // A missing or non-boolean flag counts as false, so the answer is then parsed as an ordinary
    // login. The id token travels in the pending result because registerWithGoogle has to send one
    // again.
    if (map.value(QLatin1String("requires_registration")).toBool(false)) {
        SocialSignupRequired pending;
        pending.idToken = idToken;
        const QJsonValue email = map.value(QLatin1String("email"));
        // A null or missing address leaves pending.email at its default, whereas a missing
        // suggestion below becomes an empty string.
        if (email.isString())
            pending.email = email.toString();
        pending.suggestedUsername = map.value(QLatin1String("suggested_username")).toString();
        co_return SocialSignInResult(pending);
    }
    User user = co_await consumeLoginResponse(r.data);
    co_return SocialSignInResult(SocialLoginSuccess{std::move(user)});
}

// Second half of the Google flow for a pending sign-up. Its answer is a full login response, so
// unlike registerAccount it needs no separate login.
QCoro::Task<User> AuthService::registerWithGoogle(std::optional<QString> gymCode, QString idToken,
                                                  QString role, QString username)
{
    OJson body = OJson::object({{QStringLiteral("id_token"), idToken},
                                {QStringLiteral("username"), username},
                                {QStringLiteral("role"), role}});
    if (nonEmpty(gymCode))
        body.set(QStringLiteral("gym_code"), *gymCode);
    const ApiResponse r = co_await m_api->post(QStringLiteral("/api/auth/google/register"), body);
    co_return co_await consumeLoginResponse(r.data);
}

QCoro::Task<User> AuthService::loginWithOneTimeToken(QString token)
{
    const OJson body = OJson::object({{QStringLiteral("token"), token}});
    // Built by hand because the anonymous flag is set on RequestOptions; the JSON body therefore
    // has to be serialised here too.
    RequestOptions o;
    o.method = QStringLiteral("POST");
    o.path = QStringLiteral("/api/auth/exchange-one-time-token");
    o.body = body.toJson();
    // The link's own credential signs in; a refused link must not end whoever is signed in.
    o.anonymous = true;
    const ApiResponse r = co_await m_api->fetch(std::move(o));
    co_return co_await consumeLoginResponse(r.data);
}

// Yields the stored user, not a fresh copy from the backend; an empty result means that nobody is
// signed in.
QCoro::Task<std::optional<User>> AuthService::restoreSession()
{
    const std::optional<QString> token = co_await m_storage->getToken();
    if (!token || token->isEmpty())
        co_return std::nullopt;
    std::optional<User> user = co_await m_storage->getUser();
    // A token without its user cannot make a session, so the rest is wiped and the next start
    // finds a clean storage.
    if (!user) {
        co_await m_storage->clearAll();
        co_return std::nullopt;
    }
    // The count itself is thrown away; the request only shows whether the backend still accepts
    // the token. Exceptions other than ApiError pass through to the caller.
    try {
        co_await m_api->get(QStringLiteral("/api/notifications/unread-count"));
    } catch (const ApiError& e) {
        // Only the backend's 401 ends a stored session (the client has already wiped it);
        // offline, a time-out or a 5xx keep it and let the later requests decide.
        if (e.statusCode() == 401)
            co_return std::nullopt;
        qDebug().noquote() << "[AUTH] session probe failed, stored session kept:"
                           << apiErrorTypeName(e.type());
    }
    // Done after the probe, so a token refused with 401 never reaches the realtime client.
    authorizeRealtime(*user);
    co_return user;
}

// Purely local: no request tells the backend about the sign-out.
QCoro::Task<> AuthService::logout()
{
    // The realtime channels go back to the client key: the old user's token must not linger.
    if (m_hostedDb)
        m_hostedDb->setAuth(QString());
    co_await m_storage->clearAll();
}

QCoro::Task<> AuthService::saveUser(User user)
{
    co_await m_storage->saveUser(std::move(user));
}

QCoro::Task<> AuthService::changePassword(QString newPassword)
{
    OJson body = OJson::object();
    body.set(QStringLiteral("new_password"), newPassword);
    co_await m_api->put(QStringLiteral("/api/auth/change-password"), body);
}

// The stored session is not cleared here; after the deletion the caller still has to end it.
QCoro::Task<> AuthService::eraseMyAccount(std::optional<QString> password)
{
    OJson body = OJson::object();
    if (password && !password->isEmpty())
        body.set(QStringLiteral("password"), *password);
    co_await m_api->del(QStringLiteral("/api/me"), body);
}

// Hands back the raw JSON and does not update the stored user; a caller that wants to keep the new
// data follows up with saveUser.
QCoro::Task<QJsonValue> AuthService::fetchMe()
{
    const ApiResponse response = co_await m_api->get(QStringLiteral("/api/auth/me"));
    co_return response.data;
}

QCoro::Task<QJsonValue> AuthService::resendVerification()
{
    const ApiResponse response = co_await m_api->post(QStringLiteral("/api/auth/resend-verification"));
    co_return response.data;
}

// The answer is dropped here and in the two methods below, so a caller learns of a failure only
// through an exception.
QCoro::Task<> AuthService::requestPasswordReset(QString email)
{
    const OJson body = OJson::object({{QStringLiteral("email"), email}});
    co_await m_api->post(QStringLiteral("/api/auth/forgot-password"), body);
}

QCoro::Task<> AuthService::requestUsernameReminder(QString email)
{
    const OJson body = OJson::object({{QStringLiteral("email"), email}});
    co_await m_api->post(QStringLiteral("/api/auth/forgot-username"), body);
}

QCoro::Task<> AuthService::requestStaffPasswordReset(QString username)
{
    const OJson body = OJson::object({{QStringLiteral("username"), username}});
    co_await m_api->post(QStringLiteral("/api/auth/staff-request-password-reset"), body);
}
