/*
 * Turns the owner's CRM JSON into typed counts and row lists, then derives from single rows the
 * texts, colours and contact choice that a page shows. parseOwnerCrmBundle copies the rows and
 * tags those of bucket lists, and the row readers later look that tag up in the bucket table.
 * Stage and bucket tables are the shared source of labels and colours. Searching works either
 * directly on rows or through an index that must be reset with the rows before it can filter them.
 * Badly typed fields mostly fall back to zero, empty text or a placeholder rather than failing.
 */
#include "workspaces/owner/crm/owner_crm_data.h"

#include "core/theme/crm_palette.h"
#include "core/theme/theme.h"

#include <QJsonArray>

#include <cmath>

const QList<CrmGroup>& crmStages()
{
    // Built on the first call and kept for the rest of the program, so the pointers crmStage hands
    // out stay valid.
    static const QList<CrmGroup> table = {
        {"new", QStringLiteral("Nuovi"), CrmPalette::stageNew, QStringLiteral("< 14 giorni"), false},
        {"active", QStringLiteral("Attivi"), CrmPalette::stageActive, QStringLiteral("Coinvolti"), false},
        {"at_risk", QStringLiteral("A Rischio"), CrmPalette::stageAtRisk, QStringLiteral("5-14 giorni"), true},
        {"churning", QStringLiteral("In Abbandono"), CrmPalette::stageChurning, QStringLiteral("> 14 giorni"), true},
    };
    return table;
}

const QList<CrmGroup>& crmBuckets()
{
    static const QList<CrmGroup> table = {
        {"annual", QStringLiteral("Annuali"), CrmPalette::stageActive, {}, false},
        {"semester", QStringLiteral("Semestrali"), CrmPalette::bucketSemester, {}, false},
        {"trimester", QStringLiteral("Trimestrali"), CrmPalette::stageAtRisk, {}, false},
        {"expiring", QStringLiteral("In Scadenza"), CrmPalette::accent, {}, false},
        {"expired", QStringLiteral("Scaduti"), CrmPalette::bucketExpired, {}, false},
    };
    return table;
}

namespace {

// Matches the key exactly, case included. The result points into the table passed in, so that
// table must outlive it; a temporary list would leave it dangling.
const CrmGroup* crmFindGroup(const QList<CrmGroup>& table, const QString& key)
{
    for (const CrmGroup& g : table)
        if (key == QLatin1String(g.key))
            return &g;
    return nullptr;
}

int crmNumber(const QJsonObject& map, const char* key)
{
    const QJsonValue v = map.value(QLatin1String(key));
    // Only JSON numbers count; a numeric string such as "12" gives 0. Fractions are cut toward
    // zero, so 3.9 becomes 3 and -0.5 becomes 0.
    return v.isDouble() ? int(std::trunc(v.toDouble())) : 0;
}

} // namespace

const CrmGroup* crmStage(const QString& key)
{
    return crmFindGroup(crmStages(), key);
}

const CrmGroup* crmBucket(const QString& key)
{
    return crmFindGroup(crmBuckets(), key);
}

int OwnerCrmBundle::stageCount(const QString& key) const
{
    if (key == QLatin1String("new"))
        return newCount;
    if (key == QLatin1String("active"))
        return activeCount;
    if (key == QLatin1String("at_risk"))
        return atRiskCount;
    if (key == QLatin1String("churning"))
        return churningCount;
    // An unknown key counts as an empty stage.
    return 0;
}

QList<QJsonObject> crmTaggedRows(const QJsonValue& rows, const QString& bucket)
{
    QList<QJsonObject> out;
    const QJsonArray list = rows.toArray();
    out.reserve(list.size());
    for (const QJsonValue& v : list) {
        // Entries that are not objects are dropped, so the result can be shorter than the array. A
        // value that is not an array gives an empty list.
        if (!v.isObject())
            continue;
        QJsonObject row = v.toObject();
        // Overwrites a "bucket" the row already had, so the list a row came from decides its tag.
        if (!bucket.isEmpty())
            row.insert(QStringLiteral("bucket"), bucket);
        out.append(row);
    }
    return out;
}

