/*
 * Sends the chat's conversation, message, media and notification requests through m_api and turns
 * the answers into JSON lists, maps or counts. Methods with no result await the call and drop its
 * body. Sending media takes two steps in a fixed order: the bytes go to storage first, and the
 * message request then refers to them by the path storage returned. No answer is cached here, so
 * each call asks the backend again.
 */
#include "features/chat/client_messaging_ops.h"

#include "core/config/api_config.h"
#include "core/models/json_read.h"
#include "core/net/service_support.h"
#include "core/net/upload_service.h"
#include "features/chat/chat_endpoints.h"

#include <cmath>
#include <stdexcept>

namespace {

// How the chat stores and labels one kind of media.
struct ChatMedia {
    // Without the dot, as in "jpg"; handed to the storage upload together with kind.
    QString ext;
    // Sent to the backend as media_type_hint. Audio is "voice" here although its kind is
    // "chat_audio", so the two cannot be derived from each other.
    QString hint;
    QString kind;
};

ChatMedia imageMedia(const QString& type)
{
    QString ext = QStringLiteral("jpg");
    // The three listed types share their name with their extension, so dropping the six characters
    // of "image/" turns "image/png" into "png". Other image types, "image/jpeg" among them, keep
    // "jpg".
    if (type == QLatin1String("image/png") || type == QLatin1String("image/gif") ||
        type == QLatin1String("image/webp"))
        ext = type.mid(6);
    return {ext, QStringLiteral("image"), QStringLiteral("chat_image")};
}

ChatMedia videoMedia(const QString& type)
{
    // The fallback for video types not listed below, "video/mp4" included.
    QString ext = QStringLiteral("mp4");
    if (type == QLatin1String("video/webm"))
        ext = QStringLiteral("webm");
    else if (type == QLatin1String("video/quicktime"))
        ext = QStringLiteral("mov");
    return {ext, QStringLiteral("video"), QStringLiteral("chat_video")};
}

ChatMedia audioMedia(const QString& type)
{
    QString ext = QStringLiteral("m4a");
    if (type == QLatin1String("audio/webm"))
        ext = QStringLiteral("webm");
    else if (type == QLatin1String("audio/ogg"))
        ext = QStringLiteral("ogg");
    else if (type == QLatin1String("audio/mpeg") || type == QLatin1String("audio/mp3"))
        ext = QStringLiteral("mp3");
    else if (type == QLatin1String("audio/wav"))
        ext = QStringLiteral("wav");
    return {ext, QStringLiteral("voice"), QStringLiteral("chat_audio")};
}

ChatMedia chatMediaOf(const QString& contentType)
{
    // Recorders add parameters ("audio/webm;codecs=opus"); the type itself decides.
    const QString type = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    // By now "Audio/WebM; codecs=opus" has become "audio/webm". The helpers compare exact
    // lower-case text, so they must get this cleaned type and not contentType.
    if (type.startsWith(QLatin1String("image/")))
        return imageMedia(type);
    if (type.startsWith(QLatin1String("video/")))
        return videoMedia(type);
    if (type.startsWith(QLatin1String("audio/")))
        return audioMedia(type);
    throw std::invalid_argument("Unsupported chat mime type: " + contentType.toStdString());
}

// The body's "unread_count"; 0 when the backend leaves it out.
qint64 unreadCountOf(const ApiResponse& r)
{
    const QJsonValue v = service::asMap(r.data).value(QLatin1String("unread_count"));
    if (v.isUndefined() || v.isNull())
        return 0;
    // Only a missing or null count means 0. A value such as 2.5 is reported as a shape error, so a
    // malformed answer does not look like "nothing unread".
    const std::optional<qint64> n = jsonread::wholeNumber(v);
    if (!n)
        throw service::ShapeError(QStringLiteral("\"unread_count\" is not a whole number"));
    return *n;
}

} // namespace

// ---- Conversations

QCoro::Task<QJsonArray> ClientMessagingOps::getConversations()
{
    const ApiResponse r = co_await m_api->get(kConversations.url());
    co_return service::asList(r.data);
}

