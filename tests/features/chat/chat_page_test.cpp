#include "features/chat/chat_page.h"

#include "core/platform/image_picker.h"
#include "core/state/core_providers.h"
#include "core/state/offline_providers.h"
#include "core/store/disk_caches.h"
#include "core/store/local_db.h"
#include "core/store/sync_queue.h"
#include "core/utils/server_time.h"
#include "features/chat/chat_conversation.h"
#include "features/chat/chat_media.h"
#include "features/chat/chat_message_model.h"
#include "features/chat/chat_message_view.h"
#include "features/live/intent_sheets.h"
#include "features/live/live_providers.h"
#include "features/live/websocket_service.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "kit/net_image_loader.h"
#include "kit/retry_state.h"
#include "support/standin_realtime.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "support/window_shots.h"

#include <QBuffer>
#include <QDateTime>
#include <QPaintEvent>
#include <QScreen>
#include <QTimeZone>
#include <QUuid>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using standin::RecordedRequest;
using standin::Reply;
using testutil::run;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

const QString kChatSend = QStringLiteral("/api/messages/send");
const QString kChatPagePath = QStringLiteral("/api/messages/conversation/c1");

// The minute is padded to two digits, so 5 gives 10:05:00Z; it has to stay below 60 to make a
// valid time. Messages with a higher minute are newer, which is what the order checks rely on.
QJsonObject chatMsg(const QString& id, const QString& sender, const QString& content, int minute,
                    const QJsonObject& extra = {})
{
    QJsonObject m{{"id", id},
                  {"conversation_id", "c1"},
                  {"sender_id", sender},
                  {"content", content},
                  {"created_at", QStringLiteral("2024-05-01T10:%1:00Z").arg(minute, 2, 10, QLatin1Char('0'))},
                  {"is_read", false}};
    // The extra fields go in last, so they can replace a default as well as add to it: passing
    // conversation_id c2 turns the message into one of another chat.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        m.insert(it.key(), it.value());
    return m;
}

QStringList chatIds(ChatConversation* conv)
{
    // Keeps the model's own order, oldest first, so comparing the list checks order and duplicates
    // together with the content.
    QStringList ids;
    for (const QJsonObject& m : conv->model()->messages())
        ids << chatmsg::idOf(m);
    return ids;
}

// A key as the backend's writes expect it: a random (version 4) UUID in its usual text form.
bool chatIsUuidKey(const QString& key)
{
    // QUuid::fromString also accepts braces and capitals. Writing the value out again and
    // comparing rejects those forms, and a temporary id such as pending-1 fails earlier as a null
    // UUID.
    const QUuid uuid = QUuid::fromString(key);
    return !uuid.isNull() && uuid.version() == QUuid::Random &&
           uuid.toString(QUuid::WithoutBraces) == key;
}

QString chatCompact(const QJsonObject& o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Plays nothing: it logs the calls in order and reports the state changes itself. The end of a
// recording does not come by itself, so a test emits finished by hand.
class ChatFakePlayer : public ChatMediaPlayer {
public:
    using ChatMediaPlayer::ChatMediaPlayer;
    QStringList calls;
    bool playing = false;
    void play(const QString& url) override { calls << "play " + url; playing = true; Q_EMIT playingChanged(true); }
    void pause() override { calls << "pause"; playing = false; Q_EMIT playingChanged(false); }
    void resume() override { calls << "resume"; playing = true; Q_EMIT playingChanged(true); }
    // Clears the flag without emitting playingChanged, unlike the other three calls.
    void stop() override { calls << "stop"; playing = false; }
    bool isPlaying() const override { return playing; }
};

// Answers every pick with the value next holds at that moment. While next is unset the answer is
// an empty optional, so a test has to fill it before it picks.
class ChatFakePicker : public ImagePicker {
public:
    std::optional<PickedMedia> next;
    QCoro::Task<std::optional<PickedMedia>> pickImage() override
    {
        auto copy = next;
        co_return copy;
    }
};

// A signed-in user "u1" talking to "u2" in conversation "c1", in a 1280 x 720 window.
class ChatPageTest : public ::testing::Test {
protected:
    // The order matters: routes and overrides are in place before the providers are read and
    // before a page is built, so nothing gets the real player or picker first.
    ChatPageTest()
    {
        // Fallback for reads a test does not care about; the routes for the conversation and its
        // media are added by each test.
        backend().on("GET", "*", Reply::json(QJsonObject{}));
        backend().on("POST", "/api/messages/conversation/c1/read", Reply::json(QJsonObject{}));
        // The factory notes the last player it made in the fixture, so player stays null until
        // something asks for one. The parent passed in owns it.
        c().overrideWith(chatMediaPlayerFactoryProvider,
                         std::make_shared<ChatMediaPlayerFactory>([this](QObject* parent) -> ChatMediaPlayer* {
                             player = new ChatFakePlayer(parent);
                             return player;
                         }));
        picker = std::make_shared<ChatFakePicker>();
        c().overrideWith<ImagePicker>(imagePickerProvider, picker);
        app.storeSession("tok-u1", TestApp::storedUser("u1", "anna", "tok-u1"));
        auto auth = c().read(authProvider);
        // Waits for the stored session to be restored, so that a page opened by a test already
        // knows u1 as the signed-in user. Own and foreign bubbles depend on that.
        EXPECT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
        window.resize(1280, 720);
        // A child of the window, which deletes it. It is made before any page, so open() has to
        // bring it back to the front.
        overlay = new OverlayHost(&window);
        window.show();
    }

    ProviderContainer& c() { return app.container(); }
    standin::StandInBackend& backend() { return app.backend(); }
    std::shared_ptr<LocalDb> db() { return c().read(localDbProvider); }

    // Sets the first-page answer for c1. A delay far longer than the test holds the answer back
    // until answerDelayedNow releases it, which gives a stable moment to look at the page before
    // the network has spoken.
    void servePage(const QJsonArray& messages, int delayMs = 0)
    {
        backend().on("GET", kChatPagePath, Reply::json(QJsonObject{{"messages", messages}}).withDelay(delayMs));
    }

    // Builds the page without an event loop turn, so a test can look at its very first state. An
    // earlier page is not removed: a test that opens twice deletes the first one itself.
    ChatPage* open(const QJsonObject& conversation = {{"id", "c1"},
                                                      {"other_user_id", "u2"},
                                                      {"other_user_name", "Marco"}})
    {
        page = new ChatPage(c(), conversation, &window);
        page->setGeometry(window.rect());
        page->show();
        // A new child widget is stacked above its siblings, so without this the page would cover
        // the sheets and snackbars of the overlay.
        overlay->raise();
        return page;
    }

    // Valid only after open(), as it reads through the page pointer.
    ChatConversation* conv() { return page->conversation(); }

    // Replaces whatever the input holds, then submits with Return as a user would. The keypress is
    // handled before this returns, so an optimistic bubble can be checked right after it.
    void typeAndSend(const QString& text)
    {
        page->input()->setText(text);
        QTest::keyClick(page->input(), Qt::Key_Return);
    }

    QList<RecordedRequest> sends() { return backend().requestsTo("POST", kChatSend); }

    // The connect task is started and left to run, while the wait turns the event loop until the
    // socket is open. Frames sent by the backend before that would have no receiver.
    std::shared_ptr<WebSocketService> openSocket()
    {
        auto ws = c().read(websocketServiceProvider);
        fireAndForget(ws->connect(), "[test]");
        EXPECT_TRUE(waitUntil([&] { return ws->isOpen(); }));
        return ws;
    }

    // First among the members, so last to be destroyed: the window and its pages go while the
    // container they were built with still exists.
    TestApp app;
    QWidget window;
    OverlayHost* overlay = nullptr;
    ChatPage* page = nullptr;
    ChatFakePlayer* player = nullptr;
    std::shared_ptr<ChatFakePicker> picker;
};

} // namespace

TEST_F(ChatPageTest, ShowsTheStoredCopyBeforeTheNetworkThenMergesTheServerPageOnce)
{
    QJsonObject queued = chatMsg("pending-1", "me", "in coda", 9, {{"_queued", true}});
    // Saved newest first on purpose, so the order seen on screen must come from sorting by time
    // and not from the order of storing.
    run(db()->saveMessages("c1", QJsonArray{chatMsg("m2", "u2", "seconda", 2), chatMsg("m1", "u1", "prima", 1)}));
    // This write takes no conversation argument, so the conversation travels inside the message as
    // _conv_id.
    run(db()->addMessage([&] { QJsonObject q = queued; q.insert("_conv_id", "c1"); return q; }()));
    // Held for 60 s, far beyond the checks that follow, so what they see can only be the stored
    // copy.
    servePage(QJsonArray{chatMsg("m1", "u1", "prima", 1), chatMsg("m2", "u2", "seconda", 2),
                         chatMsg("m3", "u2", "terza", 3)},
              60000);
    // The checks right after this run before any turn of the event loop: stored messages must be
    // listed while the page is being built.
    open();
    // Before any answer: the stored copy, ordered by time, on screen.
    EXPECT_EQ(chatIds(conv()), (QStringList{"m1", "m2", "pending-1"}));
    EXPECT_EQ(page->areaState(), "list");
    EXPECT_FALSE(conv()->isLoaded());
    // Still so once the read is out and held.
    ASSERT_TRUE(waitUntil([&] { return !backend().requestsTo("GET", kChatPagePath).isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(chatIds(conv()), (QStringList{"m1", "m2", "pending-1"}));
    EXPECT_FALSE(conv()->isLoaded());
    backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return conv()->isLoaded(); }));
    // m1 and m2 come from both sources and are listed once, by id. m3 at 10:03 goes before the
    // queued message at 10:09, which the server's page does not hold and must not drop.
    EXPECT_EQ(chatIds(conv()), (QStringList{"m1", "m2", "m3", "pending-1"}));
    const auto gets = backend().requestsTo("GET", kChatPagePath);
    // One read in all: showing the stored copy must not lead to a second request.
    ASSERT_EQ(gets.size(), 1);
    EXPECT_EQ(gets.first().queryItem("limit"), "50");
    EXPECT_TRUE(waitUntil([&] { return backend().requestsTo("POST", "/api/messages/conversation/c1/read").size() == 1; }));
    // Row 0 is the newest message and sits at the bottom of the list.
    EXPECT_EQ(chatmsg::idOf(conv()->model()->messageAtRow(0)), "pending-1");
    ChatMessageView* view = page->messageView();
    // A larger top means lower on screen.
    EXPECT_GT(view->rowRect(0).top(), view->rowRect(1).top());
}