std::optional<OwnerCrmBundle> parseOwnerCrmBundle(const QJsonObject& bundle)
{
    const QJsonValue pipelineValue = bundle.value(QLatin1String("pipeline"));
    const QJsonValue analyticsValue = bundle.value(QLatin1String("analytics"));
    // Missing and null sections pass and read as empty objects, giving zero counts. A string,
    // number or array in either place rejects the whole bundle.
    if ((!pipelineValue.isUndefined() && !pipelineValue.isNull() && !pipelineValue.isObject())
        || (!analyticsValue.isUndefined() && !analyticsValue.isNull() && !analyticsValue.isObject()))
        return std::nullopt;
    const QJsonObject pipeline = pipelineValue.toObject();
    const QJsonObject analytics = analyticsValue.toObject();
    OwnerCrmBundle b;
    b.newCount = crmNumber(pipeline, "new");
    b.activeCount = crmNumber(pipeline, "active");
    b.atRiskCount = crmNumber(pipeline, "at_risk");
    b.churningCount = crmNumber(pipeline, "churning");
    const QJsonValue rate = analytics.value(QLatin1String("engagement_rate"));
    // Rounds to the nearest whole number, so 66.5 shows "67%". A missing rate shows "0%"; the
    // "--%" default remains only in a bundle that was never parsed.
    b.engagement = QString::number(rate.isDouble() ? qRound64(rate.toDouble()) : 0) + QLatin1Char('%');
    b.atRisk = crmTaggedRows(bundle.value(QLatin1String("at_risk")));
    const QJsonObject stageLists = bundle.value(QLatin1String("pipeline_clients")).toObject();
    // Keys are taken as they come, without a check against crmStages. A stage whose value is not
    // an array gets no entry at all.
    for (auto it = stageLists.constBegin(); it != stageLists.constEnd(); ++it)
        if (it.value().isArray())
            b.stageLists.insert(it.key(), crmTaggedRows(it.value()));
    const QJsonObject counts = bundle.value(QLatin1String("subscription_pipeline")).toObject();
    // Walks the keys preset in the struct, not those received: a bucket missing from the data
    // stays at 0 and an unknown one is ignored.
    for (auto it = b.bucketCounts.begin(); it != b.bucketCounts.end(); ++it)
        it.value() = crmNumber(counts, it.key().toLatin1().constData());
    b.attention = crmTaggedRows(bundle.value(QLatin1String("subscription_attention")));
    const QJsonObject bucketLists = bundle.value(QLatin1String("subscription_buckets")).toObject();
    // Here the map key doubles as the tag, which the membership texts, colours and contact choice
    // read back from each row.
    for (auto it = bucketLists.constBegin(); it != bucketLists.constEnd(); ++it)
        if (it.value().isArray())
            b.bucketLists.insert(it.key(), crmTaggedRows(it.value(), it.key()));
    return b;
}

QList<QJsonObject> applyCrmSearch(const QList<QJsonObject>& rows, const QString& query, const QStringList& keys)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return rows;
    QList<QJsonObject> out;
    for (const QJsonObject& row : rows) {
        for (const QString& key : keys) {
            const QJsonValue v = row.value(key);
            if (v.isString() && v.toString().contains(q, Qt::CaseInsensitive)) {
                out.append(row);
                // One matching field is enough; without the break, a row matching in two fields
                // would be listed twice.
                break;
            }
        }
    }
    return out;
}

namespace {

// Ends each folded field, so a match cannot run from one field into the next.
const QChar kCrmFoldSeparator(0x1F);

} // namespace

