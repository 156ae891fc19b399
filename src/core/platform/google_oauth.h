#pragma once

#include "core/utils/exception_text.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class AppSettings;
class QNetworkAccessManager;
class LoopbackRedirectServer;
class UrlOpener;

// Opens sign-in pages in the system browser through the link opener. Tests record what it was
// asked instead.
class ExternalBrowser {
public:
    explicit ExternalBrowser(std::shared_ptr<UrlOpener> opener = {});
    virtual ~ExternalBrowser() = default;
    // False when nothing could open the address.
    virtual bool open(const QUrl& url);

private:
    std::shared_ptr<UrlOpener> m_opener;
};

// What a finished Google sign-in hands over. The ID token is empty when the answer had none.
struct GoogleSignInTokens {
    QString idToken;
    QString accessToken;
};

// A failure of the Google sign-in other than the user closing it; the text is for the user.
class GoogleSignInError : public UserFacingError {
public:
    explicit GoogleSignInError(const QString& message) : UserFacingError(message) {}
};

// The platform's interactive Google sign-in for the scopes "email" and "profile".
class GoogleSignIn {
public:
    virtual ~GoogleSignIn() = default;
    // The tokens of the chosen account, nothing when the user closed the sign-in without
    // choosing one; throws GoogleSignInError (or another exception) on any other failure.
    virtual QCoro::Task<std::optional<GoogleSignInTokens>> signIn() = 0;
};

// The client registration and endpoints, read from the settings group "google/".
struct GoogleOAuthConfig {
    static constexpr const char* kClientId = "google/client_id";
    // Only for a client registered with one; the flow itself relies on PKCE.
    static constexpr const char* kClientSecret = "google/client_secret";
    static constexpr const char* kAuthorizationEndpoint = "google/authorization_endpoint";
    static constexpr const char* kTokenEndpoint = "google/token_endpoint";
    static constexpr const char* kTimeoutSeconds = "google/timeout_seconds";

    QString clientId;
    QString clientSecret;
    QUrl authorizationEndpoint{QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth")};
    QUrl tokenEndpoint{QStringLiteral("https://oauth2.googleapis.com/token")};
    QStringList scopes{QStringLiteral("openid"), QStringLiteral("email"),
                       QStringLiteral("profile")};
    int timeoutMs = 5 * 60 * 1000; // how long the browser may take before it counts as closed

    static GoogleOAuthConfig fromSettings(const AppSettings& settings);
    // https, or plain http to the loopback host (a local stand-in).
    static bool isAllowedEndpoint(const QUrl& url);
};

// The PKCE pair of one authorisation (RFC 7636, method S256).
struct PkcePair {
    QByteArray verifier;  // 43..128 characters of base64url
    QByteArray challenge; // base64url of the SHA-256 of the verifier, no padding

    static PkcePair generate();
    static QByteArray challengeFor(const QByteArray& verifier);
};

// The installed-application OAuth flow: the consent page in the system browser, the answer on
// a loopback redirect (127.0.0.1, a free port), PKCE S256 and a state check, then the code
// exchanged for the tokens.
class GoogleOAuthFlow : public QObject, public GoogleSignIn {
    Q_OBJECT
public:
    using OpenBrowser = std::function<bool(const QUrl&)>;

    GoogleOAuthFlow(std::function<GoogleOAuthConfig()> config, OpenBrowser openBrowser,
                    QObject* parent = nullptr);
    ~GoogleOAuthFlow() override;

    // A call while an earlier one waits for the browser ends the earlier one as closed: the
    // user may have shut the tab and want to start again.
    QCoro::Task<std::optional<GoogleSignInTokens>> signIn() override;
    // Ends a waiting sign-in as closed by the user.
    void cancel();
    bool isWaiting() const;

private:
    QCoro::Task<GoogleSignInTokens> exchangeCode(GoogleOAuthConfig config, QString code,
                                                 QString redirectUri, QByteArray verifier);

    std::function<GoogleOAuthConfig()> m_config;
    OpenBrowser m_openBrowser;
    QNetworkAccessManager* m_network;
    QPointer<LoopbackRedirectServer> m_server;
};

// The address of the consent page (exposed for tests).
QUrl googleAuthorizationUrl(const GoogleOAuthConfig& config, const QString& redirectUri,
                            const QString& state, const QByteArray& challenge);
