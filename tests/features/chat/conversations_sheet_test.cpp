#include "features/chat/conversations_sheet.h"

#include "core/state/offline_providers.h"
#include "core/store/local_db.h"
#include "features/chat/chat_list_host.h"
#include "features/chat/chat_page.h"
#include "features/chat/new_chat_picker.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "features/chat/conversation_rows.h"
#include "kit/app_overlay.h"
#include "kit/retry_state.h"
#include "support/standin_realtime.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::run;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

const QString kConvListPath = QStringLiteral("/api/messages/conversations");

QJsonObject convRow(const QString& id, const QString& name, const QString& preview, bool request = false,
                    int unread = 0, const QString& at = QStringLiteral("2024-05-02T09:00:00Z"))
{
    return QJsonObject{{"id", id},
                       {"other_user_id", "u-" + id},
                       {"other_user_name", name},
                       {"last_message_preview", preview},
                       {"last_message_at", at},
                       {"unread_count", unread},
                       {"is_request", request}};
}

QStringList convIds(const QList<QJsonObject>& rows)
{
    QStringList ids;
    for (const QJsonObject& r : rows)
        ids << r.value("id").toString();
    return ids;
}

// Signed in as "u1"; the lists open over a window of the size each test sets.
class ConversationsSheetTest : public ::testing::Test {
protected:
    // The catch-all goes in first: a GET that no test has set gets an empty object, and the paths
    // set later take precedence. The session is stored before authProvider is read, and the wait
    // keeps a list from opening while the sign-in is still being restored.
    ConversationsSheetTest()
    {
        app.backend().on("GET", "*", Reply::json(QJsonObject{}));
        app.storeSession("tok-u1", TestApp::storedUser("u1", "anna", "tok-u1"));
        auto auth = c().read(authProvider);
        EXPECT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
        window.resize(1280, 800);
        overlay = new OverlayHost(&window);
        window.show();
    }
    // Hosts left open are deleted while the window, the overlay and the container still exist.
    // findChildren returns its own list, so deleting the window's children inside the loop does
    // not disturb it.
    ~ConversationsSheetTest() override
    {
        for (ChatListHost* host : window.findChildren<ChatListHost*>())
            delete host;
    }

    ProviderContainer& c() { return app.container(); }
    standin::StandInBackend& backend() { return app.backend(); }
    int listGets() { return int(backend().requestsTo("GET", kConvListPath).size()); }

    void serveList(const QJsonArray& rows, int delayMs = 0)
    {
        backend().on("GET", kConvListPath, Reply::json(rows).withDelay(delayMs));
    }

    // The page must exist as soon as showConversationsSheet() returns, since it is looked up
    // without a wait. The lookup takes the first page it finds under the window, so an earlier
    // list has to be gone before this is called again. The page is also the context of the
    // connection, which ends with it.
    ConversationsPage* open()
    {
        fireAndForget(showConversationsSheet(&window, c()), "[test]");
        ConversationsPage* page = window.findChild<ConversationsPage*>();
        EXPECT_NE(page, nullptr);
        if (page)
            QObject::connect(page, &ConversationsPage::loadFinished, page, [this] { ++loadsFinished; });
        return page;
    }

    ConversationsPage* openLoaded()
    {
        // The count before opening is the reference, because an earlier page of the same test may
        // already have raised it.
        const int before = loadsFinished;
        ConversationsPage* page = open();
        EXPECT_TRUE(waitUntil([&] { return loadsFinished > before; }));
        return page;
    }

    // Row rectangles are in the viewport's coordinates, and the viewport, not the view, takes the
    // mouse press. The row must be laid out and in sight for the click to land.
    void clickRow(QListView* view, int row)
    {
        const QRect r = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    }

    // Members are destroyed in reverse order, so the window and its children go before the app
    // whose container they use.
    TestApp app;
    QWidget window;
    OverlayHost* overlay = nullptr;
    int loadsFinished = 0;
};

} // namespace

