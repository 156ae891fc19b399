#pragma once

#include "core/platform/provider_container.h"
#include "features/community/community_provider.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class RealtimeChannel;

// One state of a community feed; every change makes a new value.
struct CommunityFeedState {
    FeedPosts posts; // display order, pinned first
    std::optional<QString> nextCursor;
    bool hasMore = true;
    bool loading = true;
    bool loadingMore = false;
    int newPostCount = 0; // inserted elsewhere and not shown yet
    std::optional<QString> error;
};

// One community feed ("local": the gym's, "global": every gym's), shared by every screen that
// shows its posts: loads pages, refreshes incrementally, counts posts inserted elsewhere and
// applies likes, saves and participations at once, undoing them when the backend refuses.
class CommunityFeedNotifier : public Notifier {
    Q_OBJECT
public:
    static constexpr int kStoredPosts = 40;
    static constexpr int kRateLimitRetryMs = 600;
    static constexpr int kMaxCommentCount = 1 << 30;

    // Starts reading the disk copy and loading, follows the manual refresh and subscribes to
    // new posts.
    CommunityFeedNotifier(ProviderContainer& container, QString scope);

    const CommunityFeedState& state() const { return m_state; }
    QString scope() const { return m_scope; }
    // The newest created_at merged so far: what the next incremental refresh asks after.
    std::optional<QString> syncMark() const { return m_syncMark; }

    // The first page, or only what is new when the feed already shows posts (unless forced).
    QCoro::Task<> loadFeed(bool forceReload = false);
    QCoro::Task<> loadMore();
    // Clears the new-post count and loads the first page again.
    QCoro::Task<> consumeNewPosts();

    QCoro::Task<> toggleLike(QString postId);
    QCoro::Task<> toggleSave(QString postId);
    // The participation flag after the change; false when refused, full or already in flight.
    QCoro::Task<bool> toggleParticipation(QString postId);
    void incrementCommentCount(const QString& postId, int delta = 1);
    void prependPost(const QJsonObject& post);
    void removePost(const QString& postId);
    void markPostUnpinned(const QString& postId);

    // The disk copy's key for this scope and the signed-in user.
    QString storageKey() const;

    // The first page or the last refresh could not be read.
    bool lastLoadFailed() const override { return m_state.error.has_value() || m_refreshFailed; }
    void reloadFailed() override;

protected:
    void onDispose() override;

private:
    void setState(CommunityFeedState state);
    void setPosts(FeedPosts posts);
    QCoro::Task<> hydrateAndLoad();
    void hydrate();
    QCoro::Task<> refreshIncremental();
    void persist();
    // The failure's text, or nothing when the like was sent or queued.
    QCoro::Task<std::optional<QString>> sendLike(bool liked, QString postId);
    void subscribeToNewPosts();
    void onInsertedRow(const QJsonObject& row);
    std::optional<QString> userId() const;
    const QJsonObject* findPost(const QString& postId) const;
    // Applies change to the post as it is in the state current now.
    void changePost(const QString& postId, const std::function<void(QJsonObject&)>& change);

    ProviderContainer& m_container;
    QString m_scope;
    CommunityFeedState m_state;
    std::optional<QString> m_syncMark;
    QPointer<RealtimeChannel> m_channel;
    QSet<QString> m_likesInFlight;
    QSet<QString> m_savesInFlight;
    QSet<QString> m_participationsInFlight;
    bool m_refreshFailed = false;
};
