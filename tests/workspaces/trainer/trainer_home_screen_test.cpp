#include "app/gym_app.h"
#include "app/main_window.h"
#include "core/platform/router.h"
#include "features/community/community_provider.h"
#include "features/community/community_screen.h"
#include "features/live/intent_sheets.h"
#include "kit/app_overlay.h"
#include "kit/shell_buttons.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/trainer/shell/trainer_home_screen.h"
#include "workspaces/trainer/trainer_provider.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::waitUntil;

namespace {

// Moves the quick actions' running animation to its end from the event loop, as its last frame
// would, instead of waiting for the clock; returns the duration it had.
int endQuickActionsAnimation(TrainerQuickActions* quick)
{
    // Looks at direct children only, so that animations belonging to widgets inside the overlay
    // are not counted.
    const auto all = quick->findChildren<QVariantAnimation*>(QString(), Qt::FindDirectChildrenOnly);
    EXPECT_EQ(all.size(), 1);
    QVariantAnimation* a = all.value(0);
    // value(0) gives null for an empty list. The -1 cannot equal a real duration, so a caller that
    // compares the result fails there too.
    if (!a)
        return -1;
    EXPECT_EQ(a->state(), QAbstractAnimation::Running);
    // The jump is queued, so the caller can start waiting before the end is reached. With the
    // animation as context, the call is dropped if the animation is deleted first.
    QTimer::singleShot(0, a, [a] { a->setCurrentTime(a->duration()); });
    return a->duration();
}

// The trainer's shell in the real application, signed in as a trainer.
struct TrainerShellApp {
    // Declared before window and so destroyed after it: the widgets in the window use this app's
    // container.
    testutil::TestApp app;
    MainWindow window;
    GymApp* gym = nullptr;
    int notificationSheets = 0;
    int conversationSheets = 0;

    // Makes as many pending requests as asked for, with ids from "1" up; 0 gives an empty array,
    // the case without badges.
    explicit TrainerShellApp(int width, int pending = 3)
    {
        QJsonArray requests;
        for (int i = 0; i < pending; ++i)
            requests.append(QJsonObject{{"id", QString::number(i + 1)}, {"client_name", "Cliente"}});
        auto& b = app.backend();
        b.on("GET", "/api/trainer/data", Reply::json(QJsonObject{{"name", "Luca"}}));
        b.on("GET", "/api/trainer/appointments/pending", Reply::json(requests));
        b.on("GET", "/api/trainer/direct-hire-clients", Reply::json(QJsonArray{}));
        b.on("GET", "/api/trainer/plan-change-requests", Reply::json(QJsonArray{}));
        // Four unread here and none for messages, so one top bar badge has to show while the other
        // stays hidden.
        b.on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{{"unread_count", 4}}));
        b.on("GET", "/api/messages/unread-count", Reply::json(QJsonObject{{"unread_count", 0}}));
        const QString token = QStringLiteral("tok-trainer");
        // Stored before GymApp is built, so that the application finds a signed-in trainer when it
        // starts.
        app.storeSession(token, testutil::TestApp::storedUser("T1", "luca", token, "trainer"));
        gym = new GymApp(app.container());
        IntentSheets& sheets = *app.container().read(intentSheetsProvider);
        sheets.notifications = [this](QWidget*) { ++notificationSheets; };
        sheets.conversations = [this](QWidget*) { ++conversationSheets; };
        window.mount(gym);
        window.resize(width, 760);
        window.show();
        // Both parts are needed: the location can be right before the home screen exists, and the
        // tests use home() without checking it for null.
        EXPECT_TRUE(waitUntil([this] { return location() == QLatin1String("/trainer") && home(); }));
    }
    // Gives an empty string while there is no router yet, so a wait can poll it from the start.
    QString location() const { return gym && gym->router() ? gym->router()->location() : QString(); }
    TrainerHomeScreen* home() const { return window.findChild<TrainerHomeScreen*>(); }
    void resize(int width)
    {
        window.resize(width, 760);
        QCoreApplication::processEvents();
    }
    // The bottom of a rectangle, measured up from the window's bottom edge.
    int heightAboveBottom(const QRectF& r, QWidget* in) const
    {
        // QRectF::bottom() is the true lower edge, y + height, so no pixel has to be added as with
        // QRect. In a window 760 high, a bottom at 670 gives 90.
        return int(std::lround(in->height() - r.bottom()));
    }
};

} // namespace

