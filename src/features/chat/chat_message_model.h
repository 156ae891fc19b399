#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Reading of chat message records (string-keyed maps as the backend, the live channels and
// the local store give them).
namespace chatmsg {
// An id of any JSON type as its text; "" when absent or null.
QString idText(const QJsonValue& id);
QString idOf(const QJsonObject& message);
QString textOf(const QJsonObject& message, const char* key);
bool isPending(const QJsonObject& message);   // id missing or "pending-..."
bool isDeleted(const QJsonObject& message);   // deleted_at present and not null
bool flag(const QJsonObject& message, const char* key);
// Own when sender_id (text form) is "me" (an optimistic send) or the signed-in user's id: a
// conversation the user only watches has two other people in it. Without the user's id, own when
// it differs from the other participant's id. No sender_id is own.
bool isMine(const QJsonObject& message, const QString& otherUserId, const QString& myUserId = {});
// created_at as an instant; nothing when missing or unreadable.
std::optional<QDateTime> createdAt(const QJsonObject& message);
// created_at as milliseconds since the epoch; missing or unreadable sorts first.
qint64 instantKey(const QJsonObject& message);
// Oldest first by created_at compared as instants (missing first), stable.
void sortByTime(QList<QJsonObject>& messages);
// "" for missing, "http..." as it is, anything else appended to the API base URL.
QString resolveUrl(const QString& urlOrPath);
// "HH:mm" in local time; "" when created_at cannot be read.
QString formatTime(const QJsonObject& message);
// Whole minutes, ":" and two-digit seconds; anything not a number counts as 0.
QString formatDuration(const QJsonValue& seconds);
} // namespace chatmsg

// The messages of one conversation. The list is kept oldest first; the rows run newest first
// (row 0 is the newest message, shown at the bottom), so a view starts at offset 0 without
// measuring what is above.
class ChatMessageModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { MessageRole = Qt::UserRole + 1, IdRole };

    explicit ChatMessageModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const QList<QJsonObject>& messages() const { return m_messages; }
    int size() const { return int(m_messages.size()); }
    const QJsonObject& at(int position) const { return m_messages.at(position); }
    QJsonObject messageAtRow(int row) const;
    int rowOfPosition(int position) const { return size() - 1 - position; }

    void setMessages(QList<QJsonObject> messages);
    void append(const QJsonObject& message);
    // Messages older than every listed one (oldest first) go before them: rows added at the
    // end, so the rows on screen keep their place.
    void insertOlder(QList<QJsonObject> older);
    void replaceAt(int position, const QJsonObject& message);
    void removeAt(int position);
    void insertAt(int position, const QJsonObject& message);
    // The first message whose id text is id; -1 when none.
    int positionOfId(const QString& id) const;
    // Whether a message with this id text is listed (a hash look-up).
    bool containsId(const QString& id) const { return !id.isEmpty() && m_ids.value(id) > 0; }
    // The first message whose id equals id as a JSON value (no conversion to text).
    bool containsIdValue(const QJsonValue& id) const;
    // Changes every message for which change returns true (in place), one update.
    void updateWhere(const std::function<bool(QJsonObject&)>& change);

private:
    void countId(const QJsonObject& m, int delta);

    QList<QJsonObject> m_messages;
    QHash<QString, int> m_ids;   // id text -> how many listed messages carry it
};
