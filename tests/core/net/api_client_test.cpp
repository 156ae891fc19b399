/*
 * Exercises the API client over a live connection to the scripted backend that each TestApp brings
 * along. A test registers replies by method and path, sends requests through the app's client,
 * then checks both ends: the answer or ApiError the caller gets, and the requests the backend
 * recorded. Single requests are driven to their end with run. Requests that must overlap with
 * something else are started as tasks kept in locals and polled with waitUntil, while held replies
 * keep them open until answerDelayedNow or their own time limit. Replies have to be registered
 * before the request that needs them, and log capture has to begin before the request whose lines
 * are read.
 */
#include "core/config/api_config.h"
#include "core/net/api_client.h"
#include "core/net/cache_scope.h"
#include "core/net/storage_service.h"
#include "core/state/core_providers.h"
#include "support/log_capture.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QElapsedTimer>
#include <QTemporaryFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

using standin::Fault;
using standin::Reply;
using testutil::run;
using testutil::TestApp;

namespace {

// Runs a request and returns its error (fails the test when it succeeds).
ApiError expectFailure(QCoro::Task<ApiResponse> task)
{
    // Only ApiError is caught. An exception of another type passes through to gtest, which reports
    // it as a failure of the test.
    try {
        // A QCoro task can be moved but not copied, so it is handed on with std::move.
        run(std::move(task));
    } catch (const ApiError& e) {
        return e;
    }
    // ADD_FAILURE records the failure without leaving the function. The fatal FAIL and ASSERT
    // macros return without a value, which a function returning ApiError can't do.
    ADD_FAILURE() << "request succeeded";
    // A placeholder, so that the caller's own checks still have an object to look at. They may add
    // further failures to the one recorded above.
    return ApiError(ApiErrorType::unknown, {}, {}, std::nullopt);
}

// How a request started with settleInto ended.
struct RequestOutcome {
    // Turns true on success and on failure alike. Until then the other two fields mean nothing.
    bool done = false;
    // Stays 0 when the request failed, and error stays empty when it was answered.
    int status = 0;                        // of an answer
    std::optional<ApiErrorType> error;     // of a failure
};

// Lets a request run beside others: the result goes into *out instead of being returned or thrown.
// The caller owns *out and must keep it alive until done is true, as the coroutine writes through
// the pointer after its first suspension.
QCoro::Task<> settleInto(QCoro::Task<ApiResponse> task, RequestOutcome* out)
{
    try {
        const ApiResponse r = co_await std::move(task);
        out->status = r.statusCode;
    } catch (const ApiError& e) {
        // The failure is kept as a value, so the returned task ends normally and the test can look
        // at it whenever it likes.
        out->error = e.type();
    }
    // Set last, so whoever sees done also finds status or error filled in. An exception other than
    // ApiError skips this line, and a wait for done then runs into its time limit.
    out->done = true;
}

// The failures of the test's own requests: the health probe that follows an unanswered one
// logs its own.
QStringList apiErrorLines(const testutil::LogCapture& log)
{
    QStringList out;
    // Each failed attempt logs a line of its own, so the number of lines kept here is the number
    // of failed attempts, even of those the backend never saw.
    for (const QString& line : log.linesStartingWith(QStringLiteral("[API] ERROR rid=")))
        if (!line.contains(QLatin1String(" GET /health ")))
            out << line;
    return out;
}

// Takes the request id out of a log line: "rid=0a1b2c3d4e5f GET /api/x" gives "0a1b2c3d4e5f", as
// \S+ stops at the space. A line without an id gives an empty string.
QString ridOf(const QString& line)
{
    static const QRegularExpression re(QStringLiteral("rid=(\\S+)"));
    return re.match(line).captured(1);
}

} // namespace

TEST(ApiClientTest, EveryVerbCarriesTheSessionHeadersAndItsBody)
{
    TestApp app;
    // The wildcards answer whatever method and path comes in, so the checks can concentrate on
    // what was sent.
    app.backend().on(QStringLiteral("*"), QStringLiteral("*"), Reply::json(QJsonObject{{"ok", true}}));
    // Stored before the first request, because the client takes its bearer token from this
    // storage.
    run(app.container().read(storageServiceProvider)->saveToken(QStringLiteral("tok-1")));
    auto api = app.api();
    // The space in the id shows that a header value travels as it is, without the percent-encoding
    // used for paths.
    api->setActiveGymId(QStringLiteral("gym 7"));

    // The keys are out of alphabetical order on purpose: the expected text has z before a, so a
    // body type that sorts its keys, as QJsonObject does, would fail here.
    const OJson body = OJson::object({{QStringLiteral("z"), 1}, {QStringLiteral("a"), "x"}});
    run(api->get(QStringLiteral("/api/a")));
    run(api->post(QStringLiteral("/api/b"), body));
    run(api->put(QStringLiteral("/api/c"), body));
    run(api->del(QStringLiteral("/api/d")));
    run(api->patch(QStringLiteral("/api/e"), body));

    const auto reqs = app.backend().requests();
    // Fatal, because the loop indexes methods and bodies by request number and a sixth request
    // would read past their end.
    ASSERT_EQ(reqs.size(), 5);
    const QStringList methods{"GET", "POST", "PUT", "DELETE", "PATCH"};
    // GET and DELETE go out with an empty body, yet the loop expects the JSON content type on them
    // as well.
    const QStringList bodies{"", R"({"z":1,"a":"x"})", R"({"z":1,"a":"x"})", "", R"({"z":1,"a":"x"})"};
    QSet<QString> rids;
    // Exactly twelve lowercase hexadecimal digits. The anchors keep a longer id that merely
    // contains twelve of them from matching.
    static const QRegularExpression ridShape(QStringLiteral("^[0-9a-f]{12}$"));
    for (int i = 0; i < reqs.size(); ++i) {
        SCOPED_TRACE(methods[i].toStdString());
        EXPECT_EQ(reqs[i].method, methods[i]);
        EXPECT_EQ(reqs[i].header("authorization"), QStringLiteral("Bearer tok-1"));
        EXPECT_EQ(reqs[i].header("x-gym-id"), QStringLiteral("gym 7"));
        EXPECT_EQ(reqs[i].header("content-type"), QStringLiteral("application/json"));
        EXPECT_EQ(reqs[i].header("accept"), QStringLiteral("application/json"));
        EXPECT_TRUE(ridShape.match(reqs[i].header("x-request-id")).hasMatch())
            << reqs[i].header("x-request-id").toStdString();
        rids.insert(reqs[i].header("x-request-id"));
        EXPECT_EQ(QString::fromUtf8(reqs[i].body), bodies[i]);
    }
    // A set drops duplicates, so five entries mean that no two requests shared an id.
    EXPECT_EQ(rids.size(), 5);
}

