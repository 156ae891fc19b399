#include "support/demo_walk.h"
#include "support/window_shots.h"

#include <gtest/gtest.h>

using testutil::DemoShell;
using testutil::waitUntil;

namespace {

struct ShellShotsAccount {
    const char* username;
    const char* home;
    const char* sidebar; // the side column's object name
    const char* shot;    // the picture's name, without the width
};

// Shown now, anywhere in the window.
bool shellShotsShown(DemoShell& s, const char* name)
{
    for (QWidget* w : s.window.findChildren<QWidget*>(QString::fromLatin1(name)))
        if (w->isVisible())
            return true;
    return false;
}

void shellShotsTake(DemoShell& s, int width, const ShellShotsAccount& a)
{
    s.window.resize(width, 800);
    s.settle();
    testutil::finishAnimations(&s.window);
    const QByteArray name = QByteArray(a.shot) + '-' + QByteArray::number(width) + ".png";
    testutil::shotWhenAsked(s.window, "CORVANTA_SHELL_SHOTS", name.constData());
}

} // namespace

// Each staff-side workspace lands with its side column above 1024 and without it at 1024;
// with CORVANTA_SHELL_SHOTS set to a folder, both layouts are saved there as pictures.
TEST(DemoWalk, TheStaffSideLandingPagesAtBothWidths)
{
    const ShellShotsAccount accounts[] = {
        {"paolo.reception", "/staff/members", "staffSidebar", "staff"},
        {"laura.titolare", "/owner", "ownerSidebar", "owner"},
        {"marco.trainer", "/trainer", "trainerSidebar", "trainer"},
        {"sara.nutrizionista", "/nutritionist", "nutritionistSidebar", "nutritionist"},
    };
    for (const ShellShotsAccount& a : accounts) {
        SCOPED_TRACE(a.username);
        DemoShell s;
        ASSERT_TRUE(s.signIn(a.username, QString::fromLatin1(a.home)));
        ASSERT_TRUE(s.settle());
        shellShotsTake(s, 1280, a);
        EXPECT_TRUE(shellShotsShown(s, a.sidebar));
        shellShotsTake(s, 1024, a);
        EXPECT_FALSE(shellShotsShown(s, a.sidebar));
        EXPECT_EQ(s.failures(), QStringList());
    }
}
