/*
 * Checks which images are fetched ahead when one post of a list is shown. Each case starts its own
 * backend, which answers paths such as /a1 with the same small PNG, builds the posts as JSON and
 * waits until the loader has nothing in flight. The backend's request log is then compared with
 * the expected paths.
 */
#include "kit/image_precache.h"

#include "kit/net_image_loader.h"
#include "support/standin_backend.h"
#include "support/wait.h"

#include <QBuffer>
#include <QImage>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray png()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    // QBuffer writes straight into bytes, so the array is complete once save returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST(ImagePrecache, WarmsTheThreePostsAfterTheShownOne)
{
    struct Case {
        const char* label;
        int index;
        int posts;
        QStringList fetched;
    };
    // Index 3 of 6 leaves posts 4 and 5; only odd posts carry an image, hence /a4, /a5 and /i5.
    const std::vector<Case> cases{
        {"from the first", 0, 6, {"/a1", "/i1", "/a2", "/c2", "/a3", "/i3"}},
        {"near the end", 3, 6, {"/a4", "/a5", "/i5"}},
        {"at the last", 5, 6, {}},
        {"a list of two", 0, 2, {"/a1", "/i1"}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        standin::StandInBackend backend;
        ASSERT_TRUE(backend.start());
        backend.on("GET", "/:name", standin::Reply::bytes(png(), QStringLiteral("image/png")));
        // A new directory per case, so nothing an earlier loader left on disk can stand in for a
        // request.
        QTemporaryDir dir;
        ImageLoader loader(dir.path());
        const QString base = backend.baseUrl();
        QJsonArray posts;
        for (int i = 0; i < tc.posts; ++i) {
            QJsonObject post{{"id", QString::number(i)},
                             {"author_profile_picture", base + QStringLiteral("/a%1").arg(i)}};
            if (i % 2 == 1)
                post.insert("image_url", base + QStringLiteral("/i%1").arg(i));
            if (i == 2)
                post.insert("first_comment",
                            QJsonObject{{"author_profile_picture", base + QStringLiteral("/c2")}});
            posts.append(post);
        }
        const auto asIs = [](const std::optional<QString>& v) { return v; };
        precacheUpcoming(tc.index, posts, {{"author_profile_picture", asIs}, {"image_url", asIs}}, loader);
        ASSERT_TRUE(testutil::waitUntil([&] { return loader.inFlight() == 0; }));
        QStringList paths;
        for (const auto& r : backend.requests())
            paths << r.path;
        // Requests may arrive in another order, so both lists are sorted; a path fetched twice
        // would still fail.
        paths.sort();
        QStringList expected = tc.fetched;
        expected.sort();
        EXPECT_EQ(paths, expected);
    }
}
