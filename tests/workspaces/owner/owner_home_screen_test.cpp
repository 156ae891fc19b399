// The owner's shell in the real application (branches, badges, prefetch, the live denial
// pop-up over the socket's frames) and over a router of its own with a page pushed on a branch.
#include "app/gym_app.h"
#include "app/main_window.h"
#include "core/platform/provider_container.h"
#include "core/platform/router.h"
#include "features/community/community_screen.h"
#include "features/community/create_post_sheet.h"
#include "features/live/intent_sheets.h"
#include "features/live/live_popup.h"
#include "features/live/live_providers.h"
#include "kit/app_overlay.h"
#include "kit/shell_buttons.h"
#include "support/manual_timers.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/owner/dashboard/owner_dashboard_screen.h"
#include "workspaces/owner/dashboard/owner_dashboard_tour.h"
#include "workspaces/owner/owner_provider.h"
#include "workspaces/owner/shell/owner_home_screen.h"
#include "workspaces/owner/shell/owner_nav_items.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::waitUntil;

namespace {

// The owner's shell, signed in as laura.titolare, its pop-up timers on a manual clock.
struct OwnerShellApp {
    // Declared first, so it is destroyed last: the window and its widgets go while the container
    // and the fake backend they use still exist.
    testutil::TestApp app;
    MainWindow window;
    GymApp* gym = nullptr;
    // Shared with the provider override in the constructor, so the clock a test advances is the
    // same one the shell takes its pop-up timers from.
    std::shared_ptr<testutil::ManualTimerSource> timers = std::make_shared<testutil::ManualTimerSource>();
    // Raised by the callbacks that replace the two intent sheets, so a tap can be counted without
    // a real sheet opening over the shell.
    int notificationSheets = 0;
    int conversationSheets = 0;

