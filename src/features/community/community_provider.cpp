/*
 * Keeps the community feed as shared posts cut into runs, with the list operations that merge,
 * change and place posts in it. Copies of a list share their runs, and a change inside a run goes
 * through own(), which first copies a run that another value holds, so older states keep what they
 * had. Each edit has to keep three things in step: the posts, the id keys beside them and the
 * running ends that locate() searches. The feed functions that merge or move posts leave the given
 * list alone and return a new one. The providers at the end hand out the feed, the showcase and a
 * few values shared between screens.
 */
#include "features/community/community_provider.h"

#include "core/models/json_read.h"
#include "core/utils/server_time.h"
#include "features/community/client_community_ops.h"
#include "features/community/community_feed_notifier.h"
#include "features/community/community_ops_provider.h"

#include <algorithm>
#include <vector>

namespace {

const QString kPinned = QStringLiteral("is_pinned");
const QString kCreatedAt = QStringLiteral("created_at");

qsizetype firstUnpinned(const FeedPosts& posts, qsizetype from = 0)
{
    for (qsizetype i = from; i < posts.size(); ++i)
        if (!communityfeed::isPinned(*posts[i]))
            return i;
    return -1;
}

// The page's keys in an open-addressing table, so the feed's keys are each looked up once.
class PageKeys {
public:
    explicit PageKeys(const FeedPosts& page)
    {
        m_keys.reserve(size_t(page.size()));
        page.visitKeys([this](qsizetype, quint32 key) {
            // Keys arrive in page order, so a key's place in m_keys is also its post's index in
            // the page.
            m_keys.push_back(key);
            return true;
        });
        // Mostly empty, so a feed key that is not in the page misses at its first slot.
        size_t width = 256;
        // The width stays a power of two, which the mask needs, and at least 16 slots per key: 16
        // keys fit in 256, 20 keys need 512. The table is therefore never full, and find() relies
        // on a free slot to stop.
        while (width < m_keys.size() * 16)
            width *= 2;
        m_mask = width - 1;
        m_slots.assign(width, -1);
        m_next.assign(m_keys.size(), -1);
        // Equal keys chain from their slot, last page index first.
        for (size_t j = 0; j < m_keys.size(); ++j) {
            size_t s = slotOf(m_keys[j]);
            while (m_slots[s] >= 0 && m_keys[size_t(m_slots[s])] != m_keys[j])
                s = (s + 1) & m_mask;
            // The new index becomes the head and points to the old one. For a key at page indexes
            // 2 and 5 the slot holds 5, next(5) is 2 and next(2) is -1.
            m_next[j] = m_slots[s];
            m_slots[s] = qsizetype(j);
        }
    }

    // The last page index of that key, -1 when none; next() gives the one before.
    qsizetype find(quint32 key) const
    {
        // The loop has no bound of its own: it ends at the key or at a free slot, whose -1 is then
        // the answer.
        for (size_t s = slotOf(key);; s = (s + 1) & m_mask) {
            const qsizetype j = m_slots[s];
            if (j < 0 || m_keys[size_t(j)] == key)
                return j;
        }
    }
    qsizetype next(qsizetype j) const { return m_next[size_t(j)]; }

private:
    // Bits 32 and up of the product depend on every bit of the key, so keys that differ only in
    // their high bits still spread over the slots.
    size_t slotOf(quint32 key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & m_mask; }

    std::vector<quint32> m_keys;
    size_t m_mask = 0;
    std::vector<qsizetype> m_slots;
    std::vector<qsizetype> m_next;
};

// The showcase stays five minutes after its last screen, so going back and forth between the
// tabs does not ask for it again.
constexpr int kShowcaseHoldMs = 300000;

QString showcaseKey(const std::optional<QString>& gymId)
{
    return gymId.value_or(QString());
}

// gymId is taken by value so that it lives in the coroutine across the await; container is a
// reference and is used only before it.
QCoro::Task<QJsonObject> loadShowcase(ProviderContainer& container, std::optional<QString> gymId)
{
    container.keepAliveFor(pinnedShowcaseProvider(gymId).name, kShowcaseHoldMs);
    // The local pointer keeps the service alive until the reply is in.
    const std::shared_ptr<ClientCommunityOps> service = container.read(clientCommunityOpsProvider);
    co_return co_await service->getPinnedShowcase(gymId);
}

} // namespace

