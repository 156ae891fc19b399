/*
 * Declares endpoints in the shared table and checks the three ways of asking about them: by exact
 * path, by keep flag, and by the local list that covers a path. A test declares first and queries
 * afterwards, since a later declaration changes what the same path answers.
 */
#include "core/net/endpoint.h"

#include <gtest/gtest.h>

// The table is one per process: each test declares paths of its own under "/t/<test>/".
namespace {

std::optional<Endpoint> found(const char* path)
{
    return endpoints::find(QString::fromLatin1(path));
}

// Filters the listing of the whole table down to one test's prefix and keeps the order it came in,
// which the order test compares.
QStringList keptUnder(Endpoint::Keep k, const QString& prefix)
{
    QStringList out;
    for (const QString& p : endpoints::pathsKept(k))
        if (p.startsWith(prefix))
            out << p;
    return out;
}

} // namespace

TEST(EndpointTable, FindsExactPathsOnlyAndALaterDeclarationReplaces)
{
    endpoints::declare({{.path = "/t/find/a", .keep = Endpoint::stored},
                        {.path = "/t/find/b", .keep = Endpoint::memory}});
    ASSERT_TRUE(found("/t/find/a"));
    EXPECT_TRUE(found("/t/find/a")->keeps(Endpoint::stored));
    EXPECT_FALSE(found("/t/find/a")->keeps(Endpoint::incremental));
    EXPECT_FALSE(found("/t/find/b")->keeps(Endpoint::stored));
    // Near misses: a trailing slash, a parent, no leading slash, a query string and the empty
    // path. None is normalised to a declared path.
    for (const char* other : {"/t/find/a/", "/t/find", "t/find/a", "/t/find/a?x=1", ""})
        EXPECT_FALSE(found(other)) << other;

    // The new flags replace the old ones and are not merged with them: stored is gone, incremental
    // is set.
    endpoints::declare({.path = "/t/find/a", .keep = Endpoint::incremental});
    EXPECT_FALSE(found("/t/find/a")->keeps(Endpoint::stored));
    EXPECT_TRUE(found("/t/find/a")->keeps(Endpoint::incremental));
    EXPECT_EQ(keptUnder(Endpoint::incremental, "/t/find/"), QStringList{"/t/find/a"});
}

TEST(EndpointTable, BackgroundPathsFollowTheirRefreshOrderOthersTheirDeclaration)
{
    // Declared as c, a, b, n with refresh orders 3, 1, 2 and none, so the two sortings differ.
    // Background gives a, b, c; stored gives c, b, n, without a, which lacks that flag.
    endpoints::declare({{.path = "/t/order/c", .keep = Endpoint::background | Endpoint::stored,
                         .refreshOrder = 3},
                        {.path = "/t/order/a", .keep = Endpoint::background, .refreshOrder = 1},
                        {.path = "/t/order/b", .keep = Endpoint::stored | Endpoint::background,
                         .refreshOrder = 2},
                        {.path = "/t/order/n", .keep = Endpoint::stored}});
    EXPECT_EQ(keptUnder(Endpoint::background, "/t/order/"),
              (QStringList{"/t/order/a", "/t/order/b", "/t/order/c"}));
    EXPECT_EQ(keptUnder(Endpoint::stored, "/t/order/"),
              (QStringList{"/t/order/c", "/t/order/b", "/t/order/n"}));
}

TEST(EndpointTable, LocalListsCoverTheirPagesOnlyWhenAsked)
{
    endpoints::declare({{.path = "/t/list/feed", .keep = Endpoint::pages, .localList = "posts",
                         .listField = "posts"},
                        {.path = "/t/list/inbox", .keep = Endpoint::stored, .localList = "inbox"},
                        {.path = "/t/list/plain", .keep = Endpoint::stored}});
    struct Case {
        const char* path;
        const char* list; // nullptr: none
    };
    // Only the feed has the pages flag, so "/feed/following" belongs to its list while
    // "/inbox/old" has none. "/feedback" shares the letters but not a whole path segment, so it
    // must not match.
    const Case cases[] = {
        {"/t/list/feed", "posts"},      {"/t/list/feed/following", "posts"},
        {"/t/list/feedback", nullptr},  {"/t/list/inbox", "inbox"},
        {"/t/list/inbox/old", nullptr}, {"/t/list/plain", nullptr},
        {"/t/list/none", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto e = endpoints::localListFor(QString::fromLatin1(c.path));
        if (!c.list) {
            EXPECT_FALSE(e);
            continue;
        }
        // Fatal on purpose: the next line dereferences e.
        ASSERT_TRUE(e);
        EXPECT_STREQ(e->localList, c.list);
    }
}
