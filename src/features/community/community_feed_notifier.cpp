/*
 * Keeps one scope's community feed in memory and has listeners told whenever it changes. At start
 * it shows the copy kept on disk, if there is one, then asks the server either for a full first
 * page or just for what is newer than the sync mark. Likes, saves and event participation change
 * the shown post first and are undone if the call fails. New rows announced over realtime are
 * counted, not inserted, until consumeNewPosts reloads. Since the object can be destroyed while a
 * call is waiting, the coroutines check a QPointer after each network await before they touch
 * members.
 */
#include "features/community/community_feed_notifier.h"

#include "core/net/user_error_text.h"
#include "core/platform/hosted_db.h"
#include "core/platform/realtime_client.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/state/offline_providers.h"
#include "core/state/supabase.h"
#include "core/store/offline_mutations.h"
#include "core/store/persistent_cache.h"
#include "core/utils/haptics.h"
#include "features/community/client_community_ops.h"
#include "features/community/community_ops_provider.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "features/session/providers/shared_state_providers.h"

#include <QCoroTimer>
#include <QDebug>

#include <algorithm>
#include <chrono>

namespace {

// Keys inside the server's post object. The toggles and incrementCommentCount rewrite them in the
// local copy, while max_participants is only read, as the limit for joining.
const QString kSaved = QStringLiteral("is_saved_by_me");
const QString kParticipating = QStringLiteral("is_participating");
const QString kParticipants = QStringLiteral("participant_count");
const QString kMaxParticipants = QStringLiteral("max_participants");
const QString kComments = QStringLiteral("comment_count");

// An empty cursor becomes nullopt, which loadMore takes as having no further page to ask for.
std::optional<QString> cursorOf(const QJsonValue& v)
{
    const QString text = communityfeed::textOf(v);
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// A key that is missing or holds no whole number counts as 0, so arithmetic on counts needs no
// separate check.
qint64 countOf(const QJsonObject& post, const QString& key)
{
    return post.value(key).toInteger(0);
}

// The failure's text, or nothing when the call succeeded.
template <typename T> QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<T> call)
{
    // Turns an exception into a value because C++ forbids co_await inside a catch handler:
    // toggleLike has to pause and retry after a failure, which it can do only once the handler is
    // left.
    try {
        co_await std::move(call);
    } catch (const std::exception& e) {
        co_return std::optional<QString>(QString::fromUtf8(e.what()));
    } catch (...) {
        co_return std::optional<QString>(QStringLiteral("errore sconosciuto"));
    }
    co_return std::optional<QString>();
}

} // namespace

using namespace communityfeed;

// QCoro tasks start running at once, so the disk copy is read inside this constructor and only the
// network part finishes later. A manual refresh calls loadFeed without force, so a feed that
// already has posts is refreshed incrementally.
CommunityFeedNotifier::CommunityFeedNotifier(ProviderContainer& container, QString scope)
    : m_container(container)
    , m_scope(std::move(scope))
{
    fireAndForget(hydrateAndLoad(), "[Feed]");
    QPointer<CommunityFeedNotifier> self = this;
    container.listen<int>(manualRefreshTickProvider, this, [self](const int&) {
        if (self && !self->isDisposed())
            fireAndForget(self->loadFeed(), "[Feed]");
    });
    subscribeToNewPosts();
}

void CommunityFeedNotifier::onDispose()
{
    if (m_channel)
        m_channel->unsubscribe();
    m_channel.clear();
}

// Every state change passes through here. The new state is stored before the signal goes out, so a
// slot that reads the state sees the new one. Callers copy m_state, alter the copy and hand it
// over; after an await the copy must be taken afresh, or changes made meanwhile would be lost.
void CommunityFeedNotifier::setState(CommunityFeedState state)
{
    m_state = std::move(state);
    Q_EMIT changed();
}

void CommunityFeedNotifier::setPosts(FeedPosts posts)
{
    CommunityFeedState next = m_state;
    next.posts = std::move(posts);
    setState(std::move(next));
}

// Gives nullopt when nobody is signed in, when the id is empty and when the session can't be read,
// so callers have one case to handle.
std::optional<QString> CommunityFeedNotifier::userId() const
{
    try {
        const auto auth = m_container.read(authProvider);
        if (auth && auth->state().user && !auth->state().user->id.isEmpty())
            return auth->state().user->id;
    } catch (const std::exception& e) {
        qDebug() << "[Feed] no session to read:" << e.what();
    }
    return std::nullopt;
}

