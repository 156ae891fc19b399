/*
 * Runs the notifications list end to end: it opens over a real window, talks to a scripted
 * backend, and is checked through its rows, its requests and where a tap leads. The usual path
 * through a test is signIn, then primeUnread if the badge matters, then serveList, then
 * openLoaded, then tapRow or a button click. The fixture holds what these steps share: the unread
 * count the backend reports, counters of finished loads and marks, and a guarded pointer to the
 * open list. Work finishes asynchronously, so tests wait on those counters or on recorded requests
 * before they compare. Tests with a realtime server also cover rows that are pushed in rather than
 * loaded.
 */
#include "features/chat/notifications_sheet.h"

#include "core/platform/app_navigator.h"
#include "core/state/core_providers.h"
#include "core/state/offline_providers.h"
#include "core/state/url_opener_provider.h"
#include "core/store/local_db.h"
#include "features/chat/chat_conversation.h"
#include "features/chat/chat_list_host.h"
#include "features/chat/chat_page.h"
#include "features/chat/conversations_sheet.h"
#include "features/live/intent_sheets.h"
#include "features/push/pending_intents.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "kit/retry_state.h"
#include "support/recording_url_opener.h"
#include "support/standin_realtime.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/client/client_provider.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using standin::RecordedRequest;
using standin::Reply;
using testutil::run;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

const QString kNotifListPath = QStringLiteral("/api/notifications");
const QString kNotifUnreadPath = QStringLiteral("/api/notifications/unread-count");

// Builds one backend row. An undefined id or data leaves the key out altogether, which differs
// from sending null, and read takes a raw JSON value so that a test can send the text "true"
// instead of a boolean.
QJsonObject notif(const QJsonValue& id, const QString& type, const QString& message,
                  const QJsonValue& read = false, const QJsonValue& data = QJsonValue::Undefined)
{
    QJsonObject n{{"type", type}, {"message", message}, {"read", read},
                  {"created_at", "2024-05-02T09:00:00Z"}};
    if (!id.isUndefined())
        n.insert("id", id);
    if (!data.isUndefined())
        n.insert("data", data);
    return n;
}

QStringList notifIds(const QList<QJsonObject>& rows)
{
    QStringList ids;
    // Ids are compared as text: a numeric 7 becomes "7" and a row without an id gives "", so the
    // position of each row is kept in the result.
    for (const QJsonObject& r : rows)
        ids << LocalDb::idText(r.value("id"));
    return ids;
}

// Signed in with the role a test asks for; the list opens over a 1280 x 800 window.
class NotificationsSheetTest : public ::testing::Test {
protected:
    NotificationsSheetTest()
    {
        // The catch-all answers GETs a test does not script with an empty object; the routes
        // registered after it take over for their own paths.
        app.backend().on("GET", "*", Reply::json(QJsonObject{}));
        app.backend().on("POST", "/api/notifications/:id/read", Reply::json(QJsonObject{}));
        // The count is read when the request arrives, so a test can change unreadOnBackend later
        // without registering the route again.
        app.backend().on("GET", kNotifUnreadPath, [this](const RecordedRequest&) {
            return Reply::json(QJsonObject{{"unread_count", unreadOnBackend}});
        });
        opener = std::make_shared<RecordingUrlOpener>();
        // The opener must be replaced before a list is opened, so that links end up in a record
        // the test can read and no browser is started.
        c().overrideWith<UrlOpener>(urlOpenerProvider, opener);
        window.resize(1280, 800);
        overlay = new OverlayHost(&window);
        window.show();
    }
    ~NotificationsSheetTest() override
    {
        // Open lists are deleted here, while the container, the window and the counters they use
        // still exist. Members are destroyed only after this body has run.
        for (ChatListHost* host : window.findChildren<ChatListHost*>())
            delete host;
    }

    // Stores a session first and reads the auth provider afterwards, so the notifier finds the
    // session and restores it as a returning user. Call it before opening the list, as the role
    // decides where a tap leads.
    void signIn(const QString& role)
    {
        app.storeSession("tok-u1", TestApp::storedUser("u1", "anna", "tok-u1", role));
        auto auth = c().read(authProvider);
        ASSERT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
    }

    ProviderContainer& c() { return app.container(); }
    standin::StandInBackend& backend() { return app.backend(); }
    int gets(const QString& path) { return int(backend().requestsTo("GET", path).size()); }
    int posts(const QString& path) { return int(backend().requestsTo("POST", path).size()); }

