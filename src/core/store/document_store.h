#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

// Named boxes of JSON maps in one SQLite file: one table per box, the record as JSON text
// beside two indexed columns (a tag such as the conversation or the user, and a sort text).
// A write is on disk when the call returns.
class QSqlQuery;

class DocumentStore {
public:
    class Error : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    struct Record {
        QString key;
        QJsonObject value;
    };

    // The path of a store kept in memory only, for the run.
    static constexpr const char* kInMemory = ":memory:";

    // Opens (or creates) the file; throws Error when it cannot be read and written.
    explicit DocumentStore(const QString& filePath);
    ~DocumentStore();
    DocumentStore(const DocumentStore&) = delete;
    DocumentStore& operator=(const DocumentStore&) = delete;

    QString filePath() const { return m_path; }
    // Kept in memory: gone when the process ends.
    bool inMemory() const { return m_path == QLatin1String(kInMemory); }
    // Creates the box's table when missing. A box never listed whole (no all()) can do
    // without the index on the sort text alone: one b-tree less to write per change.
    enum class SortIndex { kept, none };
    void openBox(const QString& box, SortIndex sortIndex = SortIndex::kept);
    bool hasBox(const QString& box) const { return m_boxes.contains(box); }

    // Insert or replace; a replaced record keeps its place in insertion order.
    void put(const QString& box, const QString& key, const QJsonObject& value,
             const QString& tag = {}, const QString& sort = {});
    std::optional<QJsonObject> get(const QString& box, const QString& key) const;
    // How a change reaches the disk. full: on disk when the call returns. relaxed: committed
    // (a killed process keeps it) but flushed with the next full write or checkpoint, so a
    // power cut may undo it; for changes that are safe to lose, such as a delivered item's delete.
    // A relaxed change does not copy the log back into the file until the log holds
    // kRelaxedCheckpointPages pages (a full write: kCheckpointPages); checkpointAside() does it
    // at once.
    enum class Sync { full, relaxed };
    static constexpr int kCheckpointPages = 100;
    static constexpr int kRelaxedCheckpointPages = 1000;
    void remove(const QString& box, const QString& key, Sync sync = Sync::full);
    // Removes every key in one commit, up to kDeleteKeys keys a statement.
    static constexpr int kDeleteKeys = 64;
    void removeAll(const QString& box, const QStringList& keys, Sync sync = Sync::full);
    // Copies the log back into the file (and syncs both), as far as no reader holds it back, on
    // a thread of the store's own, through a connection of its own: the caller does not wait
    // for the copy and its two syncs. One asked while one is waiting to run is the same one. A
    // store in memory has no log.
    void checkpointAside();
    // Waits for the checkpoints asked aside to end.
    void waitForCheckpoints();
    // Every key of the box with its tag.
    QList<QPair<QString, QString>> keysAndTags(const QString& box) const;
    void clear(const QString& box);
    int count(const QString& box) const;
    int countTag(const QString& box, const QString& tag) const;
    // Groups many writes into one disk commit (rolled back when the scope ends uncommitted).
    class Batch {
    public:
        explicit Batch(DocumentStore& store);
        ~Batch();
        void commit();

    private:
        DocumentStore& m_store;
        bool m_done = false;
    };

    // Records with this tag, by sort text then insertion order.
    QList<Record> byTag(const QString& box, const QString& tag) const;
    // A record as stored: its JSON text, as UTF-8, not yet decoded (decode() when needed).
    struct Stored {
        QString key;
        QByteArray json;
    };
    static QJsonObject decode(const QByteArray& json);
    // byTag's records, undecoded.
    QList<Stored> byTagUndecoded(const QString& box, const QString& tag) const;
    // Records with this tag from the end of that order backwards: the last `limit` after
    // skipping `skip` (limit < 0: all the rest). Newest first when the sort text is a time.
    QList<Record> byTagFromEnd(const QString& box, const QString& tag, int limit, int skip = 0) const;
    // Every record, by sort text then insertion order.
    QList<Record> all(const QString& box) const;

private:
    QString table(const QString& box) const;
    // The statement prepared once per box and operation (sql has %1 for the table).
    QSqlQuery& statement(const QString& box, const char* op, const char* sql) const;
    // The sync level and checkpoint threshold of a relaxed change, or back to a full write's.
    void setRelaxed(bool relaxed);

    QString m_path;
    QString m_connection;
    QStringList m_boxes;
    struct Statements;
    std::unique_ptr<Statements> m_statements;
    struct Checkpointer;
    std::unique_ptr<Checkpointer> m_checkpointer;
};