// Built anew on each call, so the key follows the user signed in at that moment. Scope "following"
// and user "u1" give the prefix plus "following:u1"; with no user it ends in ":anon", which keeps
// one account's feed out of another's.
QString CommunityFeedNotifier::storageKey() const
{
    return QLatin1String(PersistentCache::kFeedKeyPrefix) + m_scope + QLatin1Char(':') +
           userId().value_or(QStringLiteral("anon"));
}

QCoro::Task<> CommunityFeedNotifier::hydrateAndLoad()
{
    hydrate();
    co_await loadFeed();
}

void CommunityFeedNotifier::hydrate()
{
    std::optional<QJsonValue> copy;
    try {
        if (const auto cache = m_container.read(persistentCacheProvider))
            copy = cache->read(storageKey());
    } catch (const std::exception& e) {
        qDebug() << "[Feed] disk copy unreadable:" << e.what();
        return;
    }
    // A load that already answered is newer than the disk copy.
    if (!m_state.posts.isEmpty() || !copy || !copy->isObject())
        return;
    const QJsonObject stored = copy->toObject();
    FeedPosts posts = toPosts(stored.value(QLatin1String("posts")).toArray());
    // With nothing usable on disk the state stays untouched, and loadFeed then makes a full load.
    if (posts.isEmpty())
        return;
    CommunityFeedState next;
    next.posts = std::move(posts);
    next.nextCursor = cursorOf(stored.value(QLatin1String("next_cursor")));
    next.hasMore = stored.value(QLatin1String("has_more")).toBool(false);
    // With loading off and posts present, the loadFeed that follows takes the incremental path and
    // asks only for posts since the stored mark, which is why the mark is restored along with the
    // posts.
    next.loading = false;
    const QString mark = stored.value(QLatin1String("sync_mark")).toString();
    m_syncMark = mark.isEmpty() ? std::nullopt : std::optional<QString>(mark);
    setState(std::move(next));
}

QCoro::Task<> CommunityFeedNotifier::loadFeed(bool forceReload)
{
    if (isDisposed())
        co_return;
    // Three things must hold for the short path: posts are shown, no full load is marked as
    // running, and the caller did not force a reload. Otherwise the first page is fetched again.
    if (!m_state.posts.isEmpty() && !m_state.loading && !forceReload) {
        co_await refreshIncremental();
        co_return;
    }
    // The posts stay in the state while loading, so the list does not go blank; only the flag and
    // the old error change.
    CommunityFeedState loading = m_state;
    loading.loading = true;
    loading.error.reset();
    setState(std::move(loading));

    QPointer<CommunityFeedNotifier> self = this;
    QJsonObject answer;
    std::optional<QString> failure;
    try {
        const std::shared_ptr<ClientCommunityOps> service = m_container.read(clientCommunityOpsProvider);
        answer = co_await service->getCommunityFeed(m_scope);
    } catch (const std::exception&) {
        // The message is made inside the handler because std::current_exception() is empty once
        // the handler has ended.
        failure = kindMessage(std::current_exception(), "[Feed]");
    }
    if (!self || isDisposed())
        co_return;
    if (failure) {
        // The posts shown stay; the error says why they were not renewed.
        CommunityFeedState failed = m_state;
        failed.loading = false;
        failed.error = failure;
        setState(std::move(failed));
        co_return;
    }
    // Starts from a fresh state instead of a copy: the first page replaces the whole list,
    // including pages added by loadMore, and the cursor restarts from that page.
    CommunityFeedState next;
    next.posts = toPosts(answer.value(QLatin1String("posts")).toArray());
    next.nextCursor = cursorOf(answer.value(QLatin1String("next_cursor")));
    next.hasMore = answer.value(QLatin1String("has_more")).toBool(false);
    next.loading = false;
    // Mended fault: the mark is the newest created_at the server gave, never the client's
    // clock at the request, so a post published between two loads is asked for next time.
    m_syncMark = newestCreatedAt(next.posts, std::nullopt);
    m_refreshFailed = false;
    setState(std::move(next));
    persist();
}

void CommunityFeedNotifier::reloadFailed()
{
    fireAndForget(loadFeed(), "[Feed]");
}

