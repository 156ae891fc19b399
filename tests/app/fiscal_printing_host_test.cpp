#include "app/fiscal_printing_host.h"
#include "app/gym_app.h"
#include "app/main_window.h"
#include "core/platform/app_navigator.h"
#include "core/state/core_providers.h"
#include "features/payments/fiscal/fiscal_auto_print_service.h"
#include "features/payments/fiscal/fiscal_print_registry.h"
#include "features/payments/fiscal/fiscal_providers.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/gym_provider.h"
#include "features/session/providers/session_providers.h"
#include "support/fake_rt_printer.h"
#include "support/log_capture.h"
#include "support/standin_backend.h"
#include "support/standin_realtime.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QJsonArray>
#include <QPointer>
#include <QUrlQuery>

#include <gtest/gtest.h>

using fakert::FakeRtPrinter;
using fakert::PrinterReply;
using standin::RecordedRequest;
using standin::Reply;
using testutil::run;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// The old channel's leave goes on the socket, the new service's read over HTTP: the two servers
// may see them in either order though the client sent the leave first. A read seen just before
// a leave is put after it.
QStringList hostLogLeaveFirst(QStringList log)
{
    // Stopping at i + 1 < size keeps the look-ahead in range and lets an empty or one-entry log
    // through untouched. For example "join", "GET Bearer tok-B", "leave" becomes "join", "leave",
    // "GET Bearer tok-B". Entries are moved but not added or dropped, so a missing or doubled one
    // still fails the comparison.
    for (qsizetype i = 0; i + 1 < log.size(); ++i)
        if (log[i].startsWith(QLatin1String("GET ")) && log[i + 1] == QLatin1String("leave"))
            log.swapItemsAt(i, i + 1);
    return log;
}

// The rig compares topics with this name in full, so joins and leaves of other channels stay out
// of the log.
const char* const kHostChannel = "realtime:fiscal-auto-print";

// The sign-ins the stand-in knows: user name → id, role, gyms.
QJsonObject hostAccountAnswer(const QString& username)
{
    // The id also makes the token: "anna" has id "A", signs in with "tok-A", and her configuration
    // read is logged as "GET Bearer tok-A". That is how the log tells sessions apart.
    struct Account {
        const char* name;
        const char* id;
        const char* role;
        // The first gym is the one the tests expect to be active right after sign-in.
        QStringList gyms;
    };
    // Anna needs two gyms for the test that moves between them. Bruno's g7 is shared with nobody,
    // so after a switch to him a change in g1 must find no listener.
    static const QList<Account> accounts{
        {"anna", "A", "owner", {"g1", "g2"}},   {"bruno", "B", "owner", {"g7"}},
        {"sara", "S", "staff", {"g1"}},         {"carlo", "C", "client", {"g1"}},
        {"tommaso", "T", "trainer", {"g1"}},    {"nina", "N", "nutritionist", {"g1"}},
    };
    for (const Account& a : accounts) {
        if (username != QLatin1String(a.name))
            continue;
        QJsonObject answer = TestApp::loginAnswer(a.id, a.name, QStringLiteral("tok-") + a.id, a.role);
        QJsonArray gyms;
        for (const QString& g : a.gyms)
            gyms.append(QJsonObject{{"id", g}, {"name", "Palestra " + g}});
        // Set last, so this list is the one the client receives whatever the helper put under the
        // key.
        answer["gyms"] = gyms;
        return answer;
    }
    // An empty object stands for an unknown user name; the login route turns it into a 401.
    return {};
}

// The gym must match the filter of a joined channel for the change to be delivered. The
// pending_local status marks a receipt still to be printed, which the tests expect to happen on an
// insert as well as on an update.
QJsonObject hostPendingRow(const QString& id, const QString& gym)
{
    return QJsonObject{{"id", id}, {"gym_id", gym}, {"fiscal_status", "pending_local"},
                       {"amount", 45}, {"payment_method", "cash"}, {"description", "Mensile"}};
}

