/*
 * Answers the chat's two writes, sending a message and marking a conversation read, by changing
 * the stored answers that later reads return. chatWrite picks the handler; the handler loads lists
 * and conversations with currentRead, edits the copies and puts them back with keepRead, both
 * given a role and a path. The other person's account is then told through pushTo, which goes to
 * the servers registered by attachServer. The methods are const, yet they change the state shared
 * through m_state.
 */
#include "support/demo_backend.h"
#include "support/demo_state.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

// The demo's chat: a conversation is one resource both people read (store.json shares the
// copies of the second with the first), and each one's conversation list has its own row for
// it, named after the other person, with his own unread count.
namespace standin {

namespace {

const QString kChatList = QStringLiteral("/api/messages/conversations");

// A missing id becomes an empty string, not "0", and the lookups below refuse empty values, so two
// absent ids don't match each other.
QString chatIdOf(const QJsonValue& v)
{
    return v.isDouble() ? QString::number(v.toInteger()) : v.toString();
}

QString chatPathOf(const QString& conversationId)
{
    return QStringLiteral("/api/messages/conversation/") + conversationId;
}

// Falls back from the full name to first and last name, then to the username; the trims keep a
// blank name or a lone separating space from counting as a name.
QString chatPersonName(const QJsonObject& user)
{
    const QString full = user.value(QLatin1String("full_name")).toString().trimmed();
    if (!full.isEmpty())
        return full;
    const QString parts = (user.value(QLatin1String("first_name")).toString() + QLatin1Char(' ') +
                           user.value(QLatin1String("last_name")).toString())
                              .trimmed();
    return parts.isEmpty() ? user.value(QLatin1String("username")).toString() : parts;
}

// The position of the row whose key reads value; -1 when none.
qsizetype chatRowWith(const QJsonArray& rows, const char* key, const QString& value)
{
    // The check for an empty value matters: rows lacking the key also read as empty, and a message
    // that quotes nothing would otherwise match one of them.
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (!value.isEmpty() && chatIdOf(rows.at(i).toObject().value(QLatin1String(key))) == value)
            return i;
    return -1;
}

// The badge is summed anew from the rows instead of being adjusted, so it can't drift from the
// list.
int chatUnreadSum(const QJsonArray& rows)
{
    int unread = 0;
    for (const QJsonValue& v : rows)
        unread += v.toObject().value(QLatin1String("unread_count")).toInt();
    return unread;
}

// A new row for a conversation with other, as his list shows it.
QJsonObject chatRowWithPerson(const QString& conversationId, const QJsonObject& other)
{
    // The unread count starts at 0; sendMessage adds the one for the new message on the receiver's
    // side.
    return QJsonObject{{QStringLiteral("id"), conversationId},
                       {QStringLiteral("other_user_id"), other.value(QLatin1String("user_id"))},
                       {QStringLiteral("other_user_name"), chatPersonName(other)},
                       {QStringLiteral("other_user_profile_picture"),
                        other.value(QLatin1String("profile_picture"))},
                       {QStringLiteral("unread_count"), 0},
                       {QStringLiteral("is_request"), false}};
}

} // namespace

void DemoBackend::attachServer(StandInBackend& server) const
{
    // The list holds QPointers, which turn null when their server is destroyed; those are cleared
    // first. The contains test keeps a server attached twice from sending each frame twice.
    m_state->servers.removeAll(nullptr);
    if (!m_state->servers.contains(&server))
        m_state->servers.append(&server);
}

void DemoBackend::attachRealtime(StandinRealtime& realtime) const
{
    // Holds one at a time: attaching another replaces it. Until one is attached, sendMessage skips
    // its insert event.
    m_state->realtime = &realtime;
}

// The pointer leads into m_accounts, so it holds only while that list is unchanged. An empty or
// unknown id gives null, which the callers test for.
const DemoAccount* DemoBackend::accountWithId(const QString& userId) const
{
    for (const DemoAccount& a : m_accounts)
        if (!userId.isEmpty() && chatIdOf(a.user.value(QLatin1String("user_id"))) == userId)
            return &a;
    return nullptr;
}

void DemoBackend::pushTo(const DemoAccount& account, const QJsonObject& frame) const
{
    const QString text = QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
    m_state->servers.removeAll(nullptr);
    // The frame is handed to each attached server with the account's access token, which names the
    // connection it is meant for.
    for (const QPointer<StandInBackend>& server : std::as_const(m_state->servers))
        server->sendWebSocketFrameTo(text, account.accessToken());
}

std::optional<Reply> DemoBackend::chatWrite(const DemoAccount& account,
                                            const RecordedRequest& request) const
{
    // No value means the request is not a chat write, and the caller has to deal with it.
    if (request.method != QLatin1String("POST"))
        return std::nullopt;
    const QString path = request.decodedPath();
    if (path == QLatin1String("/api/messages/send"))
        return sendMessage(account, request.json().toObject());
    // For "/api/messages/conversation/42/read" the parts are api, messages, conversation, 42 and
    // read, so the id is part 3. Empty parts are skipped, so the leading slash doesn't shift the
    // positions.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() == 5 && parts.at(1) == QLatin1String("messages") &&
        parts.at(2) == QLatin1String("conversation") && parts.at(4) == QLatin1String("read"))
        return readConversation(account, parts.at(3));
    return std::nullopt;
}

