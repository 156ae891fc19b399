// The nutritionist's shell in the real application: frames by width, branch entries, the
// counters, back and sign-out.
#include "app/gym_app.h"
#include "app/main_window.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/router.h"
#include "core/state/cache_providers.h"
#include "features/live/intent_sheets.h"
#include "kit/app_overlay.h"
#include "kit/shell_buttons.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/nutritionist/dashboard/nutritionist_dashboard_screen.h"
#include "workspaces/nutritionist/shell/nutritionist_home_screen.h"

#include <QEnterEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::waitUntil;

namespace {

struct NutritionistShellApp {
    testutil::TestApp app;
    MainWindow window;
    GymApp* gym = nullptr;
    int notificationSheets = 0;
    int conversationSheets = 0;
    int quits = 0;

    // The replies and the stored session are put in place before GymApp is built, so the
    // application starts as a signed-in nutritionist with one client. Both counts default to zero,
    // which means no badges.
    explicit NutritionistShellApp(int width, qint64 unreadNotifications = 0, qint64 unreadMessages = 0)
    {
        auto& b = app.backend();
        b.on("GET", "/api/nutritionist/data",
             Reply::json(QJsonObject{{"name", "Sara"},
                                     {"clients", QJsonArray{QJsonObject{{"id", "c1"}, {"name", "Anna"}}}}}));
        b.on("GET", "/api/notifications/unread-count",
             Reply::json(QJsonObject{{"unread_count", unreadNotifications}}));
        b.on("GET", "/api/messages/unread-count", Reply::json(QJsonObject{{"unread_count", unreadMessages}}));
        b.on("GET", "/api/community/pinned", Reply::json(QJsonObject{{"posts", QJsonArray{}}}));
        const QString token = QStringLiteral("tok-nutri");
        app.storeSession(token, testutil::TestApp::storedUser("N1", "sara", token, "nutritionist"));
        gym = new GymApp(app.container());
        IntentSheets& sheets = *app.container().read(intentSheetsProvider);
        // These replace the real sheets, so a tap on a top bar button shows up as a number. They
        // capture this, as does the quit handler below, so the struct must stay where it was
        // built.
        sheets.notifications = [this](QWidget*) { ++notificationSheets; };
        sheets.conversations = [this](QWidget*) { ++conversationSheets; };
        window.mount(gym);
        window.resize(width, 760);
        window.show();
        // Waits for the route and the widget, since both appear some time after the window is
        // shown. An ASSERT cannot be used in a constructor, so a timeout is recorded as a failure
        // and the test body still runs.
        EXPECT_TRUE(waitUntil([this] { return location() == QLatin1String("/nutritionist") && home(); }));
        // Counting here keeps a confirmed exit from ending the test process.
        app.container().read(appLifecycleProvider)->setQuitHandler([this] { ++quits; });
    }
    // Gives an empty string while there is no application or router yet, so it can be polled from
    // the first moment.
    QString location() const { return gym && gym->router() ? gym->router()->location() : QString(); }
    // Searches the widget tree at each call and gives null while the shell is not there, which the
    // constructor's wait relies on.
    NutritionistHomeScreen* home() const { return window.findChild<NutritionistHomeScreen*>(); }
    NutritionistDashboardScreen* dashboard() const { return window.findChild<NutritionistDashboardScreen*>(); }
    // Only the width varies, as the frames depend on it; the events are processed so that the new
    // layout is in place when the caller looks.
    void resize(int width)
    {
        window.resize(width, 760);
        QCoreApplication::processEvents();
    }
    // Looks only at the first open sheet. Empty means no sheet, the title means the exit dialog,
    // and "(other)" means some other sheet, so a failed comparison tells the cases apart.
    QString sheetTitle() const
    {
        if (gym->overlay()->sheets().isEmpty())
            return {};
        for (QLabel* l : gym->overlay()->sheets().first()->findChildren<QLabel*>())
            if (l->text() == QLatin1String("Chiudi app?"))
                return l->text();
        return QStringLiteral("(other)");
    }
};

} // namespace

