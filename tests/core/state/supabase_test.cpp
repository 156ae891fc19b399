#include "core/state/supabase.h"

#include "core/config/app_settings.h"
#include "core/platform/hosted_db.h"
#include "core/state/core_providers.h"
#include "support/standin_realtime.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QJsonObject>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using standin::StandinRealtime;

namespace {

// Turns a thrown std::logic_error into its message, so a missing throw shows up as a readable
// mismatch. Exceptions of unrelated types pass through to the test framework.
template <typename Call> std::string logicError(Call call)
{
    try {
        call();
    } catch (const std::logic_error& e) {
        return e.what();
    }
    return "no exception";
}

// A channel that joins and receives one insert: the client really talks to the stand-in.
void expectLiveChannel(HostedDbClient& db, StandinRealtime& server)
{
    QList<QJsonObject> records;
    RealtimeChannel* ch = db.channel(QStringLiteral("checkins-gym-1"));
    ch->onPostgresChanges(RealtimeEvent::insert, QStringLiteral("public"),
                          QStringLiteral("checkins"), QStringLiteral("gym_id=eq.1"),
                          [&](const QJsonObject& r) { records.append(r); })
        .subscribe();
    // The insert is sent only once the join is seen. A failed ASSERT leaves just this helper, and
    // the calling test goes on.
    ASSERT_TRUE(testutil::waitUntil([&] { return ch->state() == RealtimeChannel::State::joined; }));
    // gym_id 1 satisfies the channel's filter, gym_id=eq.1.
    server.emitInsert(QStringLiteral("checkins"), QJsonObject{{"id", 3}, {"gym_id", 1}});
    ASSERT_TRUE(testutil::waitUntil([&] { return records.size() == 1; }));
    EXPECT_EQ(records[0].value(QLatin1String("id")).toInt(), 3);
    ch->unsubscribe();
}

TEST(HostedDbClient, RefusesWhatMakesNoClient)
{
    // Wrong scheme, no scheme, no host, no address at all, then an empty key and one made of
    // blanks only.
    const std::vector<std::pair<QString, QString>> cases{
        {"ftp://x.supabase.co", "key"},
        {"x.supabase.co", "key"},
        {"https://", "key"},
        {"", "key"},
        {"https://x.supabase.co", ""},
        {"https://x.supabase.co", "   "},
    };
    for (const auto& [url, key] : cases) {
        HostedDbClient db;
        EXPECT_THROW(db.initialize(url, key), std::invalid_argument) << url.toStdString();
        EXPECT_FALSE(db.isInitialized()) << url.toStdString();
        EXPECT_EQ(logicError([&] { db.realtime(); }), "Supabase not initialized");
        EXPECT_EQ(logicError([&] { db.channel(QStringLiteral("x")); }), "Supabase not initialized");
    }
}

TEST(HostedDbClient, TokenGivenBeforeInitialisationIsApplied)
{
    StandinRealtime server;
    ASSERT_TRUE(server.start());
    HostedDbClient db;
    // There is no realtime connection to take the token yet, so the client has to hold it until
    // initialize().
    db.setAuth(QStringLiteral("rt-before"));
    db.initialize(server.projectUrl(), server.apiKey(), StandinRealtime::fastOptions());
    ASSERT_TRUE(db.isInitialized());
    EXPECT_EQ(db.realtime().accessToken(), QStringLiteral("rt-before"));

    db.setAuth(QStringLiteral("rt-after"));
    EXPECT_EQ(db.realtimeToken(), QStringLiteral("rt-after"));
    EXPECT_EQ(db.realtime().accessToken(), QStringLiteral("rt-after"));
    expectLiveChannel(db, server);
    // The token was replaced before the channel was opened, so the first join already carries the
    // newer one.
    EXPECT_EQ(server.joins().value(0).accessToken, QStringLiteral("rt-after"));
}

TEST(SupabaseProvider, NullBeforeAndTheClientAfterInitialisation)
{
    testutil::TestApp app;
    StandinRealtime server;
    ASSERT_TRUE(server.start());
    ProviderContainer& c = app.container();

    // Before initialisation the two accessors differ: one answers null, the other throws.
    EXPECT_EQ(supabaseOrNull(c), nullptr);
    EXPECT_EQ(logicError([&] { supabase(c); }), "Supabase not initialized");

    standin::initRealtime(c, server);
    HostedDbClient* db = supabaseOrNull(c);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db, c.read(hostedDbProvider).get());
    EXPECT_EQ(&supabase(c), db);
    expectLiveChannel(supabase(c), server);
}

TEST(SupabaseProvider, InitFromSettings)
{
    StandinRealtime server;
    ASSERT_TRUE(server.start());
    struct Case {
        QString url;
        QString key;
        bool ok;
    };
    const std::vector<Case> cases{
        {"ftp://127.0.0.1", server.apiKey(), false},
        {"not a url", server.apiKey(), false},
        {server.projectUrl(), "", false},
        {server.projectUrl(), server.apiKey(), true},
    };
    for (const Case& k : cases) {
        // A new app for each row keeps one row's settings and client out of the next.
        testutil::TestApp app;
        app.settings().prefs().setValue(AppSettings::kHostedDbUrl, k.url);
        app.settings().prefs().setValue(AppSettings::kHostedDbClientKey, k.key);
        if (!k.ok) {
            EXPECT_THROW(testutil::run(initSupabase(app.container())), std::invalid_argument)
                << k.url.toStdString();
            EXPECT_EQ(supabaseOrNull(app.container()), nullptr);
            continue;
        }
        testutil::run(initSupabase(app.container()));
        ASSERT_NE(supabaseOrNull(app.container()), nullptr);
        expectLiveChannel(supabase(app.container()), server);
    }
}

} // namespace
