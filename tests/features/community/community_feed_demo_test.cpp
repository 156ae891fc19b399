/*
 * Checks the cards of the community feed, first on the demo data and then on six hand-made posts.
 * The first test puts the demo's answers on the test backend, restores a demo account, loads the
 * local feed through its provider, builds a card per post and then sends likes, saves and a
 * participation, counting the requests that arrive. The second swaps in a hand-driven clock and
 * timers before a card exists, so that countdown and expiry texts have one right value, and shows
 * the posts in a list widget whose picture can be saved.
 */
#include "features/community/client_community_ops.h"
#include "features/community/community_feed_notifier.h"
#include "features/community/community_ops_provider.h"
#include "features/community/event_quest_card.h"
#include "features/community/mention_autocomplete_field.h"
#include "features/community/post_card.h"
#include "features/community/post_feed_list.h"
#include "features/community/promo_cards.h"

#include "core/state/cache_providers.h"
#include "kit/app_overlay.h"
#include "support/demo_backend.h"
#include "support/manual_timers.h"
#include "support/test_app.h"
#include "support/test_paths.h"
#include "support/wait.h"

#include <QJsonArray>
#include <QScrollArea>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A grab of w when CORVANTA_SCREENSHOT_DIR names a folder.
void feedDemoShot(QWidget* w, const QString& name)
{
    const QString dir = qEnvironmentVariable("CORVANTA_SCREENSHOT_DIR");
    // Qt makes no folder when saving and the result is not looked at, so the folder has to exist
    // already for a picture to appear.
    if (!dir.isEmpty())
        w->grab().save(dir + "/" + name + ".png");
}

} // namespace

// The demo feed lands with a post of every kind, each card builds, and the card's writes on
// those posts answer.
TEST(CommunityFeedDemo, EveryKindOfPostLandsAndItsWritesAnswer)
{
    testutil::TestApp app;
    standin::DemoBackend demo(testpaths::sourceDir() + QStringLiteral("/demo"));
    ASSERT_NO_THROW(demo.load());
    const standin::DemoAccount* account = demo.accountNamed("giulia.cliente");
    ASSERT_NE(account, nullptr);
    // The demo's answers go in before the session is restored and the feed is watched, so that
    // whatever those two request finds them.
    demo.install(app.backend());
    ASSERT_TRUE(app.restoreSessionOf(*account));

    QObject screen;
    const auto provider = communityFeedProvider(QStringLiteral("local"));
    // The watch keeps the feed in use while screen lives. Its callback is empty because the test
    // reads the notifier's state directly.
    app.container().watch<CommunityFeedNotifier>(provider, &screen, [](CommunityFeedNotifier&) {});
    CommunityFeedNotifier& feed = *app.container().notifier(provider);
    // Loading also ends when a load fails, so the error is checked on its own afterwards.
    ASSERT_TRUE(testutil::waitUntil([&] { return !feed.state().loading; }));
    EXPECT_FALSE(feed.state().error);
    // With no further page, the loop below sees the whole demo feed and its counts are totals.
    EXPECT_FALSE(feed.state().hasMore);
    QStringList kinds;
    QWidget window;
    window.resize(560, 900);
    new OverlayHost(&window);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    int events = 0, promos = 0, attached = 0, galleries = 0;
    for (const FeedPost& post : feed.state().posts) {
        kinds << post->value("post_type").toString();
        // The card is a child of window but is deleted within the same turn, so the cards never
        // pile up; its parts are counted before that.
        auto* card = new PostCard(app.container(), *post, {}, false, "local", &window);
        events += card->eventCard() ? 1 : 0;
        promos += card->promoCard() ? 1 : 0;
        attached += card->sourceCard() ? 1 : 0;
        galleries += card->gallery() ? 1 : 0;
        delete card;
    }
    EXPECT_TRUE(kinds.contains("event") && kinds.contains("quest") && kinds.contains("promo") && kinds.contains("text"));
    // A quest has an event card too, as the XP badge in the second test shows, so this number
    // covers events and quests together.
    EXPECT_EQ(events, 2);
    EXPECT_EQ(promos, 1);
    EXPECT_EQ(attached, 3);
    EXPECT_EQ(galleries, 2);
    // The pinned event comes first, later today and open.
    ASSERT_FALSE(feed.state().posts.isEmpty());
    EXPECT_EQ(feed.state().posts.first()->value("id").toString(), "demo-post-1");
    // The expected date is the day the test runs on, so a fixed date in the demo data would fail
    // here a day later.
    EXPECT_EQ(feed.state().posts.first()->value("event_date").toString(), QDate::currentDate().toString(Qt::ISODate));

    testutil::run(feed.toggleLike("demo-post-3"));
    testutil::run(feed.toggleSave("demo-post-6"));
    testutil::run(feed.toggleSave("demo-post-2"));
    EXPECT_TRUE(testutil::run(feed.toggleParticipation("demo-post-1")));
    auto ops = app.container().read(clientCommunityOpsProvider);
    // The answer differs with what is attached to the post: a number of copied meals for one, a
    // plan type for the other.
    EXPECT_EQ(testutil::run(ops->savePostToMyPlans("demo-post-6")).value("meals_cloned").toInt(), 4);
    EXPECT_EQ(testutil::run(ops->savePostToMyPlans("demo-post-5")).value("type").toString(), "split");
    for (const char* path : {"/api/community/posts/demo-post-3/like", "/api/community/posts/demo-post-6/save",
                             "/api/community/posts/demo-post-2/save", "/api/community/posts/demo-post-1/participate"}) {
        SCOPED_TRACE(path);
        // A save is a POST and an unsave a DELETE, so the two are added up and the check holds
        // whichever way the post started. A sum of one also shows that copying the plan of
        // demo-post-6 did not go through its save path.
        const auto post = app.backend().requestsTo("POST", path);
        const auto del = app.backend().requestsTo("DELETE", path);
        EXPECT_EQ(post.size() + del.size(), 1);
    }
    for (const FeedPost& post : feed.state().posts)
        if (post->value("id") == "demo-post-3") {
            EXPECT_FALSE(post->value("is_liked_by_me").toBool()); // it was liked; the unlike stays
        }
}

