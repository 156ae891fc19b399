// People (profiles, search, follows, moderation) and friends of ClientCommunityOps.
#include "features/community/client_community_ops.h"

#include "core/config/api_config.h"
#include "core/net/service_support.h"
#include "features/community/community_endpoints.h"

namespace {

// Builds "/api/users/<id>/<action>"; for user 42 and "block" that is "/api/users/42/block". The id
// goes through ApiConfig::segment, which can throw ApiPathError, while the action is appended as
// it stands, so pass a literal that needs no escaping.
QString userPath(const QString& userId, const char* action)
{
    return QStringLiteral("/api/users/") + ApiConfig::segment(userId) + QLatin1Char('/') +
           QLatin1String(action);
}

// Takes the client and the path by value: both then live in the coroutine frame and stay valid
// while the request is suspended, even if the caller's copies are gone.
QCoro::Task<QJsonObject> getMap(std::shared_ptr<ApiClient> api, QString path)
{
    const ApiResponse r = co_await api->get(path);
    co_return service::asMap(r.data);
}

// A mention as a username: leading "@"s dropped, lower-cased; nothing when no user can have it.
std::optional<QString> mentionPath(const QString& mention)
{
    qsizetype at = 0;
    // Skips the whole run of leading "@"s: "@@Anna" stops at 2 and gives "anna". An "@" further
    // inside the name is kept, and a text of "@"s alone ends up empty and gives no path.
    while (at < mention.size() && mention[at] == QLatin1Char('@'))
        ++at;
    const QString name = mention.mid(at).toLower();
    if (name.isEmpty())
        return std::nullopt;
    // Someone else's text: a blank or dot-only name is no username, not a programming error.
    try {
        // segment() throws for a name that cannot be a path segment. The catch turns that into "no
        // such user", so text typed by somebody else does not end as an exception in the caller.
        return QStringLiteral("/api/client/user-by-username/") + ApiConfig::segment(name);
    } catch (const ApiPathError&) {
        return std::nullopt;
    }
}

// Query shared by the paged follower lists: a page asks for 50 entries and the first page is the
// one without a cursor. Presence alone is tested, so a cursor holding an empty string is still
// sent.
QueryParams pageQuery(const std::optional<QString>& cursor)
{
    QueryParams query;
    if (cursor)
        query.append({QStringLiteral("cursor"), *cursor});
    query.append({QStringLiteral("limit"), QStringLiteral("50")});
    return query;
}

} // namespace

// ---- People

