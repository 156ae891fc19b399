/*
 * Turns the raw JSON rows of the conversation list into what the chat list shows: short ages, row
 * texts, picture addresses, and the inbox and requests tabs with their search. The functions in
 * convrows keep no state and leave their arguments unchanged. Two of them lay locally stored
 * copies over the rows, one for a list that was read and one for rows kept after a failed fetch.
 * ConversationListCache is the only state here, a single list held under its user's id.
 */
#include "features/chat/conversation_rows.h"

#include "core/config/api_config.h"
#include "core/platform/provider_container.h"
#include "core/utils/server_time.h"

// Each unit is cut down from the one before, never rounded up: 119 minutes give "1h" and 20 days
// give "2s". A time ahead of nowUtc gives a negative age, which falls under the first limit and
// reads "ora".
QString chatTimeAgo(const std::optional<QString>& iso, const QDateTime& nowUtc)
{
    if (!iso || iso->isEmpty())
        return {};
    const std::optional<QDateTime> when = parseServerTime(*iso);
    if (!when || !when->isValid())
        return {};
    const qint64 elapsedMs = when->toUTC().msecsTo(nowUtc);
    if (elapsedMs < 60'000)
        return QStringLiteral("ora");
    const qint64 minutes = elapsedMs / 60'000;
    if (minutes < 60)
        return QString::number(minutes) + QLatin1Char('m');
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return QString::number(hours) + QLatin1Char('h');
    const qint64 days = hours / 24;
    if (days < 7)
        return QString::number(days) + QLatin1Char('g');
    return QString::number(days / 7) + QLatin1Char('s');
}

namespace convrows {

namespace {

// An id may be text or a number, and both forms must give the same key: 42 and "42" both become
// "42". For a number that is no exact qint64, toInteger() returns 0, so the comparison fails and
// 17 significant digits are written, enough to tell two doubles apart.
QString convIdText(const QJsonValue& id)
{
    if (id.isString())
        return id.toString();
    if (id.isDouble()) {
        const double d = id.toDouble();
        const qint64 i = id.toInteger();
        return double(i) == d ? QString::number(i) : QString::number(d, 'g', 17);
    }
    return {};
}

bool convHasKey(const QJsonObject& row, const char* key)
{
    const QJsonValue v = row.value(QLatin1String(key));
    return !v.isUndefined() && !v.isNull();
}

} // namespace

QString textOf(const QJsonObject& row, const char* key)
{
    const QJsonValue v = row.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return convIdText(v);
    return {};
}

QJsonArray mergeLocalOverrides(const QJsonArray& rows, const QList<QJsonObject>& stored)
{
    if (stored.isEmpty())
        return rows;
    // Keyed by the text form of the id, so a stored "42" still finds a row with 42. When two
    // stored copies share an id, the later one in the list wins.
    QHash<QString, QJsonObject> byId;
    for (const QJsonObject& s : stored) {
        const QString id = convIdText(s.value(QLatin1String("id")));
        if (!id.isEmpty())
            byId.insert(id, s);
    }
    QJsonArray out;
    for (const QJsonValue& v : rows) {
        if (!v.isObject()) {
            out.append(v);
            continue;
        }
        QJsonObject row = v.toObject();
        const QString id = convIdText(row.value(QLatin1String("id")));
        const auto it = id.isEmpty() ? byId.constEnd() : byId.constFind(id);
        if (it == byId.constEnd()) {
            out.append(row);
            continue;
        }
        const QJsonObject& s = it.value();
        const bool storedHasTime = convHasKey(s, "last_message_at");
        const bool rowHasTime = convHasKey(row, "last_message_at");
        // The times are compared as text, which relies on both sides writing them in the same ISO
        // form and zone. Equal times keep the row's own preview. Preview and time are copied
        // together, so that the age shown belongs to the message shown.
        if ((storedHasTime && !rowHasTime) ||
            textOf(s, "last_message_at") > textOf(row, "last_message_at")) {
            row.insert(QStringLiteral("last_message_preview"), s.value(QLatin1String("last_message_preview")));
            row.insert(QStringLiteral("last_message_at"), s.value(QLatin1String("last_message_at")));
        }
        // Only a stored zero is carried over: a row with 3 unread and a stored 0 becomes 0, while
        // a stored 3 leaves a row with 0 as it is.
        const QJsonValue unread = s.value(QLatin1String("unread_count"));
        if (unread.isDouble() && unread.toDouble() == 0)
            row.insert(QStringLiteral("unread_count"), 0);
        out.append(row);
    }
    return out;
}

QJsonArray applyNewerStoredPreviews(const QJsonArray& rows, const QList<QJsonObject>& stored)
{
    if (rows.isEmpty() || stored.isEmpty())
        return rows;
    QJsonArray out;
    for (const QJsonValue& v : rows) {
        if (!v.isObject()) {
            out.append(v);
            continue;
        }
        QJsonObject row = v.toObject();
        const QJsonValue id = row.value(QLatin1String("id"));
        // Ids are compared as JSON values here, so 42 and "42" do not match. The first stored copy
        // with the id settles the row, whether it is newer or not.
        for (const QJsonObject& s : stored) {
            if (s.value(QLatin1String("id")) != id)
                continue;
            if (textOf(s, "last_message_at") > textOf(row, "last_message_at")) {
                row.insert(QStringLiteral("last_message_preview"), s.value(QLatin1String("last_message_preview")));
                row.insert(QStringLiteral("last_message_at"), s.value(QLatin1String("last_message_at")));
            }
            break;
        }
        out.append(row);
    }
    return out;
}

bool isRequest(const QJsonObject& row)
{
    // Only a JSON true makes a request. A missing flag, 1 or "true" leaves the row in the inbox,
    // so each object row lands in exactly one tab.
    const QJsonValue v = row.value(QLatin1String("is_request"));
    return v.isBool() && v.toBool();
}

QList<QJsonObject> inbox(const QJsonArray& rows)
{
    QList<QJsonObject> out;
    for (const QJsonValue& v : rows)
        if (v.isObject() && !isRequest(v.toObject()))
            out.append(v.toObject());
    return out;
}

QList<QJsonObject> requests(const QJsonArray& rows)
{
    QList<QJsonObject> out;
    for (const QJsonValue& v : rows)
        if (v.isObject() && isRequest(v.toObject()))
            out.append(v.toObject());
    return out;
}

QList<QJsonObject> filtered(const QJsonArray& rows, bool showRequests, const QString& query)
{
    const QList<QJsonObject> tab = showRequests ? requests(rows) : inbox(rows);
    if (query.isEmpty())
        return tab;
    QList<QJsonObject> out;
    for (const QJsonObject& row : tab) {
        if (textOf(row, "other_user_name").toLower().contains(query) ||
            textOf(row, "last_message_preview").toLower().contains(query))
            out.append(row);
    }
    return out;
}

QString profilePictureUrl(const std::optional<QString>& picture)
{
    if (!picture || picture->isEmpty())
        return {};
    if (picture->startsWith(QLatin1String("http")))
        return *picture;
    // Nothing is put between the base and the path, so the two must already join correctly.
    return ApiConfig::baseUrl() + *picture;
}

QString friendName(const QJsonObject& friendRecord)
{
    if (convHasKey(friendRecord, "name"))
        return textOf(friendRecord, "name");
    return textOf(friendRecord, "username");
}

QList<QJsonObject> filterFriends(const QJsonArray& friends, const QString& query)
{
    QList<QJsonObject> out;
    for (const QJsonValue& v : friends) {
        if (!v.isObject())
            continue;
        const QJsonObject f = v.toObject();
        if (query.isEmpty() || friendName(f).toLower().contains(query))
            out.append(f);
    }
    return out;
}

QJsonObject chatMapForFriend(const QJsonObject& f)
{
    QJsonObject map;
    // A friend without a conversation gets no "id" key at all, rather than an empty one. The same
    // holds for other_user_id below.
    const QString conversation = textOf(f, "conversation_id");
    if (!conversation.isEmpty())
        map.insert(QStringLiteral("id"), conversation);
    const QString user = convHasKey(f, "id") ? textOf(f, "id") : textOf(f, "user_id");
    if (!user.isEmpty())
        map.insert(QStringLiteral("other_user_id"), user);
    const QString name = friendName(f);
    map.insert(QStringLiteral("other_user_name"),
               convHasKey(f, "name") || convHasKey(f, "username") ? name : QStringLiteral("Utente"));
    const QString picture = textOf(f, "profile_picture");
    if (convHasKey(f, "profile_picture"))
        map.insert(QStringLiteral("other_user_profile_picture"), picture);
    return map;
}

} // namespace convrows

std::optional<QJsonArray> ConversationListCache::get(const QString& userId) const
{
    // The empty id is refused first, because a cleared cache has an empty m_userId too and would
    // otherwise match it.
    if (userId.isEmpty() || userId != m_userId)
        return std::nullopt;
    return m_list;
}

void ConversationListCache::put(const QString& userId, QJsonArray list)
{
    m_userId = userId;
    m_list = std::move(list);
}

void ConversationListCache::clear()
{
    m_userId.clear();
    m_list.reset();
}

const Provider<ConversationListCache> conversationListCacheProvider{
    QStringLiteral("conversationListCacheProvider"),
    [](ProviderContainer&) { return std::make_shared<ConversationListCache>(); }};
