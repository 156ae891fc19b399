/*
 * Drives a SidebarShell inside a real Router and window and checks which entry is lit, what its
 * badge shows, where it sits and how its look animates. A SidebarWorkspace wires router, tab shell
 * and sidebar together and goes to "/a". A click then travels from a SidebarItem through the
 * sidebar's callback to TabShell::goBranch(), and the tests read the outcome from the router's
 * location and from the items. The badge count comes from two file-level variables read by an
 * async provider, so a test has to set them first and invalidate the provider afterwards.
 */
#include "kit/sidebar_shell.h"

#include "core/platform/provider_container.h"
#include "core/platform/router.h"
#include "core/theme/theme.h"
#include "kit/icons/iconsax_icon.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using testutil::waitUntil;

namespace {

// The count the badge entry shows; a test sets it, then invalidates the provider.
qint64 g_sidebarTestCount = 0;
// Outlives a single test, so the test that sets it also puts it back to false at its end.
bool g_sidebarTestFails = false;

// Being a coroutine, it keeps the exception in the returned task; the failure surfaces where the
// task is awaited, not at the call.
QCoro::Task<qint64> sidebarTestCount()
{
    if (g_sidebarTestFails)
        throw std::runtime_error("unread count failed");
    co_return g_sidebarTestCount;
}

// Nothing tells the provider that the two globals changed, hence the invalidate() after every
// change in the badge test.
const AsyncProvider<qint64> sidebarTestCounter{
    QStringLiteral("sidebarTestCounter"), [](ProviderContainer&) { return sidebarTestCount(); }};

QWidget* sidebarTestPage(const RouteState& s)
{
    auto* page = new QLabel(s.location);
    page->setObjectName(s.path);
    return page;
}

// A workspace of three branches ("/a", "/b" with "/b/detail" over it, "/c") in a window with
// the sidebar beside the routed pages; entries are what the workspace hands the sidebar.
struct SidebarWorkspace {
    // Members are destroyed in reverse order: the router goes first, then the window, and the app
    // with its provider container last.
    testutil::TestApp app;
    QWidget window;
    // Both pointers are filled in by the shell builder in the constructor and own nothing.
    SidebarShell* sidebar = nullptr;
    TabShell* tabs = nullptr;
    QStringList actions;
    std::unique_ptr<Router> router;

    explicit SidebarWorkspace(std::function<QList<SidebarEntry>(SidebarWorkspace&)> entries)
    {
        const auto page = [](const char* pattern, QList<RouteNode> children = {}) {
            return RouteNode::pageRoute(QString::fromLatin1(pattern), sidebarTestPage,
                                        std::move(children));
        };
        // The builder captures this and its own copy of entries, because the routes are only put
        // to use by the router made after this statement.
        const QList<RouteNode> routes{RouteNode::tabShellRoute(
            [this, entries](TabShell& shell) {
                tabs = &shell;
                auto* frame = new QWidget(shell.view());
                auto* row = new QHBoxLayout(frame);
                row->setContentsMargins(0, 0, 0, 0);
                SidebarLook look;
                look.objectName = QStringLiteral("testSidebar");
                look.background = AppColors::surface;
                look.role = {QStringLiteral("Staff"), AppColors::primary};
                sidebar = new SidebarShell(
                    app.container(), shell, look, entries(*this),
                    [&shell](int branch) {
                        // The second argument is true only when the branch already shown is tapped
                        // again. On "/b/detail" a tap on "Secondo" gives goBranch(1, true), and
                        // the location falls back to "/b".
                        shell.goBranch(branch, branch == shell.currentIndex());
                    },
                    frame);
                row->addWidget(sidebar);
                row->addWidget(shell.content(), 1);
                return frame;
            },
            {{page("/a")}, {page("/b", {page("detail")})}, {page("/c")}})};
        router = std::make_unique<Router>(routes, nullptr);
        (new QHBoxLayout(&window))->addWidget(router->view());
        window.resize(1280, 800);
        window.show();
        router->go(QStringLiteral("/a"));
    }

