#include "features/community/community_feed_notifier.h"

#include "core/platform/hosted_db.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/state/offline_providers.h"
#include "core/state/supabase.h"
#include "core/store/persistent_cache.h"
#include "core/store/sync_queue.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "features/session/providers/shared_state_providers.h"
#include "support/standin_realtime.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using standin::RecordedRequest;
using standin::Reply;
using testutil::run;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

const QString kFeed = QStringLiteral("/api/community/feed");
// The key of a disk copy names the scope and then the user, with "anon" when nobody is signed in;
// for user u1 the same feed is kept under "community_feed:local:u1".
const QString kAnonLocal = QStringLiteral("community_feed:local:anon");

// Minute and second are padded to two digits, so at(5) is "2024-05-01T10:05:00Z". Both have to
// stay within 0 to 59, or the text is no valid time.
QString at(int minute, int second = 0)
{
    return QStringLiteral("2024-05-01T10:%1:%2Z")
        .arg(minute, 2, 10, QLatin1Char('0'))
        .arg(second, 2, 10, QLatin1Char('0'));
}

// "P1*@05 A@10 B": posts in order; "*" pins one, "@mm" gives its created_at minute.
QJsonArray posts(const QString& text)
{
    QJsonArray list;
    for (QString word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QJsonObject post;
        const qsizetype atSign = word.indexOf(QLatin1Char('@'));
        // The time is cut off first, because "*" is only looked for at the end of the word:
        // "P1*@05" becomes "P1*" with minute 5, then the pinned post "P1". Without "@" the post
        // has no created_at at all, which some cases need.
        if (atSign >= 0) {
            post.insert("created_at", at(word.mid(atSign + 1).toInt()));
            word.truncate(atSign);
        }
        if (word.endsWith(QLatin1Char('*'))) {
            post.insert("is_pinned", true);
            word.chop(1);
        }
        post.insert("id", word);
        list.append(post);
    }
    return list;
}

// A key whose argument is left out is missing from the page, while QJsonValue() writes an explicit
// null. The tests tell the two apart: a missing has_more counts as false, a null cursor stops
// further pages.
QJsonObject page(const QJsonArray& list, const QJsonValue& cursor = QJsonValue::Undefined,
                 const QJsonValue& hasMore = QJsonValue::Undefined)
{
    QJsonObject o{{"posts", list}};
    if (!cursor.isUndefined())
        o.insert("next_cursor", cursor);
    if (!hasMore.isUndefined())
        o.insert("has_more", hasMore);
    return o;
}

// Works on its own copy of the list and returns it. A field given as QJsonValue::Undefined is
// dropped when the object is built, so it leaves the post as it was; index has to be within the
// list.
QJsonArray withFields(QJsonArray list, int index, const QJsonObject& fields)
{
    QJsonObject o = list.at(index).toObject();
    for (auto it = fields.begin(); it != fields.end(); ++it)
        o.insert(it.key(), it.value());
    list[index] = o;
    return list;
}

// Writes posts back in the notation of posts(), without the times: "P1*@05 A@10" is read back as
// "P1* A".
QString ids(const FeedPosts& list)
{
    QStringList out;
    for (const FeedPost& p : list)
        out << communityfeed::idOf(*p) + (communityfeed::isPinned(*p) ? "*" : "");
    return out.join(QLatin1Char(' '));
}

QString idsOf(const QJsonValue& list)
{
    return ids(communityfeed::toPosts(list.toArray()));
}

// A request with "since" is an incremental refresh; one without it is a full load or a further
// page.
bool hasSince(const RecordedRequest& r)
{
    return QUrlQuery(r.query).hasQueryItem("since");
}

// The values of some fields of one post, as compact JSON ("[true,6]").
QString fieldsOf(const CommunityFeedNotifier& n, const QString& id, const QStringList& keys)
{
    for (const FeedPost& p : n.state().posts) {
        if (communityfeed::idOf(*p) != id)
            continue;
        QJsonArray values;
        for (const QString& k : keys)
            values.append(p->value(k));
        return QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact));
    }
    // This word can't equal a JSON array, so a post that vanished fails the comparison instead of
    // looking like one with empty fields.
    return "missing";
}

// Every distinct value of those fields the feed showed, in order.
void trail(CommunityFeedNotifier& n, QObject* context, const QString& id, const QStringList& keys,
           std::shared_ptr<QStringList> steps)
{
    // Values from before the call are not recorded, so it belongs after the load. Equal neighbours
    // are joined: a refused like leaves "[true,6]" and "[false,5]" however often the notifier
    // reports a change. The connection ends with context, and the list is shared because the slot
    // and the test both hold it.
    QObject::connect(&n, &Notifier::changed, context, [&n, id, keys, steps] {
        const QString now = fieldsOf(n, id, keys);
        if (steps->isEmpty() || steps->last() != now)
            steps->append(now);
    });
}

// One app with one feed screen, reused over the cases of a test. The screen is declared after the
// app and so destroyed before it, which ends its watch while the container still exists.
struct Feed {
    TestApp app;
    std::unique_ptr<QObject> screen = std::make_unique<QObject>();

    ProviderContainer& c() { return app.container(); }
    std::shared_ptr<PersistentCache> cache() { return c().read(persistentCacheProvider); }
    QList<RecordedRequest> feedGets() { return app.backend().requestsTo("GET", kFeed); }

    // The first page, and what a request with "since" gets.
    void serve(const QJsonObject& first, const QJsonObject& since = page({}))
    {
        // The answers are captured by value, since the handler is called long after serve() has
        // returned.
        app.backend().on("GET", kFeed, [first, since](const RecordedRequest& r) {
            return Reply::json(hasSince(r) ? since : first);
        });
    }
    // Watching is what creates the notifier and keeps it alive, so the reference is good only as
    // long as the context object. A second context lets a test open another scope beside the
    // first.
    CommunityFeedNotifier& open(QObject* context = nullptr, const QString& scope = "local")
    {
        const auto provider = communityFeedProvider(scope);
        c().watch<CommunityFeedNotifier>(provider, context ? context : screen.get(),
                                         [](CommunityFeedNotifier&) {});
        return *c().notifier(provider);
    }
    // A feed loaded with a first page of these posts.
    CommunityFeedNotifier& openOn(const QJsonObject& first)
    {
        serve(first);
        CommunityFeedNotifier& n = open();
        // A feed that finds a disk copy starts with loading false, so this wait stands for the
        // first page only when the cache holds nothing for the feed.
        EXPECT_TRUE(waitUntil([&n] { return !n.state().loading; }));
        return n;
    }
    CommunityFeedNotifier& openOn(const QString& list) { return openOn(page(posts(list))); }
    std::optional<QJsonObject> diskCopy(const QString& key = kAnonLocal)
    {
        // A missing entry and a value that isn't an object both come back as nothing.
        const auto v = cache()->read(key);
        return v && v->isObject() ? std::optional<QJsonObject>(v->toObject()) : std::nullopt;
    }
    // Ready for the next case: the notifier before goes with its screen, and its requests and
    // disk copy with it.
    void next()
    {
        // The order matters: the old screen goes first and takes its notifier along, so that no
        // live feed is left to write into the cache that is cleared next. The request list is
        // emptied last, so counts start at zero for the new case.
        screen = std::make_unique<QObject>();
        run(cache()->clearAll());
        app.backend().clearRequests();
    }
    void signIn(const QString& id)
    {
        const QString token = "tok-" + id;
        // The session is stored before the auth provider is read, so that the restore waited for
        // below has something to find.
        app.storeSession(token, TestApp::storedUser(id, "giulia", token));
        // Gives a signed-in app an answer should it ask for its unread count.
        app.backend().on("GET", "/api/notifications/unread-count",
                         Reply::json(QJsonObject{{"count", 0}}));
        const auto auth = c().read(authProvider);
        ASSERT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
        ASSERT_TRUE(auth->state().isAuthenticated());
    }
};

} // namespace

