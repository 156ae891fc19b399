#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/sidebar_shell.h"
#include "support/app_window.h"
#include "support/wait.h"

#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

using testutil::AppWindow;
using testutil::waitUntil;

namespace {

// The side column named name, as shown in the window.
QWidget* roleShellsSidebar(const AppWindow& w, const char* name)
{
    for (QWidget* s : w.window().findChildren<QWidget*>(QString::fromLatin1(name)))
        if (s->isVisible())
            return s;
    return nullptr;
}

QImage roleShellsShot(const AppWindow& w, const QWidget* widget, const QRect& part)
{
    const QRect inWindow(widget->mapTo(&w.window(), part.topLeft()), part.size());
    return w.window().grab(inWindow).toImage();
}

qint64 roleShellsLight(const QImage& shot)
{
    qint64 sum = 0;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            sum += qGray(shot.pixel(x, y));
    return sum;
}

// Pixels in the primary colour's orange (the pill's, a lit entry's when drawn in it).
int roleShellsOrange(const QImage& shot)
{
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = QColor::fromRgb(shot.pixel(x, y));
            n += c.hslHue() >= 12 && c.hslHue() <= 32 && c.hslSaturationF() > 0.5 &&
                 c.lightness() > 60;
        }
    return n;
}

QStringList roleShellsLit(QWidget* sidebar)
{
    QStringList out;
    for (SidebarItem* entry : sidebar->findChildren<SidebarItem*>())
        if (entry->isSelected())
            out << entry->label();
    return out;
}

} // namespace

// Every staff-side workspace: its branch stays lit under a page pushed on it, and a sheet
// opened from that page dims the sidebar with the rest of the window.
TEST(WindowRoleShells, TheSidebarKeepsItsBranchLitAndDimsUnderASheet)
{
    struct Case {
        const char* username;
        const char* sidebar;
        const char* branch;
        const char* pushed; // a page over the branch, or none
        const char* lit;
    };
    for (const Case& tc :
         {Case{"paolo.reception", "staffSidebar", "/staff/documents", nullptr, "Documenti"},
          Case{"laura.titolare", "ownerSidebar", "/owner/profile",
               "/owner/profile/gym/d21252e6-595d-4a30-a91c-bfb48d66800d", "Profilo"},
          Case{"marco.trainer", "trainerSidebar", "/trainer/community",
               "/trainer/community/user/1fd46016-01f9-4a27-a5c0-3b59d08d6aea", "Community"},
          Case{"sara.nutrizionista", "nutritionistSidebar", "/nutritionist/settings", nullptr,
               "Impostazioni"}}) {
        SCOPED_TRACE(tc.username);
        AppWindow w(QSize(1280, 800));
        ASSERT_TRUE(w.startAs(tc.username));
        for (AppSheet* sheet : w.sheets())
            sheet->close();
        ASSERT_TRUE(waitUntil([&] { return w.sheets().isEmpty(); }));
        ASSERT_TRUE(w.go(QString::fromLatin1(tc.branch)));
        if (tc.pushed)
            ASSERT_TRUE(w.push(QString::fromLatin1(tc.pushed)));
        QWidget* sidebar = roleShellsSidebar(w, tc.sidebar);
        ASSERT_NE(sidebar, nullptr);
        EXPECT_EQ(roleShellsLit(sidebar), QStringList{QString::fromLatin1(tc.lit)});

        const QRect column(0, 120, 190, 500);
        testutil::finishAnimations(&w.window());
        const qint64 before = roleShellsLight(roleShellsShot(w, sidebar, column));
        ASSERT_GT(before, 0);
        QPointer<AppSheet> sheet = OverlayHost::of(w.currentPage())
                                       ->openSheet(new QLabel(QStringLiteral("Foglio")),
                                                   AppColors::surface, SheetOptions{});
        testutil::finishAnimations(&w.window());
        EXPECT_LT(roleShellsLight(roleShellsShot(w, sidebar, column)), before * 0.6);
        if (sheet)
            sheet->close();
    }
}

// The desk lights the entry of its branch as the owner's sidebar does: white on a faint fill,
// nothing in the primary colour but the role pill.
TEST(WindowRoleShells, TheDesksLitEntryIsDrawnAsTheOwnersIs)
{
    AppWindow w(QSize(1280, 800));
    ASSERT_TRUE(w.startAs("paolo.reception"));
    ASSERT_TRUE(w.go(QStringLiteral("/staff/members")));
    QWidget* sidebar = roleShellsSidebar(w, "staffSidebar");
    ASSERT_NE(sidebar, nullptr);
    testutil::finishAnimations(&w.window());
    // Below the brand block: the entries, the foot and their badges.
    const QImage entries = roleShellsShot(w, sidebar, QRect(0, 120, 200, sidebar->height() - 120));
    EXPECT_EQ(roleShellsOrange(entries), 0);
    const QImage brand = roleShellsShot(w, sidebar, QRect(0, 0, 200, 120));
    EXPECT_GT(roleShellsOrange(brand), 20); // the pill "Staff"
}