void CrmSearchIndex::reset(QList<QJsonObject> rows, const QStringList& keys)
{
    // m_rows and m_folded must keep the same length and order, because both filters pair them by
    // position. Rows without any text field therefore still get an empty folded entry.
    m_rows = std::move(rows);
    m_folded.clear();
    m_folded.reserve(m_rows.size());
    for (const QJsonObject& row : m_rows) {
        QString folded;
        for (const QString& key : keys) {
            const QJsonValue v = row.value(key);
            if (v.isString()) {
                // Fields "Anna" and "Rossi" fold to "anna", separator, "rossi", separator. The
                // query "ross" matches, while "aros" does not.
                folded += v.toString().toLower();
                folded += kCrmFoldSeparator;
            }
        }
        m_folded.append(folded);
    }
}

QList<QJsonObject> CrmSearchIndex::filter(const QString& query) const
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return m_rows;
    QList<QJsonObject> out;
    // A query with the separator in it could match across two fields, so it finds nothing.
    if (q.contains(kCrmFoldSeparator))
        return out;
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_folded.at(i).contains(q))
            out.append(m_rows.at(i));
    return out;
}

QList<QJsonObject> CrmSearchIndex::filter(const QString& query, const std::vector<bool>& keep) const
{
    const QString q = query.trimmed().toLower();
    QList<QJsonObject> out;
    // The size check also protects the indexing of keep below: flags made for another set of rows
    // give an empty result instead of reading out of range.
    if (q.contains(kCrmFoldSeparator) || keep.size() != size_t(m_rows.size()))
        return out;
    // With an empty query the flags alone decide which rows stay.
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (keep[size_t(i)] && (q.isEmpty() || m_folded.at(i).contains(q)))
            out.append(m_rows.at(i));
    return out;
}

int crmInt(const QJsonObject& row, const char* key)
{
    return crmNumber(row, key);
}

QString crmText(const QJsonObject& row, const char* key)
{
    const QJsonValue v = row.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    // A whole number keeps its exact integer value. A fractional one uses the fallback, which cuts
    // the fraction, so 12.7 reads "12".
    if (v.isDouble())
        return QString::number(v.toInteger(qint64(v.toDouble())));
    return {};
}

QString crmDisplayName(const QJsonObject& row)
{
    const QJsonValue u = row.value(QLatin1String("username"));
    // An empty username still wins; "name" is consulted only when "username" is not text.
    if (u.isString())
        return u.toString();
    const QJsonValue n = row.value(QLatin1String("name"));
    return n.isString() ? n.toString() : QString();
}

QString crmInitials(const QString& name)
{
    // Takes the start of the string, not one letter per word: "mario rossi" gives "MA".
    return name.left(2).toUpper();
}

QString crmClientSecondLine(const QJsonObject& row)
{
    const QString status = crmText(row, "pipeline_status");
    QString trainer = crmText(row, "trainer_name");
    // The placeholder stands in for a missing or null trainer; a trainer stored as empty text
    // stays empty.
    if (trainer.isEmpty() && !row.value(QLatin1String("trainer_name")).isString())
        trainer = QStringLiteral("Nessun trainer");
    // Every other status, a missing one included, also shows the inactivity. With days_inactive 9
    // and no trainer the line reads "9g inattivo · Nessun trainer".
    if (status == QLatin1String("new") || status == QLatin1String("active"))
        return trainer;
    return QString::number(crmInt(row, "days_inactive")) + QStringLiteral("g inattivo · ") + trainer;
}

QString crmClientPill(const QJsonObject& row)
{
    const CrmGroup* g = crmStage(crmText(row, "pipeline_status"));
    return g ? g->label : QStringLiteral("Cliente");
}

QColor crmClientColour(const QJsonObject& row)
{
    const CrmGroup* g = crmStage(crmText(row, "pipeline_status"));
    return g ? g->colour : AppColors::grey500;
}

namespace {

// Either field is enough, and only missing or null counts as absent; an empty string still counts
// as a membership.
bool crmHasMembership(const QJsonObject& row)
{
    const auto present = [&row](const char* k) {
        const QJsonValue v = row.value(QLatin1String(k));
        return !v.isUndefined() && !v.isNull();
    };
    return present("plan_name") || present("current_period_end");
}

} // namespace

