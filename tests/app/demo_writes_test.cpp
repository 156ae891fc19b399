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
