/*
 * Reads and writes the settings through one shared QSettings object, filling in built-in defaults
 * for missing keys. Both open functions first pass that object through privateSettings, which
 * prepares its folder and file for the owner alone. Addresses lose their trailing slashes on the
 * way out, so a hand-edited file is covered too.
 */
#include "core/config/app_settings.h"

#include "core/config/private_files.h"

#include <QFileInfo>

namespace {
const QString kDefaultApiBase = QStringLiteral("https://api.corvanta.app");
const QString kDefaultHostedDbUrl = QStringLiteral("https://corvanta.supabase.co");

// The file holds preferences of the signed-in member: the user's alone. ownFolder: the folder
// is the application's own (closed too); a file given by path leaves an existing folder alone.
std::shared_ptr<QSettings> privateSettings(std::shared_ptr<QSettings> settings, bool ownFolder) {
    const QString file = settings->fileName();
    const QString folder = QFileInfo(file).absolutePath();
    // When the folder cannot be made, the file step is skipped and the settings object is still
    // returned.
    if (ownFolder ? privatefiles::makeOwnFolder(folder) : privatefiles::makeFolder(folder))
        privatefiles::createFile(file);
    return settings;
}

QString trimSlash(QString s) {
    while (s.endsWith(QLatin1Char('/')))
        s.chop(1);
    return s;
}
} // namespace

AppSettings::AppSettings(std::shared_ptr<QSettings> settings)
    : m_settings(std::move(settings)) {}

std::shared_ptr<AppSettings> AppSettings::openDefault() {
    return std::make_shared<AppSettings>(privateSettings(
        std::make_shared<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                    QStringLiteral("Corvanta"), QStringLiteral("Corvanta")),
        true));
}

// Passes false because the given path may lie in a folder shared with other programs, whose mode
// must not change.
std::shared_ptr<AppSettings> AppSettings::openFile(const QString& path) {
    return std::make_shared<AppSettings>(
        privateSettings(std::make_shared<QSettings>(path, QSettings::IniFormat), false));
}

// The default applies only when the key is missing; a stored empty string is returned as empty.
QString AppSettings::apiBaseUrl() const {
    return trimSlash(m_settings->value(kApiBaseUrl, kDefaultApiBase).toString());
}

void AppSettings::setApiBaseUrl(const QString& url) {
    m_settings->setValue(kApiBaseUrl, trimSlash(url));
}

QString AppSettings::hostedDbUrl() const {
    return trimSlash(m_settings->value(kHostedDbUrl, kDefaultHostedDbUrl).toString());
}

QString AppSettings::hostedDbClientKey() const {
    return m_settings->value(kHostedDbClientKey).toString();
}

QString AppSettings::updateFeedFolderUrl() const {
    const QString set = m_settings->value(kUpdateFeedFolder).toString();
    // An empty entry counts as unset here, so the feed then follows hostedDbUrl, including a
    // changed one.
    if (!set.isEmpty())
        return trimSlash(set);
    return hostedDbUrl() + QStringLiteral("/storage/v1/object/public/updates/win");
}

QVariantMap AppSettings::remoteConfigDefaults() {
    return {
        {QStringLiteral("offline_queue_enabled"), true},
        {QStringLiteral("community_enabled"), true},
        {QStringLiteral("nutrition_ai_enabled"), true},
        {QStringLiteral("rate_prompt_enabled"), true},
        {QStringLiteral("kill_workout_coop"), false},
        {QStringLiteral("kill_leaderboard"), false},
        {QStringLiteral("feed_page_size"), 20},
        {QStringLiteral("rate_prompt_workouts_required"), 5},
        {QStringLiteral("min_supported_build"), 1},
        {QStringLiteral("info_banner_text"), QString()},
    };
}

// A value stored under "remote_config/" wins over the built-in one: "feed_page_size" gives 20
// until "remote_config/feed_page_size" exists. A key found in neither gives an invalid QVariant.
// Values read back from an INI file arrive as text, so callers should convert them.
QVariant AppSettings::remoteConfigDefault(const QString& key) const {
    const QVariant fallback = remoteConfigDefaults().value(key);
    return m_settings->value(QStringLiteral("remote_config/") + key, fallback);
}
