/*
 * Checks how stored picture paths become full URLs, how size functions rewrite URLs on two image
 * hosts, and which URLs count as belonging to the client's own hosts. Each test runs in a fixture
 * that sets the shared API base to a fixed value, because relative paths are resolved against it,
 * and puts the old one back afterwards. The constants hold sample addresses in plain and rewritten
 * form, so an expected value is a constant plus its size part.
 */
#include "core/utils/image_urls.h"

#include "core/config/api_config.h"

#include <gtest/gtest.h>

namespace {

using SizeFn = std::optional<QString> (*)(const std::optional<QString>&);

// Keeps the API base known during a test. SetUp has to read the old base before writing the new
// one, or TearDown would restore the test's own value. TearDown also runs after a failed
// assertion, and it undoes a base that the test body itself has changed.
class ImageUrlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = ApiConfig::baseUrl();
        ApiConfig::setBaseUrl(QStringLiteral("https://api.test.it"));
    }
    void TearDown() override { ApiConfig::setBaseUrl(m_saved); }

private:
    QString m_saved;
};

// One object under two paths: kRender has render/image where kStorage has object, which is the
// path change that the size functions make before adding their query.
const QString kStorage =
    QStringLiteral("https://db.example.co/storage/v1/object/public/avatars/u1.jpg");
const QString kRender =
    QStringLiteral("https://db.example.co/storage/v1/render/image/public/avatars/u1.jpg");
const QString kCloud = QStringLiteral("https://res.cloudinary.com/demo/image/upload/v1/a.jpg");
// Ends just after the upload segment, the point where the transform is inserted; what is left of
// kCloud's path, v1/a.jpg, follows it.
const QString kCloudBase = QStringLiteral("https://res.cloudinary.com/demo/image/upload/");

} // namespace

TEST_F(ImageUrlsTest, ResolvesStoredPaths) {
    struct Case {
        std::optional<QString> input;
        std::optional<QString> expected;
    };
    // Absent, empty and blank paths all give nullopt, so there is a single form of "no picture".
    // The leading slash is optional: with or without it, exactly one slash joins the base and the
    // path. Absolute http and https URLs pass unchanged.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("  "), std::nullopt},
        {QStringLiteral("/media/a.jpg"), QStringLiteral("https://api.test.it/media/a.jpg")},
        {QStringLiteral("media/a.jpg"), QStringLiteral("https://api.test.it/media/a.jpg")},
        {QStringLiteral("https://cdn.x.it/a.jpg"), QStringLiteral("https://cdn.x.it/a.jpg")},
        {QStringLiteral("http://cdn.x.it/a.jpg"), QStringLiteral("http://cdn.x.it/a.jpg")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolveImageUrl(c.input), c.expected) << c.input.value_or("<none>").toStdString();
        // A bare QString must give the same answer as the optional that holds it. With nullopt
        // there is nothing to unwrap, hence the guard.
        if (c.input) {
            EXPECT_EQ(resolveImageUrl(*c.input), c.expected);
        }
    }
    EXPECT_EQ(resolveImageUrl("/m/b.png"), QStringLiteral("https://api.test.it/m/b.png"));
}

