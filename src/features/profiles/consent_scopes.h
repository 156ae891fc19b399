#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class AppSettings;

// One kind of the client's data a professional may be allowed to see.
struct ConsentScope {
    QString key;
    QString label;
    QString icon; // a name of the icon set
    QString description;
};

// The version of the information text the client confirms.
inline constexpr const char* kConsentTextVersion = "v2";

// The seven scopes in display order (also the order "Accetta tutti" selects them in).
const QList<ConsentScope>& consentScopes();
// What a scope is used for, by key; "" for a key without an entry.
QString consentScopePurpose(const QString& key);
// The label of a scope key; the key itself when the table lacks it.
QString consentScopeLabel(const QString& key);
// The four scopes suggested for a professional's role (marked, never preselected).
QStringList defaultScopesForRole(const QString& role);
// "Nutrizionista", "Trainer", "Trainer / Nutrizionista"; any other role as it is.
QString consentRoleLabel(const QString& role);

// Where the notice sends the client: the privacy contact and the supervisory authority.
struct ConsentNoticeContacts {
    QString email = QStringLiteral("privacy@corvanta.app");
    QString authorityUrl = QStringLiteral("https://www.garanteprivacy.it");
    // "privacy/contact_email" and "privacy/authority_url", the defaults above when absent.
    static ConsentNoticeContacts fromSettings(const AppSettings& settings);
};

// The privacy notice of version v2 the consent sheet shows.
QString consentInformationText(const ConsentNoticeContacts& contacts = {});
