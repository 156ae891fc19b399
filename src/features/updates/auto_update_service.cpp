/*
 * Finds a newer full package in a JSON release feed, downloads and verifies it, and passes it to
 * an external updater before the application exits. Helpers below the public calls throw on bad
 * input, and check() and apply() turn those exceptions into a log line and an empty or false
 * result. The UpdateInfo that check() yields is what apply() expects, and download() tests its
 * name, address and digests again before using them. Values needed after a suspension are copied
 * out of the service first, since it may be gone when the coroutine resumes.
 */
#include "features/updates/auto_update_service.h"

#include "core/models/json_read.h"
#include "core/net/reply_watch.h"
#include "core/platform/velopack_updater.h"
#include "core/utils/exception_text.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <chrono>
#include <stdexcept>

namespace {

// Hands the object to the event loop for deletion, so it stays alive until the signal handler now
// running has returned.
struct LaterDeleter {
    void operator()(QObject* o) const { o->deleteLater(); }
};
// The coroutine resumes inside the reply's finished signal: neither the reply nor its
// manager may be deleted there.
using NetworkOwner = std::unique_ptr<QNetworkAccessManager, LaterDeleter>;
using ReplyOwner = std::unique_ptr<QNetworkReply, LaterDeleter>;

// The text travels as UTF-8 inside the exception, which is why download() reads what() back with
// fromUtf8.
[[noreturn]] void fail(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

// Throws unless the reply ended with a successful status.
void requireSuccess(QNetworkReply* reply, const ReplyWatch* watch)
{
    // A timeout is reported ahead of the status, so its message is not replaced by a general
    // network error.
    if (const auto fired = watch->fired()) {
        fail(*fired == ApiErrorType::connectionTimeout ? QStringLiteral("Connection timed out")
                                                       : QStringLiteral("Receive timed out"));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without an HTTP status no response came in, and the reply's own error text is the only
    // explanation. Once a status exists it alone decides: a body cut short after a 200 still
    // passes here, and download() catches that by comparing sizes.
    if (!status.isValid())
        fail(reply->errorString());
    if (status.toInt() < 200 || status.toInt() > 299)
        fail(QStringLiteral("HTTP %1").arg(status.toInt()));
}

// An empty string counts as present; only a missing field or another JSON type throws.
QString requireText(const QJsonObject& asset, const QString& key)
{
    const QJsonValue v = asset.value(key);
    if (!v.isString())
        fail(QStringLiteral("asset field \"%1\" is missing or not text").arg(key));
    return v.toString();
}

// A missing or null field gives an empty string, while a number, list or map throws. Trimming
// makes a digest of nothing but blanks count as absent.
QString optionalText(const QJsonObject& asset, const QString& key)
{
    const QJsonValue v = asset.value(key);
    if (!v.isUndefined() && !v.isNull() && !v.isString())
        fail(QStringLiteral("asset field \"%1\" is not text").arg(key));
    return v.toString().trimmed();
}

// A feed without "Assets" simply has no packages, but a wrongly shaped one throws: a single entry
// that is not an object rejects the whole list. The match on "Full" is case-sensitive, and entries
// of other types are skipped.
QList<QJsonObject> fullAssets(const QJsonObject& feed)
{
    const QJsonValue assets = feed.value(QLatin1String("Assets"));
    if (assets.isUndefined() || assets.isNull())
        return {};
    if (!assets.isArray())
        fail(QStringLiteral("\"Assets\" is not a list"));
    QList<QJsonObject> full;
    for (const QJsonValue& v : assets.toArray()) {
        if (!v.isObject())
            fail(QStringLiteral("an asset is not a map"));
        if (v.toObject().value(QLatin1String("Type")).toString() == QLatin1String("Full"))
            full << v.toObject();
    }
    return full;
}

// Runs only on the newest entry, so a bad size or a missing digest in an older package does not
// block an update.
UpdateInfo infoOf(const QJsonObject& asset, const QString& folder)
{
    UpdateInfo info;
    info.version = requireText(asset, QStringLiteral("Version"));
    info.fileName = requireText(asset, QStringLiteral("FileName"));
    // Truncated to whole bytes, and only from a number that fits (a cast of 1e20 is undefined).
    const std::optional<qint64> size = jsonread::truncatedWhole(asset.value(QLatin1String("Size")));
    if (!size || *size < 0)
        fail(QStringLiteral("asset field \"Size\" is missing or not a size"));
    info.size = *size;
    // The folder has already lost its trailing slashes in the constructor, so exactly one slash is
    // added here.
    info.downloadUrl = folder + QLatin1Char('/') + info.fileName;
    info.sha256 = optionalText(asset, QStringLiteral("SHA256"));
    info.sha1 = optionalText(asset, QStringLiteral("SHA1"));
    // A package that cannot be verified is never installed, so it is not offered either.
    if (info.sha256.isEmpty() && info.sha1.isEmpty())
        fail(QStringLiteral("asset %1 lists no SHA256 or SHA1 digest").arg(info.version));
    return info;
}

// The name is joined to the download folder, so anything that could lead out of it is refused:
// separators, a drive colon, "." and ".." in any position. A name such as "a..b.nupkg" is
// therefore refused too.
bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char(':')) &&
           !name.contains(QLatin1String(".."));
}

// A number too large for 64 bits also fails to convert and counts as 0.
qint64 versionPart(const QString& part)
{
    bool ok = false;
    const qint64 value = part.toLongLong(&ok);
    return ok ? value : 0;
}

} // namespace

