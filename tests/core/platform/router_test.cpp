/*
 * Drives a Router over a small route table and checks where a location leads after redirects, what
 * the page stack holds, which widgets are kept or built again, and when signals fire. Pages are
 * labels that carry the state they were made from as properties, so a test reads back from the
 * shown widget what the router passed in. Table supplies the routes; its shell builders write into
 * it through a captured this, so a test that uses one declares it before its Router and keeps it
 * in place. The tests then call go, push, pop and goBranch and look at location, stack and
 * currentPage after the step.
 */
#include "core/platform/router.h"

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A page that tells what it was built from.
QWidget* page(const RouteState& s)
{
    auto* label = new QLabel(s.location);
    label->setObjectName(s.path);
    label->setProperty("params", QVariant::fromValue(s.params.value(QStringLiteral("id"))));
    // A query without a section gives an empty string here, so a page can't tell a missing section
    // from an empty one.
    label->setProperty("section", s.queryValue(QStringLiteral("section")).value_or(QString()));
    label->setProperty("extra", s.extra);
    // Stored as QObject*, the type the placement test asks the property for before it casts back
    // to QStackedWidget.
    label->setProperty("madeFor", QVariant::fromValue(static_cast<QObject*>(s.view)));
    return label;
}

// A child's pattern has no leading slash and continues its parent's: "user/:id" under "/community"
// answers to /community/user/7.
RouteNode pageAt(const char* pattern, QList<RouteNode> children = {})
{
    return RouteNode::pageRoute(QString::fromLatin1(pattern), page, std::move(children));
}

// A role with two tabs inside a shell that also holds pages of its own, and top-level pages.
struct Table {
    // The two counters tell a shell that was kept from one that was built again, which the
    // location alone would not show.
    int shellsBuilt = 0;
    int tabShellsBuilt = 0;
    // Null until a location under the tabs is first opened, then the latest tab shell built.
    // Opening /gym/5 directly builds the outer shell without it.
    TabShell* tabs = nullptr;
    // The stack each shell was told it goes in, in the order they were made.
    QList<QWidget*> shellViews;
    // QPointer turns null when its widget is destroyed, so a test can check that a shell still
    // exists before using it.
    QList<QPointer<QWidget>> shellWidgets;

    // The shell builders capture this and run later, during navigation, not while the list is
    // made.
    QList<RouteNode> routes()
    {
        return {
            RouteNode::redirectRoute(QStringLiteral("/"),
                                     [](const RouteState&) { return QStringLiteral("/home"); }),
            pageAt("/login"),
            pageAt("/post/:id"),
            pageAt("/settings"),
            RouteNode::redirectRoute(QStringLiteral("/staff"),
                                     [](const RouteState&) { return QStringLiteral("/staff/members"); }),
            pageAt("/staff/members"),
            RouteNode::shellRoute(
                [this](QWidget* content, QWidget* view) {
                    ++shellsBuilt;
                    shellViews << view;
                    // The frame is made as a child of the stack it was told about. The layout then
                    // reparents content to the frame, so the shell wraps what the router shows
                    // inside it.
                    auto* frame = new QWidget(view);
                    shellWidgets << frame;
                    frame->setObjectName(QStringLiteral("clientShell"));
                    (new QVBoxLayout(frame))->addWidget(content);
                    return frame;
                },
                {pageAt("/gym/:id"),
                 RouteNode::tabShellRoute(
                     [this](TabShell& shell) {
                         ++tabShellsBuilt;
                         tabs = &shell;
                         shellViews << shell.view();
                         // Same pattern as the outer shell, but stack and content come from the
                         // TabShell; shell.content() is the widget that the frame's layout takes
                         // in.
                         auto* frame = new QWidget(shell.view());
                         shellWidgets << frame;
                         (new QVBoxLayout(frame))->addWidget(shell.content());
                         return frame;
                     },
                     {{pageAt("/home")},
                      {pageAt("/community", {pageAt("user/:id")})}})}),
        };
    }
};

} // namespace

TEST(RouterTest, LocationsLeadToTheirPagesThroughRedirects)
{
    struct Case {
        const char* go;
        const char* location;
        // The expected pages from the bottom up. A nested route puts its parent's page below its
        // own, which is why /community/user/7 gives two entries and /post/42 one.
        QStringList stack;
    };
    const std::vector<Case> cases{
        {"/", "/home", {"/home"}},
        {"/staff", "/staff/members", {"/staff/members"}},
        {"/post/42", "/post/42", {"/post/42"}},
        {"/community/user/7", "/community/user/7", {"/community", "/community/user/7"}},
        {"/settings?section=fiscale", "/settings?section=fiscale", {"/settings?section=fiscale"}},
        {"/nowhere", "/nowhere", {"/nowhere"}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.go);
        // A new table and router for each case, so no page left by an earlier case can show up in
        // the stack.
        Table t;
        Router r(t.routes(), nullptr);
        r.go(QString::fromLatin1(tc.go));
        EXPECT_EQ(r.location(), QString::fromLatin1(tc.location));
        EXPECT_EQ(r.stack(), tc.stack);
    }
    Table t;
    Router r(t.routes(), nullptr);
    r.go(QStringLiteral("/settings?section=fiscale"));
    EXPECT_EQ(r.currentPage()->property("section").toString(), QStringLiteral("fiscale"));
    r.go(QStringLiteral("/community/user/7"));
    EXPECT_EQ(r.currentPage()->property("params").toString(), QStringLiteral("7"));
    r.go(QStringLiteral("/nowhere"));
    // An unmatched location is kept as the location, as the last case above shows; only the page
    // differs, and it is known by this object name.
    EXPECT_EQ(r.currentPage()->objectName(), QStringLiteral("routeNotFound"));
}

