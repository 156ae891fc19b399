/*
 * Runs the whole application in a window against a stubbed backend and follows the router between
 * the trainer's pages. Both tests need the same order: replies and the timer override first, then
 * the stored session, then GymApp, which reads them as it starts. Each waits for "/trainer" before
 * it navigates, so that the start-up route cannot overtake the one under test. One test follows
 * the profile page into the settings and back, the other compares the trainer's own public profile
 * with somebody else's.
 */
#include "app/gym_app.h"
#include "app/main_window.h"
#include "core/platform/router.h"
#include "features/live/websocket_service.h"
#include "features/payments/professional/professional_cards.h"
#include "support/manual_timers.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/trainer/settings/trainer_commissions_section.h"
#include "workspaces/trainer/settings/trainer_profile_screen.h"
#include "workspaces/trainer/settings/trainer_settings_screen.h"
#include "workspaces/trainer/shell/trainer_home_screen.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::waitUntil;

// In the real application the profile tab is the profile page, and both of its ways into the
// settings push the settings page, whose back arrow returns to the profile.
TEST(TrainerProfileRoute, TheProfileTabPushesTheSettingsAndBackReturns)
{
    testutil::TestApp app;
    auto& b = app.backend();
    // The wildcard is the fallback for reads no test cares about; the paths registered after it
    // get their own replies, with arrays where a list is expected.
    b.on("GET", "*", Reply::json(QJsonObject{}));
    b.on("GET", "/api/trainer/data", Reply::json(QJsonObject{{"name", "Luca"}}));
    for (const char* list : {"/api/trainer/appointments/pending", "/api/trainer/direct-hire-clients",
                             "/api/trainer/plan-change-requests", "/api/trainer/offerings"})
        b.on("GET", list, Reply::json(QJsonArray{}));
    app.container().overrideWith<TimerSource>(professionalTimersProvider, std::make_shared<testutil::ManualTimerSource>());
    const QString token = QStringLiteral("tok-trainer");
    // Stored before GymApp is built, so that the application comes up signed in as a trainer and
    // lands on "/trainer".
    app.storeSession(token, testutil::TestApp::storedUser("T1", "luca", token, "trainer"));
    auto* gym = new GymApp(app.container());
    MainWindow window;
    window.mount(gym);
    window.resize(1280, 800);
    window.show();
    // Until the router exists this gives an empty string, which matches no route, so the waits
    // simply go on polling.
    auto location = [&] { return gym->router() ? gym->router()->location() : QString(); };
    ASSERT_TRUE(waitUntil([&] { return location() == QLatin1String("/trainer"); }));

    gym->router()->go(QStringLiteral("/trainer/profile"));
    TrainerProfileScreen* profile = nullptr;
    // The page is looked up again on each poll, since it may not exist until the route has
    // settled.
    ASSERT_TRUE(waitUntil([&] {
        profile = window.findChild<TrainerProfileScreen*>();
        return location() == QLatin1String("/trainer/profile") && profile && profile->isVisible();
    }));
    // The second pass relies on the first having ended back on the profile.
    for (QPushButton* way : {profile->settingsIcon(), profile->editButton()}) {
        SCOPED_TRACE(way->objectName().toStdString());
        way->click();
        TrainerSettingsScreen* settings = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            // A popped page may linger hidden until its deletion runs: the shown one counts.
            settings = nullptr;
            for (TrainerSettingsScreen* s : window.findChildren<TrainerSettingsScreen*>())
                if (s->isVisible())
                    settings = s;
            return location() == QLatin1String("/trainer/profile/settings") && settings;
        }));
        settings->findChild<QPushButton*>(QStringLiteral("backButton"))->click();
        // This is the pointer found before the push: the settings lie over the profile page, and
        // going back must show that same instance again.
        ASSERT_TRUE(waitUntil([&] { return location() == QLatin1String("/trainer/profile") && profile->isVisible(); }));
    }
}

// The trainer's own public profile holds his earnings under "Guadagni"; another user's does not.
TEST(TrainerProfileRoute, TheOwnPublicProfileShowsTheEarningsStatement)
{
    testutil::TestApp app;
    auto& b = app.backend();
    b.on("GET", "*", Reply::json(QJsonObject{}));
    b.on("GET", "/api/trainer/data", Reply::json(QJsonObject{{"name", "Luca"}}));
    for (const char* list : {"/api/trainer/appointments/pending", "/api/trainer/direct-hire-clients",
                             "/api/trainer/plan-change-requests", "/api/trainer/offerings"})
        b.on("GET", list, Reply::json(QJsonArray{}));
    b.on("GET", "/api/trainer/my-commissions",
         Reply::json(QJsonObject{{"commission_rate", 30}, {"commission_due", 45.5}, {"total_revenue", 151.67}}));
    // T1 is the signed-in user and the reply says is_self. The profile of U7 further down has no
    // reply of its own, so the fallback {} answers it without that flag.
    b.on("GET", "/api/users/T1/profile",
         Reply::json(QJsonObject{{"username", "luca"}, {"role", "trainer"}, {"is_self", true}}));
    app.container().overrideWith<TimerSource>(professionalTimersProvider, std::make_shared<testutil::ManualTimerSource>());
    const QString token = QStringLiteral("tok-trainer");
    app.storeSession(token, testutil::TestApp::storedUser("T1", "luca", token, "trainer"));
    auto* gym = new GymApp(app.container());
    MainWindow window;
    window.mount(gym);
    window.resize(1280, 800);
    window.show();
    auto location = [&] { return gym->router() ? gym->router()->location() : QString(); };
    ASSERT_TRUE(waitUntil([&] { return location() == QLatin1String("/trainer"); }));
    // Counts visible sections only, because a page that has been left may still be in the widget
    // tree.
    auto shownSections = [&] {
        QList<TrainerCommissionsSection*> out;
        for (TrainerCommissionsSection* s : window.findChildren<TrainerCommissionsSection*>())
            if (s->isVisible())
                out << s;
        return out;
    };

    gym->router()->go(QStringLiteral("/trainer/community/user/T1"));
    ASSERT_TRUE(waitUntil([&] { return shownSections().size() == 1; }));
    // The section can be on screen before its figures have arrived, so the statement gets a wait
    // of its own.
    ASSERT_TRUE(waitUntil([&] { return shownSections().first()->statement().has_value(); }));
    // Exactly one request, for the month, shows that opening the profile loads the default period
    // once.
    const auto asked = b.requestsTo("GET", "/api/trainer/my-commissions");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().queryItem(QStringLiteral("period")), QStringLiteral("month"));
    auto* heading = window.findChild<QLabel*>(QStringLiteral("profileEarningsHeading"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), QStringLiteral("Guadagni"));

    gym->router()->go(QStringLiteral("/trainer/community/user/U7"));
    ASSERT_TRUE(waitUntil([&] { return location() == QLatin1String("/trainer/community/user/U7"); }));
    // There is nothing to wait for when a section must not appear, so the events queued by the
    // navigation get a turn before its absence is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(shownSections().isEmpty());
    // Still the one request made for the trainer's own profile: the visit to U7 asked for no
    // earnings.
    EXPECT_EQ(b.requestsTo("GET", "/api/trainer/my-commissions").size(), 1);
}
