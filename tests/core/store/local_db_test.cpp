/*
 * Exercises LocalDb over a DocumentStore on a real file in a temporary directory. Writes return
 * tasks, which run() carries to their end, while reads return their lists directly, so a test can
 * write and then compare at once. Records are told apart by the text of their id within a box, and
 * saving an id again replaces the record and its place in the time order. init() has to come
 * before the boxes are used; the last test checks that using them earlier throws.
 */
#include "core/store/document_store.h"
#include "core/store/local_db.h"
#include "support/wait.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testutil::run;

namespace {
// Members are destroyed in reverse order, so the database and its store are gone before the
// temporary directory deletes the file.
struct Fixture {
    QTemporaryDir dir;
    std::shared_ptr<DocumentStore> store = std::make_shared<DocumentStore>(dir.filePath("corvanta.db"));
    LocalDb db{store};
    Fixture() { run(db.init()); }
};

QStringList ids(const QList<QJsonObject>& list)
{
    QStringList out;
    for (const auto& o : list)
        out << LocalDb::idText(o.value("id"));
    return out;
}
} // namespace

TEST(LocalDbTest, MessagesPerConversationInTimeOrder)
{
    Fixture f;
    run(f.db.saveMessages("c1", QJsonArray{QJsonObject{{"id", 2}, {"created_at", "2026-01-02T10:00:00Z"}},
                                           QJsonObject{{"id", "1"}, {"created_at", "2026-01-01T10:00:00Z"}},
                                           QJsonObject{{"content", "senza id"}},
                                           QJsonObject{{"id", 3}}}));
    run(f.db.saveMessages("c2", QJsonArray{QJsonObject{{"id", 9}, {"created_at", "2026-01-01T09:00:00Z"}}}));
    const auto c1 = f.db.getMessages("c1");
    // A message without "created_at" comes first; the one without "id" is not stored.
    EXPECT_EQ(ids(c1), (QStringList{"3", "1", "2"}));
    // The input had no such field: saveMessages writes the conversation into the records it
    // stores.
    EXPECT_EQ(c1[1].value("_conv_id").toString(), QStringLiteral("c1"));
    EXPECT_TRUE(f.db.getMessages("nessuna").isEmpty());

    // The numeric id 2 and the text "2" are one record.
    run(f.db.addMessage(QJsonObject{{"id", "2"}, {"_conv_id", "c1"}, {"created_at", "2026-01-03T00:00:00Z"}, {"content", "nuovo"}}));
    // Still three, as the stored 2 was replaced; its new time, 3 January, keeps it last.
    EXPECT_EQ(f.db.getMessages("c1").size(), 3);
    EXPECT_EQ(f.db.getMessages("c1").last().value("content").toString(), QStringLiteral("nuovo"));
}