// Needs a sync mark, since that is the "since" value sent to the server; without one it returns
// without a request.
QCoro::Task<> CommunityFeedNotifier::refreshIncremental()
{
    if (isDisposed() || !m_syncMark)
        co_return;
    QPointer<CommunityFeedNotifier> self = this;
    const QString since = *m_syncMark;
    QJsonObject answer;
    try {
        const std::shared_ptr<ClientCommunityOps> service = m_container.read(clientCommunityOpsProvider);
        answer = co_await service->getCommunityFeed(m_scope, std::nullopt, since);
    } catch (const std::exception& e) {
        // Silent: the feed shown is still good, the next refresh (or the server's return)
        // asks again.
        qDebug() << "[Feed] incremental refresh failed:" << e.what();
        // The object may have been destroyed during the wait, and the handler runs before the
        // usual check below, so it needs its own.
        if (self)
            m_refreshFailed = true;
        co_return;
    }
    if (!self || isDisposed())
        co_return;
    m_refreshFailed = false;
    const FeedPosts page = toPosts(answer.value(QLatin1String("posts")).toArray());
    if (page.isEmpty())
        co_return;
    std::optional<FeedPosts> merged = mergeIncremental(m_state.posts, page);
    if (!merged)
        co_return;
    // The mark moves only after the page has been merged, starting from the old mark. An empty
    // page, a failed call or a merge without result leaves it where it was, and the next refresh
    // asks from the same point.
    m_syncMark = newestCreatedAt(page, m_syncMark);
    setPosts(std::move(*merged));
    persist();
}

QCoro::Task<> CommunityFeedNotifier::loadMore()
{
    // The loadingMore flag keeps a second call, say from further scrolling, from fetching the same
    // cursor twice and appending the same page again.
    if (isDisposed() || m_state.loadingMore || !m_state.hasMore || !m_state.nextCursor)
        co_return;
    const QString cursor = *m_state.nextCursor;
    CommunityFeedState busy = m_state;
    busy.loadingMore = true;
    setState(std::move(busy));

    QPointer<CommunityFeedNotifier> self = this;
    QJsonObject answer;
    bool failed = false;
    try {
        const std::shared_ptr<ClientCommunityOps> service = m_container.read(clientCommunityOpsProvider);
        answer = co_await service->getCommunityFeed(m_scope, cursor);
    } catch (const std::exception& e) {
        qDebug() << "[Feed] next page failed:" << e.what();
        failed = true;
    }
    if (!self || isDisposed())
        co_return;
    if (failed) {
        // Cursor and hasMore are left as they were, so the next call asks for the same page again.
        CommunityFeedState idle = m_state;
        idle.loadingMore = false;
        setState(std::move(idle));
        co_return;
    }
    CommunityFeedState next;
    // Appends to the list as it is now, not as it was before the wait, so a like or a new post
    // made meanwhile is kept.
    next.posts = m_state.posts + toPosts(answer.value(QLatin1String("posts")).toArray());
    next.nextCursor = cursorOf(answer.value(QLatin1String("next_cursor")));
    next.hasMore = answer.value(QLatin1String("has_more")).toBool(false);
    next.loading = false;
    setState(std::move(next));
}

// The force flag matters: with posts on screen a plain loadFeed would go the incremental way
// instead of fetching the first page again.
QCoro::Task<> CommunityFeedNotifier::consumeNewPosts()
{
    if (isDisposed())
        co_return;
    CommunityFeedState next = m_state;
    next.newPostCount = 0;
    setState(std::move(next));
    co_await loadFeed(true);
}

void CommunityFeedNotifier::persist()
{
    // An empty feed is not written, so the last good copy on disk survives.
    if (m_state.posts.isEmpty())
        return;
    QJsonObject copy{{QStringLiteral("posts"), toJson(m_state.posts, kStoredPosts)},
                     {QStringLiteral("next_cursor"), m_state.nextCursor
                                                         ? QJsonValue(*m_state.nextCursor)
                                                         : QJsonValue(QJsonValue::Null)},
                     {QStringLiteral("has_more"), m_state.hasMore},
                     {QStringLiteral("sync_mark"),
                      m_syncMark ? QJsonValue(*m_syncMark) : QJsonValue(QJsonValue::Null)}};
    try {
        if (const auto cache = m_container.read(persistentCacheProvider))
            fireAndForget(cache->write(storageKey(), QJsonValue(std::move(copy))), "[Feed]");
    } catch (const std::exception& e) {
        qDebug() << "[Feed] disk copy not written:" << e.what();
    }
}