TEST(RouterTest, TabsKeepTheirPagesAndStacksWhileAnotherTabShows)
{
    Table t;
    Router r(t.routes(), nullptr);
    r.go(QStringLiteral("/home"));
    // Held as a QPointer so the end of the test can tell a page that was hidden from one that was
    // destroyed.
    QPointer<QWidget> home = r.currentPage();
    ASSERT_TRUE(t.tabs);
    EXPECT_EQ(t.tabs->currentIndex(), 0);

    // The spy starts after the first go, so the count covers the goBranch calls alone: 0 to 1, 1
    // to 0 and 0 to 1 make three. The last call, goBranch(1, true), resets the stack of the tab
    // already shown and adds none.
    QSignalSpy tabChanges(t.tabs, &TabShell::currentIndexChanged);
    t.tabs->goBranch(1);
    EXPECT_EQ(r.location(), QStringLiteral("/community"));
    r.push(QStringLiteral("/community/user/3"));
    EXPECT_EQ(r.stack(), (QStringList{"/community", "/community/user/3"}));
    QPointer<QWidget> profile = r.currentPage();

    t.tabs->goBranch(0);
    EXPECT_EQ(r.currentPage(), home.data());   // the same page, not a new one
    t.tabs->goBranch(1);
    EXPECT_EQ(r.location(), QStringLiteral("/community/user/3"));
    EXPECT_EQ(r.currentPage(), profile.data());
    t.tabs->goBranch(1, true);   // back to the tab's first page
    EXPECT_EQ(r.location(), QStringLiteral("/community"));
    EXPECT_EQ(tabChanges.count(), 3);
    EXPECT_EQ(t.shellsBuilt, 1);
    EXPECT_EQ(t.tabShellsBuilt, 1);
    // No event loop runs here, so a page given up with deleteLater() would still exist. Delivering
    // the deferred deletes makes the QPointer checks meaningful: the profile page taken off its
    // tab goes, the home page of the hidden tab stays.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(profile.isNull());
    EXPECT_FALSE(home.isNull());
}

TEST(RouterTest, PushAndPopFollowTheNavigatorThatHoldsThePage)
{
    Table t;
    Router r(t.routes(), nullptr);
    r.go(QStringLiteral("/home"));
    QPointer<QWidget> home = r.currentPage();

    // A page of the shell goes over the tabs and comes back to them.
    r.push(QStringLiteral("/gym/5"), QStringLiteral("with extra"));
    EXPECT_EQ(r.location(), QStringLiteral("/gym/5"));
    EXPECT_EQ(r.currentPage()->property("extra").toString(), QStringLiteral("with extra"));
    EXPECT_TRUE(r.canPop());
    r.pop();
    EXPECT_EQ(r.location(), QStringLiteral("/home"));
    EXPECT_EQ(r.currentPage(), home.data());

    // A top-level page goes over the whole shell.
    r.push(QStringLiteral("/settings"));
    EXPECT_EQ(r.location(), QStringLiteral("/settings"));
    EXPECT_TRUE(r.canPop());
    r.pop();
    EXPECT_EQ(r.location(), QStringLiteral("/home"));
    // The same pointer as before the push shows that the shell and its tab lived on beneath the
    // top-level page.
    EXPECT_EQ(r.currentPage(), home.data());

    // With nothing left to pop, pop() leaves the location alone and emits backAtRoot instead.
    QSignalSpy back(&r, &Router::backAtRoot);
    EXPECT_FALSE(r.canPop());
    r.pop();
    EXPECT_EQ(back.count(), 1);
    EXPECT_EQ(r.location(), QStringLiteral("/home"));

    // Leaving the shell drops it; coming back builds it again.
    r.go(QStringLiteral("/login"));
    r.go(QStringLiteral("/home"));
    // Pushing /settings kept the shell, so the second build comes from go to /login, which
    // replaces what was there.
    EXPECT_EQ(t.shellsBuilt, 2);
}

