/*
 * Turns the two JSON answers, the member list and the subscription buckets, into ordered and
 * filtered rows, counter values and table cells, with no state of its own. Approval outranks
 * status in ranking, filtering, counting and the status key, so a pending or rejected certificate
 * is not judged by its status there. The document filter and docCounts apply the same split, so a
 * counter equals the number of rows its filter lists, and a change to one needs the same change in
 * the other. Subscription rows first pass through flattenBuckets, which writes the "bucket" that
 * the later rules read.
 */
#include "workspaces/front_desk/documents/staff_documents_rules.h"

#include "core/theme/certificate_palette.h"
#include "core/theme/theme.h"
#include "core/utils/date_format.h"

#include <algorithm>
#include <cmath>

namespace staffdocs {

namespace {

// Fifteen significant digits print a whole number of up to 15 digits without an exponent, 42 as
// "42". Null, missing, list and map values give an empty text, which the callers treat as absent.
QString docsText(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

// Cuts towards zero, so 12.9 gives 12 and -0.5 gives 0. Numeric text such as "12" is not a JSON
// number and gives the fallback.
int docsInt(const QJsonValue& v, int fallback)
{
    if (!v.isDouble())
        return fallback;
    const double d = v.toDouble();
    return std::isfinite(d) ? int(std::trunc(d)) : fallback;
}

// A lower rank sorts earlier. The remaining buckets share rank 2, so among them days_remaining
// decides.
int docsBucketRank(const QString& bucket)
{
    if (bucket == QLatin1String("expiring"))
        return 0;
    if (bucket == QLatin1String("expired"))
        return 1;
    return 2;
}

} // namespace

// An empty name counts as absent, so a row with name "" and username "anna" shows "anna".
QString displayName(const QJsonObject& row)
{
    QString name = docsText(row.value(QLatin1String("name")));
    if (name.isEmpty())
        name = docsText(row.value(QLatin1String("username")));
    return name.isEmpty() ? QStringLiteral("?") : name;
}

QString initialOf(const QString& name)
{
    return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
}

// A map without keys still counts as a certificate: with neither approval nor status it ranks 4
// and passes as "valid".
std::optional<QJsonObject> certificateOf(const QJsonObject& row)
{
    const QJsonValue v = row.value(QLatin1String("medical_certificate"));
    if (!v.isObject())
        return std::nullopt;
    return v.toObject();
}

QString certText(const QJsonObject& cert, const char* key)
{
    return docsText(cert.value(QLatin1String(key)));
}

// Approval is read before status, so an expired certificate still waiting for approval ranks -1,
// ahead of a rejected one, and not 1.
int certPriority(const std::optional<QJsonObject>& cert)
{
    if (!cert)
        return 3;
    const QString approval = certText(*cert, "approval_status");
    if (approval == QLatin1String("pending"))
        return -1;
    if (approval == QLatin1String("rejected"))
        return 0;
    const QString status = certText(*cert, "status");
    if (status == QLatin1String("expired"))
        return 1;
    if (status == QLatin1String("expiring"))
        return 2;
    return 4;
}

bool passesDocFilter(const QJsonObject& row, const QString& filter)
{
    if (filter.isEmpty())
        return true;
    const std::optional<QJsonObject> cert = certificateOf(row);
    const QString approval = cert ? certText(*cert, "approval_status") : QString();
    if (filter == QLatin1String("pending"))
        return approval == QLatin1String("pending");
    // A rejected certificate is listed with the absent ones, whatever its status says.
    if (filter == QLatin1String("missing"))
        return !cert || approval == QLatin1String("rejected");
    // Keeps a pending certificate whose status is "expired" out of the "expired" list; docCounts
    // puts it under pending in the same way.
    if (!cert || approval == QLatin1String("pending") || approval == QLatin1String("rejected"))
        return false;
    const QString status = certText(*cert, "status");
    // Tested by exclusion: an empty or unknown status counts as valid, as in the last branch of
    // docCounts.
    if (filter == QLatin1String("valid"))
        return status != QLatin1String("expired") && status != QLatin1String("expiring");
    return status == filter;
}

// Takes the raw fields and not displayName, so a member shown by name is still found by username.
SearchEntry searchEntry(const QJsonObject& row)
{
    return {row, docsText(row.value(QLatin1String("name"))).toLower(), docsText(row.value(QLatin1String("username"))).toLower()};
}

// Expects lowerSearch in lower case already, as contains is case-sensitive here. A text of 0 or 1
// characters matches all rows.
bool matchesSearch(const SearchEntry& entry, const QString& lowerSearch)
{
    return lowerSearch.size() < 2 || entry.name.contains(lowerSearch) || entry.username.contains(lowerSearch);
}

// Lower-cases the row and the search anew on each call, which suits a single pass; for repeated
// searches keep the entries instead.
bool matchesSearch(const QJsonObject& row, const QString& search)
{
    return matchesSearch(searchEntry(row), search.toLower());
}

// The branches exclude one another and the last takes what is left, so the five numbers add up to
// members.size(). An element that is not a map turns into an empty row and counts as missing.
DocCounts docCounts(const QJsonArray& members)
{
    DocCounts c;
    for (const QJsonValue& v : members) {
        const std::optional<QJsonObject> cert = certificateOf(v.toObject());
        const QString approval = cert ? certText(*cert, "approval_status") : QString();
        const QString status = cert ? certText(*cert, "status") : QString();
        if (cert && approval == QLatin1String("pending"))
            ++c.pending;
        else if (!cert || approval == QLatin1String("rejected"))
            ++c.missing;
        else if (status == QLatin1String("expired"))
            ++c.expired;
        else if (status == QLatin1String("expiring"))
            ++c.expiring;
        else
            ++c.valid;
    }
    return c;
}

QList<QJsonObject> prepareDocuments(const QJsonArray& members, const QString& filter, const QString& search)
{
    // The priority is worked out once per row and kept beside it, so the comparison reads two ints
    // instead of JSON.
    QList<std::pair<int, QJsonObject>> ranked;
    ranked.reserve(members.size());
    for (const QJsonValue& v : members) {
        const QJsonObject row = v.toObject();
        ranked.append({certPriority(certificateOf(row)), row});
    }
    // Stable, so equal priorities keep the answer's order: priorities 4, -1, 3, -1 come out as the
    // second, fourth, third and first row.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QJsonObject> out;
    out.reserve(ranked.size());
    for (const auto& r : ranked)
        if (passesDocFilter(r.second, filter) && matchesSearch(r.second, search))
            out.append(r.second);
    return out;
}

QList<QJsonObject> flattenBuckets(const QJsonObject& answer)
{
    QList<QJsonObject> out;
    // Without a "buckets" map this is an empty object and the result an empty list. QJsonObject
    // iterates by sorted key, so an "annual" list is read before a "semester" one, and the stable
    // sort later keeps that order for ties.
    const QJsonObject buckets = answer.value(QLatin1String("buckets")).toObject();
    for (auto it = buckets.begin(); it != buckets.end(); ++it) {
        if (!it.value().isArray())
            continue;
        for (const QJsonValue& v : it.value().toArray()) {
            if (!v.isObject())
                continue;
            QJsonObject row = v.toObject();
            // Written into the copy, replacing any "bucket" the row already had; the filter, the
            // rank and subEndCell rely on it.
            row.insert(QStringLiteral("bucket"), it.key());
            out.append(row);
        }
    }
    return out;
}

// Taken from the answer as it is, not checked against the rows in "buckets". A missing map falls
// through to 0 just as a missing key does.
int bucketCount(const QJsonObject& answer, const QString& key)
{
    return docsInt(answer.value(QLatin1String("counts")).toObject().value(key), 0);
}

QList<QJsonObject> prepareSubscriptions(const QJsonObject& answer, const QString& filter, const QString& search)
{
    QList<QJsonObject> rows = flattenBuckets(answer);
    // Filtering before the sort leaves fewer rows to compare; the result would be the same the
    // other way round.
    if (!filter.isEmpty())
        rows.removeIf([&filter](const QJsonObject& r) { return r.value(QLatin1String("bucket")).toString() != filter; });
    // Expiring rows with 5 and 2 days, an expired one with -3 and an annual one with 200 come out
    // as 2, 5, -3, 200. Within "expired" the lowest number leads, -40 before -3.
    std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject& a, const QJsonObject& b) {
        const int ra = docsBucketRank(a.value(QLatin1String("bucket")).toString());
        const int rb = docsBucketRank(b.value(QLatin1String("bucket")).toString());
        if (ra != rb)
            return ra < rb;
        return docsInt(a.value(QLatin1String("days_remaining")), 9999) < docsInt(b.value(QLatin1String("days_remaining")), 9999);
    });
    rows.removeIf([&search](const QJsonObject& r) { return !matchesSearch(r, search); });
    return rows;
}