Reply DemoBackend::sendMessage(const DemoAccount& sender, const QJsonObject& body) const
{
    const QString receiverId = chatIdOf(body.value(QLatin1String("receiver_id")));
    const QString content = body.value(QLatin1String("content")).toString();
    // Both refusals, 422 here and 404 below, return before the first keepRead, so a refused
    // message leaves the stored answers unchanged. The trim is for this test alone; the content is
    // stored as typed.
    if (receiverId.isEmpty() || content.trimmed().isEmpty())
        return Reply::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("Dati mancanti")}},
                           422);
    const QString role = sender.role();
    const QString at = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    const DemoAccount* receiver = accountWithId(receiverId);

    // The sender's row for the conversation, opened now when he had none with that person.
    QJsonArray senderRows = currentRead(role, kChatList).toArray();
    qsizetype row = chatRowWith(senderRows, "other_user_id", receiverId);
    QJsonObject senderRow;
    // The row is taken out here and put back at the front further down, which moves the
    // conversation to the top. An existing row is enough to send even when its person has no
    // account; the steps for the other side are then skipped.
    if (row >= 0) {
        senderRow = senderRows.takeAt(row).toObject();
    } else if (receiver) {
        senderRow = chatRowWithPerson(
            QStringLiteral("demo-chat-new-%1").arg(m_state->store->nextId()), receiver->user);
    } else {
        return Reply::json(
            QJsonObject{{QStringLiteral("detail"), QStringLiteral("Utente non trovato")}}, 404);
    }
    const QString conversationId = chatIdOf(senderRow.value(QLatin1String("id")));

    const QString chatPath = chatPathOf(conversationId);
    QJsonObject message{
        {QStringLiteral("id"), QStringLiteral("demo-sent-%1").arg(m_state->store->nextId())},
        {QStringLiteral("conversation_id"), conversationId},
        {QStringLiteral("sender_id"), sender.user.value(QLatin1String("user_id"))},
        {QStringLiteral("content"), content},
        {QStringLiteral("created_at"), at},
        {QStringLiteral("is_read"), false}};
    const QString replyId = chatIdOf(body.value(QLatin1String("reply_to_message_id")));
    // A message appended to one copy of the conversation; none twice where both are one.
    const auto append = [&](const QString& asRole) {
        QJsonObject chat = currentRead(asRole, chatPath).toObject();
        QJsonArray messages = chat.value(QLatin1String("messages")).toArray();
        if (chatRowWith(messages, "id", chatIdOf(message.value(QLatin1String("id")))) >= 0)
            return;
        // A quote is added when the quoted message is in this conversation; for an unknown id the
        // message goes in without one.
        const qsizetype quoted = chatRowWith(messages, "id", replyId);
        if (quoted >= 0) {
            const QJsonObject q = messages.at(quoted).toObject();
            message.insert(QStringLiteral("reply_to_message_id"), replyId);
            message.insert(
                QStringLiteral("reply_to"),
                QJsonObject{{QStringLiteral("id"), q.value(QLatin1String("id"))},
                            {QStringLiteral("sender_id"), q.value(QLatin1String("sender_id"))},
                            {QStringLiteral("content"), q.value(QLatin1String("content"))}});
        }
        messages.append(message);
        chat.insert(QStringLiteral("messages"), messages);
        keepRead(asRole, chatPath, chat);
    };
    append(role);

    senderRow.insert(QStringLiteral("last_message_preview"), content);
    senderRow.insert(QStringLiteral("last_message_at"), at);
    senderRows.prepend(senderRow);
    keepRead(role, kChatList, senderRows);

    // The other side: the message in his copy, his row first with one more unread, his badge.
    if (receiver && receiver->role() != role) {
        const QString theirs = receiver->role();
        append(theirs);
        QJsonArray rows = currentRead(theirs, kChatList).toArray();
        // Looked up by conversation id, since other_user_id in this list names the sender. If
        // there is no row, one is opened under the sender's name.
        row = chatRowWith(rows, "id", conversationId);
        QJsonObject r =
            row >= 0 ? rows.takeAt(row).toObject() : chatRowWithPerson(conversationId, sender.user);
        r.insert(QStringLiteral("last_message_preview"), content);
        r.insert(QStringLiteral("last_message_at"), at);
        r.insert(QStringLiteral("unread_count"),
                 r.value(QLatin1String("unread_count")).toInt() + 1);
        rows.prepend(r);
        keepRead(theirs, kChatList, rows);
        // Summed after the row went back in, so the new message counts: rows with 2 and 1 unread,
        // the first receiving a message, give 3 + 1 = 4.
        keepRead(theirs, QStringLiteral("/api/messages/unread-count"),
                 QJsonObject{{QStringLiteral("unread_count"), chatUnreadSum(rows)}});
        pushTo(*receiver, QJsonObject{{QStringLiteral("type"), QStringLiteral("new_message")},
                                      {QStringLiteral("message"), message},
                                      {QStringLiteral("conversation_id"), conversationId},
                                      {QStringLiteral("sender_name"), chatPersonName(sender.user)},
                                      {QStringLiteral("text"), content}});
    }
    // Sent whether or not the receiver has an account, once the stored answers are up to date, so
    // a client that reads again on this event finds the message.
    if (m_state->realtime)
        m_state->realtime->emitInsert(QStringLiteral("messages"), message);
    return Reply::json(QJsonObject{{QStringLiteral("id"), message.value(QLatin1String("id"))},
                                   {QStringLiteral("created_at"), at},
                                   {QStringLiteral("conversation_id"), conversationId},
                                   {QStringLiteral("message"), message}});
}

