#include "core/platform/provider_container.h"
#include "core/platform/router.h"
#include "features/live/role_shell_route.h"

#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A role's home that notes where it was made: its parent, and whether the router's view was
// already above it (a home made apart and moved in is styled again).
struct PlacedHome : QWidget {
    static inline QList<QPointer<QWidget>> parents;
    static inline QList<bool> underView;
    static inline QWidget* view = nullptr;

    PlacedHome(ProviderContainer&, TabShell& shell, QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("placedHome"));
        parents << parent;
        underView << (view && view->isAncestorOf(this));
        auto* column = new QVBoxLayout(this);
        column->addWidget(new QLabel(QStringLiteral("home"), this));
        column->addWidget(shell.content(), 1);
    }
};

} // namespace

TEST(RoleShellRoute, TheHomeIsMadeUnderItsListenerInTheShellsStack)
{
    ProviderContainer c;
    QList<RouteNode> routes{roleShellRoute<PlacedHome>(
        c, {{RouteNode::pageRoute(QStringLiteral("/a"), [](const RouteState& s) { return new QLabel("a", s.view); })},
            {RouteNode::pageRoute(QStringLiteral("/b"), [](const RouteState& s) { return new QLabel("b", s.view); })}})};
    Router r(routes, nullptr);
    PlacedHome::parents.clear();
    PlacedHome::underView.clear();
    PlacedHome::view = r.view();
    r.go(QStringLiteral("/a"));
    ASSERT_EQ(PlacedHome::parents.size(), 1);
    auto* listener = qobject_cast<NotificationIntentListener*>(PlacedHome::parents[0].data());
    ASSERT_TRUE(listener);
    EXPECT_TRUE(PlacedHome::underView[0]);
    // The listener is the stack's page and holds the home in its layout.
    auto* stack = qobject_cast<QStackedWidget*>(r.view());
    ASSERT_TRUE(stack);
    EXPECT_EQ(listener->parentWidget(), stack);
    EXPECT_EQ(stack->currentWidget(), listener);
    auto* home = listener->findChild<PlacedHome*>(QStringLiteral("placedHome"));
    ASSERT_TRUE(home);
    EXPECT_EQ(listener->child(), home);
    EXPECT_EQ(home->parentWidget(), listener);
    EXPECT_GE(listener->layout()->indexOf(home), 0);
    // Another tab keeps the same home.
    r.go(QStringLiteral("/b"));
    EXPECT_EQ(PlacedHome::parents.size(), 1);
    EXPECT_EQ(stack->currentWidget(), listener);
}