// The ending alone changes: 1 gives "certificato", while 0 and 2 give "certificati".
QString pendingBannerText(int count)
{
    return QString::number(count) + QStringLiteral(" certificat") + (count == 1 ? u'o' : u'i') + QStringLiteral(" da verificare");
}

QString expiringBannerText(int count)
{
    return QString::number(count) + QStringLiteral(" abbonament") + (count == 1 ? u'o' : u'i') + QStringLiteral(" in scadenza");
}

bool holdsCertificate(const QJsonObject& row)
{
    return certificateOf(row).has_value();
}

Cell docFileCell(const QJsonObject& row)
{
    if (!holdsCertificate(row))
        return {QStringLiteral("Nessun certificato"), CertificatePalette::expiring};
    const QString file = certText(*certificateOf(row), "filename");
    return {file.isEmpty() ? QStringLiteral("—") : file, AppColors::textSecondary};
}

// The colour follows the status even for a pending or rejected certificate, unlike docStatusKey,
// which lets approval win.
Cell docExpiryCell(const QJsonObject& row)
{
    if (!holdsCertificate(row))
        return {QStringLiteral("—"), AppColors::textSecondary};
    const QJsonObject cert = *certificateOf(row);
    const QString day = certText(cert, "expiration_date");
    const QString status = certText(cert, "status");
    const QColor colour = status == QLatin1String("expired")    ? CertificatePalette::expired
                          : status == QLatin1String("expiring") ? CertificatePalette::expiring
                                                                : AppColors::textSecondary;
    return {day.isEmpty() ? QStringLiteral("—") : shownDate(day), colour};
}