Reply DemoBackend::readConversation(const DemoAccount& reader, const QString& conversationId) const
{
    const QString role = reader.role();
    QJsonArray rows = currentRead(role, kChatList).toArray();
    const qsizetype row = chatRowWith(rows, "id", conversationId);
    QString otherId;
    // For an unknown conversation otherId stays empty, so accountWithId finds nobody and no frame
    // is sent; the reply is the same empty object.
    if (row >= 0) {
        QJsonObject r = rows.at(row).toObject();
        otherId = chatIdOf(r.value(QLatin1String("other_user_id")));
        r.insert(QStringLiteral("unread_count"), 0);
        rows.replace(row, r);
    }
    keepRead(role, kChatList, rows);
    // The badge keeps the unread messages of the other conversations: with 2 here and 1 elsewhere
    // it becomes 1.
    keepRead(role, QStringLiteral("/api/messages/unread-count"),
             QJsonObject{{QStringLiteral("unread_count"), chatUnreadSum(rows)}});

    // The other person's messages are read now, and he is told while his chat is open.
    const QString chatPath = chatPathOf(conversationId);
    QJsonObject chat = currentRead(role, chatPath).toObject();
    QJsonArray messages = chat.value(QLatin1String("messages")).toArray();
    const QString readerId = chatIdOf(reader.user.value(QLatin1String("user_id")));
    bool changed = false;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        QJsonObject m = messages.at(i).toObject();
        // The reader's own messages are passed over: their is_read flag is for the other person to
        // set.
        if (chatIdOf(m.value(QLatin1String("sender_id"))) == readerId ||
            m.value(QLatin1String("is_read")).toBool())
            continue;
        m.insert(QStringLiteral("is_read"), true);
        messages.replace(i, m);
        changed = true;
    }
    // Reading a second time changes nothing, so the conversation isn't written again and the other
    // person gets no repeated frame.
    if (changed) {
        chat.insert(QStringLiteral("messages"), messages);
        keepRead(role, chatPath, chat);
    }
    if (const DemoAccount* other = accountWithId(otherId); other && changed)
        pushTo(*other, QJsonObject{{QStringLiteral("type"), QStringLiteral("messages_read")},
                                   {QStringLiteral("conversation_id"), conversationId}});
    return Reply::json(QJsonObject{});
}

} // namespace standin