// Goes through the copies a feed may find on disk. A usable one is shown at once and then brought
// up to date from its mark; an unusable one is treated as no copy, and a full page is loaded.
TEST(CommunityFeedTest, HydratesFromTheDiskCopyThenAsksOnlySinceItsMark)
{
    struct Case {
        const char* name;
        QJsonValue copy;
        QString hydrated; // "" when the copy is not taken
        bool hasMore;
        std::optional<QString> cursor;
        QString firstGet; // "since=<mark>", "none" (until forced) or "page"
    };
    const QJsonObject withMark{{"posts", posts("P1* A B")},
                               {"next_cursor", "c9"},
                               {"has_more", true},
                               {"sync_mark", at(30)}};
    const QJsonObject noMark{{"posts", posts("A B")}, {"next_cursor", QJsonValue()}};
    // Only the first copy has a mark. The second has neither a mark nor posts with times, so there
    // is no moment to ask from and nothing is requested until a forced load. The last three yield
    // no posts, so their cursor and has_more columns are not compared.
    const std::vector<Case> cases{
        {"stored mark", withMark, "P1* A B", true, QString("c9"), "since=" + at(30)},
        {"no mark, has_more missing", noMark, "A B", false, std::nullopt, "none"},
        {"empty list", QJsonObject{{"posts", QJsonArray{}}}, "", true, std::nullopt, "page"},
        {"not a map", QJsonArray{posts("A")}, "", true, std::nullopt, "page"},
        {"no post objects", QJsonObject{{"posts", QJsonArray{1, "x"}}}, "", true, std::nullopt,
         "page"},
    };
    Feed f;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        f.next();
        // Written after next(), which clears the cache, and before open(), which reads it.
        run(f.cache()->write(kAnonLocal, k.copy));
        // The ids show which answer was used: S comes from a full page, N from a request with
        // "since".
        f.serve(page(posts("S")), page(posts("N@40")));
        CommunityFeedNotifier& n = f.open();
        // Right after creation: the disk copy shows before any answer.
        EXPECT_EQ(ids(n.state().posts), k.hydrated);
        // Loading is reported only while there is nothing to show.
        EXPECT_EQ(n.state().loading, k.hydrated.isEmpty());
        if (!k.hydrated.isEmpty()) {
            EXPECT_EQ(n.state().hasMore, k.hasMore);
            EXPECT_EQ(n.state().nextCursor, k.cursor);
        }
        if (k.firstGet == "none") {
            // The forced load sends no "since" and replaces the hydrated posts, so A and B are
            // gone.
            run(n.loadFeed(true));
            ASSERT_EQ(f.feedGets().size(), 1); // the forced one only
            EXPECT_FALSE(hasSince(f.feedGets()[0]));
            EXPECT_EQ(ids(n.state().posts), "S");
        } else if (k.firstGet == "page") {
            ASSERT_TRUE(waitUntil([&] { return !n.state().loading; }));
            ASSERT_EQ(f.feedGets().size(), 1);
            EXPECT_FALSE(hasSince(f.feedGets()[0]));
            EXPECT_EQ(ids(n.state().posts), "S");
        } else {
            // Waits for the fourth post and not for loading, which is already false after
            // hydration.
            ASSERT_TRUE(waitUntil([&] { return n.state().posts.size() == 4; }));
            ASSERT_EQ(f.feedGets().size(), 1);
            EXPECT_EQ("since=" + f.feedGets()[0].queryItem("since"), k.firstGet);
            EXPECT_EQ(ids(n.state().posts), "P1* N A B");
            // The request carried the stored mark of minute 30; the merged post N of minute 40
            // then moves it forward.
            EXPECT_EQ(n.syncMark(), at(40));
        }
    }
}

// Carries a copy over from one notifier and one cache object to the next, and shows that it is
// kept under the signed-in user's key.
TEST(CommunityFeedTest, ADiskCopyWrittenByOneSessionHydratesTheNext)
{
    Feed f;
    f.signIn("u1");
    f.openOn(page(posts("A@10 B@05"), "c2", true));
    // Brings pending writes into the file before the cache object that holds them is dropped.
    run(f.cache()->flush());
    f.screen.reset();
    EXPECT_FALSE(f.c().exists("communityFeedProvider(local)"));
    // A fresh cache object reads the SQLite file, not the memory of the one that wrote.
    f.c().invalidate(persistentCacheProvider);
    EXPECT_FALSE(f.diskCopy());
    ASSERT_TRUE(f.diskCopy("community_feed:local:u1"));

    f.serve(page(posts("X")), page(posts("N@12")));
    // Without this the first session's full load would still be request number 0 in the check on
    // "since" below.
    f.app.backend().clearRequests();
    f.screen = std::make_unique<QObject>();
    CommunityFeedNotifier& next = f.open();
    EXPECT_EQ(ids(next.state().posts), "A B");
    EXPECT_FALSE(next.state().loading);
    EXPECT_EQ(next.state().nextCursor, QString("c2"));
    ASSERT_TRUE(waitUntil([&] { return next.state().posts.size() == 3; }));
    // The mark is the newest created_at of the stored posts, minute 10 of A and not minute 5 of B.
    EXPECT_EQ(f.feedGets()[0].queryItem("since"), at(10));
    EXPECT_EQ(ids(next.state().posts), "N A B");
}