    // Reads the count the badge holds now without asking the backend, unlike waiting on the
    // provider's future. It gives -1 when there is no value yet, which cannot be mistaken for a
    // count of 0.
    qint64 unreadShown()
    {
        const AsyncValue<qint64>& v = c().state(unreadNotificationsProvider)->value();
        return v.value.value_or(-1);
    }
    // Loads the badge once, so that it holds a known value. After this, changing unreadOnBackend
    // has no effect on the badge until something makes it fetch again.
    void primeUnread(qint64 count)
    {
        unreadOnBackend = count;
        EXPECT_EQ(run(c().future(unreadNotificationsProvider)), count);
    }

    // May be called again in the middle of a test: the next load gets the new rows, while the rows
    // already listed stay as they are.
    void serveList(const QJsonArray& rows)
    {
        backend().on("GET", kNotifListPath, Reply::json(rows));
    }

    // Opens the list and returns once its first load has finished. It returns a value, so it
    // cannot use the ASSERT_ macros, which need a void function; it returns null instead, and
    // callers assert on that.
    NotificationsContent* openLoaded()
    {
        // The counter runs on over several openings in one test, so the wait compares with its
        // value before this opening and not with zero.
        const int before = loadsFinished;
        // The content is looked up straight after this call, so the sheet has to be built before
        // the call first gives up control.
        fireAndForget(showNotificationsSheet(&window, c()), "[test]");
        NotificationsContent* content = window.findChild<NotificationsContent*>();
        EXPECT_NE(content, nullptr);
        if (!content)
            return nullptr;
        // Both connections use the content as context and end with it. They are made before the
        // event loop runs again, so the end of the first load is not missed.
        QObject::connect(content, &NotificationsContent::loadFinished, content, [this] { ++loadsFinished; });
        QObject::connect(content, &NotificationsContent::markReadFinished, content,
                         [this](const QString&, bool) { ++marksFinished; });
        EXPECT_TRUE(waitUntil([&] { return loadsFinished > before; }));
        host = ChatListHost::of(content);
        return content;
    }

    // Clicks the centre of the row as it is laid out. An empty rectangle means the row is missing
    // or not laid out, and a click there would hit nothing, hence the check first.
    void tapRow(NotificationsContent* content, int row)
    {
        QListView* view = content->listView();
        const QRect r = view->visualRect(view->model()->index(row, 0));
        ASSERT_FALSE(r.isEmpty());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    }

    // Counts a list as closed from the moment it starts closing, so a test can check right after a
    // tap. It is also true before openLoaded has set host.
    bool listClosed() { return host.isNull() || host->isClosing(); }

    // Searches the sheets on the overlay in order and returns the first button with this object
    // name, visible or not, or null if none has it.
    QPushButton* overlayButton(const char* name)
    {
        for (AppSheet* sheet : overlay->sheets())
            if (auto* b = sheet->findChild<QPushButton*>(name))
                return b;
        return nullptr;
    }

    // Declared first and so destroyed last: the window and its children go away while the
    // container and backend still exist.
    TestApp app;
    QWidget window;
    // Owned by the window as its Qt parent, so it is not deleted here.
    OverlayHost* overlay = nullptr;
    std::shared_ptr<RecordingUrlOpener> opener;
    // Turns null by itself when the list is deleted, which listClosed and the waits for a list to
    // be gone rely on.
    QPointer<ChatListHost> host;
    qint64 unreadOnBackend = 0;
    // Counts loads of any content opened through openLoaded: 1 after the first opening, 2 after a
    // reload or a second opening.
    int loadsFinished = 0;
    int marksFinished = 0;
};

} // namespace

