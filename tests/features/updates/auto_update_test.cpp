/*
 * Follows an update from the feed to the hand-over: check() reads releases.win.json and offers a
 * newer full package, apply() downloads it, compares size and digest, starts the updater and asks
 * the application to exit. UpdateApp joins the service to a test backend and a recording updater,
 * while RawServer takes over where a test must control the download step by step. The last group
 * drives the same service through the sheet, from offer to progress to failure or exit. Fixtures
 * must be configured before service() is called, since the options are handed over there.
 */
#include "core/platform/velopack_updater.h"
#include "features/updates/auto_update_service.h"
#include "features/updates/update_sheet.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "kit/secondary_button.h"
#include "support/log_capture.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using standin::Reply;
using testutil::LogCapture;
using testutil::run;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// Lets gtest messages stream Qt strings, which std::ostream has no operator for.
std::string str(const QString& s)
{
    return s.toStdString();
}

// Path of the update folder on the backend. The feed and the packages are both served below it, so
// a request count for either needs this prefix.
const QString kFolderPath = QStringLiteral("/storage/v1/object/public/updates/win");

// An updater layer that records what it was asked to do.
struct FakeUpdater : UpdaterProcess {
    bool present = true;
    // Stays empty until startDetached() is called, and updaterPath() is never empty, so an empty
    // value proves that no updater was started.
    QString startedProgram;
    QStringList startedArgs;
    // A counter and not a flag, so a test can tell one exit request from two as well as from none.
    int exits = 0;
    QString updaterPath() const override { return QStringLiteral("C:\\Corvanta\\Update.exe"); }
    bool updaterExists() const override { return present; }
    void startDetached(const QString& program, const QStringList& args) override
    {
        startedProgram = program;
        startedArgs = args;
    }
    // A fixed number, so the --waitPid argument can be compared literally with "4242".
    qint64 processId() const override { return 4242; }
    void exitApplication() override { ++exits; }
};

// The real layer on a given folder, minus the exit, which would end the test run.
struct RecordingVelopack : VelopackUpdater {
    using VelopackUpdater::VelopackUpdater;
    // Finding and starting the updater stay the real code; only the exit is replaced by this
    // count.
    int exits = 0;
    void exitApplication() override { ++exits; }
};

// Gives lower-case hex, as toHex() does. Callers that want the other case convert it themselves.
QString hexDigest(const QByteArray& bytes, QCryptographicHash::Algorithm algorithm)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, algorithm).toHex());
}

// Repeatable content without a random source: byte i is (i * 131 + 7) % 251, so it begins 7, 138,
// 18. The pattern repeats every 251 bytes, and equal sizes give equal bytes, which lets asset()
// and infoFor() compute matching digests on their own. The int product would overflow from about
// 16 million bytes on, far above the sizes used here.
QByteArray packageBytes(int size = 200000)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + 7) % 251);
    return bytes;
}

// Builds one feed entry whose size and digests match the bytes given. A test that serves other
// bytes than the default must pass them here, or verification fails. SHA1 is written in upper case
// and SHA256 in lower case, so the test that verifies by SHA-1 alone also proves that the case of
// the hex digits does not matter.
QJsonObject asset(const QString& version, const QString& type = QStringLiteral("Full"),
                  const QByteArray& bytes = packageBytes())
{
    return QJsonObject{{"PackageId", "Corvanta"},
                       {"Version", version},
                       {"Type", type},
                       {"FileName", QStringLiteral("Corvanta-%1-full.nupkg").arg(version)},
                       {"SHA1", hexDigest(bytes, QCryptographicHash::Sha1).toUpper()},
                       {"SHA256", hexDigest(bytes, QCryptographicHash::Sha256)},
                       {"Size", double(bytes.size())}};
}

// Wraps the entries in the object the service expects, with the list under "Assets". The order is
// kept, so a test can put the newest entry anywhere.
Reply feedOf(const QJsonArray& assets)
{
    return Reply::json(QJsonObject{{"Assets", assets}});
}

// The service against the stand-in's update folder, downloading into the test's folder.
struct UpdateApp {
    // Declared first because the constructor body takes the backend's address and the download
    // folder from it. Being first also means it is destroyed last.
    TestApp app;
    std::shared_ptr<FakeUpdater> updater = std::make_shared<FakeUpdater>();
    // Tests change these fields directly, and must do so before service() passes them on.
    AutoUpdateOptions options;

