// The community feed's list figures: an incremental page of 20 posts merged into a feed of
// 1,000, and a like's optimistic update on a feed of 1,000.
#include "features/community/community_provider.h"

#include <QJsonArray>
#include <QJsonObject>
#include <benchmark/benchmark.h>

namespace {

QJsonObject makePost(const QString& id, bool pinned, int minute)
{
    return QJsonObject{
        {"id", id},
        {"is_pinned", pinned},
        {"created_at", QStringLiteral("2024-05-01T%1:%2:00Z")
                           .arg(minute / 60 % 24, 2, 10, QLatin1Char('0'))
                           .arg(minute % 60, 2, 10, QLatin1Char('0'))},
        {"content", QStringLiteral("Allenamento di oggi: squat 5x5, panca 4x8, trazioni 3x10. "
                                   "Chi viene domani alle 18 in sala pesi?")},
        {"author", QJsonObject{{"id", "u" + id}, {"username", "atleta_" + id}}},
        {"image_url", "https://example.org/posts/" + id + ".jpg"},
        {"is_liked_by_me", false},
        {"like_count", 12},
        {"is_saved_by_me", false},
        {"comment_count", 3}};
}

// Five pinned posts, then the rest newest first.
FeedPosts makeFeed(int size)
{
    FeedPosts feed;
    for (int i = 0; i < size; ++i)
        feed.append(std::make_shared<const QJsonObject>(
            makePost(QStringLiteral("p%1").arg(i), i < 5, 100000 - i)));
    return feed;
}

void BM_MergeIncremental20Into1000(benchmark::State& state)
{
    const FeedPosts feed = makeFeed(1000);
    // Two new pinned, fifteen new and three already shown.
    FeedPosts page;
    for (int i = 0; i < 17; ++i)
        page.append(std::make_shared<const QJsonObject>(
            makePost(QStringLiteral("n%1").arg(i), i < 2, 200000 - i)));
    for (int i = 0; i < 3; ++i)
        page.append(feed[10 + i]);
    for (auto _ : state) {
        std::optional<FeedPosts> merged = communityfeed::mergeIncremental(feed, page);
        benchmark::DoNotOptimize(merged);
    }
}

void BM_LikeOptimisticUpdateOn1000(benchmark::State& state)
{
    const FeedPosts feed = makeFeed(1000);
    const QString id = QStringLiteral("p500");
    for (auto _ : state) {
        std::optional<FeedPosts> liked =
            communityfeed::withPostChanged(feed, id, communityfeed::toggleLikeOf);
        benchmark::DoNotOptimize(liked);
    }
}

} // namespace

BENCHMARK(BM_MergeIncremental20Into1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LikeOptimisticUpdateOn1000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
