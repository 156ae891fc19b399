#include "core/platform/realtime_client.h"

#include "support/log_capture.h"
#include "support/standin_realtime.h"
#include "support/wait.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

using standin::StandinRealtime;
using State = RealtimeChannel::State;
using namespace std::chrono_literals;

namespace {

// Fast reconnects and rejoins, but no heartbeat within a test's time: a heartbeat missed on a
// loaded machine would reconnect and spoil exact counts of joins.
RealtimeClient::Options quietOptions()
{
    RealtimeClient::Options o = StandinRealtime::fastOptions();
    o.heartbeatInterval = 5000ms;
    return o;
}

// Nothing to await when showing that something does not happen: run the loop for a while.
void runFor(int ms)
{
    // The condition is never true, so the wait uses up its whole time and its result means
    // nothing.
    testutil::waitUntil([] { return false; }, ms);
}

// Builds a JSON object from key and value pairs; if a key came twice, the later value would
// replace the earlier one.
QJsonObject row(std::initializer_list<QPair<QString, QJsonValue>> fields)
{
    QJsonObject o;
    for (const auto& [k, v] : fields)
        o.insert(k, v);
    return o;
}

// Every change one binding received.
struct Received {
    QList<RealtimeChange> changes;
    // The callback keeps a pointer to this object, so it must not move and must live as long as
    // changes can still be delivered to it.
    RealtimeChannel::ChangeCallback callback()
    {
        return [this](const RealtimeChange& c) { changes.append(c); };
    }
};

class RealtimeClientTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs without a listening
    // server.
    void SetUp() override { ASSERT_TRUE(server.start()); }

