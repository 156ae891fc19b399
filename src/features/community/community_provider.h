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
using FeedPosts = QList<FeedPost>;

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