TEST_F(ConversationsSheetTest, SplitsInboxAndRequestsWithTheCountInTheTabAndSearchesInAnyCase)
{
    // c1 and c4 both contain "marco" in some case, one by name in the inbox and one by preview
    // among the requests, so the same search gives a different row in each tab.
    serveList(QJsonArray{convRow("c1", "Marco Bianchi", "A domani"), convRow("c2", "Giulia", "Scheda nuova"),
                         convRow("c3", "Sara", "Posso chiederti", true), convRow("c4", "Luca", "Ciao MARCO", true),
                         QJsonValue("not a row")});
    ConversationsPage* page = openLoaded();
    // The entry that is not an object still counts here, but neither tab shows it.
    ASSERT_TRUE(waitUntil([&] { return page->conversations().size() == 5; }));
    EXPECT_EQ(page->areaState(), "list");
    EXPECT_TRUE(page->tabRow()->isVisible());
    EXPECT_EQ(page->requestsChip()->text(), QStringLiteral("Richieste · 2"));
    EXPECT_EQ(convIds(page->shownRows()), (QStringList{"c1", "c2"}));

    QTest::keyClicks(page->searchField(), "MARCO");
    EXPECT_EQ(convIds(page->shownRows()), (QStringList{"c1"}));
    EXPECT_TRUE(page->clearSearchButton()->isVisible());
    // The count stays the whole list's.
    EXPECT_EQ(page->requestsChip()->text(), QStringLiteral("Richieste · 2"));
    QTest::mouseClick(page->requestsChip(), Qt::LeftButton);
    EXPECT_TRUE(page->showsRequests());
    EXPECT_EQ(convIds(page->shownRows()), (QStringList{"c4"}));

    // Clearing the text leaves the chosen tab alone, so both requests come back.
    QTest::mouseClick(page->clearSearchButton(), Qt::LeftButton);
    EXPECT_EQ(page->searchField()->text(), "");
    EXPECT_EQ(convIds(page->shownRows()), (QStringList{"c3", "c4"}));
    QTest::keyClicks(page->searchField(), "nessuno");
    EXPECT_EQ(page->areaState(), "empty");
    EXPECT_EQ(page->emptyText(), "Nessun risultato");
    QTest::mouseClick(page->inboxChip(), Qt::LeftButton);
    EXPECT_FALSE(page->showsRequests());
}

TEST_F(ConversationsSheetTest, AListWithoutRequestsShowsNoTabRow)
{
    serveList(QJsonArray{convRow("c1", "Marco", "Ciao")});
    ConversationsPage* page = openLoaded();
    ASSERT_TRUE(waitUntil([&] { return page->conversations().size() == 1; }));
    EXPECT_FALSE(page->tabRow()->isVisible());
    EXPECT_EQ(convIds(page->shownRows()), QStringList{"c1"});
}

TEST_F(ConversationsSheetTest, OpensAsAPopoverAboveNineHundredPixelsAndAsAPageOtherwise)
{
    struct Case {
        QSize window;
        ChatListHost::Kind kind;
        QRect panel;
    };
    // A width of 900 still gives a page and 901 a popover. The popover starts at x 216, is 400
    // wide and ends 36 above the bottom edge; its height follows the window between 340 and 540. A
    // window 600 high gives 460 and a top of 600 - 36 - 460 = 104, while one of 400 is held at 340
    // and one of 1000 at 540.
    const std::vector<Case> cases = {
        {{900, 700}, ChatListHost::Kind::page, QRect(0, 0, 900, 700)},
        {{901, 400}, ChatListHost::Kind::popover, QRect(216, 400 - 36 - 340, 400, 340)},
        {{1280, 1000}, ChatListHost::Kind::popover, QRect(216, 1000 - 36 - 540, 400, 540)},
        {{1280, 600}, ChatListHost::Kind::popover, QRect(216, 600 - 36 - 460, 400, 460)},
    };
    serveList(QJsonArray{convRow("c1", "Marco", "Ciao")});
    for (const Case& cs : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(cs.window.width()).arg(cs.window.height()).toStdString());
        window.resize(cs.window);
        ConversationsPage* page = open();
        ChatListHost* host = ChatListHost::of(page);
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(int(host->kind()), int(cs.kind));
        const QRect expected = cs.panel;
        ASSERT_TRUE(waitUntil([&] { return host->panel()->geometry() == expected; }));
        if (cs.kind == ChatListHost::Kind::popover) {
            EXPECT_EQ(expected.width(), 400);
            EXPECT_EQ(expected.left(), 216);
            // QRect::bottom() is top + height - 1, hence the added 1.
            EXPECT_EQ(expected.bottom() + 1, cs.window.height() - 36);
            EXPECT_GE(expected.height(), 340);
            EXPECT_LE(expected.height(), 540);
            EXPECT_EQ(page->backButton(), nullptr);
            // A press outside the panel closes it.
            QPointer<ChatListHost> h = host;
            // The point lies 10 from the window's right edge, well beyond the panel, which ends at
            // 216 + 400 = 616.
            QTest::mousePress(host, Qt::LeftButton, {}, QPoint(cs.window.width() - 10, 10));
            // The host must be deleted, not just hidden, before the next case: open() would
            // otherwise find the old page.
            EXPECT_TRUE(waitUntil([&] { return h.isNull(); }));
        } else {
            ASSERT_NE(page->backButton(), nullptr);
            QPointer<ChatListHost> h = host;
            QTest::mouseClick(page->backButton(), Qt::LeftButton);
            EXPECT_TRUE(waitUntil([&] { return h.isNull(); }));
        }
    }
    EXPECT_EQ(ChatListHost::panelRect({1280, 400}).height(), 340);
    EXPECT_EQ(ChatListHost::panelRect({1280, 1000}).height(), 540);
    EXPECT_EQ(ChatListHost::panelRect({1280, 600}).height(), 460);
}

