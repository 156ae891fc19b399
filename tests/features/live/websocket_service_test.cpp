// The session's websocket: address and token, keep-alive, reconnection, the typed streams, the
// co-op state, the desk's holders and the local notifications the frames ask for.
#include "core/config/api_config.h"
#include "core/config/app_settings.h"
#include "core/net/storage_service.h"
#include "core/platform/clock.h"
#include "core/platform/secret_store.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "features/live/live_providers.h"
#include "features/live/websocket_service.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "support/log_capture.h"
#include "support/manual_timers.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/client/client_provider.h"
#include "workspaces/front_desk/staff_provider.h"

#include <QCoroTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <vector>

// GoogleTest finds this overload through the argument's type when a CoopState comparison fails,
// which is why it stands outside the unnamed namespace. An absent optional prints as "-", so an
// invitation sent to p1 reads "inviting p1 - -".
static void PrintTo(const CoopState& s, std::ostream* os)
{
    // The status is used as an index, so the names have to follow the order of CoopStatus. A
    // status added there needs its name here too, or the index runs past the array.
    const char* names[] = {"idle", "inviting", "active"};
    *os << names[int(s.status)] << " " << s.partnerId.value_or("-").toStdString() << " "
        << s.partnerName.value_or("-").toStdString() << " "
        << s.partnerPicture.value_or("-").toStdString();
}

