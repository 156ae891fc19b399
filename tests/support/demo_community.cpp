/*
 * Builds a community post from a multipart form and places a post in a feed. demoCreatedPost first
 * gathers the text fields in a multimap, fills in the fixed keys and the author, copies the
 * optional fields by type, and finally gathers the pictures in order. demoFeedWith works on its
 * own copy of the feed. Neither function keeps state, so storing the result is up to the caller.
 */
#include "support/demo_community.h"

#include <QDateTime>
#include <QJsonArray>

namespace standin {

QJsonObject demoCreatedPost(const QJsonObject& user, const RecordedRequest& request, const QString& id)
{
    QMultiMap<QString, QString> fields;
    for (const FormPart& part : request.formParts()) {
        // Parts with a filename are uploads; their bytes are not text and stay out of the fields.
        if (!part.filename.isEmpty())
            continue;
        fields.insert(part.name, QString::fromUtf8(part.data));
    }
    // Gives an empty string for a field not sent, and the last value sent for a repeated one.
    const auto field = [&](const char* name) { return fields.value(QLatin1String(name)); };
    // Links are built on the host the client itself addressed, so they lead back to the same
    // server whatever its port.
    const QString base = QStringLiteral("http://") + request.header(QStringLiteral("host"));
    const bool asGym = field("posted_as_gym") == QLatin1String("true");
    const QJsonArray gyms = user.value(QLatin1String("gyms")).toArray();
    // The first gym of the user speaks for him. Without one the object is empty, and inserting its
    // undefined values leaves author_id and author_username out of the post.
    const QJsonObject gym = gyms.isEmpty() ? QJsonObject() : gyms.first().toObject();
    QJsonObject post{{QStringLiteral("id"), id},
                     {QStringLiteral("post_type"), field("post_type")},
                     {QStringLiteral("scope"), field("scope")},
                     {QStringLiteral("created_at"),
                      QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z')},
                     {QStringLiteral("like_count"), 0},
                     {QStringLiteral("comment_count"), 0},
                     {QStringLiteral("is_liked_by_me"), false},
                     {QStringLiteral("is_saved_by_me"), false},
                     {QStringLiteral("is_pinned"), false},
                     {QStringLiteral("posted_as_gym"), asGym},
                     {QStringLiteral("real_author_id"), user.value(QLatin1String("user_id"))},
                     {QStringLiteral("share_url"), base + QStringLiteral("/post/") + id}};
    if (asGym) {
        post.insert(QStringLiteral("author_id"), gym.value(QLatin1String("id")));
        post.insert(QStringLiteral("author_username"), gym.value(QLatin1String("name")));
        post.insert(QStringLiteral("author_role"), QStringLiteral("gym"));
    } else {
        post.insert(QStringLiteral("author_id"), user.value(QLatin1String("user_id")));
        post.insert(QStringLiteral("author_username"), user.value(QLatin1String("username")));
        post.insert(QStringLiteral("author_role"), user.value(QLatin1String("role")));
    }
    // Texts as read; whole numbers as numbers.
    for (const char* key : {"content", "event_title", "event_date", "event_time", "event_location", "quest_deadline",
                            "expires_at", "source_type", "source_id", "banner_headline", "banner_subhead",
                            "banner_cta_label", "banner_cta_target", "banner_text_color"})
        if (fields.contains(QLatin1String(key)))
            post.insert(QLatin1String(key), field(key));
    for (const char* key : {"max_participants", "quest_xp_reward"})
        if (fields.contains(QLatin1String(key)))
            post.insert(QLatin1String(key), field(key).toLongLong());
    for (const char* key : {"banner_overlay_opacity", "banner_image_focal_x", "banner_image_focal_y", "banner_image_zoom"})
        if (fields.contains(QLatin1String(key)))
            post.insert(QLatin1String(key), field(key).toDouble());
    if (post.value(QLatin1String("post_type")) == QLatin1String("event"))
        post.insert(QStringLiteral("participant_count"), 0);
    const auto publicUrl = [&](const QString& objectPath) { return base + QStringLiteral("/storage/public/") + objectPath; };
    QStringList pictures;
    // A stored picture wins over a prefilled URL when the form names both.
    if (fields.contains(QStringLiteral("image_object_path")))
        pictures << publicUrl(field("image_object_path"));
    else if (fields.contains(QStringLiteral("prefilled_image_url")))
        pictures << field("prefilled_image_url");
    // A multimap lists a key's values newest first: turned back to the order sent.
    QStringList objectPaths = fields.values(QStringLiteral("additional_image_object_paths"));
    QStringList urls = fields.values(QStringLiteral("additional_prefilled_image_urls"));
    std::reverse(objectPaths.begin(), objectPaths.end());
    std::reverse(urls.begin(), urls.end());
    // Storage paths come before URLs, whatever their order in the form: main picture a, paths b
    // and c and URL d give a, b, c, d.
    for (const QString& p : objectPaths)
        pictures << publicUrl(p);
    pictures << urls;
    if (!pictures.isEmpty()) {
        // The first picture becomes the main one even if the form sent just additional ones; the
        // others go to additional_image_urls, which is left out when empty.
        post.insert(QStringLiteral("image_url"), pictures.first());
        QJsonArray more;
        for (qsizetype i = 1; i < pictures.size(); ++i)
            more.append(QJsonObject{{QStringLiteral("url"), pictures[i]}});
        if (!more.isEmpty())
            post.insert(QStringLiteral("additional_image_urls"), more);
    }
    return post;
}

QJsonObject demoFeedWith(QJsonObject feed, const QJsonObject& post)
{
    const QJsonArray posts = feed.value(QLatin1String("posts")).toArray();
    QJsonArray out;
    bool placed = false;
    for (const QJsonValue& v : posts) {
        // The post goes in before the first unpinned one: P1, P2, a, b becomes P1, P2, new, a, b.
        // If there is no unpinned post, or no post at all, the code after the loop puts it last.
        if (!placed && !v.toObject().value(QLatin1String("is_pinned")).toBool()) {
            out.append(post);
            placed = true;
        }
        out.append(v);
    }
    if (!placed)
        out.append(post);
    feed.insert(QStringLiteral("posts"), out);
    return feed;
}

} // namespace standin
