/*
 * Turns each feed, post and sharing operation into a request on the shared ApiClient. Most methods
 * build a path with a query or JSON body, await the answer and return its data through
 * service::asMap. Optional values that were not given are left out of the request instead of being
 * sent empty. createCommunityPost is the one with several steps: it builds the text fields,
 * uploads the images one after the other, adds a reference to each and only then sends the form.
 * Parameters are taken by value because a coroutine may resume after the caller's own variables
 * are gone.
 */
#include "features/community/client_community_ops.h"

#include "core/config/api_config.h"
#include "core/net/service_support.h"
#include "core/net/upload_service.h"
#include "features/community/community_endpoints.h"

namespace {

// Not a stale-while-revalidate read: declared here so that its time and pages are kept.
[[maybe_unused]] const Endpoint& kFeedDeclared = endpoints::declare(kCommunityFeed);

const QString kPostsPath = QStringLiteral("/api/community/posts");

// The id goes through ApiConfig::segment while the tail is added as it stands, so a tail needs its
// own leading slash: id 42 with "/save" gives /api/community/posts/42/save.
QString postPath(const QString& postId, const QString& tail = {})
{
    return kPostsPath + QLatin1Char('/') + ApiConfig::segment(postId) + tail;
}

void addField(MultipartForm& form, const char* name, const QString& value)
{
    // The fields are a list of pairs, not a map, so one name can occur several times; the
    // additional images of a post rely on this.
    form.fields << std::pair{QString::fromLatin1(name), value};
}

// Given and empty are different things: an empty string is still sent as an empty field, and only
// a missing value drops the field.
void addWhenGiven(MultipartForm& form, const char* name, const std::optional<QString>& value)
{
    if (value)
        addField(form, name, *value);
}

void addWhenGiven(MultipartForm& form, const char* name, const std::optional<qint64>& value)
{
    // Tests whether a value is present, not whether it is zero, so a given 0 is sent as "0".
    if (value)
        addField(form, name, QString::number(*value));
}

void addWhenGiven(MultipartForm& form, const char* name, const std::optional<double>& value)
{
    // A given 0.0 is sent as well, which matters for values such as the overlay opacity or a focal
    // point at the edge.
    if (value)
        addField(form, name, service::decimalText(*value));
}

// The text fields of a new post, in the order the backend's form lists them.
MultipartForm postForm(const std::optional<QString>& content, const QString& postType,
                       bool postedAsGym, const CommunityPostOptions& o)
{
    MultipartForm form;
    addField(form, "post_type", postType);
    // The one optional value with a default: the scope field is present in every post.
    addField(form, "scope", o.scope.value_or(QStringLiteral("local")));
    addWhenGiven(form, "content", content);
    addWhenGiven(form, "event_title", o.eventTitle);
    addWhenGiven(form, "event_date", o.eventDate);
    addWhenGiven(form, "event_time", o.eventTime);
    addWhenGiven(form, "event_location", o.eventLocation);
    addWhenGiven(form, "max_participants", o.maxParticipants);
    addWhenGiven(form, "quest_xp_reward", o.questXpReward);
    addWhenGiven(form, "quest_deadline", o.questDeadline);
    addWhenGiven(form, "expires_at", o.expiresAt);
    // The form has no "false": a post not made as the gym leaves the field out.
    if (postedAsGym)
        addField(form, "posted_as_gym", QStringLiteral("true"));
    addWhenGiven(form, "source_type", o.sourceType);
    addWhenGiven(form, "source_id", o.sourceId);
    addWhenGiven(form, "banner_headline", o.bannerHeadline);
    addWhenGiven(form, "banner_subhead", o.bannerSubhead);
    addWhenGiven(form, "banner_cta_label", o.bannerCtaLabel);
    addWhenGiven(form, "banner_cta_target", o.bannerCtaTarget);
    addWhenGiven(form, "banner_text_color", o.bannerTextColor);
    addWhenGiven(form, "banner_overlay_opacity", o.bannerOverlayOpacity);
    addWhenGiven(form, "banner_image_focal_x", o.bannerImageFocalX);
    addWhenGiven(form, "banner_image_focal_y", o.bannerImageFocalY);
    addWhenGiven(form, "banner_image_zoom", o.bannerImageZoom);
    return form;
}

QList<CommunityPostImage> postImages(const CommunityPostOptions& o)
{
    // The list wins: when it holds anything, the single pair is ignored and not added to it.
    if (!o.images.isEmpty())
        return o.images;
    // Bytes without a file name, or a name without bytes, count as no image, and the post goes out
    // with text alone.
    if (o.imageBytes && o.imageFilename)
        return {CommunityPostImage{*o.imageBytes, *o.imageFilename}};
    return {};
}

} // namespace