std::pair<size_t, qsizetype> FeedPosts::locate(qsizetype i) const
{
    // The first end greater than i marks the run. With ends 64 and 100, index 63 is place 63 of
    // run 0 and index 64 is place 0 of run 1. An index equal to size() gives a run past the last,
    // so callers rule it out first.
    const auto end = std::upper_bound(m_ends.begin(), m_ends.end(), i);
    const size_t r = size_t(end - m_ends.begin());
    return {r, r == 0 ? i : i - m_ends[r - 1]};
}

const FeedPost& FeedPosts::at(qsizetype i) const
{
    Q_ASSERT(i >= 0 && i < size());
    const auto [r, at] = locate(i);
    return m_runs[r]->posts.at(at);
}

quint32 FeedPosts::keyAt(qsizetype i) const
{
    Q_ASSERT(i >= 0 && i < size());
    const auto [r, at] = locate(i);
    return m_runs[r]->keys[size_t(at)];
}

bool FeedPosts::contains(const FeedPost& post) const
{
    // Posts are compared by pointer: an equal copy of a post, or another post with the same id,
    // does not count.
    for (const std::shared_ptr<Run>& run : m_runs)
        if (run->posts.contains(post))
            return true;
    return false;
}

FeedPosts::Run& FeedPosts::own(size_t r)
{
    // Copying a run copies its keys and post pointers, not the posts' JSON. Call this before
    // writing to a run, and write through the reference it returns, since the run at r may have
    // been replaced.
    if (m_runs[r].use_count() > 1)
        m_runs[r] = std::make_shared<Run>(*m_runs[r]);
    return *m_runs[r];
}

void FeedPosts::reindex(size_t r)
{
    // Ends before r are taken as right and kept. When the last run was just erased, r equals the
    // number of runs and the resize alone does the work.
    m_ends.resize(m_runs.size());
    qsizetype end = r == 0 ? 0 : m_ends[r - 1];
    for (; r < m_runs.size(); ++r) {
        end += m_runs[r]->posts.size();
        m_ends[r] = end;
    }
}

void FeedPosts::appendToRuns(const FeedPost& post, quint32 key)
{
    // The last run grows in place while no other value shares it.
    if (m_runs.empty() || m_runs.back().use_count() > 1 || m_runs.back()->posts.size() >= kRun) {
        m_runs.push_back(std::make_shared<Run>());
        m_runs.back()->posts.reserve(kRun);
        // The new run starts with an end equal to the old size, and the increment below then
        // counts the post in.
        m_ends.push_back(size());
    }
    Run& run = *m_runs.back();
    // The key goes in before the post, while posts.size() is still the index of the new place.
    run.keys[size_t(run.posts.size())] = key;
    run.posts.append(post);
    ++m_ends.back();
}

void FeedPosts::split(size_t r)
{
    Run& run = own(r);
    auto second = std::make_shared<Run>();
    // A full run of 64 becomes 32 and 32. The first half's old keys stay behind in its array, but
    // only the first posts.size() keys are ever read.
    const qsizetype half = run.posts.size() / 2;
    second->posts = run.posts.mid(half);
    std::copy(run.keys.begin() + half, run.keys.begin() + run.posts.size(), second->keys.begin());
    run.posts.resize(half);
    m_runs.insert(m_runs.begin() + std::ptrdiff_t(r) + 1, std::move(second));
    reindex(r);
}

void FeedPosts::append(FeedPost post)
{
    const quint32 key = communityfeed::keyOf(communityfeed::idOf(*post));
    appendToRuns(post, key);
}

