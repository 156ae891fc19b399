#pragma once

#include "core/platform/provider_decl.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

class CommunityFeedNotifier;
class QWidget;

// A post as the feed holds it: shared, never changed in place, so an unchanged post stays the
// same object across states and a changed one is a new copy.
using FeedPost = std::shared_ptr<const QJsonObject>;

// The feed's posts in order, in runs of at most kRun shared between values, each run holding
// the key of each of its posts' ids beside them (read once, when the post joins): finding a post
// by id walks packed keys instead of every post's JSON, and a copy, a changed post or a page
// merged in copies the run pointers and the runs it touches, never every post nor every key.
class FeedPosts {
    // The keys sit inside the run, beside its reference count: a walk over the keys or a copy
    // of the run pointers reads one block per run.
    struct Run {
        QList<FeedPost> posts;
        std::array<quint32, 64> keys{}; // keyOf(idOf(post)) of each post, posts.size() of them
    };
    using Runs = std::vector<std::shared_ptr<Run>>;

public:
    static constexpr qsizetype kRun = 64;
    static_assert(kRun == std::tuple_size_v<decltype(Run::keys)>);

    // Valid while the value it came from lives unchanged, as a std::vector's.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = FeedPost;
        using difference_type = std::ptrdiff_t;
        using pointer = const FeedPost*;
        using reference = const FeedPost&;

        const_iterator() = default;
        reference operator*() const { return (*m_run)->posts[m_at]; }
        pointer operator->() const { return &**this; }
        const_iterator& operator++()
        {
            if (++m_at == (*m_run)->posts.size()) {
                ++m_run;
                m_at = 0;
            }
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& o) const { return m_run == o.m_run && m_at == o.m_at; }

    private:
        friend class FeedPosts;
        explicit const_iterator(const std::shared_ptr<Run>* run)
            : m_run(run)
        {
        }
        const std::shared_ptr<Run>* m_run = nullptr;
        qsizetype m_at = 0;
    };

    FeedPosts() = default;

    qsizetype size() const { return m_ends.empty() ? 0 : m_ends.back(); }
    bool isEmpty() const { return m_ends.empty(); }
    const FeedPost& operator[](qsizetype i) const { return at(i); }
    const FeedPost& at(qsizetype i) const;
    const FeedPost& first() const { return m_runs.front()->posts.first(); }
    const_iterator begin() const { return const_iterator(m_runs.data()); }
    const_iterator end() const { return const_iterator(m_runs.data() + m_runs.size()); }
    bool contains(const FeedPost& post) const;
    quint32 keyAt(qsizetype i) const;
    // visit(index, key) for each post in order, until it returns false.
    template <typename Visit> void visitKeys(Visit&& visit) const
    {
        qsizetype i = 0;
        for (size_t r = 0; r < m_runs.size(); ++r) {
            // The next runs are read from memory while this one is walked.
            if (r + 2 < m_runs.size())
                prefetchRun(*m_runs[r + 2]);
            const Run& run = *m_runs[r];
            const qsizetype n = run.posts.size();
            for (qsizetype k = 0; k < n; ++k, ++i)
                if (!visit(i, run.keys[size_t(k)]))
                    return;
        }
    }

    void reserve(qsizetype n) { m_runs.reserve(size_t(n / kRun + 1)); m_ends.reserve(size_t(n / kRun + 1)); }
    void append(FeedPost post);
    void append(const FeedPosts& posts) { append(posts, 0); }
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
    // The run holding index i and i's place in it.
    std::pair<size_t, qsizetype> locate(qsizetype i) const;
    // post, of that key, at the end of the runs.
    void appendToRuns(const FeedPost& post, quint32 key);
    // Splits the full run at r in two halves.
    void split(size_t r);
    static void prefetchRun(const Run& run)
    {
        const char* at = reinterpret_cast<const char*>(&run);
        for (size_t line = 0; line < sizeof(Run); line += 64)
            __builtin_prefetch(at + line);
    }
    // The run at r as a run of this value's own, copied when another value shares it.
    Run& own(size_t r);
    // The ends from run r on, after a run changed its length.
    void reindex(size_t r);

    Runs m_runs; // never an empty run
    std::vector<qsizetype> m_ends; // the index past each run's last post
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
// A 32-bit hash of an id: equal ids give equal keys (the ids are compared when keys meet).
quint32 keyOf(const QString& id);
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

// How much of context's bottom edge the shell covers (the floating bars of the client, the owner
// and the trainer on narrow windows); each shell adds its own in front of the others, 0 without
// one.
using CommunityBottomInset = std::function<int(const QWidget* context)>;
extern const Provider<CommunityBottomInset> communityBottomInsetProvider;
// Raised by the client's and the trainer's bottom bars on their community tab; the community
// screen opens the composer on each rise.
extern const StateProvider<int> pendingCreatePostProvider;
// Raised by the owner's checklist; the community screen starts its banner tour on each rise.
extern const StateProvider<int> pendingBannerTourProvider;
