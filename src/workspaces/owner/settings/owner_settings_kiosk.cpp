/*
 * Builds the texts and shell commands of the kiosk installation guide. fromSettings() makes a
 * plain value out of two stored preferences plus the API base and device key passed in, and the
 * other methods format strings from those four fields. The commands reach the Pi through
 * mdnsHost(), and the install command also embeds scriptUrl(). Nothing is run or cached here, so a
 * changed setting or key needs a new guide.
 */
#include "workspaces/owner/settings/owner_settings_kiosk.h"

#include "core/config/app_settings.h"

#include <QUrl>

namespace {

QString kioskSetting(const AppSettings& settings, const char* key, const char* fallback)
{
    // Trimmed before the test, so a stored value of spaces counts as unset and yields the
    // fallback.
    const QString v = settings.prefs().value(QLatin1String(key)).toString().trimmed();
    return v.isEmpty() ? QString::fromLatin1(fallback) : v;
}

} // namespace

KioskGuide KioskGuide::fromSettings(const AppSettings& settings, const QString& apiBase, const QString& key)
{
    // Filled in the struct's field order: host, login, apiBase, key. All four are QString, so a
    // swapped pair would still compile.
    return {kioskSetting(settings, kHostSetting, kDefaultHost), kioskSetting(settings, kLoginSetting, kDefaultLogin),
            apiBase, key};
}

QString KioskGuide::scriptUrl() const
{
    QUrl base(apiBase.trimmed());
    // Replaces whatever scheme the base has, to agree with the curl option "--proto =https" in
    // installCommand().
    base.setScheme(QStringLiteral("https"));
    QString text = base.toString();
    // Cuts every trailing slash, so a base ending in "/v1//" gives "/v1/api/pi-setup/" and the
    // key.
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text + QStringLiteral("/api/pi-setup/") + key;
}

// The quoted part runs on the Pi, so its "&&" isn't taken by the laptop's shell. "-t" gives sudo a
// terminal for its password prompt, and "-f" makes curl fail on an HTTP error, which keeps bash
// from running.
QString KioskGuide::installCommand() const
{
    // The script lands in a file of the kiosk user's home, then runs from it.
    return QStringLiteral("ssh -t %1@%2 \"curl -fsSL --proto =https -o corvanta-setup.sh %3 && sudo bash corvanta-setup.sh\"")
        .arg(login, mdnsHost(), scriptUrl());
}

QString KioskGuide::verifyCommand() const
{
    return QStringLiteral("ssh %1@%2 \"systemctl is-active relay scanner\"").arg(login, mdnsHost());
}

QString KioskGuide::testCommand() const
{
    // The loopback address is the Pi's own, since curl runs there at the far end of SSH.
    return QStringLiteral("ssh %1@%2 \"curl -X POST http://127.0.0.1:5555/trigger\"").arg(login, mdnsHost());
}

QString KioskGuide::prerequisites() const
{
    // Uses the bare host, the name given to the Pi itself, without the ".local" that the commands
    // add.
    return QStringLiteral("Prerequisiti: Pi con OS Lite flashato (hostname %1, utente %2 con una password scelta da "
                          "te, non quella di esempio), SSH abilitato, già connesso alla rete della palestra.")
        .arg(host, login);
}

QString KioskGuide::installHint() const
{
    return QStringLiteral("Apri il \"Prompt dei comandi\" (Windows) o il Terminale (Mac) e incolla questa riga. "
                          "Verrà chiesta due volte la password dell'utente \"%1\": la prima per SSH, la seconda per "
                          "sudo sul Pi. Lo script viene scaricato in https in un file e poi eseguito.")
        .arg(login);
}

QString KioskGuide::fingerprintHint() const
{
    return QStringLiteral("Al primo collegamento SSH chiede se fidarsi del Pi e mostra un'impronta (fingerprint). "
                          "Sul Pi, con tastiera e schermo, lancia \"ssh-keygen -lf /etc/ssh/ssh_host_ed25519_key.pub\": "
                          "rispondi \"yes\" solo se le due impronte sono uguali.");
}

QList<std::pair<QString, QString>> KioskGuide::problems() const
{
    const QString h = mdnsHost();
    // The second answer points to "passo 2", the card's installation step, so the two must be
    // renumbered together.
    return {
        {QStringLiteral("\"%1\" non risolve / \"Could not resolve hostname\"").arg(h),
         QStringLiteral("L'mDNS della rete è inattivo. Trova l'IP del Pi nella pagina admin del router (DHCP), poi "
                        "sostituisci \"%1\" con quell'IP (es. 192.168.1.29) in tutti i comandi sopra.")
             .arg(h)},
        {QStringLiteral("\"REMOTE HOST IDENTIFICATION HAS CHANGED\""),
         QStringLiteral("La chiave del Pi non è più quella salvata sul laptop. Se il Pi è stato riformattato, "
                        "controlla la sua nuova impronta come spiegato al passo 2; solo se coincide lancia "
                        "\"ssh-keygen -R %1\" (o l'IP) e riprova. Se il Pi non è stato toccato, non proseguire e "
                        "contatta il supporto.")
             .arg(h)},
        {QStringLiteral("\"You are not allowed to run sudo\""),
         QStringLiteral("Stai eseguendo \"sudo bash corvanta-setup.sh\" direttamente in Windows invece che dentro la "
                        "sessione SSH sul Pi. Il sudo esiste solo su Linux/Pi, non su Windows. Usa il comando singolo "
                        "qui sopra che fa SSH + download + installazione in un'unica riga.")},
        {QStringLiteral("\"ERROR: Invalid device key\""),
         QStringLiteral("La chiave nel comando non corrisponde a quella sul server. Chiudi e riapri questa scheda "
                        "Tornello per essere sicuro di vedere la chiave più recente, poi ricopia il comando.")},
        {QStringLiteral("Installazione fallita / \"inactive\""),
         QStringLiteral("SSH sul Pi (ssh %1@%2) e lancia: \"sudo journalctl -u relay -u scanner --no-pager -n 50\". "
                        "Manda l'output al supporto.")
             .arg(login, h)},
    };
}