    UpdateApp()
    {
        options.feedFolderUrl = folderUrl();
        options.runningVersion = QStringLiteral("1.0.2");
        options.downloadDir = app.dir();
        // Keeps apply() short: it ends with the exit request, and the tests wait for that.
        options.exitDelayMs = 10;
    }
    QString folderUrl() { return app.backend().baseUrl() + kFolderPath; }
    // Builds a new service on each call from the options as they are now. Without an argument it
    // uses the recording updater; a test of the real layer passes its own and must then look at
    // that layer's exit count, not at updater->exits.
    std::shared_ptr<AutoUpdateService> service(std::shared_ptr<UpdaterProcess> layer = {})
    {
        return std::make_shared<AutoUpdateService>(options, layer ? layer : updater);
    }
    void serveFeed(const Reply& reply)
    {
        app.backend().on("GET", kFolderPath + "/releases.win.json", reply);
    }
    void servePackage(const QString& fileName, const Reply& reply)
    {
        app.backend().on("GET", kFolderPath + "/" + fileName, reply);
    }
    // Makes an offer without going through check(), for tests that begin at apply(). It describes
    // packageBytes() unless told otherwise and leaves sha1 empty, so verification rests on SHA-256
    // until a test alters it.
    UpdateInfo infoFor(const QString& version, const QByteArray& bytes = packageBytes())
    {
        UpdateInfo info;
        info.version = version;
        info.fileName = QStringLiteral("Corvanta-%1-full.nupkg").arg(version);
        info.size = bytes.size();
        info.downloadUrl = folderUrl() + "/" + info.fileName;
        info.sha256 = hexDigest(bytes, QCryptographicHash::Sha256);
        return info;
    }
};

// A one-shot HTTP server that answers under the test's control: a head with or without a
// length, then the body in parts.
struct RawServer {
    QTcpServer server;
    // Null until a client connects, so head(), send() and finish() may be called only after
    // waitForRequest() has succeeded. QPointer also turns null if the socket is deleted.
    QPointer<QTcpSocket> socket;
    // Collects what the client sent. The headers may arrive in several pieces, so each readyRead
    // appends.
    QByteArray request;

    RawServer()
    {
        // No port is given, so the system picks a free one and parallel test runs do not collide;
        // url() reads it back.
        server.listen(QHostAddress::LocalHost);
        // The handlers capture this, so a RawServer must stay where it was built and not be copied
        // or moved.
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [this] { request += socket->readAll(); });
        });
    }
    QString url(const QString& file) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(server.serverPort()).arg(file);
    }
    // True once the blank line that ends the HTTP headers has arrived. A connection alone is not
    // enough, since the client may not have written its request yet.
    bool waitForRequest()
    {
        return waitUntil([this] { return request.contains("\r\n\r\n"); });
    }
    // Sends the status and headers only. With no length the client cannot know the total, and the
    // body then ends when the connection closes, so finish() is needed to complete the download.
    void head(std::optional<qint64> length)
    {
        QByteArray out = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
        if (length)
            out += "Content-Length: " + QByteArray::number(*length) + "\r\n";
        out += "Connection: close\r\n\r\n";
        socket->write(out);
    }
    void send(const QByteArray& bytes) { socket->write(bytes); }
    // Qt writes out pending data before it closes the connection, so finish() can directly follow
    // send() without cutting the body short.
    void finish() { socket->disconnectFromHost(); }
};

// Accepts a null sheet and returns null for a missing child, so the helpers below fail an
// expectation instead of crashing the run.
QWidget* sheetChild(AppSheet* sheet, const char* name)
{
    return sheet ? sheet->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
}

// A missing label gives a marker text with its name, so a failed comparison says which label was
// not found and cannot pass for an empty one.
QString labelText(AppSheet* sheet, const char* name)
{
    auto* label = qobject_cast<QLabel*>(sheetChild(sheet, name));
    return label ? label->text() : QStringLiteral("<no label %1>").arg(name);
}

// isVisible() also needs visible ancestors, so this is false for every child while the window
// itself is not shown.
bool shown(AppSheet* sheet, const char* name)
{
    QWidget* w = sheetChild(sheet, name);
    return w && w->isVisible();
}

// A window with the overlay layer the sheets open in.
struct SheetWindow {
    QWidget window;
    // Owned by the window through Qt's parent relation and deleted with it, so it needs no delete
    // here.
    OverlayHost* host = new OverlayHost(&window);
    SheetWindow()
    {
        window.resize(480, 820);
        window.show();
    }
    // Returns the last sheet in the host's list, or null when none is open. Tests poll it, because
    // a sheet appears only after the feed has been read.
    AppSheet* sheet() const
    {
        const auto open = host->sheets();
        return open.isEmpty() ? nullptr : open.last();
    }
};

} // namespace

// Parts are compared as numbers, a missing part counts as 0 and so does a part that is not a plain
// number. So "1.0.2-beta" reads as 1.0.0 and is below 1.0.2, "2-beta" equals "0", and an empty
// version equals "0.0".
TEST(AutoUpdateTest, VersionComparison)
{
    struct Case {
        QString a, b;
        int sign;
    };
    const std::vector<Case> cases{
        {"1.0.10", "1.0.9", 1},  {"1.0.9", "1.0.10", -1}, {"1.0.2", "1.0.2", 0},
        {"1.0.2.1", "1.0.2", 1}, {"1.0.2", "1.0.2.0", 0}, {"1.0.2-beta", "1.0.2", -1},
        {"2-beta", "0", 0},      {"1.a.3", "1.0.3", 0},   {"", "0.0", 0},
        {"10.0", "9.9.9", 1},    {"1.0.0", "1.0.1", -1},  {"2", "1.99.99", 1},
    };
    for (const auto& c : cases) {
        const int got = AutoUpdateService::compareVersion(c.a, c.b);
        // Only the sign of the result is compared, as the size of a nonzero result is not part of
        // the contract. The swapped call must give the opposite sign, or the choice of the newest
        // asset would depend on the order in the feed.
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << str(c.a) << " vs " << str(c.b);
        const int back = AutoUpdateService::compareVersion(c.b, c.a);
        EXPECT_EQ((back > 0) - (back < 0), -c.sign) << str(c.b) << " vs " << str(c.a);
    }
}