TEST(ApiClientTest, NoTokenAndNoGymSendNeitherHeader)
{
    TestApp app;
    app.backend().on(QStringLiteral("GET"), QStringLiteral("*"), Reply::json(QJsonObject{}));
    auto api = app.api();
    // The second value holds an empty string rather than nothing. Both have to count as having no
    // gym.
    for (const std::optional<QString>& gym : {std::optional<QString>(), std::optional<QString>("")}) {
        api->setActiveGymId(gym);
        run(api->get(QStringLiteral("/api/x")));
    }
    // Looking the name up in headers tells a header that was left out from one sent with an empty
    // value.
    for (const auto& r : app.backend().requests()) {
        EXPECT_FALSE(r.headers.contains(QStringLiteral("authorization")));
        EXPECT_FALSE(r.headers.contains(QStringLiteral("x-gym-id")));
    }
    // Without this count the loop above would also pass if no request had arrived.
    EXPECT_EQ(app.backend().count(), 2);
}

// The session headers travel beside the caller's own: each arrives once, the session's
// value in place of a caller's header of the same name (in any case), and none is left over
// from an earlier request once the token or gym is gone.
TEST(ApiClientTest, SessionHeadersArriveOnceBesideTheCallersHeaders)
{
    TestApp app;
    app.backend().on(QStringLiteral("*"), QStringLiteral("*"), Reply::json(QJsonObject{{"ok", true}}));
    auto storage = app.container().read(storageServiceProvider);
    auto api = app.api();
    // Builds a request whose own headers collide with those of the session, in differing letter
    // case. Idempotency-Key is the one that has no session counterpart and must get through
    // unchanged.
    auto request = [](const QString& method) {
        RequestOptions o;
        o.method = method;
        o.path = QStringLiteral("/api/h");
        if (method != QLatin1String("GET"))
            o.body = QByteArray("{}");
        o.headers.insert("Idempotency-Key", "k-1");
        o.headers.insert("authorization", "Bearer stale");
        o.headers.insert("X-GYM-ID", "gym-stale");
        o.headers.insert("X-Request-ID", "mine");
        return o;
    };
    // An absent token means the storage is cleared, and an absent gym is passed on to the client
    // as it is.
    struct Case {
        const char* name;
        std::optional<QString> token;
        std::optional<QString> gym;
        QString method;
    };
    // The order matters, as all cases share one client: each starts with what the one before left
    // behind. "neither" follows a case with a token, so a bearer header that lingered would show
    // up there.
    const QList<Case> cases{
        {"token and gym", QStringLiteral("tok-1"), QStringLiteral("gym 7"), QStringLiteral("GET")},
        {"another token, same gym", QStringLiteral("tok-2"), QStringLiteral("gym 7"), QStringLiteral("POST")},
        {"no gym", QStringLiteral("tok-2"), std::nullopt, QStringLiteral("GET")},
        {"neither", std::nullopt, std::nullopt, QStringLiteral("PATCH")},
        {"both again", QStringLiteral("tok-3"), QStringLiteral("gym 8"), QStringLiteral("DELETE")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.token)
            run(storage->saveToken(*c.token));
        else
            run(storage->clearAll());
        api->setActiveGymId(c.gym);
        // Forgets the requests of the previous case, so index 0 is the request with its own
        // headers and index 1 the plain one.
        app.backend().clearRequests();
        run(api->fetch(request(c.method)));
        // Sent straight after the request with extra headers, to show that those don't stick to
        // the client.
        run(api->get(QStringLiteral("/api/plain")));
        const auto reqs = app.backend().requests();
        ASSERT_EQ(reqs.size(), 2);
        for (const auto& r : reqs) {
            SCOPED_TRACE(r.path.toStdString());
            // Two values of one name would arrive joined by a comma.
            for (const char* name : {"authorization", "x-gym-id", "x-request-id", "idempotency-key",
                                     "content-type", "accept"})
                EXPECT_FALSE(r.header(name).contains(QStringLiteral(", "))) << name;
            // A null QString equals an empty one, so this check alone would accept an empty
            // header. The next line settles whether the header was there at all.
            EXPECT_EQ(r.headers.value("authorization"), c.token ? "Bearer " + *c.token : QString());
            EXPECT_EQ(r.headers.contains("authorization"), c.token.has_value());
            EXPECT_EQ(r.headers.value("x-gym-id"), c.gym.value_or(QString()));
            EXPECT_EQ(r.headers.contains("x-gym-id"), c.gym.has_value());
            // The caller's "mine" has four characters, so a length of twelve shows that the
            // client's own id took its place.
            EXPECT_EQ(r.header("x-request-id").size(), 12);
        }
        EXPECT_EQ(reqs[0].header("idempotency-key"), QStringLiteral("k-1"));
        EXPECT_FALSE(reqs[1].headers.contains("idempotency-key"));
        EXPECT_NE(reqs[0].header("x-request-id"), reqs[1].header("x-request-id"));
    }
}

TEST(ApiClientTest, PathSegmentsAndQueryValuesArriveEncoded)
{
    TestApp app;
    app.backend().on(QStringLiteral("*"), QStringLiteral("*"), Reply::json(QJsonObject{}));
    auto api = app.api();
    // The slash has to become %2F so that the id stays a single segment. Sent raw, "../owner x"
    // would be read as a step up to another path.
    run(api->del(ApiConfig::trainerWorkout(QStringLiteral("../owner x"))));
    // In a query a bare & would start another item and a bare + may be read as a space, so the
    // value only comes back intact if both were encoded.
    run(api->get(QStringLiteral("/api/search"), {{QStringLiteral("q"), QStringLiteral("a&b=c d+è")}}));
    const auto reqs = app.backend().requests();
    ASSERT_EQ(reqs.size(), 2);
    EXPECT_EQ(reqs[0].path, QStringLiteral("/api/trainer/workouts/..%2Fowner%20x"));
    EXPECT_EQ(reqs[1].path, QStringLiteral("/api/search"));
    EXPECT_EQ(reqs[1].queryItem(QStringLiteral("q")), QStringLiteral("a&b=c d+è"));
    // An empty id is refused while the path is being built, so no request goes out with its last
    // segment missing.
    EXPECT_THROW(ApiConfig::trainerWorkout(QString()), ApiPathError);
}

