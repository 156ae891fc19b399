#include "support/demo_walk.h"
#include "workspaces/front_desk/desk/client_table.h"
#include "workspaces/front_desk/desk/nav_items.h"
#include "workspaces/front_desk/member/member_profile_sheet.h"
#include "workspaces/front_desk/registration/onboarding_wizard.h"

#include <QListView>
#include <gtest/gtest.h>

using testutil::DemoShell;
using testutil::WalkStep;
using testutil::waitUntil;
using testutil::walkClick;

namespace {

bool staffWalkSignedIn(DemoShell& s)
{
    return s.signIn("paolo.reception", QStringLiteral("/staff/members")) && s.settle();
}

SidebarNavItem* staffWalkEntry(DemoShell& s, const QString& label)
{
    for (SidebarNavItem* item : s.window.findChildren<SidebarNavItem*>())
        if (item->isVisible() && item->label() == label)
            return item;
    return nullptr;
}

} // namespace

// Every entry of the desk's sidebar, a member's sheet and the registration wizard open with
// every read answered and no error shown.
TEST(DemoWalk, TheDesksPagesAndSheetsOpenClean)
{
    DemoShell s;
    ASSERT_TRUE(staffWalkSignedIn(s));
    for (const char* label : {"Utenti", "Documenti", "Impostazioni", "Notifiche"}) {
        WalkStep step(s, QString::fromLatin1(label));
        const QList<QWidget*> before = s.overlayPages();
        walkClick(staffWalkEntry(s, QString::fromLatin1(label)));
        step.check();
        EXPECT_TRUE(s.closeSheets());
        for (QWidget* w : s.overlayPages())
            if (!before.contains(w))
                delete w;
    }
    walkClick(staffWalkEntry(s, QStringLiteral("Utenti")));
    {
        WalkStep step(s, QStringLiteral("scheda del membro"));
        auto* table = s.waitFor<ClientTable>();
        ASSERT_NE(table, nullptr);
        ASSERT_TRUE(waitUntil([&] { return table->view()->model()->rowCount() > 0; }));
        QListView* view = table->view();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());
        auto* sheet = s.waitFor<MemberProfileSheet>();
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(waitUntil([&] { return sheet->profile().has_value(); }));
        step.check();
        EXPECT_TRUE(s.closeSheets());
    }
    {
        WalkStep step(s, QStringLiteral("registrazione"));
        walkClick(s.waitFor<QWidget>("registerClient"));
        auto* wizard = s.waitFor<OnboardingWizard>();
        ASSERT_NE(wizard, nullptr);
        step.check();
        EXPECT_TRUE(s.closeSheets());
    }
    walkClick(staffWalkEntry(s, QStringLiteral("Messaggi")));
    testutil::walkConversations(s);
}