QCoro::Task<QJsonObject> ClientCommunityOps::getPublicUserProfile(QString userId)
{
    // The path is built inside the coroutine, so an id that segment() refuses shows up as an
    // exception when the caller awaits the task.
    const ApiResponse r = co_await m_api->get(userPath(userId, "profile"));
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> ClientCommunityOps::getMemberProfile(QString userId)
{
    const ApiResponse r = co_await m_api->get(ApiConfig::memberProfile(userId));
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> ClientCommunityOps::getGymProfile(QString gymId)
{
    const QString path =
        QStringLiteral("/api/gyms/") + ApiConfig::segment(gymId) + QStringLiteral("/profile");
    const ApiResponse r = co_await m_api->get(path);
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> ClientCommunityOps::getGymProfile(qint64 gymId)
{
    // Formats the number and leaves the rest to the text overload, so both kinds of id use the
    // same path and the same reading of the answer.
    co_return co_await getGymProfile(QString::number(gymId));
}

QCoro::Task<std::optional<QJsonObject>> ClientCommunityOps::getUserByUsername(QString username)
{
    // No path means the text cannot be a username: the result is empty and no request is sent.
    const std::optional<QString> path = mentionPath(username);
    if (!path)
        co_return std::nullopt;
    // The getMap task is handed over without being awaited here, so its outcome reaches
    // nothingOn404 first and this method sees what that helper makes of it.
    std::optional<QJsonObject> user = co_await service::nothingOn404(getMap(m_api, *path));
    co_return user;
}

QCoro::Task<QJsonArray> ClientCommunityOps::searchUsers(QString text)
{
    // The text is sent as given, without trimming or a minimum length; a caller that wants those
    // applies them first, as the discover tab does. At most 20 users are asked for.
    const QueryParams query{{QStringLiteral("q"), text},
                            {QStringLiteral("limit"), QStringLiteral("20")}};
    const ApiResponse r = co_await m_api->get(QStringLiteral("/api/client/search-users"), query);
    co_return service::asListOfMaps(r.data);
}

QCoro::Task<QJsonObject> ClientCommunityOps::discoverWithFriends(std::optional<QString> query)
{
    QueryParams params;
    // An empty text counts as no text, so "q" is left out rather than sent blank. The discover tab
    // uses both forms: without a text for its suggestions, with one to find gyms.
    if (query && !query->isEmpty())
        params.append({QStringLiteral("q"), *query});
    const ApiResponse r = co_await m_api->get(QStringLiteral("/api/client/discover"), params);
    co_return service::asMap(r.data);
}

QCoro::Task<ApiResponse> ClientCommunityOps::followUser(QString userId)
{
    // Follow and unfollow share one URL and differ in the verb, POST to set and DELETE to clear.
    // The whole response is returned, so the caller reads the answer itself.
    co_return co_await m_api->post(ApiConfig::userFollow(userId));
}

QCoro::Task<ApiResponse> ClientCommunityOps::unfollowUser(QString userId)
{
    co_return co_await m_api->del(ApiConfig::userFollow(userId));
}

QCoro::Task<QJsonObject> ClientCommunityOps::getFollowers(QString userId,
                                                          std::optional<QString> cursor)
{
    // Returns one page as a map and does not walk on to the next; the caller passes the cursor for
    // a further page.
    const ApiResponse r = co_await m_api->get(ApiConfig::userFollowers(userId), pageQuery(cursor));
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> ClientCommunityOps::getFollowing(QString userId,
                                                          std::optional<QString> cursor)
{
    const ApiResponse r = co_await m_api->get(ApiConfig::userFollowing(userId), pageQuery(cursor));
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonArray> ClientCommunityOps::getGymMembers()
{
    const ApiResponse r = co_await m_api->get(kClientGymMembers.url());
    co_return service::asList(r.data);
}

QCoro::Task<QJsonObject> ClientCommunityOps::getLeaderboardData()
{
    const ApiResponse r = co_await m_api->get(kLeaderboardData.url());
    co_return service::asMap(r.data);
}

QCoro::Task<ApiResponse> ClientCommunityOps::blockUser(QString userId)
{
    // Block, mute and restrict follow one pattern: POST to the action's path sets the state and
    // DELETE on the same path lifts it. Keep the action word equal in both methods of a pair.
    co_return co_await m_api->post(userPath(userId, "block"));
}

QCoro::Task<ApiResponse> ClientCommunityOps::unblockUser(QString userId)
{
    co_return co_await m_api->del(userPath(userId, "block"));
}

QCoro::Task<ApiResponse> ClientCommunityOps::muteUser(QString userId)
{
    co_return co_await m_api->post(userPath(userId, "mute"));
}

QCoro::Task<ApiResponse> ClientCommunityOps::unmuteUser(QString userId)
{
    co_return co_await m_api->del(userPath(userId, "mute"));
}

QCoro::Task<ApiResponse> ClientCommunityOps::restrictUser(QString userId)
{
    co_return co_await m_api->post(userPath(userId, "restrict"));
}

QCoro::Task<ApiResponse> ClientCommunityOps::unrestrictUser(QString userId)
{
    co_return co_await m_api->del(userPath(userId, "restrict"));
}

QCoro::Task<QJsonObject> ClientCommunityOps::reportUser(QString userId, QString reason)
{
    // The reason is always part of the body, even when it is empty, unlike the optional message of
    // sendFriendRequest.
    const OJson body = OJson::object({{QStringLiteral("reason"), reason}});
    const ApiResponse r = co_await m_api->post(userPath(userId, "report"), body);
    co_return service::asMap(r.data);
}

// ---- Friends

QCoro::Task<QJsonArray> ClientCommunityOps::getFriends()
{
    const ApiResponse r = co_await m_api->get(kFriends.url());
    co_return service::asList(r.data);
}

QCoro::Task<QJsonObject> ClientCommunityOps::sendFriendRequest(QString userId,
                                                               std::optional<QString> message)
{
    OJson body = OJson::object({{QStringLiteral("to_user_id"), userId}});
    // A missing and an empty message are treated alike: the body then holds "to_user_id" alone,
    // with no "message" key.
    if (message && !message->isEmpty())
        body.set(QStringLiteral("message"), *message);
    const ApiResponse r = co_await m_api->post(QStringLiteral("/api/friends/request"), body);
    co_return service::asMap(r.data);
}

QCoro::Task<QJsonObject> ClientCommunityOps::respondToFriendRequest(qint64 requestId, bool accept)
{
    // One endpoint takes both answers, so a refusal is sent as accept = false and not by leaving
    // the key out.
    const OJson body = OJson::object(
        {{QStringLiteral("request_id"), requestId}, {QStringLiteral("accept"), accept}});
    const ApiResponse r =
        co_await m_api->post(QStringLiteral("/api/friends/request/respond"), body);
    co_return service::asMap(r.data);
}

QCoro::Task<> ClientCommunityOps::cancelFriendRequest(qint64 requestId)
{
    // The answer's body is dropped and the task carries no value; completion without an exception
    // is all the caller learns.
    co_await m_api->del(ApiConfig::friendRequestCancel(requestId));
}

QCoro::Task<> ClientCommunityOps::removeFriend(QString friendUserId)
{
    co_await m_api->del(ApiConfig::friendRemove(friendUserId));
}

QCoro::Task<QJsonArray> ClientCommunityOps::getIncomingFriendRequests()
{
    const ApiResponse r = co_await m_api->get(QStringLiteral("/api/friends/requests/incoming"));
    co_return service::asList(r.data);
}

QCoro::Task<QJsonArray> ClientCommunityOps::getOutgoingFriendRequests()
{
    const ApiResponse r = co_await m_api->get(QStringLiteral("/api/friends/requests/outgoing"));
    co_return service::asList(r.data);
}

QCoro::Task<QJsonObject> ClientCommunityOps::getFriendProgress(QString friendUserId)
{
    const ApiResponse r = co_await m_api->get(ApiConfig::friendProgress(friendUserId));
    co_return service::asMap(r.data);
}
