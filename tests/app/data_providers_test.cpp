/*
 * Tests the data providers against a fake backend: which path and query a read asks for, what
 * value it yields, when it goes stale, and what sign-in, sign-out and manual refresh do to it. The
 * table built by readRows() is the shared ground: one test runs each row through load, failure and
 * foreground return, while two others hold the invalidation and refresh lists against the same
 * rows. Tests build their own TestApp, so requests, cached answers and sessions do not leak
 * between cases. Answers are registered on the backend before the read that needs them, and tests
 * that involve a session wait for the restore to finish before they look at state.
 */
#include "features/push/pending_intents.h"
#include "features/community/community_provider.h"
#include "features/session/providers/gym_provider.h"
#include "features/session/providers/shared_state_providers.h"
#include "workspaces/client/client_provider.h"
#include "workspaces/front_desk/staff_provider.h"
#include "workspaces/nutritionist/nutritionist_provider.h"
#include "workspaces/owner/owner_provider.h"
#include "workspaces/trainer/trainer_provider.h"

#include "core/net/api_client.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/clock.h"
#include "core/net/cache_scope.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/state/swr.h"
#include "core/store/persistent_cache.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <gtest/gtest.h>

using namespace standin;
using testutil::run;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// These overloads bring the value types to one comparable form, and overload resolution on T picks
// one in readAsJson. A provider with a new value type needs its own overload before it can have a
// row. The profile overloads keep just the name, and a client without one becomes an empty string.
QJsonValue asJson(const QJsonObject& v) { return v; }
QJsonValue asJson(const QJsonArray& v) { return v; }
QJsonValue asJson(qint64 v) { return double(v); }
QJsonValue asJson(const ClientProfile& v) { return QJsonObject{{"name", v.name.value_or("")}}; }
QJsonValue asJson(const TrainerProfile& v) { return QJsonObject{{"name", v.name}}; }

using Reader = std::function<QCoro::Task<QJsonValue>(ProviderContainer&)>;
using Watcher = std::function<void(ProviderContainer&, QObject*)>;

// The provider is taken by value because a coroutine copies such parameters into its frame, so it
// is still there after the suspension. The container is a reference and must outlive the task.
template <typename T> QCoro::Task<QJsonValue> readAsJson(ProviderContainer& c, AsyncProvider<T> p)
{
    const T value = co_await c.future(p);
    co_return asJson(value);
}

// The lambda captures a copy of the provider, since a family member such as the diet log of one
// date is a temporary that is gone once the row is built. Erasing T here lets rows of different
// value types share one vector.
template <typename T> Reader reader(const AsyncProvider<T>& p)
{
    return [p](ProviderContainer& c) { return readAsJson<T>(c, p); };
}

// The callback is empty because only the watching matters: it makes the provider count as shown,
// which decides whether a stale value is reloaded or dropped on return to the foreground.
template <typename T> Watcher watcher(const AsyncProvider<T>& p)
{
    return [p](ProviderContainer& c, QObject* screen) {
        c.watch<T>(p, screen, [](const AsyncValue<T>&) {});
    };
}

struct ReadRow {
    QString name;       // the provider (entry) name
    QString path;       // what the backend is asked
    QString query;      // the raw query it receives
    qint64 staleMs;
    bool stored;        // a failed load falls back to the stored copy
    QJsonValue body;    // the backend's answer
    QJsonValue value;   // the provider's value, as JSON
    Reader read;
    Watcher watch;
};

const QJsonObject kMap{{"k", "v"}};
const QJsonArray kMaps{QJsonObject{{"id", 1}}, QJsonObject{{"id", 2}}};

