// The home's message and notification badges in the real window: they follow the unread
// counts after a conversation is read (also when the chat closed first) and after the lists'
// refresh; the bell never shows fewer than the list shows unread.
#include "app/gym_app.h"
#include "app/main_window.h"
#include "core/platform/router.h"
#include "features/chat/chat_list_host.h"
#include "features/chat/chat_page.h"
#include "features/chat/conversations_sheet.h"
#include "features/chat/notifications_sheet.h"
#include "features/live/intent_sheets.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/client/client_provider.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

struct BadgeHome {
    TestApp app;
    MainWindow window;
    GymApp* gym = nullptr;
    qint64 unreadMessages = 3;
    qint64 unreadNotifications = 0;

    BadgeHome()
    {
        auto& b = app.backend();
        b.on("GET", "*", Reply::json(QJsonObject{}));
        b.on("GET", "/api/messages/unread-count", [this](const standin::RecordedRequest&) {
            return Reply::json(QJsonObject{{"unread_count", unreadMessages}});
        });
        b.on("GET", "/api/notifications/unread-count", [this](const standin::RecordedRequest&) {
            return Reply::json(QJsonObject{{"unread_count", unreadNotifications}});
        });
        b.on("GET", "/api/messages/conversation/c1", Reply::json(QJsonObject{{"messages", QJsonArray{}}}));
        app.storeSession("tok-u1", TestApp::storedUser("u1", "anna", "tok-u1"));
        gym = new GymApp(app.container());
        window.mount(gym);
        window.resize(1280, 800);
        window.show();
        EXPECT_TRUE(waitUntil([this] { return gym->router() && gym->router()->currentPage() && badge("messagesBadge"); }));
    }
    QLabel* badge(const char* name) const { return window.findChild<QLabel*>(QLatin1String(name)); }
    // What the badge reads, "" when it is not shown.
    QString shown(const char* name) const
    {
        QLabel* b = badge(name);
        return b && b->isVisible() ? b->text() : QString();
    }
    int reads() { return int(app.backend().requestsTo("POST", "/api/messages/conversation/c1/read").size()); }
};

} // namespace

TEST(HomeUnreadBadges, TheMessageBadgeFollowsTheCountAfterAReadEvenWhenTheChatClosedFirst)
{
    BadgeHome h;
    ASSERT_TRUE(waitUntil([&] { return h.shown("messagesBadge") == "3"; }));
    // The read is answered only after the chat was closed.
    h.app.backend().on("POST", "/api/messages/conversation/c1/read", Reply::json(QJsonObject{}).withDelay(60000));
    IntentSheets& sheets = *h.app.container().read(intentSheetsProvider);
    sheets.chat(h.gym->router()->currentPage(), QJsonObject{{"id", "c1"}, {"other_user_id", "u2"}});
    ChatPage* chat = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (chat = h.window.findChild<ChatPage*>("chatPage")) != nullptr && h.reads() == 1; }));
    QPointer<ChatPage> guard = chat;
    QTest::mouseClick(chat->findChild<QPushButton*>("chatBack"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return guard.isNull(); }));
    h.unreadMessages = 1;
    h.app.backend().answerDelayedNow();
    EXPECT_TRUE(waitUntil([&] { return h.shown("messagesBadge") == "1"; })) << h.shown("messagesBadge").toStdString();

    // The conversations list's refresh reads the count again too.
    h.unreadMessages = 0;
    h.app.backend().on("GET", "/api/messages/conversations", Reply::json(QJsonArray{}));
    sheets.conversations(h.gym->router()->currentPage());
    EXPECT_TRUE(waitUntil([&] { return h.shown("messagesBadge").isEmpty(); })) << h.shown("messagesBadge").toStdString();
}

TEST(HomeUnreadBadges, TheBellFollowsTheCountAfterTheNotificationsListsRefresh)
{
    BadgeHome h;
    // The home's own start-up reads of the counts are over (a count still loading is left to
    // its load).
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return h.app.container().loadsRunning() == 0 &&
               h.app.container().state(unreadNotificationsProvider)->value().status == AsyncValue<qint64>::Status::Data;
    }));
    ASSERT_TRUE(h.shown("notificationsBadge").isEmpty());
    // Two arrived that the count has not caught up with yet: the list shows them unread and
    // the bell shows at least as many.
    const QJsonObject unread{{"id", "n1"}, {"type", "x"}, {"message", "Nuovo"}, {"read", false},
                             {"created_at", "2024-05-02T09:00:00Z"}};
    QJsonObject other = unread;
    other.insert("id", "n2");
    h.app.backend().on("GET", "/api/notifications", Reply::json(QJsonArray{unread, other}));
    IntentSheets& sheets = *h.app.container().read(intentSheetsProvider);
    sheets.notifications(h.gym->router()->currentPage());
    EXPECT_TRUE(waitUntil([&] { return h.shown("notificationsBadge") == "2"; })) << h.shown("notificationsBadge").toStdString();
    // Once the count knows more, the bell follows it.
    h.unreadNotifications = 4;
    h.app.container().invalidate(QStringLiteral("unreadNotificationsProvider"));
    EXPECT_TRUE(waitUntil([&] { return h.shown("notificationsBadge") == "4"; })) << h.shown("notificationsBadge").toStdString();
}

// The narrow window's access key pushes the bell and the messages button along: their badges
// stay on the buttons' corners.
TEST(HomeUnreadBadges, TheBadgesFollowTheirButtonsWhenTheWindowNarrows)
{
    BadgeHome h;
    h.unreadNotifications = 2;
    h.app.container().invalidate(QStringLiteral("unreadNotificationsProvider"));
    ASSERT_TRUE(waitUntil([&] { return h.shown("notificationsBadge") == "2" && h.shown("messagesBadge") == "3"; }));
    const auto onCorner = [&](const char* badge, const char* button) {
        QLabel* b = h.badge(badge);
        auto* btn = h.window.findChild<QPushButton*>(QLatin1String(button));
        return b && btn && b->isVisible() && b->parentWidget()->rect().contains(b->geometry()) &&
               b->geometry().contains(btn->geometry().topRight() + QPoint(0, 2));
    };
    ASSERT_TRUE(waitUntil([&] { return onCorner("notificationsBadge", "topBarNotifications"); }));
    auto* send = h.window.findChild<QPushButton*>(QStringLiteral("topBarMessages"));
    ASSERT_TRUE(send);
    const QPoint wide = send->geometry().topLeft();

    h.window.resize(800, 720);
    ASSERT_TRUE(waitUntil([&] { return send->geometry().topLeft() != wide; }));
    EXPECT_TRUE(waitUntil([&] { return onCorner("notificationsBadge", "topBarNotifications"); }));
    EXPECT_TRUE(waitUntil([&] { return onCorner("messagesBadge", "topBarMessages"); }));
}
