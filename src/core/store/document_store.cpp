#include "core/store/document_store.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

QAtomicInteger<quint64> g_connections;

void exec(QSqlQuery& q, const char* what)
{
    if (!q.exec())
        throw DocumentStore::Error(std::string(what) + ": " + q.lastError().text().toStdString());
}

QJsonObject decode(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

} // namespace

DocumentStore::DocumentStore(const QString& filePath)
    : m_path(filePath)
    , m_connection(QStringLiteral("docstore-%1").arg(++g_connections))
{
    if (!inMemory())
        QDir().mkpath(QFileInfo(filePath).absolutePath());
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
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL",
                               "PRAGMA busy_timeout=2000"})
        q.exec(QString::fromLatin1(pragma));
    // A file that is not a database fails here, not on first use.
    if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
        fail("not a database");
    // So does one that can be read but not written (a read-only folder or file).
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS store_opened (k INTEGER PRIMARY KEY)")) ||
        !q.exec(QStringLiteral("INSERT OR REPLACE INTO store_opened (k) VALUES (1)")))
        fail("cannot write");
}

DocumentStore::~DocumentStore()
{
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

void DocumentStore::openBox(const QString& box)
{
    static const QRegularExpression valid(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    if (!valid.match(box).hasMatch())
        throw Error("bad box name: " + box.toStdString());
    QSqlQuery q(QSqlDatabase::database(m_connection));
    const QString t = QStringLiteral("box_") + box;
    q.prepare(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (k TEXT PRIMARY KEY, v TEXT NOT NULL, "
                             "tag TEXT NOT NULL DEFAULT '', ord TEXT NOT NULL DEFAULT '')")
                  .arg(t));
    exec(q, "create box");
    q.prepare(QStringLiteral("CREATE INDEX IF NOT EXISTS %1_tag ON %1 (tag, ord)").arg(t));
    exec(q, "create index");
    q.prepare(QStringLiteral("CREATE INDEX IF NOT EXISTS %1_ord ON %1 (ord)").arg(t));
    exec(q, "create index");
    if (!m_boxes.contains(box))
        m_boxes << box;
}

void DocumentStore::put(const QString& box, const QString& key, const QJsonObject& value,
                        const QString& tag, const QString& sort)
{
    QSqlQuery q(QSqlDatabase::database(m_connection));
    // An upsert keeps the row id, so a replaced record keeps its insertion place.
    q.prepare(QStringLiteral("INSERT INTO %1 (k, v, tag, ord) VALUES (?, ?, ?, ?) "
                             "ON CONFLICT(k) DO UPDATE SET v = excluded.v, tag = excluded.tag, "
                             "ord = excluded.ord")
                  .arg(table(box)));
    q.addBindValue(key);
    q.addBindValue(QString::fromUtf8(QJsonDocument(value).toJson(QJsonDocument::Compact)));
    // A null text would bind as SQL NULL.
    q.addBindValue(tag.isNull() ? QStringLiteral("") : tag);
    q.addBindValue(sort.isNull() ? QStringLiteral("") : sort);
    exec(q, "put");
}

std::optional<QJsonObject> DocumentStore::get(const QString& box, const QString& key) const
{
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.prepare(QStringLiteral("SELECT v FROM %1 WHERE k = ?").arg(table(box)));
    q.addBindValue(key);
    exec(q, "get");
    if (!q.next())
        return std::nullopt;
    return decode(q.value(0).toString());
}

void DocumentStore::remove(const QString& box, const QString& key)
{
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.prepare(QStringLiteral("DELETE FROM %1 WHERE k = ?").arg(table(box)));
    q.addBindValue(key);
    exec(q, "remove");
}

void DocumentStore::clear(const QString& box)
{
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.prepare(QStringLiteral("DELETE FROM %1").arg(table(box)));
    exec(q, "clear");
}

int DocumentStore::count(const QString& box) const
{
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.prepare(QStringLiteral("SELECT count(*) FROM %1").arg(table(box)));
    exec(q, "count");
    return q.next() ? q.value(0).toInt() : 0;
}

int DocumentStore::countTag(const QString& box, const QString& tag) const
{
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.prepare(QStringLiteral("SELECT count(*) FROM %1 WHERE tag = ?").arg(table(box)));
    q.addBindValue(tag.isNull() ? QStringLiteral("") : tag);
    exec(q, "count tag");
    return q.next() ? q.value(0).toInt() : 0;
}

QList<DocumentStore::Record> DocumentStore::byTag(const QString& box, const QString& tag) const
{
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT k, v FROM %1 WHERE tag = ? ORDER BY ord, rowid").arg(table(box)));
    q.addBindValue(tag.isNull() ? QStringLiteral("") : tag);
    exec(q, "by tag");
    QList<Record> out;
    while (q.next())
        out.append({q.value(0).toString(), decode(q.value(1).toString())});
    return out;
}

QList<DocumentStore::Record> DocumentStore::all(const QString& box) const
{
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT k, v FROM %1 ORDER BY ord, rowid").arg(table(box)));
    exec(q, "all");
    QList<Record> out;
    while (q.next())
        out.append({q.value(0).toString(), decode(q.value(1).toString())});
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