// Leave value out when the provider hands the answer on unchanged; it then falls back to body.
// Give it when the provider unwraps or converts, as for the gym invites, where the body is an
// object holding "invites" and the value is the bare list. An empty {} in that place means "same
// as body", not a JSON null.
template <typename T>
ReadRow row(const AsyncProvider<T>& p, const char* path, qint64 staleMs, bool stored,
            QJsonValue body, std::optional<QJsonValue> value = {}, const char* query = "")
{
    return {p.name, QString::fromLatin1(path), QString::fromLatin1(query), staleMs, stored, body,
            value.value_or(body), reader(p), watcher(p)};
}

template <typename T> ReadRow mapRow(const AsyncProvider<T>& p, const char* path, qint64 stale, bool stored)
{
    return row(p, path, stale, stored, kMap);
}

template <typename T> ReadRow listRow(const AsyncProvider<T>& p, const char* path, qint64 stale, bool stored)
{
    return row(p, path, stale, stored, kMaps);
}

// Add a row here for each new read: the sign-in test compares the family names of these rows with
// the invalidation list and fails when either side has a name the other lacks. The table is
// rebuilt on each call, so a test that keeps rows must copy them.
std::vector<ReadRow> readRows()
{
    // Holds just a name because that is what asJson keeps of a profile; an additional field in the
    // body would make the expected value differ from the one read.
    const QJsonObject named{{"name", "Giulia"}};
    // The counter reads turn an object into a number: this one is expected to give 3, while the
    // messages row answers with an empty object and expects 0, so a missing count reads as zero.
    const QJsonObject unread{{"unread_count", 3}};
    // Most rows pass the body through. The exceptions show what a provider does itself: the course
    // exercises row answers with a "Course" and a "Gym" entry and expects only the first, and the
    // rows with a last argument pin the query string, such as "period=month" for the weight
    // history.
    return {
        // client
        row(clientDataProvider, "/api/client/data", 30000, true, named, named),
        mapRow(clientWorkoutsProvider, "/api/client/workouts", 30000, true),
        row(appointmentsProvider, "/api/client/appointments", 30000, true, kMaps, {},
            "include_past=false"),
        mapRow(leaderboardProvider, "/api/leaderboard/data", 30000, true),
        listRow(conversationsProvider, "/api/messages/conversations", 30000, true),
        listRow(notificationsProvider, "/api/notifications", 30000, true),
        mapRow(physiquePhotosProvider, "/api/physique/photos", 300000, true),
        listRow(gymMembersProvider, "/api/client/gym-members", 300000, true),
        listRow(friendsProvider, "/api/friends", 300000, true),
        row(incomingGymInvitesProvider, "/api/client/gym-invites", 60000, false,
            QJsonObject{{"invites", kMaps}}, kMaps),
        mapRow(weeklyMealPlanProvider, "/api/client/weekly-meal-plan", 300000, false),
        mapRow(dietLogForDateProvider(QStringLiteral("2026-03-07")),
               "/api/client/diet-log/2026-03-07", 30000, false),
        row(weightHistoryProvider(QStringLiteral("month")), "/api/client/weight-history", 300000,
            false, kMap, {}, "period=month"),
        row(unreadNotificationsProvider, "/api/notifications/unread-count", 15000, false, unread, 3),
        row(unreadMessagesProvider, "/api/messages/unread-count", 15000, false, QJsonObject{}, 0),
        // trainer
        row(trainerDataProvider, "/api/trainer/data", 30000, true, named, named),
        mapRow(trainerWeeklyOverviewProvider, "/api/trainer/weekly-overview", 30000, true),
        listRow(trainerWorkoutsProvider, "/api/trainer/workouts", 30000, true),
        listRow(trainerSplitsProvider, "/api/trainer/splits", 30000, true),
        listRow(trainerExercisesProvider, "/api/trainer/exercises", 30000, true),
        listRow(trainerCoursesProvider, "/api/trainer/courses", 30000, true),
        listRow(trainerPendingAppointmentsProvider, "/api/trainer/appointments/pending", 30000, true),
        row(courseExercisesProvider, "/api/exercises", 30000, false,
            QJsonArray{QJsonObject{{"id", 1}, {"type", "Course"}}, QJsonObject{{"id", 2}, {"type", "Gym"}}},
            QJsonArray{QJsonObject{{"id", 1}, {"type", "Course"}}}),
        // staff
        listRow(staffMembersProvider, "/api/staff/members", 30000, true),
        mapRow(staffCheckinsProvider, "/api/staff/checkins/today", 30000, true),
        listRow(staffAppointmentsProvider, "/api/staff/appointments/today", 30000, true),
        listRow(staffTrainersProvider, "/api/staff/trainers", 300000, true),
        listRow(staffSubscriptionPlansProvider, "/api/staff/subscription-plans", 300000, false),
        mapRow(staffGymInfoProvider, "/api/staff/gym-info", 300000, false),
        listRow(staffPendingTransfersProvider, "/api/staff/pending-transfers", 30000, false),
        row(staffOutgoingInvitesProvider, "/api/staff/gym-invites", 30000, false,
            QJsonObject{{"invites", kMaps}}, kMaps, "status=pending"),
        mapRow(staffSubscriptionBucketsProvider, "/api/staff/subscription-buckets", 30000, false),
        mapRow(staffMembersTesseramentoProvider, "/api/staff/members/tesseramento", 30000, false),
        listRow(staffMembersDocumentsProvider, "/api/staff/members/documents", 30000, false),
        // nutritionist
        mapRow(nutritionistDataProvider, "/api/nutritionist/data", 30000, true),
        listRow(nutritionistAppointmentsProvider, "/api/nutritionist/appointments", 30000, true),
        listRow(nutritionistNotesProvider, "/api/trainer/notes", 30000, false),
        mapRow(nutritionistSessionRateProvider, "/api/nutritionist/session-rate", 300000, false),
        listRow(nutritionistAvailabilityProvider, "/api/nutritionist/availability", 300000, false),
        // owner
        mapRow(ownerDashboardBundleProvider, "/api/owner/dashboard-bundle", 30000, true),
        mapRow(ownerCrmBundleProvider, "/api/owner/crm/bundle", 30000, true),
        mapRow(ownerFacilitiesBundleProvider, "/api/owner/facilities-bundle", 30000, true),
        mapRow(ownerSettingsBundleProvider, "/api/owner/settings-bundle", 30000, true),
    };
}

