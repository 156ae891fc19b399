#include "core/store/document_store.h"

#include "core/config/private_files.h"

#include <QAtomicInteger>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThreadPool>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <map>

namespace {

QAtomicInteger<quint64> g_connections;

void exec(QSqlQuery& q, const char* what)
{
    if (!q.exec())
        throw DocumentStore::Error(std::string(what) + ": " + q.lastError().text().toStdString());
}

} // namespace

struct DocumentStore::Statements {
    std::map<QString, QSqlQuery> byName;
};

// One thread for the checkpoints asked aside; each opens a connection of its own and closes it.
struct DocumentStore::Checkpointer {
    QThreadPool thread;
    std::atomic<bool> queued{false};
    quint64 runs = 0;

    Checkpointer() { thread.setMaxThreadCount(1); }
    ~Checkpointer() { thread.waitForDone(); }
};

DocumentStore::DocumentStore(const QString& filePath)
    : m_path(filePath)
    , m_connection(QStringLiteral("docstore-%1").arg(++g_connections))
    , m_statements(std::make_unique<Statements>())
{
    if (!inMemory())
        privatefiles::prepareDatabase(filePath); // the user's alone, side files too
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(filePath);
    if (!db.open()) {
        const std::string why = db.lastError().text().toStdString();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
        throw Error("cannot open " + filePath.toStdString() + ": " + why);
    }
    QSqlQuery q(db);
    auto fail = [&](const std::string& what) {
        const std::string why = q.lastError().text().toStdString();
        q = QSqlQuery();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
        throw Error(what + " " + filePath.toStdString() + ": " + why);
    };
    // WAL with full sync: a write is on disk when put() returns, and readers never wait.
    // The log is copied back into the file every 100 pages (SQLite's default is 1,000), so
    // that it soon stops growing: a commit that writes over the pages of a log already that
    // long syncs its data alone, while one that makes the log longer also syncs the file's
    // size (about twice the time on ext4). The log is made anew at each start.
    for (const QString& pragma :
         {QStringLiteral("PRAGMA journal_mode=WAL"), QStringLiteral("PRAGMA synchronous=FULL"),
          QStringLiteral("PRAGMA wal_autocheckpoint=%1").arg(kCheckpointPages),
          QStringLiteral("PRAGMA busy_timeout=2000")})
        q.exec(pragma);
    // A file that is not a database fails here, not on first use.
    if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
        fail("not a database");
    // So does one that can be read but not written (a read-only folder or file). The probe's
    // row holds nothing worth a sync: its commit waits for no disk (three syncs of the new log
    // and its folder on the UI thread, at start); the first real write syncs them all.
    q.exec(QStringLiteral("PRAGMA synchronous=OFF"));
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS store_opened (k INTEGER PRIMARY KEY)")) ||
        !q.exec(QStringLiteral("INSERT OR REPLACE INTO store_opened (k) VALUES (1)")))
        fail("cannot write");
    q.exec(QStringLiteral("PRAGMA synchronous=FULL"));
}

