/*
 * Moves a member's row between the subscription buckets of a JSON answer after his plan changed.
 * Both public rewriters work on their own copy of the answer: they take the row out of the
 * buckets, choose a key with demoSubscriptionBucket, refresh the plan fields and append the row
 * under that key. The counts come last, from the finished buckets, so they agree with the lists.
 * The CRM variant also rebuilds the attention list in the same pass.
 */
#include "support/demo_buckets.h"

#include <QJsonArray>

namespace standin {

namespace {

// The keys searched and counted below. A key that demoSubscriptionBucket returns has to be here
// too, or its rows would be neither taken out again nor counted.
const char* const kBucketKeys[] = {"annual", "semester", "trimester", "expiring", "expired"};

// Ids are compared as text because a row may hold a string or a number: 42 and "42" both give
// "42". A row without an id reads as "0".
QString bucketRowId(const QJsonObject& row)
{
    const QJsonValue id = row.value(QLatin1String("id"));
    return id.isString() ? id.toString() : QString::number(id.toInteger());
}

// Takes the member's row out of every bucket; the row found, if any.
QJsonObject takeFromBuckets(QJsonObject& buckets, const QString& memberId)
{
    QJsonObject taken;
    for (const char* key : kBucketKeys) {
        QJsonArray kept;
        for (const QJsonValue& v : buckets.value(QLatin1String(key)).toArray()) {
            if (bucketRowId(v.toObject()) == memberId)
                taken = v.toObject();
            else
                kept.append(v);
        }
        // Written back even when nothing matched, so a bucket the answer lacked is there
        // afterwards as an empty array.
        buckets.insert(QLatin1String(key), kept);
    }
    return taken;
}

QJsonObject bucketCounts(const QJsonObject& buckets)
{
    QJsonObject counts;
    for (const char* key : kBucketKeys)
        counts.insert(QLatin1String(key), int(buckets.value(QLatin1String(key)).toArray().size()));
    return counts;
}

void putInBucket(QJsonObject& buckets, const QString& key, const QJsonObject& row)
{
    QJsonArray list = buckets.value(key).toArray();
    list.append(row);
    buckets.insert(key, list);
}

// The row already listed is kept whole, with fields this code doesn't know. Otherwise a row is
// started from the identity fields memberRow has; with none of them it stays empty, and the
// callers then add nothing.
QJsonObject baseRow(const QJsonObject& found, const QJsonObject& memberRow)
{
    if (!found.isEmpty())
        return found;
    QJsonObject row;
    for (const char* key : {"id", "name", "username", "email", "phone", "profile_picture"})
        if (memberRow.contains(QLatin1String(key)))
            row.insert(QLatin1String(key), memberRow.value(QLatin1String(key)));
    return row;
}

} // namespace

QString demoSubscriptionBucket(int months, const QDate& periodEnd, const QDate& today)
{
    // An end date of today gives 0 and is still "expiring"; yesterday gives -1 and is "expired".
    // The date tests come before the length tests, so a 12-month plan with 7 days left is
    // "expiring", and with 8 "annual".
    const qint64 left = today.daysTo(periodEnd);
    if (left < 0)
        return QStringLiteral("expired");
    if (left <= 7)
        return QStringLiteral("expiring");
    if (months >= 12)
        return QStringLiteral("annual");
    if (months >= 6)
        return QStringLiteral("semester");
    if (months >= 3)
        return QStringLiteral("trimester");
    return QString();
}

QJsonObject demoDeskBuckets(QJsonObject answer, const DemoMemberPlan& plan,
                            const QJsonObject& memberRow, const QDate& today)
{
    QJsonObject buckets = answer.value(QLatin1String("buckets")).toObject();
    QJsonObject row = baseRow(takeFromBuckets(buckets, plan.memberId), memberRow);
    const QString key = demoSubscriptionBucket(plan.months, plan.periodEnd, today);
    // With no key the row has already been taken out and is not put back, which is how a monthly
    // member leaves the lists.
    if (!key.isEmpty() && !row.isEmpty()) {
        row.insert(QStringLiteral("plan_name"), plan.planName);
        row.insert(QStringLiteral("plan_duration_months"), plan.months);
        row.insert(QStringLiteral("start_date"), today.toString(Qt::ISODate));
        row.insert(QStringLiteral("current_period_end"), plan.periodEnd.toString(Qt::ISODate));
        row.insert(QStringLiteral("subscription_status"), QStringLiteral("active"));
        row.insert(QStringLiteral("days_remaining"), int(today.daysTo(plan.periodEnd)));
        row.insert(QStringLiteral("ends_at"),
                   plan.periodEnd.toString(Qt::ISODate) + QStringLiteral("T23:59"));
        row.remove(QStringLiteral("days_since_cancellation"));
        putInBucket(buckets, key, row);
    }
    answer.insert(QStringLiteral("buckets"), buckets);
    answer.insert(QStringLiteral("counts"), bucketCounts(buckets));
    return answer;
}

QJsonObject demoCrmBuckets(QJsonObject bundle, const DemoMemberPlan& plan,
                           const QJsonObject& memberRow, const QDate& today)
{
    QJsonObject buckets = bundle.value(QLatin1String("subscription_buckets")).toObject();
    QJsonObject row = baseRow(takeFromBuckets(buckets, plan.memberId), memberRow);
    QJsonArray attention;
    // The member's old entry is dropped whatever his new bucket is, so a renewal clears it and a
    // row appended below is not a second one.
    for (const QJsonValue& v : bundle.value(QLatin1String("subscription_attention")).toArray())
        if (bucketRowId(v.toObject()) != plan.memberId)
            attention.append(v);
    const QString key = demoSubscriptionBucket(plan.months, plan.periodEnd, today);
    if (!key.isEmpty() && !row.isEmpty()) {
        row.insert(QStringLiteral("plan_name"), plan.planName);
        row.insert(QStringLiteral("plan_duration_months"), plan.months);
        row.insert(QStringLiteral("start_date"), today.toString(Qt::ISODate));
        row.insert(QStringLiteral("current_period_end"), plan.periodEnd.toString(Qt::ISODate));
        row.insert(QStringLiteral("days_remaining"), int(today.daysTo(plan.periodEnd)));
        row.insert(QStringLiteral("subscription_status"), QStringLiteral("active"));
        putInBucket(buckets, key, row);
        if (key == QLatin1String("expiring") || key == QLatin1String("expired"))
            attention.append(row);
    }
    bundle.insert(QStringLiteral("subscription_buckets"), buckets);
    bundle.insert(QStringLiteral("subscription_pipeline"), bucketCounts(buckets));
    bundle.insert(QStringLiteral("subscription_attention"), attention);
    return bundle;
}

} // namespace standin