TEST(ApiClientTest, ReadTimingOutIsSentOnceMoreWithAFreshRequestId)
{
    // No answer comes in time: the read limit can be short.
    ApiTimeouts t = TestApp::fastTimeouts();
    t.receiveGetMs = 250;
    TestApp app(t);
    // Filled by the reply handler, which runs once for each request that arrives. Two entries
    // therefore mean two attempts.
    QList<qint64> arrivals;
    QElapsedTimer clock;
    clock.start();
    app.backend().on(QStringLiteral("GET"), QStringLiteral("/api/slow"), [&](const auto&) {
        arrivals << clock.elapsed();
        // One minute is far beyond the 250 ms read limit, so the client gives up first on both
        // attempts.
        return Reply::json(QJsonObject{}).withDelay(60000);
    });
    testutil::LogCapture log;
    const ApiError e = expectFailure(app.api()->get(QStringLiteral("/api/slow")));

    EXPECT_EQ(e.type(), ApiErrorType::receiveTimeout);
    // A timed-out request has no answer to attach, which is also why its log line below says
    // status=null.
    EXPECT_FALSE(e.response().has_value());
    ASSERT_EQ(arrivals.size(), 2);
    // The second attempt starts after the time-out plus the retry pause.
    // Coarse timers may fire up to 5% early.
    EXPECT_GE(arrivals[1] - arrivals[0], (t.receiveGetMs + t.retryDelayMs) * 9 / 10);
    // Both attempts are logged, although the caller gets a single error.
    const QStringList lines = apiErrorLines(log);
    ASSERT_EQ(lines.size(), 2);
    // A shared id would make it impossible to tell the two attempts apart in the logs.
    EXPECT_NE(ridOf(lines[0]), ridOf(lines[1]));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" GET /api/slow status=null type=receiveTimeout")))
        << lines[0].toStdString();
    const auto reqs = app.backend().requestsTo("GET", "/api/slow");
    ASSERT_EQ(reqs.size(), 2);
    // The id in the log is the one the backend received in the header, attempt by attempt, so a
    // client log line can be matched with a request on the server.
    EXPECT_EQ(reqs[0].header("x-request-id"), ridOf(lines[0]));
    EXPECT_EQ(reqs[1].header("x-request-id"), ridOf(lines[1]));
}

// The caller's work beside a request: not before the request has left (its body reaches the
// network thread through this thread's event loop), once, while the answer is still awaited;
// once as well for a request that never got through, and for a read sent a second time.
TEST(ApiClientTest, WorkWhileAnsweredRunsOnceAfterTheRequestLeaves)
{
    // The held write waits for the test to answer it, however loaded the machine: a long
    // receive limit for writes; the read's is short, as it is meant to run out.
    ApiTimeouts t = TestApp::fastTimeouts();
    t.receiveMs = 20000;
    t.receiveGetMs = 250;
    TestApp app(t);
    app.backend().on(QStringLiteral("POST"), QStringLiteral("/api/held"),
                     Reply::json(QJsonObject{{"ok", true}}).withDelay(60000));
    app.backend().on(QStringLiteral("GET"), QStringLiteral("/api/slow"),
                     Reply::json(QJsonObject{}).withDelay(60000));
    auto api = app.api();
    // One request with its work counted, and whether its answer was in when the work ran.
    struct Watched {
        int ran = 0;
        // Starts as true so that a later EXPECT_FALSE passes only if the work really ran and found
        // no answer yet.
        bool answeredThen = true;
        RequestOutcome out;
        QCoro::Task<> start(ApiClient& api, const char* method, const char* path)
        {
            RequestOptions o;
            o.method = QString::fromLatin1(method);
            o.path = QString::fromLatin1(path);
            if (o.method == QLatin1String("POST"))
                o.body = QByteArray(R"({"content":"ciao"})");
            // The callback captures this, and settleInto gets the address of out. A Watched must
            // therefore stay where it is, neither moved nor destroyed, until its request has
            // ended.
            o.whileAnswered = [this] {
                ++ran;
                answeredThen = out.done;
            };
            return settleInto(api.fetch(std::move(o)), &out);
        }
    };
    {
        SCOPED_TRACE("a write whose answer is held");
        Watched w;
        auto sending = w.start(*api, "POST", "/api/held");
        // The request has been started but the event loop has not turned since, so the work must
        // not have run yet.
        EXPECT_EQ(w.ran, 0);
        ASSERT_TRUE(testutil::waitUntil([&] { return w.ran > 0; }, 10000));
        EXPECT_FALSE(w.answeredThen);
        // The work may run before the backend has recorded the request. Waiting for the record
        // makes sure there is a held answer to release below.
        ASSERT_TRUE(testutil::waitUntil(
            [&] { return app.backend().requestsTo(QStringLiteral("POST"), QStringLiteral("/api/held")).size() == 1; },
            10000));
        // Releases the answer that would otherwise be held for 60 seconds.
        app.backend().answerDelayedNow();
        ASSERT_TRUE(testutil::waitUntil([&] { return w.out.done; }, 10000));
        EXPECT_EQ(w.out.status, 200);
        // Checked again after the answer, as a second run could come as late as that.
        EXPECT_EQ(w.ran, 1);
    }
    {
        SCOPED_TRACE("a read timed out and sent again");
        Watched w;
        auto reading = w.start(*api, "GET", "/api/slow");
        ASSERT_TRUE(testutil::waitUntil([&] { return w.out.done; }, 10000));
        EXPECT_EQ(w.out.error, ApiErrorType::receiveTimeout);
        // Two requests arrived but the work ran once, so the callback belongs to the call and not
        // to each attempt.
        EXPECT_EQ(app.backend().requestsTo(QStringLiteral("GET"), QStringLiteral("/api/slow")).size(), 2);
        EXPECT_EQ(w.ran, 1);
        EXPECT_FALSE(w.answeredThen);
    }
    {
        SCOPED_TRACE("a connection refused");
        // From here on a connection attempt fails at once, so the work can't depend on the request
        // having got through.
        app.backend().refuseConnections();
        Watched w;
        auto refused = w.start(*api, "POST", "/api/held");
        ASSERT_TRUE(testutil::waitUntil([&] { return w.out.done; }, 10000));
        EXPECT_EQ(w.out.error, ApiErrorType::connectionError);
        EXPECT_EQ(w.ran, 1);
        app.backend().acceptConnections();
    }
}