    void TearDown() override
    {
        // The client goes first, while the server is still there; after that the queue is emptied
        // of deferred deletes, so that no object waiting for one is carried into the next test.
        client.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Only creates the client; the socket opens with the first subscribe. An empty key stands for
    // the server's own key, and a second call would replace the client and make channel pointers
    // taken from the old one unusable.
    RealtimeClient& connectClient(RealtimeClient::Options options = quietOptions(),
                                  const QString& key = {})
    {
        client = std::make_unique<RealtimeClient>(RealtimeClient::endpointFor(server.projectUrl()),
                                                  key.isEmpty() ? server.apiKey() : key,
                                                  std::move(options));
        return *client;
    }

    // A subscribed channel listening to INSERTs of one table.
    RealtimeChannel* listen(const QString& name, const QString& table, Received& into)
    {
        // Needs connectClient to have run. The binding is added before subscribe because the join
        // message carries the bindings, and the empty last string means that no filter is sent.
        RealtimeChannel* ch = client->channel(name);
        ch->onPostgresChanges(RealtimeEvent::insert, QStringLiteral("public"), table, QString(),
                              into.callback())
            .subscribe();
        return ch;
    }

    // True once all the given channels are joined at the same moment, false if the wait times out.
    // It looks at the current state only, so a channel still joined from before passes at once.
    static bool joined(std::initializer_list<RealtimeChannel*> channels)
    {
        return testutil::waitUntil([&] {
            for (RealtimeChannel* ch : channels) {
                if (ch->state() != State::joined)
                    return false;
            }
            return true;
        });
    }

    // Declared before the client, so that it is destroyed after it.
    StandinRealtime server;
    std::unique_ptr<RealtimeClient> client;
};

TEST(RealtimeEndpoint, ProjectUrlToSocketAddress)
{
    // https becomes wss and http becomes ws; a port is kept, while user info, query, outer spaces
    // and a trailing slash are dropped and the host is lowercased. Another scheme, no scheme or no
    // host gives an empty URL.
    const std::vector<std::pair<QString, QString>> cases{
        {"https://x.supabase.co", "wss://x.supabase.co/realtime/v1/websocket"},
        {"https://x.supabase.co/", "wss://x.supabase.co/realtime/v1/websocket"},
        {"  HTTPS://X.supabase.co  ", "wss://x.supabase.co/realtime/v1/websocket"},
        {"http://127.0.0.1:54321", "ws://127.0.0.1:54321/realtime/v1/websocket"},
        {"https://user:pw@x.supabase.co?a=1", "wss://x.supabase.co/realtime/v1/websocket"},
        {"ftp://x.supabase.co", ""},
        {"wss://x.supabase.co", ""},
        {"x.supabase.co", ""},
        {"https://", ""},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) {
        const QUrl url = RealtimeClient::endpointFor(input);
        EXPECT_EQ(url.toString(), expected) << input.toStdString();
        EXPECT_EQ(url.isEmpty(), expected.isEmpty()) << input.toStdString();
    }
}

TEST_F(RealtimeClientTest, JoinCarriesTopicBindingsAndToken)
{
    connectClient();
    RealtimeChannel* ch = client->channel(QStringLiteral("gym-7"));
    // The order counts: further down the bindings in the join are compared with this list by
    // index.
    const std::vector<std::pair<RealtimeEvent, QString>> events{{RealtimeEvent::insert, "INSERT"},
                                                                {RealtimeEvent::update, "UPDATE"},
                                                                {RealtimeEvent::del, "DELETE"},
                                                                {RealtimeEvent::all, "*"}};
    for (const auto& [event, name] : events) {
        // One binding has a filter and the others have none, so the comparison below also shows
        // that an empty filter leaves the key out instead of sending an empty string.
        const QString filter =
            event == RealtimeEvent::update ? QStringLiteral("gym_id=eq.7") : QString();
        ch->onPostgresChanges(event, QStringLiteral("public"), QStringLiteral("checkins"), filter,
                              [](const QJsonObject&) {});
    }
    runFor(50);
    EXPECT_EQ(server.connectionCount(), 0); // no socket before the first subscribe
    ch->subscribe();
    ASSERT_TRUE(joined({ch}));
    EXPECT_TRUE(client->isConnected());

    const auto joins = server.joinsOf(QStringLiteral("realtime:gym-7"));
    ASSERT_EQ(joins.size(), 1);
    EXPECT_EQ(ch->topic(), QStringLiteral("realtime:gym-7"));
    // No token was set, so the join carries the client key in its place.
    EXPECT_EQ(joins[0].accessToken, server.apiKey());
    EXPECT_FALSE(joins[0].joinRef.isEmpty());
    ASSERT_EQ(joins[0].postgresChanges.size(), int(events.size()));
    for (int i = 0; i < int(events.size()); ++i) {
        QJsonObject expected =
            row({{"event", events[i].second}, {"schema", "public"}, {"table", "checkins"}});
        if (events[i].first == RealtimeEvent::update)
            expected.insert(QStringLiteral("filter"), QStringLiteral("gym_id=eq.7"));
        // Whole objects are compared, so a key too many fails the test just as a missing one does.
        EXPECT_EQ(joins[0].postgresChanges[i].toObject(), expected) << i;
    }
    const QJsonObject config = joins[0].payload.value(QLatin1String("config")).toObject();
    EXPECT_EQ(config.value(QLatin1String("broadcast")).toObject(),
              row({{"ack", false}, {"self", false}}));
    EXPECT_EQ(config.value(QLatin1String("presence")).toObject(), row({{"key", ""}}));
    EXPECT_EQ(config.value(QLatin1String("private")), QJsonValue(false));

    ASSERT_EQ(server.connectionUrls().size(), 1);
    // The key and the protocol version travel in the query of the socket's URL, which endpointFor
    // does not add.
    const QUrlQuery query(server.connectionUrls()[0]);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("vsn")), QStringLiteral("1.0.0"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("apikey")), server.apiKey());
}