TEST_F(ImageUrlsTest, NamedSizesRewriteHostedUrls) {
    struct Case {
        const char* name;
        // The pointer type fixes the signature that takes an optional, so functions for different
        // sizes fit in one table.
        SizeFn fn;
        QString input;
        std::optional<QString> expected;
    };
    // Avatar sizes set width and height to one number (96, 192 or 384), while the grid and feed
    // sizes set the width alone. A query already present stays in front and the size is joined
    // with & instead of a second question mark. The host is matched whole and without regard to
    // case, and an upload segment is needed too; where either is missing the URL comes back as it
    // was. A relative path is only resolved, not resized.
    const std::vector<Case> cases = {
        {"avatarSm storage", &avatarSm, kStorage,
         kRender + "?width=96&height=96&quality=75&resize=cover"},
        {"avatarMd storage", &avatarMd, kStorage,
         kRender + "?width=192&height=192&quality=75&resize=cover"},
        {"avatarLg storage", &avatarLg, kStorage,
         kRender + "?width=384&height=384&quality=75&resize=cover"},
        {"thumbGrid storage", &thumbGridUrl, kStorage,
         kRender + "?width=320&quality=75&resize=cover"},
        {"feed storage", &feedImageUrl, kStorage, kRender + "?width=800&quality=75&resize=cover"},
        {"storage with query", &feedImageUrl, kStorage + "?token=t",
         kRender + "?token=t&width=800&quality=75&resize=cover"},
        {"avatarSm cloudinary", &avatarSm, kCloud,
         kCloudBase + "w_96,h_96,c_fill,q_auto,f_auto/v1/a.jpg"},
        {"thumbGrid cloudinary", &thumbGridUrl, kCloud,
         kCloudBase + "w_320,c_fill,q_auto,f_auto/v1/a.jpg"},
        {"feed cloudinary", &feedImageUrl, kCloud,
         kCloudBase + "w_800,c_fill,q_auto,f_auto/v1/a.jpg"},
        {"cloudinary upper-case host", &thumbGridUrl,
         QStringLiteral("https://RES.cloudinary.com/demo/image/upload/a.jpg"),
         QStringLiteral("https://RES.cloudinary.com/demo/image/upload/w_320,c_fill,q_auto,"
                        "f_auto/a.jpg")},
        {"cloudinary without upload", &thumbGridUrl,
         QStringLiteral("https://res.cloudinary.com/demo/image/fetch/a.jpg"),
         QStringLiteral("https://res.cloudinary.com/demo/image/fetch/a.jpg")},
        {"look-alike host", &thumbGridUrl,
         QStringLiteral("https://res.cloudinary.com.evil.org/demo/image/upload/a.jpg"),
         QStringLiteral("https://res.cloudinary.com.evil.org/demo/image/upload/a.jpg")},
        {"host in the path", &thumbGridUrl,
         QStringLiteral("https://evil.org/res.cloudinary.com/image/upload/a.jpg"),
         QStringLiteral("https://evil.org/res.cloudinary.com/image/upload/a.jpg")},
        {"other absolute", &avatarLg, QStringLiteral("https://cdn.x.it/upload/a.jpg"),
         QStringLiteral("https://cdn.x.it/upload/a.jpg")},
        {"relative", &avatarSm, QStringLiteral("/media/a.jpg"),
         QStringLiteral("https://api.test.it/media/a.jpg")},
        {"empty", &feedImageUrl, QString(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.fn(c.input), c.expected) << c.name;
    EXPECT_EQ(avatarMd(std::nullopt), std::nullopt);
}

TEST_F(ImageUrlsTest, ThumbnailUrlWithExplicitSizes) {
    // The whole text is compared, so the order of the parameters is pinned along with their
    // values.
    EXPECT_EQ(thumbnailUrl(kStorage, 10, 20),
              kRender + "?width=10&height=20&quality=75&resize=cover");
    // With no height the transform loses its h_ part but keeps the crop mode.
    EXPECT_EQ(thumbnailUrl(kCloud, 10), kCloudBase + "w_10,c_fill,q_auto,f_auto/v1/a.jpg");
    // Only the first occurrence is rewritten.
    EXPECT_EQ(thumbnailUrl(kCloudBase + "x/upload/a.jpg", 5, 6),
              kCloudBase + "w_5,h_6,c_fill,q_auto,f_auto/x/upload/a.jpg");
    EXPECT_EQ(thumbnailUrl(std::nullopt, 10), std::nullopt);
}

TEST_F(ImageUrlsTest, TrustedPicturesAreOnTheClientsOwnImageHosts) {
    // The storage base is handed to each call, while the API origin comes from ApiConfig; the rows
    // depend on both.
    const QString storage = QStringLiteral("https://db.example.co");
    struct Case {
        QString url;
        QString storageBase;
        bool trusted;
    };
    // Scheme, host and port must all match. Host case and a written default port do not matter, so
    // API.test.it:443 equals the base, while port 8443 or plain http does not. Hosts are compared
    // whole: a longer name that merely begins with a known one is refused, and so is a known name
    // before an @, where it is user information and not the host. Relative paths pass because they
    // resolve onto the API base, but a path starting with two slashes names a host of its own.
    const std::vector<Case> cases = {
        {QStringLiteral("/media/a.jpg"), storage, true},
        {QStringLiteral("avatars/a.jpg"), storage, true},
        {QStringLiteral("https://api.test.it/media/a.jpg"), storage, true},
        {QStringLiteral("https://api.test.it/media/a b.jpg"), storage, true},
        {QStringLiteral("https://API.test.it:443/media/a.jpg"), storage, true},
        {kStorage, storage, true},
        {kCloud, storage, true},
        {QStringLiteral("https://RES.cloudinary.com/demo/image/upload/a.jpg"), storage, true},
        // The storage's host is trusted only when it is the one configured.
        {kStorage, QString(), false},
        {kStorage, QStringLiteral("https://other.example.co"), false},
        {QStringLiteral("http://api.test.it/media/a.jpg"), storage, false},
        {QStringLiteral("http://db.example.co/a.jpg"), storage, false},
        {QStringLiteral("https://api.test.it:8443/a.jpg"), storage, false},
        {QStringLiteral("http://res.cloudinary.com/demo/image/upload/a.jpg"), storage, false},
        {QStringLiteral("https://res.cloudinary.com:444/a.jpg"), storage, false},
        {QStringLiteral("https://res.cloudinary.com.evil.org/a.jpg"), storage, false},
        {QStringLiteral("https://api.test.it.evil.org/a.jpg"), storage, false},
        {QStringLiteral("https://api.test.it@evil.org/a.jpg"), storage, false},
        {QStringLiteral("https://cdn.x.it/a.jpg"), storage, false},
        {QStringLiteral("file:///etc/passwd"), storage, false},
        {QStringLiteral("//evil.org/a.jpg"), storage, false},
        {QStringLiteral("data:image/png;base64,AAAA"), storage, false},
        {QStringLiteral("javascript:alert(1)"), storage, false},
        {QStringLiteral("httpx.jpg"), storage, false},
        {QString(), storage, false},
        {QStringLiteral("  "), storage, false},
    };
    // The storage base is printed as well, because kStorage appears in three rows that differ only
    // by it.
    for (const Case& c : cases)
        EXPECT_EQ(isTrustedImageUrl(c.url, c.storageBase), c.trusted)
            << c.url.toStdString() << " / " << c.storageBase.toStdString();
    // An API base on plain http (the stand-in's) trusts its own origin only.
    ApiConfig::setBaseUrl(QStringLiteral("http://127.0.0.1:8765"));
    EXPECT_TRUE(isTrustedImageUrl(QStringLiteral("http://127.0.0.1:8765/media/a.jpg"), storage));
    // Each refusal from here on changes one part of the origin, first the port, then the host,
    // then the scheme, and one difference is enough.
    EXPECT_FALSE(isTrustedImageUrl(QStringLiteral("http://127.0.0.1:8766/media/a.jpg"), storage));
    EXPECT_FALSE(isTrustedImageUrl(QStringLiteral("http://127.0.0.2:8765/media/a.jpg"), storage));
    EXPECT_FALSE(isTrustedImageUrl(QStringLiteral("https://127.0.0.1:8765/media/a.jpg"), storage));
}