void FeedPosts::append(const FeedPosts& posts, qsizetype from, qsizetype n)
{
    // The range is cut at the end of the list: from 8 with n 5 in a list of 10 takes two posts.
    const qsizetype to = n < 0 ? posts.size() : std::min(posts.size(), from + n);
    if (from >= to)
        return;
    // Appending a value to itself reads a copy: the runs below grow while they are read.
    if (&posts == this) {
        // The copy also raises the count of every run, so the first post added starts a new run
        // instead of growing one that is being read.
        const FeedPosts copy = posts;
        append(copy, from, n);
        return;
    }
    auto [r, at] = posts.locate(from);
    for (qsizetype i = from; i < to; ++r, at = 0) {
        const std::shared_ptr<Run>& run = posts.m_runs[r];
        const qsizetype count = std::min(run->posts.size() - at, to - i);
        // A whole run of some length is shared; short runs and parts of runs are copied, so
        // merges do not leave the feed in crumbs.
        if (at == 0 && count == run->posts.size() && count >= kRun / 2) {
            // From 32 posts up a whole run is shared by pointer. It then has another holder, so a
            // later single append starts a new run after it.
            m_runs.push_back(run);
            m_ends.push_back(size() + count);
        } else {
            for (qsizetype k = at; k < at + count; ++k)
                appendToRuns(run->posts[k], run->keys[size_t(k)]);
        }
        i += count;
    }
}

void FeedPosts::insert(qsizetype i, FeedPost post)
{
    // This also covers the empty list, where locate() would have no run to give.
    if (i >= size()) {
        append(std::move(post));
        return;
    }
    const quint32 key = communityfeed::keyOf(communityfeed::idOf(*post));
    // A full run splits in two halves first.
    if (m_runs[locate(i).first]->posts.size() >= kRun)
        split(locate(i).first);
    // The split may have moved the place, so it is looked up again: index 40 of a full first run
    // is now place 8 of the second.
    const auto [r, at] = locate(i);
    Run& run = own(r);
    // The keys shift right over themselves, so they are copied from the back. This comes before
    // the post is inserted because it uses the old length, and the split above made sure there is
    // room for one more key.
    std::copy_backward(run.keys.begin() + at, run.keys.begin() + run.posts.size(),
                       run.keys.begin() + run.posts.size() + 1);
    run.keys[size_t(at)] = key;
    run.posts.insert(at, std::move(post));
    reindex(r);
}

void FeedPosts::removeAt(qsizetype i)
{
    Q_ASSERT(i >= 0 && i < size());
    const auto [r, at] = locate(i);
    // A run's last post takes the whole run with it: iterators step from run to run without
    // checking for an empty one.
    if (m_runs[r]->posts.size() == 1) {
        m_runs.erase(m_runs.begin() + std::ptrdiff_t(r));
    } else {
        Run& run = own(r);
        // The keys close the gap before the post goes, while posts.size() still gives the old
        // length.
        std::copy(run.keys.begin() + at + 1, run.keys.begin() + run.posts.size(), run.keys.begin() + at);
        run.posts.removeAt(at);
    }
    reindex(r);
}

void FeedPosts::replace(qsizetype i, FeedPost post)
{
    Q_ASSERT(i >= 0 && i < size());
    // The new post may have another id, so its key is computed again. No run changes its length,
    // so the ends stay valid.
    const quint32 key = communityfeed::keyOf(communityfeed::idOf(*post));
    const auto [r, at] = locate(i);
    Run& run = own(r);
    run.posts[at] = std::move(post);
    run.keys[size_t(at)] = key;
}

FeedPosts FeedPosts::operator+(const FeedPosts& posts) const
{
    FeedPosts out = *this;
    out.append(posts);
    return out;
}

qsizetype FeedPosts::indexOf(const QString& id, qsizetype from) const
{
    from = std::max<qsizetype>(from, 0);
    if (from >= size())
        return -1;
    const quint32 key = communityfeed::keyOf(id);
    auto [r, at] = locate(from);
    for (; r < m_runs.size(); ++r, at = 0) {
        if (r + 2 < m_runs.size())
            prefetchRun(*m_runs[r + 2]);
        const Run& run = *m_runs[r];
        const qsizetype start = r == 0 ? 0 : m_ends[r - 1];
        // Two different ids can share a 32-bit key, so a match of keys is confirmed on the ids.
        // The JSON is read only then.
        for (qsizetype k = at; k < run.posts.size(); ++k)
            if (run.keys[size_t(k)] == key && communityfeed::idOf(*run.posts[k]) == id)
                return start + k;
    }
    return -1;
}

