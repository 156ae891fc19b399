// The community feed's list operations: an incremental page of 20 posts merged into a feed of
// 1,000, and a like's optimistic update on a feed of 1,000, each against the least the same
// result needs in the same run, rounds alternating: for the merge, the feed's ids gathered in a
// set and a new list of the 1,020 posts; for the like, the list copied and the post (its index
// known) replaced by a changed copy. Both again on a feed of 10,000 for their growth.
#include "bench_rows.h"

#include "features/community/community_provider.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <cstdio>
#include <functional>
#include <vector>

namespace feedbench {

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
            makePost(QStringLiteral("p%1").arg(i), i < 5, 1000000 - i)));
    return feed;
}

// Two new pinned, fifteen new and three already shown.
FeedPosts makePage(const FeedPosts& feed)
{
    FeedPosts page;
    for (int i = 0; i < 17; ++i)
        page.append(std::make_shared<const QJsonObject>(
            makePost(QStringLiteral("n%1").arg(i), i < 2, 2000000 - i)));
    for (int i = 0; i < 3; ++i)
        page.append(feed[10 + i]);
    return page;
}

// Microseconds of the thread's CPU time of a step, the mean of `batch` calls (wall time at
// load 20 moved the 10 N against N growth past its goal).
double sampleUs(const std::function<void()>& step, int batch)
{
    const double c0 = benchrows::threadCpuMs();
    for (int i = 0; i < batch; ++i)
        step();
    return (benchrows::threadCpuMs() - c0) * 1e3 / batch;
}

struct Pair {
    double measured = 0;
    double reference = 0;
};

// Rounds alternating between the step and its reference; the medians of both.
Pair alternate(const std::function<void()>& step, const std::function<void()>& reference, int batch)
{
    std::vector<double> a, b;
    for (int round = 0; round < 31; ++round) {
        if (round % 2) {
            a.push_back(sampleUs(step, batch));
            b.push_back(sampleUs(reference, batch));
        } else {
            b.push_back(sampleUs(reference, batch));
            a.push_back(sampleUs(step, batch));
        }
    }
    return {benchrows::median(a), benchrows::median(b)};
}

struct Figures {
    Pair merge;
    Pair like;
};

Figures measure(int size)
{
    const FeedPosts feed = makeFeed(size);
    const FeedPosts page = makePage(feed);
    // The references' feed: the same posts in a plain list.
    const QList<FeedPost> plain(feed.begin(), feed.end());
    const QString likedId = QStringLiteral("p%1").arg(size / 2);
    const int batch = size >= 10000 ? 5 : 50;
    size_t sink = 0;
    Figures f;
    f.merge = alternate(
        [&] {
            std::optional<FeedPosts> merged = communityfeed::mergeIncremental(feed, page);
            sink += merged ? size_t(merged->size()) : 0;
        },
        [&] {
            QSet<QString> known;
            known.reserve(feed.size());
            for (const FeedPost& post : plain)
                known.insert(post->value(QLatin1String("id")).toString());
            QList<FeedPost> merged;
            merged.reserve(feed.size() + page.size());
            for (const FeedPost& post : page)
                if (!known.contains(post->value(QLatin1String("id")).toString()))
                    merged.append(post);
            merged.append(plain);
            sink += size_t(merged.size());
        },
        batch);
    f.like = alternate(
        [&] {
            std::optional<FeedPosts> liked =
                communityfeed::withPostChanged(feed, likedId, communityfeed::toggleLikeOf);
            sink += liked ? size_t(liked->size()) : 0;
        },
        [&] {
            QList<FeedPost> liked = plain;
            QJsonObject copy = *liked[size / 2];
            communityfeed::toggleLikeOf(copy);
            liked[size / 2] = std::make_shared<const QJsonObject>(std::move(copy));
            sink += size_t(liked.size());
        },
        batch);
    if (sink == 0)
        std::fprintf(stderr, "nothing merged\n");
    return f;
}

} // namespace feedbench

int main()
{
    // The results are checked once: the merge puts the two new pinned first, drops the three
    // known posts and keeps every post of the feed; the like changes the post it names.
    {
        const FeedPosts feed = feedbench::makeFeed(1000);
        const std::optional<FeedPosts> merged = communityfeed::mergeIncremental(feed, feedbench::makePage(feed));
        if (!merged || merged->size() != 1017 ||
            merged->at(0)->value(QLatin1String("id")).toString() != QLatin1String("n0")) {
            std::fprintf(stderr, "the merge gave a wrong feed\n");
            return 1;
        }
        const std::optional<FeedPosts> liked =
            communityfeed::withPostChanged(feed, QStringLiteral("p500"), communityfeed::toggleLikeOf);
        if (!liked || !liked->at(500)->value(QLatin1String("is_liked_by_me")).toBool()) {
            std::fprintf(stderr, "the like changed nothing\n");
            return 1;
        }
    }
    const feedbench::Figures n = feedbench::measure(1000);
    const feedbench::Figures tenN = feedbench::measure(10000);
    benchrows::row("Feed page of 20 merged into 1,000 posts", "< 2 x",
                   benchrows::fmt("%.1f us", n.merge.measured) +
                       benchrows::fmt(" (ids in a set and a new list %.1f us)", n.merge.reference),
                   benchrows::fmt("%.2f x", n.merge.measured / n.merge.reference),
                   n.merge.measured < 2 * n.merge.reference);
    benchrows::row("Feed like, optimistic, 1,000 posts", "< 2 x",
                   benchrows::fmt("%.1f us", n.like.measured) +
                       benchrows::fmt(" (list copied, one post replaced %.1f us)", n.like.reference),
                   benchrows::fmt("%.2f x", n.like.measured / n.like.reference),
                   n.like.measured < 2 * n.like.reference);
    benchrows::growth("Growth: feed page merged", "1,000 -> 10,000 posts", n.merge.measured,
                      tenN.merge.measured, 11, "us");
    benchrows::growth("Growth: feed like", "1,000 -> 10,000 posts", n.like.measured,
                      tenN.like.measured, 11, "us");
    return 0;
}
