/*
 * Drives the community screens with simulated clicks and typing against a demo backend, as a gym
 * owner, a trainer and a visitor without an account. One rig prepares the app, the demo answers,
 * fake pickers and a shown window; a test then builds its page or sheet inside that window.
 * Loading, pickers and animations finish later than the call that starts them, so a step waits for
 * a visible state before the next one begins. Screenshots are taken along the way when a folder is
 * set for them.
 */
#include "features/community/create_post_sheet.h"

#include "core/state/core_providers.h"
#include "features/community/banners/banner_composer_sheet.h"
#include "features/community/community_discover_tab.h"
#include "features/community/community_feed_notifier.h"
#include "features/community/community_feed_tab.h"
#include "features/community/community_provider.h"
#include "features/community/community_screen.h"
#include "features/community/mention_autocomplete_field.h"
#include "features/community/post_by_id_page.h"
#include "features/community/post_comments.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "support/demo_backend.h"
#include "support/file_image_picker.h"
#include "support/test_app.h"
#include "support/test_paths.h"
#include "support/wait.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using testutil::TestApp;
using testutil::waitUntil;

namespace {

// Saves a picture of the widget if the environment names a folder, and otherwise does nothing, so
// ordinary runs write no files.
void composerDemoShot(QWidget& w, const QString& name)
{
    const QString dir = qEnvironmentVariable("CORVANTA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    // Lets pending layout and paint events run first, or the picture could show an earlier state.
    QCoreApplication::processEvents();
    w.grab().save(dir + "/" + name + ".png");
}

// Stands in for the date dialog. Counting four days from today keeps the choice in the future
// whenever the test runs.
QCoro::Task<std::optional<QDate>> composerDemoDate()
{
    std::optional<QDate> d = QDate::currentDate().addDays(4);
    co_return d;
}

// Stands in for the time dialog; the owner's test later expects this value back as "18:30".
QCoro::Task<std::optional<QTime>> composerDemoTime()
{
    std::optional<QTime> t = QTime(18, 30);
    co_return t;
}

// A demo account signed in against the demo folder, in a 1280 x 800 window.
struct ComposerDemoRig {
    TestApp app;
    standin::DemoBackend demo{testpaths::sourceDir() + QStringLiteral("/demo")};
    std::shared_ptr<testutil::FileImagePicker> picker = std::make_shared<testutil::FileImagePicker>();
    QTemporaryDir dir;
    // Declared after the app, so it is destroyed before it: pages and sheets parented to the
    // window go while the container they use still exists.
    QWidget window;
    OverlayHost* overlay = nullptr;

    // Loads the demo and installs its answers before the session is restored, which needs them. A
    // null username skips the sign-in and leaves a visitor.
    explicit ComposerDemoRig(const char* username)
    {
        demo.load();
        demo.install(app.backend());
        if (username) {
            const standin::DemoAccount* account = demo.accountNamed(QString::fromLatin1(username));
            EXPECT_NE(account, nullptr);
            // EXPECT_NE does not stop the constructor, so an unknown account must be kept from
            // being dereferenced.
            if (account) {
                EXPECT_TRUE(app.restoreSessionOf(*account));
            }
        }
        // Pickers are replaced before a test creates any widget, so no real file or date dialog
        // can open and block the run.
        app.container().overrideWith<ImagePicker>(imagePickerProvider, picker);
        auto schedule = std::make_shared<BannerSchedulePickers>();
        schedule->pickDate = [](QWidget*, QDate, QDate, QDate) { return composerDemoDate(); };
        schedule->pickTime = [](QWidget*, QTime) { return composerDemoTime(); };
        app.container().overrideWith(bannerSchedulePickersProvider, schedule);
        window.resize(1280, 800);
        overlay = new OverlayHost(&window);
        window.show();
    }
    // Writes a real 800 x 600 JPEG into the rig's temporary folder and returns its path. The file
    // disappears with the rig.
    QString photo(const QString& name)
    {
        QImage img(800, 600, QImage::Format_RGB32);
        img.fill(QColor(Qt::darkCyan));
        const QString path = dir.filePath(name);
        EXPECT_TRUE(img.save(path, "JPEG"));
        return path;
    }
};

} // namespace

// The owner's event with its banner published on the demo: the feed shows it first, and
// it reads back by its id.
TEST(CommunityComposerDemo, TheOwnersEventWithItsBannerLeadsTheGymFeed)
{
    ComposerDemoRig rig("laura.titolare");
    auto* screen = new CommunityScreen(rig.app.container(), &rig.window);
    screen->setGeometry(rig.window.rect());
    screen->show();
    // Above the page, as in the window.
    rig.overlay->raise();
    CommunityFeedTab* local = screen->feedTab("local");
    CommunityFeedNotifier* feed = rig.app.container().notifier(communityFeedProvider(QStringLiteral("local")));
    // Waits for the posts and also for the pinned request, as the two are fetched separately.
    ASSERT_TRUE(waitUntil([&] {
        return !feed->state().loading && !feed->state().posts.isEmpty() &&
               !rig.app.backend().requestsTo("GET", "/api/community/pinned").isEmpty();
    }));
    (void)local;
    composerDemoShot(rig.window, "gym_feed_1280x800");

    // The discover tab's people and results are the demo's.
    screen->setCurrentTab(1);
    auto* discover = qobject_cast<CommunityDiscoverTab*>(screen->tabPage(1));
    ASSERT_NE(discover, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !discover->shownPeople().isEmpty(); }));
    composerDemoShot(rig.window, "discover");
    discover->searchField()->setText("pa");
    // The search does not switch the view at once, so the test allows up to three seconds for the
    // results.
    ASSERT_TRUE(waitUntil([&] { return discover->view() == "results"; }, 3000));
    composerDemoShot(rig.window, "discover_results");
    screen->setCurrentTab(0);
    // Holds a copy of the post, independent of later changes to the feed's list.
    QJsonObject discussed;
    for (const FeedPost& p : feed->state().posts)
        if (p->value("id") == "demo-post-7")
            discussed = *p;
    ASSERT_FALSE(discussed.isEmpty());
    openCommentsSheet(rig.app.container(), screen, discussed, "local", {});
    ASSERT_TRUE(waitUntil([&] {
        auto* view = rig.window.findChild<PostCommentsView*>();
        return view && !view->isLoading() && !view->comments().isEmpty();
    }));
    composerDemoShot(rig.window, "comments");
    rig.overlay->sheets().first()->close();
    // The comments sheet must be gone before the composer opens, because an empty sheet list is
    // used below as the sign that publishing has finished.
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->sheets().isEmpty(); }));

    // Raising this counter by one is the request to open the composer; the screen reacts to the
    // change, and the test calls no method to show the sheet.
    rig.app.container().set(pendingCreatePostProvider, rig.app.container().get(pendingCreatePostProvider) + 1);
    ASSERT_TRUE(waitUntil([&] { return screen->composer() && screen->composer()->isVisible(); }));
    CreatePostSheet* sheet = screen->composer();
    QTest::mouseClick(sheet->categoryChips().at(2), Qt::LeftButton);
    QTest::keyClicks(sheet->eventTitleEdit(), "Open day di Natale");
    QTest::mouseClick(sheet->eventDateChip(), Qt::LeftButton);
    // The picker answers through a coroutine, so the draft may get its date after the click has
    // returned.
    ASSERT_TRUE(waitUntil([&] { return sheet->draft().eventDate.has_value(); }));
    QTest::mouseClick(sheet->eventTimeChip(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet->draft().eventTime.has_value(); }));
    QTest::keyClicks(sheet->eventPlaceEdit(), "Sala pesi");
    QTest::keyClicks(sheet->capacityEdit(), "30");
    sheet->textField()->setText("Porte aperte a tutti, portate un amico!");
    QTest::mouseClick(sheet->gymPill(), Qt::LeftButton);
    // Publishing as the gym is what the banner panel is checked for here, just after the pill is
    // clicked.
    ASSERT_NE(sheet->bannerPanel(), nullptr);
    // The card has finished its entrance.
    ASSERT_TRUE(waitUntil([&] { return sheet->width() >= 590 && !sheet->parentWidget()->graphicsEffect(); }));
    composerDemoShot(rig.window, "composer_owner_event_banner");
    QTest::mouseClick(sheet->publishButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->sheets().isEmpty(); }));
    CommunityFeedNotifier* reloaded = rig.app.container().notifier(communityFeedProvider(QStringLiteral("local")));
    // Looks for the new title and not just for a loaded list, since the posts from before
    // publishing would satisfy that too.
    ASSERT_TRUE(waitUntil([&] {
        return !reloaded->state().loading && !reloaded->state().posts.isEmpty() &&
               reloaded->state().posts.size() > 1 &&
               std::any_of(reloaded->state().posts.begin(), reloaded->state().posts.end(),
                           [](const FeedPost& p) { return p->value("event_title") == "Open day di Natale"; });
    }));
    FeedPost created;
    for (const FeedPost& p : reloaded->state().posts)
        if (p->value("event_title") == "Open day di Natale")
            created = p;
    ASSERT_TRUE(created);
    // The capacity was typed as text and must come back as a number.
    EXPECT_EQ(created->value("max_participants").toInt(), 30);
    EXPECT_TRUE(created->value("posted_as_gym").toBool());
    // No headline was typed: the banner takes it from the event title.
    EXPECT_EQ(created->value("banner_headline").toString(), "Open day di Natale");
    EXPECT_EQ(created->value("event_time").toString(), "18:30");
}