// Checks both sides of the wide limit, 1024 and 1025, then 379, just under the limit for small
// cells. The same home pointer serves throughout, because a resize changes the frame inside one
// shell.
TEST(NutritionistShell, FramesFollowTheWidthAndNarrowCellsShrinkUnder380)
{
    NutritionistShellApp s(1024);
    NutritionistHomeScreen* home = s.home();
    EXPECT_FALSE(home->sidebar()->isVisible());
    EXPECT_TRUE(home->topBar()->isVisible());
    EXPECT_TRUE(home->bottomNav()->isVisible());
    EXPECT_EQ(home->bottomNav()->itemWidth(), 64);
    EXPECT_EQ(home->bottomNav()->labelPixelSize(), 11);
    // One pixel more swaps the top and bottom bars for the sidebar.
    s.resize(1025);
    EXPECT_TRUE(home->sidebar()->isVisible());
    EXPECT_FALSE(home->topBar()->isVisible());
    EXPECT_FALSE(home->bottomNav()->isVisible());
    QStringList labels;
    for (SidebarItem* item : home->sidebarItems())
        labels << item->label();
    EXPECT_EQ(labels, QStringList({"Dashboard", "Agenda", "Community", "Impostazioni"}));
    EXPECT_TRUE(home->sidebarItems().at(0)->isSelected());
    EXPECT_EQ(home->signOutItem()->label(), "Esci");
    auto* badge = home->sidebar()->findChild<QLabel*>("nutritionistRoleBadge");
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(), "Nutrizionista");
    // Back to the narrow frame with smaller cells: the width goes from 64 to 56 and the label from
    // 11 to 9 pixels.
    s.resize(379);
    EXPECT_EQ(home->bottomNav()->itemWidth(), 56);
    EXPECT_EQ(home->bottomNav()->labelPixelSize(), 9);
    EXPECT_EQ(home->bottomNav()->cellRect(2).width(), 56);
    // The bottom bar is a single widget, so the tap is aimed at a cell through cellRect. Cell 3 is
    // the settings branch, in the same order as the sidebar's entries.
    QTest::mouseClick(home->bottomNav(), Qt::LeftButton, {}, home->bottomNav()->cellRect(3).center());
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/nutritionist/settings"); }));
    EXPECT_EQ(home->bottomNav()->currentBranch(), 3);
}

// Starts with 120 unread notifications, to show that the number is not cut to something like
// "99+", and with no unread messages.
TEST(NutritionistShell, BadgesShowTheWholeCountAndNoneAtZero)
{
    NutritionistShellApp s(800, 120, 0);
    NutritionistHomeScreen* home = s.home();
    // The counts come from requests, so the badge appears only after the answer.
    ASSERT_TRUE(waitUntil([&] { return home->notificationsBadge()->isVisible(); }));
    EXPECT_EQ(home->notificationsBadge()->text(), "120");
    EXPECT_FALSE(home->messagesBadge()->isVisible());
    // The entries are the client home's counters by name: the chat's invalidation reaches them.
    s.app.backend().on("GET", "/api/messages/unread-count", Reply::json(QJsonObject{{"unread_count", 7}}));
    // Changing the reply alone does nothing to a count already read; the invalidation makes the
    // shell ask again and get 7.
    s.app.container().invalidate(QStringLiteral("unreadMessagesProvider"));
    ASSERT_TRUE(waitUntil([&] { return home->messagesBadge()->isVisible(); }));
    EXPECT_EQ(home->messagesBadge()->text(), "7");
    // A failed count shows no badge.
    s.app.backend().on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{{"detail", "x"}}, 500));
    s.app.container().invalidate(QStringLiteral("unreadNotificationsProvider"));
    // The earlier 120 must go as well: after an error the last good number is not kept on show.
    ASSERT_TRUE(waitUntil([&] { return !home->notificationsBadge()->isVisible(); }));
    // Without a position the click lands in the middle of the widget. The notifications button is
    // tapped while its badge is hidden, so it must work without one.
    QTest::mouseClick(home->topBar()->findChild<QWidget*>("topBarNotifications"), Qt::LeftButton);
    QTest::mouseClick(home->topBar()->findChild<QWidget*>("topBarMessages"), Qt::LeftButton);
    EXPECT_EQ(s.notificationSheets, 1);
    EXPECT_EQ(s.conversationSheets, 1);
    // The pinned showcase was read once the shell was built.
    EXPECT_FALSE(s.app.backend().requestsTo("GET", "/api/community/pinned").isEmpty());
}