// The entry name of a family member stands for the whole family in the sign-in list.
QString familyOf(const QString& name)
{
    // Cuts at the first parenthesis, so "x(2026-03-07)" becomes "x". A name without one gives -1
    // and is returned whole.
    const int paren = name.indexOf(QLatin1Char('('));
    return paren < 0 ? name : name.left(paren);
}

// Goes through inactive first so that resumed arrives as a change of state, which is what a real
// return to the foreground looks like.
void resume(ProviderContainer& c)
{
    auto lifecycle = c.read(appLifecycleProvider);
    lifecycle->setState(AppLifecycle::State::inactive);
    lifecycle->setState(AppLifecycle::State::resumed);
}

} // namespace

TEST(DataProviders, EachReadHasItsPathValueStoredCopyAndStaleness)
{
    // A new app per row keeps the request count at exactly one and stops one row's stored copy
    // from answering for another.
    for (const ReadRow& r : readRows()) {
        SCOPED_TRACE(r.name.toStdString());
        TestApp app;
        // The clock is replaced before anything is read, so build times and staleness follow the
        // manual clock and the test can stop one millisecond short of a limit.
        auto clock = std::make_shared<ManualClock>();
        app.container().overrideWith<Clock>(clockProvider, clock);
        ProviderContainer& c = app.container();
        // Someone signed in: answers are kept for a user only.
        c.read(cacheScopeProvider)->setUser(QStringLiteral("u1"));
        app.backend().on("GET", r.path, Reply::json(r.body));

        EXPECT_EQ(run(r.read(c)), r.value);
        // Requests are looked up by path alone and the query is compared separately, so a row with
        // an empty query also proves that the provider sends none.
        const auto sent = app.backend().requestsTo("GET", r.path);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent.first().query, r.query);

        // A failed load shows the stored copy where the path has one, else the error.
        run(c.read(persistentCacheProvider)->flush());
        // The same route now fails, and the invalidation by name forces the next read to ask again
        // instead of returning the value already held.
        app.backend().on("GET", r.path, Reply::json(QJsonObject{{"detail", "down"}}, 500));
        c.invalidate(r.name);
        // Both ways out check the stored flag, so a row marked wrongly fails either way: a value
        // returned for a row without a copy fails the first check, and an error for a row that
        // should have one fails the second.
        try {
            EXPECT_EQ(run(r.read(c)), r.value);
            EXPECT_TRUE(r.stored);
        } catch (const ApiError& e) {
            EXPECT_FALSE(r.stored);
            EXPECT_EQ(e.statusCode(), 500);
        }

        // Staleness: a return to the foreground just before it keeps the value, at it reloads
        // (a read nobody shows is dropped instead, and loaded again when next read).
        QObject screen;
        // From here on the provider is shown by the screen object. The backend still answers 500,
        // so what follows measures when the read is rebuilt, not whether it succeeds.
        r.watch(c, &screen);
        auto registry = c.read(swrRegistryProvider);
        const auto builtAt = registry->builtAt(r.name);
        // Without this check the comparison below could pass with two empty optionals, for
        // instance if the registry did not know the name.
        ASSERT_TRUE(builtAt.has_value());
        // For a row of 30000 ms the first return comes at 29999 ms and must leave the build time
        // alone; one more millisecond reaches 30000, and the build time must then equal the
        // clock's current time.
        clock->advanceMs(r.staleMs - 1);
        resume(c);
        EXPECT_EQ(registry->builtAt(r.name), builtAt);
        clock->advanceMs(1);
        resume(c);
        EXPECT_EQ(registry->builtAt(r.name), std::optional<QDateTime>(clock->nowUtc()));
    }
}

