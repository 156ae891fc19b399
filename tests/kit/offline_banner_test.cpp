#include "core/net/cache_scope.h"
#include "core/net/server_reachability.h"
#include "core/platform/connectivity.h"
#include "core/state/core_providers.h"
#include "core/state/offline_providers.h"
#include "core/store/document_store.h"
#include "core/store/sync_queue.h"
#include "kit/offline_banner.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

#include <stdexcept>

using standin::Reply;
using testutil::run;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

std::string str(const QString& s)
{
    return s.toStdString();
}

// A connectivity whose report changes without telling anyone (only a poll sees it), and
// whose query can fail.
class SilentConnectivity : public Connectivity {
public:
    QStringList report{QStringLiteral("wifi")};
    bool failing = false;
    QStringList kinds() const override
    {
        if (failing)
            throw std::runtime_error("no connectivity service");
        return report;
    }
};

// The banner around a page, with a signed-in user whose offline queue it counts.
struct BannerApp {
    TestApp app;
    std::shared_ptr<SyncQueue> queue;
    QWidget window;
    QWidget* page = new QWidget;
    OfflineBanner* banner = nullptr;

    // unwritableData: a file stands where the data folder should be.
    explicit BannerApp(std::shared_ptr<Connectivity> connectivity = {}, bool unwritableData = false)
    {
        if (unwritableData) {
            QFile blocker(app.dir() + QStringLiteral("/data"));
            blocker.open(QIODevice::WriteOnly);
        }
        if (connectivity)
            app.container().overrideWith(connectivityProvider, connectivity);
        app.container().read(cacheScopeProvider)->setUser(QStringLiteral("u1"));
        run(app.secrets()->write("jwt_token", "tok-u1"));
        app.api(); // starts the queue for the signed-in user
        queue = app.container().read(syncQueueProvider);
        waitUntil([&] { return !queue->isDraining(); });
        page->setObjectName(QStringLiteral("page"));
        banner = new OfflineBanner(app.container(), page, &window);
        window.resize(420, 300);
        banner->resize(window.size());
        window.show();
    }
    // Queues n actions that cannot leave (the backend refuses connections meanwhile, so it
    // counts as unreachable until it answers again).
    void queueActions(int n)
    {
        app.backend().refuseConnections();
        for (int i = 0; i < n; ++i)
            run(queue->enqueue(QJsonObject{{"i", i}},
                               QStringLiteral("/api/client/schedule/complete")));
        waitUntil([&] { return !queue->isDraining(); });
        app.backend().acceptConnections();
    }
    int areaHeight() const { return banner->bannerArea()->height(); }
    // The banner's opening (or closing) run to its end at once; whether it stands so now.
    bool finishedAs(bool open) const
    {
        testutil::finishAnimations(banner);
        return settled(open);
    }
    // The banner has finished opening (or closing).
    bool settled(bool open) const
    {
        const int full =
            banner->bannerArea()->findChild<QWidget*>("offlineBannerStrip")->sizeHint().height();
        return open ? areaHeight() == full && full > 0 : areaHeight() == 0;
    }
};

} // namespace

TEST(OfflineBannerTest, WhichReportsCountAsOffline)
{
    const std::vector<std::pair<QStringList, bool>> cases{
        {{}, true},
        {{"none"}, true},
        {{"none", "none"}, true},
        {{"none", "ethernet"}, false},
        {{"wifi"}, false},
        {{"mobile", "other"}, false},
    };
    for (const auto& [kinds, offline] : cases) {
        EXPECT_EQ(OfflineBanner::isOfflineReport(kinds), offline) << str(kinds.join(","));
        BannerApp b;
        b.app.connectivity()->set(kinds);
        EXPECT_EQ(b.banner->isOffline(), offline) << str(kinds.join(","));
        EXPECT_TRUE(waitUntil([&, offline = offline] { return b.finishedAs(offline); })) << str(kinds.join(","));
    }
}