void CommunityFeedNotifier::subscribeToNewPosts()
{
    try {
        HostedDbClient* db = supabaseOrNull(m_container);
        if (!db)
            return;
        RealtimeChannel* channel = db->channel(QStringLiteral("feed-posts:") + m_scope);
        QPointer<CommunityFeedNotifier> self = this;
        // The callback holds a QPointer because the channel can still deliver a row after this
        // object is gone.
        RealtimeChannel::Callback onInsert = [self](const QJsonObject& row) {
            if (self && !self->isDisposed())
                self->onInsertedRow(row);
        };
        // The insert handler is registered before subscribe(), because a Supabase channel
        // announces the changes it wants when it joins.
        channel->onPostgresChanges(RealtimeEvent::insert, QStringLiteral("public"),
                                   QStringLiteral("community_posts"), QString(), onInsert);
        channel->subscribe();
        m_channel = channel;
    } catch (const std::exception& e) {
        qDebug() << "[Feed] new posts not followed:" << e.what();
    }
}

void CommunityFeedNotifier::onInsertedRow(const QJsonObject& row)
{
    if (m_state.posts.indexOf(idOf(row)) >= 0)
        return;
    // Mended fault: the user's own post is already shown by prependPost; counting it would
    // offer it again as news.
    if (const std::optional<QString> me = userId()) {
        if (textOf(row.value(QLatin1String("user_id"))) == *me ||
            textOf(row.value(QLatin1String("author_id"))) == *me)
            return;
    }
    CommunityFeedState next = m_state;
    ++next.newPostCount;
    setState(std::move(next));
}

// The pointer leads into the current list and holds only until that list is replaced. Read what is
// needed from it before calling changePost.
const QJsonObject* CommunityFeedNotifier::findPost(const QString& postId) const
{
    const qsizetype i = m_state.posts.indexOf(postId);
    return i < 0 ? nullptr : m_state.posts[i].get();
}

// When withPostChanged gives nothing back, the state is not replaced and no signal goes out.
void CommunityFeedNotifier::changePost(const QString& postId,
                                       const std::function<void(QJsonObject&)>& change)
{
    if (std::optional<FeedPosts> changed = withPostChanged(m_state.posts, postId, change))
        setPosts(std::move(*changed));
}

// While a like for a post is on its way, further taps on it are ignored, so answers can't overtake
// each other. The entry in m_likesInFlight stays through the retry pause and is removed after any
// rollback.
QCoro::Task<> CommunityFeedNotifier::toggleLike(QString postId)
{
    if (isDisposed() || m_likesInFlight.contains(postId))
        co_return;
    const QJsonObject* post = findPost(postId);
    if (!post)
        co_return;
    Haptics::medium();
    m_likesInFlight.insert(postId);
    // Flag and count are copied before changePost replaces the post. The rollback writes these
    // exact values back instead of toggling a second time.
    const bool oldFlag = post->value(communityfeed::kLiked).toBool(false);
    const qint64 oldCount = countOf(*post, communityfeed::kLikeCount);
    changePost(postId, toggleLikeOf);

    QPointer<CommunityFeedNotifier> self = this;
    std::optional<QString> failure = co_await sendLike(!oldFlag, postId);
    // Rate limited: one more try after a short pause before the like is given up.
    if (self && !isDisposed() && failure && failure->contains(QLatin1String("429"))) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(kRateLimitRetryMs));
        if (!self || isDisposed())
            co_return;
        // The wanted end state is sent, not a flip, so a repeat after a first try that did get
        // through asks for the same thing again.
        failure = co_await sendLike(!oldFlag, postId);
    }
    if (!self || isDisposed())
        co_return;
    if (failure) {
        qDebug().noquote() << "[Feed] like rolled back:" << *failure;
        changePost(postId, [oldFlag, oldCount](QJsonObject& p) {
            p.insert(communityfeed::kLiked, oldFlag);
            p.insert(communityfeed::kLikeCount, oldCount);
        });
    }
    m_likesInFlight.remove(postId);
}

QCoro::Task<std::optional<QString>> CommunityFeedNotifier::sendLike(bool liked, QString postId)
{
    std::shared_ptr<OfflineMutations> offline;
    // A provider that can't be read is reported as text like a failed request, so toggleLike has a
    // single rollback path.
    try {
        offline = m_container.read(offlineMutationsProvider);
    } catch (const std::exception& e) {
        co_return std::optional<QString>(QString::fromUtf8(e.what()));
    }
    // Queued while offline counts as sent: the queue delivers it later.
    co_return co_await failureOf(offline->toggleLike(liked, postId));
}