TEST(DataProviders, SignInAndRefreshListsNameRealProviders)
{
    // A set of family names, so several members of one family would count once, and an argument
    // such as a date does not have to appear in the invalidation list.
    QSet<QString> reads;
    for (const ReadRow& r : readRows())
        reads.insert(familyOf(r.name));
    const QStringList signIn = AuthNotifier::providersToInvalidate();
    const QSet<QString> invalidated(signIn.cbegin(), signIn.cend());
    // Every read, counter and family is reset at a change of user, and nothing else is named.
    QSet<QString> others{QStringLiteral("communityFeedProvider"),
                         QStringLiteral("pinnedShowcaseProvider")};
    for (const QString& intent : pendingIntentNames())
        others.insert(intent);
    // Checked on its own because the subtraction in the next step silently ignores names that are
    // absent; a missing pending intent would otherwise go unnoticed.
    EXPECT_TRUE(invalidated.contains(others));
    // Equality works in both directions: a read left out of the sign-in list fails, and so does a
    // listed name that belongs to no row.
    EXPECT_EQ(invalidated - others, reads);
    TestApp app;
    ProviderContainer& c = app.container();
    for (const char* role : {"owner", "trainer", "staff", "nutritionist", "client"}) {
        SCOPED_TRACE(role);
        const QStringList names = refreshProvidersFor(c, parseRole(QString::fromLatin1(role)));
        EXPECT_FALSE(names.isEmpty());
        // Refresh names are looked up among the family names, so a role's list must name a family
        // without its argument.
        for (const QString& n : names)
            EXPECT_TRUE(reads.contains(n)) << n.toStdString();
    }
    // With no role known, the refresh list is the client's.
    EXPECT_EQ(refreshProvidersFor(c, std::nullopt), refreshProvidersFor(c, Role::client));
    // The size is pinned, so adding or removing a staff refresh means changing this number too.
    EXPECT_EQ(refreshProvidersFor(c, Role::staff).size(), 7);
}