namespace {

using standin::Reply;
using testutil::run;
using testutil::TestApp;
using testutil::waitUntil;

// Given in UTC so that the milliseconds pathAt derives from it are the same in any time zone.
const QDateTime kStart(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);

// Writes the object on one line without extra spaces, the form in which push sends a frame and in
// which ExtractTextRule names its cases.
QString compact(const QJsonObject& o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Text that is not a JSON object gives an empty object, so a malformed frame shows up as a failed
// comparison and not as a crash.
QJsonObject parse(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

using ManualTimers = testutil::ManualTimerSource;

// A keyring that answers on a later turn of the event loop, as the system one does.
class SlowSecretStore : public MemorySecretStore {
public:
    // Holds the answer back by one suspension, which leaves a gap between asking for the token and
    // having it. The test that calls connect() several times in a row needs that gap.
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        // Even a zero wait goes through a timer, so the caller gets control back before the value
        // is looked up.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        std::optional<QString> value = co_await MemorySecretStore::read(key);
        co_return value;
    }
};

// What each stream delivered, as "stream:field|field".
struct StreamLog {
    // Receiver of the connections below. Their lambdas capture this log, and Qt cuts them when the
    // context is destroyed, so a service that outlives the log no longer calls into it.
    QObject context;
    // Types in order of arrival from the general stream, including the marker frames that settle
    // waits for.
    QStringList messageTypes;
    // One entry for each typed event, in order of arrival. A frame that only the general stream
    // carries adds nothing here.
    QStringList typed;

    // Connects one typed stream. The fields function turns the event into a list of texts, which
    // are joined behind the stream's name: "open", "" and "Fabio" from gateResults become
    // "gateResults:open||Fabio". Empty fields keep their separator, so a missing value can be told
    // from a shifted one.
    template <typename E, typename Fields>
    void on(WebSocketService& s, void (WebSocketService::*stream)(const E&), const char* name,
            Fields fields)
    {
        QObject::connect(&s, stream, &context, [this, name, fields](const E& e) {
            typed.append(QString::fromLatin1(name) + ":" + QStringList(fields(e)).join("|"));
        });
    }

    // Subscribes to the general stream and to the typed ones, so a test can check both that a
    // frame arrived and that no other typed stream reacted to it. Frames handled before the log is
    // built are not in it.
    explicit StreamLog(WebSocketService& s)
    {
        using W = WebSocketService;
        using L = QStringList;
        QObject::connect(&s, &W::messages, &context,
                         [this](const LiveFrame& f) { messageTypes.append(f.type); });
        on(s, &W::newMessages, "newMessages", [](const ChatMessageEvent& e) {
            // The last field is read from the nested message map, not from the event's own text.
            // The test gives the two different values ("ciao" and "ciao!") so that a mix-up shows.
            return L{e.conversationId, e.senderName, e.text, e.message.value("content").toString()};
        });
        on(s, &W::messagesRead, "messagesRead",
           [](const MessagesReadEvent& e) { return L{e.conversationId}; });
        on(s, &W::messagesDeleted, "messagesDeleted", [](const MessageDeletedEvent& e) {
            return L{e.conversationId, e.messageId, e.deletedAt};
        });
        on(s, &W::messagesReacted, "messagesReacted", [](const MessageReactedEvent& e) {
            // Only the number of reactions is logged, so two reactions read as "2" whatever they
            // contain.
            return L{e.conversationId, e.messageId, QString::number(e.reactions.size())};
        });
        on(s, &W::coopInvites, "coopInvites", [](const CoopInviteEvent& e) {
            return L{e.fromId, e.fromName, e.fromPicture};
        });
        on(s, &W::coopAccepted, "coopAccepted", [](const CoopAcceptedEvent& e) {
            return L{e.partnerId, e.partnerName, e.partnerPicture};
        });
        on(s, &W::coopDeclined, "coopDeclined",
           [](const CoopDeclinedEvent& e) { return L{e.partnerName}; });
        on(s, &W::coopInviteFailed, "coopInviteFailed",
           [](const CoopInviteFailedEvent& e) { return L{e.reason}; });
        on(s, &W::coopCompleted, "coopCompleted", [](const CoopCompletedEvent&) { return L{}; });
        on(s, &W::gateResults, "gateResults", [](const GateResultEvent& e) {
            // The flag is spelled out as a word, so a gate that opens and one that stays shut give
            // different entries even when both texts are empty.
            return L{e.access ? "open" : "shut", e.reason, e.memberName};
        });
        on(s, &W::gymInvitesReceived, "gymInvitesReceived",
           [](const GymInviteReceivedEvent&) { return L{}; });
        on(s, &W::gymInviteStatusChanged, "gymInviteStatusChanged",
           [](const GymInviteStatusEvent& e) {
               return L{e.inviteId, e.status, e.paperworkSignedAt, e.reason};
           });
    }
};

class LiveSocket : public ::testing::Test {
protected:
    LiveSocket()
    {
        // The overrides are set in the constructor, before a test body reads a provider. Service
        // and test share the clock and the timers, so advancing the timers also moves the time
        // written in the next socket address.
        c().overrideWith<Clock>(clockProvider, clock);
        c().overrideWith<TimerSource>(websocketTimersProvider, timers);
        // Notifications end up in the shown list, where a test can count them and read their
        // title, body and payload.
        c().overrideWith(liveNotificationSinkProvider,
                         std::make_shared<LiveNotificationSink>(
                             [this](const LiveNotification& n) { shown.append(n); }));
        // Gives a signed-in session a plain answer of zero unread notifications, so a request for
        // the count does not fail in tests that are not about it.
        app.backend().on("GET", "/api/notifications/unread-count",
                         Reply::json(QJsonObject{{"count", 0}}));
    }

    ProviderContainer& c() { return app.container(); }
    standin::StandInBackend& backend() { return app.backend(); }

    // Signs in from a stored session and waits until the start-up restore has ended.
    std::shared_ptr<AuthNotifier> restoreSession(const QString& token)
    {
        // The session has to be in the store before the auth provider is first read, because the
        // notifier restores from what it finds there.
        app.storeSession(token, TestApp::storedUser("u1", "anna", token));
        auto auth = c().read(authProvider);
        // EXPECT and not ASSERT: the ASSERT macros return without a value, which does not compile
        // in a function that returns the notifier.
        EXPECT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
        EXPECT_EQ(auth->state().status, AuthStatus::authenticated);
        return auth;
    }

    // Reading the provider is enough to connect once a session is restored, so the order matters:
    // sign in first, then create the service. It returns only after the wait for an open socket,
    // so callers can push frames at once.
    std::shared_ptr<WebSocketService> openService(const QString& token = "tok-anna")
    {
        restoreSession(token);
        auto service = c().read(websocketServiceProvider);
        EXPECT_TRUE(waitUntil([&] { return service->isOpen(); }));
        return service;
    }

    // Sends one frame from the server to the client. The expected result of 1 belongs to a single
    // open socket, so a push made while the service is disconnected, or with a second socket open,
    // is reported here.
    void push(const QJsonObject& frame)
    {
        EXPECT_EQ(backend().sendWebSocketFrame(compact(frame)), 1);
    }

    // Pushes a marker and waits for it: every frame pushed before has been handled by then.
    void settle(StreamLog& log)
    {
        // Markers already in the log are counted first, so settle can be called repeatedly: with
        // one marker logged it waits for the second. The marker type has no typed stream, so it
        // leaves the typed list alone.
        const int before = int(log.messageTypes.count("marker"));
        push(QJsonObject{{"type", "marker"}});
        // A failed ASSERT leaves only this helper, not the calling test, whose own checks then run
        // against an incomplete log.
        ASSERT_TRUE(waitUntil([&] { return log.messageTypes.count("marker") > before; }));
    }

    // Takes the token from the address of the given connection, counted from 0 in the order they
    // were opened. It is fully decoded, so tests compare the plain token. An index past the end
    // gives an empty address and so an empty token.
    QString tokenOf(int connection)
    {
        return QUrlQuery(backend().webSocketUrls().value(connection))
            .queryItemValue("token", QUrl::FullyDecoded);
    }
    QString pathOf(int connection) { return backend().webSocketUrls().value(connection).path(); }
    // The path of a socket address holds the clock's time at the connection, in milliseconds since
    // the epoch. A reconnection 5 s after the start is therefore expected at pathAt(5000).
    static QString pathAt(qint64 msAfterStart)
    {
        return "/ws/" + QString::number(kStart.toMSecsSinceEpoch() + msAfterStart);
    }

    TestApp app;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kStart);
    // Built on the clock, so it has to be declared after it: members are initialised in the order
    // of their declaration.
    std::shared_ptr<ManualTimers> timers = std::make_shared<ManualTimers>(clock);
    // Notifications that reached the sink, oldest first. Tests that go through several cases clear
    // it before each one.
    QList<LiveNotification> shown;
};

TEST_F(LiveSocket, OneSocketAtTheApiBaseWithTimeAndToken)
{
    // The token holds a dot, a plus and a slash, which could be altered on the way through a query
    // string. The check at the end expects it back unchanged.
    restoreSession("tok.anna+1/x");
    // Created while signed in, it connects at once; the client home's connect right after
    // must not open a second socket.
    auto service = c().read(websocketServiceProvider);
    fireAndForget(service->connect(), "[test]");
    fireAndForget(service->connect(), "[test]");
    ASSERT_TRUE(waitUntil([&] { return service->isOpen(); }));
    StreamLog log(*service);
    // The round trip gives a second socket time to show up at the backend before the sockets are
    // counted.
    settle(log);

    EXPECT_TRUE(ApiConfig::wsUrl().startsWith("ws://127.0.0.1:"));
    EXPECT_EQ(backend().webSocketCount(), 1);
    EXPECT_EQ(pathOf(0), pathAt(0));
    EXPECT_EQ(tokenOf(0), "tok.anna+1/x");
    EXPECT_TRUE(backend().requestsTo("GET", pathAt(0)).isEmpty()); // not an HTTP request
}

// Covers the gap before the socket exists: three connect() calls are made while the first is still
// waiting for the token, and they must end in one socket with one keep-alive timer.
TEST_F(LiveSocket, ConnectCallsWhileTheTokenIsReadOpenOneSocket)
{
    auto secrets = std::make_shared<SlowSecretStore>();
    run(secrets->write(StorageService::kToken, "tok-slow"));
    auto settings = c().read(appSettingsProvider);
    // The aliasing constructor of shared_ptr: the pointer leads to the QSettings inside the
    // settings object and keeps that whole object alive. A plain shared_ptr to the inner object
    // would try to delete something it does not own.
    auto storage = std::make_shared<StorageService>(
        secrets, std::shared_ptr<QSettings>(settings, &settings->prefs()));
    // Built by hand and not read from the container, so that it uses the slow store and connects
    // only when the test asks.
    WebSocketService service(storage, clock, timers);
    fireAndForget(service.connect(), "[test]");
    // The service must count as connecting as soon as the first call returns, before the token is
    // there. If the flag came later, the two calls below would each start a connection of their
    // own.
    EXPECT_TRUE(service.isConnecting());
    fireAndForget(service.connect(), "[test]");
    fireAndForget(service.connect(), "[test]");
    ASSERT_TRUE(waitUntil([&] { return service.isOpen(); }));
    StreamLog log(service);
    settle(log);
    EXPECT_EQ(backend().webSocketCount(), 1);
    EXPECT_EQ(tokenOf(0), "tok-slow");
    // The argument picks the kind of timer: true counts the repeating keep-alive, false the
    // one-off reconnect.
    EXPECT_EQ(timers->armedCount(true), 1); // one keep-alive
}

// Tells apart two reasons for having no socket. Without a token there is nothing to retry, so no
// timer is armed; with a token but an unusable address a reconnect is scheduled.
TEST_F(LiveSocket, NoTokenOpensNothingAndABadAddressRetries)
{
    struct Case {
        const char* name;
        bool token;
        QString base;
        bool reconnectPending;
    };
    // Taken before the loop, because the base address is shared by the whole process and the cases
    // change it.
    const QString good = ApiConfig::baseUrl();
    const std::vector<Case> cases = {
        {"no token", false, good, false},
        {"address without a host", true, QString(), true},
        {"address that is not http", true, QStringLiteral("ftp://127.0.0.1:1"), true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A new app for each case gives it its own token store and its own socket count, so the
        // token of one case cannot reach the next.
        TestApp fresh;
        if (k.token)
            fresh.storeSession("tok-x", TestApp::storedUser("u1", "anna", "tok-x"));
        // Set only after the fresh app is built and its session stored, so the case's address is
        // the one in force when connect() runs.
        ApiConfig::setBaseUrl(k.base);
        auto timersHere = std::make_shared<ManualTimers>(clock);
        WebSocketService service(fresh.container().read(storageServiceProvider), clock, timersHere);
        // The call can finish before the attempt does, which is why the test then waits for
        // isConnecting to turn false before it looks at the result.
        run(service.connect());
        // The socket opens after the next frame (at once here: no window is shown).
        EXPECT_TRUE(waitUntil([&] { return !service.isConnecting(); }));
        // The usable address is put back before the checks, so that it is in place when the fresh
        // app is torn down.
        ApiConfig::setBaseUrl(fresh.backend().baseUrl());
        EXPECT_FALSE(service.hasSocket());
        EXPECT_FALSE(service.isConnecting());
        EXPECT_EQ(service.isReconnectPending(), k.reconnectPending);
        EXPECT_EQ(timersHere->armedCount(false), k.reconnectPending ? 1 : 0);
        EXPECT_EQ(timersHere->armedCount(true), 0); // no keep-alive without a socket
        EXPECT_EQ(fresh.backend().webSocketCount(), 0);
    }
    // Points the shared address at the fixture's own backend again, since the last fresh app is
    // gone by now.
    ApiConfig::setBaseUrl(app.backend().baseUrl());
}

// Checks the period to the millisecond. A frame is written at 29999 ms and the ping is due at
// 30000 ms, so the order in which the server receives them shows that the ping came neither early
// nor late.
TEST_F(LiveSocket, KeepAliveEvery30Seconds)
{
    auto service = openService();
    // Frames arrive in the order they were written: a ping before the invitation would show.
    timers->advance(29999);
    service->sendCoopInvite("p0");
    timers->advance(1);
    ASSERT_TRUE(waitUntil([&] { return backend().webSocketFrames().size() == 2; }));
    // The second round shows that the timer repeats and that sending does not restart it: the
    // invitation went out at 29999 ms, yet the first ping came 1 ms later and the next is due at
    // 60000 ms.
    timers->advance(29999);
    service->sendCoopAccept("p1");
    timers->advance(1);
    ASSERT_TRUE(waitUntil([&] { return backend().webSocketFrames().size() == 4; }));

    QStringList types;
    for (const QString& f : backend().webSocketFrames())
        types << parse(f).value("type").toString();
    EXPECT_EQ(types, (QStringList{"coop_invite", "ping", "coop_accept", "ping"}));
    // The ping carries its type and no other field.
    EXPECT_EQ(parse(backend().webSocketFrames().at(1)), (QJsonObject{{"type", "ping"}}));
}

// Pins the field names the server reads. An invitation and a completion name the partner, while
// accepting and declining name the inviter, so the keys are not interchangeable.
TEST_F(LiveSocket, SendOperationsWriteTheirFrames)
{
    auto service = openService();
    service->sendCoopInvite("f1");
    service->sendCoopAccept("i2");
    service->sendCoopDecline("i3");
    service->sendCoopCompleted("p4");
    service->send(QJsonObject{{"type", "custom"}, {"n", 5}});
    ASSERT_TRUE(waitUntil([&] { return backend().webSocketFrames().size() == 5; }));
    const QList<QJsonObject> want = {
        {{"type", "coop_invite"}, {"partner_id", "f1"}},
        {{"type", "coop_accept"}, {"inviter_id", "i2"}},
        {{"type", "coop_decline"}, {"inviter_id", "i3"}},
        {{"type", "coop_completed"}, {"partner_id", "p4"}},
        {{"type", "custom"}, {"n", 5}},
    };
    for (int i = 0; i < want.size(); ++i)
        EXPECT_EQ(parse(backend().webSocketFrames().at(i)), want.at(i)) << i;

    service->disconnect();
    service->sendCoopInvite("late"); // no socket: nothing is written, nothing breaks
    EXPECT_FALSE(service->hasSocket());
    // Waiting for the close on the server side makes the count below meaningful: a late frame
    // written to the old socket would have arrived ahead of the close.
    EXPECT_TRUE(waitUntil([&] { return backend().openWebSocketCount() == 0; }));
    EXPECT_EQ(backend().webSocketFrames().size(), 5);
}

// Follows one lost connection to the millisecond, then a server that refuses to keep any socket,
// where a mistake would show as extra timers or extra connections.
TEST_F(LiveSocket, ReconnectsOnce5SecondsAfterTheServerCloses)
{
    auto service = openService();
    EXPECT_EQ(timers->armedCount(true), 1);
    backend().closeWebSockets();
    ASSERT_TRUE(waitUntil([&] { return !service->hasSocket(); }));
    EXPECT_TRUE(service->isReconnectPending());
    EXPECT_EQ(timers->armedCount(true), 0); // the keep-alive stops while disconnected

    // One millisecond before the delay ends there must be neither a socket nor an attempt; the
    // next millisecond starts it.
    timers->advance(4999);
    EXPECT_FALSE(service->isConnecting() || service->hasSocket());
    timers->advance(1);
    ASSERT_TRUE(waitUntil([&] { return service->isOpen(); }));
    EXPECT_EQ(backend().webSocketCount(), 2);
    // The address is built anew for each attempt: it carries the time of the reconnection, not
    // that of the first connection.
    EXPECT_EQ(pathOf(1), pathAt(5000));
    EXPECT_EQ(tokenOf(1), "tok-anna");
    EXPECT_FALSE(service->isReconnectPending());
    EXPECT_EQ(timers->armedCount(true), 1);

    // A server that closes every socket: one attempt every 5 s, never two timers.
    QObject guard;
    // From here on the backend closes its sockets as soon as one connects. The guard object ends
    // this when the test ends.
    QObject::connect(&backend(), &standin::StandInBackend::webSocketConnected, &guard,
                     [this] { backend().closeWebSockets(); });
    backend().closeWebSockets();
    // Both conditions are needed before time moves on. If the clock advanced before the reconnect
    // timer was armed, the timer would start from the later time and the round would see no new
    // connection.
    const auto lost = [&] { return !service->hasSocket() && service->isReconnectPending(); };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(waitUntil(lost));
        EXPECT_EQ(timers->armedCount(false), 1);
        // Counting from the value before the step shows that one delay leads to one attempt.
        const int before = backend().webSocketCount();
        timers->advance(5000);
        ASSERT_TRUE(waitUntil([&] { return backend().webSocketCount() == before + 1; }));
    }
    ASSERT_TRUE(waitUntil(lost));
    // Two connections from the first half and one from each of the three rounds make five.
    EXPECT_EQ(backend().webSocketCount(), 5);
    EXPECT_EQ(timers->armedCount(false), 1);
}

// Signing out has to end both the socket and its retries, while the same service object must come
// back by itself when another user signs in.
TEST_F(LiveSocket, SignOutClosesForGoodAndSignInOpensWithTheNewToken)
{
    auto service = openService("tok-old");
    auto auth = c().read(authProvider);
    run(auth->logout());
    ASSERT_TRUE(waitUntil([&] { return backend().openWebSocketCount() == 0; }));
    EXPECT_FALSE(service->hasSocket());
    EXPECT_FALSE(service->isReconnectPending());
    // Both kinds of timer are summed, so neither a keep-alive nor a reconnect may be left behind.
    EXPECT_EQ(timers->armedCount(false) + timers->armedCount(true), 0);
    run(service->connect()); // no token any more: nothing opens
    // A minute covers twelve reconnect delays and two keep-alive periods, enough for a forgotten
    // timer to show itself.
    timers->advance(60000);
    EXPECT_FALSE(service->hasSocket() || service->isConnecting());
    EXPECT_EQ(backend().webSocketCount(), 1);

    backend().on("POST", "/api/auth/login",
                 Reply::json(TestApp::loginAnswer("u2", "bruno", "tok-new")));
    run(auth->login("bruno", "segreta"));
    ASSERT_EQ(auth->state().status, AuthStatus::authenticated);
    // No connect() is called after the login: the service reacts to the change of session, and the
    // token in the new address shows that it read the store again.
    ASSERT_TRUE(waitUntil([&] { return service->isOpen(); }));
    EXPECT_EQ(backend().webSocketCount(), 2);
    EXPECT_EQ(tokenOf(1), "tok-new");
}

// Sends one frame of each kind and checks the general stream and the typed ones together. Numeric
// ids arrive as text (7 becomes "7") and null texts as empty ones, so listeners need not care
// which form the server used.
TEST_F(LiveSocket, EachFrameTypeReachesItsStream)
{
    auto service = openService();
    StreamLog log(*service);
    struct Case {
        QJsonObject frame;
        QString typed; // "" when only `messages` carries it
    };
    const QJsonObject message{{"id", 1}, {"conversation_id", 7}, {"content", "ciao!"}};
    const QJsonArray reactions{QJsonObject{{"emoji", "x"}}, QJsonObject{{"emoji", "y"}}};
    // The last four cases have no typed stream, among them a type the client has no rule for. They
    // must still reach the general stream.
    const std::vector<Case> cases = {
        {{{"type", "new_message"},
          {"conversation_id", 7},
          {"sender_name", "Bea"},
          {"text", "ciao"},
          {"message", message}},
         "newMessages:7|Bea|ciao|ciao!"},
        {{{"type", "messages_read"}, {"conversation_id", "c9"}}, "messagesRead:c9"},
        {{{"type", "message_deleted"},
          {"conversation_id", "c9"},
          {"message_id", 5},
          {"deleted_at", "2026-03-02T10:00:00Z"}},
         "messagesDeleted:c9|5|2026-03-02T10:00:00Z"},
        {{{"type", "message_reacted"},
          {"conversation_id", "c9"},
          {"message_id", 5},
          {"reactions", reactions}},
         "messagesReacted:c9|5|2"},
        {{{"type", "coop_invite"},
          {"from_id", 12},
          {"from_name", "Carla"},
          {"from_picture", "p.jpg"}},
         "coopInvites:12|Carla|p.jpg"},
        {{{"type", "coop_accepted"},
          {"partner_id", "13"},
          {"partner_name", "Dino"},
          {"partner_picture", QJsonValue()}},
         "coopAccepted:13|Dino|"},
        {{{"type", "coop_declined"}, {"partner_name", "Elsa"}}, "coopDeclined:Elsa"},
        {{{"type", "coop_invite_failed"}, {"reason", "offline"}}, "coopInviteFailed:offline"},
        {{{"type", "coop_completed"}}, "coopCompleted:"},
        {{{"type", "gate_result"}, {"access", true}, {"member_name", "Fabio"}},
         "gateResults:open||Fabio"},
        {{{"type", "gate_result"}, {"access", false}, {"reason", "no_subscription"}},
         "gateResults:shut|no_subscription|"},
        {{{"type", "gym_invite.received"}}, "gymInvitesReceived:"},
        {{{"type", "gym_invite.status_changed"},
          {"invite_id", 3},
          {"status", "accepted"},
          {"paperwork_signed_at", "2026-03-01T08:00:00Z"},
          {"reason", QJsonValue()}},
         "gymInviteStatusChanged:3|accepted|2026-03-01T08:00:00Z|"},
        {{{"type", "ping"}}, ""},
        {{{"type", "coop_invite_sent"}}, ""},
        {{{"type", "client_checkin"}, {"username", "gino"}}, ""},
        {{{"type", "something_new"}, {"x", 1}}, ""},
    };
    for (const Case& k : cases) {
        const QString type = k.frame.value("type").toString();
        SCOPED_TRACE(type.toStdString());
        log.messageTypes.clear();
        log.typed.clear();
        push(k.frame);
        ASSERT_TRUE(waitUntil([&] { return !log.messageTypes.isEmpty(); }));
        EXPECT_EQ(log.messageTypes, QStringList{type});
        // The whole list is compared, so a frame that also reached a second typed stream, or the
        // right one twice, fails.
        EXPECT_EQ(log.typed, k.typed.isEmpty() ? QStringList() : QStringList{k.typed});
    }
}

// Runs the check that stands before the streams. A frame lacking what its pop-up must show, or
// holding a value of the wrong kind, is dropped whole with one log line; a frame whose gaps the
// screens can fill themselves goes on unchanged.
TEST_F(LiveSocket, AFrameItsPopUpCannotShowReachesNoListener)
{
    auto service = openService();
    StreamLog log(*service);
    QList<QJsonObject> published;
    QObject::connect(service.get(), &WebSocketService::messages, &log.context,
                     [&](const LiveFrame& f) { published.append(f.data); });
    // Adds the type to the given fields, so each case below lists only what matters to it.
    const auto frame = [](const char* type, QJsonObject fields) {
        fields.insert("type", type);
        return fields;
    };
    struct Case {
        const char* name;
        QJsonObject frame;
        QString why; // the log line's reason; "" when the frame goes on
    };
    const QJsonObject map{{"a", 1}};
    // The first case has two things wrong, a missing name and a picture from a local file. The
    // expected reason is the name, since the frame is dropped for what it lacks and not merely
    // stripped of its picture.
    const std::vector<Case> cases = {
        {"an invitation without a sender name",
         frame("coop_invite", {{"from_id", 1}, {"from_picture", "file:///etc/passwd"}}),
         "from_name missing"},
        {"an empty sender name", frame("coop_invite", {{"from_id", 1}, {"from_name", " "}}),
         "from_name missing"},
        {"a sender name that is a map", frame("coop_invite", {{"from_id", 1}, {"from_name", map}}),
         "from_name is not a text"},
        {"an invitation without a sender id", frame("coop_invite", {{"from_name", "Carla"}}),
         "from_id missing"},
        {"a sender id that is a flag",
         frame("coop_invite", {{"from_id", true}, {"from_name", "Carla"}}), "from_id is not an id"},
        {"a sender id with a fraction",
         frame("coop_invite", {{"from_id", 1.5}, {"from_name", "Carla"}}), "from_id is not an id"},
        {"a picture that is a number",
         frame("coop_invite", {{"from_id", 1}, {"from_name", "Carla"}, {"from_picture", 7}}),
         "from_picture is not a text"},
        {"an acceptance without a partner", frame("coop_accepted", {{"partner_name", "Dino"}}),
         "partner_id missing"},
        {"a partner name that is a number",
         frame("coop_accepted", {{"partner_id", "p"}, {"partner_name", 5}}),
         "partner_name is not a text"},
        {"a refusal's name that is a list",
         frame("coop_declined", {{"partner_name", QJsonArray{}}}), "partner_name is not a text"},
        {"a failure reason that is a map", frame("coop_invite_failed", {{"reason", map}}),
         "reason is not a text"},
        {"a gate reason that is a number", frame("gate_result", {{"access", false}, {"reason", 3}}),
         "reason is not a text"},
        {"a member name that is a map",
         frame("gate_result", {{"access", true}, {"member_name", map}}),
         "member_name is not a text"},
        {"a status change without its invitation",
         frame("gym_invite.status_changed", {{"status", "accepted"}}), "invite_id missing"},
        {"a status change without a status", frame("gym_invite.status_changed", {{"invite_id", 3}}),
         "status missing"},
        {"a check-in name that is a map", frame("client_checkin", {{"username", map}}),
         "username is not a text"},
        {"a check-in picture that is a number",
         frame("client_checkin", {{"username", "gino"}, {"profile_picture", 5}}),
         "profile_picture is not a text"},
        {"a denial reason that is a list",
         frame("client_denied", {{"username", "lia"}, {"reason", QJsonArray{1}}}),
         "reason is not a text"},
        {"a notification with nothing to show", frame("notification", {{"title", ""}}),
         "nothing to show"},
        {"a notification title that is a number",
         frame("notification", {{"title", 5}, {"message", "x"}}), "title is not a text"},
        {"an automated message with nothing to show", frame("automated_message", {}),
         "nothing to show"},
        {"a chat message that is a text", frame("new_message", {{"message", "ciao"}}),
         "message is not a map"},
        {"a conversation id that is a map",
         frame("new_message", {{"conversation_id", map}, {"text", "ciao"}}),
         "conversation_id is not an id"},
        // What the screens read with their own defaults goes on.
        {"a refusal without a name", frame("coop_declined", {}), ""},
        {"a check-in without a name", frame("client_checkin", {}), ""},
        {"a denial without a reason", frame("client_denied", {{"username", QJsonValue()}}), ""},
        {"a gate access as text (a refusal)",
         frame("gate_result", {{"access", "true"}, {"reason", "not_member"}}), ""},
        {"a notification with a body map",
         frame("automated_message", {{"body", QJsonObject{{"text", "Allenati"}}}}), ""},
        {"an invitation with a numeric id",
         frame("coop_invite",
               {{"from_id", 12}, {"from_name", "Carla"}, {"from_picture", QJsonValue()}}),
         ""},
        {"a type with no rule", frame("something_new", {{"from_name", 5}}), ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Created anew in each round, so the count of dropped-frame lines below belongs to this
        // case alone.
        testutil::LogCapture lines;
        log.messageTypes.clear();
        log.typed.clear();
        published.clear();
        push(k.frame);
        // A dropped frame leaves nothing to wait for. The marker behind it shows that the frame
        // was handled, so its absence from the log is a result and not just a delay.
        settle(log);
        const QString type = k.frame.value("type").toString();
        if (k.why.isEmpty()) {
            EXPECT_EQ(log.messageTypes, (QStringList{type, "marker"}));
            ASSERT_FALSE(published.isEmpty());
            // The first entry is the frame under test and the second is the marker. The data must
            // be equal to what was sent, with no defaults filled in.
            EXPECT_EQ(published.first(), k.frame);
            EXPECT_TRUE(lines.linesStartingWith("[WS] " + type + " frame dropped").isEmpty());
        } else {
            EXPECT_EQ(log.messageTypes, QStringList{"marker"});
            EXPECT_TRUE(log.typed.isEmpty()) << log.typed.join(" ").toStdString();
            // The line must appear once, with the reason at its start, so a frame reported twice
            // fails as well as one dropped in silence.
            EXPECT_EQ(lines.linesStartingWith("[WS] " + type + " frame dropped: " + k.why).size(),
                      1)
                << lines.lines().join("\n").toStdString();
        }
    }
    // Bad content costs only the frame that holds it; the connection stays up after all the cases.
    EXPECT_TRUE(service->isOpen());
}

// A picture from a place the client does not load images from is taken out of the frame, and the
// frame itself still goes on. Relative paths and addresses on the API's own host are kept.
TEST_F(LiveSocket, PicturesOfTheFramesComeOnlyFromTheClientsImageHosts)
{
    auto service = openService();
    StreamLog log(*service);
    QList<QJsonObject> published;
    QObject::connect(service.get(), &WebSocketService::messages, &log.context,
                     [&](const LiveFrame& f) { published.append(f.data); });
    const QString api = backend().baseUrl();
    QUrl otherPort(api);
    // Same host, different port, to show that the port is part of the comparison. Port 1 becomes 2
    // and any other port becomes 1, so the result always differs from the backend's.
    otherPort.setPort(otherPort.port() == 1 ? 2 : 1);
    struct Case {
        const char* type;
        const char* key;
        QString picture;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"coop_invite", "from_picture", "/media/a.png", true},
        {"coop_invite", "from_picture", "avatars/a.png", true},
        {"coop_invite", "from_picture", api + "/media/a.png", true},
        {"coop_accepted", "partner_picture",
         "https://res.cloudinary.com/demo/image/upload/v1/a.png", true},
        {"coop_invite", "from_picture", "file:///etc/passwd", false},
        {"coop_invite", "from_picture", "http://evil.example/a.png", false},
        {"coop_accepted", "partner_picture", "https://evil.example/a.png", false},
        {"client_checkin", "profile_picture", "//evil.example/a.png", false},
        {"client_checkin", "profile_picture", otherPort.toString() + "/media/a.png", false},
        {"client_checkin", "profile_picture", "https://res.cloudinary.com.evil.example/a.png",
         false},
        {"client_checkin", "profile_picture", "data:image/png;base64,AAAA", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.picture.toStdString());
        testutil::LogCapture lines;
        published.clear();
        log.typed.clear();
        // The general form serves the check-in. The two co-op types are built separately below
        // because they are dropped without the sender's or partner's id, and then the picture rule
        // could not be seen.
        QJsonObject f{{"type", k.type}, {"username", "gino"}, {k.key, k.picture}};
        if (QLatin1String(k.type) == QLatin1String("coop_invite"))
            f = {{"type", k.type}, {"from_id", "p1"}, {"from_name", "Carla"}, {k.key, k.picture}};
        if (QLatin1String(k.type) == QLatin1String("coop_accepted"))
            f = {{"type", k.type}, {"partner_id", "p1"}, {k.key, k.picture}};
        push(f);
        settle(log);
        // Two entries, the frame and the marker.
        ASSERT_EQ(published.size(), 2); // the frame goes on, with or without its picture
        EXPECT_EQ(published.first().contains(QLatin1String(k.key)), k.kept);
        // The expected frame is the original minus the picture key, so losing any other field
        // along with the picture fails.
        QJsonObject withoutPicture = f;
        withoutPicture.remove(QLatin1String(k.key));
        EXPECT_EQ(published.first(), k.kept ? f : withoutPicture);
        // A kept picture is the last field of the typed entry, as in
        // "coopInvites:p1|Carla|/media/a.png"; a removed one leaves the entry ending in a bare
        // separator.
        const QString shown = log.typed.value(0);
        // A check-in has no typed stream, so there is no entry to look at.
        if (QLatin1String(k.type) != QLatin1String("client_checkin"))
            EXPECT_EQ(shown.endsWith("|" + k.picture), k.kept) << shown.toStdString();
        // The log names the frame's type and the field, which is enough to find the sender of a
        // bad picture, and only when one was removed.
        EXPECT_EQ(lines.contains(QStringLiteral("[WS] %1: %2 not on an image host of the client")
                                     .arg(k.type, k.key)),
                  !k.kept);
        // The address itself never reaches the log.
        EXPECT_FALSE(lines.contains(k.picture));
    }
}

// A pong answers the keep-alive and is of no interest to listeners. The other texts are broken
// JSON or valid JSON that is not an object; they must vanish without closing the socket.
TEST_F(LiveSocket, PongAndWhatIsNotAMapAreDropped)
{
    auto service = openService();
    StreamLog log(*service);
    // Sent directly, since push accepts only objects and could not produce these texts.
    for (const char* text : {R"({"type":"pong"})", "not json", "[1,2]", "\"text\"", "{\"type\":"})
        EXPECT_EQ(backend().sendWebSocketFrame(QString::fromUtf8(text)), 1);
    settle(log);
    EXPECT_EQ(log.messageTypes, QStringList{"marker"});
    EXPECT_TRUE(log.typed.isEmpty());
    EXPECT_TRUE(service->isOpen());
}

// Checks the limit from both sides: a frame of the exact maximum size is delivered, and one byte
// more ends the connection, after which the usual reconnect applies.
TEST_F(LiveSocket, AFrameOverTheLimitClosesTheSocketWhichReconnects)
{
    auto service = openService();
    StreamLog log(*service);
    testutil::LogCapture lines;
    // Builds a valid frame of the exact size asked for by filling the pad field. The head takes 21
    // characters and the closing quote and brace 2, so a frame of 30 bytes gets 7 fillers. All
    // characters are ASCII, so characters and bytes are the same number.
    const auto frameOf = [](qint64 bytes) {
        const QString head = QStringLiteral(R"({"type":"big","pad":")");
        return head + QString(bytes - head.size() - 2, QLatin1Char('x')) + QStringLiteral("\"}");
    };
    // Up to the limit a frame arrives whole.
    EXPECT_EQ(backend().sendWebSocketFrame(frameOf(WebSocketService::kMaxIncomingMessageBytes)), 1);
    settle(log);
    EXPECT_EQ(log.messageTypes, (QStringList{"big", "marker"}));
    EXPECT_FALSE(lines.contains("MiB received"));

    // One byte more: the socket is closed, nothing is published, a reconnect is due in 5 s.
    log.messageTypes.clear();
    EXPECT_EQ(backend().sendWebSocketFrame(frameOf(WebSocketService::kMaxIncomingMessageBytes + 1)), 1);
    ASSERT_TRUE(waitUntil([&] { return !service->hasSocket(); }));
    EXPECT_TRUE(service->isReconnectPending());
    EXPECT_TRUE(lines.contains("[WS] frame over 4 MiB received: connection closed")) << lines.lines().join("\n").toStdString();
    EXPECT_TRUE(waitUntil([&] { return backend().openWebSocketCount() == 0; }));

    timers->advance(5000);
    ASSERT_TRUE(waitUntil([&] { return service->isOpen(); }));
    EXPECT_EQ(backend().webSocketCount(), 2);
    // Only the marker arrives on the new socket: the oversized frame is neither published late nor
    // repeated.
    settle(log);
    EXPECT_EQ(log.messageTypes, QStringList{"marker"});
}

// Drives the notifier through whole co-op sessions without a socket. The steps share one notifier,
// so each starts from the state the previous one left, and their order matters.
TEST_F(LiveSocket, CoopStateTransitions)
{
    EXPECT_EQ(c().notifier(coopProvider)->state(), CoopState{});
    int changes = 0;
    QObject context;
    c().watch(coopProvider, &context,
              std::function<void(CoopNotifier&)>([&](CoopNotifier&) { ++changes; }));
    // A call that watch may make on registering is discarded, so that the count covers the steps
    // alone.
    changes = 0;
    struct Step {
        const char* name;
        std::function<void(CoopNotifier&)> apply;
        CoopState want;
        int changes; // notifications the step raises
    };
    using S = CoopStatus;
    const std::vector<Step> steps = {
        {"invite sent",
         [](CoopNotifier& n) { n.setInviting("p1"); },
         {S::inviting, "p1", {}, {}},
         1},
        {"accepted",
         [](CoopNotifier& n) { n.setActive("p1", "Paola", "pa.jpg"); },
         {S::active, "p1", "Paola", "pa.jpg"},
         1},
        {"completed", [](CoopNotifier& n) { n.reset(); }, {}, 1},
        {"invitation accepted here",
         [](CoopNotifier& n) { n.setActive("p2", "Quinto", ""); },
         {S::active, "p2", "Quinto", ""},
         1},
        {"partner finished", [](CoopNotifier& n) { n.reset(); }, {}, 1},
        {"invite then declined",
         [](CoopNotifier& n) {
             // Two calls in one step must raise two notifications, since listeners are told of
             // each transition and not only of the final state.
             n.setInviting("p3");
             n.reset();
         },
         {},
         2},
    };
    int expectedChanges = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.apply(*c().notifier(coopProvider));
        // Running total: after all the steps the listener has been called seven times, five for
        // the single changes and two for the last step.
        expectedChanges += s.changes;
        EXPECT_EQ(c().notifier(coopProvider)->state(), s.want);
        EXPECT_EQ(changes, expectedChanges);
    }
}