TEST_F(NotificationsSheetTest, ATapMarksAnUnreadNotificationReadAndTheBadgeFetchesItsCountAgain)
{
    signIn("client");
    primeUnread(3);
    // Four kinds of row: unread, read, a numeric id whose read flag is text, and one without an
    // id. Only the first and third may send a mark-read request.
    serveList(QJsonArray{notif("n1", "welcome", "Benvenuta!"), notif("n2", "welcome", "Letta", true),
                         notif(7, "welcome", "Testo vero", "true"), notif(QJsonValue::Undefined, "welcome", "Senza id")});
    NotificationsContent* content = openLoaded();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(notifIds(content->notifications()), (QStringList{"n1", "n2", "7", ""}));
    EXPECT_EQ(content->areaState(), "list");
    EXPECT_TRUE(content->markAllButton()->isVisible());

    // Changed before the tap, so a badge that shows 2 must have fetched again; without a new fetch
    // it would still hold the primed 3.
    unreadOnBackend = 2;
    const int unreadGets = gets(kNotifUnreadPath);
    tapRow(content, 0);
    ASSERT_TRUE(waitUntil([&] { return marksFinished == 1; }));
    EXPECT_EQ(posts("/api/notifications/n1/read"), 1);
    EXPECT_TRUE(content->notifications()[0]["read"].toBool());
    // The badge reloads its count from the backend.
    EXPECT_EQ(run(c().future(unreadNotificationsProvider)), 2);
    EXPECT_EQ(gets(kNotifUnreadPath), unreadGets + 1);
    // "welcome" leads nowhere: the list stays open.
    EXPECT_FALSE(listClosed());

    // A read "true" given as text still counts as unread: its id goes out as text.
    tapRow(content, 2);
    ASSERT_TRUE(waitUntil([&] { return marksFinished == 2; }));
    EXPECT_EQ(posts("/api/notifications/7/read"), 1);

    // Already read, or without an id: nothing is sent.
    const int before = backend().count();
    // Row 1 came as read, row 3 has no id, and row 0 was marked read by the earlier tap.
    tapRow(content, 1);
    tapRow(content, 3);
    tapRow(content, 0);
    // Loading an empty list gives the test something definite to wait for, as the absence of a
    // request cannot be waited on. The total then grows by exactly one, this load, so the three
    // taps sent nothing.
    serveList(QJsonArray{});
    fireAndForget(content->load(), "[test]");
    ASSERT_TRUE(waitUntil([&] { return content->notifications().isEmpty(); }));
    EXPECT_EQ(backend().count(), before + 1);
    EXPECT_EQ(backend().requests().last().path, kNotifListPath);
}

TEST_F(NotificationsSheetTest, MarkingAllReadRefreshesTheCountAndTheList)
{
    signIn("client");
    primeUnread(2);
    backend().on("POST", "/api/notifications/read-all", Reply::json(QJsonObject{}));
    serveList(QJsonArray{notif("n1", "offer", "Offerta"), notif("n2", "friend_request", "Richiesta")});
    NotificationsContent* content = openLoaded();
    ASSERT_NE(content, nullptr);
    // The read rows are put in place before the click, so finding them afterwards shows that the
    // list was loaded again.
    serveList(QJsonArray{notif("n1", "offer", "Offerta", true), notif("n2", "friend_request", "Richiesta", true)});
    unreadOnBackend = 0;
    const int listGets = gets(kNotifListPath);
    QTest::mouseClick(content->markAllButton(), Qt::LeftButton);
    // The first load was counted in openLoaded, so 2 means the reload caused by the button has
    // finished.
    ASSERT_TRUE(waitUntil([&] { return loadsFinished == 2; }));
    EXPECT_EQ(posts("/api/notifications/read-all"), 1);
    EXPECT_EQ(gets(kNotifListPath), listGets + 1);
    EXPECT_TRUE(content->notifications()[0]["read"].toBool());
    EXPECT_TRUE(content->notifications()[1]["read"].toBool());
    EXPECT_EQ(run(c().future(unreadNotificationsProvider)), 0);
}

TEST_F(NotificationsSheetTest, AFailedMarkAllChangesNothing)
{
    signIn("client");
    primeUnread(2);
    // Only the mark-all request fails here; the list and the count still answer normally, so a
    // reload would be possible and would be seen in the counts.
    backend().on("POST", "/api/notifications/read-all", Reply::json(QJsonObject{{"detail", "no"}}, 500));
    serveList(QJsonArray{notif("n1", "offer", "Offerta")});
    NotificationsContent* content = openLoaded();
    ASSERT_NE(content, nullptr);
    const int listGets = gets(kNotifListPath);
    QTest::mouseClick(content->markAllButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return posts("/api/notifications/read-all") == 1; }));
    // The failure is silent: no reload, the row stays unread, the badge keeps its count.
    ASSERT_TRUE(waitUntil([&] { return backend().count() > 0 && backend().requests().last().method == "POST"; }));
    // This load is the test's own. The list path therefore grows by one, and a reload started by
    // the failed button would have made it two.
    fireAndForget(content->load(), "[test]");
    ASSERT_TRUE(waitUntil([&] { return loadsFinished == 2; }));
    EXPECT_EQ(gets(kNotifListPath), listGets + 1);
    EXPECT_FALSE(content->notifications()[0]["read"].toBool());
    EXPECT_EQ(unreadShown(), 2);
    EXPECT_EQ(overlay->currentSnack(), nullptr);
}

