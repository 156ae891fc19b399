/*
 * Checks which links may leave the program, using an opener that records them so the test can
 * inspect what was let through. There are three ways out: open for ordinary links, openSignInPage
 * for the browser sign-in, and openWithSystemHandler. Each returns false for a refused link. The
 * opener is also reached through the container, where a test can put its own in place.
 */
#include "core/platform/url_opener.h"
#include "core/state/url_opener_provider.h"
#include "support/recording_url_opener.h"
#include "support/test_app.h"

#include <gtest/gtest.h>

TEST(UrlOpenerTest, OpensOnlyTheWebAndTheShareSchemes)
{
    struct Case {
        const char* link;
        bool opens;
        bool signInPage; // allowed as a sign-in page
    };
    const Case cases[] = {
        {"https://wa.me/393331234567?text=ciao", true, true},
        {"HTTPS://example.com/a", true, true},
        {"whatsapp://send?text=ciao", true, false},
        {"mailto:info@palestra.it", true, false},
        {"tel:+390612345678", true, false},
        {"sms:+393331234567", true, false},
        {"spotify:playlist:37i9dQZF1DX9uKNf5jGX6m", true, false},
        {"http://127.0.0.1:8765/api/spotify/authorize", false, true},
        {"https:///nohost", false, false},
        {"http://example.com", false, false},
        {"http://127.0.0.1:8080/auth", false, true},
        {"http://[::1]:8080/auth", false, true},
        {"http://localhost.evil.com/auth", false, false},
        {"file:///etc/passwd", false, false},
        {"javascript:alert(1)", false, false},
        {"corvanta://gym/me", false, false},
        {"smb://server/share", false, false},
        {"", false, false},
        {"not a link", false, false},
    };
    for (const Case& c : cases) {
        RecordingUrlOpener opener;
        EXPECT_EQ(opener.open(QString::fromUtf8(c.link)), c.opens) << c.link;
        // A refused link must not even reach the launch step, so nothing is recorded for it.
        EXPECT_EQ(opener.opened.size(), c.opens ? 1 : 0) << c.link;
        RecordingUrlOpener browser;
        EXPECT_EQ(browser.openSignInPage(QUrl(QString::fromUtf8(c.link))), c.signInPage)
            << c.link;
    }
}

TEST(UrlOpenerTest, ReportsASystemThatCouldNotOpen)
{
    RecordingUrlOpener opener;
    opener.launchSucceeds = false;
    EXPECT_FALSE(opener.open(QStringLiteral("https://example.com")));
    // The link passed the rule and was tried, hence one record, but the caller still gets false
    // because the launch failed.
    EXPECT_EQ(opener.opened.size(), 1);
    EXPECT_FALSE(UrlOpener::refusedText().isEmpty());
}

TEST(UrlOpenerTest, TheContainerHandsOutOneOpenerTestsCanReplace)
{
    testutil::TestApp app;
    auto fake = std::make_shared<RecordingUrlOpener>();
    app.container().overrideWith<UrlOpener>(urlOpenerProvider, fake);
    // Compares addresses: the container must hand out the very object given to it, not a copy.
    EXPECT_EQ(app.container().read(urlOpenerProvider).get(), fake.get());
    app.container().read(urlOpenerProvider)->open(QStringLiteral("tel:112"));
    ASSERT_EQ(fake->opened.size(), 1);
    EXPECT_EQ(fake->opened.first().toString(), QStringLiteral("tel:112"));
}

TEST(UrlOpenerTest, TheSystemHandlerKeepsTheSameRule)
{
    RecordingUrlOpener opener;
    EXPECT_TRUE(opener.openWithSystemHandler(QUrl("https://connect.stripe.test/a")));
    for (const char* link : {"ftp://files.test/a", "file:///etc/passwd", "https:///nohost", "javascript:alert(1)"})
        EXPECT_FALSE(opener.openWithSystemHandler(QUrl(QString::fromLatin1(link)))) << link;
    EXPECT_EQ(opener.openedBySystem, QList<QUrl>{QUrl("https://connect.stripe.test/a")});
    // The two routes keep separate records, so this shows that the system handler did not go
    // through open.
    EXPECT_TRUE(opener.opened.isEmpty());
    opener.systemLaunchSucceeds = false;
    EXPECT_FALSE(opener.openWithSystemHandler(QUrl("https://connect.stripe.test/b")));
}