// The same person can be turned away or check in twice with identical frames, and the desk must
// react both times. Each event carries its own sequence number, and the holder is emptied before
// each frame is set.
TEST_F(LiveSocket, TwoEqualDeskFramesEachReachTheListeners)
{
    struct Case {
        const char* type;
        const StateProvider<std::optional<DeskFrameEvent>>* holder;
        QJsonObject frame;
        QString logLine;
    };
    const std::vector<Case> cases = {
        {"client_denied",
         &denialNotifier,
         {{"type", "client_denied"}, {"username", "anna"}, {"reason", "subscription_expired"}},
         "[DENIAL] Setting denialNotifier with: anna reason=subscription_expired"},
        {"client_checkin",
         &checkinNotifier,
         {{"type", "client_checkin"}, {"username", "bruno"}, {"profile_picture", "b.jpg"}},
         "[CHECKIN] Setting checkinNotifier with: bruno"},
    };
    auto service = openService();
    StreamLog log(*service);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.type);
        testutil::LogCapture capture;
        QObject context;
        std::vector<std::optional<DeskFrameEvent>> seen;
        // The listener is tied to the round's context, so the next case starts without it.
        c().listen(*k.holder, &context,
                   std::function<void(const std::optional<DeskFrameEvent>&)>(
                       [&](const std::optional<DeskFrameEvent>& v) { seen.push_back(v); }));
        push(k.frame);
        push(k.frame);
        settle(log);
        // Two frames give four changes: empty, first event, empty, second event.
        ASSERT_EQ(seen.size(), 4u);
        EXPECT_FALSE(seen[0].has_value());
        EXPECT_FALSE(seen[2].has_value());
        // Stops the test before the optionals are read, since reading an empty one is undefined
        // behaviour.
        ASSERT_TRUE(seen[1] && seen[3]);
        EXPECT_EQ(seen[1]->frame, k.frame);
        EXPECT_EQ(seen[3]->frame, k.frame);
        // The frames are equal, so the sequence is what keeps the two events apart.
        EXPECT_NE(seen[1]->sequence, seen[3]->sequence);
        EXPECT_EQ(c().get(*k.holder), seen[3]);
        EXPECT_EQ(capture.linesStartingWith(k.logLine).size(), 2);
    }
}

