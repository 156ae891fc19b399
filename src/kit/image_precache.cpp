/*
 * Asks the image loader ahead of time for the pictures of the next posts, reading the given fields
 * of each post and of its first comment.
 */
#include "kit/image_precache.h"

#include "kit/net_image_loader.h"

#include <QJsonObject>

namespace {

void warm(const QJsonObject& record, const std::vector<PrecacheField>& fields, ImageLoader& loader)
{
    for (const auto& [field, toUrl] : fields) {
        const QJsonValue v = record.value(field);
        // A missing or non-string field still reaches toUrl, as an empty optional, so that
        // function decides whether there is a URL to load.
        const std::optional<QString> path =
            v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
        if (const std::optional<QString> url = toUrl(path); url && !url->isEmpty())
            loader.precache(*url);
    }
}

} // namespace

void precacheUpcoming(int index, const QJsonArray& posts, const std::vector<PrecacheField>& fields,
                      ImageLoader& loader)
{
    // Index 4 warms posts 5, 6 and 7; index -1 warms the first three. The end of the list cuts the
    // range short.
    for (int i = std::max(0, index + 1); i <= index + 3 && i < posts.size(); ++i) {
        const QJsonObject post = posts.at(i).toObject();
        warm(post, fields, loader);
        const QJsonValue comment = post.value(QStringLiteral("first_comment"));
        if (comment.isObject())
            warm(comment.toObject(), fields, loader);
    }
}

void precacheUpcoming(int index, const QJsonArray& posts, const std::vector<PrecacheField>& fields)
{
    precacheUpcoming(index, posts, fields, imageLoader());
}