// A first load that fails, or is held past the first-load limit: the error with "Riprova" (never
// "Nessuna notifica") and no "Segna tutte lette"; "Riprova" reads again, a held answer still lands.
TEST_F(NotificationsSheetTest, AFailedFirstLoadShowsTheErrorWithRiprovaWithoutMarkAll)
{
    signIn("client");
    // Shortens the first-load limit to 300 ms, so the held case reaches the error quickly and well
    // before the request itself times out.
    c().set(firstLoadLimitMs, 300);
    const QJsonArray rows{QJsonObject{{"id", "n1"}, {"type", "system"}, {"message", "Benvenuta"}, {"read", false}}};
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "refused");
        // Each pass counts its requests from zero, which the 1 or 2 expected at the end depends
        // on.
        backend().clearRequests();
        // Ten minutes is far beyond any wait here, so the answer arrives only when the test
        // releases it.
        if (held)
            backend().on("GET", kNotifListPath, Reply::json(rows).withDelay(600000));
        else
            backend().on("GET", kNotifListPath, Reply::json(QJsonObject{{"detail", "boom"}}, 500));
        fireAndForget(showNotificationsSheet(&window, c()), "[test]");
        NotificationsContent* content = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (content = window.findChild<NotificationsContent*>()) != nullptr; }));
        // The request's own limit is 8 s here.
        ASSERT_TRUE(waitUntil([&] { return content->areaState() == "error"; }, 6000));
        EXPECT_TRUE(content->errorState()->isVisible());
        // The second line of the error is the backend's own detail when it answered, and a fixed
        // text about the missing reply when it did not.
        EXPECT_EQ(content->errorState()->text(), held ? "Impossibile caricare le notifiche\nIl server non risponde."
                                                      : "Impossibile caricare le notifiche\nboom");
        EXPECT_FALSE(content->markAllButton()->isVisible());
        if (held) {
            backend().answerDelayedNow();
        } else {
            serveList(rows);
            QTest::mouseClick(content->errorState()->retryButton(), Qt::LeftButton);
        }
        ASSERT_TRUE(waitUntil([&] { return content->areaState() == "list"; }));
        EXPECT_EQ(content->notifications().size(), 1);
        // The held case has one request whose late answer fills the list; the refused case has the
        // failed one plus the retry.
        EXPECT_EQ(gets(kNotifListPath), held ? 1 : 2);
        QPointer<ChatListHost> shown = ChatListHost::of(content);
        // The list must be gone before the next pass, or findChild could return the old content
        // instead of the new one.
        shown->closeList();
        ASSERT_TRUE(waitUntil([&] { return shown.isNull(); }));
    }
}

TEST_F(NotificationsSheetTest, ANotificationSeenByBothChannelsIsListedOnceAndRaisesTheBadgeOnce)
{
    signIn("client");
    standin::StandinRealtime realtime;
    ASSERT_TRUE(realtime.start());
    standin::initRealtime(c(), realtime);
    primeUnread(3);
    serveList(QJsonArray{notif("n1", "offer", "Offerta", true)});
    NotificationsContent* content = openLoaded();
    ASSERT_NE(content, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !realtime.joinsOf("realtime:sheet-notifications").isEmpty(); }));
    // Insertions are sent only once the channel is live, as one sent earlier would not reach the
    // list.
    ASSERT_TRUE(waitUntil([&] { return content->isLive(); }));
    const QJsonArray bindings = realtime.joinsOf("realtime:sheet-notifications").first().postgresChanges;
    ASSERT_EQ(bindings.size(), 1);
    EXPECT_EQ(bindings[0]["table"].toString(), "notifications");
    EXPECT_EQ(bindings[0]["event"].toString(), "INSERT");

    // The home's channel reports the insertion first, then this list's channel, twice.
    auto notifier = c().read(unreadNotificationsNotifierProvider);
    // Counts an id only the first time it is seen: n9 raises the badge from 3 to 4 here, so its
    // two insertions below add nothing, and n10 then brings it to 5.
    EXPECT_TRUE(notifier->bumpFor("n9"));
    realtime.emitInsert("notifications", notif("n9", "community_like", "Piace a Marco"));
    realtime.emitInsert("notifications", notif("n9", "community_like", "Piace a Marco"));
    realtime.emitInsert("notifications", notif("n10", "welcome", "Ciao"));
    // n10 is sent last, so once it is on top both n9 events have been handled. New rows go in
    // front, which gives n10, n9, n1.
    ASSERT_TRUE(waitUntil([&] { return notifIds(content->notifications()).first() == "n10"; }));
    EXPECT_EQ(notifIds(content->notifications()), (QStringList{"n10", "n9", "n1"}));
    EXPECT_EQ(unreadShown(), 5);
    // The home's channel hearing of n10 after the list did raises nothing more.
    EXPECT_FALSE(notifier->bumpFor("n10"));
    EXPECT_EQ(unreadShown(), 5);

    host->closeList();
    // Closing the list must also leave its channel, so that it gets no more events.
    EXPECT_TRUE(waitUntil([&] { return realtime.leaves().contains("realtime:sheet-notifications"); }));
}