// The newest page and the older rest, read apart, add up to the whole list in its order.
TEST(LocalDbTest, LatestMessagesPageAndTheOlderRest)
{
    Fixture f;
    // Written newest first; one without a time sorts first.
    QJsonArray list{QJsonObject{{"id", "nt"}}};
    for (int i = 9; i >= 0; --i)
        list.append(QJsonObject{{"id", QString("m%1").arg(i)},
                                {"created_at", QString("2026-01-01T10:%1:00Z").arg(i, 2, 10, QChar('0'))}});
    run(f.db.saveMessages("c1", list));
    // Newer than anything in c1, so it would show up in the newest page if the lookup did not go
    // by conversation.
    run(f.db.saveMessages("c2", QJsonArray{QJsonObject{{"id", "x"}, {"created_at", "2027-01-01T00:00:00Z"}}}));
    // Skip drops that many from the newest end, limit then takes from what is left, and the result
    // still runs oldest to newest. With 11 messages (nt, m0 to m9), limit 2 and skip 3 pass over
    // m9, m8 and m7 and give m5, m6; limit -1 with skip 8 leaves nt, m0, m1.
    const struct {
        int limit, skip;
        QStringList want;
    } cases[] = {
        {3, 0, {"m7", "m8", "m9"}},
        {2, 3, {"m5", "m6"}},
        {-1, 8, {"nt", "m0", "m1"}},
        {-1, 0, ids(f.db.getMessages("c1"))},
        {5, 20, {}},
        {0, 0, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ids(f.db.getLatestMessages("c1", c.limit, c.skip)), c.want) << c.limit << " " << c.skip;
    // Ten timed messages and nt. Without this, the case of -1 and 0 could pass by comparing two
    // empty lists.
    EXPECT_EQ(ids(f.db.getLatestMessages("c1", -1, 0)).size(), 11);
    // A replaced record takes its new time's place.
    run(f.db.addMessage(QJsonObject{{"id", "m0"}, {"_conv_id", "c1"}, {"created_at", "2026-01-01T11:00:00Z"}}));
    EXPECT_EQ(ids(f.db.getLatestMessages("c1", 2)), (QStringList{"m9", "m0"}));
}

TEST(LocalDbTest, QueuedMessagesAreMarkedSyncedOrFailed)
{
    Fixture f;
    run(f.db.addMessage(QJsonObject{{"id", "k1"}, {"_conv_id", "c"}, {"_queued", true}}));
    run(f.db.addMessage(QJsonObject{{"id", "k2"}, {"_conv_id", "c"}, {"_queued", true}}));
    run(f.db.markMessageSynced("k1"));
    run(f.db.markMessageFailed("k2"));
    // An id that is not stored is ignored: no error and no new record, as the size of 2 below
    // shows.
    run(f.db.markMessageSynced("absent"));
    const auto list = f.db.getMessages("c");
    ASSERT_EQ(list.size(), 2);
    EXPECT_FALSE(list[0].value("_queued").toBool());
    EXPECT_FALSE(list[0].contains("_failed"));
    EXPECT_FALSE(list[1].value("_queued").toBool());
    EXPECT_TRUE(list[1].value("_failed").toBool());
    EXPECT_EQ(f.db.count(LocalDb::kMessages), 2);
}

TEST(LocalDbTest, ConversationsNewestFirstAndUpdatedOnCopies)
{
    Fixture f;
    run(f.db.saveConversations(QJsonArray{
        QJsonObject{{"id", "a"}, {"last_message_at", "2026-01-01T10:00:00Z"}, {"unread_count", 2}},
        QJsonObject{{"id", "b"}, {"last_message_at", "2026-01-03T10:00:00Z"}},
        QJsonObject{{"id", "c"}}}));
    // 3 January, 1 January, then the row without a time: here a missing time sorts last, while in
    // a message list it sorts first.
    EXPECT_EQ(ids(f.db.getConversations()), (QStringList{"b", "a", "c"}));

    // The preview brings its time with it; 4 January passes b's 3 January, which moves a to the
    // front.
    run(f.db.updateConversationPreview("a", "Ciao!", "2026-01-04T08:00:00Z"));
    run(f.db.markConversationRead("a"));
    run(f.db.markConversationRead("absent"));
    auto rows = f.db.getConversations();
    EXPECT_EQ(ids(rows), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(rows[0].value("last_message_preview").toString(), QStringLiteral("Ciao!"));
    EXPECT_EQ(rows[0].value("unread_count").toInt(), 0);
    rows[0].insert("unread_count", 99);   // readers hand out copies
    EXPECT_EQ(f.db.getConversations()[0].value("unread_count").toInt(), 0);

    // A row received again replaces the local one, unread count included.
    run(f.db.saveConversations(QJsonArray{QJsonObject{{"id", "a"}, {"last_message_at", "2026-01-04T08:00:00Z"}, {"unread_count", 5}}}));
    EXPECT_EQ(f.db.getConversations()[0].value("unread_count").toInt(), 5);
}

TEST(LocalDbTest, ClearAllEmptiesEveryBoxAndSurvivesReopening)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("corvanta.db");
    {
        // The block closes this store before the file is opened again, so the counts below come
        // from disk.
        LocalDb db(std::make_shared<DocumentStore>(path));
        run(db.init());
        run(db.savePosts(QJsonArray{QJsonObject{{"id", 1}}, QJsonObject{{"id", 2}}}));
        run(db.saveNotifications(QJsonArray{QJsonObject{{"id", "n1"}}}));
        run(db.addMessage(QJsonObject{{"id", "m"}, {"_conv_id", "c"}}));
    }
    LocalDb db(std::make_shared<DocumentStore>(path));
    run(db.init());
    EXPECT_EQ(db.count(LocalDb::kPosts), 2);
    EXPECT_EQ(db.count(LocalDb::kNotifications), 1);
    run(db.clearAll());
    EXPECT_EQ(db.count(LocalDb::kPosts), 0);
    EXPECT_TRUE(db.getMessages("c").isEmpty());
    EXPECT_TRUE(db.getConversations().isEmpty());
    run(db.addMessage(QJsonObject{{"id", "m2"}, {"_conv_id", "c"}}));   // no new init needed
    EXPECT_EQ(db.getMessages("c").size(), 1);
}

TEST(LocalDbTest, UnusableStoreFailsCleanly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("corvanta.db");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));   // not a database
    f.close();
    EXPECT_THROW(DocumentStore{path}, DocumentStore::Error);

    // A null store is accepted here and fails on first use, for init() and reads alike.
    LocalDb noStore(nullptr);
    EXPECT_ANY_THROW(run(noStore.init()));
    EXPECT_ANY_THROW(noStore.getMessages("c"));
    LocalDb notInitialised(std::make_shared<DocumentStore>(dir.filePath("other.db")));
    // Throws even for an empty list: having nothing to save does not excuse the missing init().
    EXPECT_ANY_THROW(run(notInitialised.savePosts(QJsonArray{})));
}
