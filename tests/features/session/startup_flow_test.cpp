/*
 * Checks what a start does once a stored session is restored: prepare() performs the first read
 * and returns a plan with the home page, whether to go there and whether to offer biometric
 * enrolment. The tests store a session in a TestApp, wait for the auth notifier to finish
 * restoring it, then prepare the start and compare plan and requests. That order matters, because
 * the role that picks the read and the home comes from the restored user.
 */
#include "features/push/pending_intents.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "features/session/providers/startup_flow.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/trainer/trainer_provider.h"

#include <QCoroSignal>
#include <QJsonObject>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::run;
using testutil::TestApp;
using testutil::waitUntil;

// Each role's start reads what its workspace registered, and only the client's home offers
// the fingerprint enrolment.
TEST(StartupFlowTest, EachRoleReadsItsWorkspacesFirstDataAndGoesToItsHome)
{
    // One row per role. The last row uses an unknown role, which must get the client's read, home
    // and enrolment offer.
    struct Case {
        const char* role;
        const char* firstRead;
        const char* home;
        bool offersEnrolment;
    };
    const Case cases[] = {
        {"client", "/api/client/data", "/home", true},
        {"trainer", "/api/trainer/data", "/trainer", false},
        {"owner", "/api/owner/dashboard-bundle", "/owner", false},
        {"staff", "/api/staff/checkins/today", "/staff", false},
        {"nutritionist", "/api/nutritionist/data", "/nutritionist", false},
        {"a role nobody knows", "/api/client/data", "/home", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        // A fresh app for each row, so the request count below starts at zero and nothing read for
        // the previous role is left over.
        TestApp app;
        app.backend().on("GET", "*", Reply::json(QJsonObject{}));
        app.storeSession("tok-1", TestApp::storedUser("u1", "ada", "tok-1", c.role));
        auto auth = app.container().read(authProvider);
        ASSERT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
        const StartupFlow::Plan plan = run(app.container().read(startupFlowProvider)->prepare());
        EXPECT_TRUE(plan.goHome);
        EXPECT_EQ(plan.home, QString::fromLatin1(c.home));
        EXPECT_EQ(plan.offerBiometricEnrolment, c.offersEnrolment);
        EXPECT_EQ(app.backend().requestsTo("GET", c.firstRead).size(), 1);
    }
}

TEST(StartupFlowTest, APendingIntentLeavesTheNavigationToThePushRouting)
{
    TestApp app;
    app.backend().on("GET", "*", Reply::json(QJsonObject{}));
    app.storeSession("tok-1", TestApp::storedUser("u1", "ada", "tok-1", "client"));
    auto auth = app.container().read(authProvider);
    ASSERT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
    // Set after the restore and before prepare(), which has to find the intent when it chooses
    // what to read.
    app.container().set(pendingOpenChatId, std::optional<QString>(QStringLiteral("c7")));
    const StartupFlow::Plan plan = run(app.container().read(startupFlowProvider)->prepare());
    EXPECT_FALSE(plan.goHome);
    EXPECT_FALSE(plan.offerBiometricEnrolment);
    // The chat list the intent leads to is read instead of the dashboard's data.
    EXPECT_EQ(app.backend().requestsTo("GET", "/api/messages/conversations").size(), 1);
    EXPECT_TRUE(app.backend().requestsTo("GET", "/api/client/data").isEmpty());
}

// The application closing while the first read is still running: the start ends without
// asking anything more of the container that is gone, and opens nothing.
TEST(StartupFlowTest, AContainerGoneDuringTheFirstReadEndsTheStartWithoutAPage)
{
    auto app = std::make_unique<TestApp>();
    app->backend().on("GET", "*", Reply::json(QJsonObject{}));
    QObject never; // the first read waits for a signal that never comes
    // Overridden before the session is restored, so whatever reads the trainer data first already
    // gets the task that never finishes.
    app->container().overrideWith(trainerDataProvider,
                                  [&never](ProviderContainer&) -> QCoro::Task<TrainerProfile> {
                                      co_await qCoro(&never, &QObject::objectNameChanged);
                                      co_return TrainerProfile{};
                                  });
    app->storeSession("tok-1", TestApp::storedUser("u1", "ada", "tok-1", "trainer"));
    auto auth = app->container().read(authProvider);
    ASSERT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
    // The test holds its own reference, so the flow outlives the container that is destroyed below
    // while prepare() is suspended.
    const std::shared_ptr<StartupFlow> flow = app->container().read(startupFlowProvider);
    std::optional<StartupFlow::Plan> plan;
    // The closure needs a name: the coroutine reaches its captures through it after the first
    // suspension, so a temporary would be gone by then.
    auto start = [&]() -> QCoro::Task<> { plan = co_await flow->prepare(); };
    auto running = start();
    // Ensures the read is really under way. Without this wait the app could go before prepare()
    // reached the suspended state under test.
    ASSERT_TRUE(waitUntil(
        [&] { return app->container().state(trainerDataProvider)->value().isLoading(); }));
    EXPECT_FALSE(plan.has_value());
    app->setEndWaitMs(0);
    app.reset();
    // The signal still has not come, so the end of the container is what lets prepare() return.
    ASSERT_TRUE(waitUntil([&] { return plan.has_value(); }));
    EXPECT_FALSE(plan->goHome);
    // The home is filled in even though it must not be opened; goHome alone decides the
    // navigation.
    EXPECT_EQ(plan->home, QStringLiteral("/trainer"));
}
