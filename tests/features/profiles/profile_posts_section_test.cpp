// The own posts of a profile: the three tabs, the reads behind them and the cards' texts.
#include "features/profiles/profile_posts_section.h"

#include "core/platform/clock.h"
#include "core/state/cache_providers.h"
#include "features/profiles/profile_format.h"
#include "kit/app_overlay.h"
#include "support/scoped_time_zone.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "support/widget_lookup.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QLabel>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::waitUntil;

namespace {

// The fixed present for each age below. A post made at 11:00 UTC, the default of ownPost, is
// therefore one hour old.
const QDateTime kPostsNow(QDate(2026, 6, 10), QTime(12, 0), Qt::UTC);

// An empty image leaves image_url out of the object, and an empty time falls back to 11:00 UTC of
// the fixed day.
QJsonObject ownPost(const QString& id, const QString& content, const QString& image = {}, const QString& at = {})
{
    QJsonObject o{{"id", id}, {"content", content}, {"likes_count", 4}, {"comments_count", 2},
                  {"author_username", "giulia"}};
    if (!image.isEmpty())
        o.insert("image_url", image);
    o.insert("created_at", at.isEmpty() ? QStringLiteral("2026-06-10T11:00:00Z") : at);
    return o;
}

// Builds the section in a shown window and returns once the own posts have been read. app is
// declared before window, so it is destroyed after it and the container outlives the widgets that
// use it.
struct PostsRig {
    testutil::TestApp app;
    QWidget window;
    ProfilePostsSection* section = nullptr;

    explicit PostsRig(const QJsonArray& own, Reply liked = Reply::json(QJsonObject{{"posts", QJsonArray{}}}))
    {
        // The clock and both replies have to be in place before the section is built, because its
        // first read follows from the construction.
        app.container().overrideWith<Clock>(clockProvider, std::make_shared<ManualClock>(kPostsNow));
        app.backend().on("GET", "/api/community/my-posts", Reply::json(QJsonObject{{"posts", own}}));
        app.backend().on("GET", "/api/community/liked-posts", liked);
        window.resize(480, 900);
        new OverlayHost(&window);
        section = new ProfilePostsSection(app.container(), &window);
        section->setGeometry(0, 0, 480, 900);
        window.show();
        // A fatal ASSERT returns a value from the enclosing function and does not compile in a
        // constructor, so a timeout is only recorded here and the test goes on.
        EXPECT_TRUE(waitUntil([&] { return !section->isLoading(); }));
    }
    QStringList ids() const
    {
        QStringList out;
        for (const QJsonObject& p : section->shownPosts())
            out << p.value("id").toString();
        return out;
    }
    QStringList labelsNamed(const char* name) const
    {
        QStringList out;
        // Visibility is asked relative to the section, so labels on a hidden part of it are left
        // out whatever the state of the window.
        for (QLabel* l : section->findChildren<QLabel*>(QLatin1String(name)))
            if (l->isVisibleTo(section))
                out << l->text();
        return out;
    }
    // The empty state shown is text (its widgets appear with the next pass of the loop).
    bool showsEmpty(const char* text) const
    {
        // The list must equal exactly one text: a second visible empty label, or an old one not
        // yet gone, keeps the wait going until it fails.
        return waitUntil([&] { return labelsNamed("postsEmptyText") == QStringList{QString::fromUtf8(text)}; });
    }
    int likedReads() { return int(app.backend().requestsTo("GET", "/api/community/liked-posts").size()); }
};

} // namespace

TEST(ProfilePostsAge, WholeUnitsUtcAndNeverNegative)
{
    // Rome is two hours ahead of UTC in June. If the zoneless 11:30 below were read as local time
    // it would be 09:30 UTC, and the age would be 2h instead of 30min.
    const testutil::ScopedTimeZone rome("Europe/Rome");
    struct Case {
        const char* createdAt;
        const char* age;
    };
    // Units are cut, not rounded: 13 days are 1 week, 14 days are 2, and the 160 days since the
    // first of January are 22. Exactly 24 hours already count as a day. A time in the future is
    // held at 0min, and text that is no date gives an empty age.
    for (const Case& c : {Case{"2026-06-10T11:01:00Z", "59min"}, Case{"2026-06-10T11:00:00Z", "1h"},
                          Case{"2026-06-09T13:00:00Z", "23h"}, Case{"2026-06-09T12:00:00Z", "1g"},
                          Case{"2026-06-04T12:00:00Z", "6g"}, Case{"2026-05-28T12:00:00Z", "1 sett"},
                          Case{"2026-05-27T12:00:00Z", "2 sett"}, Case{"2026-01-01T12:00:00Z", "22 sett"},
                          // Without a zone the time is UTC, whatever the local zone.
                          Case{"2026-06-10T11:30:00", "30min"},
                          Case{"2026-06-10T12:30:00Z", "0min"}, Case{"ieri", ""}}) {
        EXPECT_EQ(profileformat::postAge(QJsonValue(QString::fromLatin1(c.createdAt)), kPostsNow), c.age) << c.createdAt;
    }
    EXPECT_EQ(profileformat::postAge(QJsonValue(), kPostsNow), "");
}

