/*
 * Checks an address against an allow list before passing it to the desktop. The public openers
 * pair one check with one virtual launch step, so an override replaces the launch while the check
 * still runs first. A refusal logs the scheme alone, which keeps the rest of the address out of
 * the log, and returns false just as a failed launch does.
 */
#include "core/platform/url_opener.h"

#include <QDebug>
#include <QDesktopServices>
#include <QHostAddress>
#include <QProcess>
#include <QStringList>

bool UrlOpener::isAllowed(const QUrl& url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    static const QStringList share{QStringLiteral("whatsapp"), QStringLiteral("mailto"),
                                   QStringLiteral("tel"), QStringLiteral("sms"),
                                   QStringLiteral("spotify")};
    // These links are matched by scheme alone: tel:123 passes although it has no host.
    return share.contains(scheme);
}

bool UrlOpener::isAllowedSignInPage(const QUrl& url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    return scheme == QLatin1String("http") && QHostAddress(url.host()).isLoopback();
}

bool UrlOpener::open(const QUrl& url)
{
    if (!isAllowed(url)) {
        qDebug().noquote() << "[UrlOpener] Link not opened (scheme " + url.scheme() + ")";
        return false;
    }
    return launch(url);
}

bool UrlOpener::openSignInPage(const QUrl& url)
{
    if (!isAllowedSignInPage(url)) {
        qDebug().noquote() << "[UrlOpener] Sign-in page not opened (scheme " + url.scheme() + ")";
        return false;
    }
    return launch(url);
}

bool UrlOpener::launch(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

bool UrlOpener::openWithSystemHandler(const QUrl& url)
{
    if (!isAllowed(url)) {
        qDebug().noquote() << "[UrlOpener] Link not handed to the system (scheme " + url.scheme() + ")";
        return false;
    }
    return launchSystemHandler(url);
}

bool UrlOpener::launchSystemHandler(const QUrl& url)
{
    // The address is one argument of the handler program, never a command line.
    const QString address = url.toString(QUrl::FullyEncoded);
#if defined(Q_OS_MACOS)
    return QProcess::startDetached(QStringLiteral("open"), {address});
#elif defined(Q_OS_WIN)
    return QDesktopServices::openUrl(url);
#else
    // True means the handler program started, not that it could open the address.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {address});
#endif
}
