// The system notifications over a private session bus with a stand-in notification server.
#include "features/push/local_notification_service.h"
#include "features/push/notification_bus_fixture.h"
#include "support/log_capture.h"
#include "support/wait.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using testutil::FakeNotificationServer;
using testutil::NotificationBus;
using testutil::run;
using testutil::waitUntil;

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: inside a
// helper it would leave only the helper and the test would run on without a bus. Use it directly
// in a test body.
#define REQUIRE_BUS(bus)                                                                           \
    if (!(bus).isUp())                                                                             \
    GTEST_SKIP() << "dbus-daemon is not available"

// Notify carries its arguments in a fixed order: application name, replaced id, icon, summary,
// body, actions, hints, timeout. The body is at index 4; a call with too few arguments gives an
// empty string.
QString bodyOf(const FakeNotificationServer::Call& call)
{
    return call.args.value(4).toString();
}

// Index 1 is the id of the notification to replace, and 0 asks the server for a new one.
uint replacesOf(const FakeNotificationServer::Call& call)
{
    return call.args.value(1).toUInt();
}

} // namespace

TEST(LocalNotificationService, DoesNothingBeforeInitOrWithoutAServer)
{
    NotificationBus bus;
    REQUIRE_BUS(bus);
    // The server is there but init() is never run, so each call must return quietly, send nothing
    // over the bus and remember no schedule.
    LocalNotificationService early(bus.client());
    run(early.show("Titolo", "Testo", QStringLiteral("chat_1")));
    run(early.showRestTimer(QDateTime::currentDateTimeUtc(), "Panca"));
    run(early.scheduleRestComplete(QDateTime::currentDateTimeUtc().addSecs(60), "Panca"));
    run(early.cancelRestTimer());
    EXPECT_TRUE(bus.server().calls().isEmpty());
    EXPECT_FALSE(early.scheduledRestCompleteAt().has_value());

    struct Case {
        const char* label;
        std::function<QDBusConnection()> connection;
    };
    // A bus that runs without a notification server, unlike the missing connection in the other
    // case. Both must leave the service uninitialised.
    NotificationBus empty(false);
    REQUIRE_BUS(empty);
    const std::vector<Case> cases{
        {"no session bus", [] { return QDBusConnection(QStringLiteral("no-such-connection")); }},
        {"a bus without a notification server", [&] { return empty.client(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LocalNotificationService service(c.connection());
        // The limit makes the test fail instead of hanging if init() were to wait for an answer
        // that cannot come.
        run(service.init(), 2000);
        EXPECT_FALSE(service.isInitialized());
        run(service.show("Titolo", "Testo"), 2000);
        run(service.scheduleRestComplete(QDateTime::currentDateTimeUtc().addSecs(60), "Panca"));
        EXPECT_FALSE(service.scheduledRestCompleteAt().has_value());
    }
}

TEST(LocalNotificationService, InitialisesOnceAndShowsEveryMessage)
{
    NotificationBus bus;
    REQUIRE_BUS(bus);
    LocalNotificationService service(bus.client());
    run(service.init());
    run(service.init());
    ASSERT_TRUE(service.isInitialized());
    // The capabilities are asked for once during initialisation, so a count of 1 after two calls
    // shows that the second did nothing.
    EXPECT_EQ(bus.server().calls("GetCapabilities").size(), 1);

    run(service.show("Marco", "Ciao!", QStringLiteral("chat_7")));
    run(service.show("Marco", "Ci sei?", QStringLiteral("chat_7")));
    const auto shown = bus.server().calls("Notify");
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.at(0).args.value(3).toString(), QStringLiteral("Marco"));
    EXPECT_EQ(bodyOf(shown.at(0)), QStringLiteral("Ciao!"));
    EXPECT_EQ(bodyOf(shown.at(1)), QStringLiteral("Ci sei?"));
    // Two messages are two notifications: neither replaces the other.
    EXPECT_EQ(replacesOf(shown.at(0)), 0u);
    EXPECT_EQ(replacesOf(shown.at(1)), 0u);
}

TEST(LocalNotificationService, RestTimerKeepsOneNotificationAndCancelsIt)
{
    NotificationBus bus;
    REQUIRE_BUS(bus);
    LocalNotificationService service(bus.client());
    run(service.init());
    const QDateTime end = QDateTime::currentDateTimeUtc().addSecs(90);
    run(service.showRestTimer(end, "Panca piana"));
    // The second timer takes over the first one's notification: its Notify names the first id as
    // the one to replace, so the user sees one rest timer, now for Squat.
    run(service.showRestTimer(end.addSecs(90), "Squat"));
    const auto shown = bus.server().calls("Notify");
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(bodyOf(shown.at(0)), QStringLiteral("Prossima serie di Panca piana"));
    EXPECT_EQ(bodyOf(shown.at(1)), QStringLiteral("Prossima serie di Squat"));
    // value(0) gives 0 when nothing was issued. The check that follows matters, because 0 would
    // also be what a plain new notification carries and the comparison below would prove nothing.
    const uint first = bus.server().issued().value(0);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(replacesOf(shown.at(0)), 0u);
    EXPECT_EQ(replacesOf(shown.at(1)), first);

    run(service.cancelRestTimer());
    const auto closed = bus.server().calls("CloseNotification");
    ASSERT_EQ(closed.size(), 1);
    EXPECT_EQ(closed.at(0).args.value(0).toUInt(), first);
    // Cancelling forgets the id, so a second cancel sends no further close request.
    run(service.cancelRestTimer()); // nothing left to cancel
    EXPECT_EQ(bus.server().calls("CloseNotification").size(), 1);
}

TEST(LocalNotificationService, RestCompleteFiresAtItsTimeOrIsCancelled)
{
    NotificationBus bus;
    REQUIRE_BUS(bus);
    LocalNotificationService service(bus.client());
    run(service.init());

    const QDateTime soon = QDateTime::currentDateTimeUtc().addMSecs(40);
    run(service.scheduleRestComplete(soon, "Stacco"));
    ASSERT_TRUE(service.scheduledRestCompleteAt().has_value());
    // The time is kept to the millisecond; only the time zone may differ, hence the conversion
    // before comparing.
    EXPECT_EQ(service.scheduledRestCompleteAt()->toUTC(), soon);
    ASSERT_TRUE(waitUntil([&] { return !bus.server().calls("Notify").isEmpty(); }));
    EXPECT_EQ(bodyOf(bus.server().calls("Notify").first()), QStringLiteral("Continua con Stacco"));
    // Firing clears the schedule, so a value here always stands for a notification still to come.
    EXPECT_FALSE(service.scheduledRestCompleteAt().has_value());

    run(service.scheduleRestComplete(QDateTime::currentDateTimeUtc().addSecs(120), "Squat"));
    ASSERT_TRUE(service.scheduledRestCompleteAt().has_value());
    // Cancels two things: the Squat timer, still two minutes away, and the Stacco notification
    // already on screen. The id closed is therefore the first one the server issued, as the second
    // was never shown.
    run(service.cancelScheduledRestComplete());
    EXPECT_FALSE(service.scheduledRestCompleteAt().has_value());
    // The one already shown is removed with it (at once, or when its show has come back).
    EXPECT_TRUE(waitUntil([&] { return bus.server().calls("CloseNotification").size() == 1; }));
    EXPECT_EQ(bus.server().calls("CloseNotification").at(0).args.value(0).toUInt(),
              bus.server().issued().value(0));
}

TEST(LocalNotificationService, FailuresAreLoggedAndNeverReachTheCaller)
{
    NotificationBus bus;
    REQUIRE_BUS(bus);
    LocalNotificationService service(bus.client());
    run(service.init());

    {
        testutil::LogCapture log;
        // An invalid date cannot be scheduled, so the first attempt and its retry both fail. That
        // gives exactly two log lines in this order and leaves no schedule behind.
        EXPECT_NO_THROW(run(service.scheduleRestComplete(QDateTime(), "Panca")));
        const QStringList lines = log.linesStartingWith(QStringLiteral("[LocalNotif]"));
        ASSERT_EQ(lines.size(), 2);
        EXPECT_TRUE(lines.at(0).startsWith("[LocalNotif] inexact schedule failed, retrying: "));
        EXPECT_TRUE(lines.at(1).startsWith("[LocalNotif] inexact schedule also failed: "));
        EXPECT_FALSE(service.scheduledRestCompleteAt().has_value());
    }
    {
        testutil::LogCapture log;
        // The server now answers Notify with an error. The caller sees nothing of it; the log is
        // the only trace.
        bus.server().failNotify = true;
        EXPECT_NO_THROW(run(service.show("Titolo", "Testo")));
        EXPECT_TRUE(log.contains(QStringLiteral("[LocalNotif] show failed:")));
    }
    // A server that never answers holds nobody up past the call's limit.
    bus.server().failNotify = false;
    bus.server().silent = true;
    service.setCallTimeoutMs(150);
    QElapsedTimer timer;
    timer.start();
    EXPECT_NO_THROW(run(service.showRestTimer(QDateTime::currentDateTimeUtc(), "Panca"), 3000));
    // The service gives up by its own limit of 150 ms. The bound lies well under the 3000 ms that
    // run() allows, so passing cannot be due to the helper's limit.
    EXPECT_LT(timer.elapsed(), 2000);
}

TEST(LocalNotificationService, OpeningANotificationHandsBackItsPayload)
{
    NotificationBus bus;
    REQUIRE_BUS(bus);
    LocalNotificationService service(bus.client());
    run(service.init());
    run(service.show("Marco", "Ciao!", QStringLiteral("chat_7")));
    run(service.show("Recupero", "Senza payload"));
    const auto shown = bus.server().calls("Notify");
    ASSERT_EQ(shown.size(), 2);
    // Actions come in pairs of key and label, and "default" is the key for a click on the
    // notification itself. Without a payload there is nothing to open, so no action is offered.
    EXPECT_EQ(shown.at(0).args.value(5).toStringList(), (QStringList{"default", "Apri"}));
    EXPECT_TRUE(shown.at(1).args.value(5).toStringList().isEmpty());

    const QList<uint> ids = bus.server().issued();
    ASSERT_EQ(ids.size(), 2);
    // The spy must exist before the first action, or a signal could pass unseen.
    QSignalSpy tapped(&service, &LocalNotificationService::tapped);
    // The three actions to be ignored go out before the valid one. Once chat_7 has arrived the
    // others have had their turn, so a count of exactly one shows that they were dropped. The sum
    // of two ids above zero equals neither of them, which makes it an unknown id.
    bus.invoke(ids.at(1));             // no payload: nothing to hand back
    bus.invoke(ids.at(0), "dismiss");  // another action than opening it
    bus.invoke(ids.at(0) + ids.at(1)); // not one of ours
    bus.invoke(ids.at(0));
    ASSERT_TRUE(waitUntil([&] { return tapped.size() >= 1; }));
    ASSERT_EQ(tapped.size(), 1);
    EXPECT_EQ(tapped.at(0).at(0).toString(), QStringLiteral("chat_7"));
}
