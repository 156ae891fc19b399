#pragma once

#include <QColor>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// A pipeline stage or a membership bucket: its key, label and colour.
struct CrmGroup {
    const char* key;
    QString label;
    QColor colour;
    QString subtitle;   // stage cards only
    bool declining = false;
};

const QList<CrmGroup>& crmStages();
const QList<CrmGroup>& crmBuckets();
// The group of that key, none outside the table.
const CrmGroup* crmStage(const QString& key);
const CrmGroup* crmBucket(const QString& key);

// The CRM bundle read into one value. Every row is a fresh copy; bucket rows carry "bucket".
struct OwnerCrmBundle {
    int newCount = 0;
    int activeCount = 0;
    int atRiskCount = 0;
    int churningCount = 0;
    QString engagement = QStringLiteral("--%");
    QList<QJsonObject> atRisk;
    QHash<QString, QList<QJsonObject>> stageLists;
    QMap<QString, int> bucketCounts{{QStringLiteral("annual"), 0}, {QStringLiteral("semester"), 0},
                                    {QStringLiteral("trimester"), 0}, {QStringLiteral("expiring"), 0},
                                    {QStringLiteral("expired"), 0}};
    QList<QJsonObject> attention;
    QHash<QString, QList<QJsonObject>> bucketLists;

    int stageCount(const QString& key) const;
    int total() const { return newCount + activeCount + atRiskCount + churningCount; }
};

// None when the bundle has a wrong shape (a present "pipeline" or "analytics" that is not a
// map): the load fails and the page keeps what it had.
std::optional<OwnerCrmBundle> parseOwnerCrmBundle(const QJsonObject& bundle);
// Each row copied and tagged with its bucket.
QList<QJsonObject> crmTaggedRows(const QJsonValue& rows, const QString& bucket = {});

// The rows for which one of keys holds a text containing the trimmed, lower-cased query;
// an empty query keeps every row.
QList<QJsonObject> applyCrmSearch(const QList<QJsonObject>& rows, const QString& query, const QStringList& keys);

// The same search over rows whose texts are folded to lower case once, when the rows arrive,
// so a keystroke compares plain strings.
class CrmSearchIndex {
public:
    void reset(QList<QJsonObject> rows, const QStringList& keys);
    const QList<QJsonObject>& rows() const { return m_rows; }
    QList<QJsonObject> filter(const QString& query) const;
    // The same among the rows keep lets through, by position (keep holds one flag per row).
    QList<QJsonObject> filter(const QString& query, const std::vector<bool>& keep) const;

private:
    QList<QJsonObject> m_rows;
    QStringList m_folded; // a row's text keys, lower-cased, joined by a separator no query holds
};

// Row readers.
int crmInt(const QJsonObject& row, const char* key);
QString crmText(const QJsonObject& row, const char* key);
// "username", else "name", else "".
QString crmDisplayName(const QJsonObject& row);
// The first two characters in capitals (the whole name when shorter).
QString crmInitials(const QString& name);
// The clients list's second line and pill.
QString crmClientSecondLine(const QJsonObject& row);
QString crmClientPill(const QJsonObject& row);
QColor crmClientColour(const QJsonObject& row);
// The memberships list's second line, pill ("" for none) and colour.
QString crmMembershipSecondLine(const QJsonObject& row);
QString crmMembershipPill(const QJsonObject& row);
QColor crmMembershipColour(const QJsonObject& row);
// What the contact button of a membership row does.
enum class CrmContact { none, whatsapp, chat };
CrmContact crmMembershipContact(const QJsonObject& row);
QString crmWhatsappMessage(const QJsonObject& row);
// The detail sheet's status pill: "A Rischio · 0g inattivo".
QString crmDetailPill(const QJsonObject& row);
// The ring's share of a stage: "33%", "—" when the total is 0.
QString crmShareText(int count, int total);