// The trainer's promo with a picture goes through the demo's storage answers.
TEST(CommunityComposerDemo, TheTrainersPromoWithAPicturePublishesThroughTheDemoStorage)
{
    ComposerDemoRig rig("marco.trainer");
    CreatePostSheet* sheet = showCreatePostSheet(rig.app.container(), &rig.window, "local");
    ASSERT_TRUE(waitUntil([&] { return sheet->isVisible(); }));
    QTest::mouseClick(sheet->promoToggle(), Qt::LeftButton);
    sheet->textField()->setText("Pacchetto 10 sessioni: -20% fino a domenica");
    // The fake picker hands out these paths, so they have to be set before the picture button is
    // clicked.
    rig.picker->paths = {rig.photo("promo.jpg"), rig.photo("seconda.jpg")};
    QTest::mouseClick(sheet->pictureButton(), Qt::LeftButton);
    // The draft keeps both pictures; the reduction to one shows up in the uploads counted after
    // publishing.
    ASSERT_TRUE(waitUntil([&] { return sheet->draft().pictures.size() == 2; }));
    QTest::mouseClick(sheet->promoDateChip(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet->draft().promoDate.has_value(); }));
    ASSERT_TRUE(waitUntil([&] { return sheet->width() >= 590 && !sheet->parentWidget()->graphicsEffect(); }));
    composerDemoShot(rig.window, "composer_trainer_promo");
    QTest::mouseClick(sheet->publishButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->sheets().isEmpty(); }));
    // A promo carries one picture: one signed URL, one stored file.
    EXPECT_EQ(rig.app.backend().requestsTo("POST", "/api/uploads/signed-url").size(), 1);
    int stored = 0;
    // Adds 1 for each PUT below the community_post storage folder; other requests add 0.
    for (const standin::RecordedRequest& r : rig.app.backend().requests())
        stored += r.method == "PUT" && r.path.startsWith("/storage/put/community_post/");
    EXPECT_EQ(stored, 1);
}

// A visitor opens a shared demo post.
TEST(CommunityComposerDemo, AVisitorReadsASharedDemoPost)
{
    ComposerDemoRig rig(nullptr);
    const auto auth = rig.app.container().read(authProvider);
    // Even without a stored session the restore has to finish before the page is built, so that it
    // starts from a settled signed-out state.
    ASSERT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
    auto* page = new PostByIdPage(rig.app.container(), "demo-post-3", &rig.window);
    page->setGeometry(rig.window.rect());
    page->show();
    rig.overlay->raise();
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    // Fatal on purpose: the author label looked up next belongs to the preview, and a missing one
    // would be dereferenced as null.
    ASSERT_EQ(page->view(), "preview");
    EXPECT_EQ(page->findChild<QLabel*>("publicPostAuthor")->text(), "marco.trainer");
    composerDemoShot(rig.window, "public_post_preview");
}