TEST_F(RealtimeClientTest, DeliversEachChangeToItsBinding)
{
    connectClient();
    Received checkinInserts, checkinDeletes, bookings;
    // A callback that takes a QJsonObject gets just the new record, while one that takes a
    // RealtimeChange gets the whole change with type, table and old record.
    QList<QJsonObject> newRecords;
    RealtimeChannel* a = client->channel(QStringLiteral("checkins"));
    a->onPostgresChanges(RealtimeEvent::insert, QStringLiteral("public"),
                         QStringLiteral("checkins"), QString(),
                         [&](const QJsonObject& r) { newRecords.append(r); })
        .onPostgresChanges(RealtimeEvent::del, QStringLiteral("public"), QStringLiteral("checkins"),
                           QString(), checkinDeletes.callback())
        .subscribe();
    RealtimeChannel* b = client->channel(QStringLiteral("bookings"));
    b->onPostgresChanges(RealtimeEvent::all, QStringLiteral("public"), QStringLiteral("bookings"),
                         QStringLiteral("gym_id=eq.7"), bookings.callback())
        .subscribe();
    ASSERT_TRUE(joined({a, b}));

    // Changes no binding asked for go first: had any reached a callback, it would show below.
    EXPECT_EQ(server.emitChange(QStringLiteral("public"), QStringLiteral("bookings"),
                                QStringLiteral("UPDATE"), row({{"id", 1}, {"gym_id", 8}})),
              0);
    // gym_id 7 passes the filter gym_id=eq.7, where the row before it, with gym_id 8, did not. The
    // old row is sent along so that both records can be checked.
    server.emitChange(QStringLiteral("public"), QStringLiteral("bookings"),
                      QStringLiteral("UPDATE"),
                      row({{"id", 2}, {"gym_id", 7}, {"status", "confermata"}}),
                      row({{"id", 2}, {"gym_id", 7}, {"status", "in attesa"}}));
    server.emitInsert(QStringLiteral("checkins"), row({{"id", 5}, {"member", "m1"}}));
    // The two changes belong to different channels, so the wait asks for both and relies on no
    // order between them.
    ASSERT_TRUE(
        testutil::waitUntil([&] { return !newRecords.isEmpty() && !bookings.changes.isEmpty(); }));

    EXPECT_EQ(newRecords, QList<QJsonObject>{row({{"id", 5}, {"member", "m1"}})});
    EXPECT_TRUE(checkinDeletes.changes.isEmpty());
    ASSERT_EQ(bookings.changes.size(), 1);
    const RealtimeChange& c = bookings.changes[0];
    EXPECT_EQ(c.type, QStringLiteral("UPDATE"));
    EXPECT_EQ(c.schema, QStringLiteral("public"));
    EXPECT_EQ(c.table, QStringLiteral("bookings"));
    EXPECT_FALSE(c.commitTimestamp.isEmpty());
    EXPECT_EQ(c.record, row({{"id", 2}, {"gym_id", 7}, {"status", "confermata"}}));
    EXPECT_EQ(c.oldRecord, row({{"id", 2}, {"gym_id", 7}, {"status", "in attesa"}}));

    // A delete has no new row: the record stays empty and the removed row comes as the old record.
    server.emitChange(QStringLiteral("public"), QStringLiteral("checkins"),
                      QStringLiteral("DELETE"), {}, row({{"id", 5}}));
    ASSERT_TRUE(testutil::waitUntil([&] { return !checkinDeletes.changes.isEmpty(); }));
    EXPECT_TRUE(checkinDeletes.changes[0].record.isEmpty());
    EXPECT_EQ(checkinDeletes.changes[0].oldRecord, row({{"id", 5}}));
    // Still the one insert: the delete on the same table and channel went to its own binding only.
    EXPECT_EQ(newRecords.size(), 1);
}

TEST_F(RealtimeClientTest, MatchesByTableWhenTheReplyHasNoIds)
{
    // Without ids in the join reply the client can't look up a binding by number and has to
    // compare event, schema and table itself.
    server.setReplyWithIds(false);
    connectClient();
    Received inserts, deletes;
    RealtimeChannel* ch = client->channel(QStringLiteral("checkins"));
    ch->onPostgresChanges(RealtimeEvent::insert, QStringLiteral("public"),
                          QStringLiteral("checkins"), QString(), inserts.callback())
        .onPostgresChanges(RealtimeEvent::del, QStringLiteral("public"), QStringLiteral("checkins"),
                           QStringLiteral("gym_id=eq.7"), deletes.callback())
        .subscribe();
    ASSERT_TRUE(joined({ch}));

    server.emitInsert(QStringLiteral("checkins"), row({{"id", 1}, {"gym_id", 7}}));
    server.emitChange(QStringLiteral("public"), QStringLiteral("checkins"),
                      QStringLiteral("DELETE"), {}, row({{"id", 2}, {"gym_id", 7}}));
    // The delete was sent last, so once it is in, the insert before it has had its turn and exact
    // counts can be checked.
    ASSERT_TRUE(testutil::waitUntil([&] { return !deletes.changes.isEmpty(); }));
    ASSERT_EQ(inserts.changes.size(), 1);
    EXPECT_EQ(inserts.changes[0].record.value(QLatin1String("id")).toInt(), 1);
    ASSERT_EQ(deletes.changes.size(), 1);
    EXPECT_EQ(deletes.changes[0].oldRecord.value(QLatin1String("id")).toInt(), 2);
}

