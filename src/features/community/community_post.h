#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

class QWidget;

// A community post travels as the backend's map; these read one key with its default.
namespace communitypost {

QString text(const QJsonObject& post, const QString& key, const QString& fallback = {});
qint64 integer(const QJsonObject& post, const QString& key, qint64 fallback = 0);
bool flag(const QJsonObject& post, const QString& key);

inline QString id(const QJsonObject& p) { return text(p, QStringLiteral("id")); }
inline QString authorId(const QJsonObject& p) { return text(p, QStringLiteral("author_id")); }
inline QString authorUsername(const QJsonObject& p,
                              const QString& fallback = QStringLiteral("Utente"))
{
    return text(p, QStringLiteral("author_username"), fallback);
}
inline QString authorRole(const QJsonObject& p) { return text(p, QStringLiteral("author_role"), QStringLiteral("client")); }
inline QString postType(const QJsonObject& p) { return text(p, QStringLiteral("post_type"), QStringLiteral("text")); }
inline QString content(const QJsonObject& p) { return text(p, QStringLiteral("content")); }
inline qint64 likeCount(const QJsonObject& p) { return integer(p, QStringLiteral("like_count")); }
inline qint64 commentCount(const QJsonObject& p) { return integer(p, QStringLiteral("comment_count")); }
inline bool isLikedByMe(const QJsonObject& p) { return flag(p, QStringLiteral("is_liked_by_me")); }
inline bool isSavedByMe(const QJsonObject& p) { return flag(p, QStringLiteral("is_saved_by_me")); }
inline bool isPinned(const QJsonObject& p) { return flag(p, QStringLiteral("is_pinned")); }
inline bool postedAsGym(const QJsonObject& p) { return flag(p, QStringLiteral("posted_as_gym")); }
// The user who wrote it (the gym's own posts name him apart).
inline QString realAuthorId(const QJsonObject& p) { return text(p, QStringLiteral("real_author_id"), authorId(p)); }
inline QString gymId(const QJsonObject& p) { return text(p, QStringLiteral("gym_id"), authorId(p)); }
// No maximum when missing.
std::optional<qint64> maxParticipants(const QJsonObject& post);

} // namespace communitypost

// The short age of a post or comment at nowUtc: "ora", "5min", "3h", "2g", "1 sett", "2 mesi";
// "" for nothing or a text that is no time. A time without zone is UTC, its fraction dropped.
QString relativeTime(const QJsonValue& createdAt, const QDateTime& nowUtc);
// The same at the container's clock.
class ProviderContainer;
QString relativeTime(const QJsonValue& createdAt, ProviderContainer& ref);

// One picture of a post: its url (never empty) and its BlurHash, if any.
struct PostImage {
    QString url;
    std::optional<QString> blurhash;
    bool operator==(const PostImage&) const = default;
};

// The pictures in display order: image_url, then each additional_image_urls map with a url.
QList<PostImage> imagesFromPost(const QJsonObject& post);

// Copies the post's share_url and says "Link copiato", or "Link non disponibile" without one.
void sharePost(QWidget* context, const QJsonObject& post);

// A floating community notice of durationMs (4 s, 2 s for a mention lookup).
void communitySnack(QWidget* context, const QString& message, int durationMs = 4000);