// Checks what a full load leaves on disk: at most the first forty posts, with the cursor, has_more
// and the mark, and no entry at all for an empty feed.
TEST(CommunityFeedTest, FullLoadsStoreTheFirstFortyPostsAndNothingForAnEmptyFeed)
{
    QJsonArray many;
    // Post p0 is the newest, at minute 59, and p54 the oldest, at minute 5, so the minutes stay
    // valid.
    for (int i = 0; i < 55; ++i)
        many.append(QJsonObject{{"id", QStringLiteral("p%1").arg(i)}, {"created_at", at(59 - i)}});
    struct Case {
        const char* name;
        QJsonObject first;
        int stored; // -1: no copy
        QJsonValue cursor;
        bool hasMore;
        QJsonValue mark;
    };
    // The mark is the newest time found and not the first post's: for "A@01 B@07 C" it is minute
    // 7, and C without a time is passed over. An empty answer stores nothing, even with a cursor
    // and has_more set.
    const std::vector<Case> cases{
        {"55 posts", page(many, "c2", true), 40, "c2", true, at(59)},
        {"a short feed", page(posts("A@01 B@07 C")), 3, QJsonValue(), false, at(7)},
        {"an empty feed", page({}, "c2", true), -1, {}, false, {}},
    };
    Feed f;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        f.next();
        f.openOn(k.first);
        const auto copy = f.diskCopy();
        ASSERT_EQ(copy.has_value(), k.stored >= 0);
        if (!copy)
            continue;
        const QJsonArray stored = copy->value("posts").toArray();
        ASSERT_EQ(stored.size(), k.stored);
        EXPECT_EQ(stored.first(), k.first.value("posts").toArray().first());
        // The cut is made at the end: with 40 stored, the last one is p39 of the 55.
        EXPECT_EQ(stored.last(), k.first.value("posts").toArray().at(k.stored - 1));
        EXPECT_EQ(copy->value("next_cursor"), k.cursor);
        EXPECT_EQ(copy->value("has_more").toBool(), k.hasMore);
        EXPECT_EQ(copy->value("sync_mark"), k.mark);
    }
}

// An incremental refresh adds only posts the feed doesn't have. New pinned ones go to the very
// top, new unpinned ones right below the pinned block, and the disk copy is written only if
// something was added.
TEST(CommunityFeedTest, AnIncrementalRefreshMergesOnlyUnknownPostsInPinnedOrder)
{
    struct Case {
        const char* name;
        QString current;
        QString answer;
        QString merged;
        bool writes;
    };
    // In the first case N1 is pinned and goes before P1, A is known and dropped, and N2 lands
    // between P1 and A: "N1* P1* N2 A B". The newest post of each starting list is at minute 1, so
    // one expected "since" serves all cases.
    const std::vector<Case> cases{
        {"new pinned and unpinned", "P1*@01 A@01 B@01", "N1*@02 A@01 N2@03", "N1* P1* N2 A B",
         true},
        {"only known ids", "A@01 B@01", "B@01 A@01", "A B", false},
        {"empty answer", "A@01", "", "A", false},
        {"all pinned", "P1*@01 P2*@01", "N1@02", "P1* P2* N1", true},
        {"pinned over no pinned", "A@01 B@01", "N1*@02", "N1* A B", true},
        {"order of the answer kept", "P1*@01 A@01", "N1@03 N2@02", "P1* N1 N2 A", true},
    };
    Feed f;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        f.next();
        f.serve(page(posts(k.current)), page(posts(k.answer)));
        CommunityFeedNotifier& n = f.open();
        ASSERT_TRUE(waitUntil([&] { return !n.state().loading; }));
        // Any write from here on shows as a copy again.
        run(f.cache()->clearAll());
        // This copy holds the same post objects, which lets the end of the loop tell a kept post
        // from an equal new one.
        const FeedPosts before = n.state().posts;
        // Without force a loaded feed asks only for what is newer than its mark.
        run(n.loadFeed());
        ASSERT_EQ(f.feedGets().size(), 2);
        EXPECT_EQ(f.feedGets()[1].queryItem("since"), at(1));
        EXPECT_EQ(ids(n.state().posts), k.merged);
        const auto copy = f.diskCopy();
        EXPECT_EQ(copy.has_value(), k.writes);
        if (copy) {
            EXPECT_EQ(idsOf(copy->value("posts")), k.merged);
        }
        // The posts that were there are the same objects.
        for (const FeedPost& old : before)
            EXPECT_TRUE(n.state().posts.contains(old));
    }
}

// The mark has to come from the newest time the server itself gave. A was created at 12:00+02:00,
// which is 10:00Z, so C at 10:30Z is the newer one although its text sorts lower.
TEST(CommunityFeedTest, APostPublishedBetweenTwoLoadsIsNotSkipped)
{
    // The server's clock is far behind the client's: only the server's own times find B.
    auto server = std::make_shared<QJsonArray>(
        QJsonArray{QJsonObject{{"id", "A"}, {"created_at", "2024-05-01T12:00:00+02:00"}},
                   QJsonObject{{"id", "C"}, {"created_at", "2024-05-01T10:30:00Z"}}});
    Feed f;
    // The handler shares the list with the test, so a post put in later shows up in the next
    // answer.
    f.app.backend().on("GET", kFeed, [server](const RecordedRequest& r) {
        const QDateTime since = QDateTime::fromString(r.queryItem("since"), Qt::ISODate);
        QJsonArray out;
        for (const QJsonValue& p : *server) {
            const QDateTime created =
                QDateTime::fromString(p["created_at"].toString(), Qt::ISODate);
            // Without "since" the parsed time is invalid, so that case is decided before the
            // comparison. The comparison is strict: a post created exactly at the mark isn't sent
            // again.
            if (!hasSince(r) || created > since)
                out.append(p);
        }
        return Reply::json(page(out));
    });
    CommunityFeedNotifier& n = f.open();
    ASSERT_TRUE(waitUntil([&] { return !n.state().loading; }));
    // Compared as times, 10:30Z is newer than 12:00+02:00; the server's text is kept.
    EXPECT_EQ(n.syncMark(), QString("2024-05-01T10:30:00Z"));

    server->prepend(QJsonObject{{"id", "B"}, {"created_at", "2024-05-01T10:40:00Z"}});
    // The refresh is set off by raising the shared tick, not by calling the notifier.
    f.c().set(manualRefreshTickProvider, f.c().get(manualRefreshTickProvider) + 1);
    ASSERT_TRUE(waitUntil([&] { return n.state().posts.size() == 3; }));
    EXPECT_EQ(f.feedGets()[1].queryItem("since"), QString("2024-05-01T10:30:00Z"));
    // B is put on top, while A stays before the newer C: the server's order is kept and the feed
    // is not sorted by time.
    EXPECT_EQ(ids(n.state().posts), "B A C");
    EXPECT_EQ(n.syncMark(), QString("2024-05-01T10:40:00Z"));
    EXPECT_EQ(f.diskCopy()->value("sync_mark"), QJsonValue("2024-05-01T10:40:00Z"));
}