TEST(ApiClientTest, RetryThatSucceedsAnswersTheCaller)
{
    TestApp app(TestApp::fastTimeouts());
    int calls = 0;
    app.backend().on(QStringLiteral("GET"), QStringLiteral("/api/flaky"), [&](const auto&) {
        ++calls;
        Reply r = Reply::json(QJsonObject{{"n", calls}});
        // Only the first answer is late, by 300 ms more than the read limit. The second comes at
        // once, well inside the limit of the repeated attempt.
        return calls == 1 ? r.withDelay(TestApp::fastTimeouts().receiveGetMs + 300) : r;
    });
    const ApiResponse r = run(app.api()->get(QStringLiteral("/api/flaky")));
    EXPECT_EQ(r.statusCode, 200);
    // The handler numbers its answers, so 2 proves that the data comes from the second attempt and
    // not from the late first one.
    EXPECT_EQ(r.data.toObject().value("n").toInt(), 2);
}

// Two conditions must hold for a second attempt: the method is GET, and no answer came back. A 500
// or 503 is an answer, so it goes straight to the caller, and a write is sent once even when the
// connection was refused.
TEST(ApiClientTest, OnlyReadsWithATransportFailureAreRetried)
{
    struct Case {
        const char* name;
        QString method;
        bool refuse;      // the port is closed
        int status;       // else the answer's status
        // Counts the first attempt too: 2 means one retry, 1 means none.
        int expectedAttempts;
        ApiErrorType type;
    };
    const QList<Case> cases{
        {"GET refused", "GET", true, 0, 2, ApiErrorType::connectionError},
        {"POST refused", "POST", true, 0, 1, ApiErrorType::connectionError},
        {"PUT refused", "PUT", true, 0, 1, ApiErrorType::connectionError},
        {"PATCH refused", "PATCH", true, 0, 1, ApiErrorType::connectionError},
        {"DELETE refused", "DELETE", true, 0, 1, ApiErrorType::connectionError},
        {"GET 500", "GET", false, 500, 1, ApiErrorType::badResponse},
        {"GET 503", "GET", false, 503, 1, ApiErrorType::badResponse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh app for each case, so that a closed port or an earlier request count doesn't
        // carry over into the next one.
        TestApp app;
        // With a refused connection this reply is never reached, and the status of 0 in those
        // cases has no effect.
        app.backend().on(c.method, QStringLiteral("/api/r"), Reply::json(QJsonObject{}, c.status));
        if (c.refuse)
            app.backend().refuseConnections();
        testutil::LogCapture log;
        auto api = app.api();
        QCoro::Task<ApiResponse> task = c.method == "GET"    ? api->get(QStringLiteral("/api/r"))
                                        : c.method == "POST" ? api->post(QStringLiteral("/api/r"))
                                        : c.method == "PUT"  ? api->put(QStringLiteral("/api/r"))
                                        : c.method == "PATCH"
                                            ? api->patch(QStringLiteral("/api/r"), OJson::object({}))
                                            : api->del(QStringLiteral("/api/r"));
        const ApiError e = expectFailure(std::move(task));
        EXPECT_EQ(e.type(), c.type);
        // Attempts are counted by log lines because a refused one leaves no trace at the backend.
        EXPECT_EQ(apiErrorLines(log).size(), c.expectedAttempts);
        if (!c.refuse) {
            EXPECT_EQ(app.backend().count(), c.expectedAttempts);
            // Only an answer has a status, so this is checked just for the cases in which the port
            // is open.
            EXPECT_EQ(e.statusCode(), c.status);
        }
    }
}

TEST(ApiClientTest, ReceiveLimitDependsOnTheKindOfRequest)
{
    // Every answer is held; requests started together show whose limit runs out first. The
    // limits lie apart by more than a loaded machine needs to send and read a released answer.
    ApiTimeouts limits = TestApp::fastTimeouts();
    limits.receiveGetMs = 700;
    limits.receiveExportMs = 2000;
    limits.uploadMs = 2000;
    TestApp app(limits);
    // Held for a minute, far beyond each limit set above, so a request ends only by its own limit
    // or when the test releases the answers.
    const Reply held = Reply::json(QJsonObject{}).withDelay(60000);
    for (const char* path : {"/api/p", "/api/g", "/api/g2", "/api/me/export-data", "/api/up"})
        app.backend().on(QStringLiteral("*"), QString::fromLatin1(path), held);
    auto api = app.api();

    {
        SCOPED_TRACE("a read waits longer than the default (a POST)");
        // The outcomes are declared before the tasks that write to them, so they are destroyed
        // after those tasks.
        RequestOutcome post;
        RequestOutcome get;
        auto postRun = settleInto(api->post(QStringLiteral("/api/p")), &post);
        auto getRun = settleInto(api->get(QStringLiteral("/api/g")), &get);
        // The wait ends when the POST runs out of time. The read, started just after it, must
        // still be waiting at that moment.
        ASSERT_TRUE(testutil::waitUntil([&] { return post.done; }, 10000));
        EXPECT_EQ(post.error, ApiErrorType::receiveTimeout);
        EXPECT_FALSE(get.done);
        // Has to happen before the read's 700 ms are over, otherwise the read would be sent a
        // second time and the count below would be 2.
        app.backend().answerDelayedNow();
        ASSERT_TRUE(testutil::waitUntil([&] { return get.done; }, 10000));
        EXPECT_EQ(get.status, 200);
        EXPECT_EQ(app.backend().requestsTo(QStringLiteral("GET"), QStringLiteral("/api/g")).size(), 1);
    }
    {
        SCOPED_TRACE("the export and uploads wait longer than a read");
        MultipartForm form;
        form.fields << std::pair{QStringLiteral("kind"), QStringLiteral("photo")};
        form.files << MultipartForm::File{"file", "a.jpg", "image/jpeg", QByteArray("\xFF\xD8\xFF", 3)};
        RequestOutcome read;
        RequestOutcome exportData;
        RequestOutcome upload;
        auto readRun = settleInto(api->get(QStringLiteral("/api/g2")), &read);
        // A POST like the one in the block above, but its path gives it the longer export limit.
        auto exportRun = settleInto(api->post(QStringLiteral("/api/me/export-data")), &exportData);
        auto uploadRun = settleInto(api->upload(QStringLiteral("/api/up"), form), &upload);
        // The read is sent again once its first attempt has run out of time.
        ASSERT_TRUE(testutil::waitUntil([&] {
            return app.backend().requestsTo(QStringLiteral("GET"), QStringLiteral("/api/g2")).size() == 2;
        }, 10000));
        // A second read has arrived, so at least the 700 ms limit has passed, while the export and
        // the upload, with 2000 ms each, must still be open.
        EXPECT_FALSE(exportData.done);
        EXPECT_FALSE(upload.done);
        // Releases the export, the upload and the second attempt of the read together.
        app.backend().answerDelayedNow();
        ASSERT_TRUE(testutil::waitUntil([&] { return exportData.done && upload.done && read.done; }, 10000));
        EXPECT_EQ(exportData.status, 200);
        EXPECT_EQ(upload.status, 200);
        // One request each: neither the export nor the upload was cut off and repeated along the
        // way.
        EXPECT_EQ(app.backend().requestsTo(QStringLiteral("POST"), QStringLiteral("/api/me/export-data")).size(), 1);
        EXPECT_EQ(app.backend().requestsTo(QStringLiteral("POST"), QStringLiteral("/api/up")).size(), 1);
    }
}

// Each phase's limit replaces the one before, later or earlier: an answer that comes after the
// connect limit but within the receive limit is taken, one held past the receive limit ends
// the request at that limit (a POST: no second attempt).
TEST(ApiClientTest, EachPhaseHasItsOwnLimit)
{
    ApiTimeouts limits = TestApp::fastTimeouts();
    limits.connectMs = 1000;
    limits.receiveMs = 3000;
    TestApp app(limits);
    // 1800 ms lies between the connect limit of 1000 and the receive limit of 3000. If the connect
    // limit went on running while the answer was awaited, this request would fail.
    app.backend().on(QStringLiteral("POST"), QStringLiteral("/api/late"),
                     Reply::json(QJsonObject{{"ok", true}}).withDelay(1800));
    app.backend().on(QStringLiteral("POST"), QStringLiteral("/api/held"),
                     Reply::json(QJsonObject{}).withDelay(60000));
    auto api = app.api();
    const ApiResponse late = run(api->post(QStringLiteral("/api/late")));
    EXPECT_TRUE(late.data.toObject().value("ok").toBool());

    // Started after the first request has ended, so only the held one is measured.
    QElapsedTimer t;
    t.start();
    const ApiError e = expectFailure(api->post(QStringLiteral("/api/held")));
    const qint64 elapsed = t.elapsed();
    EXPECT_EQ(e.type(), ApiErrorType::receiveTimeout) << e.what();
    // With a limit of 3000 ms the accepted range runs from 2700 up to, but not including, 5000.
    // The upper bound leaves room for a slow machine.
    EXPECT_GE(elapsed, limits.receiveMs * 9 / 10);   // a coarse timer may fire a little early
    EXPECT_LT(elapsed, limits.receiveMs + 2000);
    EXPECT_EQ(app.backend().requestsTo(QStringLiteral("POST"), QStringLiteral("/api/held")).size(), 1);
}

TEST(ApiClientTest, UploadSendsAMultipartBody)
{
    TestApp app;
    app.backend().on(QStringLiteral("POST"), QStringLiteral("/api/up"), Reply::json(QJsonObject{}));
    MultipartForm form;
    // The accented letter checks the encoding: it has to arrive as the two UTF-8 bytes C3 A8.
    form.fields << std::pair{QStringLiteral("title"), QStringLiteral("Scheda è")};
    form.files << MultipartForm::File{"file", "scheda.pdf", "application/pdf", QByteArray("%PDF-1.4")};
    run(app.api()->upload(QStringLiteral("/api/up"), form));
    // value(0) gives a default-constructed request when none arrived, so the checks below fail
    // instead of reading out of range.
    const auto r = app.backend().requests().value(0);
    // The boundary is chosen by the sender, so only the text in front of it can be compared.
    EXPECT_TRUE(r.header("content-type").startsWith(QStringLiteral("multipart/form-data; boundary=")));
    // The blank line ends the headers of the part. It follows the name directly, so a plain field
    // carries no content type of its own, unlike the file part below.
    EXPECT_TRUE(r.body.contains("name=\"title\"\r\n\r\nScheda \xC3\xA8\r\n"));
    EXPECT_TRUE(r.body.contains("name=\"file\"; filename=\"scheda.pdf\"\r\nContent-Type: application/pdf\r\n\r\n%PDF-1.4\r\n"));
}

TEST(ApiClientTest, BodiesAreDecodedAndBadOnesFailCleanly)
{
    TestApp app;
    auto& b = app.backend();
    b.on("GET", "/api/list", Reply::json(QJsonArray{1, 2}));
    // A bare number is valid JSON at the top level, so decoding must not insist on an object or an
    // array.
    b.on("GET", "/api/number", Reply::jsonText("42"));
    // A 204 has no body. That counts as a success with null data, not as broken JSON.
    b.on("GET", "/api/empty", Reply::empty(204));
    b.on("GET", "/api/broken", Reply::json(QJsonObject{}).withFault(Fault::MalformedJson));
    b.on("GET", "/api/broken404", Reply::json(QJsonObject{}, 404).withFault(Fault::MalformedJson));
    b.on("GET", "/api/detail", Reply::json(QJsonObject{{"detail", "Piano non trovato"}}, 404));
    auto api = app.api();
    EXPECT_EQ(run(api->get("/api/list")).data.toArray().size(), 2);
    EXPECT_EQ(run(api->get("/api/number")).data.toInt(), 42);
    EXPECT_TRUE(run(api->get("/api/empty")).data.isNull());

    // The status says success but the body can't be parsed. The caller gets a badResponse error
    // that still carries the 200.
    const ApiError broken = expectFailure(api->get("/api/broken"));
    EXPECT_EQ(broken.type(), ApiErrorType::badResponse);
    EXPECT_EQ(broken.statusCode(), 200);
    const ApiError broken404 = expectFailure(api->get("/api/broken404"));
    EXPECT_EQ(broken404.type(), ApiErrorType::badResponse);
    // The error body is unreadable too. That must not hide the failure itself, it only leaves the
    // detail empty.
    EXPECT_EQ(broken404.detail(), QString());
    const ApiError detail = expectFailure(api->get("/api/detail"));
    EXPECT_EQ(detail.statusCode(), 404);
    EXPECT_EQ(detail.detail(), QStringLiteral("Piano non trovato"));
}

// A body kept for its caller arrives whole and undecoded, unseen by the interceptors; a page
// or an error answer is judged as any other.
TEST(ApiClientTest, BodyKeptForTheCallerArrivesWholeAndUndecoded)
{
    // Notes the path of each answer handed to the interceptors, which shows whether an answer
    // passed them or went around them.
    class Seen : public ApiInterceptor {
    public:
        QStringList paths;
        void onResponse(const RequestOptions& r, const ApiResponse&) override { paths << r.path; }
    };
    TestApp app;
    auto seen = std::make_shared<Seen>();
    // The later app.api() calls in this test have to yield this same client, otherwise the
    // interceptor would not be attached to it.
    app.api()->addInterceptor(seen);
    QJsonArray rows;
    for (int i = 0; i < 20000; ++i)
        rows.append(QJsonObject{{"id", QStringLiteral("p%1").arg(i)}, {"amount", i}});
    const QByteArray big = QJsonDocument(QJsonObject{{"transfers", rows}}).toJson();
    // Guards the test's own data: the body must be larger than 1 MiB (1,048,576 bytes), so that
    // whole arrival is tested on something sizeable.
    ASSERT_GT(big.size(), 1 << 20);
    auto& b = app.backend();
    b.on("GET", "/api/big", Reply::jsonText(big));
    b.on("GET", "/api/page", Reply::bytes("<html></html>", "text/html"));
    b.on("GET", "/api/missing", Reply::json(QJsonObject{{"detail", "Non trovato"}}, 404));
    auto request = [](const char* path) {
        RequestOptions o;
        o.path = QString::fromLatin1(path);
        // Asks for the raw bytes: data stays null and the body is left in rawBody for the caller
        // to decode.
        o.decodeLater = true;
        return o;
    };
    const ApiResponse r = run(app.api()->fetch(request("/api/big")));
    EXPECT_EQ(r.statusCode, 200);
    EXPECT_TRUE(r.data.isNull());
    // Compared byte for byte. The text is indented, so a body that had been parsed and written out
    // again in compact form would not match.
    EXPECT_EQ(r.rawBody, big);
    EXPECT_EQ(decodeJsonBody(r.rawBody)->toObject().value("transfers").toArray().size(), 20000);
    EXPECT_TRUE(seen->paths.isEmpty());
    // Postponing the decoding does not switch off the check on the answer: an HTML page is still
    // refused with the usual message.
    EXPECT_EQ(expectFailure(app.api()->fetch(request("/api/page"))).message(), notJsonAnswerText());
    const ApiError missing = expectFailure(app.api()->fetch(request("/api/missing")));
    EXPECT_EQ(missing.statusCode(), 404);
    EXPECT_EQ(missing.detail(), QStringLiteral("Non trovato"));
    // Decoded as usual, the same answer passes the interceptors.
    EXPECT_EQ(run(app.api()->get("/api/big")).data.toObject().value("transfers").toArray().size(), 20000);
    // The path was fetched twice but is listed once, so the undecoded fetch went past the
    // interceptors. The page and the 404 left no entry either.
    EXPECT_EQ(seen->paths, QStringList{"/api/big"});
    // Text that breaks off gives an empty result, which callers have to test before they
    // dereference it.
    EXPECT_FALSE(decodeJsonBody("{\"a\":"));
    EXPECT_EQ(decodeJsonBody("\"testo\"")->toString(), QStringLiteral("testo"));
}

// A page where JSON was expected (a captive portal, a proxy) is no success; a download takes
// any bytes.
TEST(ApiClientTest, AnswerThatIsNotJsonFailsOnAJsonPathOnly)
{
    const QByteArray page = "<html><body>Accedi alla rete Wi-Fi</body></html>";
    struct Case {
        const char* name;
        Reply reply;
    };
    // Both the declared type and the content count: a page fails even when it is labelled JSON,
    // and valid JSON fails when it is labelled as HTML.
    const QList<Case> cases{
        {"a page sent as JSON", Reply::bytes(page, "application/json")},
        {"a page with no type", Reply::bytes(page, "")},
        {"a page sent as a page", Reply::bytes(page, "text/html; charset=utf-8")},
        {"JSON text sent as a page", Reply::bytes(R"({"ok":true})", "text/html")},
        {"plain text", Reply::bytes("OK", "text/plain")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        app.backend().on("*", "*", c.reply);
        auto api = app.api();
        for (const QString& method : {QStringLiteral("GET"), QStringLiteral("POST")}) {
            RequestOptions o;
            o.method = method;
            o.path = QStringLiteral("/api/client/data");
            const ApiError e = expectFailure(api->fetch(o));
            EXPECT_EQ(e.type(), ApiErrorType::badResponse) << method.toStdString();
            EXPECT_EQ(e.statusCode(), 200);
            EXPECT_EQ(e.message(), QStringLiteral("Risposta non valida del server."));
        }
        EXPECT_EQ(app.backend().count(), 2);   // a bad answer is not tried again

        // The same replies are fetched again as a download, so the only thing that changes is how
        // the client judges them.
        RequestOptions download;
        download.path = QStringLiteral("/api/owner/fiscal-export");
        download.download = true;
        const ApiResponse r = run(api->fetch(download));
        EXPECT_EQ(r.statusCode, 200);
        // Fatal, because the next line dereferences the file.
        ASSERT_TRUE(r.bodyFile);
        // readAll starts at the current position, so the file has to be handed over positioned at
        // its beginning.
        EXPECT_EQ(r.bodyFile->readAll(), c.reply.body);
    }
}

TEST(ApiClientTest, UnauthorizedEndsTheSession)
{
    struct Case {
        const char* name;
        QByteArray body;
        // The text the client should keep for the user after the logout. Empty means that the
        // session ends without an explanation.
        std::optional<QString> message;
    };
    const QString takenOver = QStringLiteral(
        "Sei stato disconnesso perché il tuo account è stato usato su un altro dispositivo.");
    // All five bodies end the session, but only an object whose detail is exactly
    // session_taken_over yields a message. The array holding the same word must neither match nor
    // upset the handling.
    const QList<Case> cases{
        {"taken over", R"({"detail":"session_taken_over"})", takenOver},
        {"other detail", R"({"detail":"Token scaduto"})", std::nullopt},
        {"no detail", R"({})", std::nullopt},
        {"not a map", R"(["session_taken_over"])", std::nullopt},
        {"null detail", R"({"detail":null})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        app.storeSession("tok", TestApp::storedUser("u1", "giulia", "tok"));
        auto storage = app.container().read(storageServiceProvider);
        // Switched on beforehand so that the check at the end can see the 401 switch it off.
        storage->setBiometricEnabled(true);
        app.backend().on("GET", "/api/me", Reply::jsonText(c.body, 401));
        auto api = app.api();
        int calls = 0;
        api->setOnUnauthorized([&] { ++calls; });
        const ApiError e = expectFailure(api->get("/api/me"));
        EXPECT_EQ(e.statusCode(), 401);
        // The callback has already run, and only once, by the time the error reaches the caller.
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(api->pendingLogoutMessage(), c.message);
        EXPECT_FALSE(run(storage->getToken()).has_value());
        EXPECT_FALSE(run(storage->getUser()).has_value());
        EXPECT_FALSE(storage->isBiometricEnabled());
    }
}

// A 401 is judged against the token its request was sent with. If another token has been stored
// since, the answer says nothing about the current session and must not end it.
TEST(ApiClientTest, LateUnauthorizedOfAReplacedTokenKeepsTheNewSession)
{
    TestApp app;
    auto storage = app.container().read(storageServiceProvider);
    run(storage->saveToken("old"));
    // The 150 ms leave time to swap the token after the request has arrived and before its 401
    // comes back.
    app.backend().on("GET", "/api/slow", Reply::json(QJsonObject{}, 401).withDelay(150));
    auto api = app.api();
    int calls = 0;
    api->setOnUnauthorized([&] { ++calls; });
    bool done = false;
    // The coroutine reads its captures from the lambda object even after it has been suspended.
    // The lambda therefore needs a name and must live until done is true; a temporary called on
    // the spot would leave it with dangling references.
    auto request = [&]() -> QCoro::Task<> {
        try {
            co_await api->get("/api/slow");
        } catch (const ApiError&) {
        }
        done = true;
    };
    auto pending = request();
    // The swap must come after the request has left with the old token. Otherwise it might carry
    // the new one, and its 401 would rightly end the session.
    ASSERT_TRUE(app.backend().waitForRequests(1));
    run(storage->saveToken("new"));   // another user signed in meanwhile
    ASSERT_TRUE(testutil::waitUntil([&] { return done; }));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(run(storage->getToken()), std::optional<QString>("new"));
    // Confirms that the situation was the intended one: the refused request did carry the replaced
    // token.
    EXPECT_EQ(app.backend().requests()[0].header("authorization"), QStringLiteral("Bearer old"));
}

TEST(ApiClientTest, AnswerKeepsTheCacheScopeOfItsSending)
{
    // Keeps the user and gym stamped on the request, which is where an interceptor finds the scope
    // an answer belongs to.
    struct Recorder : ApiInterceptor {
        std::optional<QString> user, gym;
        int calls = 0;
        void onResponse(const RequestOptions& r, const ApiResponse&) override
        {
            user = r.scopeUser;
            gym = r.scopeGym;
            ++calls;
        }
    };
    TestApp app;
    auto recorder = std::make_shared<Recorder>();
    auto api = app.api();
    api->addInterceptor(recorder);
    auto scope = app.container().read(cacheScopeProvider);
    scope->setUser(QStringLiteral("u1"));
    api->setActiveGymId(QStringLiteral("g1"));
    app.backend().on("GET", "/api/client/data", Reply::json(QJsonObject{}).withDelay(100));
    bool done = false;
    // Nothing is caught here: if the request failed, done would stay false and the wait below
    // would report it.
    auto request = [&]() -> QCoro::Task<> {
        co_await api->get("/api/client/data");
        done = true;
    };
    auto pending = request();
    // Only once the request is on its way may user and gym change, so that the answer meets a
    // scope other than the one it was sent under.
    ASSERT_TRUE(app.backend().waitForRequests(1));
    scope->setUser(QStringLiteral("u2"));
    api->setActiveGymId(QStringLiteral("g2"));
    ASSERT_TRUE(testutil::waitUntil([&] { return done; }));
    EXPECT_EQ(recorder->calls, 1);
    // Filing the answer under u2 and g2 would mix the data of one user or gym into the cache of
    // another.
    EXPECT_EQ(recorder->user, std::optional<QString>("u1"));
    EXPECT_EQ(recorder->gym, std::optional<QString>("g1"));
    // The gym was set on the client but is read from the scope here, so the client passes it on.
    // It also shows that the change had really taken effect.
    EXPECT_EQ(scope->gym(), std::optional<QString>("g2"));
}

TEST(ApiClientTest, ErrorLineNeverCarriesTheTokenOrTheBody)
{
    TestApp app;
    run(app.container().read(storageServiceProvider)->saveToken("secret-token-123"));
    // The answer repeats the token in its detail, so copying the error body into the log or the
    // error text would be noticed.
    app.backend().on("POST", "/api/auth/login",
                     Reply::json(QJsonObject{{"detail", "secret-token-123"}}, 400));
    testutil::LogCapture log;
    const ApiError e = expectFailure(app.api()->post("/api/auth/login", OJson::object({{"password", "pw-secret"}})));
    EXPECT_EQ(apiErrorLines(log).size(), 1);
    // Goes through all captured lines and not just the error lines of the client.
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains("secret-token-123")) << line.toStdString();
        EXPECT_FALSE(line.contains("pw-secret")) << line.toStdString();
    }
    EXPECT_FALSE(QString::fromUtf8(e.what()).contains("secret-token-123"));
    EXPECT_TRUE(apiErrorLines(log)[0].endsWith(" POST /api/auth/login status=400 type=badResponse"));
}

TEST(ApiClientTest, APhoneSessionsTokenIsMaskedInItsErrorLineAndText)
{
    TestApp app;
    // Here the secret is a segment of the path itself, so leaving out headers and body is not
    // enough and the path has to be masked wherever it is printed.
    const QString path = ApiConfig::staffSigningSessionStatus(QStringLiteral("tok-9f8e7d"));
    app.backend().on("GET", path, Reply::json(QJsonObject{}, 500));
    testutil::LogCapture log;
    const ApiError e = expectFailure(app.api()->get(path));
    // Fatal, because the first line is read by index further down.
    ASSERT_FALSE(apiErrorLines(log).isEmpty());
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains("tok-9f8e7d")) << line.toStdString();
    EXPECT_TRUE(
        apiErrorLines(log)[0].contains(" GET /api/staff/signing-session/***/status status=500"));
    EXPECT_FALSE(QString::fromUtf8(e.what()).contains("tok-9f8e7d"));
    EXPECT_EQ(e.path(), path); // the caller still has the real path

    // Only the segment after the session path is masked. The query behind it stays readable.
    EXPECT_EQ(loggablePath("/api/staff/photo-snap-session/abc?x=1"),
              "/api/staff/photo-snap-session/***?x=1");
    // With no segment after the name there is nothing to hide, and a path outside the session
    // routes, like the members one below, keeps its id.
    EXPECT_EQ(loggablePath("/api/staff/photo-snap-session"), "/api/staff/photo-snap-session");
    EXPECT_EQ(loggablePath("/api/staff/members/7"), "/api/staff/members/7");
}