TEST(AutoUpdateTest, CheckOffersOnlyAFullPackageNewerThanTheRunningOne)
{
    // Complete entries with one thing taken out, so the expected failure can come from nothing but
    // the missing field.
    const QJsonObject noSize = [] {
        QJsonObject a = asset("1.0.3");
        a.remove("Size");
        return a;
    }();
    const QJsonObject noDigest = [] {
        QJsonObject a = asset("1.0.3");
        a.remove("SHA1");
        a.remove("SHA256");
        return a;
    }();
    struct Case {
        const char* name;
        Reply feed;
        std::optional<QString> offered;
        // Empty means the check must stay silent. An absent list or an empty body counts as "no
        // update", while a list of the wrong type, a missing field or an HTTP error must leave a
        // line in the log, though neither kind offers anything.
        std::optional<QString> logged; // the check's failure line
    };
    const std::vector<Case> cases{
        {"numeric order", feedOf({asset("1.0.9"), asset("1.0.10")}), "1.0.10", {}},
        {"equal is not newer", feedOf({asset("1.0.2"), asset("1.0.1")}), {}, {}},
        {"an extra part counts", feedOf({asset("1.0.2.1")}), "1.0.2.1", {}},
        {"letters count as 0", feedOf({asset("1.0.2-beta")}), {}, {}},
        {"only deltas", feedOf({asset("1.0.5", "Delta")}), {}, {}},
        {"a newer delta is ignored",
         feedOf({asset("1.0.3"), asset("1.0.4", "Delta")}),
         "1.0.3",
         {}},
        {"no assets", Reply::json(QJsonObject{}), {}, {}},
        {"no body", Reply::bytes("", "application/json"), {}, {}},
        {"assets not a list",
         Reply::json(QJsonObject{{"Assets", "x"}}),
         {},
         "check failed: \"Assets\" is not a list"},
        {"missing size", feedOf({noSize}), {}, "check failed: asset field \"Size\""},
        {"no digest", feedOf({noDigest}), {}, "check failed: asset 1.0.3 lists no SHA256 or SHA1"},
        {"not JSON", Reply::jsonText("{\"Assets\": ["), {}, "check failed: feed is not JSON"},
        {"feed missing",
         Reply::json(QJsonObject{{"detail", "nope"}}, 404),
         {},
         "check failed: HTTP 404"},
    };
    for (const auto& c : cases) {
        // A new backend per case, so exactly one feed request is expected each time.
        UpdateApp u;
        u.serveFeed(c.feed);
        LogCapture log;
        const auto info = run(u.service()->check());
        EXPECT_EQ(info ? std::optional<QString>(info->version) : std::nullopt, c.offered) << c.name;
        if (c.logged)
            EXPECT_TRUE(log.contains("[AutoUpdate] " + *c.logged))
                << c.name << str(log.lines().join("\n"));
        else
            EXPECT_TRUE(log.linesStartingWith("[AutoUpdate]").isEmpty()) << c.name;
        // Also counted for the failing cases: one request means the check did not retry.
        const auto asked = u.app.backend().requestsTo("GET", kFolderPath + "/releases.win.json");
        ASSERT_EQ(asked.size(), 1) << c.name;
        // A plain client: none of the API's headers.
        EXPECT_TRUE(asked[0].header("authorization").isEmpty()) << c.name;
    }
}

TEST(AutoUpdateTest, OfferCarriesTheAssetsFields)
{
    UpdateApp u;
    QJsonObject big = asset("1.1.0");
    // A JSON number may carry a fraction, which is cut off and not rounded up: 52428800.7 becomes
    // 52428800, which is 50 * 1048576 and so "50.0 MB".
    big["Size"] = 52428800.7;
    u.serveFeed(feedOf({big}));
    // The trailing slash must not be doubled; the download address expected below has a single one
    // before the file name.
    u.options.feedFolderUrl = u.folderUrl() + "/";
    const auto info = run(u.service()->check());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->fileName, QStringLiteral("Corvanta-1.1.0-full.nupkg"));
    EXPECT_EQ(info->size, 52428800);
    EXPECT_EQ(info->sizeLabel(), QStringLiteral("50.0 MB"));
    EXPECT_EQ(info->downloadUrl, u.folderUrl() + "/Corvanta-1.1.0-full.nupkg");
    EXPECT_EQ(info->sha256, big["SHA256"].toString());
    EXPECT_EQ(info->sha1, big["SHA1"].toString());

    // The unit is 1048576 bytes with one decimal, rounded: 1572864 gives 1.5, and 1048575, one
    // byte short of a full unit, still shows as 1.0.
    const std::vector<std::pair<qint64, QString>> labels{
        {0, "0.0 MB"}, {1572864, "1.5 MB"}, {1048575, "1.0 MB"}, {104857600, "100.0 MB"}};
    for (const auto& [size, label] : labels) {
        UpdateInfo sized;
        sized.size = size;
        EXPECT_EQ(sized.sizeLabel(), label) << size;
    }
}