TEST_F(NotificationsSheetTest, ANotificationArrivingWhileTheListLoadsStaysListed)
{
    signIn("client");
    standin::StandinRealtime realtime;
    ASSERT_TRUE(realtime.start());
    standin::initRealtime(c(), realtime);
    // The answer was made before the insert and does not hold it.
    backend().on("GET", kNotifListPath,
                 Reply::json(QJsonArray{notif("n1", "offer", "Offerta")}).withDelay(60000));
    fireAndForget(showNotificationsSheet(&window, c()), "[test]");
    NotificationsContent* content = window.findChild<NotificationsContent*>();
    ASSERT_NE(content, nullptr);
    bool loaded = false;
    // openLoaded cannot be used here, as it waits for the load to end and this test needs the time
    // before that.
    QObject::connect(content, &NotificationsContent::loadFinished, content, [&] { loaded = true; });
    ASSERT_TRUE(waitUntil([&] { return content->isLive(); }));
    // The case only means something if the channel is live while the answer is still outstanding,
    // so both are checked before the insertion.
    ASSERT_TRUE(content->isLoading());
    ASSERT_EQ(realtime.emitInsert("notifications", notif("n9", "welcome", "Ciao")), 1);
    // The answer is held until the insert has been listed.
    ASSERT_TRUE(waitUntil([&] {
        return notifIds(content->notifications()).contains("n9") &&
               backend().requestsTo("GET", kNotifListPath).size() == 1;
    }, 8000));
    EXPECT_TRUE(content->isLoading());
    EXPECT_FALSE(loaded);
    backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return loaded; }, 8000));
    // The answer holds only n1, so replacing the rows with it would drop n9; the loaded rows have
    // to be merged with those that were pushed in.
    EXPECT_EQ(notifIds(content->notifications()), (QStringList{"n9", "n1"}));
    EXPECT_EQ(content->areaState(), "list");
}

TEST_F(NotificationsSheetTest, AChatNotificationOpensTheStoredConversationOrTheListOfThem)
{
    signIn("client");
    backend().on("GET", "/api/messages/conversation/12", Reply::json(QJsonObject{{"messages", QJsonArray{}}}));
    // Saves conversation 12 locally. The chat's title below can only come from this row, since
    // neither the notification nor the message reply holds the name.
    run(c().read(localDbProvider)->saveConversations(QJsonArray{
        QJsonObject{{"id", 12}, {"other_user_id", "u2"}, {"other_user_name", "Marco"}}}));
    // The data arrives as JSON text and not as an object, so it has to be parsed before the
    // conversation id can be read.
    serveList(QJsonArray{notif("n1", "chat_message", "Nuovo messaggio", false, R"({"conversation_id": 12})"),
                         notif("n2", "new_message", "Altro", false, R"([{"conversation_id": 12}])")});
    NotificationsContent* content = openLoaded();
    ASSERT_NE(content, nullptr);
    tapRow(content, 0);
    ChatPage* chat = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (chat = window.findChild<ChatPage*>()) != nullptr; }));
    EXPECT_TRUE(listClosed());
    // The id is the number 12 both in the data and in the store, but the page holds it as text.
    EXPECT_EQ(chat->conversation()->conversationId(), "12");
    EXPECT_EQ(chat->conversation()->otherName(), "Marco");
    EXPECT_TRUE(waitUntil([&] { return posts("/api/notifications/n1/read") == 1; }));
    QTest::mouseClick(chat->findChild<QPushButton*>("chatBack"), Qt::LeftButton);
    // The chat page must be gone before the list is opened again, so the second tap starts from
    // the plain window.
    ASSERT_TRUE(waitUntil([&] { return window.findChild<ChatPage*>() == nullptr; }));

    // Data that is a list names no conversation: the conversations list opens.
    content = openLoaded();
    ASSERT_NE(content, nullptr);
    tapRow(content, 1);
    EXPECT_TRUE(listClosed());
    EXPECT_TRUE(waitUntil([&] { return window.findChild<ConversationsPage*>() != nullptr; }));
}