// Differs from the replaced token in that no token is stored at all when the 401 arrives. That too
// has to count as an answer to a session that is already over.
TEST(ApiClientTest, LateUnauthorizedAfterSignOutChangesNothing)
{
    TestApp app;
    auto storage = app.container().read(storageServiceProvider);
    run(storage->saveToken("old"));
    app.backend().on("GET", "/api/slow", Reply::json(QJsonObject{}, 401).withDelay(150));
    auto api = app.api();
    int calls = 0;
    api->setOnUnauthorized([&] { ++calls; });
    bool done = false;
    auto request = [&]() -> QCoro::Task<> {
        try {
            co_await api->get("/api/slow");
        } catch (const ApiError&) {
        }
        done = true;
    };
    auto pending = request();
    // Makes sure the request went out with the old token before the storage is cleared.
    ASSERT_TRUE(app.backend().waitForRequests(1));
    run(storage->clearAll());   // signed out meanwhile; a sign-in may be on its way
    // Set after the sign-out, so finding it still on at the end proves that the late 401 did not
    // clear the storage a second time.
    storage->setBiometricEnabled(true);
    ASSERT_TRUE(testutil::waitUntil([&] { return done; }));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(storage->isBiometricEnabled());
}

// Once the session has ended, a read that needs one fails without leaving; the public paths
// still go, a write still reaches the backend (whose 401 the offline queue relies on), and the
// next session's reads go again.
TEST(ApiClientTest, AfterTheSessionEndsOnlyPublicReadsLeaveWithoutAToken)
{
    struct Case {
        const char* method;
        const char* path;
        // Whether the request should reach the backend. If not, it has to fail inside the client.
        bool sent;
    };
    const Case cases[] = {
        {"GET", "/api/client/data", false},
        {"GET", "/api/notifications/unread-count", false},
        {"GET", "/api/staff/checkins/today?limit=5", false},
        {"POST", "/api/messages/send", true},
        {"POST", "/api/auth/login", true},
        {"POST", "/api/auth/register", true},
        {"POST", "/api/auth/forgot-password", true},
        {"GET", "/api/community/posts/42", true},
    };
    TestApp app;
    app.backend().on("*", "*", Reply::json(QJsonObject{}));
    auto api = app.api();
    // This mark is what holds reads back, not the missing token: no token is stored here at any
    // point, and a client without the mark sends its reads regardless, as
    // NoTokenAndNoGymSendNeitherHeader shows.
    api->markSessionEnded();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        app.backend().clearRequests();
        RequestOptions o;
        o.method = QString::fromLatin1(c.method);
        o.path = QString::fromLatin1(c.path);
        if (c.sent) {
            EXPECT_NO_THROW(run(api->fetch(o)));
            EXPECT_EQ(app.backend().count(), 1);
        } else {
            const ApiError e = expectFailure(api->fetch(o));
            // The type is cancel, with no response, so callers can tell a read that was held back
            // from a connection failure or a refusal by the server.
            EXPECT_EQ(e.type(), ApiErrorType::cancel);
            EXPECT_EQ(e.response(), std::nullopt);
            // The error alone would not prove it: the count shows that nothing left the client.
            EXPECT_EQ(app.backend().count(), 0);
        }
    }
    // A sign-in exchange asks without the stored token on purpose.
    RequestOptions exchange;
    exchange.method = QStringLiteral("POST");
    exchange.path = QStringLiteral("/api/auth/exchange-one-time-token");
    exchange.anonymous = true;
    app.backend().clearRequests();
    EXPECT_NO_THROW(run(api->fetch(exchange)));
    EXPECT_EQ(app.backend().count(), 1);
    // The next session reads again.
    api->markSessionStarted();
    // Still without a stored token, so it is markSessionStarted alone that lets the read through
    // again.
    app.backend().clearRequests();
    EXPECT_NO_THROW(run(api->get(QStringLiteral("/api/client/data"))));
    EXPECT_EQ(app.backend().count(), 1);
}