// A further page is asked for only with both a cursor and has_more; its posts are added at the
// end.
TEST(CommunityFeedTest, LoadMoreFollowsTheCursorOnlyWhileThereIsMore)
{
    struct Case {
        const char* name;
        QJsonObject first;
        Reply next;
        bool asks;
        QString after;
        bool hasMore;
    };
    // Pages are joined as they come: "A" followed by "A B" gives "A A B", the repeated post
    // included. After a refused request posts and has_more stay as they were, so the same page can
    // be asked for again.
    const std::vector<Case> cases{
        {"more", page(posts("A"), "c2", true), Reply::json(page(posts("A B"), "c3", true)), true,
         "A A B", true},
        {"last page", page(posts("A"), "c2", true), Reply::json(page(posts("B"))), true, "A B",
         false},
        {"has_more missing", page(posts("A"), "c2"), Reply::json(page(posts("B"))), false, "A",
         false},
        {"no cursor", page(posts("A"), QJsonValue(), true), Reply::json(page(posts("B"))), false,
         "A", true},
        {"refused", page(posts("A"), "c2", true), Reply::json(QJsonObject{}, 500), true, "A", true},
    };
    Feed f;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        f.next();
        CommunityFeedNotifier& n = f.openOn(k.first);
        const Reply next = k.next;
        // Replaces the handler of the first page, so that the answer under test meets only the
        // request of loadMore().
        f.app.backend().on("GET", kFeed, [next](const RecordedRequest&) { return next; });
        run(n.loadMore());
        // The first page is one of these requests, so a second one means loadMore() asked.
        ASSERT_EQ(f.feedGets().size(), k.asks ? 2 : 1);
        if (k.asks) {
            EXPECT_EQ(f.feedGets()[1].queryItem("cursor"), "c2");
        }
        EXPECT_EQ(ids(n.state().posts), k.after);
        EXPECT_EQ(n.state().hasMore, k.hasMore);
        // The flag has to be cleared after a refusal and after a call that asked nothing, too.
        EXPECT_FALSE(n.state().loadingMore);
    }
}

// A failure with an empty feed and a failure over loaded posts both set a message and end loading,
// and the second keeps the posts.
TEST(CommunityFeedTest, AFailedLoadKeepsThePostsAndSaysWhy)
{
    Feed f;
    f.app.backend().on("GET", kFeed, Reply::json(QJsonObject{{"detail", "down"}}, 503));
    CommunityFeedNotifier& n = f.open();
    ASSERT_TRUE(waitUntil([&] { return !n.state().loading; }));
    ASSERT_TRUE(n.state().error);
    // The message follows from the kind of failure and not from the body: "down" isn't shown, and
    // the 500 below gives the same text as this 503.
    EXPECT_EQ(*n.state().error, QStringLiteral("Errore del server. Riprova più tardi."));
    EXPECT_TRUE(n.state().posts.isEmpty());

    f.serve(page(posts("A B")));
    run(n.loadFeed(true));
    // A successful load in between clears the old error, so the one checked below comes from the
    // last request.
    EXPECT_FALSE(n.state().error);
    f.app.backend().on("GET", kFeed, Reply::json(QJsonObject{}, 500));
    run(n.loadFeed(true));
    EXPECT_EQ(ids(n.state().posts), "A B");
    ASSERT_TRUE(n.state().error);
    EXPECT_EQ(*n.state().error, QStringLiteral("Errore del server. Riprova più tardi."));
    EXPECT_FALSE(n.state().loading);
}

// The like is shown before the answer arrives and taken back only on a final refusal. A 429 gets
// one more attempt, and a like made offline stays shown and waits in the sync queue.
TEST(CommunityFeedTest, ALikeShowsAtOnceAndIsUndoneWhenRefused)
{
    const QStringList keys{"is_liked_by_me", "like_count"};
    struct Case {
        const char* name;
        bool liked;
        std::vector<int> statuses; // one per attempt; 0: the backend cannot be reached
        QStringList shown;
        int requests;
        bool queued;
    };
    // The count starts at 5: a like shows 6, an unlike 4, and a refusal goes back to 5. "shown"
    // lists only the changes, so an accepted like has one entry.
    const std::vector<Case> cases{
        {"accepted", false, {200}, {"[true,6]"}, 1, false},
        {"unlike accepted", true, {200}, {"[false,4]"}, 1, false},
        {"refused", false, {500}, {"[true,6]", "[false,5]"}, 1, false},
        {"rate limited then accepted", false, {429, 200}, {"[true,6]"}, 2, false},
        {"rate limited twice", false, {429, 429}, {"[true,6]", "[false,5]"}, 2, false},
        {"offline: queued", false, {0}, {"[true,6]"}, 0, true},
    };
    Feed f;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        f.next();
        // A stands between two other posts, so the neighbours on both sides can be checked for
        // being left alone.
        CommunityFeedNotifier& n = f.openOn(
            page(withFields(posts("B A C"), 1, {{"is_liked_by_me", k.liked}, {"like_count", 5}})));
        auto calls = std::make_shared<int>(0);
        auto arrivals = std::make_shared<std::vector<qint64>>();
        QElapsedTimer clock;
        clock.start();
        const std::vector<int> statuses = k.statuses;
        f.app.backend().on(
            "POST", "/api/community/posts/:id/like", [=, &clock](const RecordedRequest&) {
                arrivals->push_back(clock.elapsed());
                // The n-th attempt takes the n-th status. at() throws beyond the end of the list,
                // so an attempt too many can't pass for a success.
                return Reply::json(QJsonObject{{"ok", true}}, statuses.at((*calls)++));
            });
        // Done after the first page has loaded. The offline case stands last in the table, as no
        // call in this loop lets connections in again.
        if (k.statuses.front() == 0)
            f.app.backend().refuseConnections();
        const FeedPosts before = n.state().posts;
        auto steps = std::make_shared<QStringList>();
        trail(n, f.screen.get(), "A", keys, steps);
        run(n.toggleLike("A"));
        EXPECT_EQ(*steps, k.shown);
        const auto likes = f.app.backend().requestsTo("POST", "/api/community/posts/A/like");
        ASSERT_EQ(likes.size(), k.requests);
        for (const auto& r : likes) {
            // The body names the wanted state and isn't a bare "toggle", so sending it twice asks
            // for the same thing.
            EXPECT_EQ(r.json(), QJsonValue(QJsonObject{{"liked", !k.liked}}));
        }
        if (k.requests == 2) { // waited before the retry
            EXPECT_GE(arrivals->at(1) - arrivals->at(0), 500);
        }
        EXPECT_EQ(f.c().read(syncQueueProvider)->storedCount(), k.queued ? 1 : 0);
        // Untouched posts are the same objects; the liked one is a new copy.
        EXPECT_EQ(n.state().posts[0], before[0]);
        EXPECT_EQ(n.state().posts[2], before[2]);
        EXPECT_NE(n.state().posts[1], before[1]);
        EXPECT_EQ(before[1]->value("like_count"), 5); // the old object was not changed
    }
}