    // Replies, session and timer override are all in place before GymApp is built, because startup
    // may already read them. The constructor returns once the shell is on screen at /owner, so
    // tests can use home() straight away. That last check is an EXPECT because gtest's fatal
    // assertions cannot be used in a constructor; after a failure there the test still runs on.
    explicit OwnerShellApp(QSize size, qint64 unreadNotifications = 0, qint64 unreadMessages = 1)
    {
        auto& b = app.backend();
        b.on("GET", "/api/notifications/unread-count",
             Reply::json(QJsonObject{{"unread_count", unreadNotifications}}));
        b.on("GET", "/api/messages/unread-count", Reply::json(QJsonObject{{"unread_count", unreadMessages}}));
        b.on("GET", "/api/owner/dashboard-bundle", Reply::json(QJsonObject{}));
        b.on("GET", "/api/owner/crm/bundle", Reply::json(QJsonObject{}));
        b.on("GET", "/api/owner/facilities-bundle", Reply::json(QJsonObject{}));
        // A failed read is swallowed: the others stay warm.
        b.on("GET", "/api/owner/settings-bundle", Reply::json(QJsonObject{{"detail", "no"}}, 500));
        b.on("GET", "/api/community/pinned", Reply::json(QJsonObject{{"posts", QJsonArray{}}}));
        const QString token = QStringLiteral("tok-owner");
        app.storeSession(token, testutil::TestApp::storedUser("O1", "laura.titolare", token, "owner"));
        app.container().overrideWith(ownerShellTimersProvider, std::shared_ptr<TimerSource>(timers));
        gym = new GymApp(app.container());
        IntentSheets& sheets = *app.container().read(intentSheetsProvider);
        // Both lambdas hold this, so the struct has to stay where it was built; the tests keep it
        // as a local and do not copy it.
        sheets.notifications = [this](QWidget*) { ++notificationSheets; };
        sheets.conversations = [this](QWidget*) { ++conversationSheets; };
        window.mount(gym);
        window.resize(size);
        window.show();
        EXPECT_TRUE(waitUntil([this] { return location() == QLatin1String("/owner") && home(); }));
    }
    // Gives an empty string while there is no router yet, so a wait can poll it from the start
    // without a null check of its own.
    QString location() const { return gym && gym->router() ? gym->router()->location() : QString(); }
    // Looks the shell up again at each call instead of keeping a pointer, so it turns null once
    // the shell is deleted; the sign-out test waits for exactly that.
    OwnerHomeScreen* home() const { return window.findChild<OwnerHomeScreen*>(); }
    // Counts the requests recorded since the start. The number does not go back down, so a test
    // that expects another fetch compares against a running total.
    int gets(const char* path) { return int(app.backend().requestsTo("GET", path).size()); }
    // One "name|line" string per pop-up, in the order popups() gives them, for example
    // "lia|abbonamento scaduto". Without a shell the list is empty too, so an empty result alone
    // does not prove that a living shell showed nothing.
    QStringList popupTexts() const
    {
        QStringList out;
        if (OwnerHomeScreen* h = home())
            for (LivePopup* p : h->popups())
                out << p->name() + QLatin1Char('|') + p->line();
        return out;
    }
    // Goes through the fake backend's socket as compact JSON text, so the frame takes the
    // application's own path to the pop-up. Tests wait for openWebSocketCount() to be 1 before the
    // first frame, since it needs a connection to travel on.
    void sendFrame(const QJsonObject& frame)
    {
        app.backend().sendWebSocketFrame(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    }
};

// The fatal assertion leaves this helper and not the calling test, which continues after a null
// widget. It also requires the helper to return void.
void clickOwnerWidget(QWidget* w)
{
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

} // namespace

TEST(OwnerShell, PrefetchAsksEachBundleAndThePinnedShowcaseOnce)
{
    OwnerShellApp s(QSize(1280, 800));
    // The dashboard is awaited with >= 1 because two readers want it, the prefetch and the screen
    // itself. A second request then fails the exact check below instead of showing up as a timeout
    // here. The settings bundle answers 500 and must still let prefetched() become true.
    ASSERT_TRUE(waitUntil([&] {
        return s.home()->prefetched() && s.gets("/api/owner/crm/bundle") == 1
               && s.gets("/api/owner/facilities-bundle") == 1 && s.gets("/api/owner/settings-bundle") == 1
               && s.gets("/api/community/pinned") == 1 && s.gets("/api/owner/dashboard-bundle") >= 1;
    }));
    // Settle, then nothing was asked twice (the dashboard's own read shares the prefetch's).
    QCoreApplication::processEvents();
    EXPECT_EQ(s.gets("/api/owner/dashboard-bundle"), 1);
    EXPECT_EQ(s.gets("/api/owner/crm/bundle"), 1);
    // The request itself is kept, not just its count, because its query matters: ten posts asked
    // for, and no gym named.
    const QList<standin::RecordedRequest> pinned = s.app.backend().requestsTo("GET", "/api/community/pinned");
    ASSERT_EQ(pinned.size(), 1);
    EXPECT_EQ(pinned.first().queryItem("limit"), QStringLiteral("10"));
    EXPECT_TRUE(pinned.first().queryItem("gym_id").isEmpty());
}

TEST(OwnerShell, LayoutSwitchesAbove1024AndBadgesFollowTheCounts)
{
    // 1024 is the widest window that still gets the bottom bar; the resize to 1025 further down
    // crosses the limit by one pixel. The 250 unread notifications are there to go past the
    // badge's cap.
    OwnerShellApp s(QSize(1024, 800), 250, 1);
    OwnerHomeScreen* home = s.home();
    EXPECT_FALSE(home->sidebar()->isVisible());
    EXPECT_TRUE(home->bottomNav()->isVisible());
    EXPECT_TRUE(home->floatingNotifications()->isVisible());
    // The counts arrive with backend replies, after the shell is already on screen, so both badges
    // have to be waited for.
    ASSERT_TRUE(waitUntil([&] { return home->floatingNotifications()->badge() == QStringLiteral("99"); }));
    ASSERT_TRUE(waitUntil([&] { return home->floatingMessages()->badge() == QStringLiteral("1"); }));
    // The two circles sit 16 from the right edge, notifications first.
    EXPECT_EQ(home->floatingMessages()->x() + 38, home->width() - 16);
    EXPECT_LT(home->floatingNotifications()->x(), home->floatingMessages()->x());
    clickOwnerWidget(home->floatingNotifications());
    clickOwnerWidget(home->floatingMessages());
    EXPECT_EQ(s.notificationSheets, 1);
    EXPECT_EQ(s.conversationSheets, 1);
    QStringList labels;
    for (OwnerNavItem* item : home->bottomNav()->items())
        labels << item->label();
    EXPECT_EQ(labels, (QStringList{"Dashboard", "CRM", "Strutture", "Community", "Profilo"}));
    // Index 2 is "Strutture" in the label list just checked. The sidebar uses the same order,
    // which is why its item 2 must be the selected one after the resize.
    clickOwnerWidget(home->bottomNav()->items().at(2));
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/owner/facilities"); }));
    EXPECT_TRUE(home->bottomNav()->items().at(2)->isSelected());

    // The same shell object is kept across the change of layout: home is still used below, and the
    // chosen branch and the counts must carry over to the sidebar without a new wait.
    s.window.resize(1025, 800);
    QCoreApplication::processEvents();
    EXPECT_TRUE(home->sidebar()->isVisible());
    EXPECT_FALSE(home->bottomNav()->isVisible());
    EXPECT_FALSE(home->floatingMessages()->isVisible());
    EXPECT_EQ(home->notificationsItem()->badge(), QStringLiteral("99"));
    EXPECT_EQ(home->messagesItem()->badge(), QStringLiteral("1"));
    EXPECT_TRUE(home->sidebarItems().at(2)->isSelected());
    clickOwnerWidget(home->messagesItem());
    // The floating circle already raised this counter to 1, so 2 shows that the sidebar's entry
    // reaches the same callback.
    EXPECT_EQ(s.conversationSheets, 2);
    // "Esci" signs out and the router leaves the owner's pages.
    clickOwnerWidget(home->signOutItem());
    ASSERT_TRUE(waitUntil([&] { return s.location().startsWith(QLatin1String("/login")); }));
}

TEST(OwnerShell, BadgeTextsFollowTheCountRule)
{
    // Zero and negative counts give no text at all rather than "0". 1 to 99 appear as they are,
    // and from 100 on the text stays "99", without a plus sign.
    const QList<QPair<qint64, std::optional<QString>>> cases = {
        {0, std::nullopt}, {-3, std::nullopt}, {1, QStringLiteral("1")}, {99, QStringLiteral("99")},
        {100, QStringLiteral("99")}, {250, QStringLiteral("99")}};
    for (const auto& [count, text] : cases)
        EXPECT_EQ(shellBadgeText(count), text) << count;
}

TEST(OwnerShell, BackOnAnotherBranchGoesToTheDashboardThenAsksToClose)
{
    OwnerShellApp s(QSize(1280, 800));
    clickOwnerWidget(s.home()->sidebarItems().at(1));
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/owner/crm"); }));
    // From the CRM branch, back changes the branch and opens no sheet. The question about closing
    // is kept for a back on the dashboard, which the next handleBack() call makes.
    s.gym->back();
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/owner"); }));
    EXPECT_TRUE(s.gym->overlay()->sheets().isEmpty());
    s.home()->handleBack();
    // Checked without a wait, so the sheet has to be open by the time handleBack() returns. The
    // location stays at /owner while the question is up.
    ASSERT_EQ(s.gym->overlay()->sheets().size(), 1);
    bool asks = false;
    for (QLabel* l : s.gym->overlay()->sheets().first()->findChildren<QLabel*>())
        asks = asks || l->text() == QLatin1String("Chiudi app?");
    EXPECT_TRUE(asks);
    EXPECT_EQ(s.location(), QLatin1String("/owner"));
}

TEST(OwnerShell, DenialsOpenPopupsThatCloseAfterSixSecondsAndRefetchTheCrm)
{
    OwnerShellApp s(QSize(1280, 800));
    ASSERT_TRUE(waitUntil([&] { return s.app.backend().openWebSocketCount() == 1; }));
    // The prefetch's own read must be finished before the first denial. Otherwise it could be
    // mistaken for the refetch, which is counted from 1 upwards.
    ASSERT_TRUE(waitUntil([&] { return s.gets("/api/owner/crm/bundle") == 1; }));
    struct DenialCase {
        QJsonValue username;
        QJsonValue reason;
        QString text;
    };
    // Three reasons have an Italian text, and one without a translation is shown as it came. The
    // last case leaves both fields out: the name falls back to "Cliente" and the line stays empty.
    const std::vector<DenialCase> cases = {
        {"lia", "no_subscription", "lia|nessun abbonamento attivo"},
        {"lia", "subscription_expired", "lia|abbonamento scaduto"},
        {"lia", "invalid_subscription_period", "lia|periodo abbonamento non valido"},
        {"lia", "badge_revoked", "lia|badge_revoked"},
        {QJsonValue(), QJsonValue(), "Cliente|"},
    };
    int crmGets = 1;
    for (const DenialCase& d : cases) {
        // A null value in the case means the key is missing from the frame, not that it is sent as
        // JSON null.
        QJsonObject frame{{"type", "client_denied"}};
        if (!d.username.isNull())
            frame.insert("username", d.username);
        if (!d.reason.isNull())
            frame.insert("reason", d.reason);
        s.sendFrame(frame);
        ASSERT_TRUE(waitUntil([&] { return s.popupTexts().size() == 1; }));
        EXPECT_EQ(s.popupTexts().first(), d.text);
        // The CRM's bundle was dropped: its next reader fetches it again.
        ++crmGets;
        s.app.container().state(ownerCrmBundleProvider);
        ASSERT_TRUE(waitUntil([&] { return s.gets("/api/owner/crm/bundle") == crmGets; }));
        // Checks both sides of the limit: at 5999 ms the pop-up is still there, at 6000 it is
        // gone. Each pass must end with none left, because the next one waits for exactly one.
        s.timers->advance(5999);
        EXPECT_EQ(s.popupTexts().size(), 1);
        s.timers->advance(1);
        EXPECT_TRUE(s.popupTexts().isEmpty());
    }
    // Two in a row: two pop-ups, each closing at its own time; one tapped away early leaves the
    // other alone when its six seconds end.
    s.sendFrame({{"type", "client_denied"}, {"username", "a"}});
    ASSERT_TRUE(waitUntil([&] { return s.popupTexts().size() == 1; }));
    // Times from a's arrival: b comes at 2000 and a is tapped away at that moment. At 6000, when
    // a's timer would have ended, b is 4000 old and must remain; at 8000 b reaches its own six
    // seconds.
    s.timers->advance(2000);
    s.sendFrame({{"type", "client_denied"}, {"username", "b"}});
    ASSERT_TRUE(waitUntil([&] { return s.popupTexts().size() == 2; }));
    LivePopup* first = s.home()->popups().first();
    // The point is in the bottom left corner, away from the card, so it lands on the barrier. The
    // click is sent to this widget directly, so the second pop-up does not take it.
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(5, first->height() - 5));
    EXPECT_EQ(s.popupTexts(), QStringList{"b|"});
    s.timers->advance(4000);
    EXPECT_EQ(s.popupTexts(), QStringList{"b|"});
    s.timers->advance(2000);
    EXPECT_TRUE(s.popupTexts().isEmpty());
}

TEST(OwnerShell, ADenialWhileTheWelcomeSheetIsOpenShowsItsPopupAboveTheSheet)
{
    OwnerShellApp s(QSize(1280, 800));
    ASSERT_TRUE(waitUntil([&] { return s.app.backend().openWebSocketCount() == 1; }));
    OwnerDashboardScreen* dashboard = nullptr;
    // The condition stores the pointer as it polls, so once the wait succeeds dashboard is already
    // set.
    ASSERT_TRUE(waitUntil([&] { return (dashboard = s.window.findChild<OwnerDashboardScreen*>()) != nullptr; }));
    // Opened directly through the tour's provider, so the test does not depend on when the tour
    // would start by itself.
    s.app.container().read(ownerDashboardTourProvider)->showWelcomeSheet(dashboard);
    QWidget* welcome = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        welcome = s.window.findChild<QWidget*>("onboardingWelcomeSheet");
        return welcome && welcome->isVisible();
    }));
    s.sendFrame({{"type", "client_denied"}, {"username", "lia"}, {"reason", "no_subscription"}});
    ASSERT_TRUE(waitUntil([&] { return s.popupTexts().size() == 1; }));
    LivePopup* popup = s.home()->popups().first();
    // What the window shows at the card's centre, and over the sheet's panel, is the pop-up.
    auto shownAt = [&](QPoint at) {
        // childAt() gives the deepest visible child at a point, which may be a label inside the
        // card, so the walk goes up through the parents until it meets the pop-up or runs out.
        // Points must be in the window's coordinates, hence the mapTo() calls.
        for (QWidget* w = s.window.childAt(at); w; w = w->parentWidget())
            if (w == popup)
                return true;
        return false;
    };
    EXPECT_TRUE(shownAt(popup->mapTo(&s.window, popup->cardRect().center())));
    EXPECT_TRUE(shownAt(welcome->mapTo(&s.window, welcome->rect().center())));
    EXPECT_TRUE(welcome->isVisible());
    // A sheet that opens while the pop-up shows stays under it too.
    auto* later = new QLabel(QStringLiteral("Dopo"));
    // A minimum size gives the sheet a real area, so its centre is a meaningful point to probe.
    later->setMinimumSize(300, 300);
    s.gym->overlay()->openSheet(later, Qt::black, SheetOptions{});
    ASSERT_TRUE(waitUntil([&] { return later->isVisible(); }));
    EXPECT_TRUE(shownAt(popup->mapTo(&s.window, popup->cardRect().center())));
    EXPECT_TRUE(shownAt(later->mapTo(&s.window, later->rect().center())));
    // The barrier closes the pop-up alone; the sheet stays.
    QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(5, popup->height() - 5));
    EXPECT_TRUE(s.popupTexts().isEmpty());
    EXPECT_TRUE(welcome->isVisible());
}