// The stand-in backend with its realtime endpoint, a simulated Custom printer that the
// configuration names, and one ordered log of the fiscal GETs, joins and leaves.
struct HostRig {
    TestApp app;
    standin::StandinRealtime realtime;
    FakeRtPrinter printer;
    // Shared with the container, so a test can still shorten the driver's time limits through this
    // pointer before it first asks for the host.
    std::shared_ptr<RtDriverOptions> driver = std::make_shared<RtDriverOptions>();
    // Holds three kinds of entry: "GET " with the authorization header, "join " with the gym
    // filter, and a bare "leave".
    QStringList log;
    // Raised before use, so the first receipt is number 1.
    int printed = 0;

    // The order matters: both servers must be up before the container is pointed at them, and the
    // routes and overrides must be in place before a test asks for the host.
    HostRig()
    {
        EXPECT_TRUE(realtime.start());
        EXPECT_TRUE(printer.listen());
        standin::initRealtime(app.container(), realtime);
        // The port is read after listen(), and reaches the driver through its options because the
        // configuration answer below gives an address without a port.
        driver->port = printer.port();
        app.container().overrideWith(rtDriverOptionsProvider, driver);
        // The body is form-encoded, so it is parsed like a URL query. The password is not looked
        // at.
        app.backend().on("POST", "/api/auth/login", [](const RecordedRequest& req) {
            const QString user = QUrlQuery(QString::fromUtf8(req.body)).queryItemValue("username");
            const QJsonObject answer = hostAccountAnswer(user);
            return answer.isEmpty() ? Reply::json(QJsonObject{{"detail", "no"}}, 401) : Reply::json(answer);
        });
        app.backend().on("POST", "/api/auth/logout", Reply::json(QJsonObject{}));
        // Names the local machine as the printer, which together with the port above leads the
        // real driver to the simulated one.
        app.backend().on("GET", "/api/owner/fiscal-provider",
                         Reply::json(QJsonObject{{"fiscal_provider", "local_app"},
                                                 {"fiscal_provider_config_masked",
                                                  QJsonObject{{"printer_ip", "127.0.0.1"},
                                                              {"printer_model", "custom_q3x"}}}}));
        // Answers for any payment id; confirms() then counts the posts for one concrete id.
        app.backend().on("POST", "/api/owner/payments/:id/fiscal-confirm",
                         Reply::json(QJsonObject{{"status", "ok"}}));
        printer.route("POST", "/api/v1/commands", [this](const fakert::PrinterRequest&) {
            return PrinterReply::text(200, fakert::customSuccess(++printed, 3));
        });
        // The authorization header is kept because two reads of the same address by different
        // users would otherwise look alike in the log.
        QObject::connect(&app.backend(), &standin::StandInBackend::requestReceived, &realtime,
                         [this](const RecordedRequest& r) {
                             if (r.path == QLatin1String("/api/owner/fiscal-provider"))
                                 log << "GET " + r.header("authorization");
                         });
        // The filter of the first subscribed change, such as "gym_id=eq.g1", shows which gym the
        // channel listens to.
        QObject::connect(&realtime, &standin::StandinRealtime::joined, &realtime,
                         [this](const standin::RealtimeJoin& j) {
                             if (j.topic == QLatin1String(kHostChannel))
                                 log << "join " + j.postgresChanges[0]["filter"].toString();
                         });
        QObject::connect(&realtime, &standin::StandinRealtime::left, &realtime, [this](const QString& t) {
            if (t == QLatin1String(kHostChannel))
                log << "leave";
        });
        // The start-up restore of a stored session must be over before a test signs in, or its
        // result could arrive on top of the new session.
        EXPECT_TRUE(waitUntil([this] { return auth()->restoreFinished(); }));
    }

    std::shared_ptr<AuthNotifier> auth() { return app.container().read(authProvider); }
    // Tests call this once before signing in, so that the host is there to see the session change.
    FiscalPrintingHost& host() { return *app.container().read(fiscalPrintingHostProvider); }
    void signIn(const QString& user) { run(auth()->login(user, QStringLiteral("pw"))); }
    void signOut() { run(auth()->logout()); }
    qsizetype configReads() { return app.backend().requestsTo("GET", "/api/owner/fiscal-provider").size(); }
    qsizetype confirms(const QString& id)
    {
        return app.backend().requestsTo("POST", "/api/owner/payments/" + id + "/fiscal-confirm").size();
    }
};

} // namespace