TEST_F(RealtimeClientTest, HeartbeatsAndReconnectWhenUnanswered)
{
    RealtimeClient::Options options = StandinRealtime::fastOptions();
    options.heartbeatInterval = 80ms; // some slack for a loaded machine
    connectClient(options);
    Received got;
    RealtimeChannel* ch = listen(QStringLiteral("a"), QStringLiteral("checkins"), got);
    ASSERT_TRUE(joined({ch}));
    // Three heartbeats over one connection show that answered ones keep the socket open.
    ASSERT_TRUE(testutil::waitUntil([&] { return server.heartbeatCount() >= 3; }));
    EXPECT_EQ(server.connectionCount(), 1);

    // Created after the join, so the first signal it records is the loss of the connection and not
    // its start.
    QSignalSpy connection(client.get(), &RealtimeClient::connectionChanged);
    server.setAnswerHeartbeats(false);
    // At least 2 and not exactly 2, since the client may reconnect more than once while the server
    // stays silent.
    ASSERT_TRUE(testutil::waitUntil([&] { return server.connectionCount() >= 2; }));
    ASSERT_FALSE(connection.isEmpty());
    EXPECT_FALSE(connection.first().first().toBool());

    // Has to be switched back on before waiting for a stable state; otherwise each new connection
    // would be given up in turn.
    server.setAnswerHeartbeats(true);
    // Asking for a single open connection as well makes sure that the old socket is gone before
    // the insert is sent.
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return ch->state() == State::joined && server.openConnectionCount() == 1; }));
    EXPECT_GE(server.joins().last().connection, 2);
    server.emitInsert(QStringLiteral("checkins"), row({{"id", 9}}));
    ASSERT_TRUE(testutil::waitUntil([&] { return !got.changes.isEmpty(); }));
}

TEST_F(RealtimeClientTest, RejoinsEveryWantedChannelAfterADrop)
{
    connectClient();
    Received a, b;
    RealtimeChannel* chA = listen(QStringLiteral("a"), QStringLiteral("checkins"), a);
    RealtimeChannel* chB = listen(QStringLiteral("b"), QStringLiteral("bookings"), b);
    client->channel(QStringLiteral("idle")); // never subscribed
    ASSERT_TRUE(joined({chA, chB}));
    QSignalSpy connection(client.get(), &RealtimeClient::connectionChanged);

    server.dropConnections();
    // Joined states alone prove nothing here, because the channels are still joined until the
    // client notices the drop. The joins recorded on connection 2 show that both topics were
    // really sent again.
    ASSERT_TRUE(testutil::waitUntil([&] {
        QStringList topics;
        for (const auto& j : server.joins()) {
            if (j.connection == 2)
                topics.append(j.topic);
        }
        return topics.contains(chA->topic()) && topics.contains(chB->topic()) &&
               chA->state() == State::joined && chB->state() == State::joined;
    }));
    EXPECT_TRUE(server.joinsOf(QStringLiteral("realtime:idle")).isEmpty());
    // The drop gives false and the reconnect true, hence at least two signals, with the last one
    // true.
    ASSERT_GE(connection.size(), 2);
    EXPECT_FALSE(connection.first().first().toBool());
    EXPECT_TRUE(connection.last().first().toBool());

    server.emitInsert(QStringLiteral("bookings"), row({{"id", 3}}));
    server.emitInsert(QStringLiteral("checkins"), row({{"id", 4}}));
    // Asks for exactly one change each, so the wait fails if a rejoined channel delivers its row
    // twice.
    ASSERT_TRUE(
        testutil::waitUntil([&] { return a.changes.size() == 1 && b.changes.size() == 1; }));
}

