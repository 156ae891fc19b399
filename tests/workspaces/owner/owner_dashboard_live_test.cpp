#include "core/platform/realtime_client.h"
#include "core/state/supabase.h"
#include "support/manual_timers.h"
#include "support/standin_realtime.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/owner/dashboard/owner_dashboard_live.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

using testutil::ManualTimerSource;
using testutil::waitUntil;

namespace {

// Declaration order matters: timers takes the clock, startMs reads it, and live is built last.
// Being last, live is also destroyed first, while the list and the flag its callbacks reach
// through this still exist.
struct OwnerLiveRig {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>(clock);
    QList<qint64> refreshedAtMs; // since the rig's start
    qint64 startMs = clock->nowMs();
    bool shown = true;
    std::unique_ptr<OwnerDashboardLiveRefresh> live = std::make_unique<OwnerDashboardLiveRefresh>(
        clock, timers, [this] { refreshedAtMs << clock->nowMs() - startMs; }, [this] { return shown; });

    // Takes a time since the start and advances by the difference: at(5000) followed by at(6000)
    // moves the clock 5000 and then 1000 ms. Times must therefore not go backwards within a test.
    void at(qint64 ms) { timers->advance(ms - (clock->nowMs() - startMs)); }
};

} // namespace

TEST(OwnerDashboardLive, InsertsRefreshAtMostOncePerWindowWithOneTrailingRefresh)
{
    struct Case {
        const char* name;
        QList<qint64> inserts; // ms after the start
        qint64 until;
        QList<qint64> refreshes;
    };
    // A window also counts from construction, so an insert at 100 ms waits until 3000. In the
    // second case 5000 runs at once and opens a window to 8000; 6000 arms the trailing refresh and
    // 7000 adds no other.
    const QList<Case> cases = {
        {"an insert 5 s after the last refresh runs at once", {5000}, 9000, {5000}},
        {"two more within the window: one trailing at its end", {5000, 6000, 7000}, 12000, {5000, 8000}},
        {"an insert at 2.9 s waits for 3 s", {2900}, 9000, {3000}},
        {"inserts in the first seconds: one refresh at 3 s", {100, 1500, 2999}, 9000, {3000}},
        {"exactly 3 s is outside the window", {3000}, 9000, {3000}},
        {"after the trailing refresh a new window starts", {2000, 4000, 6500}, 12000, {3000, 6000, 9000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnerLiveRig rig;
        for (qint64 t : c.inserts) {
            rig.at(t);
            rig.live->onInsert();
        }
        // Running on past the last expected refresh shows that no further one follows.
        rig.at(c.until);
        EXPECT_EQ(rig.refreshedAtMs, c.refreshes);
        EXPECT_FALSE(rig.live->hasTrailing());
    }
}

TEST(OwnerDashboardLive, NothingRunsAfterDisposalOrWhileHidden)
{
    {
        OwnerLiveRig rig;
        rig.at(1000);
        rig.live->onInsert();
        EXPECT_TRUE(rig.live->hasTrailing());
        rig.live->dispose();
        rig.at(10000);
        rig.live->onInsert();
        rig.at(20000);
        EXPECT_TRUE(rig.refreshedAtMs.isEmpty());
    }
    {
        // Destroyed with a trailing refresh armed: its timer never reaches the gone object.
        OwnerLiveRig rig;
        rig.at(1000);
        rig.live->onInsert();
        rig.live.reset();
        rig.at(10000);
        EXPECT_TRUE(rig.refreshedAtMs.isEmpty());
    }
    {
        OwnerLiveRig rig;
        rig.shown = false;
        // Five seconds is outside the window, so being hidden is what stops this refresh. The
        // skipped insert opens no window either: the next one, at the same 5000 ms, runs at once.
        rig.at(5000);
        rig.live->onInsert();
        EXPECT_TRUE(rig.refreshedAtMs.isEmpty());
        rig.shown = true;
        rig.live->onInsert();
        EXPECT_EQ(rig.refreshedAtMs, (QList<qint64>{5000}));
    }
}

TEST(OwnerDashboardLive, TheChannelListensToThreeTablesAndIsLeftOnDisposal)
{
    testutil::TestApp app;
    standin::StandinRealtime realtime;
    ASSERT_TRUE(realtime.start());

    // Without a set-up client there is no live refresh and nothing fails.
    OwnerLiveRig offline;
    EXPECT_FALSE(offline.live->subscribe(supabaseOrNull(app.container())));
    EXPECT_FALSE(offline.live->isSubscribed());

    standin::initRealtime(app.container(), realtime);
    OwnerLiveRig rig;
    ASSERT_TRUE(rig.live->subscribe(supabaseOrNull(app.container())));
    ASSERT_TRUE(waitUntil([&] { return !realtime.joinsOf("realtime:owner-dashboard").isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return rig.live->channel()
                                           && rig.live->channel()->state() == RealtimeChannel::State::joined; }));
    QStringList tables;
    // A copy: the loop would outlive the list joinsOf answers.
    const QJsonArray bindings = realtime.joinsOf("realtime:owner-dashboard").first().postgresChanges;
    for (const QJsonValue& b : bindings) {
        EXPECT_EQ(b.toObject().value("event").toString(), "INSERT");
        tables << b.toObject().value("table").toString();
    }
    tables.sort();
    EXPECT_EQ(tables, (QStringList{"appointments", "client_profile", "client_subscriptions"}));

    // Past the first window, so the insert refreshes at once and is recorded as 5000.
    rig.at(5000);
    ASSERT_EQ(realtime.emitInsert("client_subscriptions", QJsonObject{{"id", "s1"}}), 1);
    ASSERT_TRUE(waitUntil([&] { return rig.refreshedAtMs.size() == 1; }));
    // An update of the same table is not listened to.
    rig.at(9000);
    EXPECT_EQ(realtime.emitChange("public", "client_profile", "UPDATE", QJsonObject{{"id", "c1"}}), 0);

    rig.live->dispose();
    ASSERT_TRUE(waitUntil([&] { return realtime.leaves().contains("realtime:owner-dashboard"); }));
    rig.at(20000);
    realtime.emitInsert("appointments", QJsonObject{{"id", "a1"}});
    EXPECT_EQ(rig.refreshedAtMs, (QList<qint64>{5000}));
}