namespace {

// One tap of a role: the route it goes to, "" when the list stays open.
struct NotifRouteCase {
    const char* role;
    const char* type;
    // An empty text stands for "no navigation", in which case the location must not change either.
    const char* route;
    // Independent of the route: the post is handed over even where the list stays open, as in the
    // staff row with community_like.
    bool setsPost = false; // the community types hand the post over
};

// Takes over the whole fixture and adds one role and type per run.
class NotificationsRouteTest : public NotificationsSheetTest,
                               public ::testing::WithParamInterface<NotifRouteCase> {};

} // namespace

TEST_P(NotificationsRouteTest, ATapClosesTheListAndGoesToTheRolesRouteOrKeepsItOpen)
{
    const NotifRouteCase cs = GetParam();
    signIn(cs.role);
    auto navigator = c().read(appNavigatorProvider);
    // A known starting place, so that a tap that leads nowhere can be told from one that
    // navigates.
    navigator->go("/start");
    // Each case carries a post id, so the check on pendingOpenPostId also shows that the other
    // types leave it unset.
    serveList(QJsonArray{notif("n1", cs.type, "x", false, QJsonObject{{"post_id", "p7"}})});
    NotificationsContent* content = openLoaded();
    ASSERT_NE(content, nullptr);
    tapRow(content, 0);
    const QString route = QString::fromLatin1(cs.route);
    if (route.isEmpty()) {
        EXPECT_FALSE(listClosed());
        EXPECT_EQ(navigator->lastLocation(), "/start");
    } else {
        EXPECT_TRUE(listClosed());
        EXPECT_EQ(navigator->lastLocation(), route);
    }
    EXPECT_EQ(c().get(pendingOpenPostId), cs.setsPost ? std::optional<QString>("p7") : std::nullopt);
    // The notification is marked read whether or not the tap navigates.
    EXPECT_TRUE(waitUntil([&] { return posts("/api/notifications/n1/read") == 1; }));
}

// The same type leads to different places by role: certificate_pending opens the documents for
// staff and keeps the list open for a client. A role that is not known gets the path without a
// role prefix.
INSTANTIATE_TEST_SUITE_P(
    ByRole, NotificationsRouteTest,
    ::testing::Values(NotifRouteCase{"trainer", "appointment_confirmed", "/trainer/schedule"},
                      NotifRouteCase{"nutritionist", "appointment_confirmed", "/nutritionist/schedule"},
                      NotifRouteCase{"staff", "appointment_pending", "/staff"},
                      NotifRouteCase{"owner", "gym_transfer", "/owner/settings"},
                      NotifRouteCase{"staff", "certificate_pending", "/staff/documents"},
                      NotifRouteCase{"client", "certificate_pending", ""},
                      NotifRouteCase{"nutritionist", "medical_cert_expired", "/nutritionist"},
                      NotifRouteCase{"client", "course", "/home"},
                      NotifRouteCase{"staff", "community_like", "", true},
                      NotifRouteCase{"trainer", "community_like", "/trainer/community", true},
                      NotifRouteCase{"unknown-role", "new_post", "/community", true}));

TEST_F(NotificationsSheetTest, TheBookingWizardOpensForAClientAndACredentialsLinkOnlyAsHttps)
{
    signIn("client");
    QStringList offers;
    // Replaces the booking sheet with a recorder, so the test sees the call and its offer without
    // the wizard opening.
    c().read(intentSheetsProvider)->bookAppointment = [&](QWidget*, ProviderContainer&, const QString& offer) {
        offers << offer;
    };
    serveList(QJsonArray{
        notif("n1", "send_credentials_link", "Link", false, QJsonObject{{"link", "http://corvanta.example/x"}}),
        notif("n2", "send_credentials_link", "Link", false, QJsonObject{{"link", "file:///etc/passwd"}}),
        notif("n3", "send_credentials_link", "Link", false, QJsonObject{{"link", "https://corvanta.example/set?t=1"}}),
        notif("n4", "appointment_confirmed", "Confermato")});
    NotificationsContent* content = openLoaded();
    ASSERT_NE(content, nullptr);
    // Neither the http nor the file link may reach the opener. Both taps leave the list open, so
    // the next rows can still be tapped.
    tapRow(content, 0);
    tapRow(content, 1);
    EXPECT_TRUE(opener->opened.isEmpty());
    tapRow(content, 2);
    ASSERT_EQ(opener->opened.size(), 1);
    EXPECT_EQ(opener->opened.first().toString(), "https://corvanta.example/set?t=1");
    EXPECT_FALSE(listClosed());
    tapRow(content, 3);
    EXPECT_TRUE(listClosed());
    // One call in all, and with no offer, as the notification names none.
    EXPECT_EQ(offers, QStringList{QString()});
}