// Same pattern as toggleLike, but without a retry and with no count to restore.
QCoro::Task<> CommunityFeedNotifier::toggleSave(QString postId)
{
    if (isDisposed() || m_savesInFlight.contains(postId))
        co_return;
    const QJsonObject* post = findPost(postId);
    if (!post)
        co_return;
    Haptics::light();
    m_savesInFlight.insert(postId);
    const bool oldFlag = post->value(kSaved).toBool(false);
    changePost(postId, [oldFlag](QJsonObject& p) { p.insert(kSaved, !oldFlag); });

    QPointer<CommunityFeedNotifier> self = this;
    std::optional<QString> failure;
    try {
        const std::shared_ptr<ClientCommunityOps> service = m_container.read(clientCommunityOpsProvider);
        failure = co_await failureOf(service->toggleSavePost(postId, !oldFlag));
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self || isDisposed())
        co_return;
    if (failure) {
        qDebug().noquote() << "[Feed] save rolled back:" << *failure;
        changePost(postId, [oldFlag](QJsonObject& p) { p.insert(kSaved, oldFlag); });
    }
    m_savesInFlight.remove(postId);
}

// Returns true only when the user has joined and the server accepted it. False covers leaving, a
// full event, an unknown post, a call already running and a failure alike.
QCoro::Task<bool> CommunityFeedNotifier::toggleParticipation(QString postId)
{
    if (isDisposed() || m_participationsInFlight.contains(postId))
        co_return false;
    const QJsonObject* post = findPost(postId);
    if (!post)
        co_return false;
    m_participationsInFlight.insert(postId);
    const bool oldFlag = post->value(kParticipating).toBool(false);
    const qint64 oldCount = countOf(*post, kParticipants);
    const QJsonValue limit = post->value(kMaxParticipants);
    const bool joining = !oldFlag;
    // A full event takes nobody more; leaving one is always allowed.
    if (joining && limit.isDouble() && oldCount >= limit.toInteger()) {
        m_participationsInFlight.remove(postId);
        co_return false;
    }
    changePost(postId, [joining, oldCount](QJsonObject& p) {
        p.insert(kParticipating, joining);
        // Leaving at a count of 0 stays at 0 instead of going to -1.
        p.insert(kParticipants, joining ? oldCount + 1 : std::max<qint64>(0, oldCount - 1));
    });

    QPointer<CommunityFeedNotifier> self = this;
    std::optional<QString> failure;
    try {
        const std::shared_ptr<ClientCommunityOps> service = m_container.read(clientCommunityOpsProvider);
        failure = co_await failureOf(service->toggleEventParticipation(postId, joining));
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self || isDisposed())
        co_return false;
    m_participationsInFlight.remove(postId);
    if (failure) {
        qDebug().noquote() << "[Feed] participation rolled back:" << *failure;
        changePost(postId, [oldFlag, oldCount](QJsonObject& p) {
            p.insert(kParticipating, oldFlag);
            p.insert(kParticipants, oldCount);
        });
        co_return false;
    }
    co_return joining;
}

void CommunityFeedNotifier::incrementCommentCount(const QString& postId, int delta)
{
    changePost(postId, [delta](QJsonObject& p) {
        // The sum is held between 0 and kMaxCommentCount: a count of 0 with delta -1 stays 0.
        const qint64 next = countOf(p, kComments) + delta;
        p.insert(kComments, std::clamp<qint64>(next, 0, kMaxCommentCount));
    });
}

// Changes only the list in memory; the disk copy picks the post up the next time persist runs.
void CommunityFeedNotifier::prependPost(const QJsonObject& post)
{
    setPosts(withPrepended(m_state.posts, std::make_shared<const QJsonObject>(post)));
}

void CommunityFeedNotifier::removePost(const QString& postId)
{
    qsizetype i = m_state.posts.indexOf(postId);
    if (i < 0)
        return;
    FeedPosts kept = m_state.posts;
    // Removes every entry with this id. After a removal the next entry moves into slot i, so the
    // search resumes at i: from a, b, b, c, removing b takes index 1 twice and leaves a, c.
    for (; i >= 0; i = kept.indexOf(postId, i))
        kept.removeAt(i);
    setPosts(std::move(kept));
}

// If withUnpinned has nothing to change, listeners are not notified.
void CommunityFeedNotifier::markPostUnpinned(const QString& postId)
{
    if (std::optional<FeedPosts> moved = withUnpinned(m_state.posts, postId))
        setPosts(std::move(*moved));
}
