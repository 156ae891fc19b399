#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class AppNavigator;
class AppSettings;

// Whether a link taken from backend data may be opened outside the application: https with a
// host, or one of the share schemes (WhatsApp, e-mail, phone, SMS).
bool isSafeExternalLink(const QUrl& url);

// What an incoming link asks for.
struct DeepLinkTarget {
    enum class Kind { none, login, post };
    Kind kind = Kind::none;
    QString token; // login: the one-time token
    bool verified = false;
    QString postId; // post
};

// Receives the links the operating system hands to the program: the "corvanta" scheme and the
// web application's own links. On the desktop the launching link is the program's argument and
// later ones are handed over by a second start; each is an event, never configuration.
class DeepLinkService : public QObject {
    Q_OBJECT
public:
    using OneTimeLogin = std::function<void(const QString& token, bool verified)>;
    using PostLink = std::function<void(const QString& postId)>;

    static constexpr const char* kWebHostKey = "web/app_host";
    static constexpr int kMaxWaiting = 8;

    explicit DeepLinkService(QString webHost, QObject* parent = nullptr);

    // The web application's host, a setting ("app.corvanta.app" unless set).
    static QString webHostSetting(const AppSettings& settings);
    static DeepLinkTarget parse(const QUrl& link, const QString& webHost);
    // The arguments that are links (a scheme and something after it); the rest is ignored.
    static QStringList linksIn(const QStringList& arguments);

    // The link that launched the program; taken by init.
    void setInitialLink(std::optional<QString> link);
    // A later link. Before init it waits (the last kMaxWaiting); after dispose it is dropped.
    void receive(const QString& link);

    // Sets both callbacks, then init.
    void start(OneTimeLogin onOneTimeLogin, PostLink onPostLink);
    QCoro::Task<> init();
    QCoro::Task<> dispose();
    bool isListening() const { return m_listening; }

    // Goes to "/post/<id>" once the router is there: tried every frame, at most attempts times.
    static void goToPostWhenRouted(std::weak_ptr<AppNavigator> navigator, QString postId,
                                   QObject* context, int attempts = 20);

private:
    void handle(const QString& link);

    QString m_webHost;
    OneTimeLogin m_onOneTimeLogin;
    PostLink m_onPostLink;
    std::optional<QString> m_initialLink;
    std::optional<QString> m_skipNext;
    QStringList m_waiting;
    bool m_listening = false;
    bool m_disposed = false;
};