// Nothing stored and a list that cannot be read, or that is held past the first-load limit: an
// error with "Riprova", never "Nessuna conversazione"; "Riprova" reads again, and a held
// answer, when it comes, replaces the error.
TEST_F(ConversationsSheetTest, AnEmptyStoreAndAFailedFetchShowTheErrorWithRiprovaNeverTheEmptyState)
{
    struct Case {
        const char* name;
        Reply reply;
        QString shown;
        bool held;
    };
    // The refusal answers at once with a 500. The held list would take ten minutes, 600000 ms, so
    // it arrives only when the test releases it.
    const QList<Case> cases = {
        {"refused", Reply::json(QJsonObject{{"detail", "boom"}}, 500),
         "Impossibile caricare le conversazioni\nboom", false},
        {"held", Reply::json(QJsonArray{convRow("c1", "Marco", "Ciao")}).withDelay(600000),
         "Impossibile caricare le conversazioni\nIl server non risponde.", true},
    };
    // The first-load limit is 300 ms, while the wait for the error lasts at most 6 s and the
    // request's own limit is longer still. The held case can therefore pass only through the
    // first-load limit.
    c().set(firstLoadLimitMs, 300);
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Nothing from an earlier case to show.
        c().read(conversationListCacheProvider)->clear();
        run(c().read(localDbProvider)->clearAll());
        // Request counts start from zero in each case, which the exact numbers at the end rely on.
        backend().clearRequests();
        backend().on("GET", kConvListPath, tc.reply);
        ConversationsPage* page = open();
        EXPECT_EQ(page->areaState(), "shimmer");
        // The request's own limit is 8 s here.
        ASSERT_TRUE(waitUntil([&] { return page->areaState() == "error"; }, 6000));
        EXPECT_TRUE(page->errorState()->isVisible());
        EXPECT_EQ(page->errorState()->text(), tc.shown);
        EXPECT_TRUE(page->errorState()->retryButton()->isVisible());
        // The failure is told in the page itself, with no snack on top of it.
        EXPECT_EQ(overlay->currentSnack(), nullptr);
        // A picture is saved only when the environment names a folder, so an ordinary run writes
        // nothing.
        if (const QString dir = qEnvironmentVariable("CORVANTA_SCREENSHOT_DIR"); !dir.isEmpty() && tc.held)
            window.grab().save(dir + QStringLiteral("/conversations_list_held.png"));
        if (tc.held) {
            // Releases the answer to the first request, so the list appears with no second GET.
            // That is why the count below is 1 for the held case and 2 for the refused one, which
            // was read again.
            backend().answerDelayedNow();
        } else {
            serveList(QJsonArray{convRow("c1", "Marco", "Ciao")});
            QTest::mouseClick(page->errorState()->retryButton(), Qt::LeftButton);
        }
        ASSERT_TRUE(waitUntil([&] { return page->areaState() == "list"; }));
        EXPECT_EQ(convIds(page->shownRows()), QStringList{"c1"});
        EXPECT_EQ(listGets(), tc.held ? 1 : 2);
        QPointer<ChatListHost> host = ChatListHost::of(page);
        host->closeList();
        ASSERT_TRUE(waitUntil([&] { return host.isNull(); }));
    }
}

