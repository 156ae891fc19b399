#include "core/platform/provider_container.h"
#include "core/platform/realtime_client.h"
#include "core/state/cache_providers.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/gym_provider.h"
#include "features/session/providers/session_providers.h"
#include "kit/draggable_sheet_frame.h"
#include "support/manual_timers.h"
#include "support/standin_realtime.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/owner/dashboard/owner_dashboard_layout.h"
#include "workspaces/owner/dashboard/owner_dashboard_live.h"
#include "workspaces/owner/dashboard/owner_dashboard_screen.h"
#include "workspaces/owner/dashboard/owner_dashboard_tour.h"
#include "workspaces/owner/dashboard/owner_operations_zone.h"
#include "workspaces/owner/dashboard/owner_revenue_chart.h"
#include "workspaces/owner/dashboard/owner_revenue_history.h"

#include "kit/app_overlay.h"
#include "kit/pull_refresh_area.h"

#include <QTest>

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

const QJsonArray kOwnerScreenTwoGyms{QJsonObject{{"id", "gA"}, {"name", "Palestra Nord"}},
                                     QJsonObject{{"id", "gB"}, {"name", "Palestra Sud"}}};

// The arguments become the revenue and member figures, so a test can tell from the labels which
// reply is on show. The gym name in the settings is the title for an owner without gyms, and the
// one plan supplies the subscription count of 4.
QJsonObject ownerScreenBundle(double revenue, int members)
{
    return QJsonObject{{"owner_data", QJsonObject{{"monthly_revenue", revenue}, {"active_members", members}}},
                       {"settings", QJsonObject{{"gym_name", "Dalle impostazioni"}}},
                       {"plans", QJsonArray{QJsonObject{{"active_subscriptions", 4}}}}};
}

// A signed-in owner with the given gyms and stored gym choice.
struct OwnerScreenRig {
    TestApp app;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(QDateTime::currentDateTimeUtc());
    // Built on the same clock, so advancing the timers also moves the time that is handed to the
    // screen.
    std::shared_ptr<testutil::ManualTimerSource> timers = std::make_shared<testutil::ManualTimerSource>(clock);

    OwnerScreenRig(const QJsonArray& gyms, std::optional<QString> storedGym)
    {
        // The gyms travel inside the stored user, so they must be added before the session is
        // stored.
        QJsonObject u = TestApp::storedUser("O1", "laura", "tok-o", "owner");
        u.insert("gyms", gyms);
        app.storeSession("tok-o", u);
        app.backend().on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{}));
        auto auth = app.container().read(authProvider);
        EXPECT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
        // Set after the restore has finished and before a screen exists. Without a value the
        // provider is left alone, which is the "nothing stored" case.
        if (storedGym)
            app.container().set(activeGymIdProvider, storedGym);
        // Both overrides must come before the screen is built, so that its live refresh runs on
        // manual time; with real timers the window checks would depend on how fast the test runs.
        app.container().overrideWith(ownerDashboardTimersProvider, timers);
        app.container().overrideWith(clockProvider, std::static_pointer_cast<Clock>(clock));
    }
    int bundleGets() { return int(app.backend().requestsTo("GET", "/api/owner/dashboard-bundle").size()); }
};

} // namespace