TEST_F(ChatPageTest, AFailedPageWithNothingStoredSaysSoInsteadOfLoadingOnAndASendStillShows)
{
    // An error answer with nothing stored leaves the page with no content; the detail of the
    // answer becomes the second line of the failure text.
    backend().on("GET", kChatPagePath, Reply::json(QJsonObject{{"detail", "boom"}}, 500));
    backend().on("POST", kChatSend, Reply::json(QJsonObject{{"conversation_id", "c1"},
                                                          {"message", chatMsg("s1", "u1", "ciao", 5)}}));
    open();
    // Checked before the answer can arrive, as no event loop turn has passed since open().
    EXPECT_EQ(page->areaState(), "spinner");
    ASSERT_TRUE(waitUntil([&] { return page->areaState() == "failed"; }));
    EXPECT_FALSE(conv()->isLoaded());
    auto* failed = page->findChild<RetryState*>("chatFailedState");
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(failed->isVisible());
    EXPECT_TRUE(failed->text().contains("Impossibile caricare i messaggi")) << failed->text().toStdString();
    EXPECT_TRUE(failed->text().endsWith("\nboom")) << failed->text().toStdString();
    EXPECT_TRUE(failed->retryButton()->isVisible());
    typeAndSend("ciao");
    // The message from the send's answer is enough to leave the failed state, although the page
    // itself was never read.
    ASSERT_TRUE(waitUntil([&] { return chatIds(conv()) == QStringList{"s1"}; }));
    EXPECT_EQ(page->areaState(), "list");
}

// A page held past the first-load limit with nothing stored: the failure with "Riprova" in place
// of the spinner; the held answer still lands. "Riprova" reads the page again.
TEST_F(ChatPageTest, APageHeldPastTheLimitSaysSoAndItsAnswerStillLands)
{
    // Set before the page opens, so that its first load runs with 300 ms.
    c().set(firstLoadLimitMs, 300);
    servePage(QJsonArray{chatMsg("m1", "u2", "eccomi", 1)}, 600000);
    open();
    EXPECT_EQ(page->areaState(), "spinner");
    // The request's own limit is 8 s here.
    ASSERT_TRUE(waitUntil([&] { return page->areaState() == "failed"; }, 6000));
    auto* failed = page->findChild<RetryState*>("chatFailedState");
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->text(), "Impossibile caricare i messaggi\nIl server non risponde.");
    // The limit changes only what is shown. The request was not dropped, so its late answer still
    // fills the list.
    backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return page->areaState() == "list"; }));
    EXPECT_EQ(chatIds(conv()), QStringList{"m1"});

    // Another chat, whose first try never answers: "Riprova" asks again and that answer shows.
    const QString other = QStringLiteral("/api/messages/conversation/c2");
    const Reply second = Reply::json(QJsonObject{{"messages", QJsonArray{chatMsg("m2", "u2", "seconda", 2)}}});
    backend().on("GET", other, Reply(second).withDelay(600000));
    // The old page is deleted in a later event loop turn, by which time open() has already pointed
    // page at the new one.
    page->deleteLater();
    open({{"id", "c2"}, {"other_user_id", "u2"}, {"other_user_name", "Marco"}});
    ASSERT_TRUE(waitUntil([&] { return page->areaState() == "failed"; }, 6000));
    // Replaces the route for requests still to come; the first request keeps its long delay, so
    // the list can be filled only by the second.
    backend().on("GET", other, second);
    QTest::mouseClick(page->findChild<RetryState*>("chatFailedState")->retryButton(), Qt::LeftButton);
    // The spinner is back within the click itself, before any answer.
    EXPECT_EQ(page->areaState(), "spinner");
    ASSERT_TRUE(waitUntil([&] { return page->areaState() == "list"; }));
    EXPECT_EQ(chatIds(conv()), QStringList{"m2"});
    // One from opening the page, still held, and one from the button.
    EXPECT_EQ(backend().requestsTo("GET", other).size(), 2);
    // Lets the held first answer go before the test ends.
    backend().answerDelayedNow();
}

TEST_F(ChatPageTest, ANewConversationShowsTheEmptyStateWithoutRequestsAndTakesItsIdFromTheFirstSend)
{
    standin::StandinRealtime realtime;
    ASSERT_TRUE(realtime.start());
    standin::initRealtime(c(), realtime);
    backend().on("POST", kChatSend, Reply::json(QJsonObject{{"conversation_id", "c9"},
                                                          {"message", chatMsg("s1", "u1", "ciao", 5)}}));
    // Signing in may already have made requests, so the check compares with this count and not
    // with zero.
    const int before = backend().count();
    // An empty id means a conversation the backend does not have yet: there is nothing to read and
    // no channel to join, only the other user's id to send to.
    open({{"id", ""}, {"other_user_id", "u2"}});
    EXPECT_EQ(page->areaState(), "empty");
    EXPECT_EQ(backend().count(), before);
    EXPECT_FALSE(conv()->hasRealtimeChannel());
    typeAndSend("ciao");
    ASSERT_TRUE(waitUntil([&] { return chatIds(conv()) == QStringList{"s1"}; }));
    // The message inside the answer says c1 and the field beside it c9, so the id must come from
    // the latter. The live channel is then joined under that id.
    EXPECT_EQ(conv()->conversationId(), "c9");
    EXPECT_TRUE(waitUntil([&] { return !realtime.joinsOf("realtime:chat:c9").isEmpty(); }));
}

TEST_F(ChatPageTest, SendsTheTrimmedTextWithAKeyOfItsOwnAndTheAnswerReplacesTheBubble)
{
    servePage({});
    // Answers with the content it received, so the trimming is checked on the real body. The 200
    // ms keep the send in flight long enough for the second submit below.
    backend().on("POST", kChatSend, [](const RecordedRequest& r) {
        QJsonObject m = chatMsg("srv-9", "u1", r.json()["content"].toString(), 7);
        return Reply::json(QJsonObject{{"conversation_id", "c1"}, {"message", m}}).withDelay(200);
    });
    open();
    ASSERT_TRUE(waitUntil([&] { return conv()->isLoaded(); }));
    // Blanks count as empty: the button is disabled and Return adds nothing, which the single
    // bubble counted below confirms.
    page->input()->setText("   ");
    EXPECT_FALSE(page->sendButton()->isEnabled());
    QTest::keyClick(page->input(), Qt::Key_Return);
    typeAndSend("  ciao Marco  ");
    EXPECT_EQ(page->input()->text(), "");
    // The bubble is there as soon as the key is handled, well before the 200 ms answer.
    ASSERT_EQ(conv()->model()->size(), 1);
    const QJsonObject optimistic = conv()->model()->at(0);
    const QString pendingId = chatmsg::idOf(optimistic);
    EXPECT_TRUE(pendingId.startsWith("pending-"));
    // The local time is written in UTC, so it can be ordered together with the server's times.
    EXPECT_TRUE(chatmsg::textOf(optimistic, "created_at").endsWith("Z"));
    // A second submit while the first runs does nothing.
    typeAndSend("ancora");
    EXPECT_EQ(conv()->model()->size(), 1);
    // The list holds srv-9 alone, so the answer took the place of the temporary bubble and was not
    // added next to it.
    ASSERT_TRUE(waitUntil([&] { return chatIds(conv()) == QStringList{"srv-9"}; }));
    const auto posted = sends();
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].json()["content"].toString(), "ciao Marco");
    EXPECT_EQ(posted[0].json()["receiver_id"].toString(), "u2");
    // The same key travels in the body and in the header, and the two have to agree.
    const QString key = posted[0].json()["idempotency_key"].toString();
    EXPECT_TRUE(chatIsUuidKey(key)) << key.toStdString();
    EXPECT_EQ(posted[0].header("Idempotency-Key"), key);
    // Without a reply the field is left out altogether, not sent empty.
    EXPECT_FALSE(posted[0].json().toObject().contains("reply_to_message_id"));

    // The next message, sent as soon as the first is answered, has a key of its own.
    typeAndSend("e poi");
    // The request is recorded before its answer has been handled, so the count alone would end the
    // wait while the send is still running.
    ASSERT_TRUE(waitUntil([&] { return sends().size() == 2 && !conv()->isSending(); }));
    const QString next = sends()[1].json()["idempotency_key"].toString();
    EXPECT_TRUE(chatIsUuidKey(next)) << next.toStdString();
    // Two messages with one key could be taken for a repeat of the same send, so each new message
    // needs its own.
    EXPECT_NE(next, key);
    EXPECT_EQ(sends()[1].header("Idempotency-Key"), next);
}

