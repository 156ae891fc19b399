#include "core/net/api_client.h"
#include "core/net/server_reachability.h"
#include "core/state/core_providers.h"
#include "core/state/offline_providers.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// Limits short enough for a slow answer to run out within a second or two.
ApiTimeouts reachabilityTimeouts()
{
    ApiTimeouts t = TestApp::steadyTimeouts();
    t.receiveMs = 800;
    t.receiveGetMs = 1200;
    return t;
}

QCoro::Task<> quietly(QCoro::Task<ApiResponse> request)
{
    try {
        co_await std::move(request);
    } catch (const ApiError&) {
    }
}

struct ReachabilityRig {
    TestApp app;
    std::shared_ptr<ApiClient> api;
    std::shared_ptr<ServerReachability> reachability;

    explicit ReachabilityRig(ApiTimeouts timeouts = TestApp::steadyTimeouts())
        : app(timeouts)
    {
        api = app.api(); // follows the client from here on
        reachability = app.container().read(serverReachabilityProvider);
        app.backend().on("GET", "/health", Reply::json(QJsonObject{{"status", "ok"}}));
        app.backend().on("GET", "/api/client/data", Reply::json(QJsonObject{}));
    }
    int probesReceived()
    {
        return int(app.backend().requestsTo("GET", ServerReachability::kProbePath).size());
    }
    bool idle() const { return api->requestsInFlight() == 0; }
};

} // namespace

// Refused connections while the system says the network is up: offline at once, and online
// again at the first probe the backend answers, on the same port.
TEST(ServerReachabilityTest, RefusedConnectionsAreAnOutageUntilAProbeIsAnswered)
{
    ReachabilityRig rig;
    QSignalSpy changes(rig.reachability.get(), &Connectivity::changed);
    EXPECT_EQ(rig.reachability->kinds(), QStringList{QStringLiteral("wifi")});

    rig.app.backend().refuseConnections();
    testutil::run(quietly(rig.api->get(QStringLiteral("/api/client/data"))));
    ASSERT_TRUE(rig.reachability->serverUnreachable());
    EXPECT_EQ(rig.reachability->probesSent(), 0) << "a refusal needs no confirming";
    EXPECT_EQ(rig.reachability->kinds(), QStringList());
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.at(0).at(0).toStringList(), QStringList());

    // Probes go on while nothing answers; the first one answered ends the outage.
    rig.reachability->setProbeInterval(30);
    ASSERT_TRUE(waitUntil([&] { return rig.reachability->probesSent() >= 3; }));
    EXPECT_TRUE(rig.reachability->serverUnreachable());
    rig.app.backend().acceptConnections();
    ASSERT_TRUE(waitUntil([&] { return !rig.reachability->serverUnreachable(); }));
    EXPECT_EQ(rig.reachability->kinds(), QStringList{QStringLiteral("wifi")});
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes.at(1).at(0).toStringList(), QStringList{QStringLiteral("wifi")});
    ASSERT_TRUE(waitUntil([&] { return rig.idle(); }));
    const auto probes = rig.app.backend().requestsTo("GET", ServerReachability::kProbePath);
    ASSERT_EQ(probes.size(), 1) << "the probe answered stops the probing";
    EXPECT_TRUE(probes.first().header(QStringLiteral("Authorization")).isEmpty());
}

// A page that answers too slowly is not an outage when the backend's health answers.
TEST(ServerReachabilityTest, ASlowPageAloneIsNoOutage)
{
    ReachabilityRig rig(reachabilityTimeouts());
    rig.app.backend().on("POST", "/api/slow", Reply::json(QJsonObject{}).withDelay(5000));
    testutil::run(quietly(rig.api->post(QStringLiteral("/api/slow"))));
    ASSERT_TRUE(waitUntil([&] { return rig.idle() && rig.probesReceived() == 1; }));
    EXPECT_FALSE(rig.reachability->serverUnreachable());
    EXPECT_EQ(rig.reachability->kinds(), QStringList{QStringLiteral("wifi")});
    rig.app.backend().answerDelayedNow();
}

// A probe that gets nothing back means an outage only when nothing else was answered while it
// waited.
TEST(ServerReachabilityTest, AProbeUnansweredCountsOnlyWithoutAnAnswerMeanwhile)
{
    for (const bool answerMeanwhile : {false, true}) {
        SCOPED_TRACE(answerMeanwhile ? "an answer meanwhile" : "nothing meanwhile");
        ReachabilityRig rig(reachabilityTimeouts());
        // The backend accepts and stays silent on these two.
        rig.app.backend().on("POST", "/api/slow", Reply::json(QJsonObject{}).withDelay(8000));
        rig.app.backend().on("GET", "/health", Reply::json(QJsonObject{}).withDelay(8000));
        fireAndForget(quietly(rig.api->post(QStringLiteral("/api/slow"))), "[Test]");
        ASSERT_TRUE(waitUntil([&] { return rig.probesReceived() == 1; }));
        if (answerMeanwhile)
            testutil::run(rig.api->get(QStringLiteral("/api/client/data")));
        EXPECT_FALSE(rig.reachability->serverUnreachable());
        ASSERT_TRUE(waitUntil([&] { return rig.idle(); }));
        EXPECT_EQ(rig.reachability->serverUnreachable(), !answerMeanwhile);
        EXPECT_EQ(rig.reachability->kinds().isEmpty(), !answerMeanwhile);
        rig.app.backend().answerDelayedNow();
    }
}

// The system's own report passes through whatever the server does, and the server's outage
// holds while the system is back until a probe is answered.
TEST(ServerReachabilityTest, TheSystemsReportPassesThrough)
{
    ReachabilityRig rig;
    QSignalSpy changes(rig.reachability.get(), &Connectivity::changed);
    rig.app.connectivity()->set({});
    EXPECT_EQ(rig.reachability->kinds(), QStringList());
    EXPECT_FALSE(rig.reachability->serverUnreachable());
    rig.app.connectivity()->set({QStringLiteral("ethernet")});
    EXPECT_EQ(rig.reachability->kinds(), QStringList{QStringLiteral("ethernet")});
    ASSERT_EQ(changes.size(), 2);

    rig.app.backend().refuseConnections();
    testutil::run(quietly(rig.api->get(QStringLiteral("/api/client/data"))));
    ASSERT_TRUE(waitUntil([&] { return rig.reachability->serverUnreachable(); }));
    rig.app.connectivity()->set({});
    rig.app.backend().acceptConnections();
    // The system says the network is back: the server is asked at once, not at the next tick.
    const int probes = rig.reachability->probesSent();
    rig.app.connectivity()->set({QStringLiteral("wifi")});
    EXPECT_EQ(rig.reachability->probesSent(), probes + 1);
    EXPECT_EQ(rig.reachability->kinds(), QStringList()) << "until the probe is answered";
    ASSERT_TRUE(waitUntil([&] { return !rig.reachability->serverUnreachable(); }));
    EXPECT_EQ(rig.reachability->kinds(), QStringList{QStringLiteral("wifi")});
}