TEST_F(NotificationsSheetTest, AnInvitationChangeRefreshesTheInvitationsAndKeepsTheListOpen)
{
    signIn("client");
    backend().on("GET", "/api/client/gym-invites", Reply::json(QJsonObject{{"invites", QJsonArray{}}}));
    // Loads the invitations once beforehand. Without this the read after the tap would be a first
    // load and would prove nothing about a refresh.
    run(c().future(incomingGymInvitesProvider));
    const int invitesGets = gets("/api/client/gym-invites");
    serveList(QJsonArray{notif("n1", "gym_invite_accepted", "Accettato")});
    NotificationsContent* content = openLoaded();
    ASSERT_NE(content, nullptr);
    tapRow(content, 0);
    EXPECT_FALSE(listClosed());
    // Gives the kept value without a request if the tap did not invalidate the provider, so the
    // count below is what shows the refresh.
    run(c().future(incomingGymInvitesProvider));
    EXPECT_EQ(gets("/api/client/gym-invites"), invitesGets + 1);
}

TEST_F(NotificationsSheetTest, TheStaffPasswordResetAsksThenShowsTheTemporaryPasswordOrTheError)
{
    signIn("owner");
    backend().on("POST", "/api/staff/reset-member-password",
                 Reply::json(QJsonObject{{"temporary_password", "Tmp-4821"}}));
    // The first row has a numeric staff id and a user name, the second a text id and no name, for
    // the two forms of the question.
    serveList(QJsonArray{notif("n1", "staff_password_reset_request", "Reset", false,
                               QJsonObject{{"staff_id", 44}, {"staff_username", "luca"}}),
                         notif("n2", "staff_password_reset_request", "Reset", false, QJsonObject{{"staff_id", "s2"}})});
    NotificationsContent* content = openLoaded();
    ASSERT_NE(content, nullptr);
    tapRow(content, 0);
    EXPECT_TRUE(listClosed());
    QPushButton* yes = nullptr;
    // The reset is not sent by the tap itself: the list closes and a confirmation has to be
    // accepted first.
    ASSERT_TRUE(waitUntil([&] { return (yes = overlayButton("confirmButton")) != nullptr; }));
    const QList<QLabel*> labels = overlay->sheets().first()->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
        return l->text() == "Generare una nuova password temporanea per luca?";
    }));
    yes->click();
    ASSERT_TRUE(waitUntil([&] { return posts("/api/staff/reset-member-password") == 1; }));
    // The numeric staff_id 44 goes out as the text "44" under the key member_id.
    EXPECT_EQ(backend().requestsTo("POST", "/api/staff/reset-member-password").first().json(),
              QJsonValue(QJsonObject{{"member_id", "44"}}));
    QLabel* password = nullptr;
    // Both parts matter: the label must exist and its sheet must be shown. The label found stays
    // in password for the checks that follow.
    ASSERT_TRUE(waitUntil([&] {
        for (AppSheet* s : overlay->sheets())
            if ((password = s->findChild<QLabel*>("staffTempPassword")) && s->isVisible())
                return true;
        return false;
    }));
    EXPECT_EQ(password->text(), "Tmp-4821");
    QPushButton* copy = overlayButton("staffTempPasswordCopy");
    ASSERT_NE(copy, nullptr);
    // The copy icon stands out on the dark box: bright strokes, not a dim box.
    const QImage copyShot = copy->grab().toImage();
    int bright = 0;
    // Counts pixels that are nearly opaque and light. A white stroke has a grey value of 255 and
    // counts, while a dark box at about 40 does not; more than 30 such pixels means the strokes
    // are really drawn.
    for (int y = 0; y < copyShot.height(); ++y)
        for (int x = 0; x < copyShot.width(); ++x)
            bright +=
                qAlpha(copyShot.pixel(x, y)) > 200 && qGray(copyShot.pixel(x, y)) > 200 ? 1 : 0;
    EXPECT_GT(bright, 30);
    EXPECT_FALSE(copy->icon().isNull());
    copy->click();
    EXPECT_EQ(QApplication::clipboard()->text(), "Tmp-4821");
    EXPECT_EQ(overlay->currentSnackText(), "Copiato!");
    QAbstractButton* ok = nullptr;
    for (AppSheet* s : overlay->sheets())
        if (auto* b = s->findChild<QAbstractButton*>("staffTempPasswordOk"))
            ok = b;
    ASSERT_NE(ok, nullptr);
    ok->click();
    ASSERT_TRUE(waitUntil([&] { return !password->isVisible(); }));

    // Without a user name it asks for "?"; a refusal shows the error.
    backend().on("POST", "/api/staff/reset-member-password", Reply::json(QJsonObject{{"detail", "Non permesso"}}, 403));
    content = openLoaded();
    ASSERT_NE(content, nullptr);
    tapRow(content, 1);
    // The visibility check keeps out a confirmation sheet that may still be on the overlay but
    // hidden, since the first half of the test used one with the same button.
    ASSERT_TRUE(waitUntil([&] {
        for (AppSheet* s : overlay->sheets())
            if (s->isVisible() && s->findChild<QPushButton*>("confirmButton"))
                return true;
        return false;
    }));
    AppSheet* ask = nullptr;
    for (AppSheet* s : overlay->sheets())
        if (s->isVisible() && s->findChild<QPushButton*>("confirmButton"))
            ask = s;
    const QList<QLabel*> second = ask->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(second.begin(), second.end(), [](QLabel* l) {
        // The first question mark takes the place of the name and the second ends the sentence.
        return l->text() == "Generare una nuova password temporanea per ??";
    }));
    ask->findChild<QPushButton*>("confirmButton")->click();
    ASSERT_TRUE(waitUntil([&] { return overlay->currentSnackText().startsWith("Errore: "); }));
    // The count covers the whole test: the accepted reset and the refused one, with no repeat
    // after the refusal.
    EXPECT_EQ(posts("/api/staff/reset-member-password"), 2);
}

