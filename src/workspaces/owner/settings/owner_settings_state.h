#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// What the owner settings screen shows, as read from the settings bundle. Fields the bundle
// does not carry (the busy flags) live on the screen.
struct OwnerSettingsState {
    QString gymName;
    QString gymCode;
    std::optional<QString> gymLogo;
    QString gymAddress;
    QString welcomeMessageTemplate;
    QString stripeStatus = QStringLiteral("not_connected");
    QStringList stripeCurrentlyDue;
    std::optional<QString> stripeDisabledReason;
    std::optional<QString> stripeBusinessName;
    int stripeOnboardingAttempts = 0;
    bool acceptsPosPayment = true;
    bool acceptsOnlinePayment = true;
    std::optional<QString> taxRegime;
    QJsonObject taxRegimeMeta;
    bool pricesIncludeIva = true;
    std::optional<QString> legalBusinessName;
    std::optional<QString> vatNumber;
    std::optional<QString> legalAddress;
    QString paymentMode = QStringLiteral("stripe");
    QString terminalStatus = QStringLiteral("checking");
    bool terminalTestMode = false;
    std::optional<QString> terminalReaderLabel;
    std::optional<QString> terminalReaderStatus;
    int showerTimerMinutes = 8;
    int showerDailyLimit = 3;
    QString deviceApiKey;
    int gateDuration = 5;
    double defaultCommissionRate = 0;
    QList<QJsonObject> trainers;
    QString smtpHost;
    int smtpPort = 587;
    QString smtpUser;
    QString smtpFromEmail;
    QString smtpFromName;
    bool smtpPasswordSet = false;
    bool smtpConfigured = false;
    std::optional<QString> smtpOAuthProvider;
    bool smtpOAuthConnected = false;
};

namespace ownersettings {

// The bundle part under key: a map (null or missing: empty) or, for a value of another kind,
// an empty one and the debug line "[settings _loadAll] field "<key>" expected Map, got ...".
QJsonObject tryMap(const QJsonObject& bundle, const QString& key);
// The same for a list of maps ("expected List"); one element that is not a map empties it.
QList<QJsonObject> tryList(const QJsonObject& bundle, const QString& key);

// A fresh state read from the bundle, starting from previous (the reader fields are kept where
// the bundle names no reader). A scalar of the wrong type gives nothing and its reason in
// error: the state shown stays whole.
std::optional<OwnerSettingsState> parseBundle(const QJsonObject& bundle, const OwnerSettingsState& previous,
                                              QString* error = nullptr);

// The terminal's status from the account's status, the location flag and the readers (the
// first one's label and status). A label or status that is not a text throws.
void deriveTerminal(OwnerSettingsState& s, bool hasLocation, const QList<QJsonObject>& readers);
// The e-mail fields from the e-mail settings' answer (same keys and defaults as the bundle's
// "smtp"); a value of the wrong type changes nothing and gives false.
bool applySmtpSettings(OwnerSettingsState& s, const QJsonObject& answer);
// A scalar as text (a number in decimal, a flag as "true"/"false"); anything else "".
QString valueText(const QJsonValue& v);
// The subtitle of "Terminale POS".
QString terminalLabel(const OwnerSettingsState& s);
// The subtitle of "Anagrafica Fiscale".
QString fiscalSubtitle(const OwnerSettingsState& s);
QString showerSubtitle(const OwnerSettingsState& s);
QString gateSubtitle(const OwnerSettingsState& s);
QString commissionSubtitle(const OwnerSettingsState& s);

} // namespace ownersettings
