// A client whose computer cannot keep what it writes (a data folder that cannot be made, a disk
// that fills): a chat message sent offline is refused, not promised, and the window says so for
// as long as it lasts.
#include "app/gym_app.h"
#include "app/main_window.h"
#include "core/platform/router.h"
#include "core/state/offline_providers.h"
#include "core/store/document_store.h"
#include "core/store/sync_queue.h"
#include "features/chat/chat_conversation.h"
#include "features/chat/chat_message_model.h"
#include "features/chat/chat_message_view.h"
#include "features/chat/chat_page.h"
#include "features/live/intent_sheets.h"
#include "kit/app_overlay.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

const QString kNoticeText = QStringLiteral(
    "Spazio su disco esaurito o cartella dati non scrivibile: le modifiche non possono essere "
    "salvate su questo computer.");

// A signed-in client in the application's window at its usual size, chatting with Marco.
struct StorageShell {
    TestApp app;
    MainWindow window;
    GymApp* gym = nullptr;
    ChatPage* chat = nullptr;

    // unwritableData: a file stands where the data folder should be (no folder can be made
    // there, whoever runs the test).
    explicit StorageShell(bool unwritableData)
    {
        if (unwritableData) {
            QFile blocker(dataDir());
            EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        auto& b = app.backend();
        b.on("GET", "*", Reply::json(QJsonObject{}));
        b.on("GET", "/api/messages/conversation/c1",
             Reply::json(QJsonObject{{"messages", QJsonArray{}}}));
        b.on("POST", "/api/messages/conversation/c1/read", Reply::json(QJsonObject{}));
        const QString token = QStringLiteral("tok-c");
        app.storeSession(token, TestApp::storedUser("C1", "giulia", token, "client"));
        gym = new GymApp(app.container());
        window.mount(gym);
        window.resize(1280, 800);
        window.show();
        EXPECT_TRUE(waitUntil([this] {
            return gym->router() && gym->router()->location() == QLatin1String("/home");
        }));
    }
    QString dataDir() const { return app.dir() + QStringLiteral("/data"); }
    std::shared_ptr<SyncQueue> queue() { return app.container().read(syncQueueProvider); }
    QWidget* notice() const { return window.findChild<QWidget*>(QStringLiteral("storageNotice")); }
    // The notice on screen with its text, above whatever is open (a sheet, the chat).
    bool noticeShown() const
    {
        QWidget* n = notice();
        auto* text = n ? n->findChild<QLabel*>(QStringLiteral("storageNoticeText")) : nullptr;
        if (!n || !n->isVisible() || n->height() <= 0 || !text || !text->isVisible() ||
            text->text() != kNoticeText)
            return false;
        QWidget* top = window.childAt(text->mapTo(&window, text->rect().center()));
        return top == text || top == n;
    }
    bool noticeHidden() const { return notice() && notice()->isHidden(); }
    ChatConversation* conv() const { return chat->conversation(); }
    // Opens the chat as the application's pages do.
    bool openChat()
    {
        app.container()
            .read(intentSheetsProvider)
            ->chat(gym, QJsonObject{
                            {"id", "c1"}, {"other_user_id", "u2"}, {"other_user_name", "Marco"}});
        if (!waitUntil([&] { return (chat = window.findChild<ChatPage*>()) != nullptr; }))
            return false;
        // In its place over the window, its entrance run to its end.
        testutil::finishAnimations(&window);
        return waitUntil([&] { return conv()->isLoaded() && chat->geometry().top() == 0; });
    }
    void typeAndSend(const QString& text)
    {
        chat->input()->setText(text);
        QTest::keyClick(chat->input(), Qt::Key_Return);
    }
    QJsonObject bubble(int row) const { return conv()->model()->at(row); }
    bool settled()
    {
        return !conv()->isSending() && !queue()->isDraining() && app.api()->requestsInFlight() == 0;
    }
    // Taps the bubble of the message at this place in the conversation.
    void tapBubble(int index)
    {
        ChatMessageView* view = chat->messageView();
        const QString id = chatmsg::idOf(bubble(index));
        int row = 0;
        while (row < conv()->model()->rowCount() &&
               chatmsg::idOf(conv()->model()->messageAtRow(row)) != id)
            ++row;
        // Where the bubble shows (a long one reaches above the list's top).
        const QRect shown = view->bubbleRect(row).intersected(view->viewport()->rect());
        ASSERT_FALSE(shown.isEmpty());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, shown.center());
    }
};

// The store's own connection to its file, found by the file's name.
QSqlDatabase connectionTo(const QString& file)
{
    for (const QString& name : QSqlDatabase::connectionNames()) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isValid() && QDir::cleanPath(db.databaseName()) == QDir::cleanPath(file))
            return db;
    }
    return {};
}

// The file may grow no further, as on a full disk (SQLite answers "database or disk is full"),
// or again as far as it needs.
void setFileFull(QSqlDatabase db, bool full)
{
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(full ? QStringLiteral("PRAGMA max_page_count = 1")
                            : QStringLiteral("PRAGMA max_page_count = 1073741823")));
}

} // namespace