TEST_F(RealtimeClientTest, NoChangeAfterUnsubscribe)
{
    server.setKeepChannelsOnLeave(true); // a change may still be on its way after the leave
    connectClient();
    Received a, b;
    // A QPointer, because the channel is deleted some time after unsubscribe and the test checks
    // that this happens.
    QPointer<RealtimeChannel> chA = listen(QStringLiteral("a"), QStringLiteral("checkins"), a);
    RealtimeChannel* chB = listen(QStringLiteral("b"), QStringLiteral("checkins"), b);
    ASSERT_TRUE(joined({chA, chB}));

    chA->unsubscribe();
    // Closed and out of the client's list at once, before the server has heard of the leave.
    EXPECT_EQ(chA->state(), State::closed);
    EXPECT_FALSE(client->channels().contains(chA.data()));
    ASSERT_TRUE(testutil::waitUntil([&] { return server.leaves().contains("realtime:a"); }));
    // The result 2 shows that the server still sent the row to both channels, so it is the client
    // that has to hold it back from the first.
    EXPECT_EQ(server.emitInsert(QStringLiteral("checkins"), row({{"id", 1}})), 2);
    // The row reaching the second channel shows that the change has arrived, which gives the empty
    // list of the first its meaning.
    ASSERT_TRUE(testutil::waitUntil([&] { return b.changes.size() == 1; }));
    EXPECT_TRUE(a.changes.isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(chA.isNull());
    EXPECT_EQ(server.joinsOf(QStringLiteral("realtime:a")).size(), 1);
}

TEST_F(RealtimeClientTest, CloseAfterOwnLeaveEndsTheChannelAndTheLastLeaveClosesTheSocket)
{
    connectClient();
    Received a, b;
    RealtimeChannel* chA = listen(QStringLiteral("a"), QStringLiteral("checkins"), a);
    RealtimeChannel* chB = listen(QStringLiteral("b"), QStringLiteral("bookings"), b);
    ASSERT_TRUE(joined({chA, chB}));

    chA->unsubscribe(); // the stand-in answers the leave with phx_close
    ASSERT_TRUE(testutil::waitUntil([&] { return server.leaves().contains("realtime:a"); }));
    runFor(150); // a rejoin (after 30 ms) would show by now, had the close been taken for an error
    EXPECT_EQ(server.joinsOf(QStringLiteral("realtime:a")).size(), 1);

    // Started after the first channel has left, so it records only what the last leave causes.
    QSignalSpy connection(client.get(), &RealtimeClient::connectionChanged);
    chB->unsubscribe();
    // No event loop runs between the unsubscribe and these checks, so the client must report the
    // disconnection from within the call.
    EXPECT_FALSE(client->isConnected());
    ASSERT_EQ(connection.size(), 1);
    EXPECT_FALSE(connection[0][0].toBool());
    // The leave must still reach the server although the client already counts as disconnected:
    // the socket may not close before the message is out.
    ASSERT_TRUE(testutil::waitUntil([&] {
        return server.leaves().contains("realtime:b") && server.openConnectionCount() == 0;
    }));
    EXPECT_TRUE(client->channels().isEmpty());
}

TEST_F(RealtimeClientTest, SetAuthPushesTheTokenAndLaterJoinsCarryIt)
{
    // Installed before the client is created, so that the search for keys and tokens at the end
    // covers its log from the start.
    testutil::LogCapture logs;
    connectClient();
    Received a, b, c;
    RealtimeChannel* chA = listen(QStringLiteral("a"), QStringLiteral("checkins"), a);
    ASSERT_TRUE(joined({chA}));
    EXPECT_EQ(client->accessToken(), server.apiKey());

    client->setAuth(QStringLiteral("user-jwt-1"));
    EXPECT_EQ(client->accessToken(), QStringLiteral("user-jwt-1"));
    ASSERT_TRUE(testutil::waitUntil([&] { return server.tokenPushes().size() == 1; }));
    EXPECT_EQ(server.tokenPushes()[0].topic, QStringLiteral("realtime:a"));
    EXPECT_EQ(server.tokenPushes()[0].accessToken, QStringLiteral("user-jwt-1"));

    RealtimeChannel* chB = listen(QStringLiteral("b"), QStringLiteral("bookings"), b);
    ASSERT_TRUE(joined({chB}));
    // value(0) gives an empty entry if there is no join, so the check fails instead of reading
    // past the end of the list.
    EXPECT_EQ(server.joinsOf(QStringLiteral("realtime:b")).value(0).accessToken,
              QStringLiteral("user-jwt-1"));

    client->setAuth(QStringLiteral("user-jwt-1")); // unchanged: nothing to push
    client->setAuth(QString());                    // back to the client key
    EXPECT_EQ(client->accessToken(), server.apiKey());
    ASSERT_TRUE(testutil::waitUntil([&] { return server.tokenPushes().size() >= 3; }));
    // One push to the first channel, none for the repeated token, then one each to both channels
    // for the return to the key: 1 + 0 + 2 = 3. The wait accepts more than three, so this exact
    // check catches a surplus push.
    ASSERT_EQ(server.tokenPushes().size(), 3);
    QStringList topics;
    for (int i = 1; i < 3; ++i) {
        topics.append(server.tokenPushes()[i].topic);
        EXPECT_EQ(server.tokenPushes()[i].accessToken, server.apiKey());
    }
    // Sorted because the order in which the channels get the token does not matter.
    topics.sort();
    EXPECT_EQ(topics, (QStringList{"realtime:a", "realtime:b"}));

    // A token set while a join is on its way follows it once the join is in.
    RealtimeChannel* chC = listen(QStringLiteral("c"), QStringLiteral("plans"), c);
    // No event loop has run since the subscribe, so the join can't have been answered yet.
    client->setAuth(QStringLiteral("user-jwt-2"));
    ASSERT_TRUE(testutil::waitUntil([&] {
        const auto pushes = server.tokenPushes();
        return chC->state() == State::joined && pushes.last().topic == "realtime:c" &&
               pushes.last().accessToken == "user-jwt-2";
    }));

    // Neither the key nor a token may appear in any log line, whatever else is written there.
    for (const QString& line : logs.lines()) {
        EXPECT_FALSE(line.contains(server.apiKey())) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("user-jwt"))) << line.toStdString();
    }
    EXPECT_TRUE(logs.contains(QStringLiteral("[Realtime] joined realtime:a")));
}