// A conversation whose messages answer 404 opens, from the list, on the failure with
// "Riprova", never on an empty chat; "Riprova" reads the page again.
TEST_F(ConversationsSheetTest, AConversationThatAnswers404OpensOnItsErrorNeverAnEmptyChat)
{
    const QString messages = QStringLiteral("/api/messages/conversation/c1");
    serveList(QJsonArray{convRow("c1", "Marco", "Ciao")});
    backend().on("GET", messages, Reply::json(QJsonObject{{"detail", "Not Found"}}, 404));
    ConversationsPage* page = openLoaded();
    ASSERT_TRUE(waitUntil([&] { return page->shownRows().size() == 1; }));
    clickRow(page->listView(), 0);
    ChatPage* chat = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (chat = window.findChild<ChatPage*>()) != nullptr; }));
    // The wait ends when the spinner goes, whatever follows it, so a wrong end state shows up by
    // name in the comparison below and not as a timeout.
    ASSERT_TRUE(waitUntil([&] { return chat->areaState() != "spinner"; }));
    EXPECT_EQ(chat->areaState(), "failed");
    auto* failed = chat->findChild<RetryState*>("chatFailedState");
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(failed->isVisible());
    // For a 404 the page uses its own wording and leaves out the backend's "Not Found", while the
    // refused list above showed the backend's "boom".
    EXPECT_EQ(failed->text(), "Impossibile caricare i messaggi\nElemento non trovato: potrebbe essere stato rimosso.");
    if (const QString dir = qEnvironmentVariable("CORVANTA_SCREENSHOT_DIR"); !dir.isEmpty()) {
        waitUntil([&] { return chat->y() == 0; });   // risen over the window
        window.grab().save(dir + QStringLiteral("/chat_conversation_404.png"));
    }
    // The good answer must be in place before the press, since the retry sends its request from
    // there. The sender u-c1 is the other person in convRow("c1").
    backend().on("GET", messages, Reply::json(QJsonObject{
        {"messages", QJsonArray{QJsonObject{{"id", "m1"}, {"conversation_id", "c1"}, {"sender_id", "u-c1"},
                                            {"content", "eccomi"}, {"created_at", "2024-05-02T09:00:00Z"}}}}}));
    QTest::mouseClick(failed->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return chat->areaState() == "list"; }));
    EXPECT_EQ(backend().requestsTo("GET", messages).size(), 2);
}

TEST_F(ConversationsSheetTest, ShowsTheStoredCopyAtOnceThenTheFetchedOrderWithLocalOverrides)
{
    auto db = c().read(localDbProvider);
    // Stored times have no zone and count as UTC, which makes the stored c1 of 10:00:00 one second
    // newer than the server's 09:59:59Z.
    run(db->saveConversations(QJsonArray{
        convRow("c1", "Marco", "in coda qui", false, 0, "2024-05-02T10:00:00"),
        convRow("c2", "Giulia", "vecchio", false, 2, "2024-05-01T10:00:00")}));
    // The server lists c2 first, the reverse of the stored order, and its 400 ms delay leaves time
    // to check the stored rows before it answers.
    serveList(QJsonArray{convRow("c2", "Giulia", "nuovo", false, 4, "2024-05-03T10:00:00Z"),
                         convRow("c1", "Marco", "dal server", false, 3, "2024-05-02T09:59:59Z")},
              400);
    ConversationsPage* page = open();
    // Before any answer: the stored rows, newest first.
    EXPECT_FALSE(page->isLoading());
    EXPECT_EQ(page->areaState(), "list");
    EXPECT_EQ(convIds(page->shownRows()), (QStringList{"c1", "c2"}));
    ASSERT_TRUE(waitUntil([&] { return loadsFinished == 1; }));
    const QList<QJsonObject> rows = page->shownRows();
    // The order is the server's. c2 is also newer there, so its preview and count come from the
    // server, and the stored count of 2 does not override 4.
    ASSERT_EQ(convIds(rows), (QStringList{"c2", "c1"}));
    EXPECT_EQ(rows[0]["last_message_preview"].toString(), "nuovo");
    EXPECT_EQ(rows[0]["unread_count"].toInt(), 4);
}