TEST(AutoUpdateTest, SlowOrUnreachableFeedOffersNothing)
{
    {
        UpdateApp u;
        // Well below the reply's delay of 1000 ms, so the timeout comes first, with enough
        // distance to hold on a slow machine.
        u.options.receiveTimeoutMs = 150;
        u.serveFeed(feedOf({asset("1.0.3")}).withDelay(1000));
        LogCapture log;
        EXPECT_FALSE(run(u.service()->check()));
        EXPECT_TRUE(log.contains("[AutoUpdate] check failed: Receive timed out"))
            << str(log.lines().join("\n"));
    }
    {
        UpdateApp u;
        u.app.backend().refuseConnections();
        LogCapture log;
        EXPECT_FALSE(run(u.service()->check()));
        // The text after the prefix is left open, because the wording of a refused connection
        // comes from the network layer. What counts is a single failure line.
        EXPECT_EQ(log.linesStartingWith("[AutoUpdate] check failed: ").size(), 1);
    }
}

TEST(AutoUpdateTest, OnlyHttpsLeavesTheMachine)
{
    const std::vector<std::pair<QString, bool>> urls{
        {"https://corvanta.supabase.co/storage/v1/object/public/updates/win", true},
        {"http://127.0.0.1:8080/updates", true},
        {"http://127.5.0.1/updates", true},
        {"http://[::1]:9000/updates", true},
        {"http://localhost:8080/updates", false},
        {"http://corvanta.supabase.co/updates", false},
        {"ftp://127.0.0.1/updates", false},
        {"file:///tmp/updates", false},
        {"https://", false},
    };
    for (const auto& [url, allowed] : urls)
        EXPECT_EQ(AutoUpdateService::isAllowedUrl(QUrl(url)), allowed) << str(url);

    // "localhost" reaches the stand-in if it were let through, so a refusal that failed shows.
    UpdateApp u;
    const QString plain =
        QStringLiteral("http://localhost:%1%2").arg(u.app.backend().port()).arg(kFolderPath);
    u.serveFeed(feedOf({asset("1.0.3")}));
    u.servePackage("Corvanta-1.0.3-full.nupkg",
                   Reply::bytes(packageBytes(), "application/octet-stream"));
    u.options.feedFolderUrl = plain;
    LogCapture log;
    EXPECT_FALSE(run(u.service()->check()));
    EXPECT_TRUE(log.contains("[AutoUpdate] check failed: refusing a feed that is not https"));

    // apply() has to check the address itself, since this offer never passed through check().
    UpdateInfo info = u.infoFor("1.0.3");
    info.downloadUrl = plain + "/" + info.fileName;
    EXPECT_FALSE(run(u.service()->apply(info)));
    EXPECT_TRUE(log.contains("[AutoUpdate] apply failed: refusing a package that is not https"));
    // Counts requests of both calls: each refusal came before anything was sent.
    EXPECT_EQ(u.app.backend().count(), 0);
    EXPECT_TRUE(u.updater->startedProgram.isEmpty());
}

TEST(AutoUpdateTest, VerifiedPackageGoesToTheUpdaterWithItsArguments)
{
    struct Case {
        const char* name;
        bool sha256;
        bool sha1;
    };
    const std::vector<Case> cases{
        {"SHA-256", true, false}, {"SHA-1 only", false, true}, {"both", true, true}};
    for (const auto& c : cases) {
        UpdateApp u;
        const QByteArray bytes = packageBytes(300000);
        QJsonObject a = asset("1.0.3", "Full", bytes);
        // Taking a digest out of the feed entry makes the service rely on the other one, so each
        // algorithm is shown to be enough by itself.
        if (!c.sha256)
            a.remove("SHA256");
        if (!c.sha1)
            a.remove("SHA1");
        u.serveFeed(feedOf({a}));
        u.servePackage("Corvanta-1.0.3-full.nupkg",
                       Reply::bytes(bytes, "application/octet-stream"));
        // One service for both steps, as in the application: the offer that check() returns goes
        // unchanged into apply().
        auto service = u.service();
        const auto info = run(service->check());
        ASSERT_TRUE(info) << c.name;
        QList<double> progress;
        EXPECT_TRUE(run(service->apply(*info, [&](double f) { progress << f; }))) << c.name;

        const QString path = QDir(u.app.dir()).filePath("Corvanta-1.0.3-full.nupkg");
        EXPECT_EQ(u.updater->startedProgram, QStringLiteral("C:\\Corvanta\\Update.exe")) << c.name;
        EXPECT_EQ(u.updater->startedArgs,
                  (QStringList{"apply", "--package", QDir::toNativeSeparators(path), "--waitPid",
                               "4242"}))
            << c.name;
        // Checked directly after run() returns, without another wait: apply() completes only after
        // it has asked for the exit.
        EXPECT_EQ(u.updater->exits, 1) << c.name;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.name;
        // The package must stay on disk with its full content, because the updater opens it after
        // this process has ended.
        EXPECT_EQ(file.readAll(), bytes) << c.name;
        ASSERT_FALSE(progress.isEmpty()) << c.name;
        EXPECT_DOUBLE_EQ(progress.last(), 1.0) << c.name;
        // The bar may never move backwards, and the last report must be exactly 1, not merely
        // close to it.
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end())) << c.name;
    }
}