TEST_F(RealtimeClientTest, MalformedFramesAndThrowingCallbacksAreLoggedAndSkipped)
{
    testutil::LogCapture logs;
    connectClient();
    int calls = 0;
    RealtimeChannel* ch = client->channel(QStringLiteral("a"));
    ch->onPostgresChanges(RealtimeEvent::insert, QStringLiteral("public"),
                          QStringLiteral("checkins"), QString(),
                          [&](const QJsonObject&) {
                              // Only the first call throws; the second insert then shows that the
                              // binding still works after a failure.
                              if (++calls == 1)
                                  throw std::runtime_error("screen gone");
                          })
        .subscribe();
    ASSERT_TRUE(joined({ch}));

    // The first four fail as frames: no JSON, no object, no event, and a payload that is no
    // object. The fifth is a proper frame whose data is no change, so it gets a log line of its
    // own.
    const QStringList frames{
        "not json",
        "[1,2,3]",
        R"({"topic":"realtime:a"})",
        R"({"topic":"realtime:a","event":"postgres_changes","payload":"x","ref":null})",
        R"({"topic":"realtime:a","event":"postgres_changes","payload":{"ids":[1],"data":7}})",
    };
    for (const QString& frame : frames)
        server.sendRaw(frame);
    server.emitInsert(QStringLiteral("checkins"), row({{"id", 1}}));
    server.emitInsert(QStringLiteral("checkins"), row({{"id", 2}}));
    // The bad frames were sent before the inserts, so the second call means they have all been
    // dealt with.
    ASSERT_TRUE(testutil::waitUntil([&] { return calls == 2; }));

    EXPECT_TRUE(client->isConnected());
    EXPECT_EQ(server.connectionCount(), 1);
    EXPECT_EQ(logs.linesStartingWith(QStringLiteral("[Realtime] malformed frame ignored")).size(),
              4);
    EXPECT_TRUE(logs.contains(QStringLiteral("[Realtime] change without type or table")));
    EXPECT_TRUE(
        logs.contains(QStringLiteral("[Realtime] callback failed on realtime:a : screen gone")));
}