namespace communityfeed {

QString textOf(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        // A whole number is written by its digits, so the id 42 and the id "42" name the same
        // post.
        if (const std::optional<qint64> n = jsonread::wholeNumber(v))
            return QString::number(*n);
        return QString::number(v.toDouble());
    }
    return {};
}

QString idOf(const QJsonObject& post)
{
    return textOf(post.value(QLatin1String("id")));
}

// FNV-1a: ids are a few characters. Folded to 32 bits, the high bits mixed in.
quint32 keyOf(const QString& id)
{
    quint64 h = 14695981039346656037ull;
    for (const QChar c : id) {
        h ^= c.unicode();
        h *= 1099511628211ull;
    }
    return quint32(h ^ (h >> 32));
}

bool isPinned(const QJsonObject& post)
{
    return post.value(QLatin1String("is_pinned")).toBool(false);
}

FeedPosts toPosts(const QJsonArray& list)
{
    FeedPosts posts;
    posts.reserve(list.size());
    for (const QJsonValue& v : list)
        if (v.isObject())
            posts.append(std::make_shared<const QJsonObject>(v.toObject()));
    return posts;
}

QJsonArray toJson(const FeedPosts& posts, int limit)
{
    QJsonArray list;
    const qsizetype n = limit < 0 ? posts.size() : std::min<qsizetype>(limit, posts.size());
    for (qsizetype i = 0; i < n; ++i)
        list.append(*posts[i]);
    return list;
}

std::optional<QString> newestCreatedAt(const FeedPosts& posts, std::optional<QString> mark)
{
    // A mark that cannot be read as a time gives way to the first readable created_at; with none,
    // it is returned as it was. On equal times the earlier text is kept.
    std::optional<QDateTime> newest = mark ? parseServerTime(*mark) : std::nullopt;
    for (const FeedPost& post : posts) {
        const QString text = post->value(kCreatedAt).toString();
        const std::optional<QDateTime> at = parseServerTime(text);
        if (at && (!newest || *at > *newest)) {
            newest = at;
            mark = text;
        }
    }
    return mark;
}

// Posts are added, never updated: where both lists hold an id, the feed keeps its own copy even if
// the page's differs. For a feed of pinned P and unpinned A, B and a page of unpinned N, pinned Q
// and A, the result is Q, P, N, A, B.
std::optional<FeedPosts> mergeIncremental(const FeedPosts& current, const FeedPosts& page)
{
    // The page's posts the feed already holds: the feed's keys are looked up in the page's,
    // and ids are read only where two keys meet.
    std::vector<bool> known(size_t(page.size()), false);
    qsizetype unknown = page.size();
    const PageKeys pageKeys(page);
    current.visitKeys([&](qsizetype i, quint32 key) {
        qsizetype j = pageKeys.find(key);
        if (j < 0)
            return true;
        const QString id = idOf(*current[i]);
        // The whole chain is walked because the page may hold the same id twice, or different ids
        // under one key.
        for (; j >= 0; j = pageKeys.next(j)) {
            if (!known[size_t(j)] && idOf(*page[j]) == id) {
                known[size_t(j)] = true;
                --unknown;
            }
        }
        // The walk over the feed stops as soon as every post of the page is known.
        return unknown > 0;
    });
    std::vector<qsizetype> newPinned;
    std::vector<qsizetype> newUnpinned;
    for (qsizetype j = 0; j < page.size(); ++j)
        if (!known[size_t(j)])
            (isPinned(*page[j]) ? newPinned : newUnpinned).push_back(j);
    if (newPinned.empty() && newUnpinned.empty())
        return std::nullopt;
    qsizetype split = firstUnpinned(current);
    // With nothing unpinned the whole feed is the pinned head, and the last append below adds
    // nothing.
    if (split < 0)
        split = current.size();
    FeedPosts merged;
    merged.reserve(current.size() + qsizetype(newPinned.size() + newUnpinned.size()));
    for (const qsizetype j : newPinned)
        merged.append(page, j, 1);
    merged.append(current, 0, split);
    for (const qsizetype j : newUnpinned)
        merged.append(page, j, 1);
    merged.append(current, split);
    return merged;
}