TEST(OwnerShell, ADenialAfterSignOutShowsNothing)
{
    OwnerShellApp s(QSize(1280, 800));
    clickOwnerWidget(s.home()->signOutItem());
    ASSERT_TRUE(waitUntil([&] { return s.location().startsWith(QLatin1String("/login")); }));
    // When every store answers at once the sign-out ends inside the click, which QTest delivers
    // outside any event handler: the shell's deferred delete is then posted at loop level 0,
    // which an application's exec() runs but processEvents() never does unless asked.
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return s.home() == nullptr;
    }));
    DeskFrameEvent event;
    event.sequence = 99;
    event.frame = QJsonObject{{"type", "client_denied"}, {"username", "late"}};
    // The notifier is set by hand, so the denial arrives even if signing out has closed the
    // socket.
    s.app.container().set(denialNotifier, std::optional<DeskFrameEvent>(event));
    QCoreApplication::processEvents();
    // Searches the whole window. popupTexts() would be empty here simply because there is no
    // shell, and would prove nothing.
    EXPECT_EQ(s.window.findChild<LivePopup*>(), nullptr);
}

namespace {

// A router of its own: the owner's shell over five branches, the first with a second page.
struct OwnerShellRouter {
    testutil::TestApp app;
    QWidget window;
    // Goes before the window that holds its view.
    std::unique_ptr<Router> router;

