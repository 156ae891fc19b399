#include "app/gym_app.h"
#include "app/main_window.h"
#include "core/net/api_client.h"
#include "core/net/server_reachability.h"
#include "core/platform/router.h"
#include "core/state/offline_providers.h"
#include "core/store/sync_queue.h"
#include "features/community/community_feed_tab.h"
#include "features/community/community_screen.h"
#include "features/community/post_card.h"
#include "features/community/post_feed_list.h"
#include "features/nutrition/meal_plan_card.h"
#include "kit/offline_banner.h"
#include "support/demo_backend.h"
#include "support/log_capture.h"
#include "support/test_app.h"
#include "support/test_paths.h"
#include "support/wait.h"
#include "support/widget_lookup.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

using standin::RecordedRequest;
using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// The client's whole window against the demo data; the backend can stop and start again on
// its own port.
struct OutageShell {
    TestApp app;
    MainWindow window;
    GymApp* gym = nullptr;
    standin::DemoBackend demo{testpaths::sourceDir() + QStringLiteral("/demo")};

    explicit OutageShell(bool installDemo = true)
    {
        demo.load();
        if (installDemo)
            demo.install(app.backend());
        gym = new GymApp(app.container(), nullptr, 0);
        window.resize(1280, 800);
        window.mount(gym);
        window.show();
    }
    QString location() const { return gym->router() ? gym->router()->location() : QString(); }
    OfflineBanner* banner() const { return window.findChild<OfflineBanner*>(); }
    // Nothing loading, nothing in flight, and no new request for several turns of the loop.
    bool settle(int timeoutMs = 20000) { return app.settle(timeoutMs, false); }
    bool signIn(const QString& username, const QString& home)
    {
        const standin::DemoAccount* account = demo.accountNamed(username);
        if (!account || !waitUntil([&] { return location() == QLatin1String("/login"); }))
            return false;
        auto* user = window.findChild<QLineEdit*>(QStringLiteral("usernameField"));
        auto* password = window.findChild<QLineEdit*>(QStringLiteral("passwordField"));
        auto* button = window.findChild<QAbstractButton*>(QStringLiteral("loginButton"));
        if (!user || !password || !button)
            return false;
        QTest::keyClicks(user, username);
        QTest::keyClicks(password, account->password);
        QTest::mouseClick(button, Qt::LeftButton);
        return waitUntil([&] { return location() == home; }, 10000) && settle();
    }
    bool open(const QString& path)
    {
        gym->router()->go(path);
        return waitUntil([&] { return location() == path; }) && settle();
    }
    // The texts of the visible labels named name in the current page.
    QStringList texts(const char* name) const
    {
        QStringList out;
        QWidget* page = gym->router()->currentPage();
        for (QLabel* l : window.findChildren<QLabel*>(QLatin1String(name)))
            if (l->isVisible() && page && page->isAncestorOf(l))
                out << l->text();
        return out;
    }
    CalendarMealPlanCard* planCard() const
    {
        QWidget* page = gym->router()->currentPage();
        return page ? page->findChild<CalendarMealPlanCard*>() : nullptr;
    }
    // The backend answers again within the probe's short interval.
    void probeOften() { app.container().read(serverReachabilityProvider)->setProbeInterval(50); }
    // The gym's feed in the current page, once it shows posts.
    CommunityFeedTab* localFeed() const
    {
        QWidget* page = gym->router()->currentPage();
        auto* screen = page ? page->findChild<CommunityScreen*>() : nullptr;
        if (!screen && page)
            screen = qobject_cast<CommunityScreen*>(page);
        CommunityFeedTab* tab = screen ? screen->feedTab(QStringLiteral("local")) : nullptr;
        return tab && tab->view() == QLatin1String("posts") ? tab : nullptr;
    }
    // Taps the like of the feed's first post where the list draws it.
    bool tapFirstLike() const
    {
        CommunityFeedTab* tab = localFeed();
        PostCard* card = tab ? tab->list()->cardAt(0) : nullptr;
        QWidget* like = card ? card->findChild<QWidget*>(QStringLiteral("likeButton")) : nullptr;
        if (!like)
            return false;
        PostFeedList* list = tab->list();
        const QPoint at = list->visualRect(list->feedModel()->index(0)).topLeft() +
                          like->mapTo(card, like->rect().center());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        return true;
    }
    bool bannerShows(bool offline)
    {
        return waitUntil([&] {
            OfflineBanner* b = banner();
            if (!b || b->isOffline() != offline)
                return false;
            testutil::finishAnimations(b);
            return (b->bannerArea()->height() > 0) == offline;
        });
    }
};

// The reads of the backend (path and query), with how many times, leaving out the health
// probe and pictures.
QMap<QString, int> readsOf(const QList<RecordedRequest>& requests)
{
    QMap<QString, int> out;
    for (const RecordedRequest& r : requests)
        if (r.method == QLatin1String("GET") &&
            r.path != QLatin1String(ServerReachability::kProbePath) &&
            !r.path.startsWith(QLatin1String("/media/")))
            ++out[r.query.isEmpty() ? r.decodedPath()
                                    : r.decodedPath() + QLatin1Char('?') + r.query];
    return out;
}