// Goes from the dashboard to the schedule and back in the wide frame, with a typed search as the
// state that must survive.
TEST(NutritionistShell, CurrentBranchShowsItsFirstViewAnotherKeepsItsState)
{
    NutritionistShellApp s(1280);
    NutritionistHomeScreen* home = s.home();
    NutritionistDashboardScreen* dash = s.dashboard();
    ASSERT_NE(dash, nullptr);
    // The search field used below is the wide list's, so the test waits until that list is there.
    ASSERT_TRUE(waitUntil([&] { return dash->state().searchQuery.isEmpty() && dash->wideList(); }));
    QTest::keyClicks(dash->searchEdit(true), "An");
    // The state holds the query in lower case, while the field keeps "An" as typed.
    EXPECT_EQ(dash->state().searchQuery, "an");
    auto click = [&](SidebarItem* item) {
        QTest::mouseClick(item, Qt::LeftButton, {}, item->rect().center());
    };
    click(home->sidebarItems().at(1));
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/nutritionist/schedule"); }));
    EXPECT_TRUE(home->sidebarItems().at(1)->isSelected());
    EXPECT_FALSE(home->sidebarItems().at(0)->isSelected());
    // Another branch: shown as it was left, the same dashboard with its search.
    click(home->sidebarItems().at(0));
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/nutritionist"); }));
    // The same pointer shows that the dashboard was kept, not built again with its text restored.
    EXPECT_EQ(s.dashboard(), dash);
    EXPECT_EQ(dash->searchEdit(true)->text(), "An");
}

namespace {

// A router of its own: the nutritionist's shell over four branches, two with a second page.
struct NutritionistShellRouter {
    // Declared first, so it outlives the router and the window, whose shell uses its container.
    testutil::TestApp app;
    QWidget window;
    // Goes before the window that holds its view.
    std::unique_ptr<Router> router;

    // Builds the shell without GymApp or MainWindow. Navigation takes effect within the call here,
    // so the test compares locations without waiting.
    NutritionistShellRouter()
    {
        const QString token = QStringLiteral("tok-nutri");
        app.storeSession(token, testutil::TestApp::storedUser("N1", "sara", token, "nutritionist"));
        app.backend().on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{}));
        app.backend().on("GET", "/api/messages/unread-count", Reply::json(QJsonObject{}));
        ProviderContainer* c = &app.container();
        // The builder keeps the bare pointer and reads it when the page is made, so path must be a
        // string literal or live as long as the routes.
        auto page = [](const char* path) {
            return RouteNode::pageRoute(QString::fromLatin1(path), [path](const RouteState&) {
                auto* l = new QLabel(QString::fromLatin1(path));
                l->setObjectName(QString::fromLatin1(path));
                return l;
            });
        };
        // The order of the branches is the order of the sidebar's entries, so click(1) opens the
        // schedule. The first page of each branch is its first view.
        QList<RouteNode> routes{RouteNode::tabShellRoute(
            [c](TabShell& shell) { return new NutritionistHomeScreen(*c, shell); },
            {{page("/nutritionist"), page("/nutritionist/pushed")},
             {page("/nutritionist/schedule"), page("/nutritionist/schedule/day")},
             {page("/nutritionist/community")},
             {page("/nutritionist/settings")}})};
        router = std::make_unique<Router>(routes, nullptr);
        auto* col = new QVBoxLayout(&window);
        col->setContentsMargins(0, 0, 0, 0);
        col->addWidget(router->view());
        window.resize(1280, 800);
        window.show();
        router->go(QStringLiteral("/nutritionist"));
    }
    NutritionistHomeScreen* home() const { return window.findChild<NutritionistHomeScreen*>(); }
    void click(int i)
    {
        SidebarItem* item = home()->sidebarItems().at(i);
        QTest::mouseClick(item, Qt::LeftButton, {}, item->rect().center());
    }
};

} // namespace