TEST_F(ChatPageTest, OfflineTheSameBodyAndKeyAreQueuedAndDeliveredOnceWithTheMarkFollowing)
{
    // A stored conversation with an old preview, so that the change of preview made by an offline
    // send can be seen.
    run(db()->saveConversations(QJsonArray{QJsonObject{{"id", "c1"}, {"last_message_preview", "vecchio"}}}));
    servePage({});
    open();
    ASSERT_TRUE(waitUntil([&] { return conv()->isLoaded(); }));
    // Refused only after the page has loaded, so it is the send that fails and not the first read.
    backend().refuseConnections();
    typeAndSend("sono offline");
    auto queue = c().read(syncQueueProvider);
    // The drain the enqueue starts has given up before the backend returns.
    ASSERT_TRUE(waitUntil([&] {
        return queue->storedCount() == 1 && !conv()->isSending() && !queue->isDraining() &&
               app.api()->requestsInFlight() == 0;
    }));
    const QJsonObject bubble = conv()->model()->at(0);
    const QString pendingId = chatmsg::idOf(bubble);
    // The bubble and the stored row carry one temporary id, which lets the delivery find both
    // later.
    EXPECT_TRUE(chatmsg::flag(bubble, "_queued"));
    const auto stored = db()->getMessages("c1");
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(chatmsg::idOf(stored[0]), pendingId);
    EXPECT_EQ(db()->getConversations().first()["last_message_preview"].toString(), "sono offline");

    // The route is set before connections are accepted, so no attempt can reach the backend
    // without an answer ready.
    backend().on("POST", kChatSend, Reply::json(QJsonObject{{"conversation_id", "c1"},
                                                          {"message", chatMsg("srv-1", "u1", "sono offline", 8)}}));
    backend().acceptConnections();
    run(queue->drain());
    ASSERT_TRUE(waitUntil([&] { return !chatmsg::flag(conv()->model()->at(0), "_queued"); }));
    // A second drain finds nothing left; with the count of one below, it shows that a delivered
    // message is not sent again.
    run(queue->drain());
    const auto delivered = sends();
    ASSERT_EQ(delivered.size(), 1);
    const QString key = delivered[0].json()["idempotency_key"].toString();
    EXPECT_TRUE(chatIsUuidKey(key)) << key.toStdString();
    // The key is independent of the temporary id: the first is for the backend, the second only
    // names the bubble.
    EXPECT_NE(key, pendingId);
    EXPECT_EQ(delivered[0].json()["content"].toString(), "sono offline");
    EXPECT_EQ(delivered[0].header("Idempotency-Key"), key);
    EXPECT_EQ(queue->storedCount(), 0);
    // The mark goes from the stored copy as well as from the bubble, or the message would look
    // queued again when the chat is next opened.
    EXPECT_FALSE(chatmsg::flag(db()->getMessages("c1").first(), "_queued"));
}

// A message queued by an earlier version, its temporary id as its key and no id of its own on
// the queue's item, still loses its queued mark when it is delivered.
TEST_F(ChatPageTest, AMessageQueuedUnderItsTemporaryIdStillLosesItsMarkWhenDelivered)
{
    QJsonObject queued = chatMsg("pending-5", "me", "da prima", 5, {{"_queued", true}, {"_conv_id", "c1"}});
    run(db()->addMessage(queued));
    auto queue = c().read(syncQueueProvider);
    // Refused before the enqueue, so the drain that starts with it cannot deliver and the item
    // stays for the explicit drain.
    backend().refuseConnections();
    // The id of the temporary bubble is itself the key here, which leaves the key as the only link
    // between the queue's item and the stored message.
    run(queue->enqueue(QJsonObject{{"receiver_id", "u2"}, {"content", "da prima"}, {"idempotency_key", "pending-5"}},
                       kChatSend, QStringLiteral("pending-5")));
    ASSERT_TRUE(waitUntil([&] { return !queue->isDraining() && app.api()->requestsInFlight() == 0; }));
    backend().on("POST", kChatSend, Reply::json(QJsonObject{{"conversation_id", "c1"},
                                                          {"message", chatMsg("srv-5", "u1", "da prima", 5)}}));
    backend().acceptConnections();
    run(queue->drain());
    ASSERT_EQ(sends().size(), 1);
    // The key goes out exactly as it was queued, even though it is not a UUID.
    EXPECT_EQ(sends()[0].header("Idempotency-Key"), "pending-5");
    EXPECT_EQ(queue->storedCount(), 0);
    // No page is open in this test, so the mark is cleared in the store without the help of a
    // conversation on screen.
    ASSERT_TRUE(waitUntil([&] { return !chatmsg::flag(db()->getMessages("c1").first(), "_queued"); }));
}

TEST_F(ChatPageTest, AQueuedMessageTheBackendRefusesForGoodShowsAsFailedAtOnce)
{
    servePage({});
    open();
    ASSERT_TRUE(waitUntil([&] { return conv()->isLoaded(); }));
    backend().refuseConnections();
    typeAndSend("non passerà");
    auto queue = c().read(syncQueueProvider);
    // The item must be stored and all work idle first, so that the refusal comes from the explicit
    // drain and not from an attempt still under way.
    ASSERT_TRUE(waitUntil([&] {
        return queue->storedCount() == 1 && !conv()->isSending() && !queue->isDraining() &&
               app.api()->requestsInFlight() == 0;
    }));
    ASSERT_TRUE(chatmsg::flag(conv()->model()->at(0), "_queued"));
    // A refused connection keeps the item for later, while this 422 is final: the item leaves the
    // queue and is not tried again.
    backend().on("POST", kChatSend, Reply::json(QJsonObject{{"detail", "Destinatario non valido"}}, 422));
    backend().acceptConnections();
    run(queue->drain());
    EXPECT_EQ(queue->storedCount(), 0);
    // Read with no wait after the drain: by the time it returns, the bubble must already have gone
    // from queued to failed, with its text kept.
    const QJsonObject bubble = conv()->model()->at(0);
    EXPECT_FALSE(chatmsg::flag(bubble, "_queued"));
    EXPECT_TRUE(chatmsg::flag(bubble, "_failed"));
    EXPECT_EQ(chatmsg::textOf(bubble, "content"), "non passerà");
}

TEST_F(ChatPageTest, ARejectedSendKeepsItsBubbleWithItsRetryLeavesTheInputEmptyAndARetryReusesTheKey)
{
    servePage({});
    // The backend was reached and answered with an error, so the message is marked as failed and
    // not put in the queue as when offline.
    backend().on("POST", kChatSend, Reply::json(QJsonObject{{"detail", "boom"}}, 500));
    open();
    ASSERT_TRUE(waitUntil([&] { return conv()->isLoaded(); }));
    typeAndSend("riprova");
    ASSERT_TRUE(waitUntil([&] { return !conv()->isSending(); }));
    ASSERT_EQ(conv()->model()->size(), 1);
    const QJsonObject failed = conv()->model()->at(0);
    EXPECT_TRUE(chatmsg::flag(failed, "_failed"));
    EXPECT_EQ(chatmsg::textOf(failed, "content"), QStringLiteral("riprova"));
    EXPECT_EQ(overlay->currentSnackText(), "Errore invio messaggio");
    // The text is kept by the bubble alone: a second Return sends nothing twice.
    EXPECT_EQ(page->input()->text(), QString());
    EXPECT_FALSE(page->sendButton()->isEnabled());
    // Return on the emptied input must do nothing; the bubble already holds the text, and sending
    // from both would post it twice.
    QTest::keyClick(page->input(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(sends().size(), 1);
    EXPECT_EQ(conv()->model()->size(), 1);
    // Something typed meanwhile is not overwritten by a later failure either.
    page->input()->setText(QStringLiteral("bozza"));

    // The route now succeeds, so the retry can be told from the first attempt by its answer.
    backend().on("POST", kChatSend, Reply::json(QJsonObject{{"conversation_id", "c1"},
                                                          {"message", chatMsg("srv-2", "u1", "riprova", 9)}}));
    // Tapping the failed bubble sends it again.
    ChatMessageView* view = page->messageView();
    const QRect bubble = view->bubbleRect(0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, bubble.center());
    ASSERT_TRUE(waitUntil([&] { return chatIds(conv()) == QStringList{"srv-2"}; }));
    const auto posted = sends();
    // Two requests, the failed one and the retry. Both carry the same key, so a backend that had
    // in fact stored the first could recognise the second as the same message.
    ASSERT_EQ(posted.size(), 2);
    const QString key = posted[0].json()["idempotency_key"].toString();
    EXPECT_TRUE(chatIsUuidKey(key)) << key.toStdString();
    EXPECT_EQ(posted[1].json()["idempotency_key"].toString(), key);
    EXPECT_EQ(posted[0].header("Idempotency-Key"), key);
    EXPECT_EQ(posted[1].header("Idempotency-Key"), key);
    // The draft typed in between is untouched by the retry, which takes its text from the bubble.
    EXPECT_EQ(page->input()->text(), QStringLiteral("bozza"));
}

TEST_F(ChatPageTest, EmailNotVerifiedOpensTheVerificationSheetInsteadOfTheError)
{
    servePage({});
    // The same failed send as any other error, told apart by its detail text: this one must open a
    // sheet and show no error snackbar.
    backend().on("POST", kChatSend, Reply::json(QJsonObject{{"detail", "email_not_verified"}}, 403));
    open();
    ASSERT_TRUE(waitUntil([&] { return conv()->isLoaded(); }));
    typeAndSend("ciao");
    ASSERT_TRUE(waitUntil([&] { return !overlay->sheets().isEmpty(); }));
    EXPECT_NE(overlay->currentSnackText(), "Errore invio messaggio");
}

TEST_F(ChatPageTest, OneMessageArrivingByBothLiveSourcesIsListedOnce)
{
    standin::StandinRealtime realtime;
    ASSERT_TRUE(realtime.start());
    standin::initRealtime(c(), realtime);
    servePage({});
    auto ws = openSocket();
    open();
    ASSERT_TRUE(waitUntil([&] { return conv()->isLoaded(); }));
    // The channel must be joined before the insert is emitted, or there would be nobody to receive
    // it.
    ASSERT_TRUE(waitUntil([&] { return !realtime.joinsOf("realtime:chat:c1").isEmpty(); }));
    const QJsonObject incoming = chatMsg("m7", "u2", "ciao da Marco", 7);
    ASSERT_EQ(realtime.emitInsert("messages", incoming), 1);
    ASSERT_TRUE(waitUntil([&] { return conv()->model()->size() == 1; }));
    // The same message again with the same id, now over the socket: it has to be recognised and
    // not listed twice.
    backend().sendWebSocketFrame(chatCompact({{"type", "new_message"}, {"message", incoming}}));
    // Another conversation's message, then a marker that proves the frames were handled.
    backend().sendWebSocketFrame(chatCompact({{"type", "new_message"},
                                              {"message", chatMsg("x1", "u3", "altro", 7, {{"conversation_id", "c2"}})}}));
    backend().sendWebSocketFrame(chatCompact({{"type", "new_message"}, {"message", chatMsg("m8", "u2", "fine", 8)}}));
    // m8 was sent last, so once it shows, the frames before it have been handled as well. Only
    // then does the absence of a second m7 and of x1 prove anything.
    ASSERT_TRUE(waitUntil([&] { return conv()->model()->size() == 2; }));
    EXPECT_EQ(chatIds(conv()), (QStringList{"m7", "m8"}));
}

TEST_F(ChatPageTest, OnlyTheSignedInUsersOwnEchoIsHiddenNeverAnotherUsersSameText)
{
    servePage({});
    // Held for 60 s, so the echo over the socket arrives before the answer and finds only the
    // temporary bubble.
    backend().on("POST", kChatSend, Reply::json(QJsonObject{{"conversation_id", "c1"},
                                                          {"message", chatMsg("s5", "u1", "ok", 5)}}).withDelay(60000));
    auto ws = openSocket();
    open();
    ASSERT_TRUE(waitUntil([&] { return conv()->isLoaded(); }));
    typeAndSend("ok");
    // The other participant writes the same text: listed. The own echo: dropped.
    backend().sendWebSocketFrame(chatCompact({{"type", "new_message"}, {"message", chatMsg("o1", "u2", "ok", 5)}}));
    backend().sendWebSocketFrame(chatCompact({{"type", "new_message"}, {"message", chatMsg("s5", "u1", "ok", 5)}}));
    ASSERT_TRUE(waitUntil([&] { return chatIds(conv()).contains("o1"); }));
    // While the send is held, its echo lists nothing.
    EXPECT_FALSE(waitUntil([&] { return chatIds(conv()).contains("s5"); }, 150));
    EXPECT_TRUE(conv()->isSending());
    ASSERT_EQ(backend().requestsTo("POST", kChatSend).size(), 1);
    // Only the answer turns the temporary bubble into s5.
    backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return !conv()->isSending(); }));
    // Both messages carry 10:05:00Z, so their times do not order them. The user's own, sent first,
    // is expected first, and s5 appears once although it came as echo and as answer.
    EXPECT_EQ(chatIds(conv()), (QStringList{"s5", "o1"}));
    // Read receipts mark own messages only.
    backend().sendWebSocketFrame(chatCompact({{"type", "messages_read"}, {"conversation_id", "c1"}}));
    ASSERT_TRUE(waitUntil([&] { return chatmsg::flag(conv()->model()->at(0), "is_read"); }));
    // Index 1 is the message from u2, which the receipt must leave alone.
    EXPECT_FALSE(chatmsg::flag(conv()->model()->at(1), "is_read"));
}

