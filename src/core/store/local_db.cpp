/*
 * Keeps JSON objects in named boxes of a DocumentStore, each under its id as text, with a tag that
 * groups messages by conversation and a time text that orders them. Reads and writes go through
 * store(), which throws unless open() has succeeded or can succeed now. Changing one field means
 * reading the whole record and putting it back with its tag and sort text worked out again. The
 * coroutines never suspend, so their work is done when the task is returned, and an exception
 * waits in the task for whoever awaits it.
 */
#include "core/store/local_db.h"

#include "core/store/document_store.h"

#include <QDebug>

#include <algorithm>
#include <utility>

namespace {
// open() opens these and clearAll() empties them, so a box left out of this list would be neither
// opened nor cleared.
const char* const kBoxes[] = {LocalDb::kMessages, LocalDb::kPosts, LocalDb::kNotifications,
                              LocalDb::kConversations, LocalDb::kProfiles};

// A missing or non-string field gives an empty string, which the callers pass on as an empty tag
// or sort text.
QString text(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toString();
}
} // namespace

LocalDb::LocalDb(std::shared_ptr<DocumentStore> store)
    : m_store(std::move(store))
{
}

LocalDb::LocalDb(std::function<std::shared_ptr<DocumentStore>()> openStore)
    : m_openStore(std::move(openStore))
{
}

QString LocalDb::idText(const QJsonValue& id)
{
    if (id.isString())
        return id.toString();
    if (id.isDouble()) {
        // A whole number prints as its digits. For 1.5, toInteger() falls back to 0, which differs
        // from 1.5, so the 17-digit form is used; that many digits tell any two doubles apart.
        const double d = id.toDouble();
        const qint64 i = id.toInteger();
        return double(i) == d ? QString::number(i) : QString::number(d, 'g', 17);
    }
    if (id.isBool())
        return id.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Null, an object, an array or a missing id ends here; the saving methods skip records whose
    // id is empty.
    return {};
}

DocumentStore& LocalDb::store() const
{
    // Made with an opener: the first use opens the store. Made with a store: init() first.
    if (!m_initialized && !(m_openStore && open()))
        throw std::runtime_error("LocalDb not initialised");
    return *m_store;
}

bool LocalDb::open() const
{
    if (m_initialized)
        return true;
    // The opener is emptied before it runs, so it is called at most once: if it gives null or
    // throws, later calls find neither opener nor store and fail.
    if (m_openStore)
        m_store = std::exchange(m_openStore, nullptr)();
    if (!m_store)
        return false;
    for (const char* box : kBoxes)
        m_store->openBox(QLatin1String(box));
    // Must be set before the log line: count() goes through store(), which would throw while this
    // is false, as no opener is left by now.
    m_initialized = true;
    qDebug().noquote() << QStringLiteral("[LocalDb] Initialized (%1 msgs, %2 posts, %3 notifs)")
                              .arg(count(kMessages))
                              .arg(count(kPosts))
                              .arg(count(kNotifications));
    return true;
}

QCoro::Task<> LocalDb::init()
{
    if (!open())
        throw std::runtime_error("LocalDb: no document store");
    co_return;
}

int LocalDb::count(const char* box) const
{
    return store().count(QLatin1String(box));
}

QCoro::Task<> LocalDb::saveMessages(QString conversationId, QJsonArray messages)
{
    DocumentStore& s = store();
    DocumentStore::Batch batch(s);
    for (const QJsonValue& v : messages) {
        QJsonObject m = v.toObject();
        const QString id = idText(m.value(QLatin1String("id")));
        if (id.isEmpty())
            continue;
        // updateMessageFlags() reads the tag back from this field; without it the message would be
        // put back under an empty tag.
        m.insert(QStringLiteral("_conv_id"), conversationId);
        s.put(QLatin1String(kMessages), id, m, conversationId, text(m, "created_at"));
    }
    batch.commit();
    co_return;
}

QCoro::Task<> LocalDb::addMessage(QJsonObject message)
{
    const QString id = idText(message.value(QLatin1String("id")));
    if (id.isEmpty())
        co_return;
    // The caller must have set _conv_id in the message, or it is stored under an empty tag instead
    // of its conversation.
    store().put(QLatin1String(kMessages), id, message, text(message, "_conv_id"),
                text(message, "created_at"));
}