// Calls the rule directly, without socket or frame check, so the cases can leave out fields
// freely. Chat frames carry a payload that names the conversation, general notices carry none, and
// other types show nothing.
TEST_F(LiveSocket, LocalNotificationsOfTheFrames)
{
    // Exactly the longest body shown whole. With one more character the body becomes the first 100
    // followed by three dots, 103 in all.
    const QString hundred(100, QLatin1Char('a'));
    struct Case {
        const char* name;
        QJsonObject frame;
        std::optional<LiveNotification> want;
    };
    const auto chat = [](QJsonObject extra) {
        extra.insert("type", "new_message");
        extra.insert("sender_name", "Bea");
        return extra;
    };
    // The empty content forces the rule to fall back on the kind of media for its label. A kind
    // without a label gives an empty body, but the notification is still shown.
    const auto media = [](const char* kind) {
        return QJsonObject{{"media_type", kind}, {"content", ""}};
    };
    const auto notice = [](const char* title, const QString& body, std::optional<QString> payload) {
        return std::optional<LiveNotification>(LiveNotification{title, body, payload});
    };
    // The payload when the frame names no conversation: the prefix is still there, with nothing
    // behind it.
    const QString none = QStringLiteral("chat_");
    // Where several fields could supply the text, the cases fix the choice: a notice with both
    // message and body shows the message, and a chat with no text of its own takes the content of
    // its message map.
    const std::vector<Case> cases = {
        {"text", chat({{"text", "ciao"}, {"conversation_id", 7}}), notice("Bea", "ciao", "chat_7")},
        {"voice", chat({{"text", ""}, {"message", media("voice")}, {"conversation_id", "c1"}}),
         notice("Bea", "🎙️ Messaggio vocale", "chat_c1")},
        {"image", chat({{"message", media("image")}}), notice("Bea", "📷 Foto", none)},
        {"video", chat({{"message", media("video")}}), notice("Bea", "🎥 Video", none)},
        {"other media", chat({{"message", media("file")}}), notice("Bea", "", none)},
        {"text of the message map", chat({{"message", QJsonObject{{"content", "dal map"}}}}),
         notice("Bea", "dal map", none)},
        {"100 characters stay", chat({{"text", hundred}}), notice("Bea", hundred, none)},
        {"101 characters are cut", chat({{"text", hundred + "b"}}),
         notice("Bea", hundred + "...", none)},
        {"no sender",
         {{"type", "new_message"}, {"text", "ehi"}},
         notice("Nuovo messaggio", "ehi", none)},
        {"notification",
         {{"type", "notification"}, {"title", "Avviso"}, {"message", "Chiuso"}, {"body", "x"}},
         notice("Avviso", "Chiuso", std::nullopt)},
        {"automated message body",
         {{"type", "automated_message"}, {"title", "Promemoria"}, {"body", "Allenati"}},
         notice("Promemoria", "Allenati", std::nullopt)},
        {"ping", {{"type", "ping"}}, std::nullopt},
        {"coop invite", {{"type", "coop_invite"}, {"from_name", "Carla"}}, std::nullopt},
        {"check-in", {{"type", "client_checkin"}, {"username", "gino"}}, std::nullopt},
        {"no type", {{"title", "x"}, {"message", "y"}}, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        shown.clear();
        handleLocalNotification(c(), k.frame);
        // Checked with ASSERT because the lines below read the first entry, which does not exist
        // if nothing was shown.
        ASSERT_EQ(shown.size(), k.want ? 1 : 0);
        if (!k.want)
            continue;
        EXPECT_EQ(shown[0].title, k.want->title);
        EXPECT_EQ(shown[0].body, k.want->body);
        EXPECT_EQ(shown[0].payload, k.want->payload);
    }
}

// The rule that finds a text in a loosely shaped value. Plain values are turned into text, so 42
// gives "42". In a map, content comes before text and text before body, and a null entry counts as
// missing, so the search goes on to the next key.
TEST_F(LiveSocket, ExtractTextRule)
{
    struct Case {
        QJsonValue value;
        std::optional<QString> want;
    };
    const std::vector<Case> cases = {
        {QJsonValue(), std::nullopt},
        {QJsonValue(QJsonValue::Undefined), std::nullopt},
        {"abc", QString("abc")},
        {42, QString("42")},
        {true, QString("true")},
        {QJsonObject{{"body", "b"}, {"text", "t"}}, QString("t")},
        {QJsonObject{{"text", "t"}, {"content", "c"}}, QString("c")},
        {QJsonObject{{"message", 5}}, QString("5")},
        {QJsonObject{{"content", QJsonValue()}, {"body", "b"}}, QString("b")},
        {QJsonObject{{"other", 1}}, std::nullopt},
    };
    for (const Case& k : cases) {
        // The value is wrapped in an object because a JSON document holds only an object or an
        // array at its top.
        SCOPED_TRACE(compact(QJsonObject{{"v", k.value}}).toStdString());
        EXPECT_EQ(extractText(k.value), k.want);
    }
}

// The same rule as in the direct test, now over the whole path from the socket to the sink. It
// would fail if the service published the frame but nobody passed it on to the notifications.
TEST_F(LiveSocket, ChatFrameRaisesANotificationThroughTheSocket)
{
    auto service = openService();
    StreamLog log(*service);
    push({{"type", "new_message"},
          {"sender_name", "Bea"},
          {"text", "ci sei?"},
          {"conversation_id", 4}});
    // Handled before settle returns, so the single entry below also shows that a ping raises
    // nothing.
    push({{"type", "ping"}});
    settle(log);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].title, "Bea");
    EXPECT_EQ(shown[0].body, "ci sei?");
    EXPECT_EQ(shown[0].payload, QString("chat_4"));
}

