#include "app/gym_app.h"
#include "app/main_window.h"
#include "core/platform/app_navigator.h"
#include "core/platform/router.h"
#include "core/state/core_providers.h"
#include "features/chat/notifications_sheet.h"
#include "features/live/intent_sheets.h"
#include "features/live/live_providers.h"
#include "features/push/pending_intents.h"
#include "kit/app_overlay.h"
#include "support/standin_realtime.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/client/client_provider.h"
#include "workspaces/client/friends_sheet.h"
#include "workspaces/client/home_screen.h"

#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::waitUntil;

namespace {

// The client's home in the real application, with the intent sheets replaced by recorders.
struct HomeShell {
    testutil::TestApp app;
    MainWindow window;
    GymApp* gym = nullptr;
    QList<QJsonObject> chats;
    int notificationSheets = 0;
    int bookingSheets = 0;

    explicit HomeShell(bool startNow = true)
    {
        app.backend().on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{{"count", 0}}));
        app.backend().on("GET", "/api/client/data", Reply::json(QJsonObject{{"name", "Giulia"}}));
        const QString token = QStringLiteral("tok-home");
        app.storeSession(token, testutil::TestApp::storedUser("C7", "giulia", token, "client"));
        if (startNow)
            start();
    }
    void installRecorders()
    {
        IntentSheets& sheets = *app.container().read(intentSheetsProvider);
        sheets.chat = [this](QWidget*, const QJsonObject& c) { chats << c; };
        sheets.notifications = [this](QWidget*) { ++notificationSheets; };
        sheets.bookAppointment = [this](QWidget*, ProviderContainer&, const QString&) { ++bookingSheets; };
    }
    // prefetchPath: a start from a push, whose routing opens the home itself once the splash
    // has asked for what the intent leads to (the splash would go there on its own later).
    void start(const QString& prefetchPath = {})
    {
        gym = new GymApp(app.container());
        // The application installs the real sheets as it is made: record instead.
        installRecorders();
        window.mount(gym);
        window.resize(800, 720);
        window.show();
        if (!prefetchPath.isEmpty()) {
            EXPECT_TRUE(waitUntil([&] { return !app.backend().requestsTo("GET", prefetchPath).isEmpty(); }));
            EXPECT_NE(location(), QLatin1String("/home"));
            c().read(appNavigatorProvider)->go(QStringLiteral("/home"));
        }
        EXPECT_TRUE(waitUntil([this] { return location() == QLatin1String("/home"); }));
    }
    QString location() const { return gym && gym->router() ? gym->router()->location() : QString(); }
    ProviderContainer& c() { return app.container(); }
};

} // namespace

TEST(HomeScreenIntents, EachPendingIntentIsConsumedOnce)
{
    // Set before the home exists (a cold start from a push): handled once after the first frame.
    HomeShell s(false);
    s.c().set(pendingOpenNotifications, 2);
    s.c().set(pendingOpenAppointments, 1);
    s.start(QStringLiteral("/api/client/appointments"));
    ASSERT_TRUE(waitUntil([&] { return s.notificationSheets == 1 && s.bookingSheets == 1; }));
    EXPECT_EQ(s.c().get(pendingOpenNotifications), 0);
    EXPECT_EQ(s.c().get(pendingOpenAppointments), 0);

    // While the home shows: one sheet per raise, the counter back at 0.
    s.c().set(pendingOpenNotifications, 1);
    s.c().set(pendingOpenFriends, 1);
    EXPECT_EQ(s.notificationSheets, 2);
    EXPECT_EQ(s.c().get(pendingOpenNotifications), 0);
    EXPECT_EQ(s.c().get(pendingOpenFriends), 0);
    // The friends sheet opens over the home.
    ASSERT_TRUE(waitUntil([&] { return s.window.findChild<FriendsContent*>() != nullptr; }));
    for (AppSheet* sheet : OverlayHost::of(s.gym)->sheets())
        sheet->close();

    // A conversation neither stored nor listed still opens by its id alone, once.
    s.c().set(pendingOpenChatId, std::optional<QString>(QStringLiteral("conv-42")));
    ASSERT_EQ(s.chats.size(), 1);
    EXPECT_EQ(s.chats.first(), (QJsonObject{{"id", "conv-42"}}));
    EXPECT_FALSE(s.c().get(pendingOpenChatId).has_value());
    QCoreApplication::processEvents();
    EXPECT_EQ(s.chats.size(), 1);
    EXPECT_EQ(s.notificationSheets, 2);
    EXPECT_EQ(s.bookingSheets, 1);
}

