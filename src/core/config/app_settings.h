#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>

// The application's settings and preferences: one INI file in the application's config folder.
// Configuration lives under groups ("api/base_url"); preferences are top-level keys
// ("biometric_enabled"). Nothing is read from the command line or the environment.
class AppSettings {
public:
    explicit AppSettings(std::shared_ptr<QSettings> settings);

    // The INI file of this user (QSettings::IniFormat, UserScope, "Corvanta"/"Corvanta").
    static std::shared_ptr<AppSettings> openDefault();
    // A settings object on a given file (tests, tools).
    static std::shared_ptr<AppSettings> openFile(const QString& path);

    QString apiBaseUrl() const;
    QString hostedDbUrl() const;
    QString hostedDbClientKey() const;
    QString updateFeedFolderUrl() const; // the release feed's folder
    QVariant remoteConfigDefault(const QString& key) const;
    static QVariantMap remoteConfigDefaults();

    void setApiBaseUrl(const QString& url);

    QSettings& prefs() { return *m_settings; }
    const QSettings& prefs() const { return *m_settings; }

    static constexpr const char* kApiBaseUrl = "api/base_url";
    static constexpr const char* kHostedDbUrl = "hosted_db/url";
    static constexpr const char* kHostedDbClientKey = "hosted_db/client_key";
    static constexpr const char* kUpdateFeedFolder = "updates/feed_folder_url";

private:
    std::shared_ptr<QSettings> m_settings;
};
