#include "support/demo_reading.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using demoread::DemoReader;

namespace {

const QString kWritesGiulia = QStringLiteral("giulia.cliente");
const QString kWritesMarco = QStringLiteral("marco.trainer");

QStringList writesMessages(const QJsonValue& list)
{
    QStringList out;
    for (const QJsonValue& v : list.toArray())
        out << v.toObject().value("message").toString();
    return out;
}

} // namespace

// A workout completed alone or with a partner, and the trainer's own, are answered, and the
// client's home reads today's workout as done.
TEST(DemoData, ACompletedWorkoutIsAnsweredAndTodaysWorkoutIsDone)
{
    for (const char* path :
         {"/api/client/schedule/complete", "/api/client/schedule/complete-coop"}) {
        SCOPED_TRACE(path);
        DemoReader d;
        ASSERT_FALSE(
            demoread::pick(d.read(kWritesGiulia, "/api/client/data"), "todays_workout.completed")
                .toBool());
        const standin::Reply r =
            d.ask(kWritesGiulia, "POST", QString::fromLatin1(path),
                  QJsonObject{{"date", QDate::currentDate().toString(Qt::ISODate)},
                              {"exercises", QJsonArray{}},
                              {"idempotency_key", "k-1"}});
        ASSERT_EQ(r.status, 200) << r.body.toStdString();
        EXPECT_TRUE(
            demoread::pick(d.read(kWritesGiulia, "/api/client/data"), "todays_workout.completed")
                .toBool());
    }
    DemoReader d;
    EXPECT_EQ(d.ask(kWritesMarco, "POST", "/api/trainer/schedule/complete",
                    QJsonObject{{"date", "2026-12-18"},
                                {"exercises", QJsonArray{}},
                                {"idempotency_key", "k"}})
                  .status,
              200);
}

// A change the client asks of her plan is in her trainer's pending requests, with her name and
// the workout's title; the trainer's answer takes a request out of them.
TEST(DemoData, APlanChangeRequestReachesTheTrainerAndHisAnswerClosesIt)
{
    DemoReader d;
    const QStringList before =
        writesMessages(d.read(kWritesMarco, "/api/trainer/plan-change-requests"));
    ASSERT_GE(before.size(), 1);
    const standin::Reply asked =
        d.ask(kWritesGiulia, "POST", "/api/client/plan-change-requests",
              QJsonObject{{"workout_id", "w-legs"}, {"message", "Meno affondi, per favore"}});
    ASSERT_EQ(asked.status, 200) << asked.body.toStdString();
    const QJsonArray pending = d.read(kWritesMarco, "/api/trainer/plan-change-requests").toArray();
    ASSERT_EQ(pending.size(), before.size() + 1);
    const QJsonObject added = pending.last().toObject();
    EXPECT_EQ(added.value("message").toString(), "Meno affondi, per favore");
    EXPECT_EQ(added.value("client_name").toString(),
              demoread::pick(d.read(kWritesGiulia, "/api/client/data"), "name").toString());
    EXPECT_EQ(added.value("target_title").toString(), "Gambe e Glutei");
    EXPECT_TRUE(added.value("id").isDouble()) << "ids are the list's numbers";

    for (const QJsonValue& id : {pending.first().toObject().value("id"), added.value("id")}) {
        const standin::Reply answered = d.ask(
            kWritesMarco, "POST",
            QStringLiteral("/api/trainer/plan-change-requests/%1/respond").arg(demoread::text(id)),
            QJsonObject{{"decision", "approved"}});
        EXPECT_EQ(answered.status, 200) << answered.body.toStdString();
    }
    EXPECT_EQ(d.read(kWritesMarco, "/api/trainer/plan-change-requests").toArray().size(),
              before.size() - 1);
}

// The smaller writes a page offers answer as the backend would, and what they change reads so.
TEST(DemoData, TheOtherWritesOfThePagesAreAnswered)
{
    DemoReader d;
    // The trainer's picture removed.
    ASSERT_EQ(d.ask(kWritesMarco, "DELETE", "/api/profile/picture").status, 200);
    const QJsonValue me = d.read(kWritesMarco, "/api/auth/me");
    EXPECT_TRUE(me.toObject().contains("profile_picture"));
    EXPECT_TRUE(demoread::pick(me, "profile_picture").isNull());
    // The coaching checkout: a page of the stand-in's own.
    const standin::Reply checkout =
        d.ask(kWritesGiulia, "POST", "/api/client/trainer-subscriptions/checkout",
              QJsonObject{{"offering_id", "off-marco-1"}});
    ASSERT_EQ(checkout.status, 200) << checkout.body.toStdString();
    const QString url =
        QJsonDocument::fromJson(checkout.body).object().value("checkout_url").toString();
    EXPECT_TRUE(url.endsWith("/checkout/demo-coaching")) << url.toStdString();
    const standin::Reply page = d.ask(kWritesGiulia, "GET", "/checkout/demo-coaching");
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("Pagamento di prova"));
    // The diet shared to the community.
    EXPECT_EQ(
        d.ask(kWritesGiulia, "POST", "/api/community/share-diet", QJsonObject{{"scope", "gym"}})
            .status,
        200);
}

namespace {

struct WritesRegroupCase {
    const char* member;
    const char* planId;
    const char* bucket; // where the new plan puts him; "" for none
    int minDays;        // the days his new period leaves, at least
    int maxDays;
};

// The buckets that list id, in the desk's answer or the CRM's.
QStringList writesBucketsOf(const QJsonObject& buckets, const QString& id)
{
    QStringList out;
    for (auto it = buckets.constBegin(); it != buckets.constEnd(); ++it)
        for (const QJsonValue& v : it.value().toArray())
            if (v.toObject().value("id").toString() == id)
                out << it.key();
    return out;
}

} // namespace

