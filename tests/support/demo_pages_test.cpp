#include "support/demo_backend.h"
#include "support/demo_page_fetch.h"
#include "support/standin_backend.h"
#include "support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testutil::fetchDemoPage;
using testutil::waitUntil;

namespace {

// A failed ASSERT in here returns from this helper only: the failure is recorded, but the calling
// test runs on without the file.
void writePageFile(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    // The destructor of f closes the file at the end of the helper, which flushes the bytes before
    // the demo loads them.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The answer a signed-in account gets to a POST with an empty JSON body.
QJsonObject postAs(const standin::StandInBackend& server, const QByteArray& token,
                   const QString& path)
{
    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(server.baseUrl() + path));
    request.setRawHeader("Authorization", "Bearer " + token);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    QNetworkReply* reply = nam.post(request, QByteArray("{}"));
    QJsonObject answer;
    // A reply that does not finish in time leaves the answer empty. The link read from it is then
    // an empty string, which the check on the base URL further down rejects.
    if (waitUntil([&] { return reply->isFinished(); }))
        answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return answer;
}

} // namespace

// A page beside the routes ("<path>.html") is what a browser opens there: no token needed, served
// as HTML with its bytes as written; only the method whose folder holds it answers.
TEST(DemoPages, AnHtmlFileIsServedAsAPage)
{
    QTemporaryDir dir;
    writePageFile(dir.filePath("accounts.json"),
                  R"([{"password": "pw", "user": {"user_id": "u-1", "username": "giulia",)"
                  R"( "role": "client", "access_token": "tok-client"}}])");
    // The accented letter makes the comparison sensitive to encoding: bytes changed on the way
    // would no longer decode to the same text.
    const QByteArray html = "<!DOCTYPE html><html lang=\"it\"><h1>Già fatto</h1></html>\n";
    writePageFile(dir.filePath("routes/common/GET/sign/abc.html"), html);
    writePageFile(dir.filePath("routes/common/GET/about.html"), html);
    standin::DemoBackend demo(dir.path());
    ASSERT_NO_THROW(demo.load());
    standin::StandInBackend server;
    ASSERT_TRUE(server.start());
    demo.install(server);

    for (const char* path : {"/sign/abc", "/about"}) {
        SCOPED_TRACE(path);
        const testutil::DemoPage page =
            fetchDemoPage(QUrl(server.baseUrl() + QString::fromLatin1(path)));
        EXPECT_EQ(page.status, 200);
        EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
        EXPECT_EQ(page.text, QString::fromUtf8(html));
    }
    // A neighbour of abc.html with no file of its own is not found, so the sign folder does not
    // answer for each name below it.
    EXPECT_EQ(fetchDemoPage(QUrl(server.baseUrl() + QStringLiteral("/sign/other"))).status, 404);
}

// The pages the client sends a browser to on the stand-in (the legal pages of the profile, the
// settings and the sign-up; the phone's signing and photo links the desk's sessions hand out)
// answer a short Italian page.
TEST(DemoPages, ThePagesTheClientOpensAnswerInItalian)
{
    standin::DemoBackend demo(testpaths::sourceDir() + QStringLiteral("/demo"));
    ASSERT_NO_THROW(demo.load());
    standin::StandInBackend server;
    ASSERT_TRUE(server.start());
    demo.install(server);
    const standin::DemoAccount* desk = demo.accountNamed(QStringLiteral("paolo.reception"));
    // Fatal, because the next line dereferences the pointer.
    ASSERT_NE(desk, nullptr);
    const QByteArray token = desk->accessToken().toUtf8();
    const QString signing = postAs(server, token, QStringLiteral("/api/staff/signing-session"))
                                .value(QLatin1String("url"))
                                .toString();
    const QString photo = postAs(server, token, QStringLiteral("/api/staff/photo-snap-session"))
                              .value(QLatin1String("url"))
                              .toString();
    struct Case {
        QString url;
        QString heading;
    };
    const QList<Case> cases = {
        {signing, QStringLiteral("Firma raccolta")},
        {photo, QStringLiteral("Foto ricevuta")},
        {server.baseUrl() + QStringLiteral("/privacy"),
         QStringLiteral("Informativa sulla privacy")},
        {server.baseUrl() + QStringLiteral("/terms"), QStringLiteral("Termini di servizio")},
        {server.baseUrl() + QStringLiteral("/cookies"), QStringLiteral("Cookie")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        // The slash closes the port number: without it, a base URL ending in port 4000 would also
        // match a link to port 40001. A failure here ends the test before the link is fetched.
        ASSERT_TRUE(c.url.startsWith(server.baseUrl() + QLatin1Char('/')));
        const testutil::DemoPage page = fetchDemoPage(QUrl(c.url));
        EXPECT_EQ(page.status, 200);
        EXPECT_TRUE(page.contentType.startsWith("text/html"));
        EXPECT_TRUE(page.text.contains(QStringLiteral("<html lang=\"it\">")));
        // The heading is matched with its tags, so a word such as "Cookie" in the running text is
        // not enough.
        EXPECT_TRUE(
            page.text.contains(QStringLiteral("<h1>") + c.heading + QStringLiteral("</h1>")));
    }
}