QString docStatusKey(const QJsonObject& row)
{
    if (!holdsCertificate(row))
        return QStringLiteral("missing");
    const QJsonObject cert = *certificateOf(row);
    const QString approval = certText(cert, "approval_status");
    if (approval == QLatin1String("pending") || approval == QLatin1String("rejected"))
        return approval;
    return certText(cert, "status");
}

// Takes the keys of docStatusKey; a key not tested here, "missing" included, ends as the last
// pill.
Cell docStatusPill(const QString& key)
{
    if (key == QLatin1String("valid"))
        return {QStringLiteral("Valido"), CertificatePalette::valid};
    if (key == QLatin1String("expiring"))
        return {QStringLiteral("In scadenza"), CertificatePalette::expiring};
    if (key == QLatin1String("expired"))
        return {QStringLiteral("Scaduto"), CertificatePalette::expired};
    if (key == QLatin1String("pending"))
        return {QStringLiteral("Da verificare"), CertificatePalette::pending};
    if (key == QLatin1String("rejected"))
        return {QStringLiteral("Rifiutato"), CertificatePalette::rejected};
    return {QStringLiteral("Mancante"), CertificatePalette::other};
}

// Looks for a date first, in three fields by order of preference, then for day counts. A row with
// "end_date" and no "ends_at" shows that date, even if it also has days_remaining.
Cell subEndCell(const QJsonObject& row)
{
    const QString bucket = row.value(QLatin1String("bucket")).toString();
    QString end = docsText(row.value(QLatin1String("ends_at")));
    if (end.isEmpty())
        end = docsText(row.value(QLatin1String("end_date")));
    if (end.isEmpty())
        end = docsText(row.value(QLatin1String("expires_at")));
    if (!end.isEmpty()) {
        const QColor colour = bucket == QLatin1String("expired")    ? CertificatePalette::expired
                              : bucket == QLatin1String("expiring") ? CertificatePalette::expiring
                                                                    : AppColors::textSecondary;
        return {shownDate(end), colour};
    }
    // Comes before days_remaining, so a row of this bucket without a date counts the days since
    // cancellation; with no such number it reads "scaduto da 0g".
    if (bucket == QLatin1String("expired"))
        return {QStringLiteral("scaduto da ") + QString::number(docsInt(row.value(QLatin1String("days_since_cancellation")), 0)) +
                    u'g',
                CertificatePalette::expired};
    const QJsonValue remaining = row.value(QLatin1String("days_remaining"));
    // Tested apart, as docsInt's fallback of 0 would make a missing number read "scade oggi".
    if (!remaining.isDouble())
        return {QStringLiteral("—"), AppColors::textSecondary};
    // After the cut 0.5 is 0 and reads "scade oggi"; -4 reads "scaduto da 4g"; 30 still has the
    // expiring colour and 31 no longer does.
    const int n = docsInt(remaining, 0);
    // A plan already run out reads how long ago, in red, as the narrow layout does.
    if (n < 0)
        return {QStringLiteral("scaduto da ") + QString::number(-n) + u'g', CertificatePalette::expired};
    if (n == 0)
        return {QStringLiteral("scade oggi"), CertificatePalette::expiring};
    return {QString::number(n) + QStringLiteral(" g rimasti"), n <= 30 ? CertificatePalette::expiring : AppColors::textSecondary};
}

} // namespace staffdocs
