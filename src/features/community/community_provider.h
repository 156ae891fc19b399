#pragma once

#include "core/platform/provider_decl.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CommunityFeedNotifier;
class QWidget;

// A post as the feed holds it: shared, never changed in place, so an unchanged post stays the
// same object across states and a changed one is a new copy.
using FeedPost = std::shared_ptr<const QJsonObject>;

// The feed's posts in order, each with the key of its id beside it (read once, when the post
// joins), so finding a post by id walks a packed list of keys instead of every post's JSON.
// A value like QList: copies share until one changes.
class FeedPosts {
public:
    using const_iterator = QList<FeedPost>::const_iterator;

    FeedPosts() = default;

    qsizetype size() const { return m_posts.size(); }
    bool isEmpty() const { return m_posts.isEmpty(); }
    const FeedPost& operator[](qsizetype i) const { return m_posts[i]; }
    const FeedPost& at(qsizetype i) const { return m_posts.at(i); }
    const FeedPost& first() const { return m_posts.first(); }
    const_iterator begin() const { return m_posts.cbegin(); }
    const_iterator end() const { return m_posts.cend(); }
    bool contains(const FeedPost& post) const { return m_posts.contains(post); }
    const QList<FeedPost>& list() const { return m_posts; }
    // keyOf(idOf(post)) of each post, in the same order.
    const QList<quint64>& keys() const { return m_keys; }

    void reserve(qsizetype n);
    void append(FeedPost post);
    void append(const FeedPosts& posts);
    // The posts [from, from + n) of posts (to its end when n < 0) at the end.
    void append(const FeedPosts& posts, qsizetype from, qsizetype n = -1);
    void insert(qsizetype i, FeedPost post);
    void prepend(FeedPost post) { insert(0, std::move(post)); }
    void removeAt(qsizetype i);
    // The post at i swapped for post.
    void replace(qsizetype i, FeedPost post);
    FeedPosts operator+(const FeedPosts& posts) const;

    // The first post of that id from index from on; -1 when none.
    qsizetype indexOf(const QString& id, qsizetype from = 0) const;

private:
    // The first index from from on whose key is key; -1 when none.
    qsizetype indexOfKey(quint64 key, qsizetype from) const;

    QList<FeedPost> m_posts;
    QList<quint64> m_keys;
};

// The list operations of the feed, free of the network (the notifier and the benchmarks use
// them).
namespace communityfeed {

// The like fields of a post.
inline const QString kLiked = QStringLiteral("is_liked_by_me");
inline const QString kLikeCount = QStringLiteral("like_count");

// A JSON id as text: a text as it is, a number by its digits, anything else "".
QString textOf(const QJsonValue& v);
// The post's "id" as text (a number id gives its digits; anything else "").
QString idOf(const QJsonObject& post);
// A 64-bit hash of an id: equal ids give equal keys (the ids are compared when keys meet).
quint64 keyOf(const QString& id);
bool isPinned(const QJsonObject& post);
// The objects of a JSON list (other elements are skipped).
FeedPosts toPosts(const QJsonArray& list);
// The first limit posts (all when limit < 0) as a JSON list.
QJsonArray toJson(const FeedPosts& posts, int limit = -1);
// The later of mark and every created_at of posts, compared as server times; the text kept is
// the server's own.
std::optional<QString> newestCreatedAt(const FeedPosts& posts, std::optional<QString> mark);

// The feed with the page's posts of unknown ids merged in: new pinned first, then the current
// pinned head, the new unpinned and the rest. Nothing when the page adds no post.
std::optional<FeedPosts> mergeIncremental(const FeedPosts& current, const FeedPosts& page);
// Every post of that id replaced by change(copy); nothing when no post has it.
std::optional<FeedPosts> withPostChanged(const FeedPosts& posts, const QString& id,
                                         const std::function<void(QJsonObject&)>& change);
// The like flag flipped and the count moved with it.
void toggleLikeOf(QJsonObject& post);
// A pinned post goes first; any other just before the first unpinned post (last when all
// are pinned).
FeedPosts withPrepended(const FeedPosts& posts, FeedPost post);
// The pinned post of that id unpinned and moved among the unpinned by created_at; nothing
// when it is missing or not pinned.
std::optional<FeedPosts> withUnpinned(const FeedPosts& posts, const QString& id);

} // namespace communityfeed

// One feed notifier per scope ("local", "global"), dropped when its last screen closes.
extern const NotifierFamily<CommunityFeedNotifier, QString> communityFeedProvider;
// The pinned showcase of a gym (key "" for none); kept five minutes after its last screen.
extern const FamilyProvider<QJsonObject, std::optional<QString>> pinnedShowcaseProvider;

// How much of context's bottom edge the shell covers (the client's floating bar on narrow
// windows); the shell installs it, 0 without one.
using CommunityBottomInset = std::function<int(const QWidget* context)>;
extern const Provider<CommunityBottomInset> communityBottomInsetProvider;
// Raised by the client's and the trainer's bottom bars on their community tab; the community
// screen opens the composer on each rise.
extern const StateProvider<int> pendingCreatePostProvider;
// Raised by the owner's checklist; the community screen starts its banner tour on each rise.
extern const StateProvider<int> pendingBannerTourProvider;
