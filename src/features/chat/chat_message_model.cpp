/*
 * Reads chat message records held as JSON objects and keeps one conversation's messages in a list
 * model. The free functions turn loosely typed fields into text, flags, instants and display
 * strings, and the model uses the id text from them to find messages. Messages are stored oldest
 * first while rows count from the newest, so a method that changes the list works out the row
 * before telling the views. Those methods also keep the id counts in step through countId, which
 * lets containsId answer without a scan.
 */
#include "features/chat/chat_message_model.h"

#include "core/config/api_config.h"
#include "core/store/local_db.h"
#include "core/utils/server_time.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>

namespace chatmsg {

QString idText(const QJsonValue& id)
{
    return LocalDb::idText(id);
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
    // A missing key reads as undefined, not null, so both are tested.
    return !v.isUndefined() && !v.isNull();
}

bool flag(const QJsonObject& message, const char* key)
{
    // A value that is not a JSON boolean, such as 1 or "true", reads as false.
    return message.value(QLatin1String(key)).toBool(false);
}

bool isMine(const QJsonObject& message, const QString& otherUserId, const QString& myUserId)
{
    if (!message.contains(QLatin1String("sender_id")))
        return true;
    const QString sender = textOf(message, "sender_id");
    if (sender == QLatin1String("me"))
        return true;
    if (!myUserId.isEmpty())
        return sender == myUserId;
    return sender != otherUserId;
}

std::optional<QDateTime> createdAt(const QJsonObject& message)
{
    return parseServerTime(textOf(message, "created_at"));
}

namespace {

// "YYYY-MM-DDTHH:MM:SS[.fff…][Z|±HH:MM|±HHMM]" as milliseconds since the epoch (no zone is
// UTC); nothing for any other shape, which then takes the general reader.
std::optional<qint64> chatFastInstant(const QString& t)
{
    const qsizetype n = t.size();
    // The length test comes first, since the fixed indexes after it need at least 19 characters.
    if (n < 19 || t[4] != u'-' || t[7] != u'-' || (t[10] != u'T' && t[10] != u' ') || t[13] != u':' ||
        t[16] != u':')
        return std::nullopt;
    auto num = [&](qsizetype at, int len, int& out) {
        out = 0;
        for (int i = 0; i < len; ++i) {
            const QChar c = t[at + i];
            if (c < u'0' || c > u'9')
                return false;
            out = out * 10 + (c.unicode() - '0');
        }
        return true;
    };
    int y, mo, d, h, mi, se;
    // A second of 60 passes and counts as the start of the next minute.
    if (!num(0, 4, y) || !num(5, 2, mo) || !num(8, 2, d) || !num(11, 2, h) || !num(14, 2, mi) ||
        !num(17, 2, se) || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 60)
        return std::nullopt;
    qsizetype i = 19;
    int ms = 0;
    if (i < n && t[i] == u'.') {
        ++i;
        int digits = 0;
        // Digits past the third are read but dropped: ".5" gives 500 and ".123456" gives 123.
        while (i < n && t[i] >= u'0' && t[i] <= u'9') {
            if (digits < 3)
                ms = ms * 10 + (t[i].unicode() - '0');
            ++digits;
            ++i;
        }
        if (digits == 0)
            return std::nullopt;
        for (int k = digits; k < 3; ++k)
            ms *= 10;
    }
    int offsetMin = 0;
    if (i < n) {
        if (t[i] == u'Z' && i + 1 == n) {
        } else if (t[i] == u'+' || t[i] == u'-') {
            int oh, om;
            // The zone has to end the string; its length is checked before num reads, which has no
            // bounds check of its own.
            const bool colon = i + 6 == n && t[i + 3] == u':';
            if (!(colon || i + 5 == n) || !num(i + 1, 2, oh) || !num(colon ? i + 4 : i + 3, 2, om))
                return std::nullopt;
            offsetMin = (oh * 60 + om) * (t[i] == u'-' ? -1 : 1);
        } else {
            return std::nullopt;
        }
    }
    // Days from the civil date (proleptic Gregorian).
    const int yy = y - (mo <= 2 ? 1 : 0);
    // The year starts in March here, so a leap day falls at its end. For 1970-01-01: yy 1969, era
    // 4, yoe 369, doy 306, doe 135080, and 584388 + 135080 - 719468 gives day 0.
    const int era = (yy >= 0 ? yy : yy - 399) / 400;
    const int yoe = yy - era * 400;
    const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const qint64 days = qint64(era) * 146097 + doe - 719468;
    // The offset is taken off to reach UTC: 02:00 at +02:00 is 120 - 120, so minute 0.
    return ((days * 24 + h) * 60 + mi - offsetMin) * 60000LL + se * 1000LL + ms;
}

} // namespace

qint64 instantKey(const QJsonObject& message)
{
    const QString text = textOf(message, "created_at");
    if (const auto fast = chatFastInstant(text))
        return *fast;
    const auto t = parseServerTime(text);
    return t ? t->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

void sortByTime(QList<QJsonObject>& messages)
{
    // Keys are worked out once per message, so comparisons do not parse dates again. A list
    // already in order is left untouched.
    QList<std::pair<qint64, QJsonObject>> keyed;
    keyed.reserve(messages.size());
    bool ordered = true;
    for (const QJsonObject& m : messages) {
        const qint64 key = instantKey(m);
        ordered = ordered && (keyed.isEmpty() || keyed.last().first <= key);
        keyed.append({key, m});
    }
    if (ordered)
        return;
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
    // Fractions are cut and minutes do not roll into hours: 125.9 gives "2:05", 3725 gives
    // "62:05".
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
    // With five messages row 0 is position 4; a row out of range gives an empty object.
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

// Counts rather than a plain set, because two listed messages can share an id: taking one away
// must leave the other findable. Messages without an id are not counted.
void ChatMessageModel::countId(const QJsonObject& m, int delta)
{
    const QString id = chatmsg::idOf(m);
    if (id.isEmpty())
        return;
    const int n = m_ids.value(id) + delta;
    if (n > 0)
        m_ids.insert(id, n);
    else
        m_ids.remove(id);
}

void ChatMessageModel::setMessages(QList<QJsonObject> messages)
{
    beginResetModel();
    m_messages = std::move(messages);
    m_ids.clear();
    for (const QJsonObject& m : m_messages)
        countId(m, 1);
    endResetModel();
}

void ChatMessageModel::append(const QJsonObject& message)
{
    // The newest message is row 0.
    beginInsertRows({}, 0, 0);
    m_messages.append(message);
    countId(message, 1);
    endInsertRows();
}

void ChatMessageModel::insertOlder(QList<QJsonObject> older)
{
    if (older.isEmpty())
        return;
    const int n = size();
    // Higher rows are older, so with three messages listed two older ones become rows 3 and 4. n
    // is read before the list grows.
    beginInsertRows({}, n, n + int(older.size()) - 1);
    for (const QJsonObject& m : older)
        countId(m, 1);
    older.append(std::move(m_messages));
    m_messages = std::move(older);
    endInsertRows();
}

void ChatMessageModel::insertAt(int position, const QJsonObject& message)
{
    position = std::clamp(position, 0, size());
    // The row is the one the message has after the insert, so it is size() - position and not
    // rowOfPosition: with five listed, position 5 becomes row 0.
    const int row = size() - position;
    beginInsertRows({}, row, row);
    m_messages.insert(position, message);
    countId(message, 1);
    endInsertRows();
}

void ChatMessageModel::replaceAt(int position, const QJsonObject& message)
{
    if (position < 0 || position >= size())
        return;
    // The old id is counted out before the message holding it is overwritten.
    countId(m_messages.at(position), -1);
    m_messages[position] = message;
    countId(message, 1);
    const QModelIndex i = index(rowOfPosition(position));
    Q_EMIT dataChanged(i, i);
}

void ChatMessageModel::removeAt(int position)
{
    if (position < 0 || position >= size())
        return;
    const int row = rowOfPosition(position);
    beginRemoveRows({}, row, row);
    countId(m_messages.at(position), -1);
    m_messages.removeAt(position);
    endRemoveRows();
}

int ChatMessageModel::positionOfId(const QString& id) const
{
    // The hash rules out an absent or empty id without walking the list.
    if (!containsId(id))
        return -1;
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
    for (QJsonObject& m : m_messages) {
        const QString before = chatmsg::idOf(m);
        // change comes first in the test so that it runs for each message, even after an earlier
        // one returned true.
        any = change(m) || any;
        // An edit may give a message another id, which would leave the counts stale: the old id
        // goes out and the new one in, whatever change returned.
        if (chatmsg::idOf(m) != before) {
            countId(QJsonObject{{QStringLiteral("id"), before}}, -1);
            countId(m, 1);
        }
    }
    if (any && size() > 0)
        Q_EMIT dataChanged(index(0), index(size() - 1));
}