// While a like is on its way, another tap on the same post sends nothing and changes nothing. Once
// the first has ended, the next tap works again.
TEST(CommunityFeedTest, ASecondTapWhileALikeIsInFlightIsIgnored)
{
    Feed f;
    CommunityFeedNotifier& n = f.openOn("A");
    // The delay keeps the first request open long enough for the second tap to come in between.
    f.app.backend().on("POST", "/api/community/posts/:id/like",
                       Reply::json(QJsonObject{}).withDelay(150));
    // A QCoro task starts when it is called and runs to its first wait, so the like is already
    // under way although nobody awaits it yet.
    QCoro::Task<> first = n.toggleLike("A");
    run(n.toggleLike("A")); // ignored: ends at once
    // The post came without like_count, so the count begins at zero and the one like gives 1; a
    // counted second tap would show here.
    EXPECT_EQ(fieldsOf(n, "A", {"is_liked_by_me", "like_count"}), "[true,1]");
    run(std::move(first));
    EXPECT_EQ(f.app.backend().requestsTo("POST", "/api/community/posts/A/like").size(), 1);
    EXPECT_EQ(fieldsOf(n, "A", {"is_liked_by_me", "like_count"}), "[true,1]");
    run(n.toggleLike("A")); // free again: unlikes
    EXPECT_EQ(fieldsOf(n, "A", {"is_liked_by_me", "like_count"}), "[false,0]");
}

// The saved flag changes at once and returns to its old value on a refusal. The direction is told
// by the method: POST saves, DELETE takes the save back.
TEST(CommunityFeedTest, SavingAPostShowsAtOnceAndIsUndoneWhenRefused)
{
    struct Case {
        const char* name;
        bool saved;
        int status;
        QString method;
        QStringList shown;
    };
    const std::vector<Case> cases{
        {"save", false, 200, "POST", {"[true]"}},
        {"unsave", true, 204, "DELETE", {"[false]"}},
        {"refused", false, 500, "POST", {"[true]", "[false]"}},
    };
    Feed f;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        f.next();
        CommunityFeedNotifier& n =
            f.openOn(page(withFields(posts("A B"), 0, {{"is_saved_by_me", k.saved}})));
        // One handler for whatever method arrives; which one was used is checked by the request
        // lookup below.
        f.app.backend().on("*", "/api/community/posts/:id/save",
                           Reply::json(QJsonObject{}, k.status));
        auto steps = std::make_shared<QStringList>();
        trail(n, f.screen.get(), "A", {"is_saved_by_me"}, steps);
        run(n.toggleSave("A"));
        EXPECT_EQ(*steps, k.shown);
        const auto requests = f.app.backend().requestsTo(k.method, "/api/community/posts/A/save");
        EXPECT_EQ(requests.size(), 1);
    }
}

// The limit is checked before anything is sent, and only for joining: leaving a full event has to
// stay possible. The result says whether the user takes part afterwards, so a successful leave
// answers false.
TEST(CommunityFeedTest, JoiningAFullEventIsRefusedWithoutARequest)
{
    const QStringList keys{"is_participating", "participant_count"};
    struct Case {
        const char* name;
        QJsonObject event;
        int status;
        bool result;
        QString shown;
        QJsonValue sent; // the participating flag sent; null: no request
    };
    // Participating, count and limit (0: none) of the event.
    const auto event = [](bool in, int count, int limit) {
        QJsonObject o{{"is_participating", in}, {"participant_count", count}};
        if (limit > 0)
            o.insert("max_participants", limit);
        return o;
    };
    // Joining moves the count from 3 to 4 and leaving from 10 to 9. A refused join goes back to 3
    // although its request went out, while a full event keeps 10 and sends nothing.
    const std::vector<Case> cases{
        {"join with room", event(false, 3, 10), 200, true, "[true,4]", true},
        {"join a full event", event(false, 10, 10), 200, false, "[false,10]", QJsonValue()},
        {"leave a full event", event(true, 10, 10), 200, false, "[false,9]", false},
        {"join without a limit", event(false, 0, 0), 200, true, "[true,1]", true},
        {"refused", event(false, 3, 10), 500, false, "[false,3]", true},
    };
    Feed f;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        f.next();
        CommunityFeedNotifier& n = f.openOn(page(withFields(posts("E"), 0, k.event)));
        f.app.backend().on("POST", "/api/community/posts/:id/participate",
                           Reply::json(QJsonObject{{"ok", true}}, k.status));
        EXPECT_EQ(run(n.toggleParticipation("E")), k.result);
        EXPECT_EQ(fieldsOf(n, "E", keys), k.shown);
        const auto sent = f.app.backend().requestsTo("POST", "/api/community/posts/E/participate");
        // A null in "sent" stands for no request; false is a real value here, the one sent when
        // leaving.
        ASSERT_EQ(sent.size(), k.sent.isNull() ? 0 : 1);
        if (!sent.isEmpty()) {
            EXPECT_EQ(sent[0].json().toObject().value("participating"), k.sent);
        }
    }

    // A second toggle while the first runs answers false and sends nothing.
    f.next();
    CommunityFeedNotifier& n = f.openOn("E");
    f.app.backend().on("POST", "/api/community/posts/:id/participate",
                       Reply::json(QJsonObject{}).withDelay(100));
    // Not awaited yet: with the delayed answer, the second call meets a participation that is
    // still running.
    QCoro::Task<bool> first = n.toggleParticipation("E");
    EXPECT_FALSE(run(n.toggleParticipation("E")));
    EXPECT_TRUE(run(std::move(first)));
    EXPECT_EQ(f.app.backend().requestsTo("POST", "/api/community/posts/E/participate").size(), 1);
}

// Changing a comment count is a local matter: it sends nothing and keeps the number between zero
// and 1 << 30.
TEST(CommunityFeedTest, CommentCountsMoveLocallyWithinTheirBounds)
{
    struct Case {
        const char* name;
        QJsonValue count;
        std::optional<int> delta;
        int shown;
    };
    // A missing count starts from zero and shows 1. Taking 5 from 2 stops at 0, and (1 << 30) - 1
    // plus 5 stops at 1 << 30 instead of going past it.
    const std::vector<Case> cases{
        {"missing count", QJsonValue::Undefined, std::nullopt, 1},
        {"one more", 5, std::nullopt, 6},
        {"removed", 7, -2, 5},
        {"never below zero", 2, -5, 0},
        {"capped", (1 << 30) - 1, 5, 1 << 30},
    };
    Feed f;
    CommunityFeedNotifier& n = f.openOn("A");
    // Taken after the first load, so the check at the end allows exactly one request per case, the
    // reload.
    const int requests = f.app.backend().count();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        f.serve(page(withFields(posts("A"), 0, {{"comment_count", k.count}})));
        // The forced load replaces the post and with it the count the case before had changed.
        run(n.loadFeed(true));
        // Without a delta the method's default argument is used, which adds one.
        if (k.delta)
            n.incrementCommentCount("A", *k.delta);
        else
            n.incrementCommentCount("A");
        EXPECT_EQ(fieldsOf(n, "A", {"comment_count"}), QStringLiteral("[%1]").arg(k.shown));
    }
    // Only the reloads of this test went out.
    EXPECT_EQ(f.app.backend().count(), requests + int(cases.size()));
}

