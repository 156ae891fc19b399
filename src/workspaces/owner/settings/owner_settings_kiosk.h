#pragma once

#include <QList>
#include <QString>

#include <utility>

class AppSettings;

// The turnstile kiosk's installation guide: what the electrician types on the laptop. The
// guide never holds a password; the first SSH connection is checked by the kiosk's fingerprint,
// and the setup script is downloaded over https to a file and run from that file.
struct KioskGuide {
    QString host;    // the kiosk's host name, bare
    QString login;   // the kiosk's user name
    QString apiBase; // the API base URL
    QString key;     // the gym's device key

    static constexpr const char* kHostSetting = "kiosk/host_name";
    static constexpr const char* kLoginSetting = "kiosk/login";
    static constexpr const char* kDefaultHost = "corvanta-kiosk";
    static constexpr const char* kDefaultLogin = "dravino";

    // Host and login from the settings (their defaults when unset or blank).
    static KioskGuide fromSettings(const AppSettings& settings, const QString& apiBase, const QString& key);

    QString mdnsHost() const { return host + QStringLiteral(".local"); }
    // The setup script's address: the API base over https, "/api/pi-setup/", the key.
    QString scriptUrl() const;
    QString installCommand() const;
    QString verifyCommand() const;
    QString testCommand() const;
    QString prerequisites() const;
    QString installHint() const;
    QString fingerprintHint() const;
    // The troubleshooting entries: problem, answer.
    QList<std::pair<QString, QString>> problems() const;
};