DocumentStore::~DocumentStore()
{
    // A checkpoint asked aside ends first.
    m_checkpointer.reset();
    m_statements.reset();
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QString DocumentStore::table(const QString& box) const
{
    if (!m_boxes.contains(box))
        throw Error("box not open: " + box.toStdString());
    return QStringLiteral("box_") + box;
}

QSqlQuery& DocumentStore::statement(const QString& box, const char* op, const char* sql) const
{
    const QString t = table(box);
    const QString name = box + QLatin1Char('/') + QLatin1String(op);
    auto it = m_statements->byName.find(name);
    if (it != m_statements->byName.end())
        return it->second;
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.setForwardOnly(true);
    if (!q.prepare(QString::fromLatin1(sql).arg(t)))
        throw Error(std::string(op) + ": " + q.lastError().text().toStdString());
    return m_statements->byName.emplace(name, std::move(q)).first->second;
}

void DocumentStore::openBox(const QString& box, SortIndex sortIndex)
{
    // [a-z_][a-z0-9_]*
    const auto lowerOrUnderscore = [](QChar c) { return (c >= u'a' && c <= u'z') || c == u'_'; };
    const bool valid = !box.isEmpty() && lowerOrUnderscore(box.front()) &&
                       std::all_of(box.begin(), box.end(), [&](QChar c) {
                           return lowerOrUnderscore(c) || (c >= u'0' && c <= u'9');
                       });
    if (!valid)
        throw Error("bad box name: " + box.toStdString());
    QSqlQuery q(QSqlDatabase::database(m_connection));
    const QString t = QStringLiteral("box_") + box;
    q.prepare(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (k TEXT PRIMARY KEY, v TEXT NOT NULL, "
                             "tag TEXT NOT NULL DEFAULT '', ord TEXT NOT NULL DEFAULT '')")
                  .arg(t));
    exec(q, "create box");
    q.prepare(QStringLiteral("CREATE INDEX IF NOT EXISTS %1_tag ON %1 (tag, ord)").arg(t));
    exec(q, "create index");
    if (sortIndex == SortIndex::kept)
        q.prepare(QStringLiteral("CREATE INDEX IF NOT EXISTS %1_ord ON %1 (ord)").arg(t));
    else
        q.prepare(QStringLiteral("DROP INDEX IF EXISTS %1_ord").arg(t));
    exec(q, "create index");
    if (!m_boxes.contains(box))
        m_boxes << box;
}

void DocumentStore::put(const QString& box, const QString& key, const QJsonObject& value,
                        const QString& tag, const QString& sort)
{
    // An upsert keeps the row id, so a replaced record keeps its insertion place.
    QSqlQuery& q = statement(box, "put",
                             "INSERT INTO %1 (k, v, tag, ord) VALUES (?, ?, ?, ?) "
                             "ON CONFLICT(k) DO UPDATE SET v = excluded.v, tag = excluded.tag, "
                             "ord = excluded.ord");
    q.bindValue(0, key);
    q.bindValue(1, QString::fromUtf8(QJsonDocument(value).toJson(QJsonDocument::Compact)));
    // A null text would bind as SQL NULL.
    q.bindValue(2, tag.isNull() ? QStringLiteral("") : tag);
    q.bindValue(3, sort.isNull() ? QStringLiteral("") : sort);
    exec(q, "put");
    q.finish();
}

std::optional<QJsonObject> DocumentStore::get(const QString& box, const QString& key) const
{
    QSqlQuery& q = statement(box, "get", "SELECT CAST(v AS BLOB) FROM %1 WHERE k = ?");
    q.bindValue(0, key);
    exec(q, "get");
    std::optional<QJsonObject> out;
    if (q.next())
        out = decode(q.value(0).toByteArray());
    q.finish();
    return out;
}

void DocumentStore::remove(const QString& box, const QString& key, Sync sync)
{
    removeAll(box, QStringList{key}, sync);
}

void DocumentStore::removeAll(const QString& box, const QStringList& keys, Sync sync)
{
    if (keys.isEmpty())
        return;
    // One key alone by its own statement; more in statements of kDeleteKeys keys each (the
    // last one's free places filled with its last key again).
    QSqlQuery& one = statement(box, "remove", "DELETE FROM %1 WHERE k = ?");
    static const QByteArray manySql = [] {
        QByteArray sql = "DELETE FROM %1 WHERE k IN (?";
        for (int i = 1; i < kDeleteKeys; ++i)
            sql += ",?";
        return sql + ")";
    }();
    QSqlQuery* many = keys.size() > 1 ? &statement(box, "removeMany", manySql.constData()) : nullptr;
    // WAL with synchronous=NORMAL: the commit is in the log at once, synced with a later one.
    // Nor does it start a checkpoint (two syncs, the log's pages copied) before the log is
    // kRelaxedCheckpointPages long: a drain's deletes are checkpointed once, at its end.
    const bool relaxed = sync == Sync::relaxed;
    if (relaxed) {
        try {
            setRelaxed(true);
        } catch (const Error&) {
            try {
                setRelaxed(false);
            } catch (const Error&) {
            }
            throw;
        }
    }
    std::optional<Error> failed;
    {
        std::optional<Batch> batch;
        try {
            if (keys.size() > kDeleteKeys)
                batch.emplace(*this);
            for (qsizetype from = 0; from < keys.size(); from += kDeleteKeys) {
                const qsizetype n = std::min<qsizetype>(kDeleteKeys, keys.size() - from);
                QSqlQuery& q = many ? *many : one;
                if (many) {
                    for (int i = 0; i < kDeleteKeys; ++i)
                        q.bindValue(i, keys.at(from + std::min<qsizetype>(i, n - 1)));
                } else {
                    q.bindValue(0, keys.at(from));
                }
                const bool ok = q.exec();
                q.finish();
                if (!ok)
                    throw Error("remove: " + q.lastError().text().toStdString());
            }
            if (batch)
                batch->commit();
        } catch (const Error& e) {
            failed.emplace(e);
        }
    }
    if (relaxed) {
        try {
            setRelaxed(false);
        } catch (const Error& e) {
            if (!failed)
                failed.emplace(e);
        }
    }
    if (failed)
        throw *failed;
}

void DocumentStore::setRelaxed(bool relaxed)
{
    // Prepared once: a drain sets them twice per batch of deletes.
    struct Pragma {
        const char* name;
        QString sql;
    };
    static const Pragma kPragmas[2][2] = {
        {{"pragma/sync-full", QStringLiteral("PRAGMA synchronous=FULL")},
         {"pragma/checkpoint-full",
          QStringLiteral("PRAGMA wal_autocheckpoint=%1").arg(kCheckpointPages)}},
        {{"pragma/sync-relaxed", QStringLiteral("PRAGMA synchronous=NORMAL")},
         {"pragma/checkpoint-relaxed",
          QStringLiteral("PRAGMA wal_autocheckpoint=%1").arg(kRelaxedCheckpointPages)}},
    };
    for (const Pragma& p : kPragmas[relaxed ? 1 : 0]) {
        const QString name = QLatin1String(p.name);
        auto it = m_statements->byName.find(name);
        if (it == m_statements->byName.end()) {
            QSqlQuery q(QSqlDatabase::database(m_connection));
            q.setForwardOnly(true);
            if (!q.prepare(p.sql))
                throw Error("remove: " + q.lastError().text().toStdString());
            it = m_statements->byName.emplace(name, std::move(q)).first;
        }
        QSqlQuery& q = it->second;
        const bool ok = q.exec();
        q.finish();
        if (!ok)
            throw Error("remove: " + q.lastError().text().toStdString());
    }
}

void DocumentStore::checkpointAside()
{
    if (inMemory())
        return;
    if (!m_checkpointer)
        m_checkpointer = std::make_unique<Checkpointer>();
    Checkpointer* c = m_checkpointer.get();
    if (c->queued.exchange(true))
        return;
    const QString name = m_connection + QStringLiteral("-checkpoint-%1").arg(++c->runs);
    const QString path = m_path;
    c->thread.start([c, name, path] {
        c->queued = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            // Beside the UI thread's writes: a passive checkpoint takes no lock they wait for,
            // and copies only what is committed. A failure leaves the log to the next one.
            if (db.open()) {
                QSqlQuery q(db);
                if (!q.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")))
                    qDebug().noquote()
                        << QStringLiteral("[DocumentStore] checkpoint: %1").arg(q.lastError().text());
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    });
}

void DocumentStore::waitForCheckpoints()
{
    if (m_checkpointer)
        m_checkpointer->thread.waitForDone();
}

QList<QPair<QString, QString>> DocumentStore::keysAndTags(const QString& box) const
{
    QSqlQuery& q = statement(box, "keys", "SELECT k, tag FROM %1");
    exec(q, "keys");
    QList<QPair<QString, QString>> out;
    while (q.next())
        out.append({q.value(0).toString(), q.value(1).toString()});
    q.finish();
    return out;
}

void DocumentStore::clear(const QString& box)
{
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.prepare(QStringLiteral("DELETE FROM %1").arg(table(box)));
    exec(q, "clear");
}

int DocumentStore::count(const QString& box) const
{
    QSqlQuery& q = statement(box, "count", "SELECT count(*) FROM %1");
    exec(q, "count");
    const int n = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    return n;
}

int DocumentStore::countTag(const QString& box, const QString& tag) const
{
    QSqlQuery& q = statement(box, "countTag", "SELECT count(*) FROM %1 WHERE tag = ?");
    q.bindValue(0, tag.isNull() ? QStringLiteral("") : tag);
    exec(q, "count tag");
    const int n = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    return n;
}

// Records are read as their UTF-8 bytes (CAST AS BLOB): SQLite makes no UTF-16 copy that
// would be converted back to UTF-8 for the parser.
QJsonObject DocumentStore::decode(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

QList<DocumentStore::Stored> DocumentStore::byTagUndecoded(const QString& box, const QString& tag) const
{
    QSqlQuery& q = statement(box, "byTag",
                             "SELECT k, CAST(v AS BLOB) FROM %1 WHERE tag = ? ORDER BY ord, rowid");
    q.bindValue(0, tag.isNull() ? QStringLiteral("") : tag);
    exec(q, "by tag");
    QList<Stored> out;
    while (q.next())
        out.append({q.value(0).toString(), q.value(1).toByteArray()});
    q.finish();
    return out;
}

QList<DocumentStore::Record> DocumentStore::byTag(const QString& box, const QString& tag) const
{
    QList<Record> out;
    const QList<Stored> stored = byTagUndecoded(box, tag);
    out.reserve(stored.size());
    for (const Stored& s : stored)
        out.append({s.key, decode(s.json)});
    return out;
}

QList<DocumentStore::Record> DocumentStore::byTagFromEnd(const QString& box, const QString& tag,
                                                        int limit, int skip) const
{
    // Walks the (tag, ord) index backwards; only the rows asked for are decoded.
    QSqlQuery& q = statement(box, "byTagFromEnd",
                             "SELECT k, CAST(v AS BLOB) FROM %1 WHERE tag = ? ORDER BY ord DESC, rowid DESC "
                             "LIMIT ? OFFSET ?");
    q.bindValue(0, tag.isNull() ? QStringLiteral("") : tag);
    q.bindValue(1, limit < 0 ? -1 : limit);
    q.bindValue(2, std::max(0, skip));
    exec(q, "by tag from end");
    QList<Record> out;
    if (limit > 0)
        out.reserve(limit);
    while (q.next())
        out.append({q.value(0).toString(), decode(q.value(1).toByteArray())});
    q.finish();
    return out;
}

QList<DocumentStore::Record> DocumentStore::all(const QString& box) const
{
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT k, CAST(v AS BLOB) FROM %1 ORDER BY ord, rowid").arg(table(box)));
    exec(q, "all");
    QList<Record> out;
    while (q.next())
        out.append({q.value(0).toString(), decode(q.value(1).toByteArray())});
    return out;
}

DocumentStore::Batch::Batch(DocumentStore& store)
    : m_store(store)
{
    if (!QSqlDatabase::database(m_store.m_connection).transaction())
        throw Error("cannot start a batch");
}

DocumentStore::Batch::~Batch()
{
    if (!m_done)
        QSqlDatabase::database(m_store.m_connection).rollback();
}

void DocumentStore::Batch::commit()
{
    m_done = true;
    if (!QSqlDatabase::database(m_store.m_connection).commit())
        throw Error("cannot commit a batch");
}
