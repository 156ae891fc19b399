#include "features/chat/notifications_sheet.h"
#include "kit/sidebar_shell.h"
#include "support/demo_walk.h"
#include "support/widget_lookup.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using testutil::DemoShell;
using testutil::waitUntil;
using testutil::walkClick;
using testutil::WalkStep;

// "Notifiche" of the desk and of the nutritionist: each notification is one for that person
// to act on. The desk is never asked to reset his own password, the nutritionist (no staff of
// the gym) never asked to reset a receptionist's, a message's notice names a conversation the
// person has; the list is read without an error.
TEST(DemoWalk, TheNotificationsAreTheirsToActOn)
{
    struct Case {
        const char* username;
        const char* home;
        bool handlesStaff;
    };
    for (const Case c : {Case{"paolo.reception", "/staff/members", true},
                         Case{"sara.nutrizionista", "/nutritionist", false}}) {
        SCOPED_TRACE(c.username);
        DemoShell s;
        ASSERT_TRUE(s.signIn(c.username, QString::fromLatin1(c.home)) && s.settle());
        WalkStep step(s, QStringLiteral("Notifiche"));
        SidebarItem* entry = nullptr;
        for (SidebarItem* item : s.window.findChildren<SidebarItem*>())
            if (item->isVisible() && item->label() == QLatin1String("Notifiche"))
                entry = item;
        walkClick(entry);
        auto* list = s.waitFor<NotificationsContent>();
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(waitUntil([&] { return !list->isLoading(); }));
        ASSERT_EQ(list->areaState(), QStringLiteral("list"));
        QStringList conversations;
        for (const QJsonValue& v : s.readAs(c.username, "/api/messages/conversations").toArray())
            conversations << v["id"].toString();
        for (const QJsonObject& n : list->notifications()) {
            const QString type = n.value("type").toString();
            SCOPED_TRACE(n.value("message").toString().toStdString());
            // A message's notice opens the conversation it came in.
            if (type == QLatin1String("new_message") || type == QLatin1String("chat_message"))
                EXPECT_TRUE(conversations.contains(n.value("data")["conversation_id"].toString()))
                    << "a message from someone she has no conversation with";
            if (type != QLatin1String("staff_password_reset_request"))
                continue;
            EXPECT_TRUE(c.handlesStaff) << "a staff password reset asked of a professional";
            EXPECT_NE(n.value("data")["staff_username"].toString(), QString::fromLatin1(c.username))
                << "asked to reset his own password";
        }
        step.check();
    }
}

// The gym's card over the community feed counts the gym as the desk has it: its members and
// today's check-ins, a check-in made at the desk included, and its trainers are the desk's.
TEST(DemoWalk, TheCommunitysGymCardCountsTheDesksGym)
{
    DemoShell s;
    ASSERT_TRUE(s.signIn("paolo.reception", QStringLiteral("/staff/members")) && s.settle());
    const int members = int(s.readAs("paolo.reception", "/api/staff/members").toArray().size());
    ASSERT_GT(members, 0);
    standin::Reply checkin = s.demo.answer([&] {
        standin::RecordedRequest r;
        r.method = QStringLiteral("POST");
        r.path = QStringLiteral("/api/staff/checkin");
        r.body = QJsonDocument(QJsonObject{{"member_id", "m-114"}}).toJson();
        r.headers.insert(QStringLiteral("content-type"), QStringLiteral("application/json"));
        r.headers.insert(QStringLiteral("authorization"),
                         QStringLiteral("Bearer ") +
                             s.demo.accountNamed(QStringLiteral("paolo.reception"))->accessToken());
        return r;
    }());
    ASSERT_EQ(checkin.status, 200) << checkin.body.toStdString();
    const int today = s.readAs("paolo.reception", "/api/staff/checkins/today")["count"].toInt();
    ASSERT_GT(today, 0);

    ASSERT_TRUE(testutil::walkSwitchTo(s, "sara.nutrizionista", QStringLiteral("/nutritionist")));
    WalkStep step(s, QStringLiteral("Community"));
    SidebarItem* entry = nullptr;
    for (SidebarItem* item : s.window.findChildren<SidebarItem*>())
        if (item->isVisible() && item->label() == QLatin1String("Community"))
            entry = item;
    walkClick(entry);
    const QString members_text = QString::number(members) + QStringLiteral(" membri");
    const QString today_text = QString::number(today) + QStringLiteral(" check-in oggi");
    QString shown;
    EXPECT_TRUE(waitUntil([&] {
        shown = testutil::visibleLabels(&s.window).join(QStringLiteral(" | "));
        return shown.contains(QStringLiteral(" membri"));
    }));
    EXPECT_TRUE(shown.contains(members_text)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(today_text)) << shown.toStdString();
    // Its trainers are the desk's, by the names they sign in with.
    QStringList staff;
    for (const QJsonValue& v : s.readAs("paolo.reception", "/api/staff/trainers").toArray())
        staff << v["username"].toString();
    const QJsonArray shownTrainers =
        s.readAs("sara.nutrizionista", "/api/community/pinned")["gym"]["trainers"].toArray();
    EXPECT_FALSE(shownTrainers.isEmpty());
    for (const QJsonValue& v : shownTrainers)
        EXPECT_TRUE(staff.contains(v["username"].toString())) << v["username"].toString().toStdString();
    step.check();
}
