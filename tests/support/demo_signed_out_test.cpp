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

// The ASSERTs end this helper but not the test that called it, so a file that could not be written
// shows up as a recorded failure followed by wrong answers.
void writePageFile(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The data reaches the disk when f is destroyed on return, before the caller goes on to load
    // the folder.
    f.write(bytes);
}

// The status stays 0 when no reply arrives in time, which matches none of the statuses expected
// below.
struct DemoPosted {
    int status = 0;
    QJsonObject answer;
};

// A POST of a JSON body, with the account's token when one is given.
DemoPosted postAs(const standin::StandInBackend& server, const QByteArray& token,
                  const QString& path, const QByteArray& body = "{}")
{
    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(server.baseUrl() + path));
    // An empty token leaves the header out altogether, so the request is truly signed out and does
    // not carry a blank "Bearer".
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    QNetworkReply* reply = nam.post(request, body);
    DemoPosted out;
    if (waitUntil([&] { return reply->isFinished(); })) {
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The body is parsed whatever the status. One that is not a JSON object gives an empty
        // object, so looking up a member is still valid.
        out.answer = QJsonDocument::fromJson(reply->readAll()).object();
    }
    reply->deleteLater();
    return out;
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
    // Includes a letter outside ASCII, so a page sent or decoded in another encoding would fail
    // the comparison of the text.
    const QByteArray html = "<!DOCTYPE html><html lang=\"it\"><h1>Già fatto</h1></html>\n";
    writePageFile(dir.filePath("routes/common/GET/sign/abc.html"), html);
    writePageFile(dir.filePath("routes/common/GET/about.html"), html);
    standin::DemoBackend demo(dir.path());
    ASSERT_NO_THROW(demo.load());
    standin::StandInBackend server;
    ASSERT_TRUE(server.start());
    demo.install(server);

    // One page lies in a subfolder and the other directly under the method's folder, so both
    // depths are covered.
    for (const char* path : {"/sign/abc", "/about"}) {
        SCOPED_TRACE(path);
        const testutil::DemoPage page =
            fetchDemoPage(QUrl(server.baseUrl() + QString::fromLatin1(path)));
        EXPECT_EQ(page.status, 200);
        EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
        EXPECT_EQ(page.text, QString::fromUtf8(html));
    }
    // The folder exists but holds no page of this name, and the answer is 404 rather than the
    // neighbouring page.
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
    ASSERT_NE(desk, nullptr);
    // The token serves only to obtain the two session links. The pages themselves are fetched
    // without it, as a phone that follows the link would do.
    const QByteArray token = desk->accessToken().toUtf8();
    const QString signing = postAs(server, token, QStringLiteral("/api/staff/signing-session"))
                                .answer.value(QLatin1String("url"))
                                .toString();
    const QString photo = postAs(server, token, QStringLiteral("/api/staff/photo-snap-session"))
                              .answer.value(QLatin1String("url"))
                              .toString();
    struct Case {
        QString url;
        QString heading;
    };
    // The first two addresses come from the backend's own answers, so the test follows whatever
    // link the desk would be given. The other three are fixed paths.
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
        // A link to another host or port stops the test here, before it is fetched. So does the
        // empty string left by a session request that gave no link.
        ASSERT_TRUE(c.url.startsWith(server.baseUrl() + QLatin1Char('/')));
        const testutil::DemoPage page = fetchDemoPage(QUrl(c.url));
        EXPECT_EQ(page.status, 200);
        // Only the start is compared, which leaves room for a charset after the type.
        EXPECT_TRUE(page.contentType.startsWith("text/html"));
        EXPECT_TRUE(page.text.contains(QStringLiteral("<html lang=\"it\">")));
        EXPECT_TRUE(
            page.text.contains(QStringLiteral("<h1>") + c.heading + QStringLiteral("</h1>")));
    }
}