    // The entries of the first two branches, then an action at the foot.
    static QList<SidebarEntry> twoBranches(SidebarWorkspace& w)
    {
        // The last entry has an action in place of a branch, so a click on it records its label
        // and leaves the router where it is.
        return {
            {.label = "Primo", .icon = iconSetGlyph("home"), .branch = 0},
            {.label = "Secondo", .icon = iconSetGlyph("calendar"), .branch = 1},
            {.label = "Notifiche",
             .icon = iconSetGlyph("notification"),
             .action = [&w](QWidget*) { w.actions << "Notifiche"; },
             .badge = countBadge(sidebarTestCounter),
             .atFoot = true},
        };
    }

    // Returns a list, not one label, so that a comparison also fails when two entries are lit at
    // once or none is.
    QStringList selected() const
    {
        QStringList out;
        for (SidebarItem* item : sidebar->items())
            if (item->isSelected())
                out << item->label();
        return out;
    }
    QStringList labels() const
    {
        QStringList out;
        for (SidebarItem* item : sidebar->items())
            out << item->label();
        return out;
    }
    // ASSERT_NE needs a void function and returns from this helper alone; after an unknown label
    // the calling test carries on.
    void click(const QString& label)
    {
        SidebarItem* item = sidebar->item(label);
        ASSERT_NE(item, nullptr) << label.toStdString();
        QTest::mouseClick(item, Qt::LeftButton, {}, item->rect().center());
    }
};

} // namespace

TEST(SidebarShell, TheBranchShownStaysLitWhenAPageIsPushedOverIt)
{
    SidebarWorkspace w(SidebarWorkspace::twoBranches);
    EXPECT_EQ(w.selected(), QStringList{"Primo"});
    w.click("Secondo");
    ASSERT_EQ(w.router->location(), QStringLiteral("/b"));
    EXPECT_EQ(w.selected(), QStringList{"Secondo"});
    // Pushed, not clicked: the page lies over branch 1 without changing the branch, so the same
    // entry has to stay lit.
    w.router->push(QStringLiteral("/b/detail"));
    ASSERT_EQ(w.router->location(), QStringLiteral("/b/detail"));
    EXPECT_EQ(w.selected(), QStringList{"Secondo"});
    // Its entry tapped again goes back to the branch's first page, still lit.
    w.click("Secondo");
    EXPECT_EQ(w.router->location(), QStringLiteral("/b"));
    EXPECT_EQ(w.selected(), QStringList{"Secondo"});
    // A route that switches the branch moves the light; an action entry never takes it.
    w.router->go(QStringLiteral("/a"));
    EXPECT_EQ(w.selected(), QStringList{"Primo"});
    w.click("Notifiche");
    EXPECT_EQ(w.actions, QStringList{"Notifiche"});
    EXPECT_EQ(w.selected(), QStringList{"Primo"});
    EXPECT_EQ(w.router->location(), QStringLiteral("/a"));
}

TEST(SidebarShell, BadgesFollowTheirCountAndFailuresShowNone)
{
    g_sidebarTestCount = 0;
    g_sidebarTestFails = false;
    SidebarWorkspace w(SidebarWorkspace::twoBranches);
    SidebarItem* bell = w.sidebar->item("Notifiche");
    // The first load must have finished, or a missing badge could just as well mean a count that
    // has not arrived yet.
    ASSERT_TRUE(
        waitUntil([&] { return w.app.container().state(sidebarTestCounter)->value().hasValue(); }));
    EXPECT_EQ(bell->badge(), std::nullopt);
    struct Case {
        qint64 count;
        bool fails;
        std::optional<QString> text;
    };
    // The cases run in this order on one item, and each expects another badge than the one before
    // it: none, "3", "99", none, "1", none. The wait below can therefore not succeed on a badge
    // left from the previous case.
    for (const Case& tc : {Case{3, false, "3"}, Case{250, false, "99"}, Case{7, true, std::nullopt},
                           Case{1, false, "1"}, Case{0, false, std::nullopt}}) {
        SCOPED_TRACE(tc.count);
        g_sidebarTestCount = tc.count;
        g_sidebarTestFails = tc.fails;
        w.app.container().invalidate(sidebarTestCounter);
        EXPECT_TRUE(waitUntil([&] { return bell->badge() == tc.text; })) << bell->count();
    }
    // Entries without a source carry none.
    EXPECT_EQ(w.sidebar->item("Primo")->count(), 0);
    g_sidebarTestFails = false;
}

