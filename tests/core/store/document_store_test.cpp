#include "core/store/document_store.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {
const QString kBox = QStringLiteral("items");

QString keyOf(int i)
{
    return QStringLiteral("k-%1").arg(i);
}
} // namespace

// Removed keys go in statements of kDeleteKeys each; whatever the count, exactly those keys go,
// in the writer's file and for another connection, and the rest stay as they were.
TEST(DocumentStoreTest, RemovesExactlyTheKeysGivenWhateverTheirCount)
{
    constexpr int k = DocumentStore::kDeleteKeys;
    struct Case {
        int removed;
        DocumentStore::Sync sync;
    };
    const std::vector<Case> cases{
        {1, DocumentStore::Sync::full},          {2, DocumentStore::Sync::relaxed},
        {k - 1, DocumentStore::Sync::relaxed},   {k, DocumentStore::Sync::full},
        {k + 1, DocumentStore::Sync::relaxed},   {2 * k + 1, DocumentStore::Sync::full},
        {3 * k + 7, DocumentStore::Sync::relaxed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("removed " + std::to_string(c.removed));
        QTemporaryDir dir;
        const QString file = dir.filePath("store.db");
        DocumentStore store(file);
        store.openBox(kBox);
        const int total = c.removed + 10;
        for (int i = 0; i < total; ++i)
            store.put(kBox, keyOf(i), QJsonObject{{"i", i}}, QStringLiteral("t"));
        // Removed: the keys not a multiple of three first, then the others; listed in a
        // shuffled order, with a key that is not stored and one listed twice.
        QStringList order;
        for (int i = 0; i < total; ++i)
            if (i % 3 != 0)
                order << keyOf(i);
        for (int i = 0; i < total; i += 3)
            order << keyOf(i);
        const QStringList gone = order.mid(0, c.removed);
        const QStringList kept = order.mid(c.removed);
        ASSERT_EQ(gone.size(), c.removed);
        QStringList asked = gone;
        std::shuffle(asked.begin(), asked.end(), *QRandomGenerator::global());
        asked << QStringLiteral("never-stored") << gone.first();
        store.removeAll(kBox, asked, c.sync);

        DocumentStore other(file);
        other.openBox(kBox);
        for (const DocumentStore* s : {&store, &other}) {
            EXPECT_EQ(s->count(kBox), kept.size());
            for (const QString& key : kept)
                EXPECT_TRUE(s->get(kBox, key).has_value()) << key.toStdString();
            for (const QString& key : gone)
                EXPECT_FALSE(s->get(kBox, key).has_value()) << key.toStdString();
        }
        // Still writable at full sync after a relaxed delete.
        store.put(kBox, QStringLiteral("after"), QJsonObject{{"ok", true}});
        EXPECT_EQ(other.count(kBox), kept.size() + 1);
    }
}

// Records come back as written, text outside ASCII included, by every read.
TEST(DocumentStoreTest, RecordsReadBackAsWrittenByEveryRead)
{
    QTemporaryDir dir;
    DocumentStore store(dir.filePath("store.db"));
    store.openBox(kBox);
    const QList<QJsonObject> values{
        QJsonObject{{"text", QStringLiteral("Perché più caffè? È già l'una 💪")},
                    {"n", 1.5},
                    {"list", QJsonArray{1, "due", QJsonObject{{"tre", true}}}}},
        QJsonObject{{"text", QStringLiteral("日本語 — \"virgolette\" \\ e a capo\n")}, {"n", -2}},
        QJsonObject{},
    };
    for (int i = 0; i < values.size(); ++i)
        store.put(kBox, keyOf(i), values[i], QStringLiteral("t"), QStringLiteral("s%1").arg(i));

    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ(store.get(kBox, keyOf(i)), values[i]);
    const auto byTag = store.byTag(kBox, QStringLiteral("t"));
    const auto all = store.all(kBox);
    const auto fromEnd = store.byTagFromEnd(kBox, QStringLiteral("t"), -1);
    ASSERT_EQ(byTag.size(), values.size());
    ASSERT_EQ(all.size(), values.size());
    ASSERT_EQ(fromEnd.size(), values.size());
    for (int i = 0; i < values.size(); ++i) {
        EXPECT_EQ(byTag[i].key, keyOf(i));
        EXPECT_EQ(byTag[i].value, values[i]);
        EXPECT_EQ(all[i].value, values[i]);
        EXPECT_EQ(fromEnd[values.size() - 1 - i].value, values[i]);
    }
}

namespace {
// The file without its log, as a power cut that lost the unsynced log would leave it: a copy
// of the database file alone, opened on its own.
int countInFileAlone(const QString& file, const QTemporaryDir& dir)
{
    const QString copy = dir.filePath(QStringLiteral("file-alone-%1.db").arg(QRandomGenerator::global()->generate()));
    if (!QFile::copy(file, copy))
        return -1;
    DocumentStore alone(copy);
    alone.openBox(kBox);
    return alone.count(kBox);
}

qint64 logPages(const QString& file)
{
    // The log's header (32 bytes), then one frame (24 bytes and a 4 KB page) per page written.
    return std::max<qint64>(0, QFileInfo(file + QStringLiteral("-wal")).size() - 32) / (24 + 4096);
}
} // namespace

// Relaxed deletes stay in the log, uncopied, until the log is kRelaxedCheckpointPages long or
// a checkpoint is asked; full deletes copy it back every kCheckpointPages pages. Either way
// a second connection sees them at once, and a full write after them still works.
TEST(DocumentStoreTest, RelaxedDeletesAreCopiedIntoTheFileAtACheckpoint)
{
    // About eight records a page, 64 pages: each batch below takes one record from each page,
    // so that every batch writes about 64 pages into the log.
    constexpr int kPerPage = 8;
    constexpr int kPages = DocumentStore::kDeleteKeys;
    constexpr int kRecords = kPages * kPerPage;
    constexpr int kBatches = 6;
    static_assert(kBatches * kPages < DocumentStore::kRelaxedCheckpointPages);
    const QString filler(440, QLatin1Char('x'));
    for (const DocumentStore::Sync sync : {DocumentStore::Sync::relaxed, DocumentStore::Sync::full}) {
        const bool relaxed = sync == DocumentStore::Sync::relaxed;
        SCOPED_TRACE(relaxed ? "relaxed" : "full");
        QTemporaryDir dir;
        const QString file = dir.filePath("store.db");
        DocumentStore store(file);
        store.openBox(kBox);
        {
            DocumentStore::Batch batch(store);
            for (int i = 0; i < kRecords; ++i)
                store.put(kBox, keyOf(i), QJsonObject{{"i", i}, {"fill", filler}});
            batch.commit();
        }
        // Opened first: opening a store writes to the file (a full write, which checkpoints).
        DocumentStore other(file);
        other.openBox(kBox);
        store.checkpointAside();
        store.waitForCheckpoints();
        ASSERT_EQ(countInFileAlone(file, dir), kRecords);

        int removed = 0;
        for (int b = 0; b < kBatches; ++b) {
            QStringList keys;
            for (int page = 0; page < kPages; ++page)
                keys << keyOf(page * kPerPage + b);
            store.removeAll(kBox, keys, sync);
            removed += int(keys.size());
        }
        EXPECT_EQ(other.count(kBox), kRecords - removed);
        if (relaxed) {
            // No checkpoint yet: the log holds every batch, the file alone none of them.
            EXPECT_GT(logPages(file), 2 * DocumentStore::kCheckpointPages);
            EXPECT_EQ(countInFileAlone(file, dir), kRecords);
        } else {
            // Copied back as the log passed its threshold, so it never grew much longer.
            EXPECT_LT(logPages(file), DocumentStore::kCheckpointPages + 2 * DocumentStore::kDeleteKeys);
            EXPECT_LT(countInFileAlone(file, dir), kRecords);
        }
        if (relaxed) {
            // Copied on the store's own thread, while this one writes (the new record may or
            // may not be copied with them).
            store.checkpointAside();
            store.put(kBox, QStringLiteral("beside"), QJsonObject{{"ok", true}});
            store.waitForCheckpoints();
            const int alone = countInFileAlone(file, dir);
            EXPECT_GE(alone, kRecords - removed);
            EXPECT_LE(alone, kRecords - removed + 1);
            store.remove(kBox, QStringLiteral("beside"));
        }
        store.checkpointAside();
        store.waitForCheckpoints();
        EXPECT_EQ(countInFileAlone(file, dir), kRecords - removed);

        store.put(kBox, QStringLiteral("after"), QJsonObject{{"ok", true}});
        EXPECT_EQ(other.count(kBox), kRecords - removed + 1);
    }
}