    OwnerShellRouter()
    {
        const QString token = QStringLiteral("tok-owner");
        app.storeSession(token, testutil::TestApp::storedUser("O1", "laura.titolare", token, "owner"));
        app.backend().on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{}));
        app.backend().on("GET", "/api/messages/unread-count", Reply::json(QJsonObject{}));
        ProviderContainer* c = &app.container();
        // Each page is a label named after its path, so currentPage()->objectName() tells which
        // page is shown. The lambda keeps the bare pointer, which is fine for string literals
        // because they last as long as the program; a temporary string's data would not.
        auto page = [](const char* path) {
            return RouteNode::pageRoute(QString::fromLatin1(path), [path](const RouteState&) {
                auto* l = new QLabel(QString::fromLatin1(path));
                l->setObjectName(QString::fromLatin1(path));
                return l;
            });
        };
        // The builder captures the container pointer by value, since the local variable c ends
        // with this constructor while the container lives on in app.
        QList<RouteNode> routes{RouteNode::tabShellRoute(
            [c](TabShell& shell) { return new OwnerHomeScreen(*c, shell); },
            {{page("/owner"), page("/owner/pushed")}, {page("/owner/crm")}, {page("/owner/facilities")},
             {page("/owner/community")}, {page("/owner/profile")}})};
        router = std::make_unique<Router>(routes, nullptr);
        auto* col = new QVBoxLayout(&window);
        col->setContentsMargins(0, 0, 0, 0);
        col->addWidget(router->view());
        window.resize(1280, 800);
        window.show();
        router->go(QStringLiteral("/owner"));
    }
    OwnerHomeScreen* home() const { return window.findChild<OwnerHomeScreen*>(); }
};

} // namespace

