#include "core/theme/theme.h"
#include "support/demo_walk.h"
#include "support/widget_lookup.h"
#include "workspaces/nutritionist/dashboard/nutritionist_dashboard_screen.h"
#include "workspaces/nutritionist/planner/nutritionist_standards_view.h"

#include <QImage>
#include <gtest/gtest.h>

using testutil::DemoShell;
using testutil::waitUntil;
using testutil::walkClick;
using testutil::WalkStep;

// "Assegna a cliente" of a standard lists her clients by name, each beside a round badge of its
// initial, as her dashboard shows them: no letter in brackets, no chevron typed into the name.
TEST(DemoWalk, TheNutritionistsStandardIsAssignedFromHerClientsByName)
{
    DemoShell s;
    ASSERT_TRUE(s.signIn("sara.nutrizionista", QStringLiteral("/nutritionist")) && s.settle());
    auto* screen = s.waitFor<NutritionistDashboardScreen>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !screen->filteredClients().isEmpty(); }));
    const QList<NutritionistClientRow> clients = screen->filteredClients();
    WalkStep step(s, QStringLiteral("Assegna a cliente"));
    screen->setMainView(QStringLiteral("standards"));
    auto* view = s.waitFor<NutritionistStandardsView>();
    ASSERT_NE(view, nullptr);
    s.settle();
    walkClick(view->addButton());
    auto* name = s.waitFor<NutritionistTemplateNameDialog>();
    ASSERT_NE(name, nullptr);
    testutil::walkType(name->field(), QStringLiteral("Dieta dimagrimento"));
    walkClick(name->okButton());
    ASSERT_TRUE(waitUntil([&] { return view->assignButton()->isVisible(); }));
    s.settle();
    walkClick(view->assignButton());
    auto* pick = s.waitFor<NutritionistClientPickDialog>();
    ASSERT_NE(pick, nullptr);
    s.settle();
    QAbstractItemModel* model = pick->list()->model();
    ASSERT_EQ(model->rowCount(), clients.size());
    for (int row = 0; row < clients.size(); ++row)
        EXPECT_EQ(model->index(row, 0).data().toString(), clients.at(row).name) << row;

    // The first row's badge: a disc of the primary colour's tint at the row's left, where the
    // list's own background shows beside it.
    const QImage shot = pick->list()->viewport()->grab().toImage();
    const QRect first = pick->list()->visualRect(model->index(0, 0));
    const QColor badge = shot.pixelColor(first.left() + 8 + 17, first.center().y() + 6);
    const QColor background = shot.pixelColor(first.left() + 3, first.center().y());
    EXPECT_NE(badge.rgb(), background.rgb());
    EXPECT_GT(badge.red(), badge.blue() + 20) << badge.name().toStdString();
    step.check();
}
