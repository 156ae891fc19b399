#include "features/chat/chat_message_model.h"

#include "core/config/api_config.h"
#include "core/utils/server_time.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace chatmsg {

QString idText(const QJsonValue& id)
{
    if (id.isString())
        return id.toString();
    if (id.isDouble()) {
        const double d = id.toDouble();
        const qint64 i = id.toInteger();
        return double(i) == d ? QString::number(i) : QString::number(d, 'g', 17);
    }
    if (id.isBool())
        return id.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

QString idOf(const QJsonObject& message)
{
    return idText(message.value(QLatin1String("id")));
}

QString textOf(const QJsonObject& message, const char* key)
{
    const QJsonValue v = message.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    return idText(v);
}

bool isPending(const QJsonObject& message)
{
    const QString id = idOf(message);
    return id.isEmpty() || id.startsWith(QLatin1String("pending-"));
}

bool isDeleted(const QJsonObject& message)
{
    const QJsonValue v = message.value(QLatin1String("deleted_at"));
    return !v.isUndefined() && !v.isNull();
}

bool flag(const QJsonObject& message, const char* key)
{
    return message.value(QLatin1String(key)).toBool(false);
}

bool isMine(const QJsonObject& message, const QString& otherUserId)
{
    if (!message.contains(QLatin1String("sender_id")))
        return true;
    return textOf(message, "sender_id") != otherUserId;
}

std::optional<QDateTime> createdAt(const QJsonObject& message)
{
    return parseServerTime(textOf(message, "created_at"));
}

void sortByTime(QList<QJsonObject>& messages)
{
    QList<std::pair<qint64, QJsonObject>> keyed;
    keyed.reserve(messages.size());
    for (const QJsonObject& m : messages) {
        const auto t = createdAt(m);
        keyed.append({t ? t->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(), m});
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (qsizetype i = 0; i < keyed.size(); ++i)
        messages[i] = keyed[i].second;
}

QString resolveUrl(const QString& urlOrPath)
{
    if (urlOrPath.isEmpty())
        return {};
    if (urlOrPath.startsWith(QLatin1String("http")))
        return urlOrPath;
    return ApiConfig::baseUrl() + urlOrPath;
}

QString formatTime(const QJsonObject& message)
{
    const auto t = createdAt(message);
    return t ? t->toLocalTime().toString(QStringLiteral("HH:mm")) : QString();
}

QString formatDuration(const QJsonValue& seconds)
{
    const qint64 s = seconds.isDouble() ? qint64(std::trunc(seconds.toDouble())) : 0;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace chatmsg

ChatMessageModel::ChatMessageModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int ChatMessageModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : size();
}

QJsonObject ChatMessageModel::messageAtRow(int row) const
{
    const int position = size() - 1 - row;
    return position >= 0 && position < size() ? m_messages.at(position) : QJsonObject();
}

QVariant ChatMessageModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= size())
        return {};
    const QJsonObject m = messageAtRow(index.row());
    switch (role) {
    case MessageRole:
        return QVariant::fromValue(m);
    case IdRole:
    case Qt::DisplayRole: {
        // The row's key: the id text, or the row when there is none.
        const QString id = chatmsg::idOf(m);
        return id.isEmpty() ? QString::number(index.row()) : id;
    }
    default:
        return {};
    }
}

void ChatMessageModel::setMessages(QList<QJsonObject> messages)
{
    beginResetModel();
    m_messages = std::move(messages);
    endResetModel();
}

void ChatMessageModel::append(const QJsonObject& message)
{
    // The newest message is row 0.
    beginInsertRows({}, 0, 0);
    m_messages.append(message);
    endInsertRows();
}

void ChatMessageModel::insertAt(int position, const QJsonObject& message)
{
    position = std::clamp(position, 0, size());
    const int row = size() - position;
    beginInsertRows({}, row, row);
    m_messages.insert(position, message);
    endInsertRows();
}

void ChatMessageModel::replaceAt(int position, const QJsonObject& message)
{
    if (position < 0 || position >= size())
        return;
    m_messages[position] = message;
    const QModelIndex i = index(rowOfPosition(position));
    Q_EMIT dataChanged(i, i);
}

void ChatMessageModel::removeAt(int position)
{
    if (position < 0 || position >= size())
        return;
    const int row = rowOfPosition(position);
    beginRemoveRows({}, row, row);
    m_messages.removeAt(position);
    endRemoveRows();
}

int ChatMessageModel::positionOfId(const QString& id) const
{
    for (int i = 0; i < size(); ++i)
        if (chatmsg::idOf(m_messages.at(i)) == id)
            return i;
    return -1;
}

bool ChatMessageModel::containsIdValue(const QJsonValue& id) const
{
    return std::any_of(m_messages.cbegin(), m_messages.cend(),
                       [&](const QJsonObject& m) { return m.value(QLatin1String("id")) == id; });
}

void ChatMessageModel::updateWhere(const std::function<bool(QJsonObject&)>& change)
{
    bool any = false;
    for (QJsonObject& m : m_messages)
        any = change(m) || any;
    if (any && size() > 0)
        Q_EMIT dataChanged(index(0), index(size() - 1));
}