std::optional<FeedPosts> withPostChanged(const FeedPosts& posts, const QString& id,
                                         const std::function<void(QJsonObject&)>& change)
{
    std::optional<FeedPosts> changed;
    // The search runs over the original list, so a change that alters the id cannot disturb it.
    // The list is copied only at the first match.
    for (qsizetype i = posts.indexOf(id); i >= 0; i = posts.indexOf(id, i + 1)) {
        if (!changed)
            changed = posts;
        QJsonObject copy = *posts[i];
        change(copy);
        changed->replace(i, std::make_shared<const QJsonObject>(std::move(copy)));
    }
    return changed;
}

void toggleLikeOf(QJsonObject& post)
{
    const bool liked = post.value(communityfeed::kLiked).toBool(false);
    const qint64 count = post.value(communityfeed::kLikeCount).toInteger(0);
    post.insert(communityfeed::kLiked, !liked);
    // A missing count reads as 0. The count never drops below 0, so a liked post with count 0
    // stays at 0 when the like is taken back.
    post.insert(communityfeed::kLikeCount, liked ? std::max<qint64>(0, count - 1) : count + 1);
}

FeedPosts withPrepended(const FeedPosts& posts, FeedPost post)
{
    FeedPosts out = posts;
    if (isPinned(*post)) {
        out.prepend(std::move(post));
        return out;
    }
    const qsizetype at = firstUnpinned(out);
    // An empty list also gives -1, so its first post is appended.
    if (at < 0)
        out.append(std::move(post));
    else
        out.insert(at, std::move(post));
    return out;
}

std::optional<FeedPosts> withUnpinned(const FeedPosts& posts, const QString& id)
{
    const qsizetype index = posts.indexOf(id);
    if (index < 0 || !isPinned(*posts[index]))
        return std::nullopt;
    // The stored post is shared and const, so the flag is cleared on a copy.
    QJsonObject copy = *posts[index];
    copy.insert(kPinned, false);
    const QString created = copy.value(kCreatedAt).toString();
    FeedPosts rest = posts;
    // The post is taken out before the search, so it is not compared with itself and the index
    // found is already right for the insert.
    rest.removeAt(index);
    // Among the unpinned, the newer posts stay above it; the server's ISO texts sort as text.
    qsizetype at = rest.size();
    const qsizetype from = firstUnpinned(rest);
    if (from >= 0) {
        for (qsizetype i = from; i < rest.size(); ++i) {
            // The comparison is strict, so posts of the same time stay above. A post of 10:00
            // among unpinned ones of 12:00, 10:00 and 09:00 lands just before 09:00; with no older
            // post it goes last.
            if (rest[i]->value(kCreatedAt).toString() < created) {
                at = i;
                break;
            }
        }
    }
    rest.insert(at, std::make_shared<const QJsonObject>(std::move(copy)));
    return rest;
}

} // namespace communityfeed

const NotifierFamily<CommunityFeedNotifier, QString> communityFeedProvider{
    QStringLiteral("communityFeedProvider"),
    [](ProviderContainer& c, QString scope) {
        return new CommunityFeedNotifier(c, std::move(scope));
    },
    [](const QString& scope) { return scope; }, true};

const FamilyProvider<QJsonObject, std::optional<QString>> pinnedShowcaseProvider{
    QStringLiteral("pinnedShowcaseProvider"),
    [](ProviderContainer& c, std::optional<QString> gymId) {
        return loadShowcase(c, std::move(gymId));
    },
    showcaseKey, true};

// The default is a working function that answers 0, so it can be called without a test for an
// empty one.
const Provider<CommunityBottomInset> communityBottomInsetProvider{
    QStringLiteral("communityBottomInsetProvider"),
    [](ProviderContainer&) { return std::make_shared<CommunityBottomInset>([](const QWidget*) { return 0; }); }};
// Being a number and not a flag, it can rise again without being reset first.
const StateProvider<int> pendingCreatePostProvider{QStringLiteral("pendingCreatePostProvider"),
                                                   [](ProviderContainer&) { return 0; }};
const StateProvider<int> pendingBannerTourProvider{QStringLiteral("pendingBannerTourProvider"),
                                                   [](ProviderContainer&) { return 0; }};