TEST(OfflineBannerTest, TextCountsTheQueuedActions)
{
    const std::vector<std::pair<int, QString>> cases{
        {0, "Offline — le modifiche saranno sincronizzate"},
        {1, "Offline — 1 azione in coda"},
        {3, "Offline — 3 azioni in coda"},
    };
    for (const auto& [n, text] : cases) {
        EXPECT_EQ(OfflineBanner::textFor(n), text);
        BannerApp b;
        EXPECT_TRUE(b.banner->bannerText().isEmpty()) << "online shows nothing";
        b.queueActions(n);
        ASSERT_EQ(b.queue->pendingCount(), n);
        b.app.connectivity()->set({});
        EXPECT_EQ(b.banner->bannerText(), text);
        EXPECT_EQ(b.banner->findChild<QLabel*>("offlineBannerText")->text(), text);
        ASSERT_TRUE(waitUntil([&] { return b.finishedAs(true); }));
        // The page takes all the height under the banner (once the posted layout has run).
        waitUntil([&] { return b.page->geometry().top() == b.areaHeight(); });
        EXPECT_EQ(b.page->geometry().top(), b.areaHeight());
        EXPECT_EQ(b.page->geometry().bottom(), b.banner->height() - 1);
        if (n == 3)
            b.window.grab().save("/tmp/h9_offline_banner.png");
    }
}

// A queue that cannot keep writes on this computer promises nothing: its writes are refused
// and the banner says so, until the data folder can be written again.
TEST(OfflineBannerTest, AQueueThatCannotStoreSaysChangesCannotBeSaved)
{
    const QString cannot = QStringLiteral("Offline — le modifiche non possono essere salvate");
    EXPECT_EQ(OfflineBanner::textFor(0, false), cannot);
    // What was queued before the disk filled is on disk, and still counted.
    EXPECT_EQ(OfflineBanner::textFor(2, false), QStringLiteral("Offline — 2 azioni in coda"));

    BannerApp b({}, true);
    ASSERT_FALSE(b.queue->canStore());
    b.app.connectivity()->set({});
    EXPECT_EQ(b.banner->bannerText(), cannot);
    EXPECT_THROW(b.queueActions(1), DocumentStore::Error);
    EXPECT_EQ(b.queue->pendingCount(), 0);
    EXPECT_EQ(b.banner->bannerText(), cannot);

    // The folder can be made again: the next write is kept, and counted.
    ASSERT_TRUE(QFile::remove(b.app.dir() + QStringLiteral("/data")));
    b.queueActions(1);
    EXPECT_TRUE(b.queue->canStore());
    EXPECT_EQ(b.queue->pendingCount(), 1);
    EXPECT_EQ(b.banner->bannerText(), QStringLiteral("Offline — 1 azione in coda"));

    // On disk from the start the queue says nothing of the kind.
    BannerApp onDisk;
    EXPECT_TRUE(onDisk.queue->canStore());
    onDisk.app.connectivity()->set({});
    EXPECT_EQ(onDisk.banner->bannerText(), QStringLiteral("Offline — le modifiche saranno sincronizzate"));
}

TEST(OfflineBannerTest, CountFollowsTheQueueWhileOffline)
{
    BannerApp b;
    b.queueActions(2);
    b.app.connectivity()->set({});
    EXPECT_EQ(b.banner->bannerText(), QStringLiteral("Offline — 2 azioni in coda"));
    // A new action queued while offline shows at once.
    b.queueActions(1);
    EXPECT_EQ(b.banner->bannerText(), QStringLiteral("Offline — 3 azioni in coda"));

    // The queue delivers (the backend answers again): each delivered item moves the count.
    b.app.backend().on("POST", "/api/client/schedule/complete", Reply::json(QJsonObject{}));
    QStringList seen;
    QObject::connect(b.queue.get(), &SyncQueue::syncTickChanged, &b.window,
                     [&] { seen << b.banner->bannerText(); });
    run(b.queue->drain());
    EXPECT_EQ(seen, (QStringList{"Offline — 2 azioni in coda", "Offline — 1 azione in coda",
                                 "Offline — le modifiche saranno sincronizzate"}));
    EXPECT_EQ(b.banner->bannerText(),
              QStringLiteral("Offline — le modifiche saranno sincronizzate"));
}