TEST(ProfilePostsSection, TabsListOwnMediaAndLikedPosts)
{
    QJsonObject noText = ownPost("p3", "", "https://cdn.example/p3.jpg", "2026-06-04T12:00:00Z");
    // The five posts cover text alone, text with picture, picture alone and neither. Their times
    // are chosen so that the ages show minutes, hours, days and weeks.
    QJsonArray own{ownPost("p1", "Allenamento di oggi @marco", {}, "2026-06-10T11:01:00Z"),
                   ownPost("p2", "Nuovo record", "https://cdn.example/p2.jpg", "2026-06-09T13:00:00Z"), noText,
                   ownPost("p4", "", {}, "2026-05-27T12:00:00Z"), ownPost("p5", "Con foto vuota", "")};
    QJsonArray liked{QJsonObject{{"id", "l1"}, {"content", "Bravo!"}, {"author_username", ""},
                                 {"created_at", "2026-06-10T11:00:00Z"}},
                     QJsonObject{{"id", "l2"}, {"content", "Sessione HIIT"}, {"author_username", "marco"}}};
    PostsRig rig(own, Reply::json(QJsonObject{{"posts", liked}}));
    EXPECT_EQ(rig.ids(), (QStringList{"p1", "p2", "p3", "p4", "p5"}));
    // The order follows the posts: p4 is 14 days old and reads 2 weeks, p5 has the default time
    // and reads 1h.
    EXPECT_EQ(rig.labelsNamed("postAge"), (QStringList{"59min", "23h", "6g", "2 sett", "1h"}));
    EXPECT_EQ(rig.labelsNamed("postLikes").first(), "4");
    // A post with only a picture has no text; one with neither only its footer.
    auto cards = rig.section->findChildren<QWidget*>("profilePostCard");
    // Fatal, because the cards are indexed by position below.
    ASSERT_EQ(cards.size(), 5);
    EXPECT_FALSE(cards[2]->findChild<QWidget*>("postContent"));
    EXPECT_TRUE(cards[2]->findChild<QWidget*>("postImage"));
    EXPECT_FALSE(cards[3]->findChild<QWidget*>("postContent"));
    EXPECT_FALSE(cards[3]->findChild<QWidget*>("postImage"));
    EXPECT_EQ(rig.likedReads(), 0) << "liked posts wait for their tab";

    rig.section->tabButton(ProfilePostsSection::media)->click();
    // The media tab filters the posts already read, so its list is right straight after the click
    // and needs no wait.
    EXPECT_EQ(rig.ids(), (QStringList{"p2", "p3"}));

    rig.section->tabButton(ProfilePostsSection::liked)->click();
    // The first opening of this tab starts a read, unlike the media tab, so the list is only
    // checked once the reply is in.
    ASSERT_TRUE(waitUntil([&] { return rig.section->isLikedLoaded(); }));
    EXPECT_EQ(rig.ids(), (QStringList{"l1", "l2"}));
    // The author row: "?" for a blank username, the age after "· ", none in the footer.
    EXPECT_EQ(rig.labelsNamed("postAuthor"), (QStringList{"", "marco"}));
    // The second liked post has no created_at, so its age is empty and only the separator is left.
    EXPECT_EQ(rig.labelsNamed("postAge"), (QStringList{QString::fromUtf8("· 1h"), QString::fromUtf8("· ")}));
    EXPECT_TRUE(testutil::visibleLabels(rig.section).contains("?"));

    // Back and forth after a good read sends nothing more.
    rig.section->tabButton(ProfilePostsSection::posts)->click();
    rig.section->tabButton(ProfilePostsSection::liked)->click();
    EXPECT_EQ(rig.likedReads(), 1);
    EXPECT_EQ(rig.ids(), (QStringList{"l1", "l2"}));
}

TEST(ProfilePostsSection, EmptyAndFailedReadsShowTheirStates)
{
    // The failing liked reply plays no part until its tab is opened; the own posts are read well
    // and are simply none.
    PostsRig rig({}, Reply::json(QJsonObject{{"detail", "boom"}}, 500));
    EXPECT_TRUE(rig.showsEmpty("Nessun post"));
    rig.section->tabButton(ProfilePostsSection::media)->click();
    EXPECT_TRUE(rig.showsEmpty("Nessuna foto"));

    // A failed liked read shows "Nessun like" and the next opening reads again.
    rig.section->tabButton(ProfilePostsSection::liked)->click();
    // Checked right after the click, before anything waits for the reply.
    EXPECT_TRUE(rig.section->findChild<QWidget*>("postsSpinner"));
    ASSERT_TRUE(waitUntil([&] { return !rig.section->isLikedLoading(); }));
    // A failed read ends the loading without marking the list as loaded, and this is what lets the
    // next opening read again.
    EXPECT_FALSE(rig.section->isLikedLoaded());
    EXPECT_TRUE(rig.showsEmpty("Nessun like"));
    rig.app.backend().on("GET", "/api/community/liked-posts",
                         Reply::json(QJsonObject{{"posts", QJsonArray{ownPost("l9", "Ciao")}}}));
    // Leaving the tab first makes the next click a new opening.
    rig.section->tabButton(ProfilePostsSection::posts)->click();
    rig.section->tabButton(ProfilePostsSection::liked)->click();
    ASSERT_TRUE(waitUntil([&] { return rig.section->isLikedLoaded(); }));
    EXPECT_EQ(rig.likedReads(), 2);
    EXPECT_EQ(rig.ids(), QStringList{"l9"});

    // Own posts that cannot be read end the spinner with the empty states.
    PostsRig failed({});
    // The rig has already read its own posts by now, so the failing reply is met by a second
    // section built on the same container and window.
    failed.app.backend().on("GET", "/api/community/my-posts", Reply::json(QJsonObject{{"detail", "x"}}, 500));
    auto* again = new ProfilePostsSection(failed.app.container(), &failed.window);
    ASSERT_TRUE(waitUntil([&] { return !again->isLoading(); }));
    EXPECT_TRUE(again->shownPosts().isEmpty());
    // labelsNamed looks at the rig's own section, so the label of this second one is counted
    // directly.
    EXPECT_EQ(again->findChildren<QLabel*>("postsEmptyText").size(), 1);
}