// Only a click on the branch already shown resets it. The dashboard holds its pushed page while
// the schedule is open, loses it at the second click on entry 0, and the schedule still has its
// day page afterwards.
TEST(NutritionistShell, BranchLeftKeepsItsPagesTheCurrentOneShowsItsFirst)
{
    NutritionistShellRouter r;
    ASSERT_NE(r.home(), nullptr);
    r.router->push(QStringLiteral("/nutritionist/pushed"));
    ASSERT_EQ(r.router->location(), QStringLiteral("/nutritionist/pushed"));
    r.click(1);
    EXPECT_EQ(r.router->location(), QStringLiteral("/nutritionist/schedule"));
    r.router->push(QStringLiteral("/nutritionist/schedule/day"));
    // Back to the dashboard: its pushed page is still there (unlike the owner's shell).
    r.click(0);
    EXPECT_EQ(r.router->location(), QStringLiteral("/nutritionist/pushed"));
    // The current branch again: its first view.
    r.click(0);
    EXPECT_EQ(r.router->location(), QStringLiteral("/nutritionist"));
    r.click(1);
    EXPECT_EQ(r.router->location(), QStringLiteral("/nutritionist/schedule/day"));
    // Back off the first branch: the dashboard at its first view.
    r.home()->handleBack();
    // One step back is enough from the day page: it leaves the branch instead of uncovering the
    // schedule's first page.
    EXPECT_EQ(r.router->location(), QStringLiteral("/nutritionist"));
}

// Follows back through its two stages, off another branch and then on the dashboard, and answers
// the exit question both ways.
TEST(NutritionistShell, BackGoesToTheDashboardThenAsksAndYesQuits)
{
    NutritionistShellApp s(800);
    NutritionistHomeScreen* home = s.home();
    home->goTo(1);
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/nutritionist/schedule"); }));
    home->handleBack();
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/nutritionist"); }));
    // The first back was used up by the move to the dashboard, so nothing is asked yet.
    EXPECT_TRUE(s.gym->overlay()->sheets().isEmpty());
    home->handleBack();
    ASSERT_EQ(s.gym->overlay()->sheets().size(), 1);
    EXPECT_EQ(s.sheetTitle(), "Chiudi app?");
    // Looks the button up in the sheet open at that moment, since each question opens a new
    // dialog. A sheet must be open, as first() needs a list that is not empty.
    auto button = [&](const char* name) {
        return s.gym->overlay()->sheets().first()->findChild<QPushButton*>(QLatin1String(name));
    };
    ASSERT_NE(button("cancelButton"), nullptr);
    EXPECT_EQ(button("cancelButton")->text(), "No");
    EXPECT_EQ(button("confirmButton")->text(), "Sì");
    button("cancelButton")->click();
    // The sheet leaves the list some time after the click. Waiting here makes sure that the next
    // dialog is the only one counted.
    ASSERT_TRUE(waitUntil([&] { return s.gym->overlay()->sheets().isEmpty(); }));
    EXPECT_EQ(s.quits, 0);
    EXPECT_TRUE(s.window.isVisible());
    // A "No" holds only for that one time; the next back asks again.
    home->handleBack();
    ASSERT_EQ(s.gym->overlay()->sheets().size(), 1);
    // The buttons' own clicks: the dialog is still scaling in, where a pointer would hit the barrier.
    button("confirmButton")->click();
    ASSERT_TRUE(waitUntil([&] { return s.quits == 1; }));
}

// Checks an entry's hover levels first, then that signing out leads to the login page with no
// question in between.
TEST(NutritionistShell, EsciSignsOutAtOnce)
{
    NutritionistShellApp s(1280);
    SidebarItem* out = s.home()->signOutItem();
    // Hover follows the pointer entering and leaving an entry.
    SidebarItem* item = s.home()->sidebarItems().at(2);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(item, &enter);
    EXPECT_TRUE(item->isHovered());
    // The level changes over time, hence the wait. It ends at exactly 0.5 for a hovered entry and
    // 0.0 for one at rest.
    ASSERT_TRUE(waitUntil([&] { return item->level() == 0.5; }));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(item, &leave);
    EXPECT_FALSE(item->isHovered());
    ASSERT_TRUE(waitUntil([&] { return item->level() == 0.0; }));
    // The selected entry stands at 1.0, above the hover level.
    EXPECT_EQ(s.home()->sidebarItems().at(0)->level(), 1.0);
    QTest::mouseClick(out, Qt::LeftButton, {}, out->rect().center());
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/login"); }));
    // No confirmation was opened, unlike with the exit through back.
    EXPECT_TRUE(s.gym->overlay()->sheets().isEmpty());
}