TEST_F(RealtimeClientTest, AFrameOverTheLimitClosesTheSocketWhichReconnects)
{
    testutil::LogCapture logs;
    connectClient();
    Received a;
    RealtimeChannel* ch = listen(QStringLiteral("a"), QStringLiteral("checkins"), a);
    ASSERT_TRUE(joined({ch}));
    const qint64 limit = quietOptions().maxIncomingMessageBytes;
    EXPECT_EQ(limit, 4 * 1024 * 1024);
    // Builds a frame of exactly the given size. The tail is 3 characters long, so the padding is
    // bytes - head - 3; all characters are ASCII, which makes characters and bytes equal. The size
    // must be at least that of head and tail.
    const auto frameOf = [](qint64 bytes) {
        const QString head = QStringLiteral(R"({"topic":"realtime:a","event":"big","ref":null,"payload":{"pad":")");
        return head + QString(bytes - head.size() - 3, QLatin1Char('x')) + QStringLiteral("\"}}");
    };

    // Up to the limit a frame is taken in and the socket stays.
    server.sendRaw(frameOf(limit));
    // The insert sent after the big frame arrives only if the socket survived it.
    server.emitInsert(QStringLiteral("checkins"), row({{"id", 1}}));
    ASSERT_TRUE(testutil::waitUntil([&] { return a.changes.size() == 1; }));
    EXPECT_EQ(server.connectionCount(), 1);

    // One byte more closes it; the client reconnects, rejoins and changes arrive again.
    server.sendRaw(frameOf(limit + 1));
    // The connection count is needed too, since the channel still counts as joined until the
    // client notices the closure.
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return server.connectionCount() == 2 && ch->state() == State::joined; }));
    EXPECT_TRUE(logs.contains(QStringLiteral("[Realtime] frame over 4194304 bytes received: connection closed")))
        << logs.lines().join(QLatin1Char('\n')).toStdString();
    server.emitInsert(QStringLiteral("checkins"), row({{"id", 2}}));
    ASSERT_TRUE(testutil::waitUntil([&] { return a.changes.size() == 2; }));
    EXPECT_EQ(a.changes.last().record.value(QStringLiteral("id")).toInt(), 2);
}

TEST_F(RealtimeClientTest, ChannelErrorRejoinsAfterTheDelay)
{
    connectClient();
    Received got;
    RealtimeChannel* ch = listen(QStringLiteral("a"), QStringLiteral("checkins"), got);
    ASSERT_TRUE(joined({ch}));
    QList<State> states;
    // Connected after the first join, so the list begins with the error.
    QObject::connect(ch, &RealtimeChannel::stateChanged, ch, [&](State s) { states.append(s); });

    server.sendChannelError(QStringLiteral("realtime:a"));
    // Waits for the second join as well as the state, because the channel is still joined when the
    // error has only just been sent.
    ASSERT_TRUE(testutil::waitUntil([&] {
        return server.joinsOf(QStringLiteral("realtime:a")).size() == 2 &&
               ch->state() == State::joined;
    }));
    EXPECT_EQ(states, (QList<State>{State::errored, State::joining, State::joined}));
    // The error concerns one channel, so the rejoin uses the same socket.
    EXPECT_EQ(server.connectionCount(), 1);
    server.emitInsert(QStringLiteral("checkins"), row({{"id", 1}}));
    ASSERT_TRUE(testutil::waitUntil([&] { return got.changes.size() == 1; }));
}