// Edits made without the server: a new post goes to the top of its own group, and an unpinned one
// is sorted in among the unpinned posts by its time. None of them touches the disk copy.
TEST(CommunityFeedTest, LocalEditsPlacePostsByPinAndTime)
{
    struct Case {
        const char* name;
        QString current;
        std::function<void(CommunityFeedNotifier&)> edit;
        QString after;
    };
    // Both helpers return a function that carries its text by value, so the table can hold the
    // edits and run them later.
    const auto prepend = [](QString list) {
        return [list](CommunityFeedNotifier& n) { n.prependPost(posts(list).first().toObject()); };
    };
    const auto unpin = [](QString id) {
        return [id](CommunityFeedNotifier& n) { n.markPostUnpinned(id); };
    };
    // P1 of minute 5, once unpinned, goes between A of minute 10 and B of minute 0: "A P1 B".
    // Posts still pinned stay above it, and without a time it goes below A. Unpinning an unpinned
    // or unknown post changes nothing, and a removal takes out repeated ids as well.
    const std::vector<Case> cases{
        {"prepend pinned", "P1* A B", prepend("N*"), "N* P1* A B"},
        {"prepend below the pinned", "P1* A B", prepend("N"), "P1* N A B"},
        {"prepend after all pinned", "P1* P2*", prepend("N"), "P1* P2* N"},
        {"prepend without pinned", "A B", prepend("N"), "N A B"},
        {"unpin among older", "P1*@05 A@10 B@00", unpin("P1"), "A P1 B"},
        {"unpin newest", "P1*@20 A@10", unpin("P1"), "P1 A"},
        {"unpin oldest", "P1*@01 A@10 B@05", unpin("P1"), "A B P1"},
        {"unpin below other pinned", "P1*@05 P2*@30 A@10 B@00", unpin("P1"), "P2* A P1 B"},
        {"unpin without unpinned", "P1*@05 P2*@01", unpin("P1"), "P2* P1"},
        {"unpin without a time", "P1* A@10", unpin("P1"), "A P1"},
        {"unpin an unpinned post", "P1* A", unpin("A"), "P1* A"},
        {"unpin an unknown post", "P1* A", unpin("Z"), "P1* A"},
        {"remove every copy", "A B A", [](CommunityFeedNotifier& n) { n.removePost("A"); }, "B"},
    };
    Feed f;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        f.next();
        CommunityFeedNotifier& n = f.openOn(k.current);
        // Loading has written a copy; it is cleared so that a write made by the edit would show.
        run(f.cache()->clearAll());
        k.edit(n);
        EXPECT_EQ(ids(n.state().posts), k.after);
        EXPECT_FALSE(f.diskCopy()); // local edits are not written
    }
}

// A notifier that is disposed during its load must neither come back to life nor store the late
// answer.
TEST(CommunityFeedTest, DisposingWhileALoadRunsIsHarmless)
{
    Feed f;
    // The id tells which scope an answer belongs to, and the delay keeps the load open while the
    // screen is closed.
    f.app.backend().on("GET", kFeed, [](const RecordedRequest& r) {
        return Reply::json(page(posts(r.queryItem("scope") == "local" ? "L1" : "G1")))
            .withDelay(150);
    });
    // A QPointer turns null when its object is deleted, so the test may look at the notifier
    // afterwards whether it is already gone or only disposed.
    QPointer<CommunityFeedNotifier> local = &f.open();
    // Makes sure the request has reached the backend, so that the screen closes in the middle of
    // the load and not before it.
    ASSERT_TRUE(f.app.backend().waitForRequests(1));
    f.screen.reset();
    EXPECT_TRUE(local.isNull() || local->isDisposed());
    // Asked later with the same delay, the global feed answers after the local one did.
    QObject other;
    CommunityFeedNotifier& global = f.open(&other, "global");
    ASSERT_TRUE(waitUntil([&] { return !global.state().loading; }));
    EXPECT_EQ(ids(global.state().posts), "G1");
    EXPECT_TRUE(local.isNull() || local->isDisposed());
    // The local answer has come by now, yet nothing was stored for it; the global copy shows that
    // an answer to a live feed is stored.
    EXPECT_FALSE(f.diskCopy());
    EXPECT_TRUE(f.diskCopy("community_feed:global:anon"));
}

// Posts inserted by others raise a counter and leave the list alone, until the user asks for them.
// The rest of the test shows that a disposed notifier no longer counts.
TEST(CommunityFeedTest, CountsPostsInsertedByOthersUntilDisposed)
{
    // Declared before the Feed and so destroyed after it: the server outlives the client connected
    // to it.
    standin::StandinRealtime realtime;
    ASSERT_TRUE(realtime.start());
    Feed f;
    // The user id is a text here, while one of the rows below carries it as a number.
    f.signIn("7");
    // Heartbeats of a second: a slow local write in between must not drop the socket (and the
    // rows sent meanwhile).
    RealtimeClient::Options options = standin::StandinRealtime::fastOptions();
    options.heartbeatInterval = std::chrono::milliseconds(1000);
    standin::initRealtime(f.c(), realtime, options);
    CommunityFeedNotifier& n = f.openOn("A B");
    const QString topic = "realtime:feed-posts:local";
    // A row sent before the channel has joined would reach nobody, and the waits below would run
    // out.
    ASSERT_TRUE(waitUntil([&] { return !realtime.joinsOf(topic).isEmpty(); }));
    const QJsonArray bindings = realtime.joinsOf(topic).first().postgresChanges;
    ASSERT_EQ(bindings.size(), 1);
    EXPECT_EQ(bindings[0]["event"], "INSERT");
    EXPECT_EQ(bindings[0]["schema"], "public");
    EXPECT_EQ(bindings[0]["table"], "community_posts");
    // The server is given no filter, so the user's own posts arrive as well and have to be left
    // out by the notifier.
    EXPECT_TRUE(bindings[0]["filter"].toString().isEmpty());

    struct Row {
        const char* name;
        QJsonObject record;
        bool counted;
    };
    // Ids are compared by their text: the number 7 is the signed-in user "7", and the number 99
    // works as a post id. The author may stand in user_id or in author_id.
    const std::vector<Row> rows{
        {"another member's post", {{"id", "N1"}, {"user_id", "8"}}, true},
        {"a post already shown", {{"id", "A"}, {"user_id", "8"}}, false},
        {"own post, number user_id", {{"id", "N2"}, {"user_id", 7}}, false},
        {"own post, author_id", {{"id", "N3"}, {"author_id", "7"}}, false},
        {"a number id", {{"id", 99}, {"author_id", "8"}}, true},
    };
    int expected = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(realtime.emitInsert("community_posts", rows[i].record), 1);
        // A counted row after it: once that one shows, the row before it was handled.
        const QJsonObject marker{{"id", QStringLiteral("M%1").arg(i)}, {"user_id", "8"}};
        realtime.emitInsert("community_posts", marker);
        // Each turn adds its marker and, if counted, its row, so the total goes 2, 3, 4, 5, 7.
        expected += (rows[i].counted ? 1 : 0) + 1;
        ASSERT_TRUE(waitUntil([&] { return n.state().newPostCount >= expected; }));
        // The wait above ends at or beyond the expected number; this check catches a row that was
        // counted wrongly.
        EXPECT_EQ(n.state().newPostCount, expected);
    }

    f.serve(page(posts("M0 N1 A B")));
    // Taking in the new posts resets the counter and loads the full first page, so the list comes
    // from the server and not from the counted rows.
    run(n.consumeNewPosts());
    EXPECT_EQ(n.state().newPostCount, 0);
    EXPECT_FALSE(hasSince(f.feedGets().last()));
    EXPECT_EQ(ids(n.state().posts), "M0 N1 A B");

    // Disposed and not yet deleted: a row the server still sends must not count. The test's
    // own channel keeps the socket open and tells when the rows have arrived.
    auto seen = std::make_shared<QStringList>();
    RealtimeChannel* probe = supabase(f.c()).channel("probe");
    probe->onPostgresChanges(RealtimeEvent::insert, "public", "community_posts", QString(),
                             RealtimeChannel::Callback([seen](const QJsonObject& row) {
                                 seen->append(row["id"].toString());
                             }));
    probe->subscribe();
    ASSERT_TRUE(waitUntil([&] { return !realtime.joinsOf("realtime:probe").isEmpty(); }));
    realtime.setKeepChannelsOnLeave(true);
    QPointer<CommunityFeedNotifier> disposed = &n;
    f.screen.reset();
    ASSERT_TRUE(disposed && disposed->isDisposed());
    // Takes the notifier back from its pending deletion: without a parent and without the queued
    // delete event it stays alive, and the unique_ptr below becomes its owner.
    disposed->setParent(nullptr);
    QCoreApplication::removePostedEvents(disposed.data(), QEvent::DeferredDelete);
    std::unique_ptr<CommunityFeedNotifier> keep(disposed.data());
    ASSERT_TRUE(waitUntil([&] { return realtime.leaves().contains(topic); }));

    // Two receivers: the channel the feed has left and the probe.
    EXPECT_EQ(realtime.emitInsert("community_posts", {{"id", "L1"}, {"user_id", "8"}}), 2);
    ASSERT_TRUE(waitUntil([&] { return seen->contains("L1"); }));
    // L1 may reach the probe before the feed's channel has handled it. Once L2 has arrived as
    // well, L1 is done with on both.
    realtime.emitInsert("community_posts", {{"id", "L2"}, {"user_id", "8"}});
    ASSERT_TRUE(waitUntil([&] { return seen->contains("L2"); }));
    EXPECT_EQ(keep->state().newPostCount, 0);
    probe->unsubscribe();
}

