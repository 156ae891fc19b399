#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Small pieces the conversation's files share.
// Where a message not yet delivered keeps the idempotency key its sends carry.
inline constexpr const char kChatKeyField[] = "_idempotency_key";
// That key.
QString chatKeyOf(const QJsonObject& message);
// Now as the server writes times.
QString chatNowText();
// A deletion's tombstone of a message.
QJsonObject chatTombstoneOf(QJsonObject m, const QJsonValue& deletedAt, bool clearBlurhash);
// A reaction entry's count, or missing when it has none.
int chatCountOf(const QJsonObject& entry, int missing);