TEST_F(ChatPageTest, AReactionToggledTwiceSendsTheEmojiThenNothingAndAFailureRollsBack)
{
    servePage({chatMsg("m1", "u2", "bello", 1)});
    backend().on("POST", "/api/messages/m1/react", Reply::json(QJsonObject{}));
    open();
    ASSERT_TRUE(waitUntil([&] { return conv()->isLoaded(); }));
    const QString thumbs = QStringLiteral("\U0001F44D");
    // The reaction shows at once, ahead of the answer, which is why the vote is read on the next
    // line with no wait.
    conv()->react(conv()->model()->at(0), thumbs);
    EXPECT_EQ(conv()->myReactionFor(conv()->model()->at(0)), thumbs);
    // The chip under the bubble toggles it off again.
    ChatMessageView* view = page->messageView();
    // The chips are laid out relative to their row, so the row's corner is added to reach viewport
    // coordinates. bubbleRect, used for clicks elsewhere, needs no such step.
    const ChatBubbleLayout l = view->layoutOf(0);
    ASSERT_EQ(l.chips.size(), 1);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, l.chips[0].center() + view->rowRect(0).topLeft());
    // The only vote is gone, so the whole entry goes and does not stay with a count of zero.
    EXPECT_TRUE(conv()->model()->at(0)["reactions"].toArray().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return backend().requestsTo("POST", "/api/messages/m1/react").size() == 2; }));
    const auto reacts = backend().requestsTo("POST", "/api/messages/m1/react");
    EXPECT_EQ(reacts[0].json()["emoji"].toString(), thumbs);
    // Taking a reaction back is sent to the same route with an empty emoji, not with a request of
    // another kind.
    EXPECT_EQ(reacts[1].json()["emoji"].toString(), "");

    // From here the route fails. The new vote is shown first and then withdrawn, which returns the
    // list to the empty state it had before.
    backend().on("POST", "/api/messages/m1/react", Reply::json(QJsonObject{{"detail", "no"}}, 500));
    conv()->react(conv()->model()->at(0), QStringLiteral("\U0001F602"));
    ASSERT_TRUE(waitUntil([&] { return overlay->currentSnackText() == "Impossibile reagire"; }));
    EXPECT_TRUE(conv()->model()->at(0)["reactions"].toArray().isEmpty());
}

TEST_F(ChatPageTest, AReactionEventKeepsTheUsersOwnVote)
{
    // The stored state says that u1 voted for A; this is the only source for the user's own mark.
    servePage({chatMsg("m1", "u2", "bello", 1,
                       {{"reactions", QJsonArray{QJsonObject{{"emoji", "A"}, {"count", 1}, {"by_me", true}}}}})});
    open();
    ASSERT_TRUE(waitUntil([&] { return conv()->isLoaded(); }));
    // The event's by_me values do not describe this user, so the local ones win: A keeps true
    // although the event says false, and B gets false although the event says true.
    conv()->onMessageReacted("c1", "m1", QJsonArray{QJsonObject{{"emoji", "A"}, {"count", 2}, {"by_me", false}},
                                                    QJsonObject{{"emoji", "B"}, {"count", 1}, {"by_me", true}}});
    const QJsonArray r = conv()->model()->at(0)["reactions"].toArray();
    ASSERT_EQ(r.size(), 2);
    EXPECT_TRUE(r[0]["by_me"].toBool());
    EXPECT_FALSE(r[1]["by_me"].toBool());
    // Another conversation's event changes nothing.
    conv()->onMessageReacted("c2", "m1", QJsonArray{});
    EXPECT_EQ(conv()->model()->at(0)["reactions"].toArray().size(), 2);
}

TEST_F(ChatPageTest, AFailedDeleteIsRolledBackWithItsContentMediaAndQuote)
{
    const QJsonObject quoted{{"id", "m0"}, {"content", "su"}};
    // The message carries everything a delete hides, that is text, media and quote, so the
    // rollback has more than the text to bring back.
    servePage({chatMsg("m1", "u1", "da cancellare", 1,
                       {{"media_type", "image"}, {"file_url", "/media/a.jpg"}, {"reply_to", quoted}})});
    backend().on("DELETE", "/api/messages/m1", Reply::json(QJsonObject{{"detail", "no"}}, 500));
    open();
    ASSERT_TRUE(waitUntil([&] { return conv()->isLoaded(); }));
    conv()->deleteForEveryone(conv()->model()->at(0));
    // The deleted look is applied before the answer, and the layout follows within the same call.
    EXPECT_TRUE(chatmsg::isDeleted(conv()->model()->at(0)));
    EXPECT_EQ(page->messageView()->layoutOf(0).kind, ChatBubbleLayout::Kind::deleted);
    ASSERT_TRUE(waitUntil([&] { return overlay->currentSnackText() == "Impossibile eliminare"; }));
    const QJsonObject back = conv()->model()->at(0);
    EXPECT_FALSE(chatmsg::isDeleted(back));
    EXPECT_EQ(back["content"].toString(), "da cancellare");
    EXPECT_EQ(back["file_url"].toString(), "/media/a.jpg");
    // The quote is compared as a whole object, so a lost field inside it would be noticed.
    EXPECT_EQ(back["reply_to"].toObject(), quoted);
}

TEST_F(ChatPageTest, DeletingAQueuedMessageRemovesTheQueueItemAndTheStoredCopy)
{
    servePage({});
    open();
    ASSERT_TRUE(waitUntil([&] { return conv()->isLoaded(); }));
    backend().refuseConnections();
    typeAndSend("da ritirare");
    auto queue = c().read(syncQueueProvider);
    // Waits for the failed delivery attempt to end, so that the withdrawal below does not run
    // beside a request already on its way.
    ASSERT_TRUE(waitUntil([&] {
        return queue->storedCount() == 1 && !conv()->isSending() && !queue->isDraining() &&
               app.api()->requestsInFlight() == 0;
    }));
    // Were it still queued, its delivery would reach this route.
    backend().on("POST", kChatSend, Reply::json(QJsonObject{{"conversation_id", "c1"}, {"message", QJsonObject{}}}));
    ASSERT_EQ(db()->getMessages("c1").size(), 1);
    // No confirmation for a message the backend does not have yet.
    EXPECT_FALSE(conv()->deleteNeedsConfirmation(conv()->model()->at(0)));
    // Awaited to its end. The three places that hold the message, the bubble, the queue's item and
    // the stored row, must all be empty afterwards; a left-over item would still be delivered
    // later.
    run(page->confirmAndDelete(conv()->model()->at(0)));
    EXPECT_EQ(conv()->model()->size(), 0);
    EXPECT_EQ(queue->storedCount(), 0);
    EXPECT_TRUE(db()->getMessages("c1").isEmpty());
    backend().acceptConnections();
    // With the backend reachable and its route ready, a drain would now deliver anything that had
    // been left behind.
    run(queue->drain());
    ASSERT_TRUE(waitUntil([&] { return !queue->isDraining() && app.api()->requestsInFlight() == 0; }));
    EXPECT_TRUE(sends().isEmpty());
}

TEST_F(ChatPageTest, TheMessageCacheBelongsToOneUserAndGoesWithTheDiskCaches)
{
    auto cache = c().read(chatMessageCacheProvider);
    // Entries are kept by user and conversation together, so u9 asking for the same c1 gets
    // nothing of what u1 stored.
    cache->put("u1", "c1", {chatMsg("m1", "u2", "privato", 1)});
    EXPECT_TRUE(cache->get("u9", "c1").isEmpty());
    EXPECT_EQ(cache->get("u1", "c1").size(), 1);
    // Clearing the disk caches must empty this cache too, or one user's messages would remain
    // after the rest has been wiped.
    run(c().read(diskCachesProvider)->clearAll());
    EXPECT_TRUE(cache->isEmpty());
}