TEST(TrainerShell, EntryOfTheCurrentBranchResetsItAnotherKeepsItsLastPage)
{
    TrainerShellApp s(1280);
    TrainerHomeScreen* home = s.home();
    ASSERT_TRUE(home->sidebar()->isVisible());
    // Gives the first branch a last page that differs from its first one; otherwise returning to
    // the branch and resetting it would look the same.
    s.gym->router()->push(QStringLiteral("/trainer/user/42"));
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/trainer/user/42"); }));

    auto clickEntry = [&](int i) {
        SidebarItem* item = home->sidebarItems().at(i);
        QTest::mouseClick(item, Qt::LeftButton, {}, item->rect().center());
    };
    // Sidebar entry 3 is the schedule. The bottom bar numbers its tabs differently: there, tab 3
    // is the profile.
    clickEntry(3);
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/trainer/schedule"); }));
    EXPECT_TRUE(home->sidebarItems().at(3)->isSelected());
    EXPECT_FALSE(home->sidebarItems().at(0)->isSelected());
    // Another branch: its last page.
    clickEntry(0);
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/trainer/user/42"); }));
    // The current branch: its first page.
    clickEntry(0);
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/trainer"); }));
}

TEST(TrainerShell, BackGoesToUsersThenAsksToCloseAndNoKeepsRunning)
{
    TrainerShellApp s(800);
    s.home()->goTo(3);
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/trainer/schedule"); }));
    s.gym->back();
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/trainer"); }));
    // The first step back only changes the branch. The question may come only from the second,
    // made on the users page.
    EXPECT_TRUE(s.gym->overlay()->sheets().isEmpty());
    s.gym->back();
    ASSERT_TRUE(waitUntil([&] { return s.gym->overlay()->sheets().size() == 1; }));
    AppSheet* sheet = s.gym->overlay()->sheets().first();
    bool asked = false;
    // Searches all labels of the sheet for the question, so the check does not depend on where it
    // stands in the dialog.
    for (QLabel* l : sheet->findChildren<QLabel*>())
        asked = asked || l->text() == QLatin1String("Chiudi app?");
    EXPECT_TRUE(asked);
    QTest::mouseClick(sheet->findChild<QPushButton*>("closeAppNo"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s.gym->overlay()->sheets().isEmpty(); }));
    EXPECT_TRUE(s.window.isVisible());
    EXPECT_EQ(s.location(), "/trainer");
}

TEST(TrainerShell, LayoutFollowsTheWidthAndTheProfileHasNoTopBar)
{
    // 1024 is the last width with the bottom bar and 1025, used below, the first with the sidebar.
    TrainerShellApp s(1024);
    TrainerHomeScreen* home = s.home();
    EXPECT_FALSE(home->sidebar()->isVisible());
    EXPECT_TRUE(home->topBar()->isVisible());
    EXPECT_TRUE(home->bottomNav()->isVisible());
    s.resize(1025);
    EXPECT_TRUE(home->sidebar()->isVisible());
    EXPECT_FALSE(home->topBar()->isVisible());
    EXPECT_FALSE(home->bottomNav()->isVisible());
    s.resize(900);
    // The tabs are areas of one widget, so the click goes to the bar at the middle of the tab's
    // rectangle.
    QTest::mouseClick(home->bottomNav(), Qt::LeftButton, {}, home->bottomNav()->tabRect(3).center());
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/trainer/profile"); }));
    EXPECT_FALSE(home->topBar()->isVisible());
    QTest::mouseClick(home->bottomNav(), Qt::LeftButton, {}, home->bottomNav()->tabRect(1).center());
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/trainer/workouts"); }));
    EXPECT_TRUE(home->topBar()->isVisible());
}