// Signed out, a path under /api/auth/ with a common file answers it (asking for a password
// reset or a username); any other path, or one without a file, still needs a token.
TEST(DemoSignedOut, RecoveringCredentialsIsAnsweredWithoutAToken)
{
    QTemporaryDir dir;
    writePageFile(dir.filePath("accounts.json"),
                  R"([{"password": "pw", "user": {"user_id": "u-1", "username": "giulia",)"
                  R"( "role": "client", "access_token": "tok-client"}}])");
    // The three files differ in one condition at a time: the first is common and under /api/auth/,
    // the second is common but outside it, and the third is under it but belongs to the client
    // role. Only the first may answer without a token.
    writePageFile(dir.filePath("routes/common/POST/api/auth/forgot.json"), R"({"sent": true})");
    writePageFile(dir.filePath("routes/common/POST/api/other.json"), R"({"sent": true})");
    writePageFile(dir.filePath("routes/client/POST/api/auth/mine.json"), R"({"sent": true})");
    standin::DemoBackend demo(dir.path());
    ASSERT_NO_THROW(demo.load());
    standin::StandInBackend server;
    ASSERT_TRUE(server.start());
    demo.install(server);
    struct Case {
        const char* path;
        QByteArray token;
        int status;
    };
    // Each path with a common file is asked twice, without and with a token: forgot gives 200 both
    // times, while other goes from 401 to 200. The last two have no common file to answer them,
    // and signed out they give 401, not 404, even under /api/auth/.
    const QList<Case> cases = {
        {"/api/auth/forgot", "", 200}, {"/api/auth/forgot", "tok-client", 200},
        {"/api/other", "", 401},       {"/api/other", "tok-client", 200},
        {"/api/auth/mine", "", 401},   {"/api/auth/none", "", 401},
    };
    for (const Case& c : cases) {
        // The token is part of the trace because the path alone would not tell the two requests to
        // the same path apart.
        SCOPED_TRACE(std::string(c.path) + " " + c.token.toStdString());
        const DemoPosted posted = postAs(server, c.token, QString::fromLatin1(c.path));
        EXPECT_EQ(posted.status, c.status);
        // The body is checked only on success; for a refusal the status is all that counts.
        if (c.status == 200)
            EXPECT_TRUE(posted.answer.value(QLatin1String("sent")).toBool());
    }
}

// The login screen's "Credenziali dimenticate?" requests answer from the shipped demo; the
// signed-in reads there still need a token.
TEST(DemoSignedOut, TheShippedDemoAnswersTheLoginScreensRecovery)
{
    standin::DemoBackend demo(testpaths::sourceDir() + QStringLiteral("/demo"));
    ASSERT_NO_THROW(demo.load());
    standin::StandInBackend server;
    ASSERT_TRUE(server.start());
    demo.install(server);
    // The bodies differ in what identifies the person: the first two requests give an e-mail, the
    // staff one a username.
    const QList<std::pair<const char*, QByteArray>> asks = {
        {"/api/auth/forgot-password", R"({"email": "giulia.rossi@example.com"})"},
        {"/api/auth/forgot-username", R"({"email": "giulia.rossi@example.com"})"},
        {"/api/auth/staff-request-password-reset", R"({"username": "paolo.reception"})"},
    };
    for (const auto& [path, body] : asks) {
        SCOPED_TRACE(path);
        // The empty braces are an empty token, so no Authorization header is sent.
        const DemoPosted posted = postAs(server, {}, QString::fromLatin1(path), body);
        EXPECT_EQ(posted.status, 200);
        // A message that is missing or is not a string reads as empty and fails here, so a bare
        // 200 is not enough.
        EXPECT_FALSE(posted.answer.value(QLatin1String("message")).toString().isEmpty());
    }
    // This path shares the /api/auth/ prefix with the requests above, yet a GET without a token is
    // refused: the prefix alone does not open a route.
    const testutil::DemoPage me =
        fetchDemoPage(QUrl(server.baseUrl() + QStringLiteral("/api/auth/me")));
    EXPECT_EQ(me.status, 401);
}