// ---- Feed and posts

QCoro::Task<QJsonObject> ClientCommunityOps::getCommunityFeed(QString scope,
                                                              std::optional<QString> cursor,
                                                              std::optional<QString> since)
{
    QueryParams query{{QStringLiteral("limit"), QStringLiteral("20")},
                      {QStringLiteral("scope"), scope}};
    // Both markers are independent of each other; with neither, the request carries just the limit
    // and the scope.
    if (cursor)
        query.append({QStringLiteral("cursor"), *cursor});
    if (since)
        query.append({QStringLiteral("since"), *since});
    const ApiResponse r = co_await m_api->get(kCommunityFeed.url(), query);
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> ClientCommunityOps::getPinnedShowcase(std::optional<QString> gymId)
{
    QueryParams query;
    // Without a gym id the parameter is absent, not empty.
    if (gymId)
        query.append({QStringLiteral("gym_id"), *gymId});
    query.append({QStringLiteral("limit"), QStringLiteral("10")});
    const ApiResponse r = co_await m_api->get(QStringLiteral("/api/community/pinned"), query);
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> ClientCommunityOps::getPostById(QString postId)
{
    const ApiResponse r = co_await m_api->get(postPath(postId));
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> ClientCommunityOps::getPublicPostById(QString postId)
{
    // Same post path as getPostById, with a tail that selects the public variant.
    const ApiResponse r = co_await m_api->get(postPath(postId, QStringLiteral("/public")));
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> ClientCommunityOps::getPostComments(QString postId)
{
    const QueryParams query{{QStringLiteral("limit"), QStringLiteral("20")}};
    const ApiResponse r = co_await m_api->get(ApiConfig::communityPostComments(postId), query);
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> ClientCommunityOps::getMyPosts()
{
    const QueryParams query{{QStringLiteral("limit"), QStringLiteral("50")}};
    const ApiResponse r = co_await m_api->get(QStringLiteral("/api/community/my-posts"), query);
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> ClientCommunityOps::getLikedPosts()
{
    const QueryParams query{{QStringLiteral("limit"), QStringLiteral("50")}};
    const ApiResponse r = co_await m_api->get(QStringLiteral("/api/community/liked-posts"), query);
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> ClientCommunityOps::createCommunityPost(std::optional<QString> content,
                                                                 QString postType, bool postedAsGym,
                                                                 CommunityPostOptions options)
{
    // Built before the uploads, so the image references added later follow the text fields.
    MultipartForm form = postForm(content, postType, postedAsGym, options);
    const QList<CommunityPostImage> images = postImages(options);

    // One at a time: a failing image stops the post, the ones stored before it stay stored.
    UploadService uploads(m_api);
    QStringList extraObjectPaths;
    QStringList extraUrls;
    for (qsizetype i = 0; i < images.size(); ++i) {
        // The extension decides the content type sent with the bytes; a file name that yields none
        // is treated as jpg.
        const QString ext = service::extensionOf(images[i].filename, QStringLiteral("jpg"));
        const DirectUploadResult stored = co_await uploads.uploadToStorage(
            images[i].bytes, service::imageContentType(ext), ext, QStringLiteral("community_post"));
        // A direct upload is known by its object path; the multipart fallback only by its URL.
        if (i == 0 && stored.direct)
            addField(form, "image_object_path", stored.objectPath);
        else if (i == 0)
            addField(form, "prefilled_image_url", stored.publicUrl);
        else if (stored.direct)
            extraObjectPaths << stored.objectPath;
        else
            extraUrls << stored.publicUrl;
    }
    // One field for each path under the same name, not one joined value; the URLs below are sent
    // the same way.
    for (const QString& path : extraObjectPaths)
        addField(form, "additional_image_object_paths", path);
    for (const QString& url : extraUrls)
        addField(form, "additional_prefilled_image_urls", url);

    // Has to come last, since the form refers to images by the path or URL that their uploads
    // returned.
    const ApiResponse r = co_await m_api->upload(kPostsPath, form);
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> ClientCommunityOps::deleteCommunityPost(QString postId)
{
    const ApiResponse r = co_await m_api->del(ApiConfig::communityPostDelete(postId));
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> ClientCommunityOps::toggleEventParticipation(QString postId,
                                                                      bool participating)
{
    // Sends the state that is wanted, not a request to flip it, so the caller must know which one
    // it wants.
    const OJson body = OJson::object({{QStringLiteral("participating"), participating}});
    const ApiResponse r = co_await m_api->post(ApiConfig::communityPostParticipate(postId), body);
    co_return service::asMap(r.data);
}

QCoro::Task<bool> ClientCommunityOps::toggleSavePost(QString postId, bool saved)
{
    const QString path = postPath(postId, QStringLiteral("/save"));
    // The flag is the wanted state: true posts to the save path, false deletes the same path.
    if (saved)
        co_await m_api->post(path);
    else
        co_await m_api->del(path);
    // The response is not read; the result is the caller's own flag, reached only if the request
    // above did not throw.
    co_return saved;
}

QCoro::Task<QJsonObject> ClientCommunityOps::savePostToMyPlans(QString postId)
{
    const ApiResponse r = co_await m_api->post(ApiConfig::communityPostSaveToMyPlans(postId));
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> ClientCommunityOps::shareWorkoutToCommunity(QString workoutId,
                                                                     std::optional<QString> content,
                                                                     QString scope)
{
    OJson body = OJson::object({{QStringLiteral("workout_id"), workoutId}});
    // A missing text leaves the key out of the body, while an empty text is sent as an empty
    // string.
    if (content)
        body.set(QStringLiteral("content"), *content);
    // Always sent as given: unlike createCommunityPost, the sharing methods have no "local"
    // default, so the caller has to choose a scope.
    body.set(QStringLiteral("scope"), scope);
    const ApiResponse r =
        co_await m_api->post(QStringLiteral("/api/community/share-workout"), body);
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> ClientCommunityOps::shareSplitToCommunity(QString splitId,
                                                                   std::optional<QString> content,
                                                                   QString scope)
{
    // Same shape as sharing a workout, with split_id naming what is shared.
    OJson body = OJson::object({{QStringLiteral("split_id"), splitId}});
    if (content)
        body.set(QStringLiteral("content"), *content);
    body.set(QStringLiteral("scope"), scope);
    const ApiResponse r = co_await m_api->post(QStringLiteral("/api/community/share-split"), body);
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> ClientCommunityOps::shareDietToCommunity(std::optional<QString> content,
                                                                  QString scope)
{
    // Starts empty because no id is sent: the request does not say which diet is meant, and the
    // scope may be its only key.
    OJson body = OJson::object();
    if (content)
        body.set(QStringLiteral("content"), *content);
    body.set(QStringLiteral("scope"), scope);
    const ApiResponse r = co_await m_api->post(QStringLiteral("/api/community/share-diet"), body);
    co_return service::asMap(r.data);
}