QCoro::Task<QJsonObject> ClientMessagingOps::openConversationWith(QString userId)
{
    const OJson body = OJson::object({{QStringLiteral("user_id"), userId}});
    const ApiResponse r =
        co_await m_api->post(QStringLiteral("/api/messages/conversations/open"), body);
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> ClientMessagingOps::getConversationMessages(QString conversationId)
{
    // Asks for at most 50 messages and sends no position to continue from, so this method has no
    // way to reach further ones.
    const QueryParams query{{QStringLiteral("limit"), QStringLiteral("50")}};
    const ApiResponse r =
        co_await m_api->get(ApiConfig::conversationMessages(conversationId), query);
    co_return service::asMap(r.data);
}

QCoro::Task<> ClientMessagingOps::markConversationRead(QString conversationId)
{
    co_await m_api->post(ApiConfig::markRead(conversationId));
}

QCoro::Task<QJsonObject> ClientMessagingOps::reactToMessage(QString messageId, QString emoji)
{
    const OJson body = OJson::object({{QStringLiteral("emoji"), emoji}});
    const ApiResponse r = co_await m_api->post(ApiConfig::reactToMessage(messageId), body);
    co_return service::asMap(r.data);
}

QCoro::Task<> ClientMessagingOps::deleteMessage(QString messageId)
{
    co_await m_api->del(ApiConfig::deleteMessage(messageId));
}

QCoro::Task<QJsonObject>
ClientMessagingOps::uploadMediaBytes(QByteArray bytes, QString contentType, QString receiverId,
                                     std::optional<QString> replyToMessageId,
                                     std::optional<QByteArray> thumbBytes)
{
    // Comes before the upload so that an unsupported type throws before any bytes are sent.
    const ChatMedia media = chatMediaOf(contentType);
    UploadService uploads(m_api);
    const DirectUploadResult stored =
        co_await uploads.uploadToStorage(bytes, contentType, media.ext, media.kind, thumbBytes);

    MultipartForm form;
    // The form carries no file, only the stored object's path and its description. mime_type is
    // the caller's full text, parameters included, while the hint comes from the cleaned type.
    form.fields << std::pair{QStringLiteral("receiver_id"), receiverId}
                << std::pair{QStringLiteral("object_path"), stored.objectPath}
                << std::pair{QStringLiteral("media_type_hint"), media.hint}
                << std::pair{QStringLiteral("file_size"), QString::number(bytes.size())}
                << std::pair{QStringLiteral("mime_type"), contentType};
    // The field is left out entirely when the message is not a reply.
    if (replyToMessageId)
        form.fields << std::pair{QStringLiteral("reply_to_message_id"), *replyToMessageId};
    const ApiResponse r =
        co_await m_api->upload(QStringLiteral("/api/messages/upload-media"), form);
    co_return service::asMap(r.data);
}

QCoro::Task<qint64> ClientMessagingOps::getUnreadMessageCount()
{
    const ApiResponse r = co_await m_api->get(QStringLiteral("/api/messages/unread-count"));
    co_return unreadCountOf(r);
}

// ---- Notifications

QCoro::Task<QJsonArray> ClientMessagingOps::getNotifications()
{
    const ApiResponse r = co_await m_api->get(kNotifications.url());
    co_return service::asList(r.data);
}

// Shares unreadCountOf with the message count, so both read the same key and treat a missing count
// as 0.
QCoro::Task<qint64> ClientMessagingOps::getUnreadNotificationCount()
{
    const ApiResponse r = co_await m_api->get(QStringLiteral("/api/notifications/unread-count"));
    co_return unreadCountOf(r);
}

QCoro::Task<> ClientMessagingOps::markNotificationRead(QString notificationId)
{
    co_await m_api->post(ApiConfig::notificationRead(notificationId));
}

QCoro::Task<> ClientMessagingOps::markAllNotificationsRead()
{
    co_await m_api->post(QStringLiteral("/api/notifications/read-all"));
}