// The GET paths that failed without an answer, from the request log.
QSet<QString> failedReads(const testutil::LogCapture& log)
{
    static const QRegularExpression line(
        QStringLiteral("^\\[API\\] ERROR rid=\\S+ GET (\\S+) status=null"));
    QSet<QString> out;
    for (const QString& l : log.lines())
        if (const auto m = line.match(l);
            m.hasMatch() && m.captured(1) != QLatin1String(ServerReachability::kProbePath))
            out.insert(m.captured(1));
    return out;
}

} // namespace

// The backend stops under a signed-in client and starts again on the same port: the window
// says it is offline while it cannot be reached, keeps showing what it read, keeps a like for
// later, and when the backend answers again drops the banner, delivers the like once and reads
// again what failed, once each, without a click.
TEST(ServerRecovery, AnOutageShowsTheBannerKeepsTheDataAndRecoversWithoutAClick)
{
    OutageShell s;
    ASSERT_TRUE(s.signIn(QStringLiteral("giulia.cliente"), QStringLiteral("/home")));
    const QStringList homeMeals = s.texts("mealName");
    ASSERT_FALSE(homeMeals.isEmpty());
    ASSERT_TRUE(s.open(QStringLiteral("/community")));
    ASSERT_TRUE(waitUntil([&] { return s.localFeed(); }));
    ASSERT_TRUE(s.open(QStringLiteral("/diet")));
    const QStringList dietMeals = s.texts("mealSlotSummary");
    ASSERT_EQ(dietMeals.size(), 3) << dietMeals.join(" | ").toStdString();

    testutil::LogCapture log;
    s.app.backend().clearRequests();
    s.app.backend().refuseConnections();
    // The manual refresh reads the role's data again: every read of it fails.
    s.gym->setFocus();
    QTest::keyClick(s.gym, 'R', Qt::ShiftModifier);
    ASSERT_TRUE(s.bannerShows(true));
    EXPECT_EQ(s.banner()->bannerText(),
              QStringLiteral("Offline — le modifiche saranno sincronizzate"));
    ASSERT_TRUE(s.settle());
    // What the pages read before stays on screen.
    EXPECT_EQ(s.texts("mealSlotSummary"), dietMeals);
    EXPECT_TRUE(s.window.findChildren<SelfSlotCard*>().isEmpty());

    // A like made meanwhile waits in the queue.
    ASSERT_TRUE(s.open(QStringLiteral("/community")));
    ASSERT_TRUE(waitUntil([&] { return s.localFeed(); }));
    ASSERT_TRUE(s.tapFirstLike());
    auto queue = s.app.container().read(syncQueueProvider);
    ASSERT_TRUE(waitUntil([&] { return queue->pendingCount() == 1; }));
    EXPECT_EQ(s.banner()->bannerText(), QStringLiteral("Offline — 1 azione in coda"));
    ASSERT_TRUE(s.open(QStringLiteral("/home")));
    EXPECT_EQ(s.texts("mealName"), homeMeals);
    ASSERT_TRUE(s.open(QStringLiteral("/diet")));
    EXPECT_EQ(s.texts("mealSlotSummary"), dietMeals);
    EXPECT_TRUE(s.banner()->isOffline());
    const QSet<QString> failed = failedReads(log);
    ASSERT_TRUE(failed.contains(QStringLiteral("/api/client/data")))
        << QStringList(failed.values()).join(", ").toStdString();

    // Back on the same port: no click.
    ASSERT_EQ(s.app.backend().count(), 0);
    s.probeOften();
    s.app.backend().acceptConnections();
    ASSERT_TRUE(s.bannerShows(false));
    ASSERT_TRUE(waitUntil([&] { return queue->pendingCount() == 0; }));
    ASSERT_TRUE(s.settle());

    const QList<RecordedRequest> after = s.app.backend().requests();
    int likes = 0;
    for (const RecordedRequest& r : after)
        if (r.method == QLatin1String("POST") && r.path.endsWith(QLatin1String("/like")))
            likes += r.answeredStatus == 200 ? 1 : 100;
    EXPECT_EQ(likes, 1) << "the queued like, delivered once";
    // The write comes first, the reads that show it after.
    qsizetype likeAt = -1;
    qsizetype firstRead = -1;
    for (qsizetype i = 0; i < after.size(); ++i) {
        if (after[i].method == QLatin1String("POST") && likeAt < 0)
            likeAt = i;
        if (after[i].method == QLatin1String("GET") &&
            after[i].path.startsWith(QLatin1String("/api/")) && firstRead < 0)
            firstRead = i;
    }
    EXPECT_LT(likeAt, firstRead);
    const QMap<QString, int> reads = readsOf(after);
    // The reads of the pages on screen that failed come back once each, nothing more often.
    for (auto it = reads.cbegin(); it != reads.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    for (const QString& path :
         {QStringLiteral("/api/client/data"), QStringLiteral("/api/messages/unread-count"),
          QStringLiteral("/api/notifications/unread-count")})
        EXPECT_EQ(reads.value(path), 1) << path.toStdString();
    for (auto it = reads.cbegin(); it != reads.cend(); ++it)
        EXPECT_TRUE(failed.contains(it.key().section(QLatin1Char('?'), 0, 0)))
            << "read though it never failed: " << it.key().toStdString();
    EXPECT_EQ(s.texts("mealSlotSummary"), dietMeals);
    EXPECT_TRUE(s.banner()->bannerText().isEmpty());
}

// A page that sends nothing while the backend stops: the live socket's loss is enough for the
// window to ask the backend and say it is offline, and to drop the banner once it answers.
TEST(ServerRecovery, ALostLiveSocketShowsTheBannerOnAPageThatSendsNothing)
{
    OutageShell s;
    ASSERT_TRUE(s.signIn(QStringLiteral("giulia.cliente"), QStringLiteral("/home")));
    ASSERT_TRUE(s.open(QStringLiteral("/diet")));
    ASSERT_TRUE(waitUntil([&] { return s.app.backend().openWebSocketCount() == 1; }));
    ASSERT_TRUE(s.settle());
    s.app.backend().clearRequests();
    s.app.backend().refuseConnections();
    s.app.backend().dropWebSockets();
    ASSERT_TRUE(s.bannerShows(true));
    // Nothing but the health probe asked the backend.
    EXPECT_TRUE(readsOf(s.app.backend().requests()).isEmpty());

    s.probeOften();
    s.app.backend().acceptConnections();
    ASSERT_TRUE(s.bannerShows(false));
}

// The diet opened for the first time during the outage says it could not read the meals (not
// that the day has none) and fills in by itself once the backend answers.
TEST(ServerRecovery, ADietFirstOpenedOfflineSaysSoAndFillsInWhenTheServerAnswers)
{
    OutageShell s;
    ASSERT_TRUE(s.signIn(QStringLiteral("giulia.cliente"), QStringLiteral("/home")));
    s.app.backend().clearRequests();
    s.app.backend().refuseConnections();
    ASSERT_TRUE(s.open(QStringLiteral("/diet")));
    CalendarMealPlanCard* card = s.planCard();
    ASSERT_TRUE(card);
    ASSERT_TRUE(waitUntil([&] { return card->shownView() == QLatin1String("error"); }))
        << card->shownView().toStdString();
    EXPECT_TRUE(card->emptyText().startsWith(QStringLiteral("Impossibile caricare i pasti")))
        << card->emptyText().toStdString();
    EXPECT_TRUE(card->selfCards().isEmpty());
    EXPECT_TRUE(testutil::visibleButton(card, QStringLiteral("Riprova")));
    ASSERT_TRUE(s.bannerShows(true));

    s.probeOften();
    s.app.backend().acceptConnections();
    ASSERT_TRUE(s.bannerShows(false));
    ASSERT_TRUE(waitUntil([&] { return card->shownView() == QLatin1String("slots"); }))
        << card->shownView().toStdString();
    ASSERT_TRUE(s.settle());
    EXPECT_EQ(s.texts("mealSlotSummary").size(), 3);
    EXPECT_FALSE(testutil::visibleButton(card, QStringLiteral("Riprova")));
    const QMap<QString, int> reads = readsOf(s.app.backend().requests());
    EXPECT_EQ(reads.value(QStringLiteral("/api/client/diet-log/") + card->todayKey()), 1);
}

// The feed and the showcase above it (the gym's card) fail while the backend answers; the
// feed's "Riprova" reads both again, so the gym's card comes back with the posts.
TEST(ServerRecovery, RiprovaOnTheFeedBringsBackTheGymCard)
{
    OutageShell s(false);
    // Copies: the route outlives the shell's members while the application ends.
    auto failing = std::make_shared<bool>(false);
    s.app.backend().on("*", "*", [failing, demo = s.demo](const RecordedRequest& r) {
        const bool community = r.path == QLatin1String("/api/community/feed") ||
                               r.path == QLatin1String("/api/community/pinned");
        if (*failing && community)
            return Reply::json(QJsonObject{{"detail", "Servizio non disponibile"}}, 503);
        return demo.answer(r);
    });
    ASSERT_TRUE(s.signIn(QStringLiteral("giulia.cliente"), QStringLiteral("/home")));
    *failing = true;
    ASSERT_TRUE(s.open(QStringLiteral("/community")));
    QAbstractButton* retry = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return retry = testutil::visibleButton(s.gym->router()->currentPage(),
                                               QStringLiteral("Riprova"));
    }));
    EXPECT_FALSE(s.window.findChild<QLabel*>("showcaseGymName"));

    *failing = false;
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s.localFeed(); }));
    ASSERT_TRUE(waitUntil([&] { return !s.texts("showcaseGymName").isEmpty(); }));
    EXPECT_EQ(s.texts("showcaseGymName"), QStringList{QStringLiteral("Palestra Demo Corvanta")});
}
