#include "core/store/document_store.h"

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