TEST(AutoUpdateTest, FailedDownloadOrVerificationDeletesThePackage)
{
    const QByteArray bytes = packageBytes();
    struct Case {
        const char* name;
        Reply package;
        // Changes the offer and not the reply, so the same good bytes can fail on one chosen
        // field. The offer starts out matching, and a case that leaves it alone gets its failure
        // from the reply.
        std::function<void(UpdateInfo&)> alter;
        QString logged;
    };
    // The truncated body would fail the digest as well, yet the size line is expected, so the size
    // is compared before the digest. In the size case the digest is right and 200000 against
    // 200001 bytes is enough to refuse.
    const std::vector<Case> cases{
        {"digest", Reply::bytes(bytes, "application/octet-stream"),
         [](UpdateInfo& i) { i.sha256 = hexDigest("other", QCryptographicHash::Sha256); },
         "SHA-256 mismatch"},
        {"sha1 digest", Reply::bytes(bytes, "application/octet-stream"),
         [&](UpdateInfo& i) {
             i.sha256.clear();
             i.sha1 = hexDigest(bytes + "x", QCryptographicHash::Sha1);
         },
         "SHA-1 mismatch"},
        {"size", Reply::bytes(bytes, "application/octet-stream"),
         [](UpdateInfo& i) { i.size += 1; },
         "size mismatch: 200000 bytes received, the feed lists 200001"},
        {"truncated", Reply::bytes(bytes.left(1000), "application/octet-stream"),
         [](UpdateInfo&) {}, "size mismatch: 1000 bytes received"},
        {"missing", Reply::json(QJsonObject{{"detail", "Not Found"}}, 404), [](UpdateInfo&) {},
         "HTTP 404"},
    };
    for (const auto& c : cases) {
        UpdateApp u;
        UpdateInfo info = u.infoFor("1.0.3", bytes);
        c.alter(info);
        u.servePackage(info.fileName, c.package);
        LogCapture log;
        EXPECT_FALSE(run(u.service()->apply(info))) << c.name;
        EXPECT_TRUE(log.contains("[AutoUpdate] apply failed: " + c.logged))
            << c.name << str(log.lines().join("\n"));
        // Nothing may be left under the final name, or an unverified package could later be taken
        // for a good one. This holds for the 404 case too.
        EXPECT_FALSE(QFileInfo::exists(QDir(u.app.dir()).filePath(info.fileName))) << c.name;
        EXPECT_TRUE(u.updater->startedProgram.isEmpty()) << c.name;
        EXPECT_EQ(u.updater->exits, 0) << c.name;
    }
}

TEST(AutoUpdateTest, FileNameMustBeAPlainName)
{
    // The name is joined to the download folder, so anything that could lead out of it must be
    // refused: both kinds of slash, a drive prefix, the dot names and the empty name. Backslash
    // and drive forms are refused on every platform, not only on Windows.
    for (const QString name : {"../Corvanta.nupkg", "sub/Corvanta.nupkg", "sub\\Corvanta.nupkg",
                               "C:Corvanta.nupkg", "..", ".", ""}) {
        UpdateApp u;
        UpdateInfo info = u.infoFor("1.0.3");
        info.fileName = name;
        // The address is valid and the package is served, so the name is the sole reason for the
        // refusal.
        info.downloadUrl = u.folderUrl() + "/Corvanta.nupkg";
        u.servePackage("Corvanta.nupkg", Reply::bytes(packageBytes(), "application/octet-stream"));
        LogCapture log;
        EXPECT_FALSE(run(u.service()->apply(info))) << str(name);
        EXPECT_TRUE(log.contains("[AutoUpdate] apply failed: not a plain file name: " + name))
            << str(name);
        // The name is checked before the download begins, so no request is made.
        EXPECT_EQ(u.app.backend().count(), 0) << str(name);
    }
}

TEST(AutoUpdateTest, DownloadWithoutATotalReportsNoProgress)
{
    UpdateApp u;
    RawServer raw;
    const QByteArray bytes = packageBytes(50000);
    UpdateInfo info = u.infoFor("1.0.3", bytes);
    info.downloadUrl = raw.url(info.fileName);
    QList<double> progress;
    std::optional<bool> result;
    auto task = [&]() -> QCoro::Task<> {
        // The temporary service lives until the whole expression ends, which includes the
        // co_await, so it is still there when the download resumes.
        result = co_await u.service()->apply(info, [&](double f) { progress << f; });
    };
    // A QCoro task starts at the call and runs to its first suspension, so the request goes out
    // while this test continues with the server side. run() could not be used, as nobody would
    // then answer.
    auto running = task();
    ASSERT_TRUE(raw.waitForRequest());
    // The offer does list a size, but progress is measured against the response's own length.
    // Without that length there is no fraction to report, and the download must still succeed.
    raw.head(std::nullopt);
    raw.send(bytes.left(20000));
    raw.send(bytes.mid(20000));
    raw.finish();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    EXPECT_TRUE(progress.isEmpty()) << progress.size();
    EXPECT_EQ(u.updater->exits, 1);
}

