#pragma once

#include "core/platform/provider_decl.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The short age of an ISO-8601 time ("ora", "5m", "3h", "2g", "3s"); a time without zone is
// UTC. "" for no text or a text that is no time.
QString chatTimeAgo(const std::optional<QString>& iso, const QDateTime& nowUtc);

namespace convrows {

// A text field of a row ("" when absent or not text).
QString textOf(const QJsonObject& row, const char* key);

// The rows with the stored copies' newer previews and read marks applied; never reorders.
QJsonArray mergeLocalOverrides(const QJsonArray& rows, const QList<QJsonObject>& stored);
// After a failed fetch: the shown rows with the previews stored later than their own (ids
// compared as they are).
QJsonArray applyNewerStoredPreviews(const QJsonArray& rows, const QList<QJsonObject>& stored);

bool isRequest(const QJsonObject& row);
QList<QJsonObject> inbox(const QJsonArray& rows);
QList<QJsonObject> requests(const QJsonArray& rows);
// The tab's rows whose name or preview, in lower case, holds query (already lower case).
QList<QJsonObject> filtered(const QJsonArray& rows, bool showRequests, const QString& query);

// "" for nothing; a text starting with "http" unchanged; else the API base and the text.
QString profilePictureUrl(const std::optional<QString>& picture);

// A friend of the new-chat picker.
QString friendName(const QJsonObject& friendRecord); // "" when neither name nor username
QList<QJsonObject> filterFriends(const QJsonArray& friends, const QString& query);
// The conversation map a chat with the friend opens on.
QJsonObject chatMapForFriend(const QJsonObject& friendRecord);

} // namespace convrows

// The last list fetched in this run, for the signed-in user it was fetched for.
class ConversationListCache {
public:
    std::optional<QJsonArray> get(const QString& userId) const;
    void put(const QString& userId, QJsonArray list);
    void clear();

private:
    QString m_userId;
    std::optional<QJsonArray> m_list;
};
extern const Provider<ConversationListCache> conversationListCacheProvider;