TEST(StorageNoticeTest, AnUnwritableDataFolderRefusesOfflineMessagesAndSaysSoUntilItCanBeWritten)
{
    StorageShell s(true);
    // Told as soon as the queue has found out, without any write being tried.
    ASSERT_TRUE(waitUntil([&] { return s.noticeShown(); }));
    s.window.grab().save(QDir::temp().filePath(QStringLiteral("storage_notice_1280x800.png")));

    ASSERT_TRUE(s.openChat());
    s.app.backend().refuseConnections();
    s.typeAndSend(QStringLiteral("Ci vediamo alle 7"));
    ASSERT_TRUE(waitUntil([&] { return s.settled(); }));
    // Refused as when the disk fills mid-session: "Non inviato · Riprova", never the pending
    // clock of a message kept for later.
    ASSERT_EQ(s.conv()->model()->size(), 1);
    EXPECT_TRUE(chatmsg::flag(s.bubble(0), "_failed"));
    EXPECT_FALSE(chatmsg::flag(s.bubble(0), "_queued"));
    EXPECT_EQ(s.queue()->storedCount(), 0);
    EXPECT_EQ(s.gym->overlay()->currentSnackText(), QStringLiteral("Errore invio messaggio"));
    EXPECT_TRUE(s.noticeShown());
    s.window.grab().save(QDir::temp().filePath(QStringLiteral("storage_notice_chat_1280x800.png")));

    // The folder can be made again: the queue's next tick finds it, the notice goes.
    ASSERT_TRUE(QFile::remove(s.dataDir()));
    s.queue()->setTimerInterval(20);
    ASSERT_TRUE(waitUntil([&] { return s.noticeHidden(); }));
    EXPECT_TRUE(QFileInfo(s.dataDir() + QStringLiteral("/corvanta.db")).isFile());

    // "Riprova": kept on disk this time, then delivered once when the backend answers.
    s.tapBubble(0);
    ASSERT_TRUE(waitUntil([&] { return s.settled() && chatmsg::flag(s.bubble(0), "_queued"); }));
    EXPECT_FALSE(chatmsg::flag(s.bubble(0), "_failed"));
    {
        DocumentStore onDisk(s.dataDir() + QStringLiteral("/corvanta.db"));
        onDisk.openBox(QLatin1String(SyncQueue::kBox));
        const auto kept = onDisk.all(QLatin1String(SyncQueue::kBox));
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(kept[0].value.value("body").toObject().value("content").toString(),
                  QStringLiteral("Ci vediamo alle 7"));
    }
    s.app.backend().on(
        "POST", "/api/messages/send",
        Reply::json(QJsonObject{{"conversation_id", "c1"},
                                {"message", QJsonObject{{"id", "srv-1"},
                                                        {"conversation_id", "c1"},
                                                        {"sender_id", "C1"},
                                                        {"created_at", "2026-03-05T10:00:00Z"},
                                                        {"content", "Ci vediamo alle 7"}}}}));
    s.app.backend().acceptConnections();
    ASSERT_TRUE(
        waitUntil([&] { return s.queue()->storedCount() == 0 && !s.queue()->isDraining(); }));
    EXPECT_EQ(s.app.backend().requestsTo("POST", "/api/messages/send").size(), 1);
    EXPECT_TRUE(s.noticeHidden());
}

TEST(StorageNoticeTest, ADiskThatFillsMidSessionShowsTheNoticeUntilItHasRoomAgain)
{
    StorageShell s(false);
    ASSERT_TRUE(s.openChat());
    ASSERT_FALSE(s.noticeShown());
    s.app.backend().refuseConnections();
    s.typeAndSend(QStringLiteral("prima"));
    ASSERT_TRUE(waitUntil([&] { return s.settled() && chatmsg::flag(s.bubble(0), "_queued"); }));
    ASSERT_EQ(s.queue()->storedCount(), 1);

    QSqlDatabase db = connectionTo(s.dataDir() + QStringLiteral("/corvanta.db"));
    ASSERT_TRUE(db.isValid());
    setFileFull(db, true);
    // A message too long for the room left.
    const QString longText = QStringLiteral("lungo ").repeated(2000);
    s.typeAndSend(longText);
    ASSERT_TRUE(waitUntil([&] { return s.settled() && s.conv()->model()->size() == 2; }));
    EXPECT_TRUE(chatmsg::flag(s.bubble(1), "_failed"));
    EXPECT_FALSE(chatmsg::flag(s.bubble(1), "_queued"));
    EXPECT_EQ(s.queue()->storedCount(), 1);
    ASSERT_TRUE(waitUntil([&] { return s.noticeShown(); }));

    // Still full: the queue's ticks (each checks the file, then tries the queued message)
    // keep the notice.
    int passes = 0;
    QObject::connect(s.queue().get(), &SyncQueue::drainFinished, &s.window, [&] { ++passes; });
    s.queue()->setTimerInterval(20);
    ASSERT_TRUE(waitUntil([&] { return passes >= 3; }));
    EXPECT_TRUE(s.noticeShown());
    EXPECT_EQ(s.queue()->storedCount(), 1);

    // Room again: the next tick finds it without a click.
    setFileFull(db, false);
    ASSERT_TRUE(waitUntil([&] { return s.noticeHidden(); }));
    s.tapBubble(1);
    ASSERT_TRUE(waitUntil([&] { return s.settled() && chatmsg::flag(s.bubble(1), "_queued"); }));
    EXPECT_EQ(s.queue()->storedCount(), 2);
}