TEST_F(ChatPageTest, VoiceTilesPlayPauseAndSwitchThroughThePlayer)
{
    // Nothing is fetched from these addresses, as the fake player only logs them. They are
    // absolute, so they reach the log unchanged.
    servePage({chatMsg("v1", "u2", "", 1, {{"media_type", "voice"}, {"file_url", "http://127.0.0.1:1/a.m4a"}, {"duration", 65}}),
               chatMsg("v2", "u2", "", 2, {{"media_type", "voice"}, {"file_url", "http://127.0.0.1:1/b.m4a"}})});
    open();
    ASSERT_TRUE(waitUntil([&] { return conv()->isLoaded(); }));
    ChatMessageView* view = page->messageView();
    auto tap = [&](int row) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->bubbleRect(row).center());
    };
    // Traced through the log: the first tap gives stop and play a, the second pause, the third
    // resume. Tapping the other tile gives stop and play b, so one recording is ended before the
    // next starts.
    tap(1); // v1, the older one
    tap(1);
    tap(1);
    tap(0); // v2
    EXPECT_EQ(player->calls, (QStringList{"stop", "play http://127.0.0.1:1/a.m4a", "pause", "resume", "stop",
                                          "play http://127.0.0.1:1/b.m4a"}));
    // Emitted by hand in place of a recording that runs out; the conversation must then forget
    // which url was playing.
    Q_EMIT player->finished();
    EXPECT_EQ(conv()->playingUrl(), "");
    // 65 seconds are one minute and five, with the seconds padded to two digits.
    EXPECT_EQ(chatmsg::formatDuration(65), "1:05");
}

TEST(ChatImageCompression, AnOversizedPhotoFitsTheCapAndSmallBytesStayAsTheyAre)
{
    // Random pixels are close to the worst case for JPEG, as there is little to compress. A smooth
    // picture might fit the cap at the first try and leave the further reduction untested.
    QImage noisy(4000, 3000, QImage::Format_RGB32);
    auto* rng = QRandomGenerator::global();
    for (int y = 0; y < noisy.height(); ++y) {
        // RGB32 expects the top byte of each pixel to be 0xFF, so it is forced while the other
        // three bytes stay random.
        auto* line = reinterpret_cast<quint32*>(noisy.scanLine(y));
        for (int x = 0; x < noisy.width(); ++x)
            line[x] = rng->generate() | 0xFF000000u;
    }
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    // Written as BMP, whatever the variable is called, so the pixels are stored uncompressed and
    // the input is far over the cap.
    noisy.save(&buf, "BMP");
    ASSERT_GT(png.size(), kChatImageByteCap);
    const QByteArray out = compressImageForChat(png);
    EXPECT_LE(out.size(), kChatImageByteCap + 0);
    // Decoding with the format named proves that the result is a whole JPEG and not just a cut-off
    // array of the right size.
    const QImage decoded = QImage::fromData(out, "JPEG");
    ASSERT_FALSE(decoded.isNull());
    // At most 1600 pixels wide, down from 4000.
    EXPECT_LT(decoded.width(), 1600 + 1);
    // The type is read from the first bytes of the content; the name given here, x, offers no
    // hint.
    EXPECT_EQ(sniffChatMediaType(out.left(16), "x"), "image/jpeg");
    // Under the cap the bytes come back as they are, so even content that is no picture passes
    // through.
    const QByteArray small(1000, 'a');
    EXPECT_EQ(compressImageForChat(small), small);
    // Over the cap but impossible to decode: there is nothing to shrink, so the input is returned
    // unchanged and stays larger than the cap.
    const QByteArray notImage(kChatImageByteCap + 10, 'z');
    EXPECT_EQ(compressImageForChat(notImage), notImage);
}

TEST_F(ChatPageTest, AnOversizedPhotoIsCompressedUnderTheCapBeforeTheSignedUpload)
{
    servePage({});
    // First of three steps: the backend hands out an upload address, the bytes are PUT there, then
    // upload-media makes the message. Each needs its route, or the chain stops.
    backend().on("POST", "/api/uploads/signed-url",
                 Reply::json(QJsonObject{{"upload_url", backend().baseUrl() + "/storage/put/1"},
                                         {"object_path", "chat/1.jpg"}, {"public_url", "http://127.0.0.1:1/p/1.jpg"}, {"bucket", "chat"}}));
    backend().on("PUT", "/storage/put/1", Reply::json(QJsonObject{}));
    backend().on("POST", "/api/messages/upload-media",
                 Reply::json(QJsonObject{{"message", chatMsg("img1", "u1", "", 4, {{"media_type", "image"},
                                                                                   {"file_url", "/media/1.jpg"}})}}));
    // A 3000 x 2000 photo stored as a plain bitmap: far over 1 MiB.
    QImage photo(3000, 2000, QImage::Format_RGB32);
    QPainter painter(&photo);
    QLinearGradient g(0, 0, 3000, 2000);
    g.setColorAt(0, Qt::red);
    g.setColorAt(1, Qt::blue);
    painter.fillRect(photo.rect(), g);
    // The painter is ended before the image is encoded, so all drawing is complete in the saved
    // bytes.
    painter.end();
    QByteArray bmp;
    QBuffer buf(&bmp);
    buf.open(QIODevice::WriteOnly);
    photo.save(&buf, "BMP");
    ASSERT_GT(bmp.size(), kChatImageByteCap);
    picker->next = PickedMedia{bmp, "foto.bmp"};
    open();
    ASSERT_TRUE(waitUntil([&] { return conv()->isLoaded(); }));
    // Scaling and encoding six million pixels takes time, hence a limit of 20 s for this run.
    run(page->pickAndSend("photo"), 20000);
    const auto puts = backend().requestsTo("PUT", "/storage/put/1");
    ASSERT_EQ(puts.size(), 1);
    EXPECT_LE(puts[0].body.size(), kChatImageByteCap);
    // The declared type is that of the bytes sent, JPEG after compression, and not that of the
    // file foto.bmp which was picked.
    EXPECT_EQ(puts[0].header("content-type"), "image/jpeg");
    EXPECT_FALSE(QImage::fromData(puts[0].body).isNull());
    const auto signedUrl = backend().requestsTo("POST", "/api/uploads/signed-url");
    ASSERT_EQ(signedUrl.size(), 1);
    EXPECT_EQ(signedUrl[0].json()["kind"].toString(), "chat_image");
    // The message shown is the one from the last answer; no temporary photo bubble may be left
    // beside it.
    EXPECT_EQ(chatIds(conv()), QStringList{"img1"});
}

TEST_F(ChatPageTest, ASmallPngIsDeclaredAsWhatItIs)
{
    servePage({});
    backend().on("POST", "/api/uploads/signed-url",
                 Reply::json(QJsonObject{{"upload_url", backend().baseUrl() + "/storage/put/2"},
                                         {"object_path", "chat/2.png"}, {"public_url", "http://127.0.0.1:1/p/2.png"}, {"bucket", "chat"}}));
    backend().on("PUT", "/storage/put/2", Reply::json(QJsonObject{}));
    // An empty message is enough here, as the checks look only at what was uploaded.
    backend().on("POST", "/api/messages/upload-media", Reply::json(QJsonObject{{"message", QJsonObject{}}}));
    // A 40 x 40 picture in one colour is far below the cap, so it must not be compressed again.
    QImage small(40, 40, QImage::Format_ARGB32);
    small.fill(Qt::green);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    small.save(&buf, "PNG");
    picker->next = PickedMedia{png, "a.png"};
    open();
    ASSERT_TRUE(waitUntil([&] { return conv()->isLoaded(); }));
    run(page->pickAndSend("photo"));
    const auto puts = backend().requestsTo("PUT", "/storage/put/2");
    ASSERT_EQ(puts.size(), 1);
    // Byte for byte the picked file: a new encoding would lose the transparency that a PNG can
    // have.
    EXPECT_EQ(puts[0].body, png);
    EXPECT_EQ(puts[0].header("content-type"), "image/png");
    // The extension asked for must agree with the content type of the upload, since the object's
    // path is settled at this step.
    EXPECT_EQ(backend().requestsTo("POST", "/api/uploads/signed-url")[0].json()["ext"].toString(), "png");
}

TEST_F(ChatPageTest, TheCameraButtonSendsThePhotoTakenAndCancelSendsNothing)
{
    servePage({});
    backend().on("POST", "/api/uploads/signed-url",
                 Reply::json(QJsonObject{{"upload_url", backend().baseUrl() + "/storage/put/3"},
                                         {"object_path", "chat/3.jpg"}, {"public_url", "http://127.0.0.1:1/p/3.jpg"}, {"bucket", "chat"}}));
    backend().on("PUT", "/storage/put/3", Reply::json(QJsonObject{}));
    backend().on("POST", "/api/messages/upload-media", Reply::json(QJsonObject{{"message", QJsonObject{}}}));
    QImage frame(4000, 3000, QImage::Format_RGB32);
    frame.fill(Qt::darkYellow);
    app.cameras()->picture = frame;
    open();
    ASSERT_TRUE(waitUntil([&] { return conv()->isLoaded(); }));
    auto* camera = page->findChild<QPushButton*>("chatCamera");
    ASSERT_NE(camera, nullptr);

    // Cancelled: nothing travels.
    camera->click();
    QWidget* sheet = nullptr;
    // The sheet opens some time after the click, and findChild would also return a hidden one, so
    // its visibility is part of the condition.
    ASSERT_TRUE(waitUntil([&] { return (sheet = window.findChild<QWidget*>("cameraPhotoSheet")) && sheet->isVisible(); }));
    QPushButton* cancel = nullptr;
    for (QPushButton* b : sheet->findChildren<QPushButton*>())
        if (b->text() == "Annulla")
            cancel = b;
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    // The first sheet has to be gone before the camera is opened again, or the search below could
    // find its button.
    ASSERT_TRUE(waitUntil([&] { return overlay->sheets().isEmpty(); }));
    EXPECT_TRUE(backend().requestsTo("POST", "/api/uploads/signed-url").isEmpty());

    camera->click();
    QPushButton* shoot = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The button exists before it can be used, so only a visible and enabled one is taken; a
        // click on a disabled button does nothing.
        for (QPushButton* b : window.findChildren<QPushButton*>("cameraPhotoShoot"))
            if (b->isVisible() && b->isEnabled())
                shoot = b;
        return shoot != nullptr;
    }));
    shoot->click();
    ASSERT_TRUE(waitUntil([&] { return backend().requestsTo("PUT", "/storage/put/3").size() == 1; }, 20000));
    const auto put = backend().requestsTo("PUT", "/storage/put/3")[0];
    EXPECT_EQ(put.header("content-type"), "image/jpeg");
    // 4000 x 3000 is scaled by 0.3 on both sides to 1200 x 900, which keeps the 4:3 shape.
    EXPECT_EQ(QImage::fromData(put.body).size(), QSize(1200, 900));
    EXPECT_EQ(backend().requestsTo("POST", "/api/uploads/signed-url")[0].json()["kind"].toString(), "chat_image");
}