TEST(VelopackUpdaterTest, MissingUpdaterIsReportedAfterTheDownload)
{
    UpdateApp u;
    // The installed layout: the application runs from "current" and Update.exe lies one folder
    // above, which is why the expected path has no "current" in it.
    QDir(u.app.dir()).mkpath("install/current");
    auto layer = std::make_shared<RecordingVelopack>(QDir(u.app.dir()).filePath("install/current"));
    const QString expected =
        QDir::toNativeSeparators(QDir(u.app.dir()).filePath("install/Update.exe"));
    EXPECT_EQ(layer->updaterPath(), expected);
    EXPECT_FALSE(layer->updaterExists());
    UpdateInfo info = u.infoFor("1.0.3");
    u.servePackage(info.fileName, Reply::bytes(packageBytes(), "application/octet-stream"));
    LogCapture log;
    EXPECT_FALSE(run(u.service(layer)->apply(info)));
    EXPECT_TRUE(log.contains("[AutoUpdate] Update.exe not found at " + expected +
                             " — app is not running from an installed Velopack layout."))
        << str(log.lines().join("\n"));
    EXPECT_EQ(layer->exits, 0);
    // The package was fetched once, so the missing updater is noticed after the download and not
    // before it.
    EXPECT_EQ(u.app.backend().requestsTo("GET", kFolderPath + "/" + info.fileName).size(), 1);
}