// A plan changed at the desk moves the member to the bucket of the new plan in the desk's and
// the owner's lists, their counts follow, and his days left are the new period's.
TEST(DemoData, APlanChangedAtTheDeskMovesTheMemberToItsBucket)
{
    const QString paolo = QStringLiteral("paolo.reception");
    const QString laura = QStringLiteral("laura.titolare");
    const WritesRegroupCase cases[] = {
        {"m-105", "p-annuale", "annual", 360, 366},      // expiring today, now a year ahead
        {"m-108", "p-trimestrale", "trimester", 89, 92}, // expired, now a quarter ahead
        {"m-112", "p-mensile", "", 28, 31},              // annual to monthly: in no bucket
    };
    for (const WritesRegroupCase& tc : cases) {
        SCOPED_TRACE(tc.member);
        DemoReader d;
        const QString id = QString::fromLatin1(tc.member);
        const QStringList expected =
            *tc.bucket ? QStringList{QString::fromLatin1(tc.bucket)} : QStringList();
        ASSERT_EQ(d.ask(paolo, "POST", "/api/staff/change-subscription",
                        QJsonObject{
                            {"client_id", id}, {"plan_id", tc.planId}, {"payment_method", "cash"}})
                      .status,
                  200);
        const QJsonObject desk = d.read(paolo, "/api/staff/subscription-buckets").toObject();
        const QJsonObject crm = d.read(laura, "/api/owner/crm/bundle").toObject();
        const QJsonObject deskBuckets = desk.value("buckets").toObject();
        const QJsonObject crmBuckets = crm.value("subscription_buckets").toObject();
        EXPECT_EQ(writesBucketsOf(deskBuckets, id), expected);
        EXPECT_EQ(writesBucketsOf(crmBuckets, id), expected);
        for (auto it = deskBuckets.constBegin(); it != deskBuckets.constEnd(); ++it) {
            EXPECT_EQ(desk.value("counts").toObject().value(it.key()).toInt(),
                      it.value().toArray().size())
                << it.key().toStdString();
            EXPECT_EQ(crm.value("subscription_pipeline").toObject().value(it.key()).toInt(),
                      crmBuckets.value(it.key()).toArray().size())
                << it.key().toStdString();
        }
        // He needs no attention any more: his new period has just begun.
        EXPECT_TRUE(demoread::pick(crm, "subscription_attention[id=" + id + "]").isUndefined());
        if (*tc.bucket) {
            const int days =
                demoread::pick(crm, "subscription_buckets.*[id=" + id + "].days_remaining").toInt();
            EXPECT_GE(days, tc.minDays);
            EXPECT_LE(days, tc.maxDays);
            EXPECT_EQ(demoread::pick(desk, "buckets.*[id=" + id + "].days_remaining").toInt(),
                      days);
        }
        // Nor is he among the CRM's subscriptions about to end.
        EXPECT_TRUE(demoread::pick(d.read(laura, "/api/owner/crm/subscription-pipeline-clients"),
                                   "[id=" + id + "]")
                        .isUndefined());
    }
}

// A measurement Sara records for Giulia is one more entry, today's, in the weight history each
// of them reads: hers on her progress page, Sara's and her trainer's of her.
TEST(DemoData, AMeasurementIsAddedToTheClientsWeightHistory)
{
    DemoReader d;
    const QString sara = QStringLiteral("sara.nutrizionista");
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    struct History {
        QString reader;
        QString path;
        const char* dayKey;
    };
    const History histories[] = {
        {kWritesGiulia, "/api/client/weight-history", "label"},
        {sara, "/api/nutritionist/client/c-101/weight-history", "date"},
        {kWritesMarco, "/api/trainer/client/c-101/weight-history", "date"},
    };
    QList<qsizetype> before;
    for (const History& h : histories)
        before << d.read(h.reader, h.path).toObject().value("data").toArray().size();
    const standin::Reply recorded =
        d.ask(sara, "POST", "/api/nutritionist/client/body-composition",
              QJsonObject{{"client_id", "c-101"}, {"weight", 61.7}, {"body_fat_pct", 21.9}});
    ASSERT_EQ(recorded.status, 200) << recorded.body.toStdString();
    for (qsizetype i = 0; i < qsizetype(std::size(histories)); ++i) {
        const History& h = histories[i];
        SCOPED_TRACE(h.path.toStdString());
        const QJsonArray data = d.read(h.reader, h.path).toObject().value("data").toArray();
        ASSERT_EQ(data.size(), before.at(i) + 1);
        EXPECT_EQ(data.last().toObject().value("weight").toDouble(), 61.7);
        EXPECT_EQ(demoread::day(data.last().toObject().value(h.dayKey)), QDate::currentDate())
            << today.toStdString();
    }
    EXPECT_EQ(demoread::pick(d.read(sara, "/api/nutritionist/client/c-101/weight-history"),
                             "data[-1].body_fat_pct")
                  .toDouble(),
              21.9);
    // Another of Sara's clients: his history grows, Giulia's does not.
    const qsizetype giulias =
        d.read(kWritesGiulia, histories[0].path).toObject().value("data").toArray().size();
    const QString other = "/api/nutritionist/client/c-102/weight-history";
    const qsizetype his = d.read(sara, other).toObject().value("data").toArray().size();
    ASSERT_EQ(d.ask(sara, "POST", "/api/nutritionist/client/body-composition",
                    QJsonObject{{"client_id", "c-102"}, {"weight", 80.2}})
                  .status,
              200);
    EXPECT_EQ(d.read(sara, other).toObject().value("data").toArray().size(), his + 1);
    EXPECT_EQ(d.read(kWritesGiulia, histories[0].path).toObject().value("data").toArray().size(),
              giulias);
}