TEST(OwnerShell, GoToClosesThePagesPushedOnTheBranchLeft)
{
    OwnerShellRouter r;
    ASSERT_NE(r.home(), nullptr);
    r.router->push(QStringLiteral("/owner/pushed"));
    ASSERT_EQ(r.router->stack(), (QStringList{"/owner", "/owner/pushed"}));
    // Leaves the first branch with a page still pushed on it. Coming back must find the stack cut
    // to its first page, and the page shown must agree with the stack.
    clickOwnerWidget(r.home()->sidebarItems().at(1));
    EXPECT_EQ(r.router->location(), QStringLiteral("/owner/crm"));
    clickOwnerWidget(r.home()->sidebarItems().at(0));
    EXPECT_EQ(r.router->location(), QStringLiteral("/owner"));
    EXPECT_EQ(r.router->stack(), QStringList{"/owner"});
    EXPECT_EQ(r.router->currentPage()->objectName(), QStringLiteral("/owner"));
    // A tap on the branch on screen brings it back to its first page.
    r.router->push(QStringLiteral("/owner/pushed"));
    ASSERT_EQ(r.router->location(), QStringLiteral("/owner/pushed"));
    clickOwnerWidget(r.home()->sidebarItems().at(0));
    EXPECT_EQ(r.router->stack(), QStringList{"/owner"});
    // The branch left keeps its place when nothing was pushed on it.
    clickOwnerWidget(r.home()->sidebarItems().at(3));
    EXPECT_EQ(r.router->location(), QStringLiteral("/owner/community"));
    // Back off the first branch: the dashboard at its first page.
    r.home()->handleBack();
    EXPECT_EQ(r.router->location(), QStringLiteral("/owner"));
}