TEST_F(ChatPageTest, AConversationWithTextPhotoVoiceAndReplyBubblesLooksRight)
{
    QImage photo(480, 360, QImage::Format_RGB32);
    {
        // Lives in its own block so that painting ends before the image is encoded below.
        QPainter painter(&photo);
        QLinearGradient g(0, 0, 480, 360);
        g.setColorAt(0, Qt::darkCyan);
        g.setColorAt(1, Qt::darkMagenta);
        painter.fillRect(photo.rect(), g);
    }
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    photo.save(&buf, "PNG");
    backend().on("GET", "/media/palestra.png", Reply::bytes(png, "image/png"));
    const QJsonObject quoted{{"id", "m1"}, {"sender_id", "u2"}, {"content", "Domani allenamento alle 18?"}};
    // One bubble of each kind, oldest first. With six messages the rows run the other way: row 0
    // is m6, row 1 the deleted m5, row 2 the voice m4 and row 3 the photo m3.
    servePage({chatMsg("m1", "u2", "Domani allenamento alle 18?", 1),
               chatMsg("m2", "u1", "Sì, ci sono! Porto anche la scheda nuova", 2,
                       {{"reply_to", quoted}, {"is_read", true}}),
               chatMsg("m3", "u2", "", 3, {{"media_type", "image"}, {"file_url", "/media/palestra.png"},
                                          {"reactions", QJsonArray{QJsonObject{{"emoji", "\U0001F44D"}, {"count", 3}, {"by_me", true}}}}}),
               chatMsg("m4", "u2", "", 4, {{"media_type", "voice"}, {"file_url", "/media/nota.m4a"}, {"duration", 42}}),
               chatMsg("m5", "u1", "", 5, {{"deleted_at", "2024-05-01T10:06:00Z"}}),
               chatMsg("m6", "u1", "Perfetto, a domani \U0001F4AA", 6)});
    open();
    ASSERT_TRUE(waitUntil([&] { return conv()->isLoaded(); }));
    // The message holds a path without a host, while the image cache is asked with the full
    // address, so the backend's base has been put in front.
    const QString url = backend().baseUrl() + "/media/palestra.png";
    // Loading the messages does not mean the photo has arrived; without this wait the window could
    // be grabbed while the tile is still empty.
    ASSERT_TRUE(waitUntil([&] { return !ImageLoader::shared()->cached(url).isNull(); }));
    // Index 3 is m4, the voice message. It has no text to quote, so the preview shows a fixed
    // label, and the name comes from the conversation that was opened.
    conv()->startReplyTo(conv()->model()->at(3));
    QCoreApplication::processEvents();
    EXPECT_EQ(page->replyLabelText(), "Stai rispondendo a Marco");
    EXPECT_EQ(page->replyPreviewText(), QStringLiteral("\U0001F399\uFE0F Vocale"));
    ChatMessageView* view = page->messageView();
    // Own bubbles on the right, the other's on the left; the tombstone has no chips.
    EXPECT_GT(view->bubbleRect(0).left(), view->width() / 2);
    EXPECT_LT(view->bubbleRect(2).left(), view->width() / 2);
    EXPECT_EQ(view->layoutOf(1).kind, ChatBubbleLayout::Kind::deleted);
    EXPECT_EQ(view->layoutOf(3).kind, ChatBubbleLayout::Kind::image);
    // The chip joins emoji and count, so three votes read as the emoji, a space and 3.
    EXPECT_EQ(view->layoutOf(3).chipTexts, QStringList{QStringLiteral("\U0001F44D 3")});
    const QImage shot = window.grab().toImage();
    shot.save("/tmp/h18_chat_1280x720.png");
    // The photo is painted inside its tile.
    const QRect tile = view->layoutOf(3).body.translated(view->rowRect(3).topLeft() + view->mapTo(&window, QPoint()));
    const QColor centre = shot.pixelColor(tile.center());
    // Halfway between the two gradient colours lies about (64, 64, 128), with a saturation near
    // 127. A grey or white tile would be close to 0, so 60 tells them apart.
    EXPECT_GT(centre.saturation(), 60) << "the photo tile shows no picture";
}

TEST(ChatMessageTimes, CreatedAtIsComparedAsAnInstantWhateverItsZoneAndFraction)
{
    struct Case {
        const char* text;
        const char* same; // the same instant written otherwise, read by the general reader
    };
    // Each pair names one instant: 12:30 at +02:30 is 10:00Z, and 08:00:00.5 at -0200 is
    // 10:00:00.5Z. A missing zone is read as UTC, a space may stand for the T, and digits beyond
    // the millisecond are cut, so .123456 becomes .123.
    const Case cases[] = {
        {"2024-05-01T10:00:00Z", "2024-05-01T10:00:00"},
        {"2024-05-01T12:30:00+02:30", "2024-05-01T10:00:00Z"},
        {"2024-05-01T08:00:00.5-0200", "2024-05-01T10:00:00.500Z"},
        {"2024-02-29T23:59:59.123456Z", "2024-02-29T23:59:59.123Z"},
        {"1999-12-31 23:00:00", "1999-12-31T23:00:00Z"},
    };
    for (const Case& c : cases) {
        const QJsonObject m{{"created_at", c.text}};
        // The general reader gives the expected value, so the sort key is held to the same reading
        // of times as the rest of the program.
        const auto general = parseServerTime(QString::fromLatin1(c.same));
        ASSERT_TRUE(general) << c.same;
        EXPECT_EQ(chatmsg::instantKey(m), general->toMSecsSinceEpoch()) << c.text;
    }
    // Text order and time order differ: "+02:00" at 11:00 is before "Z" at 10:30.
    QList<QJsonObject> list{QJsonObject{{"id", "b"}, {"created_at", "2024-05-01T10:30:00Z"}},
                            QJsonObject{{"id", "a"}, {"created_at", "2024-05-01T11:00:00+02:00"}},
                            QJsonObject{{"id", "none"}}};
    // 11:00 at +02:00 is 09:00Z, so a goes before b. The message without a time has the lowest
    // possible key and sorts first.
    chatmsg::sortByTime(list);
    EXPECT_EQ(chatmsg::idOf(list[0]), "none");
    EXPECT_EQ(chatmsg::idOf(list[1]), "a");
    EXPECT_EQ(chatmsg::idOf(list[2]), "b");
    // A text that is no time gets the same lowest key as a missing one, so it neither fails nor
    // lands among the newest.
    EXPECT_EQ(chatmsg::instantKey(QJsonObject{{"created_at", "ieri"}}), std::numeric_limits<qint64>::min());
}

TEST_F(ChatPageTest, ASwipeOfSixtyPixelsStartsAReplyAndFiftyNineDoesNot)
{
    // Row 1 is the message from u2 and row 0 the user's own, as rows run newest first.
    servePage({chatMsg("m1", "u2", "da citare", 1), chatMsg("m2", "u1", "mio", 2)});
    open();
    ASSERT_TRUE(waitUntil([&] { return conv()->isLoaded(); }));
    ChatMessageView* view = page->messageView();
    QWidget* vp = view->viewport();
    // Press, one move and release at the bubble's height. The move is built by hand so that it
    // carries the held left button, which the view needs to see a drag.
    auto drag = [&](int row, int dx) {
        const QPoint start = view->bubbleRect(row).center();
        QTest::mousePress(vp, Qt::LeftButton, {}, start);
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(dx, 0)), vp->mapToGlobal(QPointF(start + QPoint(dx, 0))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(vp, &move);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, start + QPoint(dx, 0));
    };
    // One pixel short of the threshold. The drag by 60 further down starts the reply, so the limit
    // itself counts as reached.
    drag(1, 59); // the other's message, pulled right
    EXPECT_FALSE(conv()->replyTarget());
    drag(1, -80); // the wrong way does not move it
    EXPECT_FALSE(conv()->replyTarget());
    drag(1, 60);
    ASSERT_TRUE(conv()->replyTarget());
    EXPECT_EQ((*conv()->replyTarget())["id"].toString(), "m1");
    EXPECT_EQ(page->replyLabelText(), "Stai rispondendo a Marco");
    // Own bubbles are pulled the other way, to the left. The reply to m2 replaces the one to m1
    // still open from the last drag.
    drag(0, -120); // an own message, pulled left
    EXPECT_EQ((*conv()->replyTarget())["id"].toString(), "m2");
    EXPECT_EQ(page->replyLabelText(), "Stai rispondendo a te");
    // The next send carries the reply and clears the strip.
    backend().on("POST", kChatSend, Reply::json(QJsonObject{{"conversation_id", "c1"},
                                                          {"message", chatMsg("s3", "u1", "ok", 3)}}));
    typeAndSend("ok");
    // The strip is cleared on sending, before the answer arrives, yet the request must still carry
    // the id it held.
    EXPECT_EQ(page->replyLabelText(), "");
    ASSERT_TRUE(waitUntil([&] { return sends().size() == 1; }));
    EXPECT_EQ(sends()[0].json()["reply_to_message_id"].toString(), "m2");
}