// Follows one owner's session from start to stop. Comparing the whole log, and not just looking
// for entries, also catches a second read or a second join.
TEST(FiscalPrintingHost, AnOwnersSignInStartsOneServiceAndSignOutStopsIt)
{
    HostRig rig;
    rig.host();
    rig.signIn("anna");
    // The join comes after the configuration read, so once it is logged the service is ready to
    // receive changes.
    ASSERT_TRUE(waitUntil([&] { return rig.log.contains("join gym_id=eq.g1"); }));
    ASSERT_NE(rig.host().service(), nullptr);
    EXPECT_TRUE(rig.host().service()->isListening());
    EXPECT_EQ(rig.log, QStringList({"GET Bearer tok-A", "join gym_id=eq.g1"}));
    EXPECT_EQ(rig.host().scope(), (FiscalPrintingHost::Scope{"A", "g1"}));

    // emitChange returns the number of channels reached. Asserting at least one separates a change
    // that was not delivered from a print that failed.
    ASSERT_GE(rig.realtime.emitChange("public", "payments", "INSERT", hostPendingRow("p1", "g1")), 1);
    // The confirmation is waited for first, so the printer's request count below is taken after
    // the print.
    ASSERT_TRUE(waitUntil([&] { return rig.confirms("p1") == 1; }));
    EXPECT_EQ(rig.printer.requests().size(), 1);

    rig.signOut();
    // The service is gone as soon as the sign-out has finished, while its leave still has to
    // travel over the socket and is waited for.
    EXPECT_EQ(rig.host().service(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return rig.log.contains("leave"); }));
    // Nobody listens any more: the change reaches no channel and nothing prints.
    EXPECT_EQ(rig.realtime.emitChange("public", "payments", "INSERT", hostPendingRow("p2", "g1")), 0);
    EXPECT_EQ(rig.printer.requests().size(), 1);
    EXPECT_EQ(rig.configReads(), 1);
    EXPECT_EQ(rig.log, QStringList({"GET Bearer tok-A", "join gym_id=eq.g1", "leave"}));
}

// Sets the one role besides owner that gets a service against three that get none. A new rig for
// each case keeps one user's log and request counts out of the next.
TEST(FiscalPrintingHost, StaffGetsOneServiceOtherRolesNone)
{
    struct Case {
        const char* user;
        std::optional<FiscalPrintingHost::Scope> scope;
    };
    const std::vector<Case> cases{
        {"sara", FiscalPrintingHost::Scope{"S", "g1"}},
        {"carlo", std::nullopt},
        {"tommaso", std::nullopt},
        {"nina", std::nullopt},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.user);
        HostRig rig;
        rig.host();
        rig.signIn(tc.user);
        ASSERT_TRUE(rig.auth()->state().isAuthenticated());
        EXPECT_EQ(rig.host().scope(), tc.scope);
        if (tc.scope) {
            // Two entries are the complete start, one read and one join. The expected token can be
            // written out because sara is the only case with a scope.
            ASSERT_TRUE(waitUntil([&] { return rig.log.size() == 2; }));
            EXPECT_EQ(rig.log, QStringList({"GET Bearer tok-S", "join gym_id=eq.g1"}));
            // An update this time, where the owner's test used an insert: both kinds of change
            // must print.
            ASSERT_GE(rig.realtime.emitChange("public", "payments", "UPDATE", hostPendingRow("p1", "g1")), 1);
            ASSERT_TRUE(waitUntil([&] { return rig.confirms("p1") == 1; }));
        } else {
            EXPECT_EQ(rig.host().service(), nullptr);
            // A staff member's service has read and joined within some 15 ms: seven times that
            // without a word is long enough to tell.
            waitUntil([&] { return !rig.log.isEmpty(); }, 100);
            // The wait above ends early if something is logged and its result is ignored, since
            // running out of time is the good outcome here. The log's content is printed on
            // failure.
            EXPECT_TRUE(rig.log.isEmpty()) << rig.log.join(", ").toStdString();
            EXPECT_EQ(rig.configReads(), 0);
        }
    }
}

