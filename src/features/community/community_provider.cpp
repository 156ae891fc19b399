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
    explicit PageKeys(const QList<quint64>& keys)
        : m_keys(keys)
    {
        size_t width = 16;
        while (width < size_t(keys.size()) * 2)
            width *= 2;
        m_mask = width - 1;
        m_slots.assign(width, -1);
        m_next.assign(size_t(keys.size()), -1);
        // Equal keys chain from their slot, last page index first.
        for (qsizetype j = 0; j < keys.size(); ++j) {
            size_t s = slotOf(keys[j]);
            while (m_slots[s] >= 0 && m_keys[m_slots[s]] != keys[j])
                s = (s + 1) & m_mask;
            m_next[size_t(j)] = m_slots[s];
            m_slots[s] = j;
        }
    }

    // The last page index of that key, -1 when none; next() gives the one before.
    qsizetype find(quint64 key) const
    {
        for (size_t s = slotOf(key);; s = (s + 1) & m_mask) {
            const qsizetype j = m_slots[s];
            if (j < 0 || m_keys[j] == key)
                return j;
        }
    }
    qsizetype next(qsizetype j) const { return m_next[size_t(j)]; }

private:
    size_t slotOf(quint64 key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & m_mask; }

    const QList<quint64>& m_keys;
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

QCoro::Task<QJsonObject> loadShowcase(ProviderContainer& container, std::optional<QString> gymId)
{
    container.keepAliveFor(pinnedShowcaseProvider(gymId).name, kShowcaseHoldMs);
    const std::shared_ptr<ClientCommunityOps> service = container.read(clientCommunityOpsProvider);
    co_return co_await service->getPinnedShowcase(gymId);
}

} // namespace

void FeedPosts::reserve(qsizetype n)
{
    m_posts.reserve(n);
    m_keys.reserve(n);
}

void FeedPosts::append(FeedPost post)
{
    m_keys.append(communityfeed::keyOf(communityfeed::idOf(*post)));
    m_posts.append(std::move(post));
}

void FeedPosts::append(const FeedPosts& posts)
{
    m_posts.append(posts.m_posts);
    m_keys.append(posts.m_keys);
}

void FeedPosts::append(const FeedPosts& posts, qsizetype from, qsizetype n)
{
    const qsizetype to = n < 0 ? posts.size() : std::min(posts.size(), from + n);
    for (qsizetype i = from; i < to; ++i) {
        m_posts.append(posts.m_posts[i]);
        m_keys.append(posts.m_keys[i]);
    }
}

void FeedPosts::insert(qsizetype i, FeedPost post)
{
    m_keys.insert(i, communityfeed::keyOf(communityfeed::idOf(*post)));
    m_posts.insert(i, std::move(post));
}

void FeedPosts::removeAt(qsizetype i)
{
    m_posts.removeAt(i);
    m_keys.removeAt(i);
}

void FeedPosts::replace(qsizetype i, FeedPost post)
{
    const quint64 key = communityfeed::keyOf(communityfeed::idOf(*post));
    if (m_keys[i] != key)
        m_keys[i] = key;
    m_posts[i] = std::move(post);
}

FeedPosts FeedPosts::operator+(const FeedPosts& posts) const
{
    FeedPosts out = *this;
    out.append(posts);
    return out;
}

qsizetype FeedPosts::indexOfKey(quint64 key, qsizetype from) const
{
    const quint64* keys = m_keys.constData();
    for (qsizetype i = std::max<qsizetype>(from, 0); i < m_keys.size(); ++i)
        if (keys[i] == key)
            return i;
    return -1;
}

qsizetype FeedPosts::indexOf(const QString& id, qsizetype from) const
{
    const quint64 key = communityfeed::keyOf(id);
    for (qsizetype i = indexOfKey(key, from); i >= 0; i = indexOfKey(key, i + 1))
        if (communityfeed::idOf(*m_posts[i]) == id)
            return i;
    return -1;
}

namespace communityfeed {

QString textOf(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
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

// FNV-1a: ids are a few characters.
quint64 keyOf(const QString& id)
{
    quint64 h = 14695981039346656037ull;
    for (const QChar c : id) {
        h ^= c.unicode();
        h *= 1099511628211ull;
    }
    return h;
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

std::optional<FeedPosts> mergeIncremental(const FeedPosts& current, const FeedPosts& page)
{
    // The page's posts the feed already holds: the feed's keys are looked up in the page's,
    // and ids are read only where two keys meet.
    std::vector<bool> known(size_t(page.size()), false);
    qsizetype unknown = page.size();
    const PageKeys pageKeys(page.keys());
    const QList<quint64>& keys = current.keys();
    for (qsizetype i = 0; i < keys.size() && unknown > 0; ++i) {
        qsizetype j = pageKeys.find(keys[i]);
        if (j < 0)
            continue;
        const QString id = idOf(*current[i]);
        for (; j >= 0; j = pageKeys.next(j)) {
            if (!known[size_t(j)] && idOf(*page[j]) == id) {
                known[size_t(j)] = true;
                --unknown;
            }
        }
    }
    std::vector<qsizetype> newPinned;
    std::vector<qsizetype> newUnpinned;
    for (qsizetype j = 0; j < page.size(); ++j)
        if (!known[size_t(j)])
            (isPinned(*page[j]) ? newPinned : newUnpinned).push_back(j);
    if (newPinned.empty() && newUnpinned.empty())
        return std::nullopt;
    qsizetype split = firstUnpinned(current);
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
    QJsonObject copy = *posts[index];
    copy.insert(kPinned, false);
    const QString created = copy.value(kCreatedAt).toString();
    FeedPosts rest = posts;
    rest.removeAt(index);
    // Among the unpinned, the newer posts stay above it; the server's ISO texts sort as text.
    qsizetype at = rest.size();
    const qsizetype from = firstUnpinned(rest);
    if (from >= 0) {
        for (qsizetype i = from; i < rest.size(); ++i) {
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

const Provider<CommunityBottomInset> communityBottomInsetProvider{
    QStringLiteral("communityBottomInsetProvider"),
    [](ProviderContainer&) { return std::make_shared<CommunityBottomInset>([](const QWidget*) { return 0; }); }};
const StateProvider<int> pendingCreatePostProvider{QStringLiteral("pendingCreatePostProvider"),
                                                   [](ProviderContainer&) { return 0; }};
const StateProvider<int> pendingBannerTourProvider{QStringLiteral("pendingBannerTourProvider"),
                                                   [](ProviderContainer&) { return 0; }};