TEST(DataProviders, ManualRefreshReloadsTheRoleReadsAndRaisesTheTick)
{
    TestApp app;
    ProviderContainer& c = app.container();
    const QString token = QStringLiteral("tok-s");
    // The session is stored before auth is first read, so that the restore finds a staff user; the
    // refresh below takes its list from the current role.
    app.storeSession(token, TestApp::storedUser("S1", "paolo", token, "staff"));
    app.backend().on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{}));
    auto auth = c.read(authProvider);
    ASSERT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));

    // Rows are chosen by the "staff" prefix of the provider name and copied, because the table
    // they come from is gone after the loop.
    std::vector<ReadRow> staff;
    for (const ReadRow& r : readRows())
        if (r.name.startsWith(QLatin1String("staff"))) {
            app.backend().on("GET", r.path, Reply::json(r.body));
            staff.push_back(r);
        }
    QObject screen;   // the desk shows them all
    for (const ReadRow& r : staff)
        run(r.read(c));
    const int tick = c.get(manualRefreshTickProvider);

    // The tick was noted beforehand, so the check is on a rise of exactly one and does not depend
    // on its starting value.
    refreshCurrentRoleData(c);
    EXPECT_EQ(c.get(manualRefreshTickProvider), tick + 1);
    const QStringList refreshed = refreshProvidersFor(c, Role::staff);
    for (const ReadRow& r : staff) {
        SCOPED_TRACE(r.name.toStdString());
        run(r.read(c));
        // Each row was loaded once before the refresh. Reading it again gives two requests if the
        // refresh list names it, and still one if it does not, so both a missed reload and a
        // needless one fail.
        EXPECT_EQ(app.backend().requestsTo("GET", r.path).size(), refreshed.contains(r.name) ? 2 : 1);
    }
}

TEST(DataProviders, AChangeOfUserShowsTheNewUsersData)
{
    TestApp app;
    ProviderContainer& c = app.container();
    app.backend().on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{}));
    // Every read answers with the caller's token, so whose data is shown can be told apart.
    auto byToken = [](const RecordedRequest& req) {
        return Reply::json(QJsonObject{{"who", req.header("authorization")}});
    };
    for (const char* path : {"/api/client/weekly-meal-plan", "/api/client/diet-log/2026-03-07",
                             "/api/client/weight-history"})
        app.backend().on("GET", QString::fromLatin1(path), byToken);
    // Needs its own handler because this provider unwraps "invites". The list has one entry, which
    // the first() call further down relies on.
    app.backend().on("GET", "/api/client/gym-invites", [](const RecordedRequest& req) {
        return Reply::json(QJsonObject{
            {"invites", QJsonArray{QJsonObject{{"who", req.header("authorization")}}}}});
    });
    // The login body decides who signs in: with "anna" in it the token is tok-A, otherwise tok-B.
    // The echoing handlers then reveal that token in their answers.
    app.backend().on("POST", "/api/auth/login", [](const RecordedRequest& req) {
        const bool anna = req.body.contains("anna");
        return Reply::json(TestApp::loginAnswer(anna ? "A" : "B", anna ? "anna" : "bruno",
                                                anna ? "tok-A" : "tok-B"));
    });
    app.backend().on("POST", "/api/auth/logout", Reply::json(QJsonObject{}));

    auto auth = c.read(authProvider);
    ASSERT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
    // Reads four providers that the table marks as having no stored copy and returns the token
    // each answer was made for. The weight history uses "week", but the route is matched by path,
    // so the same handler answers.
    const auto shown = [&c]() {
        QStringList who;
        who << run(c.future(weeklyMealPlanProvider)).value("who").toString()
            << run(c.future(dietLogForDateProvider(QStringLiteral("2026-03-07")))).value("who").toString()
            << run(c.future(weightHistoryProvider(QStringLiteral("week")))).value("who").toString()
            << run(c.future(incomingGymInvitesProvider)).first().toObject().value("who").toString();
        return who;
    };
    run(auth->login(QStringLiteral("anna"), QStringLiteral("pw")));
    EXPECT_EQ(shown(), QStringList(4, QStringLiteral("Bearer tok-A")));
    run(auth->logout());
    run(auth->login(QStringLiteral("bruno"), QStringLiteral("pw")));
    // A provider that kept its value across the change of user would leave "Bearer tok-A" in its
    // place among the four and fail the comparison.
    EXPECT_EQ(shown(), QStringList(4, QStringLiteral("Bearer tok-B")));
}