// Each page is told, while it is made, the stack it is placed in: top level, a shell's and a
// tab's, by go and by push.
TEST(RouterTest, APageIsToldTheStackItIsPlacedIn)
{
    Table t;
    Router r(t.routes(), nullptr);
    // True only if the stack named while the page was made is also its parent and lists it. A
    // property that holds no QStackedWidget casts to null and gives false.
    const auto placedWhereTold = [&r] {
        QWidget* page = r.currentPage();
        auto* told = qobject_cast<QStackedWidget*>(page->property("madeFor").value<QObject*>());
        return told && page->parentWidget() == told && told->indexOf(page) >= 0;
    };
    r.go(QStringLiteral("/login"));
    EXPECT_TRUE(placedWhereTold());
    // The stack of top-level pages, kept to compare: /home must land in another one, and /settings
    // pushed from inside a tab must come back to this one.
    QWidget* top = r.currentPage()->parentWidget();
    r.go(QStringLiteral("/home"));
    EXPECT_TRUE(placedWhereTold());
    EXPECT_NE(r.currentPage()->parentWidget(), top);
    r.push(QStringLiteral("/gym/5"));
    EXPECT_TRUE(placedWhereTold());
    r.pop();
    t.tabs->goBranch(1);
    r.push(QStringLiteral("/community/user/3"));
    EXPECT_TRUE(placedWhereTold());
    r.push(QStringLiteral("/settings"));
    EXPECT_TRUE(placedWhereTold());
    EXPECT_EQ(r.currentPage()->parentWidget(), top);
}

// A shell and a tab shell are told, while they are made, the stack they go in (the router's
// own, then the shell's), and are placed there; a shell made again gets the same.
TEST(RouterTest, ShellsAreToldTheStackTheyArePlacedIn)
{
    Table t;
    Router r(t.routes(), nullptr);
    r.go(QStringLiteral("/home"));
    // Entry 0 is the outer shell and entry 1 the tab shell, as the outer one is built first. The
    // sizes are asserted because the lines below index both lists.
    ASSERT_EQ(t.shellViews.size(), 2);
    ASSERT_EQ(t.shellWidgets.size(), 2);
    EXPECT_EQ(t.shellViews[0], r.view());
    EXPECT_NE(t.shellViews[1], r.view());
    EXPECT_EQ(t.shellViews[1], t.tabs->view());
    for (int i = 0; i < 2; ++i) {
        auto* stack = qobject_cast<QStackedWidget*>(t.shellViews[i]);
        ASSERT_TRUE(stack);
        ASSERT_TRUE(t.shellWidgets[i]);
        EXPECT_EQ(t.shellWidgets[i]->parentWidget(), stack);
        EXPECT_EQ(stack->currentWidget(), t.shellWidgets[i].data());
    }
    // The tab shell's stack lies inside the outer shell.
    EXPECT_TRUE(t.shellWidgets[0]->isAncestorOf(t.shellViews[1]));
    r.go(QStringLiteral("/login"));
    r.go(QStringLiteral("/gym/5"));
    // Leaving for /login dropped the outer shell, and /gym/5 needs only that one again, so the
    // list grows from two entries to three.
    ASSERT_EQ(t.shellViews.size(), 3);
    EXPECT_EQ(t.shellViews[2], r.view());
    EXPECT_EQ(t.shellWidgets[2]->parentWidget(), r.view());
}

TEST(RouterTest, TheRedirectRunsBeforeEveryNavigationAndOnRefresh)
{
    // Captured by reference: flipping it changes what the redirect answers, but the router moves
    // only when refresh() asks again.
    bool signedIn = false;
    Table t;
    Router r(t.routes(), [&signedIn](const QString& path) -> std::optional<QString> {
        const bool open = path == QLatin1String("/login") || path.startsWith(QLatin1String("/post/"));
        if (!signedIn && !open)
            return QStringLiteral("/login");
        if (signedIn && path == QLatin1String("/login"))
            return QStringLiteral("/home");
        // No value means the path stands. Signed in, /login becomes /home, and /home then passes
        // here unchanged.
        return std::nullopt;
    });
    QSignalSpy changes(&r, &Router::locationChanged);
    r.go(QStringLiteral("/home"));
    EXPECT_EQ(r.location(), QStringLiteral("/login"));
    r.go(QStringLiteral("/post/9"));
    EXPECT_EQ(r.location(), QStringLiteral("/post/9"));
    r.go(QStringLiteral("/login"));
    signedIn = true;
    r.refresh();
    EXPECT_EQ(r.location(), QStringLiteral("/home"));
    r.refresh();   // nothing to change
    // The second refresh() finds /home still allowed and emits nothing, so the count stays at
    // four.
    EXPECT_EQ(changes.count(), 4);   // login, post, login, home

    // A redirect that never settles stops instead of looping.
    Router loop({pageAt("/a"), pageAt("/b")}, [](const QString& path) -> std::optional<QString> {
        return path == QLatin1String("/a") ? QStringLiteral("/b") : QStringLiteral("/a");
    });
    loop.go(QStringLiteral("/a"));
    // /a leads to /b and /b back to /a, so no location is ever accepted and the router keeps the
    // empty one it started with.
    EXPECT_EQ(loop.location(), QString());
}
