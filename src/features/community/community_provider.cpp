#include "features/community/community_provider.h"

#include "core/models/json_read.h"
#include "core/utils/server_time.h"
#include "features/community/client_community_ops.h"
#include "features/community/community_feed_notifier.h"
#include "features/community/community_ops_provider.h"

#include <algorithm>
#include <unordered_set>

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

// FNV-1a: ids are a few characters, where Qt's seeded string hash costs most of a merge.
struct IdHash {
    size_t operator()(const QString& s) const noexcept
    {
        quint64 h = 14695981039346656037ull;
        for (const QChar c : s) {
            h ^= c.unicode();
            h *= 1099511628211ull;
        }
        return size_t(h);
    }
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
    std::unordered_set<QString, IdHash> known;
    known.reserve(current.size());
    for (const FeedPost& post : current)
        known.insert(idOf(*post));
    FeedPosts newPinned;
    FeedPosts newUnpinned;
    for (const FeedPost& post : page) {
        if (known.count(idOf(*post)) > 0)
            continue;
        (isPinned(*post) ? newPinned : newUnpinned).append(post);
    }
    if (newPinned.isEmpty() && newUnpinned.isEmpty())
        return std::nullopt;
    qsizetype split = firstUnpinned(current);
    if (split < 0)
        split = current.size();
    FeedPosts merged;
    merged.reserve(current.size() + newPinned.size() + newUnpinned.size());
    merged.append(newPinned);
    merged.append(current.mid(0, split));
    merged.append(newUnpinned);
    merged.append(current.mid(split));
    return merged;
}

std::optional<FeedPosts> withPostChanged(const FeedPosts& posts, const QString& id,
                                         const std::function<void(QJsonObject&)>& change)
{
    std::optional<FeedPosts> changed;
    for (qsizetype i = 0; i < posts.size(); ++i) {
        if (idOf(*posts[i]) != id)
            continue;
        if (!changed)
            changed = posts;
        QJsonObject copy = *posts[i];
        change(copy);
        (*changed)[i] = std::make_shared<const QJsonObject>(std::move(copy));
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
    qsizetype index = -1;
    for (qsizetype i = 0; i < posts.size() && index < 0; ++i)
        if (idOf(*posts[i]) == id)
            index = i;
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