QList<QJsonObject> LocalDb::getMessages(const QString& conversationId) const
{
    QList<QJsonObject> out;
    for (const auto& r : store().byTag(QLatin1String(kMessages), conversationId))
        out << r.value;
    return out;
}

QList<QJsonObject> LocalDb::getLatestMessages(const QString& conversationId, int limit, int skip) const
{
    const auto records = store().byTagFromEnd(QLatin1String(kMessages), conversationId, limit, skip);
    QList<QJsonObject> out;
    out.reserve(records.size());
    // The records come newest first and are turned round. With messages 1 to 10, limit 3 and skip
    // 2, the store gives 8, 7, 6 and the result is 6, 7, 8.
    for (auto it = records.crbegin(); it != records.crend(); ++it)
        out << it->value;
    return out;
}

void LocalDb::updateMessageFlags(const QString& key, bool failed)
{
    DocumentStore& s = store();
    auto m = s.get(QLatin1String(kMessages), key);
    if (!m)
        return;
    m->insert(QStringLiteral("_queued"), false);
    if (failed)
        m->insert(QStringLiteral("_failed"), true);
    s.put(QLatin1String(kMessages), key, *m, text(*m, "_conv_id"), text(*m, "created_at"));
}

QCoro::Task<> LocalDb::markMessageSynced(QString key)
{
    updateMessageFlags(key, false);
    co_return;
}

void LocalDb::removeMessage(const QString& key)
{
    store().remove(QLatin1String(kMessages), key);
}

QCoro::Task<> LocalDb::markMessageFailed(QString key)
{
    updateMessageFlags(key, true);
    co_return;
}

void LocalDb::saveById(const char* box, const QJsonArray& list, const char* sortKey)
{
    DocumentStore& s = store();
    DocumentStore::Batch batch(s);
    for (const QJsonValue& v : list) {
        const QJsonObject o = v.toObject();
        const QString id = idText(o.value(QLatin1String("id")));
        if (id.isEmpty())
            continue;
        // Only conversations pass a sortKey; posts and notifications are stored with an empty sort
        // text. Nothing is removed, so records absent from the list stay in the box.
        s.put(QLatin1String(box), id, o, {}, sortKey ? text(o, sortKey) : QString());
    }
    batch.commit();
}

QCoro::Task<> LocalDb::saveConversations(QJsonArray conversations)
{
    saveById(kConversations, conversations, "last_message_at");
    co_return;
}

QList<QJsonObject> LocalDb::getConversations() const
{
    QList<QJsonObject> out;
    const auto records = store().all(QLatin1String(kConversations));
    // Newest first; rows without a time come last.
    for (auto it = records.crbegin(); it != records.crend(); ++it)
        out << it->value;
    return out;
}

QCoro::Task<> LocalDb::updateConversationPreview(QString conversationId, QString preview, QString time)
{
    DocumentStore& s = store();
    auto c = s.get(QLatin1String(kConversations), conversationId);
    if (!c)
        co_return;
    c->insert(QStringLiteral("last_message_preview"), preview);
    c->insert(QStringLiteral("last_message_at"), time);
    // The sort text must match last_message_at, since getConversations() takes its order from the
    // store and not from the field.
    s.put(QLatin1String(kConversations), conversationId, *c, {}, time);
}

QCoro::Task<> LocalDb::markConversationRead(QString conversationId)
{
    DocumentStore& s = store();
    auto c = s.get(QLatin1String(kConversations), conversationId);
    if (!c)
        co_return;
    c->insert(QStringLiteral("unread_count"), 0);
    // The unchanged time is passed again so that the conversation keeps its place; with an empty
    // one it would sort among the rows without a time.
    s.put(QLatin1String(kConversations), conversationId, *c, {}, text(*c, "last_message_at"));
}

QCoro::Task<> LocalDb::savePosts(QJsonArray posts)
{
    saveById(kPosts, posts);
    co_return;
}

QCoro::Task<> LocalDb::saveNotifications(QJsonArray notifications)
{
    saveById(kNotifications, notifications);
    co_return;
}

QCoro::Task<> LocalDb::clearAll()
{
    DocumentStore& s = store();
    for (const char* box : kBoxes)
        s.clear(QLatin1String(box));
    co_return;
}