TEST(OwnerDashboardScreen, TheActiveGymIsChosenBeforeTheBundleIsAsked)
{
    struct Case {
        const char* name;
        QJsonArray gyms;
        std::optional<QString> stored;
        QString sent;
        QString title;
    };
    const QList<Case> cases = {
        {"a stored id none of his gyms has: the first gym", kOwnerScreenTwoGyms, QStringLiteral("gX"), "gA",
         "Palestra Nord"},
        {"the second of two gyms: kept, its name", kOwnerScreenTwoGyms, QStringLiteral("gB"), "gB", "Palestra Sud"},
        {"nothing stored: the first gym", kOwnerScreenTwoGyms, std::nullopt, "gA", "Palestra Nord"},
        {"an owner without gyms keeps his", QJsonArray{}, QStringLiteral("gZ"), "gZ", "Dalle impostazioni"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnerScreenRig rig(c.gyms, c.stored);
        rig.app.backend().on("GET", "/api/owner/dashboard-bundle", Reply::json(ownerScreenBundle(980, 12)));
        OwnerDashboardScreen screen(rig.app.container());
        screen.show();
        ASSERT_TRUE(waitUntil([&] { return screen.shownView() == "content"; }));
        const auto gets = rig.app.backend().requestsTo("GET", "/api/owner/dashboard-bundle");
        // One request in all: a stored gym that is not his is replaced before the read, not
        // corrected by a second one. With gX stored, the header of this first request already
        // carries gA.
        ASSERT_EQ(gets.size(), 1);
        EXPECT_EQ(gets.first().header("X-Gym-Id"), c.sent);
        EXPECT_EQ(rig.app.container().get(activeGymIdProvider), c.sent);
        EXPECT_EQ(screen.titleLabel()->text(), c.title);
        EXPECT_EQ(screen.subscriptionsLabel()->text(), "4");
    }
}

TEST(OwnerDashboardScreen, AFailedFirstLoadOffersRetryAndAFailedReloadKeepsTheFigures)
{
    OwnerScreenRig rig(kOwnerScreenTwoGyms, std::nullopt);
    rig.app.backend().on("GET", "/api/owner/dashboard-bundle", Reply::json(QJsonObject{{"error", "boom"}}, 500));
    OwnerDashboardScreen screen(rig.app.container());
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.shownView() == "error"; }));
    // Never the defaults as if they were the gym's.
    EXPECT_FALSE(screen.state().hasData());
    EXPECT_EQ(screen.retryButton()->text(), "Riprova");
    EXPECT_TRUE(screen.retryButton()->isVisible());

    rig.app.backend().on("GET", "/api/owner/dashboard-bundle", Reply::json(ownerScreenBundle(1234, 42)));
    screen.retryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen.shownView() == "content"; }));
    EXPECT_EQ(screen.membersLabel()->text(), "42");
    EXPECT_EQ(screen.revenueLabel()->text(), "€1234");

    // A pull reads the bundle again, forced, and ends its indicator with the answer.
    rig.app.backend().on("GET", "/api/owner/dashboard-bundle", Reply::json(ownerScreenBundle(1234, 43)));
    const int beforePull = rig.bundleGets();
    // Emits the area's signal directly in place of a drag. The indicator is already on when the
    // signal returns and must be off once the answer is shown.
    Q_EMIT screen.pullArea()->refreshRequested();
    EXPECT_TRUE(screen.pullArea()->isRefreshing());
    ASSERT_TRUE(waitUntil([&] { return screen.membersLabel()->text() == "43"; }));
    EXPECT_EQ(rig.bundleGets(), beforePull + 1);
    EXPECT_FALSE(screen.pullArea()->isRefreshing());

    // A bundle with a bad item, then a failing read: the last good figures stay.
    rig.app.backend().on("GET", "/api/owner/dashboard-bundle",
                         Reply::json(QJsonObject{{"owner_data", QJsonObject{{"active_members", 7}}},
                                                 {"plans", QJsonArray{3}}}));
    // The 3 in the plans list is not an object, so this bundle is not taken over, and its 7
    // members must not replace the 43 read by the pull.
    const int before = rig.bundleGets();
    screen.loadAll(true);
    ASSERT_TRUE(waitUntil([&] { return rig.bundleGets() == before + 1; }));
    // Replaced after the previous read has been counted, so the malformed bundle is certain to
    // have been served first.
    rig.app.backend().on("GET", "/api/owner/dashboard-bundle", Reply::json(QJsonObject{}, 503));
    screen.loadAll(true);
    // The request count alone is not enough, because it rises before the answer has been handled;
    // the state must also have stopped loading.
    ASSERT_TRUE(waitUntil([&] { return rig.bundleGets() >= before + 2 && !screen.state().isLoading(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(screen.shownView(), "content");
    EXPECT_EQ(screen.membersLabel()->text(), "43");
    EXPECT_EQ(screen.state().data().activeMembers, 43);
}

// A bundle read that never answers: the page gives up on it within its first-load limit, long
// before the request's own time-out, and offers "Riprova"; the answer, when it comes, replaces
// the error without a click.
TEST(OwnerDashboardScreen, ABundleReadThatNeverAnswersOffersRetryWithinTheLimitAndTheLateAnswerLands)
{
    OwnerScreenRig rig(kOwnerScreenTwoGyms, std::nullopt);
    // The delay of 600000 ms is ten minutes, far longer than the test, so the reply lands when
    // answerDelayedNow() releases it.
    rig.app.backend().on("GET", "/api/owner/dashboard-bundle",
                         Reply::json(ownerScreenBundle(1234, 42)).withDelay(600000));
    // Must be set before the screen is built. With a limit of 300 ms the error comes quickly, and
    // the 6000 ms wait below stays under the request's own 8 s, so the error can be put down to
    // the page's limit.
    rig.app.container().set(firstLoadLimitMs, 300);
    OwnerDashboardScreen screen(rig.app.container());
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return rig.bundleGets() == 1; }));
    EXPECT_EQ(screen.shownView(), "loading");
    // The request itself waits 8 s here before it is given up.
    ASSERT_TRUE(waitUntil([&] { return screen.shownView() == "error"; }, 6000));
    EXPECT_TRUE(screen.retryButton()->isVisible());
    EXPECT_FALSE(screen.state().hasData());
    rig.app.backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return screen.shownView() == "content"; }));
    EXPECT_EQ(screen.membersLabel()->text(), "42");
    // Still one read: the content came from the first request, which was left running when the
    // error was shown.
    EXPECT_EQ(rig.bundleGets(), 1);
}