TEST(VelopackUpdaterTest, UpdaterGetsEachArgumentWholeWithoutAShell)
{
#ifndef Q_OS_UNIX
    GTEST_SKIP() << "the stand-in updater is a shell script";
#else
    UpdateApp u;
    QDir root(u.app.dir());
    root.mkpath("install/current");
    root.mkpath("dl dir");
    // Writes each argument on a line of its own: a shell in between would split or run them.
    QFile script(root.filePath("install/Update.exe"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The arguments are written to args.tmp and then renamed to args.txt. The wait below looks
    // only for args.txt, so it cannot find a file that is still being written.
    script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname "
                 "\"$0\")/args.tmp\"\n"
                 "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args.txt\"\n");
    // Closed before it is started, so the content is flushed; Linux also refuses to execute a file
    // that is still open for writing.
    script.close();
    // Starting the script directly needs the execute bit, which a newly written file does not
    // have.
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    auto layer = std::make_shared<RecordingVelopack>(root.filePath("install/current"));
    ASSERT_TRUE(layer->updaterExists());

    const QByteArray bytes = packageBytes(4096);
    UpdateInfo info = u.infoFor("1.0.3", bytes);
    // The space would split the argument and the semicolon would begin a second command if a shell
    // ever saw the line. The folder name has a space for the same reason.
    info.fileName = "Corvanta 1.0.3;echo x-full.nupkg";
    // The address needs the spaces encoded, while the saved file takes its name from fileName with
    // real spaces.
    info.downloadUrl = u.folderUrl() + "/Corvanta%201.0.3;echo%20x-full.nupkg";
    u.app.backend().on("GET", kFolderPath + "/*", Reply::bytes(bytes, "application/octet-stream"));
    u.options.downloadDir = root.filePath("dl dir");
    EXPECT_TRUE(run(u.service(layer)->apply(info)));
    EXPECT_EQ(layer->exits, 1);

    QFile args(root.filePath("install/args.txt"));
    // The updater runs detached, so it may still be writing its file after apply() has returned.
    ASSERT_TRUE(waitUntil([&] { return args.exists(); }));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    const QString package = QDir::toNativeSeparators(root.filePath("dl dir/" + info.fileName));
    // The process id is the real one here, since RecordingVelopack does not replace it. Empty
    // parts are skipped because the last line ends with a newline.
    EXPECT_EQ(QString::fromUtf8(args.readAll()).split('\n', Qt::SkipEmptyParts),
              (QStringList{"apply", "--package", package, "--waitPid",
                           QString::number(QCoreApplication::applicationPid())}));
#endif
}

// ---- the sheet

TEST(UpdateSheetTest, NothingNewerShowsNoSheet)
{
    UpdateApp u;
    u.serveFeed(feedOf({asset("1.0.2"), asset("1.0.9", "Delta")}));
    // The sheet's entry point takes its service from the container, so the override must be in
    // place before the call.
    u.app.container().overrideWith(autoUpdateServiceProvider, u.service());
    SheetWindow w;
    run(checkForUpdateAndOffer(u.app.container(), &w.window, 0));
    // Shows that the feed was read, so the missing sheet is a decision and not a check that never
    // ran.
    EXPECT_EQ(u.app.backend().requestsTo("GET", kFolderPath + "/releases.win.json").size(), 1);
    EXPECT_TRUE(w.host->sheets().isEmpty());
}

TEST(UpdateSheetTest, OfferShowsTheVersionAndLaterClosesIt)
{
    UpdateApp u;
    QJsonObject big = asset("1.0.3");
    big["Size"] = 52428800;
    u.serveFeed(feedOf({big}));
    u.app.container().overrideWith(autoUpdateServiceProvider, u.service());
    SheetWindow w;
    // Set when the call returns. That happens only once the sheet is closed, so it tells a closed
    // sheet from one that is merely open.
    bool done = false;
    auto offer = [&]() -> QCoro::Task<> {
        co_await checkForUpdateAndOffer(u.app.container(), &w.window, 0);
        done = true;
    };
    auto running = offer();
    ASSERT_TRUE(waitUntil([&] { return w.sheet() != nullptr; }));
    AppSheet* sheet = w.sheet();
    EXPECT_EQ(labelText(sheet, "updateTitle"), QStringLiteral("Aggiornamento disponibile"));
    EXPECT_EQ(labelText(sheet, "updateSubtitle"), QStringLiteral("v1.0.3 · 50.0 MB"));
    EXPECT_EQ(labelText(sheet, "updateMessage"),
              QStringLiteral("È disponibile una nuova versione di Corvanta. Vuoi installarla ora? "
                             "L'app si riavvierà subito dopo."));
    // The progress and error parts already exist in the offer but are hidden until they are
    // needed.
    EXPECT_FALSE(shown(sheet, "updateProgress"));
    EXPECT_FALSE(shown(sheet, "updatePercent"));
    EXPECT_FALSE(shown(sheet, "updateError"));
    auto* later = sheet->findChild<SecondaryButton*>("updateLaterButton");
    auto* now = sheet->findChild<PrimaryButton*>("updateNowButton");
    ASSERT_TRUE(later && now);
    EXPECT_EQ(now->label(), QStringLiteral("Aggiorna ora"));
    // The second button is twice as wide as the first.
    EXPECT_NEAR(double(now->width()) / later->width(), 2.0, 0.1);
    w.window.grab().save("/tmp/h9_update_offer.png");
    QTest::mouseClick(later, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(w.host->sheets().isEmpty());
}

TEST(UpdateSheetTest, DownloadShowsProgressAndCannotBeDismissedThenFailsOnAMismatch)
{
    // The sheet is opened directly on a ready offer, so no feed is served. RawServer holds the
    // download still at each stage while the sheet is examined.
    UpdateApp u;
    RawServer raw;
    const QByteArray bytes = packageBytes(80000);
    UpdateInfo info = u.infoFor("1.0.3", bytes);
    info.downloadUrl = raw.url(info.fileName);
    // The digest of other content, so the download itself runs to the end and fails only at
    // verification.
    info.sha256 = hexDigest(bytes + "tampered", QCryptographicHash::Sha256);
    SheetWindow w;
    auto running = showUpdateAvailableSheet(&w.window, info, u.service());
    ASSERT_TRUE(waitUntil([&] { return w.sheet() != nullptr; }));
    AppSheet* sheet = w.sheet();
    auto* later = sheet->findChild<SecondaryButton*>("updateLaterButton");
    auto* now = sheet->findChild<PrimaryButton*>("updateNowButton");
    auto* content = sheet->findChild<UpdateSheet*>();
    QTest::mouseClick(now, Qt::LeftButton);
    ASSERT_TRUE(raw.waitForRequest());

    EXPECT_TRUE(content->isApplying());
    EXPECT_EQ(
        labelText(sheet, "updateMessage"),
        QStringLiteral("Scaricamento in corso. L'app si riavvierà automaticamente al termine."));
    EXPECT_TRUE(shown(sheet, "updateProgress"));
    // No header has been sent yet, so the total is unknown: the bar runs without a value and no
    // percentage is shown.
    EXPECT_TRUE(sheetChild(sheet, "updateProgress")->property("indeterminate").toBool());
    EXPECT_FALSE(shown(sheet, "updatePercent"));
    EXPECT_FALSE(later->isEnabled());
    EXPECT_FALSE(now->isEnabled());
    EXPECT_EQ(now->label(), QStringLiteral("Scaricamento…"));
    // Neither the barrier nor Escape closes it meanwhile.
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_EQ(w.sheet(), sheet);

    // The length makes the total known, and the first quarter, 20000 of 80000 bytes, must turn the
    // bar into a measured one at 25%.
    raw.head(bytes.size());
    raw.send(bytes.left(bytes.size() / 4));
    ASSERT_TRUE(waitUntil([&] { return content->progress() >= 0.25; }));
    EXPECT_FALSE(sheetChild(sheet, "updateProgress")->property("indeterminate").toBool());
    EXPECT_TRUE(shown(sheet, "updatePercent"));
    EXPECT_EQ(labelText(sheet, "updatePercent"), QStringLiteral("25%"));
    w.window.grab().save("/tmp/h9_update_progress.png");

    // Started before the rest of the body is sent, because the last bytes set off the verification
    // whose failure line is expected.
    LogCapture log;
    raw.send(bytes.mid(bytes.size() / 4));
    raw.finish();
    ASSERT_TRUE(waitUntil([&] { return !content->isApplying(); }));
    EXPECT_EQ(labelText(sheet, "updateError"),
              QStringLiteral("Aggiornamento fallito. L'app riproverà al prossimo avvio."));
    EXPECT_TRUE(shown(sheet, "updateError"));
    EXPECT_TRUE(log.contains("[AutoUpdate] apply failed: SHA-256 mismatch"));
    EXPECT_FALSE(QFileInfo::exists(QDir(u.app.dir()).filePath(info.fileName)));
    // After a failure the sheet goes back to its first state, so the user can try again or close
    // it. The Escape key that had no effect during the download closes it now.
    EXPECT_TRUE(later->isEnabled());
    EXPECT_TRUE(now->isEnabled());
    EXPECT_EQ(now->label(), QStringLiteral("Aggiorna ora"));
    EXPECT_TRUE(u.updater->startedProgram.isEmpty());
    w.window.grab().save("/tmp/h9_update_failed.png");
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return w.host->sheets().isEmpty(); }));
}

