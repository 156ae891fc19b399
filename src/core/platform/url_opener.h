#pragma once

#include <QString>
#include <QUrl>

// The one road out of the application to the system's opener. It opens https with a host and
// the share schemes (WhatsApp, e-mail, phone, SMS, the Spotify app) and refuses anything else,
// so a link from backend data never starts a program or reads a local file. Tests record
// instead of opening.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    // The shown error when a link is refused or nothing opened it.
    static QString refusedText() { return QStringLiteral("Impossibile aprire il link"); }

    // https with a host, or whatsapp:, mailto:, tel:, sms:, spotify:.
    static bool isAllowed(const QUrl& url);
    // What isAllowed allows, and plain http to a loopback address (the stand-in backend of the
    // tests and the demo, whose base is such an address).
    static bool isAllowedSignInPage(const QUrl& url);

    // False when the link is refused or the system could not open it.
    bool open(const QUrl& url);
    bool open(const QString& link) { return open(QUrl(link.trimmed(), QUrl::StrictMode)); }
    // A sign-in page in the browser (isAllowedSignInPage).
    bool openSignInPage(const QUrl& url);
    // The same rule as open, handed to the platform's default handler program instead (a second
    // try when the browser refused); no shell is involved.
    bool openWithSystemHandler(const QUrl& url);

protected:
    // Hands an allowed address to the system; tests override it.
    virtual bool launch(const QUrl& url);
    virtual bool launchSystemHandler(const QUrl& url);
};