TEST_F(ChatPageTest, TheIntentSheetOpensTheChatOverTheWindowAndBackClosesIt)
{
    servePage({chatMsg("m1", "u2", "ciao", 1)});
    // The function is filled in elsewhere, so the test first checks that there is one: calling an
    // empty std::function throws.
    auto sheets = c().read(intentSheetsProvider);
    ASSERT_TRUE(bool(sheets->chat));
    sheets->chat(&window, QJsonObject{{"id", "c1"}, {"other_user_id", "u2"}});
    ChatPage* shown = nullptr;
    // The page is made by the sheet and not by open(), so it is found by its name and the
    // fixture's page stays null.
    ASSERT_TRUE(waitUntil([&] {
        shown = window.findChild<ChatPage*>("chatPage");
        return shown && shown->conversation()->isLoaded();
    }));
    // It slides up from the bottom edge to cover the window.
    EXPECT_TRUE(waitUntil([&] { return shown->geometry() == window.rect(); }));
    EXPECT_EQ(chatIds(shown->conversation()), QStringList{"m1"});
    // This conversation was opened without other_user_name, so the fallback name is shown.
    EXPECT_EQ(shown->findChild<QLabel*>("chatName")->text(), "Utente");
    // QPointer turns null when its object is deleted, so the last wait proves that the page is
    // destroyed and not merely hidden.
    QPointer<ChatPage> guard = shown;
    QTest::mouseClick(shown->findChild<QPushButton*>("chatBack"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return guard.isNull(); }));
}

TEST_F(ChatPageTest, TheLongPressMenuOffersCopyForTextOnlyAndDeleteForOwnMessagesAfterAConfirmation)
{
    servePage({chatMsg("m1", "u2", "testo", 1),
               chatMsg("m2", "u1", "", 2, {{"media_type", "image"}, {"file_url", "/media/x.jpg"}}),
               chatMsg("m3", "u1", "mio testo", 3)});
    backend().on("DELETE", "/api/messages/m3", Reply::json(QJsonObject{}));
    open();
    ASSERT_TRUE(waitUntil([&] { return conv()->isLoaded(); }));
    ChatMessageView* view = page->messageView();
    // Gathers the captions of icon rows over all calls of actionsFor, so it has to be cleared
    // before a menu whose icons are checked.
    QStringList iconRows;
    // Opens the menu of a row and returns its captions in order, without leading glyphs. If no
    // sheet opens it returns an empty list, which fails the comparison at the call. The sheet
    // stays open for the caller to close.
    auto actionsFor = [&](int row) {
        QTest::mouseClick(view->viewport(), Qt::RightButton, {}, view->bubbleRect(row).center());
        QStringList texts;
        if (!waitUntil([&] { return !overlay->sheets().isEmpty(); }))
            return texts;
        for (auto* b : overlay->sheets().last()->findChildren<QPushButton*>("chatAction")) {
            // A row drawn with the set's icon carries the bare text; the others a glyph first.
            const bool iconed = !b->icon().isNull();
            // Splits at the first double space and keeps what follows, so a glyph, two spaces and
            // Rispondi give Rispondi.
            texts << (iconed ? b->text() : b->text().section(QStringLiteral("  "), 1));
            if (iconed)
                iconRows << b->text();
        }
        return texts;
    };
    // Closing takes time, and actionsFor waits only for some sheet to be there, so it would read
    // the old menu if this did not wait until all are gone.
    auto closeSheets = [&] {
        for (AppSheet* s : overlay->sheets())
            s->close();
        waitUntil([&] { return overlay->sheets().isEmpty(); });
    };
    // Row 2 is m1, written by the other user: it can be answered and copied but not deleted.
    EXPECT_EQ(actionsFor(2), (QStringList{"Rispondi", "Copia"}));
    // "Copia" leads with the copy icon of the set, inked in the row's colour.
    EXPECT_EQ(iconRows, QStringList{"Copia"});
    for (auto* b : overlay->sheets().last()->findChildren<QPushButton*>("chatAction")) {
        if (b->text() != "Copia")
            continue;
        const QImage icon = b->icon().pixmap(QSize(18, 18)).toImage();
        // Counts the pixels more than half opaque. An icon that failed to draw would still be a
        // non-null but empty image, which a check of the icon alone would miss.
        int ink = 0;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x)
                ink += qAlpha(icon.pixel(x, y)) > 128 ? 1 : 0;
        EXPECT_GT(ink, 20);
    }
    testutil::shotWhenAsked(*page->window(), "CHAT_SHOTS", "chat_actions_copy.png");
    closeSheets();
    iconRows.clear();
    // A photo has no text to copy, so its menu offers saving in place of Copia; being the user's
    // own, it can be deleted too.
    EXPECT_EQ(actionsFor(1), (QStringList{"Rispondi", "Salva foto", "Elimina per tutti"}));
    EXPECT_EQ(iconRows, QStringList{"Salva foto"});
    closeSheets();
    const QStringList own = actionsFor(0);
    EXPECT_EQ(own, (QStringList{"Rispondi", "Copia", "Elimina per tutti"}));
    closeSheets();
    // "Elimina per tutti" on a delivered message asks first; "Elimina" deletes it.
    actionsFor(0);
    for (auto* b : overlay->sheets().last()->findChildren<QPushButton*>("chatAction"))
        if (b->text().contains("Elimina"))
            QTest::mouseClick(b, Qt::LeftButton);
    QPushButton* confirmButton = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // Right after the click the last sheet may still be the menu, which has no such button, or
        // there may be none at all. Both give null and the wait goes on.
        confirmButton = overlay->sheets().isEmpty()
                            ? nullptr
                            : overlay->sheets().last()->findChild<QPushButton*>("confirmButton");
        return confirmButton != nullptr && confirmButton->isVisible();
    }));
    EXPECT_EQ(confirmButton->text(), "Elimina");
    // Asking must change nothing yet: the message is marked as deleted only once the question is
    // answered.
    EXPECT_FALSE(chatmsg::isDeleted(conv()->model()->at(2)));
    confirmButton->click();
    ASSERT_TRUE(waitUntil([&] { return backend().requestsTo("DELETE", "/api/messages/m3").size() == 1; }));
    EXPECT_TRUE(chatmsg::isDeleted(conv()->model()->at(2)));
    // A deleted message opens no menu.
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, view->bubbleRect(0).center());
    // Gives a wrongly opened menu a turn of the loop to appear. A confirmation still closing is
    // allowed, hence the check for action rows and not only for an empty overlay.
    QCoreApplication::processEvents();
    EXPECT_TRUE(overlay->sheets().isEmpty() || overlay->sheets().last()->findChild<QPushButton*>("chatAction") == nullptr);
}

namespace {

// secs counts from 2024-05-01T10:00:00Z and may be negative or pass the hour: 60 gives 10:01:00Z,
// -1800 gives 09:30:00Z. chatMsg, with its bare minute field, cannot do that.
QJsonObject chatTimedMsg(const QString& id, qint64 secs, const QString& content = QStringLiteral("testo"))
{
    return QJsonObject{{"id", id},
                       {"conversation_id", "c1"},
                       {"sender_id", "u2"},
                       {"content", content},
                       {"created_at", QDateTime::fromSecsSinceEpoch(1714557600 + secs, QTimeZone::utc())
                                          .toString(Qt::ISODate)}};
}

// Records the rectangles a widget is asked to paint.
class ChatPaintLog : public QObject {
public:
    // Qt drops the filter when this object is destroyed, so a log local to a test needs no
    // removal.
    explicit ChatPaintLog(QWidget* w) { w->installEventFilter(this); }
    QList<QRect> rects;

protected:
    // Returns false so that the event goes on and the widget still paints; the log only watches.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            rects << static_cast<QPaintEvent*>(e)->rect();
        return false;
    }
};

} // namespace

// A long conversation shows its newest stored page at once, then the older stored messages;
// a time written in another zone (its text sorts apart from its instant) still lands in place,
// and a live message that came in between is listed once, last.
TEST_F(ChatPageTest, ShowsTheNewestStoredPageFirstThenTheOlderOnesInOrderOnce)
{
    for (const bool otherZone : {false, true}) {
        SCOPED_TRACE(otherZone ? "a time in another zone" : "all times in UTC");
        // Empties the store, so the second round does not find the messages and the live one of
        // the first.
        run(db()->clearAll());
        QJsonArray stored;
        QStringList want;
        if (otherZone) {
            // 09:30Z, the oldest instant, whose text sorts after every "…Z" time of the day.
            QJsonObject early = chatTimedMsg("zona", -1800);
            // Replaces the time with the same instant in another zone: 14:30 at +05:00 is 09:30Z.
            // As text it is greater than the last message's 13:19.
            early.insert("created_at", "2024-05-01T14:30:00+05:00");
            stored.append(early);
            want << "zona";
        }
        // One minute apart, from m0 at 10:00 to m199 at 13:19, which is more than three of the
        // pages of 60 shown at first.
        for (int i = 0; i < 200; ++i) {
            stored.append(chatTimedMsg(QStringLiteral("m%1").arg(i), i * 60));
            want << QStringLiteral("m%1").arg(i);
        }
        run(db()->saveMessages("c1", stored));
        // The server's answer is held, so all that appears comes from the store or from the live
        // message.
        servePage({}, 30000);
        // Null in the first round, where deleting does nothing. In the second it removes the
        // earlier page at once, so only one conversation is at work.
        delete page;
        open();
        // Before the first turn of the event loop: the newest page only, oldest first.
        const QStringList first = chatIds(conv());
        ASSERT_EQ(first.size(), 60);
        // The newest 60 of 200 start at index 140, so m140 to m199 are expected. In the other
        // round the odd text brings zona into that page and sorting by instant puts it first,
        // ahead of m141.
        if (!otherZone)
            EXPECT_EQ(first, want.mid(140));
        else
            EXPECT_EQ(first.first(), "zona");
        EXPECT_EQ(first.last(), "m199");
        // Arrives while the older messages are still to be read, so the later pages have to go in
        // before it and not after it.
        conv()->onNewMessage(chatTimedMsg("live", 200 * 60, "appena arrivato"));
        want << "live";
        // Waits for at least the wanted size, so that a duplicate is caught by the comparison
        // below and does not make the wait run out.
        ASSERT_TRUE(waitUntil([&] { return conv()->model()->size() >= want.size(); }));
        EXPECT_EQ(chatIds(conv()), want);
        // The live message is still the newest row, at the bottom.
        EXPECT_EQ(chatmsg::idOf(conv()->model()->messageAtRow(0)), "live");
        // The server has still not answered, so the whole history came from the store.
        EXPECT_FALSE(conv()->isLoaded());
    }
}