// Replaces one session by another without a sign-out, then with one, and checks that the old
// channel is left before the new service reads its configuration.
TEST(FiscalPrintingHost, ASwitchOfUserStopsTheOldServiceBeforeTheNewOneStarts)
{
    HostRig rig;
    rig.host();
    rig.signIn("anna");
    ASSERT_TRUE(waitUntil([&] { return rig.log.contains("join gym_id=eq.g1"); }));
    // Watched, not compared by address: the new service may take the freed one's.
    QPointer<FiscalAutoPrintService> first = rig.host().service();
    ASSERT_FALSE(first.isNull());
    // A second sign-in without signing out, as a one-time link does.
    rig.signIn("bruno");
    ASSERT_TRUE(waitUntil([&] { return rig.log.contains("join gym_id=eq.g7"); }));
    // Five entries: two for anna, her leave, two for bruno. The helper evens out a leave that was
    // seen late on the socket.
    EXPECT_EQ(hostLogLeaveFirst(rig.log),
              QStringList({"GET Bearer tok-A", "join gym_id=eq.g1", "leave", "GET Bearer tok-B",
                           "join gym_id=eq.g7"}));
    // The QPointer turns null when the object is destroyed, so this proves the old service is gone
    // and not merely replaced.
    EXPECT_TRUE(first.isNull());
    EXPECT_NE(rig.host().service(), nullptr);
    EXPECT_EQ(rig.host().scope(), (FiscalPrintingHost::Scope{"B", "g7"}));
    // Only the new gym's channel is joined: the old gym's change reaches nobody.
    EXPECT_EQ(rig.realtime.emitChange("public", "payments", "INSERT", hostPendingRow("p1", "g1")), 0);

    // Out and in again through the sign-in page: the same order.
    rig.signOut();
    rig.signIn("sara");
    // Waits for a count because "leave" is already in the log from the first switch: five entries
    // so far plus leave, read and join make eight.
    ASSERT_TRUE(waitUntil([&] { return rig.log.size() == 8; }));
    EXPECT_EQ(hostLogLeaveFirst(rig.log).mid(5),
              QStringList({"leave", "GET Bearer tok-S", "join gym_id=eq.g1"}));
}

// The user stays the same and only the gym changes, so both reads carry tok-A and the filter of
// the join is what tells them apart.
TEST(FiscalPrintingHost, TheOwnersOtherGymMovesTheChannel)
{
    HostRig rig;
    rig.host();
    rig.signIn("anna");
    ASSERT_TRUE(waitUntil([&] { return rig.log.contains("join gym_id=eq.g1"); }));
    // The active gym the owner's screens settle on first is the same gym: nothing moves.
    EXPECT_EQ(ensureActiveGym(rig.app.container()), QStringLiteral("g1"));
    rig.app.container().set(activeGymIdProvider, std::optional<QString>(QStringLiteral("g2")));
    ASSERT_TRUE(waitUntil([&] { return rig.log.contains("join gym_id=eq.g2"); }));
    EXPECT_EQ(hostLogLeaveFirst(rig.log),
              QStringList({"GET Bearer tok-A", "join gym_id=eq.g1", "leave", "GET Bearer tok-A",
                           "join gym_id=eq.g2"}));
    ASSERT_GE(rig.realtime.emitChange("public", "payments", "INSERT", hostPendingRow("p5", "g2")), 1);
    ASSERT_TRUE(waitUntil([&] { return rig.confirms("p5") == 1; }));
    // Each gym keeps its own record of what it printed.
    auto registries = rig.app.container().read(fiscalPrintRegistriesProvider);
    // Waited for, since the backend can see the confirmation before the client has noted it in its
    // own record.
    EXPECT_TRUE(waitUntil([&] { return registries->forGym("g2")->isConfirmed("p5"); }));
    EXPECT_FALSE(registries->forGym("g1")->isConfirmed("p5"));
}