TEST_F(ConversationsSheetTest, TheNextOpeningShowsThisRunsLastListBeforeTheNetwork)
{
    serveList(QJsonArray{convRow("c7", "Marco", "Ciao")});
    ConversationsPage* first = openLoaded();
    ASSERT_TRUE(waitUntil([&] { return first->conversations().size() == 1; }));
    QPointer<ChatListHost> host = ChatListHost::of(first);
    host->closeList();
    ASSERT_TRUE(waitUntil([&] { return host.isNull(); }));
    // Keep the store empty so that only the list in memory can fill the page.
    run(c().read(localDbProvider)->clearAll());
    // A different id tells the two sources apart: c7 can only be the earlier list and c8 only the
    // new answer, which is 400 ms away.
    serveList(QJsonArray{convRow("c8", "Sara", "Dopo")}, 400);
    ConversationsPage* second = open();
    EXPECT_FALSE(second->isLoading());
    EXPECT_EQ(convIds(second->shownRows()), QStringList{"c7"});
    ASSERT_TRUE(waitUntil([&] { return convIds(second->shownRows()) == QStringList{"c8"}; }));
}

TEST_F(ConversationsSheetTest, ARowOpensItsChatAsShownAndTheListReloadsWhenItCloses)
{
    QJsonObject row = convRow("c1", "Marco", "Ciao", false, 2);
    row.insert("extra_key", "travels");
    serveList(QJsonArray{row});
    backend().on("GET", "/api/messages/conversation/c1", Reply::json(QJsonObject{{"messages", QJsonArray{}}}));
    ConversationsPage* page = openLoaded();
    ASSERT_TRUE(waitUntil([&] { return page->shownRows().size() == 1; }));
    // Taken after the first load, so the reload that follows the closing of the chat is the next
    // GET above this number.
    const int before = listGets();
    clickRow(page->listView(), 0);
    ChatPage* chat = nullptr;
    // The lambda looks the chat page up again at each poll and leaves the pointer set for the
    // lines below.
    ASSERT_TRUE(waitUntil([&] { return (chat = window.findChild<ChatPage*>()) != nullptr; }));
    EXPECT_TRUE(waitUntil([&] {
        return !backend().requestsTo("GET", "/api/messages/conversation/c1").isEmpty();
    }));
    auto* back = chat->findChild<QPushButton*>("chatBack");
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return listGets() == before + 1; }));
}

TEST_F(ConversationsSheetTest, ANewMessageOnTheLiveChannelReloadsWhileTheListIsShown)
{
    standin::StandinRealtime realtime;
    ASSERT_TRUE(realtime.start());
    // The realtime server has to run and be wired into the container before the page opens,
    // because the page joins its channel from there.
    standin::initRealtime(c(), realtime);
    serveList(QJsonArray{convRow("c1", "Marco", "Ciao")});
    ConversationsPage* page = openLoaded();
    ASSERT_TRUE(waitUntil([&] { return !realtime.joinsOf("realtime:conversations-list").isEmpty(); }));
    // The insert is emitted only once the page reports itself live, not merely after its join was
    // sent.
    ASSERT_TRUE(waitUntil([&] { return page->isLive(); }));
    const QJsonArray bindings = realtime.joinsOf("realtime:conversations-list").first().postgresChanges;
    ASSERT_EQ(bindings.size(), 1);
    EXPECT_EQ(bindings[0]["event"].toString(), "INSERT");
    EXPECT_EQ(bindings[0]["table"].toString(), "messages");
    const int before = listGets();
    // The new answer is set before the insert goes out. The inserted record carries no text, so
    // the new preview can only come from the reload.
    serveList(QJsonArray{convRow("c1", "Marco", "Nuovo messaggio", false, 1)});
    realtime.emitInsert("messages", QJsonObject{{"id", "m9"}, {"conversation_id", "c1"}});
    ASSERT_TRUE(waitUntil([&] { return listGets() == before + 1; }));
    EXPECT_TRUE(waitUntil([&] {
        return !page->shownRows().isEmpty() &&
               page->shownRows().first()["last_message_preview"].toString() == "Nuovo messaggio";
    }));
    QPointer<ChatListHost> host = ChatListHost::of(page);
    host->closeList();
    // Closing the list must leave the channel too, or inserts would go on arriving for a list that
    // is no longer shown.
    EXPECT_TRUE(waitUntil([&] { return realtime.leaves().contains("realtime:conversations-list"); }));
}