// An invitation frame makes cached lists out of date. A received invitation concerns only the
// incoming list, a status change concerns both, and an unrelated frame must leave both in place.
TEST_F(LiveSocket, GymInviteFramesInvalidateTheInvitationReads)
{
    backend().on("GET", "/api/client/gym-invites", Reply::json(QJsonArray{}));
    backend().on("GET", "/api/staff/gym-invites", Reply::json(QJsonArray{}));
    auto service = openService();
    StreamLog log(*service);
    struct Case {
        const char* type;
        bool incomingDropped;
        bool outgoingDropped;
    };
    const std::vector<Case> cases = {
        {"gym_invite.received", true, false},
        {"gym_invite.status_changed", true, true},
        {"messages_read", false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.type);
        // Fetched again in each round, which also creates the reads anew if the previous frame
        // dropped them. The pointers are not used after the frame is handled, since their entries
        // may be gone.
        auto* incoming = c().state(incomingGymInvitesProvider);
        auto* outgoing = c().state(staffOutgoingInvitesProvider);
        // Both reads have to be finished before the frame is sent, so that the case starts from
        // loaded lists.
        ASSERT_TRUE(waitUntil(
            [&] { return !incoming->value().isLoading() && !outgoing->value().isLoading(); }));
        push({{"type", k.type}, {"invite_id", 1}, {"status", "accepted"}});
        settle(log);
        // Nothing listens to these reads, so a dropped one is not rebuilt at once and its absence
        // can be seen by name.
        EXPECT_EQ(!c().exists(incomingGymInvitesProvider.name), k.incomingDropped);
        EXPECT_EQ(!c().exists(staffOutgoingInvitesProvider.name), k.outgoingDropped);
    }
}