QString crmMembershipSecondLine(const QJsonObject& row)
{
    if (!crmHasMembership(row))
        return QStringLiteral("Nessun abbonamento attivo");
    QString plan = crmText(row, "plan_name");
    if (!row.value(QLatin1String("plan_name")).isString())
        plan = QStringLiteral("Nessun piano");
    // The bucket is tested before days_remaining, so an expired row counts from its cancellation
    // even when it carries both numbers.
    if (crmText(row, "bucket") == QLatin1String("expired"))
        return plan + QStringLiteral(" · scaduto da ") + QString::number(crmInt(row, "days_since_cancellation"))
               + QLatin1Char('g');
    // Without this test a missing count would read as 0 and claim that the plan expires today.
    if (!row.value(QLatin1String("days_remaining")).isDouble())
        return plan;
    const int days = crmInt(row, "days_remaining");
    // A count of -3 reads "scaduto da 3g"; the sign is turned because the wording already says the
    // date has passed.
    if (days < 0)
        return plan + QStringLiteral(" · scaduto da ") + QString::number(-days) + QLatin1Char('g');
    if (days == 0)
        return plan + QStringLiteral(" · scade oggi");
    if (days == 1)
        return plan + QStringLiteral(" · 1 giorno rimasto");
    return plan + QStringLiteral(" · ") + QString::number(days) + QStringLiteral(" giorni rimasti");
}

QString crmMembershipPill(const QJsonObject& row)
{
    const QString bucket = crmText(row, "bucket");
    // The expired bucket can also hold clients with no membership data, and those get their own
    // label before the lookup.
    if (bucket == QLatin1String("expired") && !crmHasMembership(row))
        return QStringLiteral("Senza abbonamento");
    static const QHash<QString, QString> labels = {
        {QStringLiteral("annual"), QStringLiteral("Annuale")},
        {QStringLiteral("semester"), QStringLiteral("Semestrale")},
        {QStringLiteral("trimester"), QStringLiteral("Trimestrale")},
        {QStringLiteral("expiring"), QStringLiteral("In Scadenza")},
        {QStringLiteral("expired"), QStringLiteral("Scaduto")},
    };
    return labels.value(bucket);
}

QColor crmMembershipColour(const QJsonObject& row)
{
    const CrmGroup* g = crmBucket(crmText(row, "bucket"));
    return g ? g->colour : CrmPalette::accent;
}

CrmContact crmMembershipContact(const QJsonObject& row)
{
    // Any bucket other than "expired", even a missing one, leads to chat. An expired client is
    // reached by WhatsApp, provided the row has a phone.
    if (crmText(row, "bucket") != QLatin1String("expired"))
        return CrmContact::chat;
    return crmText(row, "phone").isEmpty() ? CrmContact::none : CrmContact::whatsapp;
}

QString crmWhatsappMessage(const QJsonObject& row)
{
    // Greets with "name", not with the username that crmDisplayName prefers.
    return QStringLiteral("Ciao ") + crmText(row, "name") + QStringLiteral("! Ci manchi in palestra. Torna a trovarci!");
}

QString crmDetailPill(const QJsonObject& row)
{
    const QString days = QString::number(crmInt(row, "days_inactive")) + QStringLiteral("g inattivo");
    // Every status other than "churning" takes the at-risk wording.
    return crmText(row, "pipeline_status") == QLatin1String("churning") ? QStringLiteral("In Abbandono · ") + days
                                                                         : QStringLiteral("A Rischio · ") + days;
}

QString crmShareText(int count, int total)
{
    // Avoids dividing by zero. Otherwise 1 of 3 gives "33%" and 2 of 3 "67%"; each share is
    // rounded alone, so three equal stages add up to 99.
    if (total == 0)
        return QStringLiteral("—");
    return QString::number(qRound(double(count) * 100.0 / double(total))) + QLatin1Char('%');
}