TEST(SidebarShell, BadgeTextsHideZeroAndCapOnlyWhereAsked)
{
    // The cap acts above 99: capped, both 99 and 100 read "99", while an uncapped 250 stays "250".
    // Zero hides the badge with and without the cap.
    const QList<std::tuple<qint64, bool, std::optional<QString>>> cases = {
        {-3, true, std::nullopt}, {0, true, std::nullopt}, {1, true, "1"},
        {99, true, "99"},         {100, true, "99"},       {250, false, "250"},
        {0, false, std::nullopt}};
    for (const auto& [count, capped, text] : cases) {
        SCOPED_TRACE(count);
        EXPECT_EQ(shellBadgeText(count, capped), text);
        SidebarItemLook look;
        look.badgeCapped = capped;
        SidebarItem item(SidebarEntry{.label = "Agenda"}, look);
        item.setCount(count);
        EXPECT_EQ(item.badge(), text);
    }
}

TEST(SidebarShell, AnEntryAddedInOneLineShowsAboveTheFootAndNavigates)
{
    SidebarWorkspace w([](SidebarWorkspace& ws) {
        QList<SidebarEntry> entries = SidebarWorkspace::twoBranches(ws);
        // Index 2 is behind the two branch entries and ahead of the action entry; branch 2 is the
        // one that holds "/c".
        entries.insert(2, {.label = "Terzo", .icon = iconSetGlyph("setting"), .branch = 2});
        return entries;
    });
    EXPECT_EQ(w.labels(), (QStringList{"Primo", "Secondo", "Terzo", "Notifiche"}));
    SidebarItem* third = w.sidebar->item("Terzo");
    // Drawn with the branches, above the flexible gap that keeps the foot at the bottom.
    EXPECT_TRUE(third->isVisible());
    // QRect::bottom() is y + height - 1, so + 1 gives the first row below the neighbour and 4 is
    // the gap between entries.
    EXPECT_EQ(third->y(), w.sidebar->item("Secondo")->geometry().bottom() + 1 + 4);
    EXPECT_GT(w.sidebar->item("Notifiche")->y(), w.sidebar->height() / 2);
    w.click("Terzo");
    EXPECT_EQ(w.router->location(), QStringLiteral("/c"));
    EXPECT_EQ(w.selected(), QStringList{"Terzo"});
    // Three of the four entries stand for a branch; the action entry is not among them.
    EXPECT_EQ(w.sidebar->branchItems().size(), 3);
}

TEST(SidebarShell, EntriesChangeTheirLookOverTwoHundredMilliseconds)
{
    SidebarWorkspace w(SidebarWorkspace::twoBranches);
    SidebarItem* first = w.sidebar->item("Primo");
    SidebarItem* second = w.sidebar->item("Secondo");
    // Brings the opening selection to rest first, so that the levels read next are end values and
    // not a point on the way.
    testutil::finishAnimations(w.sidebar);
    EXPECT_EQ(first->level(), 1.0);
    EXPECT_EQ(second->level(), 0.0);
    // Taken before the click, while the entry is unlit: half opaque here, fully opaque once it is
    // selected.
    const QColor plain = second->itemColour();
    EXPECT_NEAR(plain.alphaF(), 0.5, 0.01);
    w.click("Secondo");
    // Under way, then at rest once the animation ends.
    EXPECT_LT(second->level(), 1.0);
    EXPECT_GT(testutil::finishAnimations(w.sidebar), 0);
    EXPECT_EQ(second->level(), 1.0);
    EXPECT_EQ(first->level(), 0.0);
    EXPECT_NEAR(second->itemColour().alphaF(), 1.0, 0.01);
}