// Leads the service through connecting, an abrupt loss, a refused attempt, a recovery and a
// sign-out, then searches the whole log. The error paths matter because a socket's error text can
// contain its address.
TEST_F(LiveSocket, TheAddressAndTokenNeverReachTheLog)
{
    // Starts before the service exists, so the lines of the first connection are captured too.
    testutil::LogCapture capture;
    auto service = openService("tok-secret-77");
    StreamLog log(*service);
    push({{"type", "client_denied"}, {"username", "anna"}, {"reason", "no_subscription"}});
    settle(log);
    backend().dropWebSockets(); // lost without a close frame
    ASSERT_TRUE(waitUntil([&] { return service->isReconnectPending(); }));
    // Must come before the clock moves, or the due attempt would succeed and no error would be
    // logged.
    backend().refuseConnections();
    timers->advance(5000); // refused: the socket reports an error
    // Waits for the refused attempt to end and for the next one to be scheduled, so that the
    // following advance has a timer to fire.
    ASSERT_TRUE(waitUntil([&] { return service->isReconnectPending() && !service->hasSocket(); }));
    backend().acceptConnections();
    timers->advance(5000);
    ASSERT_TRUE(waitUntil([&] { return service->isOpen(); }));
    run(c().read(authProvider)->logout());
    ASSERT_TRUE(waitUntil([&] { return backend().openWebSocketCount() == 0; }));

    // These two lines prove that connecting and failing were logged at all. Without them the
    // search below would also pass on an empty log.
    EXPECT_TRUE(capture.contains("[WS] connecting"));
    EXPECT_TRUE(capture.contains("[WS] socket error"));
    for (const QString& line : capture.lines()) {
        // Besides the token itself, the scheme, the path and the query key are searched for, so a
        // partly printed address is found as well.
        for (const char* secret : {"tok-secret-77", "ws://", "/ws/", "token="})
            EXPECT_FALSE(line.contains(QLatin1String(secret))) << line.toStdString();
    }
}

} // namespace