// The system says the network is up but the backend refuses connections: the banner shows
// and counts the write kept meanwhile; at the backend's first answer to the health probe it
// goes and the queue delivers.
TEST(OfflineBannerTest, ABackendThatCannotBeReachedShowsTheBannerUntilItAnswers)
{
    BannerApp b;
    b.app.container().read(serverReachabilityProvider)->setProbeInterval(30);
    b.app.backend().refuseConnections();
    run(b.queue->enqueue(QJsonObject{{"i", 1}}, QStringLiteral("/api/client/schedule/complete")));
    ASSERT_TRUE(waitUntil([&] { return b.banner->isOffline(); }));
    EXPECT_EQ(b.app.connectivity()->kinds(), QStringList{QStringLiteral("wifi")});
    EXPECT_EQ(b.banner->bannerText(), QStringLiteral("Offline — 1 azione in coda"));
    EXPECT_TRUE(waitUntil([&] { return b.finishedAs(true); }));

    b.app.backend().on("POST", "/api/client/schedule/complete", Reply::json(QJsonObject{}));
    b.app.backend().acceptConnections();
    ASSERT_TRUE(waitUntil([&] { return !b.banner->isOffline(); }));
    EXPECT_TRUE(b.banner->bannerText().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return b.queue->pendingCount() == 0; }));
    EXPECT_EQ(b.app.backend().requestsTo("POST", "/api/client/schedule/complete").size(), 1);
    EXPECT_TRUE(waitUntil([&] { return b.settled(false); }));
}

TEST(OfflineBannerTest, ConnectionBackHidesTheBanner)
{
    BannerApp b;
    b.app.connectivity()->set({});
    ASSERT_TRUE(waitUntil([&] { return b.settled(true); }));
    // A change report hides it at once, then the area closes.
    b.app.connectivity()->set({"ethernet"});
    EXPECT_FALSE(b.banner->isOffline());
    EXPECT_TRUE(b.banner->bannerText().isEmpty());
    QWidget* strip = b.banner->findChild<QWidget*>("offlineBannerStrip");
    // The strip hides when the closing animation ends, the page moves up with the next layout.
    EXPECT_TRUE(waitUntil([&] {
        return b.settled(false) && !strip->isVisible() && b.page->geometry().top() == 0;
    }));
    EXPECT_FALSE(strip->isVisible());
    EXPECT_EQ(b.page->geometry().top(), 0);
}

// The hidden strip is not laid out on resizes; when it shows it spans the area's width, and
// it follows later resizes while shown.
TEST(OfflineBannerTest, TheStripShownAfterAResizeSpansTheNewWidth)
{
    BannerApp b;
    QWidget* strip = b.banner->findChild<QWidget*>("offlineBannerStrip");
    ASSERT_FALSE(strip->isVisible());
    b.window.resize(640, 300);
    b.banner->resize(b.window.size());
    ASSERT_TRUE(waitUntil([&] { return b.banner->bannerArea()->width() == 640; }));
    b.app.connectivity()->set({});
    ASSERT_TRUE(waitUntil([&] { return b.finishedAs(true); }));
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->width(), 640);
    EXPECT_EQ(strip->height(), strip->sizeHint().height());
    b.window.resize(500, 300);
    b.banner->resize(b.window.size());
    EXPECT_TRUE(waitUntil([&] { return strip->width() == 500; })) << strip->width();
}

TEST(OfflineBannerTest, PollSeesUnreportedChangesAndIgnoresFailingQueries)
{
    auto connectivity = std::make_shared<SilentConnectivity>();
    connectivity->report = {};
    BannerApp b(connectivity);
    // The first check runs when the banner starts.
    EXPECT_TRUE(b.banner->isOffline());
    b.banner->setPollInterval(20);

    connectivity->failing = true;
    connectivity->report = {"wifi"};
    // Several polls go by with the query failing: the banner stays as it was.
    int polls = 0;
    QTimer counter;
    QObject::connect(&counter, &QTimer::timeout, [&] { ++polls; });
    counter.start(20);
    ASSERT_TRUE(waitUntil([&] { return polls >= 5; }));
    EXPECT_TRUE(b.banner->isOffline());

    connectivity->failing = false;
    EXPECT_TRUE(waitUntil([&] { return !b.banner->isOffline(); }));
    EXPECT_TRUE(waitUntil([&] { return b.settled(false); }));
}

TEST(OfflineBannerTest, GoneBannerNoLongerFollowsTheConnection)
{
    BannerApp b;
    QPointer<QWidget> page = b.page;
    delete b.banner;
    EXPECT_TRUE(page.isNull()) << "the page goes with its banner";
    // Reports after the banner's end reach nothing of it.
    b.app.connectivity()->set({});
    b.queueActions(1);
}