// Six cards in a column and the join confirmation, on fixed times: the pictures for the
// screenshots.
TEST(CommunityFeedDemo, ACardOfEachKindInAColumn)
{
    testutil::TestApp app;
    const QDateTime now(QDate(2026, 4, 1), QTime(17, 58, 30), Qt::UTC);
    auto clock = std::make_shared<ManualClock>(now);
    auto timers = std::make_shared<testutil::ManualTimerSource>(clock);
    // Both overrides come before the first card is built, and the timers run on the same clock, so
    // time stands still unless the test moves it.
    app.container().overrideWith<Clock>(clockProvider, clock);
    app.container().overrideWith<TimerSource>(communityTimersProvider, timers);
    const QString date = now.toLocalTime().date().toString(Qt::ISODate);
    // Event date and time are written in local time. 95 seconds after the fixed moment give the
    // countdown "01:35" expected below.
    const QString soon = now.toLocalTime().addSecs(95).time().toString("HH:mm:ss");
    const QJsonArray more{QJsonObject{{"url", "http://127.0.0.1:9/2.jpg"}, {"blurhash", "LGF5?xYk^6#M@-5c,1J5@[or[Q6."}},
                          QJsonObject{{"url", "http://127.0.0.1:9/3.jpg"}, {"blurhash", "L6PZfSi_.AyE_3t7t7R**0o#DgR4"}}};
    // The checks below find the cards by position, so the order counts: 2 is the event, 3 the
    // quest, 4 the promo and 5 the post with a diet.
    const QList<QJsonObject> posts{
        {{"id", "a"}, {"author_username", "marco_trainer"}, {"author_role", "trainer"}, {"content", "Circuito total body con @giulia_cliente: 5 giri, zero scuse."},
         {"created_at", now.addSecs(-2400).toString(Qt::ISODate)}, {"like_count", 7}, {"comment_count", 1}, {"is_liked_by_me", true},
         {"first_comment", QJsonObject{{"author_id", "g1"}, {"author_username", "giulia_cliente"}, {"content", "Presente!"}}}},
        {{"id", "b"}, {"author_username", "giulia_cliente"}, {"content", "Primo mese completato!"}, {"created_at", now.addDays(-2).toString(Qt::ISODate)},
         {"image_url", "http://127.0.0.1:9/1.jpg"}, {"image_blurhash", "LEHV6nWB2yk8pyo0adR*.7kCMdnj"}, {"additional_image_urls", more}, {"like_count", 31}},
        {{"id", "c"}, {"post_type", "event"}, {"posted_as_gym", true}, {"author_id", "o1"}, {"author_username", "Palestra Demo Corvanta"},
         {"is_pinned", true}, {"event_title", "Open day serale"}, {"event_date", date}, {"event_time", soon}, {"event_location", "Sala corsi"},
         {"participant_count", 18}, {"max_participants", 40}, {"created_at", now.addSecs(-7200).toString(Qt::ISODate)}},
        {{"id", "d"}, {"post_type", "quest"}, {"author_username", "marco_trainer"}, {"author_role", "trainer"}, {"event_title", "300 squat in una settimana"},
         {"event_date", "2026-04-07"}, {"quest_xp_reward", 50}, {"created_at", now.addDays(-1).toString(Qt::ISODate)}},
        {{"id", "e"}, {"post_type", "promo"}, {"posted_as_gym", true}, {"author_id", "o1"}, {"author_username", "Palestra Demo Corvanta"},
         {"content", "Porta un amico: un mese gratis\nPer te e per chi porti, entro domani."}, {"expires_at", now.addSecs(30 * 3600).toString(Qt::ISODate)},
         {"created_at", now.addSecs(-18000).toString(Qt::ISODate)}},
        {{"id", "f"}, {"author_username", "sara_nutrizionista"}, {"author_role", "nutritionist"}, {"content", "Una settimana di pasti per chi si allena la sera."},
         {"source_type", "diet"}, {"is_saved_by_me", true}, {"created_at", now.addSecs(-21600).toString(Qt::ISODate)}}};
    // The cards as a feed shows them: rows of a model/view list.
    QWidget area;
    // Tall enough to have all six rows in view at once, which the wait for six renders relies on.
    area.resize(560, 2800);
    area.setObjectName("cardsPage");
    // The selector names the page alone, so the cards keep their own backgrounds.
    area.setStyleSheet("#cardsPage { background: #0A0A0A; }");
    new OverlayHost(&area);
    auto* list = new PostFeedList(
        [&app](const QJsonObject& post, QWidget* parent) {
            return new PostCard(app.container(), post, {}, post.value("id") == "a", "local", parent);
        },
        &area);
    // No layout manages the list, so its geometry is set by hand here and again after the page is
    // resized.
    list->setGeometry(area.rect());
    list->setPosts(posts);
    area.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return list->cardDelegate()->renderCount() >= 6; }));
    QList<PostCard*> cards;
    for (int i = 0; i < 6; ++i)
        cards << list->cardAt(i);
    ASSERT_TRUE(cards[2]->eventCard());
    EXPECT_EQ(cards[2]->eventCard()->countdownText(), "01:35");
    // The promo expires 30 * 3600 seconds after the fixed time: 30 hours, shown as one day and six
    // hours.
    EXPECT_EQ(cards[4]->promoCard()->badgeText(), "Scade fra 1g 6h");
    EXPECT_EQ(cards[5]->sourceCard()->label(), "Dieta allegata");
    EXPECT_EQ(cards[3]->eventCard()->xpBadgeText(), "+50 XP");
    // Every row is drawn, the last one ending where the list's content ends.
    const QRect last = list->visualRect(list->feedModel()->index(5));
    // A row of another height would cut the card off or leave a gap under it.
    EXPECT_EQ(last.height(), cards[5]->height());
    // Shrinks the page to the end of the last row plus a small margin, so the picture has no empty
    // space below the cards.
    area.resize(560, last.bottom() + 8);
    list->setGeometry(area.rect());
    // Lets the pending resize events run before the page is grabbed.
    QCoreApplication::processEvents();
    QWidget* page = &area;
    feedDemoShot(page, "community_cards");

    QWidget host;
    host.resize(700, 600);
    host.setObjectName("dialogHost");
    host.setStyleSheet("#dialogHost { background: #0A0A0A; }");
    auto* overlay = new OverlayHost(&host);
    host.show();
    auto* dialog = EventConfirmationDialog::open(app.container(), &host, "Open day serale", date);
    ASSERT_TRUE(dialog);
    // Waits for the end of the dialog's progress, so that the picture shows its final look.
    EXPECT_TRUE(testutil::waitUntil([&] { return dialog->progress() >= 1.0; }));
    feedDemoShot(&host, "community_event_confirmation");
    // The dialog counts as a single sheet of its host and is still open once its progress is
    // complete.
    EXPECT_EQ(overlay->sheets().size(), 1);
}