// The showcase has one entry per gym, and one more for no gym, whose request leaves gym_id out.
// Its entry stays in the container after the last watcher has gone.
TEST(CommunityFeedTest, ThePinnedShowcaseIsReadPerGymAndHeldAfterItsScreenCloses)
{
    struct Case {
        const char* name;
        std::optional<QString> gym;
        QString entry;
        QString query;
    };
    const std::vector<Case> cases{
        {"a gym", QString("g1"), "pinnedShowcaseProvider(g1)", "gym_id=g1&limit=10"},
        {"no gym", std::nullopt, "pinnedShowcaseProvider()", "limit=10"},
    };
    Feed f;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        f.next();
        const QJsonObject showcase{{"posts", posts("P1* P2*")}};
        f.app.backend().on("GET", "/api/community/pinned", Reply::json(showcase));
        auto screen = std::make_unique<QObject>();
        std::optional<QJsonObject> shown;
        f.c().watch<QJsonObject>(pinnedShowcaseProvider(k.gym), screen.get(),
                                 [&shown](const AsyncValue<QJsonObject>& v) {
                                     // The callback may also be called while there is no value
                                     // yet, so only a real one is kept.
                                     if (v.hasValue())
                                         shown = *v.value;
                                 });
        ASSERT_TRUE(waitUntil([&] { return shown.has_value(); }));
        EXPECT_EQ(*shown, showcase);
        EXPECT_EQ(f.app.backend().requestsTo("GET", "/api/community/pinned")[0].query, k.query);
        screen.reset();
        EXPECT_TRUE(f.c().exists(k.entry)); // held although nobody watches it
    }
}

// Runs the feed's list functions on a list far longer than a page, with a plain list of texts as
// the model of what should come out. After each change the value it started from is checked too.
TEST(CommunityFeedTest, LongFeedsKeepOrderAndSharedPostsAcrossEveryChange)
{
    // 300 posts, three pinned first: the feed's storage holds them in several runs.
    QJsonArray list;
    QStringList model;
    // Six posts share a minute, so the times fall from minute 59 to minute 10 and stay valid.
    for (int i = 0; i < 300; ++i) {
        const bool pinned = i < 3;
        // Unpinned ids are numbers: they match by their digits.
        list.append(QJsonObject{{"id", pinned ? QJsonValue(QStringLiteral("P%1").arg(i)) : QJsonValue(i)},
                                {"is_pinned", pinned},
                                {"created_at", at(59 - i / 6)}});
        model << (pinned ? QStringLiteral("P%1*").arg(i) : QString::number(i));
    }
    const FeedPosts feed = communityfeed::toPosts(list);
    ASSERT_EQ(feed.size(), 300);
    const QString original = model.join(' ');
    EXPECT_EQ(ids(feed), original);

    // A new pinned, a known post given by a text id, a new unpinned.
    const std::optional<FeedPosts> merged = communityfeed::mergeIncremental(
        feed, communityfeed::toPosts(QJsonArray{QJsonObject{{"id", "N1"}, {"is_pinned", true}},
                                                QJsonObject{{"id", "150"}},
                                                QJsonObject{{"id", "N2"}}}));
    ASSERT_TRUE(merged);
    // N2 belongs right after the three pinned posts, hence index 3. N1 is put in front afterwards
    // and moves N2 to 4. The known 150 is matched although its id is a text here and a number in
    // the feed.
    model.insert(3, "N2");
    model.prepend("N1*");
    EXPECT_EQ(ids(*merged), model.join(' '));
    EXPECT_EQ(ids(feed), original); // the runs it shares were not changed in place

    // The post of id 200 sits in a later run; every other post stays the same object.
    const std::optional<FeedPosts> liked =
        communityfeed::withPostChanged(*merged, "200", communityfeed::toggleLikeOf);
    ASSERT_TRUE(liked);
    // Post 3 now stands at index 5, so post 200 is at 202.
    const qsizetype at200 = model.indexOf("200");
    ASSERT_EQ(liked->indexOf("200"), at200);
    EXPECT_TRUE(liked->at(at200)->value("is_liked_by_me").toBool());
    EXPECT_FALSE(merged->at(at200)->value("is_liked_by_me").toBool());
    for (qsizetype i = 0; i < liked->size(); ++i)
        if (i != at200) {
            EXPECT_EQ(liked->at(i), merged->at(i)) << i;
        }
    // An unknown id gives no value at all instead of an unchanged list.
    EXPECT_FALSE(communityfeed::withPostChanged(*merged, "999", communityfeed::toggleLikeOf));

    // A post put in the full first run, then a pinned post moved among the unpinned.
    const FeedPosts prepended = communityfeed::withPrepended(
        *liked, std::make_shared<const QJsonObject>(QJsonObject{{"id", "X"}}));
    QStringList withX = model;
    // Four posts are pinned by now, N1 and P0 to P2, so the first unpinned place is 4.
    withX.insert(4, "X");
    EXPECT_EQ(ids(prepended), withX.join(' '));
    EXPECT_EQ(ids(*liked), model.join(' '));
    const std::optional<FeedPosts> unpinned = communityfeed::withUnpinned(*liked, "P1");
    ASSERT_TRUE(unpinned);
    QStringList moved = model;
    moved.removeAt(2);
    moved.insert(3, "P1"); // before N2, which has no created_at
    EXPECT_EQ(ids(*unpinned), moved.join(' '));

    // Removals empty whole runs; the value they started from keeps every post.
    FeedPosts removed = *liked;
    for (int i = 0; i < 100; ++i)
        removed.removeAt(10);
    // The hundred removals at index 10 take out the posts 8 to 107. So 60 is no longer found, 250
    // moves from 252 to 152, and N2 at 4 is not affected.
    QStringList left = model;
    left.remove(10, 100);
    EXPECT_EQ(ids(removed), left.join(' '));
    EXPECT_EQ(ids(*liked), model.join(' '));
    EXPECT_EQ(removed.indexOf("60"), -1);
    EXPECT_EQ(removed.indexOf("250"), left.indexOf("250"));
    EXPECT_EQ(removed.indexOf("N2"), 4);
}