TEST(OwnerDashboardScreen, AnInsertRefetchesTheBundleAndABurstEndsInOneTrailingFetch)
{
    OwnerScreenRig rig(kOwnerScreenTwoGyms, std::nullopt);
    standin::StandinRealtime realtime;
    ASSERT_TRUE(realtime.start());
    standin::initRealtime(rig.app.container(), realtime);
    // Counts the reads and numbers the replies: the nth bundle has n members, so the label shows
    // which read has landed.
    int served = 0;
    rig.app.backend().on("GET", "/api/owner/dashboard-bundle", [&served](const standin::RecordedRequest&) {
        ++served;
        return Reply::json(ownerScreenBundle(100.0 * served, served));
    });
    // Held by pointer so that the test can destroy the screen midway and then watch the channel
    // being left.
    auto screen = std::make_unique<OwnerDashboardScreen>(rig.app.container());
    screen->show();
    ASSERT_TRUE(waitUntil([&] { return screen->shownView() == "content"; }));
    // An insert sent before the channel is joined would be missed, so both the join request and
    // the joined state are awaited.
    ASSERT_TRUE(waitUntil([&] { return !realtime.joinsOf("realtime:owner-dashboard").isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return screen->live()->channel()
                                           && screen->live()->channel()->state() == RealtimeChannel::State::joined; }));
    EXPECT_EQ(served, 1);

    // More than 3 s after the screen was built, so the first insert is fetched at once and opens a
    // window that ends at 8 s.
    rig.timers->advance(5000);
    ASSERT_EQ(realtime.emitInsert("client_profile", QJsonObject{{"id", "c1"}}), 1);
    ASSERT_TRUE(waitUntil([&] { return served == 2 && screen->membersLabel()->text() == "2"; }));

    // The clock now stands at 5.5 s. The first insert of the burst arms the trailing fetch, and
    // the second must not add another.
    rig.timers->advance(500);
    realtime.emitInsert("appointments", QJsonObject{{"id", "a1"}});
    ASSERT_TRUE(waitUntil([&] { return screen->live()->hasTrailing(); }));
    realtime.emitInsert("client_subscriptions", QJsonObject{{"id", "s1"}});
    rig.timers->advance(2000);
    EXPECT_TRUE(screen->live()->hasTrailing()); // still waiting at 7.5 s
    EXPECT_EQ(served, 2);
    // 7.5 s plus 600 ms is 8.1 s, just past the window's end at 8 s, so the one trailing fetch
    // runs.
    rig.timers->advance(600); // the window's end
    EXPECT_FALSE(screen->live()->hasTrailing());
    ASSERT_TRUE(waitUntil([&] { return served == 3 && screen->membersLabel()->text() == "3"; }));

    // None after disposal.
    screen.reset();
    ASSERT_TRUE(waitUntil([&] { return realtime.leaves().contains("realtime:owner-dashboard"); }));
    // Ten seconds would let a timer that was still armed fire. The count staying at 3 shows that
    // neither a timer nor the late insert leads to a read.
    rig.timers->advance(10000);
    realtime.emitInsert("client_profile", QJsonObject{{"id", "c2"}});
    QCoreApplication::processEvents();
    EXPECT_EQ(served, 3);
}

