#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// Named boxes of JSON maps in one SQLite file: one table per box, the record as JSON text
// beside two indexed columns (a tag such as the conversation or the user, and a sort text).
// A write is on disk when the call returns.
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
    // Creates the box's table when missing.
    void openBox(const QString& box);
    bool hasBox(const QString& box) const { return m_boxes.contains(box); }

    // Insert or replace; a replaced record keeps its place in insertion order.
    void put(const QString& box, const QString& key, const QJsonObject& value,
             const QString& tag = {}, const QString& sort = {});
    std::optional<QJsonObject> get(const QString& box, const QString& key) const;
    void remove(const QString& box, const QString& key);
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
    // Every record, by sort text then insertion order.
    QList<Record> all(const QString& box) const;

private:
    QString table(const QString& box) const;

    QString m_path;
    QString m_connection;
    QStringList m_boxes;
};
