#pragma once

#include "support/wait.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace testutil {

// A page as a browser would be handed it: a GET with no token.
struct DemoPage {
    int status = 0;
    QByteArray contentType;
    QString text;
};

inline DemoPage fetchDemoPage(const QUrl& url)
{
    QNetworkAccessManager nam;
    QNetworkReply* reply = nam.get(QNetworkRequest(url));
    DemoPage page;
    if (waitUntil([&] { return reply->isFinished(); })) {
        page.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        page.contentType = reply->rawHeader("Content-Type");
        page.text = QString::fromUtf8(reply->readAll());
    }
    reply->deleteLater();
    return page;
}

} // namespace testutil
