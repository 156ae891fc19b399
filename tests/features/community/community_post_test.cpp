/*
 * Checks the functions that read a community post's JSON: the age label, the image list, the field
 * readers with their fallbacks, and the share action. Ages are measured from a fixed instant, so
 * they do not depend on the day the test runs; one check takes the time from the container's clock
 * instead. The share test needs a window with an overlay host, since its outcome is read from both
 * the snack and the clipboard.
 */
#include "features/community/community_post.h"

#include "core/platform/clock.h"
#include "core/state/cache_providers.h"
#include "kit/app_overlay.h"
#include "support/test_app.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <gtest/gtest.h>

namespace {

// Noon UTC, so the clock times used in the zone test stay on the same day after their offset is
// applied.
const QDateTime kPostNow(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

// Goes through ISO text so the cases also exercise the string parsing. Qt::ISODate writes whole
// seconds, which is enough for cases counted in seconds.
QString postAge(const QDateTime& at)
{
    return relativeTime(QJsonValue(at.toString(Qt::ISODate)), kPostNow);
}

} // namespace

TEST(CommunityPostRecord, RelativeTimeUnits)
{
    struct Case {
        const char* name;
        // A negative value lies ahead of now: -300 becomes addSecs(300), that is 12:05, and still
        // reads "ora".
        qint64 secondsAgo;
        const char* shown;
    };
    // The cases sit near the unit limits and show that units are cut, not rounded: 86340 s stays
    // "23h", 29 days are 4 whole weeks, and 365 days are 12 months of 30 days, with no label for
    // years there.
    const Case cases[] = {
        {"30 s", 30, "ora"},
        {"5 min ahead", -5 * 60, "ora"},
        {"59 min", 59 * 60, "59min"},
        {"60 min", 60 * 60, "1h"},
        {"23 h 59 min", 23 * 3600 + 59 * 60, "23h"},
        {"6 days 23 h", 6 * 86400 + 23 * 3600, "6g"},
        {"7 days", 7 * 86400, "1 sett"},
        {"29 days", 29 * 86400, "4 sett"},
        {"30 days", 30 * 86400, "1 mese"},
        {"60 days", 60 * 86400, "2 mesi"},
        {"365 days", 365 * 86400, "12 mesi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(postAge(kPostNow.addSecs(-c.secondsAgo)), QString::fromUtf8(c.shown));
    }
    // A missing value, a text that is no date and a number all give an empty label.
    EXPECT_EQ(relativeTime(QJsonValue(), kPostNow), "");
    EXPECT_EQ(relativeTime(QJsonValue("ieri"), kPostNow), "");
    EXPECT_EQ(relativeTime(QJsonValue(42), kPostNow), "");
}

TEST(CommunityPostRecord, RelativeTimeZones)
{
    // Zone-less is UTC, its fraction dropped; "+02:00" is two hours older than the same clock time.
    EXPECT_EQ(relativeTime(QJsonValue("2026-03-10T11:00:00"), kPostNow),
              relativeTime(QJsonValue("2026-03-10T11:00:00Z"), kPostNow));
    EXPECT_EQ(relativeTime(QJsonValue("2026-03-10T11:00:00"), kPostNow), "1h");
    // 11:00 at +02:00 is 09:00 UTC, three hours before noon.
    EXPECT_EQ(relativeTime(QJsonValue("2026-03-10T11:00:00+02:00"), kPostNow), "3h");
    // Shows that the fraction is dropped: with it the age would be just over 59 s, less than a
    // minute, while 11:59:00 is exactly 60 s old.
    EXPECT_EQ(relativeTime(QJsonValue("2026-03-10T11:59:00.999999"), kPostNow), "1min");
    // At the container's clock.
    testutil::TestApp app;
    app.container().overrideWith<Clock>(clockProvider, std::make_shared<ManualClock>(kPostNow));
    EXPECT_EQ(relativeTime(QJsonValue("2026-03-09T12:00:00Z"), app.container()), "1g");
}

TEST(CommunityPostRecord, ImagesFromPost)
{
    // An entry needs to be an object with a non-empty url to count. The plain string, the empty
    // url and the entry with a blurhash alone are skipped, and the empty image_url puts nothing in
    // front.
    const QJsonObject mixed{
        {"image_url", ""},
        {"additional_image_urls",
         QJsonArray{QJsonObject{{"url", "https://cdn.test/a.jpg"}, {"blurhash", "LKO2"}}, "https://cdn.test/b.jpg",
                    QJsonObject{{"url", ""}}, QJsonObject{{"blurhash", "x"}}}}};
    EXPECT_EQ(imagesFromPost(mixed), (QList<PostImage>{{"https://cdn.test/a.jpg", QString("LKO2")}}));

    // A single object in place of the array is ignored even though it holds a url; the first image
    // still comes through with its own blurhash.
    const QJsonObject firstAndMap{{"image_url", "p/1.jpg"},
                                  {"image_url_blurhash", "B1"},
                                  {"additional_image_urls", QJsonObject{{"url", "p/2.jpg"}}}};
    EXPECT_EQ(imagesFromPost(firstAndMap), (QList<PostImage>{{"p/1.jpg", QString("B1")}}));

    // The order is image_url first, then the array as it stands. A null blurhash and an absent one
    // both read as nullopt.
    const QJsonObject ordered{{"image_url", "p/1.jpg"},
                              {"additional_image_urls",
                               QJsonArray{QJsonObject{{"url", "p/2.jpg"}, {"blurhash", QJsonValue()}},
                                          QJsonObject{{"url", "p/3.jpg"}}}}};
    EXPECT_EQ(imagesFromPost(ordered),
              (QList<PostImage>{{"p/1.jpg", std::nullopt}, {"p/2.jpg", std::nullopt}, {"p/3.jpg", std::nullopt}}));
    EXPECT_TRUE(imagesFromPost(QJsonObject{}).isEmpty());
}

TEST(CommunityPostRecord, ReadersAndTheirDefaults)
{
    // Nothing but a numeric id: it reads as text, and the other readers fall back to their
    // defaults. The participant limit stays empty instead of becoming 0, so no limit can be told
    // from a limit of zero.
    const QJsonObject bare{{"id", 12}};
    EXPECT_EQ(communitypost::id(bare), "12");
    EXPECT_EQ(communitypost::authorUsername(bare), "Utente");
    EXPECT_EQ(communitypost::authorRole(bare), "client");
    EXPECT_EQ(communitypost::postType(bare), "text");
    EXPECT_EQ(communitypost::likeCount(bare), 0);
    EXPECT_FALSE(communitypost::isLikedByMe(bare));
    EXPECT_FALSE(communitypost::maxParticipants(bare).has_value());
    // With real_author_id present, the person is read from it and author_id gives the gym. Without
    // it, author_id itself is the author.
    const QJsonObject gym{{"author_id", "g7"}, {"real_author_id", "u3"}, {"like_count", 4}, {"max_participants", 20}};
    EXPECT_EQ(communitypost::realAuthorId(gym), "u3");
    EXPECT_EQ(communitypost::gymId(gym), "g7");
    EXPECT_EQ(communitypost::realAuthorId(QJsonObject{{"author_id", "a"}}), "a");
    EXPECT_EQ(communitypost::likeCount(gym), 4);
    EXPECT_EQ(communitypost::maxParticipants(gym), 20);
}

TEST(CommunityPostRecord, SharePostCopiesTheLinkOrSaysThereIsNone)
{
    QWidget window;
    window.resize(400, 600);
    auto* overlay = new OverlayHost(&window);
    window.show();
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A known text beforehand lets the test see that a post without a link leaves the clipboard
    // alone.
    clipboard->setText("prima");
    // A link of spaces alone counts as none, as does a missing one further down; a real link is
    // copied without the spaces around it.
    sharePost(&window, QJsonObject{{"share_url", "   "}});
    EXPECT_EQ(overlay->currentSnackText(), "Link non disponibile");
    EXPECT_EQ(clipboard->text(), "prima");
    sharePost(&window, QJsonObject{{"share_url", "  https://corvanta.test/post/9 "}});
    EXPECT_EQ(overlay->currentSnackText(), "Link copiato");
    EXPECT_EQ(clipboard->text(), "https://corvanta.test/post/9");
    sharePost(&window, QJsonObject{});
    EXPECT_EQ(overlay->currentSnackText(), "Link non disponibile");
}
