#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class UpdaterProcess;

// A full package of the release feed newer than the running version.
struct UpdateInfo {
    QString version;
    QString fileName;
    qint64 size = 0;     // bytes
    QString downloadUrl; // the feed folder + "/" + fileName
    // The digests the feed lists (hex); SHA-256 is checked when present, else SHA-1.
    QString sha256;
    QString sha1;

    // size in MiB with one decimal and " MB" ("50.0 MB").
    QString sizeLabel() const;
};

struct AutoUpdateOptions {
    QString feedFolderUrl;  // holds "releases.win.json" and the packages
    QString runningVersion; // the installed version
    QString downloadDir;    // the user's temporary folder
    int connectTimeoutMs = 5000;
    int receiveTimeoutMs = 10000;
    int downloadStallMs = 60000; // silence that ends a download
    int exitDelayMs = 250;       // between starting the updater and exiting
};

// Checks the installer framework's release feed and hands a newer full package to its updater.
class AutoUpdateService : public QObject {
    Q_OBJECT
public:
    using ProgressCallback = std::function<void(double fraction)>;

    AutoUpdateService(AutoUpdateOptions options, std::shared_ptr<UpdaterProcess> updater,
                      QObject* parent = nullptr);

    // Negative, zero or positive as a is older than, equal to or newer than b; dotted
    // numbers, a part that is not a whole number counts as 0, a missing part as 0.
    static int compareVersion(const QString& a, const QString& b);
    // https, or http to a loopback address (the stand-in backend of the tests).
    static bool isAllowedUrl(const QUrl& url);

    QString feedUrl() const;
    const AutoUpdateOptions& options() const { return m_options; }

    // The newest full package when it is newer than the running version; nothing otherwise,
    // and on any failure (logged only).
    QCoro::Task<std::optional<UpdateInfo>> check();

    // Downloads and verifies the package and starts the updater, then exits the application:
    // true once the updater has taken over. false when anything failed (logged).
    QCoro::Task<bool> apply(UpdateInfo info, ProgressCallback onProgress = {});

private:
    QCoro::Task<std::optional<UpdateInfo>> fetchNewest();
    QCoro::Task<QString> download(UpdateInfo info, ProgressCallback onProgress);

    AutoUpdateOptions m_options;
    std::shared_ptr<UpdaterProcess> m_updater;
};
