// The references with the client's libraries: the smallest program that maps every shared
// library the client maps (Qt Network, WebSockets, Sql, Svg, D-Bus, Concurrent, QCoro) and
// opens what a real client opens on its way to its first pages, when the client opens it: the
// keyring module's lookup of a stored secret, the TLS context and an SQLite store in its data
// folder (WAL, full sync), all once the first frame is on screen, as the client's login start
// does (nothing of the three before it). One label in a window of the client's size, with the
// same frame log as the one-label reference ("diagnostics/first_frame_log" in its INI,
// Corvanta/SameLibrariesReference.ini).
#include "frame_log.h"

#include "core/platform/keyring_module.h"
#include "core/platform/module_folder.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QWebSocket>

#include <functional>
#include <optional>

namespace {

// The TLS backend loaded and its default context made, as the client's first request does.
bool sameLibrariesOpenTls()
{
    if (!QSslSocket::supportsSsl())
        return false;
    const QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    return !tls.isNull();
}

// A store file opened as the client's document store opens its own.
bool sameLibrariesOpenStore()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dir);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("ref"));
    db.setDatabaseName(dir + QStringLiteral("/reference.sqlite"));
    if (!db.open())
        return false;
    QSqlQuery q(db);
    for (const char* sql :
         {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA busy_timeout=2000",
          "CREATE TABLE IF NOT EXISTS docs (k TEXT PRIMARY KEY, v TEXT)",
          "SELECT count(*) FROM sqlite_master"})
        q.exec(QString::fromLatin1(sql));
    return q.next();
}

// The keyring module opened from the client's build and a stored session looked up, as the
// client's start does (the answer is not waited for).
bool sameLibrariesLookUpKeyring()
{
    setModuleFolder(QCoreApplication::applicationDirPath() + QStringLiteral("/../src"));
    KeyringModule* module = keyringModule();
    if (!module)
        return false;
    module->start(KeyringModule::Op::read, QStringLiteral("Corvanta"), QStringLiteral("session"),
                  {}, [](const KeyringModuleAnswer&) {});
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Corvanta"));
    QApplication::setApplicationName(QStringLiteral("SameLibrariesReference"));
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Corvanta"),
                       QStringLiteral("SameLibrariesReference"));
    // As the client: the keyring lookup, the TLS context and the store once the first frame
    // is on screen. "reference/open_before_frame=all" opens all three before it (what the
    // first version of this reference did).
    const bool allBefore =
        settings.value(QStringLiteral("reference/open_before_frame")).toString() ==
        QLatin1String("all");
    bool opened = true;
    // The libraries the client maps are used, so none is dropped as unneeded at link time;
    // a web socket made loads the TLS backend, so it comes with the rest. Both live on.
    std::optional<QSvgRenderer> svg;
    std::optional<QWebSocket> socket;
    const auto openAll = [&] {
        const bool keyring = sameLibrariesLookUpKeyring();
        const bool tls = sameLibrariesOpenTls();
        const bool store = sameLibrariesOpenStore();
        svg.emplace();
        socket.emplace();
        opened = keyring && tls && store;
        if (!opened)
            qWarning("the same-libraries reference could not open all it opens");
    };
    if (allBefore)
        openAll();
    QLabel label(QStringLiteral("Corvanta"));
    label.setAlignment(Qt::AlignCenter);
    label.resize(1280, 720);
    const QString f = settings.value(QStringLiteral("diagnostics/first_frame_log")).toString();
    benchframe::FrameLog log(f, &label,
                             allBefore ? std::function<void()>() : std::function<void()>(openAll));
    label.show();
    return QApplication::exec();
}