TEST(OwnerDashboardScreen, TheTrendCardShowsWithAHistoryAndOpensTheHistorySheet)
{
    OwnerScreenRig rig(kOwnerScreenTwoGyms, std::nullopt);
    QJsonObject bundle = ownerScreenBundle(10, 1);
    rig.app.backend().on("GET", "/api/owner/dashboard-bundle", Reply::json(bundle));
    // The history sheet opens as an overlay on the window, so this test needs a window with a
    // host, where the others show the screen alone.
    QWidget window;
    window.resize(1280, 800);
    new OverlayHost(&window);
    auto* screen = new OwnerDashboardScreen(rig.app.container(), &window);
    screen->setGeometry(0, 0, 1280, 800);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return screen->shownView() == "content"; }));
    EXPECT_EQ(screen->trendCard(), nullptr);

    // The badge compares the last two months: (1500 - 1200) / 1200 is 25 %, where first to last
    // would give about 67 %. The sheet's total is 900 + 1200 + 1500 = 3600.
    bundle["revenue_history"] = QJsonArray{QJsonObject{{"month", "2025-10"}, {"total", 900}},
                                           QJsonObject{{"month", "2025-11"}, {"total", 1200}},
                                           QJsonObject{{"month", "2025-12"}, {"total", 1500}}};
    rig.app.backend().on("GET", "/api/owner/dashboard-bundle", Reply::json(bundle));
    screen->loadAll(true);
    ASSERT_TRUE(waitUntil([&] { return screen->trendCard() != nullptr; }));
    auto* chart = screen->trendCard()->findChild<OwnerRevenueTrendChart*>();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->headerText(), "Ricavi ultimi 3 mesi");
    EXPECT_EQ(chart->badgeText(), "+25%");

    QTest::mouseClick(screen->trendCard(), Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(waitUntil([&] { return window.findChild<OwnerRevenueHistorySheet*>() != nullptr; }));
    const auto texts = window.findChild<OwnerRevenueHistorySheet*>()->summaryTexts();
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[0], qMakePair(QStringLiteral("Totale 3 mesi"), QStringLiteral("€3600")));
    // At 85 % of the window, dragging between 50 % and 95 %.
    auto* frame = window.findChild<DraggableSheetFrame*>();
    ASSERT_NE(frame, nullptr);
    // The fractions below mean something only if this frame is the one around the history sheet.
    EXPECT_TRUE(frame->isAncestorOf(window.findChild<OwnerRevenueHistorySheet*>()));
    EXPECT_DOUBLE_EQ(frame->fraction(), 0.85);
    EXPECT_DOUBLE_EQ(frame->minFraction(), 0.50);
    EXPECT_DOUBLE_EQ(frame->maxFraction(), 0.95);
}