TEST(UpdateSheetTest, VerifiedPackageStartsTheUpdaterAndTheSheetWaitsForTheExit)
{
    UpdateApp u;
    const QByteArray bytes = packageBytes();
    u.serveFeed(feedOf({asset("1.0.3", "Full", bytes)}));
    u.servePackage("Corvanta-1.0.3-full.nupkg", Reply::bytes(bytes, "application/octet-stream"));
    u.app.container().overrideWith(autoUpdateServiceProvider, u.service());
    SheetWindow w;
    auto running = checkForUpdateAndOffer(u.app.container(), &w.window, 0);
    ASSERT_TRUE(waitUntil([&] { return w.sheet() != nullptr; }));
    AppSheet* sheet = w.sheet();
    QTest::mouseClick(sheet->findChild<PrimaryButton*>("updateNowButton"), Qt::LeftButton);
    // The fake only counts the exit, so the process goes on and the sheet can be seen in the
    // moment before a real application would end.
    ASSERT_TRUE(waitUntil([&] { return u.updater->exits == 1; }));
    EXPECT_EQ(u.updater->startedArgs.value(0), QStringLiteral("apply"));
    EXPECT_EQ(w.sheet(), sheet);
    // Success must not reset the sheet: it stays open at 100% and still applying, so the buttons
    // cannot start a second run while the exit is pending.
    EXPECT_TRUE(sheet->findChild<UpdateSheet*>()->isApplying());
    EXPECT_EQ(labelText(sheet, "updatePercent"), QStringLiteral("100%"));
    EXPECT_FALSE(shown(sheet, "updateError"));
}

TEST(UpdateSheetTest, WithoutAnInstalledUpdaterTheSheetShowsTheFailure)
{
    // The service as the application builds it: feed folder from the settings, the running
    // version from the application, the updater beside this executable (there is none).
    ASSERT_FALSE(QFileInfo::exists(QCoreApplication::applicationDirPath() + "/../Update.exe"));
    UpdateApp u;
    const QString previousVersion = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion("1.0.2");
    // The package lands in the shared temporary folder: a name of this run only.
    const QString version = "1.0.3." + QString::number(QCoreApplication::applicationPid());
    const QByteArray bytes = packageBytes();
    u.serveFeed(feedOf({asset(version, "Full", bytes), asset("1.0.1", "Full", bytes)}));
    const QString fileName = QStringLiteral("Corvanta-%1-full.nupkg").arg(version);
    u.servePackage(fileName, Reply::bytes(bytes, "application/octet-stream"));
    // Stored before the check, which builds its feed address from this setting. No service
    // override is set here, so the container creates the real one.
    u.app.settings().prefs().setValue(AppSettings::kUpdateFeedFolder, u.folderUrl());
    SheetWindow w;
    auto running = checkForUpdateAndOffer(u.app.container(), &w.window, 0);
    // The result is kept instead of asserted at once. A failed ASSERT leaves the test immediately,
    // and the changed application version would then stay in force for the tests that follow.
    const bool opened = waitUntil([&] { return w.sheet() != nullptr; });
    QCoreApplication::setApplicationVersion(previousVersion);
    ASSERT_TRUE(opened);
    AppSheet* sheet = w.sheet();
    LogCapture log;
    QTest::mouseClick(sheet->findChild<PrimaryButton*>("updateNowButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shown(sheet, "updateError"); }));
    EXPECT_EQ(labelText(sheet, "updateError"),
              QStringLiteral("Aggiornamento fallito. L'app riproverà al prossimo avvio."));
    EXPECT_TRUE(log.contains("[AutoUpdate] Update.exe not found at "))
        << str(log.lines().join("\n"));
    const QString downloaded = QDir(QDir::tempPath()).filePath(fileName);
    // Unlike a failed download or digest, a missing updater leaves the verified package on disk,
    // so the test has to remove it itself.
    EXPECT_TRUE(QFileInfo::exists(downloaded));
    QFile::remove(downloaded);
}