TEST_F(NotificationsSheetTest, TheBackArrowShowsUpToTenTwentyFourPixels)
{
    signIn("client");
    serveList(QJsonArray{notif("n1", "offer", "Offerta")});
    struct Case {
        int width;
        ChatListHost::Kind kind;
        bool back;
    };
    // 1000 and 1100 lie on either side of the limit in the test's name, and both open as a
    // popover, so the arrow does not depend on the kind alone. At 900 the list is a full page.
    const std::vector<Case> cases = {{1000, ChatListHost::Kind::popover, true},
                                     {1100, ChatListHost::Kind::popover, false},
                                     {900, ChatListHost::Kind::page, true}};
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.width);
        window.resize(cs.width, 800);
        NotificationsContent* content = openLoaded();
        ASSERT_NE(content, nullptr);
        // Compared as integers so that a mismatch prints as readable numbers.
        EXPECT_EQ(int(host->kind()), int(cs.kind));
        EXPECT_EQ(content->backButton()->isVisible(), cs.back);
        if (cs.back) {
            QTest::mouseClick(content->backButton(), Qt::LeftButton);
            EXPECT_TRUE(listClosed());
        } else {
            host->closeList();
        }
        // The next width must find new content, so the old list has to be deleted and not merely
        // closing.
        ASSERT_TRUE(waitUntil([&] { return host.isNull(); }));
    }
}

TEST_F(NotificationsSheetTest, TheIntentSheetsOpenBothListsForEveryRole)
{
    signIn("staff");
    serveList(QJsonArray{notif("n1", "offer", "Offerta")});
    backend().on("GET", "/api/messages/conversations", Reply::json(QJsonArray{}));
    const auto sheets = c().read(intentSheetsProvider);
    // Both entries are callables that something has to fill in; calling an empty one would end the
    // test with an exception, so they are checked first.
    ASSERT_TRUE(bool(sheets->notifications));
    ASSERT_TRUE(bool(sheets->conversations));
    sheets->notifications(&window);
    NotificationsContent* content = window.findChild<NotificationsContent*>();
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(waitUntil([&] { return content->notifications().size() == 1; }));
    // host is set only by openLoaded, so this test keeps its own guarded pointer to see the list
    // go.
    QPointer<ChatListHost> first = ChatListHost::of(content);
    first->closeList();
    ASSERT_TRUE(waitUntil([&] { return first.isNull(); }));
    sheets->conversations(&window);
    ConversationsPage* page = window.findChild<ConversationsPage*>();
    ASSERT_NE(page, nullptr);
    // An empty reply leads to the "empty" state, and the single request shows that opening the
    // page loads it once.
    EXPECT_TRUE(waitUntil([&] { return page->areaState() == "empty"; }));
    EXPECT_EQ(gets("/api/messages/conversations"), 1);
}
