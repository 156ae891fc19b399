#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>

namespace standin {

// A member's plan as it stands after a change at the desk: its name, its length and the last
// day of its period.
struct DemoMemberPlan {
    QString memberId;
    QString planName;
    int months = 1;
    QDate periodEnd;
};

// The bucket a subscription ending on periodEnd falls in, seen on today: "expired" once ended,
// "expiring" within a week, else by its length ("annual", "semester", "trimester"); empty for a
// monthly plan with more than a week left, which no bucket lists.
QString demoSubscriptionBucket(int months, const QDate& periodEnd, const QDate& today);

// The desk's GET /api/staff/subscription-buckets with the member in the bucket of his new plan
// (out of every other) and the counts made again; a member in none keeps his row from
// memberRow (the desk's list entry).
QJsonObject demoDeskBuckets(QJsonObject answer, const DemoMemberPlan& plan,
                            const QJsonObject& memberRow, const QDate& today);

// The same for the owner's GET /api/owner/crm/bundle: its subscription buckets, their counts
// and the subscriptions needing attention (those expiring or expired).
QJsonObject demoCrmBuckets(QJsonObject bundle, const DemoMemberPlan& plan,
                           const QJsonObject& memberRow, const QDate& today);

} // namespace standin