// 1572864 bytes divided by 1048576 gives "1.5 MB".
QString UpdateInfo::sizeLabel() const
{
    return QString::number(double(size) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}

AutoUpdateService::AutoUpdateService(AutoUpdateOptions options,
                                     std::shared_ptr<UpdaterProcess> updater, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_updater(std::move(updater))
{
    while (m_options.feedFolderUrl.endsWith(QLatin1Char('/')))
        m_options.feedFolderUrl.chop(1);
}

// Parts are compared as numbers from the left and the first difference decides: "1.10.0" is newer
// than "1.9.3" because 10 > 9, although it sorts lower as text. "1.2" and "1.2.0" are equal, the
// missing part being 0.
int AutoUpdateService::compareVersion(const QString& a, const QString& b)
{
    const QStringList left = a.split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    const qsizetype parts = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < parts; ++i) {
        const qint64 x = i < left.size() ? versionPart(left[i]) : 0;
        const qint64 y = i < right.size() ? versionPart(right[i]) : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool AutoUpdateService::isAllowedUrl(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    // Plain http only to a literal loopback address: the tests' stand-in, never the network.
    return url.scheme() == QLatin1String("http") && QHostAddress(url.host()).isLoopback();
}

QString AutoUpdateService::feedUrl() const
{
    return m_options.feedFolderUrl + QStringLiteral("/releases.win.json");
}

// The caller cannot tell a failed check from an up-to-date application; only the log shows the
// difference.
QCoro::Task<std::optional<UpdateInfo>> AutoUpdateService::check()
{
    std::optional<UpdateInfo> found;
    std::exception_ptr error;
    try {
        found = co_await fetchNewest();
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        qDebug().noquote() << QStringLiteral("[AutoUpdate] check failed: ") +
                                  exceptionText(error, QStringLiteral("unknown error"));
        co_return std::nullopt;
    }
    co_return found;
}

// Returns nothing for an empty body, a feed without full packages or no newer version, and throws
// for everything malformed.
QCoro::Task<std::optional<UpdateInfo>> AutoUpdateService::fetchNewest()
{
    const QUrl url(feedUrl());
    if (!isAllowedUrl(url))
        fail(QStringLiteral("refusing a feed that is not https: ") + url.toDisplayString());
    // Copied before the wait, so nothing after it reads a member of the service.
    const AutoUpdateOptions options = m_options;
    // The manager is declared before the reply, so the reply is released first when the coroutine
    // ends.
    NetworkOwner nam(new QNetworkAccessManager);
    ReplyOwner reply(nam->get(QNetworkRequest(url)));
    auto* watch = new ReplyWatch(reply.get(), options.connectTimeoutMs, options.receiveTimeoutMs,
                                 options.receiveTimeoutMs);
    if (!reply->isFinished())
        co_await qCoro(reply.get()).waitForFinished();
    requireSuccess(reply.get(), watch);
    const QByteArray body = reply->readAll();
    // Tested before parsing, because an empty body would otherwise be reported as a JSON error.
    if (body.trimmed().isEmpty())
        co_return std::nullopt;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        fail(QStringLiteral("feed is not JSON: ") + parseError.errorString());
    if (!doc.isObject())
        fail(QStringLiteral("feed is not a JSON map"));

    const QList<QJsonObject> full = fullAssets(doc.object());
    if (full.isEmpty())
        co_return std::nullopt;
    // The feed need not be sorted. With 1.3.9, 1.10.0 and 1.4.0 listed, the loop settles on
    // 1.10.0; the strict comparison keeps the first entry among equal versions. Each full entry
    // needs a text version, or the check fails.
    QJsonObject newest = full.first();
    QString newestVersion = requireText(newest, QStringLiteral("Version"));
    for (const QJsonObject& asset : full) {
        const QString version = requireText(asset, QStringLiteral("Version"));
        if (compareVersion(version, newestVersion) > 0) {
            newest = asset;
            newestVersion = version;
        }
    }
    // An equal version is not an update, and an older one is never offered as a downgrade.
    if (compareVersion(newestVersion, options.runningVersion) <= 0)
        co_return std::nullopt;
    std::optional<UpdateInfo> info = infoOf(newest, options.feedFolderUrl);
    co_return info;
}

// Returns the path of the verified file or throws. The members are read before the first
// suspension, and the name, address and digest checks come before the file is opened, so a refusal
// there leaves an existing file untouched.
QCoro::Task<QString> AutoUpdateService::download(UpdateInfo info, ProgressCallback onProgress)
{
    if (!isPlainFileName(info.fileName))
        fail(QStringLiteral("not a plain file name: ") + info.fileName);
    const QUrl url(info.downloadUrl);
    if (!isAllowedUrl(url))
        fail(QStringLiteral("refusing a package that is not https: ") + url.toDisplayString());
    if (info.sha256.isEmpty() && info.sha1.isEmpty())
        fail(QStringLiteral("no digest to verify ") + info.fileName);

    const QString path = QDir(m_options.downloadDir).filePath(info.fileName);
    auto file = std::make_shared<QFile>(path);
    // Truncating discards what an earlier attempt left under the same name.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file->errorString());
    // SHA-1 is used only when the feed gives no SHA-256; a SHA-256 mismatch does not fall back to
    // it.
    const bool useSha256 = !info.sha256.isEmpty();
    // The hash, counter and flag are shared with the readyRead handler. The reply is deleted later
    // than this coroutine's frame, so the handler must not refer to locals of that frame.
    auto hash = std::make_shared<QCryptographicHash>(useSha256 ? QCryptographicHash::Sha256
                                                               : QCryptographicHash::Sha1);
    auto received = std::make_shared<qint64>(0);
    auto writeFailed = std::make_shared<bool>(false);

    const int stallMs = m_options.downloadStallMs;
    NetworkOwner nam(new QNetworkAccessManager);
    ReplyOwner reply(nam->get(QNetworkRequest(url)));
    QNetworkReply* r = reply.get();
    auto* watch = new ReplyWatch(r, stallMs, stallMs, stallMs);
    // Hashed while it arrives, so the check needs no second pass over the file. Progress
    // follows each chunk against the announced length: Qt's own progress signal is rate
    // limited and, without a length, reports the received bytes as the total at the end.
    auto take = [r, file, hash, received, writeFailed, onProgress] {
        const QByteArray chunk = r->readAll();
        if (chunk.isEmpty())
            return;
        hash->addData(chunk);
        *received += chunk.size();
        // A short write is only remembered here, because this runs inside a signal handler; the
        // failure is raised after the transfer.
        if (file->write(chunk) != chunk.size())
            *writeFailed = true;
        // The body of an error response is written and hashed as well, but must not move the
        // progress bar. A missing length reads as 0 and gives no progress, which also avoids
        // dividing by zero; 26214400 of 52428800 bytes reports 0.5.
        const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const qint64 total = r->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (status >= 200 && status <= 299 && total > 0 && onProgress)
            onProgress(double(*received) / double(total));
    };
    QObject::connect(r, &QNetworkReply::readyRead, r, take);
    if (!r->isFinished())
        co_await qCoro(r).waitForFinished();
    // Collects bytes still buffered when the reply finished; with nothing left it does nothing.
    take();
    // Closed before any check, since Windows does not delete a file that is still open and the
    // updater needs the complete contents.
    file->close();

    // A package that failed any step is never left behind for the updater to find.
    auto reject = [&](const QString& text) {
        QFile::remove(path);
        fail(text);
    };
    // The exception is caught only to delete the file, then thrown again with the same text.
    try {
        requireSuccess(r, watch);
    } catch (const std::exception& e) {
        reject(QString::fromUtf8(e.what()));
    }
    if (*writeFailed)
        reject(QStringLiteral("could not write ") + path);
    // Catches a transfer that ended early despite a good status, and names both sizes before the
    // less telling digest check.
    if (*received != info.size) {
        reject(QStringLiteral("size mismatch: %1 bytes received, the feed lists %2")
                   .arg(*received)
                   .arg(info.size));
    }
    // toHex() yields lower case, so the feed's digest is lowered to match one listed in capitals.
    const QByteArray expected = (useSha256 ? info.sha256 : info.sha1).toLatin1().toLower();
    if (hash->result().toHex() != expected)
        reject(useSha256 ? QStringLiteral("SHA-256 mismatch") : QStringLiteral("SHA-1 mismatch"));
    co_return path;
}

// Order matters: the package is verified before the updater is started, and the application exits
// only after that start. Any exception on the way ends in false with the application still
// running.
QCoro::Task<bool> AutoUpdateService::apply(UpdateInfo info, ProgressCallback onProgress)
{
    // Kept here: the process may be ending while this runs, the service with it.
    const std::shared_ptr<UpdaterProcess> updater = m_updater;
    const int exitDelayMs = m_options.exitDelayMs;
    QString path;
    std::exception_ptr error;
    try {
        path = co_await download(std::move(info), std::move(onProgress));
        const QString program = updater->updaterPath();
        if (!updater->updaterExists()) {
            qDebug().noquote() << QStringLiteral("[AutoUpdate] Update.exe not found at ") +
                                      program +
                                      QStringLiteral(" — app is not running from an installed "
                                                     "Velopack layout.");
            co_return false;
        }
        // The updater gets the package path with native separators and this process's id, so it
        // knows which process to wait for.
        const QStringList args{QStringLiteral("apply"), QStringLiteral("--package"),
                               QDir::toNativeSeparators(path), QStringLiteral("--waitPid"),
                               QString::number(updater->processId())};
        updater->startDetached(program, args);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        qDebug().noquote() << QStringLiteral("[AutoUpdate] apply failed: ") +
                                  exceptionText(error, QStringLiteral("unknown error"));
        co_return false;
    }
    // The updater waits for this process to end before it replaces the files.
    co_await QCoro::sleepFor(std::chrono::milliseconds(exitDelayMs));
    // Reached only when no step threw; the pause before it suspends the coroutine without blocking
    // the event loop.
    updater->exitApplication();
    co_return true;
}