TEST(HomeScreenCoop, AnAcceptedInvitationSendsItsFrameAndOpensTheWorkoutsWithThePartner)
{
    HomeShell s;
    auto socket = s.c().read(websocketServiceProvider);
    ASSERT_TRUE(waitUntil([&] { return socket->isOpen(); }));
    // A picture on the client's own image host (the stand-in's origin) goes with the partner.
    const QString picture = s.app.backend().baseUrl() + QStringLiteral("/media/a b.png");
    const QJsonObject invite{{"type", "coop_invite"},
                             {"from_id", "p-7"},
                             {"from_name", "Mario Rossi & co"},
                             {"from_picture", picture}};
    ASSERT_EQ(s.app.backend().sendWebSocketFrame(
                  QString::fromUtf8(QJsonDocument(invite).toJson(QJsonDocument::Compact))),
              1);
    QWidget* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        dialog = s.window.findChild<QWidget*>(QStringLiteral("coopInviteDialog"));
        return dialog && dialog->isVisible();
    }));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("coopInviteText"))->text(),
              QStringLiteral("Mario Rossi & co vuole allenarsi con te!"));
    QPushButton* accept = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        accept = dialog->findChild<QPushButton*>(QStringLiteral("coopAccept"));
        return accept && accept->isVisible() && !accept->rect().isEmpty();
    }));
    QTest::mouseClick(accept, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        return s.app.backend().webSocketFrames().contains(
            QStringLiteral("{\"inviter_id\":\"p-7\",\"type\":\"coop_accept\"}"));
    })) << s.app.backend().webSocketFrames().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(waitUntil([&] { return s.location().startsWith(QLatin1String("/workouts")); }));
    EXPECT_EQ(s.location(),
              QStringLiteral("/workouts?partner_id=p-7&partner_name=Mario%20Rossi%20%26%20co"
                             "&partner_picture=") +
                  QString::fromLatin1(QUrl::toPercentEncoding(picture)));
    EXPECT_TRUE(s.location().endsWith(QLatin1String("%2Fmedia%2Fa%20b.png")));
    const CoopState& coop = s.c().notifier(coopProvider)->state();
    EXPECT_EQ(coop.status, CoopStatus::active);
    EXPECT_EQ(coop.partnerId, QStringLiteral("p-7"));
    EXPECT_EQ(coop.partnerName, QStringLiteral("Mario Rossi & co"));
    EXPECT_EQ(coop.partnerPicture, picture);
}

TEST(HomeScreenTopBar, BadgesReadTheUnreadCounts)
{
    struct Case {
        qint64 count;
        QString text;
    };
    for (const Case& tc : {Case{0, ""}, Case{7, "7"}, Case{99, "99"}, Case{150, "99"}}) {
        SCOPED_TRACE(tc.count);
        EXPECT_EQ(HomeTopBar::badgeText(tc.count), tc.text);
    }
    HomeShell s(false);
    s.app.backend().on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{{"unread_count", 150}}));
    s.start();
    auto* home = s.window.findChild<HomeScreen*>(QStringLiteral("HomeScreen"));
    ASSERT_TRUE(home);
    QLabel* badge = home->topBar()->findChild<QLabel*>(QStringLiteral("notificationsBadge"));
    ASSERT_TRUE(badge);
    waitUntil([&] { return badge->text() == QLatin1String("99"); });
    EXPECT_EQ(badge->text(), QStringLiteral("99"));
    EXPECT_TRUE(badge->isVisible());
    // The narrow window shows the access key; the profile page hides the bar.
    EXPECT_TRUE(home->topBar()->findChild<QPushButton*>(QStringLiteral("topBarAccessKey"))->isVisible());
    s.c().read(appNavigatorProvider)->go(QStringLiteral("/profile"));
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/profile"); }));
    EXPECT_FALSE(home->topBar()->isVisible());
}

TEST(HomeScreenLive, ANotificationHeardByTheHomeAndTheOpenListRaisesTheBadgeOnce)
{
    HomeShell s(false);
    standin::StandinRealtime realtime;
    ASSERT_TRUE(realtime.start());
    standin::initRealtime(s.c(), realtime);
    s.app.backend().on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{{"unread_count", 2}}));
    s.app.backend().on("GET", "/api/notifications", Reply::json(QJsonArray{}));
    s.start();
    ASSERT_TRUE(waitUntil([&] { return !realtime.joinsOf("realtime:user-notifications").isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] {
        return s.c().state(unreadNotificationsProvider)->value().value.value_or(-1) == 2;
    }));

    fireAndForget(showNotificationsSheet(&s.window, s.c()), "[test]");
    NotificationsContent* list = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        list = s.window.findChild<NotificationsContent*>();
        return list && list->isLive() && !realtime.joinsOf("realtime:sheet-notifications").isEmpty();
    }));
    auto note = [](const char* id) {
        return QJsonObject{{"id", id}, {"type", "welcome"}, {"message", "Ciao"}, {"is_read", false}};
    };
    auto unread = [&] { return s.c().state(unreadNotificationsProvider)->value().value.value_or(-1); };
    // Each insert reaches both channels; frames arrive in order on one socket, so once the list
    // shows n9 every frame of n7 and n8 has been handled (n9's own home frame may still come).
    for (const char* id : {"n7", "n8", "n9"})
        ASSERT_EQ(realtime.emitInsert("notifications", note(id)), 2) << id;
    ASSERT_TRUE(waitUntil([&] { return list->notifications().size() == 3; }));
    EXPECT_LE(unread(), 5);
    EXPECT_TRUE(waitUntil([&] { return unread() == 5; }));
    EXPECT_EQ(list->notifications().size(), 3);
}