// Three prints with three outcomes: refused, successful, and unanswered while the user signs out.
// Only the first may show a message.
TEST(FiscalPrintingHost, AFailedPrintShowsAnErrorSnackOnlyToItsOwnSession)
{
    HostRig rig;
    struct Snack {
        QString text;
        bool isError;
        int ms;
    };
    QList<Snack> snacks;
    auto nav = rig.app.container().read(appNavigatorProvider);
    AppNavigator::Handlers handlers;
    // Stands in for the window's message display and refers to this test's locals, which is why
    // the handlers are uninstalled at the end.
    handlers.snack = [&](const QString& text, bool isError, int ms) { snacks.append({text, isError, ms}); };
    nav->install(handlers);
    int calls = 0;
    // Takes over from the rig's route, which answers with success each time. The third call gets
    // no reply at all, so that print ends by the driver's time limit.
    rig.printer.route("POST", "/api/v1/commands", [&](const fakert::PrinterRequest&) {
        ++calls;
        if (calls == 1)
            return PrinterReply::text(200, "{\"ok\":false}");
        if (calls == 2)
            return PrinterReply::text(200, fakert::customSuccess(9, 3));
        return PrinterReply::silence();
    });
    // Keeps the silent third print short, and is set before the host is first asked for.
    rig.driver->bounds.response = std::chrono::milliseconds(400);
    rig.host();
    rig.signIn("anna");
    ASSERT_TRUE(waitUntil([&] { return rig.log.contains("join gym_id=eq.g1"); }));

    rig.realtime.emitChange("public", "payments", "INSERT", hostPendingRow("p1", "g1"));
    ASSERT_TRUE(waitUntil([&] { return snacks.size() == 1; }));
    // The refusal carries no reason, so the message ends in "sconosciuto".
    EXPECT_EQ(snacks[0].text, "Stampa scontrino fallita: Errore stampante Custom: sconosciuto");
    EXPECT_TRUE(snacks[0].isError);
    EXPECT_GE(snacks[0].ms, 2000);

    // Printed on the row's next change; a success shows nothing.
    testutil::LogCapture logs;
    // The same payment again: a failed print must not count as done, or this update would print
    // nothing.
    rig.realtime.emitChange("public", "payments", "UPDATE", hostPendingRow("p1", "g1"));
    // customSuccess(9, 3) comes out as 0003-0009, the second argument first. The log line is the
    // sign to wait for because a success shows nothing on screen.
    ASSERT_TRUE(waitUntil([&] { return logs.contains("[FiscalAutoPrint] payment=p1 scontrino=0003-0009"); }));
    EXPECT_EQ(snacks.size(), 1);

    // A print under way at sign-out still ends, but the next user is not told of it.
    rig.realtime.emitChange("public", "payments", "INSERT", hostPendingRow("p3", "g1"));
    // The request must have reached the printer before the sign-out, otherwise there would be no
    // print under way to outlive the session.
    ASSERT_TRUE(waitUntil([&] { return calls == 3; }));
    rig.signOut();
    // Waiting for the logged failure makes the next check meaningful: by then the error has been
    // handled and still no message was added.
    ASSERT_TRUE(waitUntil([&] { return logs.contains("[FiscalAutoPrint] payment=p3 failed: "); }));
    EXPECT_EQ(snacks.size(), 1);
    nav->uninstall();
}

// Here the application itself has to bring the host into being, so the test does not call
// rig.host().
TEST(FiscalPrintingHost, TheApplicationRunsItWhateverPageShows)
{
    HostRig rig;
    rig.app.backend().on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{}));
    MainWindow window;
    auto* gym = new GymApp(rig.app.container());
    window.mount(gym);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return gym->router() != nullptr; }));
    // Asked by name through exists(), because reading the provider would itself create the host
    // and prove nothing.
    EXPECT_TRUE(rig.app.container().exists("fiscalPrintingHostProvider"));
    rig.signIn("anna");
    ASSERT_TRUE(waitUntil([&] { return rig.log.contains("join gym_id=eq.g1"); }));
    rig.signOut();
    ASSERT_TRUE(waitUntil([&] { return rig.log.contains("leave"); }));
    // The pages change during the session, yet the configuration was read once: the service does
    // not restart with them.
    EXPECT_EQ(rig.configReads(), 1);
}