TEST(OwnerShell, TheCommunityBranchOpensThePostComposerWithTheOwnersChoices)
{
    // One pass per layout, each with an application of its own: 1280 goes through the sidebar, 800
    // through the bottom bar. A fatal failure in the first pass skips the second.
    for (const QSize size : {QSize(1280, 800), QSize(800, 900)}) {
        SCOPED_TRACE(size.width());
        OwnerShellApp s(size);
        s.app.backend().on("GET", "/api/community/feed",
                           Reply::json(QJsonObject{{"posts", QJsonArray{}}, {"has_more", false}}));
        OwnerHomeScreen* home = s.home();
        if (size.width() > 1024)
            clickOwnerWidget(home->sidebarItems().at(3));
        else
            clickOwnerWidget(home->bottomNav()->items().at(3));
        ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/owner/community"); }));
        CommunityScreen* community = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            community = home->findChild<CommunityScreen*>();
            return community && community->isVisible();
        }));
        auto* entry = community->findChild<QPushButton*>(QStringLiteral("newPostButton"));
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(entry->isVisible());
        // Beside "Banner", not over it.
        ASSERT_NE(community->bannerButton(), nullptr);
        // geometry() is relative to the parent, so these two comparisons hold as long as both
        // buttons share one.
        EXPECT_FALSE(entry->geometry().intersects(community->bannerButton()->geometry()));
        EXPECT_EQ(entry->geometry().bottom(), community->bannerButton()->geometry().bottom());
        if (size.width() <= 1024) {
            // Above the floating bar, two pixels clear of it.
            const QRect bar = home->bottomNav()->geometry();
            for (QWidget* pill :
                 {static_cast<QWidget*>(entry), static_cast<QWidget*>(community->bannerButton())}) {
                // The pills and the bar sit under different parents, so the pills are moved into
                // the shell's coordinates before comparing.
                const QRect onHome(pill->mapTo(home, QPoint(0, 0)), pill->size());
                EXPECT_FALSE(onHome.intersects(bar));
                // QRect::bottom() is the last row inside the rectangle, so adding 1 gives the
                // first row below it. With the bar's top at 840, a pill ends on row 837 and rows
                // 838 and 839 stay free.
                EXPECT_EQ(onHome.bottom() + 1, bar.top() - 2);
            }
        }
        clickOwnerWidget(entry);
        ASSERT_TRUE(waitUntil([&] {
            return community->composer() != nullptr && community->composer()->isVisible();
        }));
        CreatePostSheet* composer = community->composer();
        QStringList chips;
        for (QPushButton* chip : composer->categoryChips())
            chips << chip->text().trimmed();
        // Fatal, because the tap on chip 3 below needs all four to be there, with "Sfida" last.
        ASSERT_EQ(chips, (QStringList{"News", "Promo", "Evento", "Sfida"}));
        EXPECT_NE(composer->gymPill(), nullptr);
        // The challenge is the owner's alone, reached through its chip.
        clickOwnerWidget(composer->categoryChips().at(3));
        ASSERT_TRUE(waitUntil(
            [&] { return composer->questSection() && composer->questSection()->isVisible(); }));
        EXPECT_NE(composer->bannerPanel(), nullptr);
    }
}
