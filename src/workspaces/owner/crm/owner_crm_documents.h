#pragma once

#include "workspaces/owner/crm/owner_crm_data.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

// The rules of the CRM's certificate and membership-card tabs: each member's class, the counts,
// the order and the filters, and the texts of a row.
namespace crmdocs {

enum class Tab { certificates, cards };

// A member's class in a tab, in the tab's sort order (smaller first).
enum class CertClass { pending, rejected, expired, expiring, missing, valid };
enum class CardClass { expired, expiring, pending, missing, valid };

// A member's map under key, none when absent or not a map.
std::optional<QJsonObject> mapOf(const QJsonObject& member, const char* key);
// name, else username, else "?".
QString displayName(const QJsonObject& member);

CertClass certClass(const QJsonObject& member);
QColor certAccent(CertClass c);
CardClass cardClass(const QJsonObject& member);
QColor cardAccent(CardClass c);

// valid, expiring, expired, missing, pending. A rejected certificate counts as missing.
struct Counts {
    int valid = 0;
    int expiring = 0;
    int expired = 0;
    int missing = 0;
    int pending = 0;
    int of(const QString& key) const;
};
Counts certCounts(const QList<QJsonObject>& members);
Counts cardCounts(const QList<QJsonObject>& members);

// Whether a member stays under the filter key ("valid", "expiring", "expired", "missing",
// "pending"). A card's "valid" asks for the status "valid" itself, although any other status
// counts as valid.
bool certPasses(const QJsonObject& member, const QString& filter);
bool cardPasses(const QJsonObject& member, const QString& filter);

// Copied, sorted by class (stable), then filtered; no filter keeps every member.
QList<QJsonObject> filterMembersByCert(const QList<QJsonObject>& members, const std::optional<QString>& filter);
QList<QJsonObject> filterMembers(const QList<QJsonObject>& members, const std::optional<QString>& filter);

// The search keys of both tabs.
const QStringList& searchKeys();

// A tab's members as the tab shows them: sorted once and folded for the search when they
// arrive, so that a chip or a keystroke is one pass over plain data.
class Index {
public:
    void reset(Tab tab, const QList<QJsonObject>& members);
    QList<QJsonObject> filter(const std::optional<QString>& key, const QString& query) const;
    qsizetype size() const { return m_search.rows().size(); }

private:
    Tab m_tab = Tab::certificates;
    CrmSearchIndex m_search;
    std::vector<unsigned char> m_class;   // the class of each sorted row
    std::vector<bool> m_exactValid;       // a card whose status is "valid" itself
};

// A pill at the right of a row.
struct Pill {
    QString text;
    QColor colour;
    enum Icon { none, upload, hourglass } icon = none;
};

// The certificate row: "Scadenza: <date>", else the file name, else "Certificato";
// "Nessun certificato" without one.
QString certSecondLine(const QJsonObject& member);
Pill certPill(const QJsonObject& member);

// The EPS name's first word (the whole text when it has no space or begins with one).
QString shortEps(const QString& name);
// "CSEN · 2025/2026 · Fitness": the non-empty parts; "Nessuna tessera" without a card.
QString cardLine(const QJsonObject& member);
// "Scade il <date>", "" without a date or a card.
QString cardExpiryLine(const QJsonObject& member);
// "+2 altre discipline", "+1 altra disciplina", "" below two cards.
QString cardExtraLine(const QJsonObject& member);
Pill cardPill(const QJsonObject& member);

// The banner's subtitle for pending certificates.
QString pendingBannerText(int count);

} // namespace crmdocs