// Compares the shared list with a plain QList over 2000 random edits.
TEST(CommunityFeedTest, FeedPostsFollowAPlainListThroughEveryEditAndKeepTheValuesTheyShareWith)
{
    // Random edits (seeded) on a feed and on a plain list side by side; a copy taken before each
    // edit must keep its posts. The runs split, empty and are shared along the way.
    const auto post = [](int n) {
        return std::make_shared<const QJsonObject>(QJsonObject{{"id", QStringLiteral("q%1").arg(n)}});
    };
    // Checks size, iteration, access by index and lookup by id against the plain list. The first
    // mismatch is named in the message, so a failing step can be placed.
    const auto same = [](const FeedPosts& feed, const QList<FeedPost>& list) {
        if (feed.size() != list.size())
            return ::testing::AssertionFailure() << "size " << feed.size() << " != " << list.size();
        qsizetype i = 0;
        for (const FeedPost& p : feed) {
            if (p != list[i] || feed[i] != list[i])
                return ::testing::AssertionFailure() << "post " << i;
            // Every post is found by its id (the first of that id).
            const qsizetype first = feed.indexOf(communityfeed::idOf(*p));
            // At the first post of an id, only its own index passes both conditions; later ones
            // with that id have to give an index at or before them.
            if (first < 0 || first > i || communityfeed::idOf(*feed[first]) != communityfeed::idOf(*p))
                return ::testing::AssertionFailure() << "index of post " << i << ": " << first;
            ++i;
        }
        if (i != list.size())
            return ::testing::AssertionFailure() << "walked " << i;
        return ::testing::AssertionSuccess();
    };
    quint32 seed = 7;
    // The seed is fixed, so a failing step comes back on each run. Unsigned arithmetic wraps
    // around as intended, and the low bits, the weakest of such a generator, are shifted out. n
    // must be above zero.
    const auto next = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % quint32(n));
    };
    FeedPosts feed;
    QList<FeedPost> list;
    int made = 0;
    for (int step = 0; step < 2000; ++step) {
        const FeedPosts before = feed;
        const QList<FeedPost> listBefore = list;
        // An empty list allows only an insert: the other edits pick an index with next(size), and
        // a remainder by zero is not defined.
        const int op = list.isEmpty() ? 0 : next(6);
        if (op == 0 || op == 1) { // insert anywhere (also at the end, and into full runs)
            const int at = next(int(list.size()) + 1);
            FeedPost p = post(made++ % 400); // ids repeat: the first of an id is found
            feed.insert(at, p);
            list.insert(at, p);
        } else if (op == 2) {
            const int at = next(int(list.size()));
            feed.removeAt(at);
            list.removeAt(at);
        } else if (op == 3) {
            const int at = next(int(list.size()));
            FeedPost p = post(made++ % 400);
            feed.replace(at, p);
            list[at] = p;
        } else if (op == 4) { // a part of the feed, or all of it, appended (to itself too)
            const int from = next(int(list.size()));
            // In one of three cases -1 stands for everything from the start index on; otherwise up
            // to 149 posts are taken, perhaps none.
            const int n = next(3) == 0 ? -1 : next(150);
            // Taken before the feed is changed, because the list is extended with a part of
            // itself.
            const QList<FeedPost> part = list.mid(from, n);
            // Either the feed is appended to itself, or to it a temporary value that shares its
            // storage and is gone after the call.
            if (next(2) == 0)
                feed.append(feed, from, n);
            else
                feed.append(FeedPosts(before), from, n);
            list += part;
        } else { // the feed rebuilt from a few of its own slices
            FeedPosts rebuilt;
            QList<FeedPost> rebuiltList;
            // The slices may overlap, so a post can occur more than once, and the feed is left
            // empty when all three have length zero.
            for (int k = 0; k < 3; ++k) {
                const int from = next(int(list.size()));
                const int n = next(100);
                rebuilt.append(feed, from, n);
                rebuiltList += list.mid(from, n);
            }
            feed = rebuilt;
            list = rebuiltList;
        }
        if (list.size() > 600) { // kept to a few hundred posts: removals empty whole runs
            while (list.size() > 200) {
                feed.removeAt(0);
                list.removeAt(0);
            }
        }
        // The first check tests the edit itself, the second that the edit did not reach through
        // shared storage into the copy taken before it.
        ASSERT_TRUE(same(feed, list)) << "step " << step << " op " << op;
        ASSERT_TRUE(same(before, listBefore)) << "the copy, step " << step << " op " << op;
    }
    // With ids repeating after 400 posts, more than a thousand new ones guarantee that repeated
    // ids were really tried.
    EXPECT_GT(made, 1000);
    // Iterating a value a function returns, and an empty one.
    const auto copyOf = [](const FeedPosts& f) { return f; };
    qsizetype walked = 0;
    // The loop runs over a temporary; the range-based for keeps it alive until the last turn, so
    // the iterators stay valid.
    for (const FeedPost& p : copyOf(feed))
        walked += p ? 1 : 0;
    EXPECT_EQ(walked, feed.size());
    const FeedPosts none;
    EXPECT_TRUE(none.begin() == none.end());
    EXPECT_EQ(none.indexOf("q1"), -1);
    // A search that starts at the end of the list finds nothing and must not read past it.
    EXPECT_EQ(feed.indexOf("q1", feed.size()), -1);
}
