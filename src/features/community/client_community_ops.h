#pragma once

#include "core/net/api_client.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

// One image of a community post: its bytes and the file name they came from.
struct CommunityPostImage {
    QByteArray bytes;
    QString filename;
};

// The optional values of a new community post; only the given ones become form fields.
struct CommunityPostOptions {
    std::optional<QString> scope; // "local" when not given
    std::optional<QString> eventTitle;
    std::optional<QString> eventDate;
    std::optional<QString> eventTime;
    std::optional<QString> eventLocation;
    std::optional<qint64> maxParticipants;
    std::optional<qint64> questXpReward;
    std::optional<QString> questDeadline;
    std::optional<QString> expiresAt;
    std::optional<QString> sourceType;
    std::optional<QString> sourceId;
    std::optional<QString> bannerHeadline;
    std::optional<QString> bannerSubhead;
    std::optional<QString> bannerCtaLabel;
    std::optional<QString> bannerCtaTarget;
    std::optional<QString> bannerTextColor;
    std::optional<double> bannerOverlayOpacity;
    std::optional<double> bannerImageFocalX;
    std::optional<double> bannerImageFocalY;
    std::optional<double> bannerImageZoom;
    // Several images; when empty, the single imageBytes/imageFilename pair (both needed).
    QList<CommunityPostImage> images;
    std::optional<QByteArray> imageBytes;
    std::optional<QString> imageFilename;
};

// Client operations: community feed and posts, other people, friends.
class ClientCommunityOps {
public:
    explicit ClientCommunityOps(std::shared_ptr<ApiClient> api)
        : m_api(std::move(api))
    {
    }

    // Feed and posts
    QCoro::Task<QJsonObject> getCommunityFeed(QString scope, std::optional<QString> cursor = {},
                                              std::optional<QString> since = {});
    QCoro::Task<QJsonObject> getPinnedShowcase(std::optional<QString> gymId = {});
    QCoro::Task<QJsonObject> getPostById(QString postId);
    // Works while nobody is signed in (the public post page).
    QCoro::Task<QJsonObject> getPublicPostById(QString postId);
    QCoro::Task<QJsonObject> getPostComments(QString postId);
    QCoro::Task<QJsonObject> getMyPosts();
    QCoro::Task<QJsonObject> getLikedPosts();
    // Stores the images first, then publishes the post as one multipart form.
    QCoro::Task<QJsonObject> createCommunityPost(std::optional<QString> content, QString postType,
                                                 bool postedAsGym,
                                                 CommunityPostOptions options = {});
    QCoro::Task<QJsonObject> deleteCommunityPost(QString postId);
    QCoro::Task<QJsonObject> toggleEventParticipation(QString postId, bool participating);
    // Gives back the flag it was given once the request succeeded.
    QCoro::Task<bool> toggleSavePost(QString postId, bool saved);
    QCoro::Task<QJsonObject> savePostToMyPlans(QString postId);
    QCoro::Task<QJsonObject> shareWorkoutToCommunity(QString workoutId,
                                                     std::optional<QString> content, QString scope);
    QCoro::Task<QJsonObject> shareSplitToCommunity(QString splitId, std::optional<QString> content,
                                                   QString scope);
    QCoro::Task<QJsonObject> shareDietToCommunity(std::optional<QString> content, QString scope);

    // People
    QCoro::Task<QJsonObject> getPublicUserProfile(QString userId);
    QCoro::Task<QJsonObject> getMemberProfile(QString userId);
    QCoro::Task<QJsonObject> getGymProfile(QString gymId);
    QCoro::Task<QJsonObject> getGymProfile(qint64 gymId);
    // Resolves an @-mention; nothing for an unknown name (404) or a name that names nobody.
    QCoro::Task<std::optional<QJsonObject>> getUserByUsername(QString username);
    QCoro::Task<QJsonArray> searchUsers(QString text);
    QCoro::Task<QJsonObject> discoverWithFriends(std::optional<QString> query = {});
    QCoro::Task<ApiResponse> followUser(QString userId);
    QCoro::Task<ApiResponse> unfollowUser(QString userId);
    QCoro::Task<QJsonObject> getFollowers(QString userId, std::optional<QString> cursor = {});
    QCoro::Task<QJsonObject> getFollowing(QString userId, std::optional<QString> cursor = {});
    QCoro::Task<QJsonArray> getGymMembers();
    QCoro::Task<QJsonObject> getLeaderboardData();
    QCoro::Task<ApiResponse> blockUser(QString userId);
    QCoro::Task<ApiResponse> unblockUser(QString userId);
    QCoro::Task<ApiResponse> muteUser(QString userId);
    QCoro::Task<ApiResponse> unmuteUser(QString userId);
    QCoro::Task<ApiResponse> restrictUser(QString userId);
    QCoro::Task<ApiResponse> unrestrictUser(QString userId);
    QCoro::Task<QJsonObject> reportUser(QString userId, QString reason);

    // Friends
    QCoro::Task<QJsonArray> getFriends();
    QCoro::Task<QJsonObject> sendFriendRequest(QString userId, std::optional<QString> message = {});
    QCoro::Task<QJsonObject> respondToFriendRequest(qint64 requestId, bool accept);
    QCoro::Task<> cancelFriendRequest(qint64 requestId);
    QCoro::Task<> removeFriend(QString friendUserId);
    QCoro::Task<QJsonArray> getIncomingFriendRequests();
    QCoro::Task<QJsonArray> getOutgoingFriendRequests();
    QCoro::Task<QJsonObject> getFriendProgress(QString friendUserId);

protected:
    std::shared_ptr<ApiClient> m_api;
};