// A message that arrives while the list is at the bottom moves what is on screen up and paints
// only its own row; the pixels on screen then equal a fresh paint of the whole list.
TEST_F(ChatPageTest, AnAppendAtTheBottomPaintsOnlyItsRowAndTheScreenMatchesAFreshPaint)
{
    QJsonArray stored;
    for (int i = 0; i < 30; ++i)
        stored.append(chatTimedMsg(QStringLiteral("m%1").arg(i), i * 60, QStringLiteral("messaggio %1").arg(i)));
    run(db()->saveMessages("c1", stored));
    servePage({}, 30000);
    open();
    QWidget* viewport = page->messageView()->viewport();
    // Watches the viewport, not the view, as the messages are painted there.
    ChatPaintLog log(viewport);
    // The first paint and the stored messages must be over before single rows are measured, or the
    // full first paint would be counted against an append.
    ASSERT_TRUE(waitUntil([&] { return !log.rects.isEmpty() && conv()->model()->size() == 30; }));
    // Rows of different heights: one line, a line break of its own, one word of 400 letters that
    // has to be broken, and a text that wraps between words.
    const QStringList texts{QStringLiteral("una riga"),
                            QStringLiteral("due\nrighe"),
                            QString(400, QLatin1Char('x')),
                            QStringLiteral("parole ").repeated(60)};
    int n = 0;
    for (const QString& text : texts) {
        SCOPED_TRACE(text.left(20).toStdString());
        ASSERT_TRUE(waitUntil([&] { return log.rects.size() > 0; }));
        // Forgets what the previous step painted, so the rectangles below belong to this message
        // alone.
        log.rects.clear();
        const int at = n++;
        // The times start at 11:00, after the last stored message at 10:29, so each new one lands
        // in row 0.
        conv()->onNewMessage(chatTimedMsg(QStringLiteral("n%1").arg(at), 3600 + at * 60, text));
        ASSERT_TRUE(waitUntil([&] { return !log.rects.isEmpty(); }));
        const QRect row = page->messageView()->rowRect(0);
        EXPECT_EQ(page->messageView()->offset(), 0);
        for (const QRect& r : log.rects) {
            // What was on screen is moved up and not painted again, so no rectangle may be as tall
            // as the viewport.
            EXPECT_LT(r.height(), viewport->height()) << "a full repaint";
            // The painted area must begin at the new row's top or above it, or part of that row
            // would be left undrawn.
            EXPECT_LE(r.top(), row.top());
        }
        EXPECT_GE(row.height(), 40);
    }
    // The long texts wrapped inside the bubble.
    const ChatBubbleLayout longText = page->messageView()->layoutOf(0);
    // Must have the pixel size the bubbles are drawn with, since the expected line height is
    // measured from it.
    QFont bubbleText;
    bubbleText.setPixelSize(14);
    EXPECT_GE(longText.body.height(), 3 * QFontMetrics(bubbleText).height());
    // A bubble takes at most 78 % of the width, with one pixel for rounding: a viewport of 1000
    // pixels allows 781.
    EXPECT_LE(longText.bubble.width(), int(viewport->width() * 0.78) + 1);
    QCoreApplication::processEvents();
    // grab() paints the whole viewport anew, while the picture below is read from the screen and
    // holds the moved pixels. A fault in moving them shows only in the second.
    const QImage fresh = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint at = viewport->mapTo(&window, QPoint(0, 0));
    const QImage shown = window.screen()
                             ->grabWindow(window.winId(), at.x(), at.y(), viewport->width(), viewport->height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    // Pictures of different sizes are never equal, so the size is checked first to give a clearer
    // failure. Both are in RGB32, which leaves alpha out of the comparison.
    ASSERT_EQ(shown.size(), fresh.size());
    EXPECT_TRUE(shown == fresh) << "the pixels on screen differ from a fresh paint";
}

// A message's text is shown as it was typed, never read as markup.
TEST_F(ChatPageTest, MessageTextIsLaidOutAsPlainText)
{
    run(db()->saveMessages("c1", QJsonArray{chatTimedMsg("a", 0, "<b>ciao</b>"), chatTimedMsg("b", 60, "ciao")}));
    servePage({}, 30000);
    open();
    // Row 1 is the older message, the one with the tags; row 0 is the plain one.
    const ChatBubbleLayout markup = page->messageView()->layoutOf(1);
    const ChatBubbleLayout plain = page->messageView()->layoutOf(0);
    // Both layouts must have a text object before it is read below.
    ASSERT_TRUE(markup.text && plain.text);
    EXPECT_EQ(markup.text->text(), "<b>ciao</b>");
    QFont bubbleText;
    bubbleText.setPixelSize(14);
    const QFontMetrics fm(bubbleText);
    // Sized to its words: the tags count, and a short text does not take the whole width.
    EXPECT_GE(markup.body.width(), fm.horizontalAdvance("<b>ciao</b>") - 1);
    // Read as markup, both messages would show the same word at the same width, so the extra width
    // proves that the tags are drawn as letters.
    EXPECT_GT(markup.body.width(), plain.body.width() + fm.horizontalAdvance("<b></b>") / 2);
    EXPECT_LT(markup.bubble.width(), page->messageView()->viewport()->width() / 3);
}

// Live messages arriving together mark the conversation read with one request; a later one
// marks it again.
TEST_F(ChatPageTest, LiveMessagesTogetherMarkTheConversationReadOnce)
{
    servePage({});
    open();
    const QString read = QStringLiteral("/api/messages/conversation/c1/read");
    // Opening the page marks the conversation read once already; the counts below start from that
    // one.
    ASSERT_TRUE(waitUntil([&] { return conv()->isLoaded() && backend().requestsTo("POST", read).size() == 1; }));
    for (int i = 0; i < 3; ++i)
        conv()->onNewMessage(chatTimedMsg(QStringLiteral("v%1").arg(i), 600 + i, "dal vivo"));
    // Still one right after three messages: the request is put off to a later turn of the loop,
    // which is what lets the three share it.
    EXPECT_EQ(backend().requestsTo("POST", read).size(), 1);
    // Waits for two or more with nothing in flight, so that a third request would be counted by
    // the exact check below and not missed.
    ASSERT_TRUE(waitUntil([&] {
        return backend().requestsTo("POST", read).size() >= 2 && app.api()->requestsInFlight() == 0;
    }));
    EXPECT_EQ(backend().requestsTo("POST", read).size(), 2);
    // The earlier request has finished, so this message needs one of its own; joining must not
    // swallow later messages.
    conv()->onNewMessage(chatTimedMsg("v9", 900, "dopo"));
    ASSERT_TRUE(waitUntil([&] {
        return backend().requestsTo("POST", read).size() >= 3 && app.api()->requestsInFlight() == 0;
    }));
    EXPECT_EQ(backend().requestsTo("POST", read).size(), 3);
    EXPECT_EQ(chatIds(conv()), (QStringList{"v0", "v1", "v2", "v9"}));
}

TEST_F(ChatPageTest, AMessageOfAThirdPersonIsDrawnAsHisNotAsTheSignedInUsers)
{
    // The owner reads a conversation between a member and a trainer of the gym.
    const QJsonObject quotedTrainer{
        {"id", "m1"}, {"sender_id", "u3"}, {"content", "Come è andato ieri?"}};
    // Three senders in one chat: u3 the trainer, u2 the other side of the conversation and u1 the
    // signed-in user. Whose message it is must follow from u1, not from being different from u2.
    servePage({chatMsg("m1", "u3", "Come è andato ieri?", 1), chatMsg("m2", "u2", "Benissimo", 2),
               chatMsg("m3", "u1", "Bravi tutti e due", 3),
               chatMsg("m4", "u2", "Grazie!", 4, {{"reply_to", quotedTrainer}})});
    open();
    ASSERT_TRUE(
        waitUntil([&] { return conv()->isLoaded() && conv()->model()->messages().size() == 4; }));
    ChatMessageView* view = page->messageView();
    // The side of a bubble is judged by its left edge: right of the middle means the user's own.
    const int middle = view->width() / 2;
    EXPECT_FALSE(conv()->isMine(conv()->model()->at(0)));
    // Rows run newest first.
    EXPECT_LT(view->bubbleRect(3).left(), middle)
        << "the trainer's message is drawn on the owner's side";
    EXPECT_LT(view->bubbleRect(2).left(), middle);
    EXPECT_GT(view->bubbleRect(1).left(), middle) << "the signed-in user's own message";
    EXPECT_LT(view->bubbleRect(0).left(), middle);
    // Replying to the trainer is not replying to oneself.
    conv()->startReplyTo(conv()->model()->at(0));
    QCoreApplication::processEvents();
    EXPECT_NE(page->replyLabelText(), "Stai rispondendo a te");
    // An optimistic send is the user's, whatever the conversation.
    typeAndSend("Ci vediamo alle 18");
    // No route is set for the send in this test, so the fifth entry is the temporary bubble, and
    // it must count as the user's own without an answer.
    ASSERT_TRUE(waitUntil([&] { return conv()->model()->messages().size() == 5; }));
    EXPECT_TRUE(conv()->isMine(conv()->model()->messages().last()));
}
