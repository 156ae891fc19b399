#include "features/chat/chat_conversation.h"
#include "features/chat/chat_list_host.h"
#include "support/demo_walk.h"
#include "support/standin_realtime.h"

#include <gtest/gtest.h>

using testutil::DemoShell;
using testutil::waitUntil;

namespace {

// The conversations list opened over the workspace's home, as its messages button opens it.
ConversationsPage* openConversations(DemoShell& s, const char* home)
{
    QWidget* context = s.waitFor<QWidget>(home);
    if (!context)
        return nullptr;
    s.app.container().read(intentSheetsProvider)->conversations(context);
    auto* page = s.waitFor<ConversationsPage>();
    if (!page || !waitUntil([&] {
            return !page->isLoading() && page->areaState() == QLatin1String("list");
        }))
        return nullptr;
    return page;
}

// The row of the conversation with that person, as the list shows it now; empty when none.
QJsonObject rowWith(ConversationsPage* page, const QString& person)
{
    for (const QJsonObject& row : page->shownRows())
        if (row.value(QLatin1String("other_user_name")).toString() == person)
            return row;
    return {};
}

// The chat of the conversation with that person, opened by a click on its row.
ChatPage* openChatWith(DemoShell& s, ConversationsPage* page, const QString& person)
{
    const QList<QJsonObject> rows = page->shownRows();
    QListView* list = page->listView();
    for (int row = 0; row < int(rows.size()); ++row) {
        if (rows.at(row).value(QLatin1String("other_user_name")).toString() != person)
            continue;
        const QModelIndex index = list->model()->index(row, 0);
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
        auto* chat = s.waitFor<ChatPage>();
        if (chat && waitUntil([&] { return chat->areaState() == QLatin1String("list"); }))
            return chat;
        return nullptr;
    }
    return nullptr;
}

bool chatShows(ChatPage* chat, const QString& text)
{
    ChatMessageModel* model = chat->conversation()->model();
    for (int i = 0; i < model->size(); ++i)
        if (model->at(i).value(QLatin1String("content")).toString() == text)
            return true;
    return false;
}

struct ChatCase {
    const char* username; // who Giulia writes to
    const char* home;     // his workspace's home route
    const char* homeScreen;
    const char* name; // his name on Giulia's list
};

// Giulia writes from her chat; the other person, signed in meanwhile in a window of his own
// against the same demo, sees it come in on his list (one more unread) and in the chat he opens,
// and her next message arrives live in that open chat.
void checkMessageReachesTheOther(const ChatCase& tc)
{
    SCOPED_TRACE(tc.username);
    standin::StandinRealtime realtime;
    ASSERT_TRUE(realtime.start());
    DemoShell giulia;
    DemoShell other;
    // The API base is the process's: both windows talk to the stand-in started last, and so
    // to one demo; both listen to one realtime endpoint, which hears of what the demo stores.
    standin::StandInBackend& server = other.app.backend();
    standin::initRealtime(giulia.app.container(), realtime);
    standin::initRealtime(other.app.container(), realtime);
    other.demo.attachRealtime(realtime);
    ASSERT_TRUE(other.signIn(tc.username, QString::fromLatin1(tc.home)))
        << other.location().toStdString();
    ASSERT_TRUE(other.settle());
    ConversationsPage* hisList = openConversations(other, tc.homeScreen);
    ASSERT_NE(hisList, nullptr);
    ASSERT_TRUE(waitUntil([&] { return hisList->isLive(); }));
    const QJsonObject before = rowWith(hisList, QStringLiteral("Giulia Rossi"));
    ASSERT_FALSE(before.isEmpty()) << "no conversation with Giulia on his list";
    const int unreadBefore = before.value(QLatin1String("unread_count")).toInt();
    const int badgeBefore =
        other.readAs(QString::fromLatin1(tc.username), QStringLiteral("/api/messages/unread-count"))
            .toObject()
            .value(QLatin1String("unread_count"))
            .toInt();
    ASSERT_TRUE(waitUntil([&] { return server.openWebSocketCount() == 1; }));

    ASSERT_TRUE(giulia.signIn("giulia.cliente", QStringLiteral("/home")))
        << giulia.location().toStdString();
    ASSERT_TRUE(giulia.settle());
    ConversationsPage* herList = openConversations(giulia, "DashboardScreen");
    ASSERT_NE(herList, nullptr);
    ChatPage* herChat = openChatWith(giulia, herList, QString::fromLatin1(tc.name));
    ASSERT_NE(herChat, nullptr);
    const auto send = [&](const QString& text) {
        const int sent = int(server.requestsTo("POST", "/api/messages/send").size());
        testutil::walkType(herChat->input(), text);
        testutil::walkClick(herChat->sendButton());
        return waitUntil([&] {
            const auto requests = server.requestsTo("POST", "/api/messages/send");
            return requests.size() == sent + 1 && requests.last().answeredStatus == 200;
        });
    };
    const QString first = QStringLiteral("Domani posso venire alle 18? Porto il certificato.");
    ASSERT_TRUE(send(first));

    // His list, open meanwhile, shows her message as the last one, unread.
    EXPECT_TRUE(waitUntil([&] {
        return rowWith(hisList, QStringLiteral("Giulia Rossi"))
                   .value(QLatin1String("last_message_preview")) == first;
    })) << "her message is not on his list";
    const QJsonObject after = rowWith(hisList, QStringLiteral("Giulia Rossi"));
    EXPECT_EQ(after.value(QLatin1String("id")), before.value(QLatin1String("id")));
    // One more unread for him, on his badge and, opened again, on his list (the list open
    // when it came keeps the read mark it stored before, as a list marked read locally does).
    const QString who = QString::fromLatin1(tc.username);
    EXPECT_EQ(other.readAs(who, QStringLiteral("/api/messages/unread-count"))
                  .toObject()
                  .value(QLatin1String("unread_count"))
                  .toInt(),
              badgeBefore + 1);
    QPointer<ChatListHost> host = ChatListHost::of(hisList);
    ASSERT_FALSE(host.isNull());
    host->closeList();
    ASSERT_TRUE(waitUntil([&] { return host.isNull(); }));
    hisList = openConversations(other, tc.homeScreen);
    ASSERT_NE(hisList, nullptr);
    EXPECT_EQ(rowWith(hisList, QStringLiteral("Giulia Rossi"))
                  .value(QLatin1String("unread_count"))
                  .toInt(),
              unreadBefore + 1);
    EXPECT_EQ(rowWith(hisList, QStringLiteral("Giulia Rossi"))
                  .value(QLatin1String("last_message_preview")),
              first);

    // The chat he opens reads it, from her.
    ChatPage* hisChat = openChatWith(other, hisList, QStringLiteral("Giulia Rossi"));
    ASSERT_NE(hisChat, nullptr);
    EXPECT_TRUE(waitUntil([&] { return chatShows(hisChat, first); })) << "not in his chat";
    ChatMessageModel* model = hisChat->conversation()->model();
    const QString giuliaId =
        other.demo.accountNamed(QStringLiteral("giulia.cliente"))->user.value("user_id").toString();
    for (int i = 0; i < model->size(); ++i)
        if (model->at(i).value(QLatin1String("content")).toString() == first)
            EXPECT_EQ(model->at(i).value(QLatin1String("sender_id")).toString(), giuliaId);

    // Her next message comes into his open chat live, without a read of the conversation.
    const int reads = server.count();
    const QString second = QStringLiteral("Ah, e la scheda nuova la provo giovedì");
    ASSERT_TRUE(send(second));
    EXPECT_TRUE(waitUntil([&] { return chatShows(hisChat, second); })) << "not live in his chat";
    EXPECT_TRUE(other
                    .sentSince(reads, QStringLiteral("GET"),
                               QStringLiteral("/api/messages/conversation/") +
                                   after.value(QLatin1String("id")).toString())
                    .isEmpty());
    EXPECT_TRUE(giulia.settle());
    EXPECT_TRUE(other.settle());
    EXPECT_EQ(other.failures(), QStringList());
    EXPECT_EQ(giulia.errorSnacks(), QStringList());
    EXPECT_EQ(other.errorSnacks(), QStringList());
    EXPECT_TRUE(giulia.closeSheets());
    EXPECT_TRUE(other.closeSheets());
}

} // namespace

TEST(DemoChat, GiuliasMessageReachesTheFrontDesk)
{
    checkMessageReachesTheOther(
        {"paolo.reception", "/staff/members", "StaffHomeScreen", "Paolo Esposito"});
}

TEST(DemoChat, GiuliasMessageReachesHerTrainer)
{
    checkMessageReachesTheOther(
        {"marco.trainer", "/trainer", "TrainerHomeScreen", "Marco Bianchi"});
}