// Each case sets the state the counter is in when bump() arrives and the number it must show
// afterwards.
TEST(DataProviders, BumpRaisesTheShownCountWithinItsBounds)
{
    struct Case {
        const char* label;
        Reply answer;
        bool waitForAnswer;
        qint64 shownAfter;
    };
    // A loaded 4 becomes 5. A failed or unfinished load has no number to build on, so the count
    // starts from 0 and becomes 1. At 2^30 the count stays where it is instead of rising further.
    const std::vector<Case> cases{
        {"loaded 4", Reply::json(QJsonObject{{"unread_count", 4}}), true, 5},
        {"failed", Reply::json(QJsonObject{{"detail", "x"}}, 500), true, 1},
        {"still loading", Reply::json(QJsonObject{{"unread_count", 9}}).withDelay(300), false, 1},
        {"at the bound", Reply::json(QJsonObject{{"unread_count", double(qint64(1) << 30)}}), true,
         qint64(1) << 30},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        TestApp app;
        ProviderContainer& c = app.container();
        app.backend().on("GET", "/api/notifications/unread-count", tc.answer);
        AsyncState<qint64>* state = c.state(unreadNotificationsProvider);
        // The delayed case skips the wait on purpose, so that the bump lands while its answer is
        // still 300 ms away. A failed load also ends the wait, since it only asks that loading is
        // over.
        if (tc.waitForAnswer) {
            ASSERT_TRUE(waitUntil([&] { return !state->value().isLoading(); }));
        }
        const int requests = app.backend().count();
        c.read(unreadNotificationsNotifierProvider)->bump();
        // The bump must leave plain data behind even when the state before it was an error or
        // still loading.
        EXPECT_EQ(state->value().status, AsyncValue<qint64>::Status::Data);
        EXPECT_EQ(state->value().value, tc.shownAfter);
        EXPECT_EQ(app.backend().count(), requests);   // no request of its own
    }
}

TEST(DataProviders, DefaultAndActiveGymFollowTheSession)
{
    // Puts the gym list into a stored owner session; passing {} gives an owner whose list is
    // empty.
    auto owner = [](QJsonArray gyms) {
        QJsonObject u = TestApp::storedUser("O1", "laura", "tok-o", "owner");
        u.insert("gyms", gyms);
        return u;
    };
    const QJsonArray twoGyms{QJsonObject{{"id", "gA"}, {"name", "A"}},
                             QJsonObject{{"id", "gB"}, {"name", "B"}}};
    struct Case {
        const char* label;
        std::optional<QJsonObject> stored;   // none: signed out
        std::optional<QString> defaultGym;
        int gyms;
    };
    // The default gym belongs to owners: the first of their gyms, or their own user id "O1" when
    // they have none. A trainer and a client get no default although one gym is listed for them,
    // and signed out there is neither.
    const std::vector<Case> cases{
        {"owner with two gyms", owner(twoGyms), QStringLiteral("gA"), 2},
        {"owner without gyms", owner({}), QStringLiteral("O1"), 0},
        {"trainer", TestApp::storedUser("T1", "marco", "tok-t", "trainer"), std::nullopt, 1},
        {"client", TestApp::storedUser("C1", "giulia", "tok-c", "client"), std::nullopt, 1},
        {"signed out", std::nullopt, std::nullopt, 0},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        TestApp app;
        ProviderContainer& c = app.container();
        app.backend().on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{}));
        // The signed-out case stores nothing, and the restore must still finish for the wait below
        // to end.
        if (tc.stored)
            app.storeSession(tc.stored->value("token").toString(), *tc.stored);
        auto auth = c.read(authProvider);
        ASSERT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
        EXPECT_EQ(c.get(defaultGymIdProvider), tc.defaultGym);
        EXPECT_EQ(c.get(ownerGymsProvider).size(), tc.gyms);
        // Order matters here: the active gym is empty after the restore and is only filled by
        // ensureActiveGym(), which also passes it to the API client.
        EXPECT_EQ(c.get(activeGymIdProvider), std::nullopt);
        EXPECT_EQ(ensureActiveGym(c), tc.defaultGym);
        EXPECT_EQ(app.api()->activeGymId(), tc.defaultGym);
    }
}