TEST(TrainerShell, PendingRequestsBadgeOnlyUsersAndTopBarOpensSheets)
{
    TrainerShellApp s(1280);
    TrainerHomeScreen* home = s.home();
    ASSERT_TRUE(waitUntil([&] { return home->pendingCount() == 3; }));
    // Entry 0 alone carries the three requests; the other entries have to stay at 0.
    for (int i = 0; i < home->sidebarItems().size(); ++i)
        EXPECT_EQ(home->sidebarItems().at(i)->count(), i == 0 ? 3 : 0) << i;
    EXPECT_EQ(home->signOutItem()->count(), 0);
    EXPECT_EQ(home->bottomNav()->badge(), 3);
    s.resize(800);
    auto* notifBadge = home->topBar()->findChild<QLabel*>("topBarNotificationsBadge");
    ASSERT_TRUE(waitUntil([&] { return notifBadge->isVisible() && notifBadge->text() == "4"; }));
    // A count of 0 hides the badge altogether instead of showing a zero.
    EXPECT_FALSE(home->topBar()->findChild<QLabel*>("topBarMessagesBadge")->isVisible());
    // The counters are the ones the chat and the notification list invalidate by name.
    s.app.backend().on("GET", "/api/messages/unread-count", Reply::json(QJsonObject{{"unread_count", 12}}));
    // A new reply alone changes nothing on screen. Invalidating the provider by its name makes it
    // fetch again, and the badge follows.
    s.app.container().invalidate(QStringLiteral("unreadMessagesProvider"));
    auto* msgBadge = home->topBar()->findChild<QLabel*>("topBarMessagesBadge");
    ASSERT_TRUE(waitUntil([&] { return msgBadge->isVisible() && msgBadge->text() == "12"; }));
    QTest::mouseClick(home->topBar()->findChild<QWidget*>("topBarNotifications"), Qt::LeftButton);
    QTest::mouseClick(home->topBar()->findChild<QWidget*>("topBarMessages"), Qt::LeftButton);
    EXPECT_EQ(s.notificationSheets, 1);
    EXPECT_EQ(s.conversationSheets, 1);
}

TEST(TrainerShell, NoBadgeWithoutPendingRequests)
{
    TrainerShellApp s(1280, 0);
    TrainerHomeScreen* home = s.home();
    // The badges are 0 before the reply as well, so the test waits until the request was made and
    // its value has arrived. Otherwise it could pass too early.
    ASSERT_TRUE(waitUntil([&] {
        return !s.app.backend().requestsTo("GET", "/api/trainer/appointments/pending").isEmpty() &&
               s.app.container().state(trainerPendingAppointmentsProvider)->value().hasValue();
    }));
    for (SidebarItem* item : home->sidebarItems())
        EXPECT_EQ(item->count(), 0);
    EXPECT_EQ(home->bottomNav()->badge(), 0);
}

TEST(TrainerShell, NarrowTabsAndCommunityButtonAsksForAPost)
{
    // 379 is the last width with the small tabs, and 380 switches to the larger ones with larger
    // labels.
    TrainerShellApp s(379);
    TrainerBottomNav* nav = s.home()->bottomNav();
    EXPECT_EQ(nav->itemWidth(), 56);
    EXPECT_EQ(nav->labelPixelSize(), 9);
    EXPECT_EQ(nav->tabRect(0).width(), 56);
    s.resize(380);
    EXPECT_EQ(nav->itemWidth(), 64);
    EXPECT_EQ(nav->labelPixelSize(), 11);
    EXPECT_EQ(nav->fabGlyph(), TrainerBottomNav::FabGlyph::chevron);

    QTest::mouseClick(nav, Qt::LeftButton, {}, nav->tabRect(2).center());
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/trainer/community"); }));
    EXPECT_EQ(nav->fabGlyph(), TrainerBottomNav::FabGlyph::pencil);
    // The provider holds a running number, so the check compares it with its earlier value and not
    // with a fixed one.
    const int before = s.app.container().get(pendingCreatePostProvider);
    QTest::mouseClick(nav, Qt::LeftButton, {}, nav->fabRect().center());
    EXPECT_EQ(s.app.container().get(pendingCreatePostProvider), before + 1);
    // On the community page the centre button asks for a post instead of opening the quick
    // actions, so no overlay may exist.
    EXPECT_EQ(s.home()->quickActions(), nullptr);
}