TEST_F(RealtimeClientTest, ChannelsOfOneNameShareAJoin)
{
    connectClient();
    Received first, second;
    QPointer<RealtimeChannel> one =
        listen(QStringLiteral("dup"), QStringLiteral("checkins"), first);
    ASSERT_TRUE(joined({one}));
    RealtimeChannel* two = listen(QStringLiteral("dup"), QStringLiteral("bookings"), second);
    ASSERT_TRUE(joined({one, two}));
    const auto joins = server.joinsOf(QStringLiteral("realtime:dup"));
    // A topic has one join at a time: the second subscribe sends a new one that carries the
    // bindings of both channels, here 2, in place of the first.
    ASSERT_EQ(joins.size(), 2);
    EXPECT_EQ(joins[1].postgresChanges.size(), 2);

    server.emitInsert(QStringLiteral("bookings"), row({{"id", 1}}));
    server.emitInsert(QStringLiteral("checkins"), row({{"id", 2}}));
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return first.changes.size() == 1 && second.changes.size() == 1; }));
    // The stand-in closed the first join when the second came: that must not start a rejoin.
    runFor(150);
    EXPECT_EQ(server.joinsOf(QStringLiteral("realtime:dup")).size(), 2);

    one->unsubscribe(); // the other one stays: a narrower join, not a leave
    ASSERT_TRUE(testutil::waitUntil([&] { return server.joinsOf("realtime:dup").size() == 3; }));
    // The third join holds only what the remaining channel asked for, the bookings binding.
    const QJsonArray remaining =
        server.joinsOf(QStringLiteral("realtime:dup")).last().postgresChanges;
    ASSERT_EQ(remaining.size(), 1);
    EXPECT_EQ(remaining[0].toObject().value(QLatin1String("table")).toString(),
              QStringLiteral("bookings"));
    EXPECT_TRUE(server.leaves().isEmpty());
    ASSERT_TRUE(joined({two}));
}

TEST_F(RealtimeClientTest, DisconnectStopsUntilTheNextSubscribe)
{
    connectClient();
    Received a, b;
    RealtimeChannel* chA = listen(QStringLiteral("a"), QStringLiteral("checkins"), a);
    ASSERT_TRUE(joined({chA}));
    QSignalSpy connection(client.get(), &RealtimeClient::connectionChanged);

    client->disconnectSocket();
    EXPECT_FALSE(client->isConnected());
    // Closed by the disconnect but still wanted, unlike after unsubscribe: the next subscribe
    // brings this channel back.
    EXPECT_EQ(chA->state(), State::closed);
    ASSERT_EQ(connection.size(), 1);
    ASSERT_TRUE(testutil::waitUntil([&] { return server.openConnectionCount() == 0; }));
    runFor(100); // reconnects come after 30 ms: none may come while stopped
    EXPECT_EQ(server.connectionCount(), 1);

    RealtimeChannel* chB = listen(QStringLiteral("b"), QStringLiteral("bookings"), b);
    // Subscribing the second channel opens the socket again, and the first one rejoins without a
    // call of its own.
    ASSERT_TRUE(joined({chA, chB}));
    EXPECT_EQ(server.connectionCount(), 2);
    EXPECT_EQ(server.joinsOf(QStringLiteral("realtime:a")).last().connection, 2);
}

TEST_F(RealtimeClientTest, WrongKeyIsRefusedAndRetried)
{
    testutil::LogCapture logs;
    connectClient(quietOptions(), QStringLiteral("not-the-key-123"));
    Received got;
    RealtimeChannel* ch = listen(QStringLiteral("a"), QStringLiteral("checkins"), got);
    // Three refusals show that the client keeps trying after a failed handshake instead of giving
    // up after the first.
    ASSERT_TRUE(testutil::waitUntil([&] { return server.rejectedCount() >= 3; }));
    EXPECT_NE(ch->state(), State::joined);
    EXPECT_TRUE(server.joins().isEmpty());
    // The server counts refused attempts apart from connections, so this stays 0 however often the
    // client retries.
    EXPECT_EQ(server.connectionCount(), 0);
    for (const QString& line : logs.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("not-the-key-123"))) << line.toStdString();
}

} // namespace