TEST(DataProviders, TheActiveGymStaysAGymOfTheOwnerAndSignOutClearsIt)
{
    TestApp app;
    ProviderContainer& c = app.container();
    QJsonObject stored = TestApp::storedUser("O1", "laura", "tok-o", "owner");
    stored.insert("gyms", QJsonArray{QJsonObject{{"id", "gA"}, {"name", "A"}},
                                     QJsonObject{{"id", "gB"}, {"name", "B"}}});
    app.storeSession("tok-o", stored);
    app.backend().on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{}));
    app.backend().on("POST", "/api/auth/logout", Reply::json(QJsonObject{}));
    auto auth = c.read(authProvider);
    ASSERT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
    QObject screen;
    // Starts empty, the same value that sign-out must leave, so the check for "gA" in between is
    // what proves that the watcher has been called.
    std::optional<QString> watched;
    c.watch<std::optional<QString>>(activeGymIdProvider, &screen,
                                    [&watched](const std::optional<QString>& v) { watched = v; });

    c.set(activeGymIdProvider, std::optional<QString>(QStringLiteral("gB")));
    EXPECT_EQ(ensureActiveGym(c), QStringLiteral("gB"));   // a gym of his: kept
    EXPECT_EQ(app.api()->activeGymId(), QStringLiteral("gB"));
    c.set(activeGymIdProvider, std::optional<QString>(QStringLiteral("gX")));
    EXPECT_EQ(ensureActiveGym(c), QStringLiteral("gA"));   // unknown: back to the default
    EXPECT_EQ(watched, QStringLiteral("gA"));

    // ensureActiveGym() is not called again after this, so the sign-out itself must clear the
    // active gym, both for watchers and in the API client.
    run(auth->logout());
    EXPECT_EQ(watched, std::nullopt);
    EXPECT_EQ(app.api()->activeGymId(), std::nullopt);
    EXPECT_EQ(c.get(defaultGymIdProvider), std::nullopt);
    EXPECT_TRUE(c.get(ownerGymsProvider).isEmpty());
}

TEST(DataProviders, SignalsCountEveryChange)
{
    TestApp app;
    ProviderContainer& c = app.container();
    QObject community;
    int opened = 0;
    // The listener must not fire for the value present at registration, or the count below would
    // be 3 instead of 2.
    c.listen<int>(pendingCreatePostProvider, &community, [&opened](const int&) { ++opened; });
    for (int i = 0; i < 2; ++i)
        c.set(pendingCreatePostProvider, c.get(pendingCreatePostProvider) + 1);
    EXPECT_EQ(opened, 2);
    EXPECT_FALSE(c.get(pendingMealScanProvider));
    EXPECT_EQ(c.get(pendingBannerTourProvider), 0);
}