TEST_F(ConversationsSheetTest, ThePenOpensTheFriendsSheetAndAChosenFriendOpensHisChat)
{
    serveList(QJsonArray{});
    // Marco already has conversation 31, marcella comes with user_id and username in place of id
    // and name, and Sara matches neither search below.
    backend().on("GET", "/api/friends",
                 Reply::json(QJsonArray{QJsonObject{{"id", "u2"}, {"name", "Marco"}, {"conversation_id", 31}},
                                        QJsonObject{{"user_id", "u3"}, {"username", "marcella"}},
                                        QJsonObject{{"id", "u4"}, {"name", "Sara"}}}));
    backend().on("GET", "/api/messages/conversation/31", Reply::json(QJsonObject{{"messages", QJsonArray{}}}));
    ConversationsPage* page = openLoaded();
    EXPECT_EQ(page->emptyText(), "Nessuna conversazione");
    QTest::mouseClick(page->newChatButton(), Qt::LeftButton);
    NewChatSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = window.findChild<NewChatSheet*>()) != nullptr; }));
    EXPECT_EQ(sheet->model()->rowCount(), 3);
    QTest::keyClicks(sheet->searchField(), "MARC");
    ASSERT_EQ(sheet->model()->rowCount(), 2);
    // Typing goes on after the earlier text, so the query is now "MARCx", which matches nobody.
    QTest::keyClicks(sheet->searchField(), "x");
    EXPECT_EQ(sheet->areaState(), "empty");
    EXPECT_EQ(sheet->emptyText(), "Nessun risultato");
    // Emptying the field brings back the full list, so row 0 is Marco again.
    sheet->searchField()->clear();
    QPointer<NewChatSheet> sheetAlive = sheet;
    const int before = listGets();
    clickRow(sheet->listView(), 0);
    ChatPage* chat = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (chat = window.findChild<ChatPage*>()) != nullptr; }));
    // The sheet may be deleted or just hidden by now; either counts as closed.
    EXPECT_TRUE(waitUntil([&] { return sheetAlive.isNull() || !sheetAlive->isVisible(); }));
    // The friend's numeric conversation_id, 31, ends up as text in the path.
    EXPECT_TRUE(waitUntil([&] {
        return !backend().requestsTo("GET", "/api/messages/conversation/31").isEmpty();
    }));
    QTest::mouseClick(chat->findChild<QPushButton*>("chatBack"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return listGets() == before + 1; }));
}

// Friends that cannot be read: the new-chat sheet shows the error with "Riprova", never "Nessun
// amico aggiunto"; "Riprova" reads them again into the sheet.
TEST_F(ConversationsSheetTest, FriendsThatCannotBeFetchedGiveTheErrorWithRiprova)
{
    serveList(QJsonArray{});
    backend().on("GET", "/api/friends", Reply::json(QJsonObject{{"detail", "no"}}, 503));
    ConversationsPage* page = openLoaded();
    QTest::mouseClick(page->newChatButton(), Qt::LeftButton);
    NewChatSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = window.findChild<NewChatSheet*>()) != nullptr; }));
    // Compared with no wait, so the sheet must already be in its error state when it is first
    // found.
    EXPECT_EQ(sheet->areaState(), "error");
    ASSERT_TRUE(waitUntil([&] { return sheet->errorState()->isVisible(); }));
    EXPECT_EQ(sheet->errorState()->text(), "Impossibile caricare gli amici\nno");
    // With the answer replaced before the press, the retry can fill the same sheet without opening
    // it again.
    backend().on("GET", "/api/friends", Reply::json(QJsonArray{QJsonObject{{"id", "u2"}, {"name", "Marco"}}}));
    QTest::mouseClick(sheet->errorState()->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet->areaState() == "list"; }));
    EXPECT_EQ(sheet->model()->rowCount(), 1);
    EXPECT_EQ(backend().requestsTo("GET", "/api/friends").size(), 2);
}