TEST(TrainerShell, QuickActionsStandWhereTheyShouldAndLeadToTheirBranch)
{
    TrainerShellApp s(400);
    // The pending count has to be in before the overlay opens, because the badge on the overlay's
    // bar is checked below.
    ASSERT_TRUE(waitUntil([&] { return s.home()->pendingCount() == 3; }));
    TrainerBottomNav* nav = s.home()->bottomNav();
    QTest::mouseClick(nav, Qt::LeftButton, {}, nav->fabRect().center());
    TrainerQuickActions* quick = s.home()->quickActions();
    ASSERT_NE(quick, nullptr);
    // Connected before the animation is brought to its end, so the signal cannot be missed.
    QSignalSpy opened(quick, &TrainerQuickActions::opened);
    EXPECT_EQ(endQuickActionsAnimation(quick), TrainerQuickActions::kDurationMs);
    ASSERT_TRUE(opened.wait(5000));
    // The circles stand 122 pixels apart, and the middle one is 30 higher than its neighbours.
    const int lefts[] = {50, 172, 294};
    const int bottoms[] = {90, 120, 90};
    for (int i = 0; i < 3; ++i) {
        // In the window's coordinates; the label (18) under the circle stands on the bottom line.
        const QRectF c = quick->actionCircle(i).translated(quick->mapTo(&s.window, QPoint(0, 0)));
        EXPECT_EQ(int(std::lround(c.left())), lefts[i]) << i;
        EXPECT_EQ(s.heightAboveBottom(c.adjusted(0, 0, 0, 18), &s.window), bottoms[i]) << i;
    }
    // The overlay has a bar of its own, with a closing glyph on the centre button and the same
    // badge as the bar beneath it.
    EXPECT_EQ(quick->bar()->fabGlyph(), TrainerBottomNav::FabGlyph::close);
    EXPECT_EQ(quick->bar()->badge(), 3);

    // "Agenda": the overlay closes, then the agenda shows.
    QPointer<TrainerQuickActions> guard = quick;
    QTest::mouseClick(quick, Qt::LeftButton, {}, quick->actionCircle(0).center().toPoint());
    EXPECT_TRUE(quick->isClosing());
    endQuickActionsAnimation(quick);
    // The guard turns null when the overlay is deleted. From here on quick dangles and must not be
    // used.
    ASSERT_TRUE(waitUntil([&] { return guard.isNull(); }));
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/trainer/schedule"); }));

    // The copy's close button only closes.
    QTest::mouseClick(nav, Qt::LeftButton, {}, nav->fabRect().center());
    // Taken again because the second opening makes a new overlay; the guard was null after the
    // first one closed.
    guard = s.home()->quickActions();
    ASSERT_FALSE(guard.isNull());
    // This closing animation is left to run by the clock, and the wait ends when the overlay is
    // gone.
    QTest::mouseClick(guard->bar(), Qt::LeftButton, {}, guard->bar()->fabRect().center());
    ASSERT_TRUE(waitUntil([&] { return guard.isNull(); }));
    EXPECT_EQ(s.location(), "/trainer/schedule");
}

TEST(TrainerShell, TheCommunitysBannerPillStandsTwoPixelsAboveTheNarrowBar)
{
    TrainerShellApp s(800);
    // Registered after the shell is up but before the tab is opened, so the community page finds
    // its replies on first use. Both lists are empty.
    s.app.backend().on("GET", "/api/community/feed",
                       Reply::json(QJsonObject{{"posts", QJsonArray{}}, {"has_more", false}}));
    s.app.backend().on("GET", "/api/community/pinned",
                       Reply::json(QJsonObject{{"posts", QJsonArray{}}}));
    TrainerBottomNav* nav = s.home()->bottomNav();
    QTest::mouseClick(nav, Qt::LeftButton, {}, nav->tabRect(2).center());
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/trainer/community"); }));
    CommunityScreen* community = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // Searched again on every poll and kept in the outer variable, so the code below works
        // with the page that met all the conditions.
        community = s.home()->findChild<CommunityScreen*>();
        return community && community->isVisible() && community->bannerButton();
    }));
    QPushButton* banner = community->bannerButton();
    // Both rectangles are mapped into the home screen's coordinates, since the bar and the pill
    // have different parents. Despite its name, this one is just the centre button.
    const QRect bar(nav->mapTo(s.home(), nav->fabRect().topLeft()), nav->fabRect().size());
    const QRect pill(banner->mapTo(s.home(), QPoint(0, 0)), banner->size());
    EXPECT_FALSE(pill.intersects(bar)) << "the pill sits under the centre button";
    // QRect::bottom() is the last row inside, so + 1 gives the first row below the pill. With the
    // bar's top at 690, the pill's last row is 687: 687 + 1 = 690 - 2.
    EXPECT_EQ(pill.bottom() + 1, nav->mapTo(s.home(), QPoint(0, 0)).y() - 2);
    // Wide: no bar, the pill goes down to the page's edge.
    s.resize(1280);
    // Waits for the bar to go first, because the pill's place depends on it.
    ASSERT_TRUE(waitUntil([&] { return !nav->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] {
        // The mapped point lies just below the pill's last row, so two pixels stay free above the
        // page's lower edge.
        return banner->mapTo(community, QPoint(0, banner->height())).y() == community->height() - 2;
    }));
}
