/*
 * Drives the app in a window as a client, a trainer or a nutritionist and checks what moving about
 * in it shows: the lit tab, the back arrow, the lists opened from a sidebar, and the place and
 * colours of menus. The helpers find a widget or menu by name among the visible ones, or count
 * pixels in a grabbed image where no property tells how a thing was drawn. Each test starts its
 * own window, so the tests share nothing but the two ids. Menus are opened by a real click, waited
 * for, measured, then closed.
 */
#include "core/theme/theme.h"
#include "features/chat/chat_list_host.h"
#include "kit/app_overlay.h"
#include "support/app_window.h"
#include "support/scoped_app_theme.h"
#include "support/wait.h"
#include "workspaces/client/client_desktop_shell.h"
#include "workspaces/nutritionist/shell/nutritionist_home_screen.h"
#include "workspaces/trainer/shell/trainer_home_screen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using testutil::AppWindow;
using testutil::waitUntil;

namespace {

// Joined to "/gym/" below to make a full route, so the gym must exist in the data the app is
// started with.
const QString kGymId = QStringLiteral("d21252e6-595d-4a30-a91c-bfb48d66800d");
const QString kTrainerId = QStringLiteral("1fd46016-01f9-4a27-a5c0-3b59d08d6aea");

// The points of image at least that bright.
int brightPoints(const QImage& image, int atLeast = 160)
{
    int n = 0;
    // qGray weighs red, green and blue into one value from 0 to 255, and the comparison adds 1 or
    // 0. White gives 255 and counts at the default limit of 160; a dark background does not.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qGray(image.pixel(x, y)) >= atLeast;
    return n;
}

// The points of a part of image near colour.
int pointsNear(const QImage& image, const QRect& part, const QColor& colour)
{
    int n = 0;
    // bottom() and right() are the last pixels inside the rectangle, hence <= in both loops. part
    // must be in the image's own coordinates.
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Each channel may differ by up to 39, which lets the softened edges of letters count:
            // for a channel of 200, values from 161 to 239 are near.
            n += std::abs(c.red() - colour.red()) < 40 &&
                 std::abs(c.green() - colour.green()) < 40 &&
                 std::abs(c.blue() - colour.blue()) < 40;
        }
    return n;
}

// Returns the first visible widget with both the type and the name, or null. Hidden ones are
// passed over, as a page underneath may hold a widget of the same name.
template <typename W> W* shownNamed(const AppWindow& w, const char* name)
{
    for (W* x : w.window().findChildren<W*>(QString::fromLatin1(name)))
        if (x->isVisible())
            return x;
    return nullptr;
}

// A popup menu is a window of its own on the screen but still a child object of the widget that
// owns it, so searching from the main window finds it. A closed menu may still exist, hence the
// check that it is visible.
QMenu* openMenu(const AppWindow& w, const char* name)
{
    for (QMenu* m : w.window().findChildren<QMenu*>(QString::fromLatin1(name)))
        if (m->isVisible())
            return m;
    return nullptr;
}

// The text must match exactly. Null means that the menu has no such entry.
QAction* actionNamed(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

} // namespace

TEST(WindowNavigation, APagePushedOverATabLeavesThatTabLit)
{
    for (const QSize size : {QSize(1280, 720), QSize(1025, 720)}) {
        SCOPED_TRACE(size.width());
        AppWindow w(size);
        ASSERT_TRUE(w.startAs("giulia.cliente"));
        // The same shell is asked after each move, so it has to stay alive while pages change
        // inside it.
        auto* shell = w.shown<ClientDesktopShell>();
        ASSERT_NE(shell, nullptr);
        ASSERT_TRUE(w.go(QStringLiteral("/profile")));
        EXPECT_EQ(shell->currentTab(), 3);
        // go moves to another tab's branch, while push lays a page over the current one. The lit
        // tab must therefore still be 3 here, though "/settings" is not the profile's own route.
        ASSERT_TRUE(w.push(QStringLiteral("/settings")));
        EXPECT_EQ(shell->currentTab(), 3);
        ASSERT_TRUE(w.go(QStringLiteral("/diet")));
        EXPECT_EQ(shell->currentTab(), 1);
        // The same check from another tab, so a shell that was simply stuck on 3 would fail.
        ASSERT_TRUE(w.push(QStringLiteral("/gym/") + kGymId));
        EXPECT_EQ(shell->currentTab(), 1);
    }
}

TEST(WindowNavigation, TheProfilesOpenedByRouteDrawTheirBackArrow)
{
    testutil::ScopedAppTheme theme;
    for (const QString& route :
         {QStringLiteral("/gym/") + kGymId, QStringLiteral("/user/") + kTrainerId}) {
        SCOPED_TRACE(route.toStdString());
        AppWindow w;
        ASSERT_TRUE(w.startAs("giulia.cliente"));
        ASSERT_TRUE(w.push(route));
        auto* back = shownNamed<QAbstractButton>(w, "backButton");
        ASSERT_NE(back, nullptr);
        // The arrow, white on the dark page, is drawn.
        EXPECT_GT(brightPoints(back->grab().toImage()), 10);
    }
}

TEST(WindowNavigation, TheTrainersAndTheNutritionistsSidebarsOpenTheirLists)
{
    struct Case {
        const char* account;
        const char* entry;
        const char* listLabel;
    };
    // Both of the trainer's entries open the same type of list, so the label is what tells them
    // apart below.
    for (const Case& c :
         {Case{"marco.trainer", "trainerSidebarMessages", "Messaggi"},
          Case{"marco.trainer", "trainerSidebarNotifications", "Notifiche"},
          Case{"sara.nutrizionista", "nutritionistSidebarNotifications", "Notifiche"}}) {
        SCOPED_TRACE(c.entry);
        AppWindow w;
        ASSERT_TRUE(w.startAs(c.account));
        auto* entry = shownNamed<QWidget>(w, c.entry);
        ASSERT_NE(entry, nullptr);
        QTest::mouseClick(entry, Qt::LeftButton);
        // The list appears some time after the click. Its accessible name is then compared, since
        // finding a list alone would not show that the right one opened.
        ASSERT_TRUE(waitUntil([&] { return w.shown<ChatListHost>() != nullptr; }));
        EXPECT_EQ(w.shown<ChatListHost>()->accessibleName(), QString::fromLatin1(c.listLabel));
        w.shown<ChatListHost>()->closeList();
        // Narrow, the top bar has them and the sidebar does not show.
        w.resize(1024, 720);
        // The entry is read again after the resize, so the sidebar must be hidden and not deleted
        // when the window turns narrow.
        EXPECT_FALSE(entry->isVisible());
    }
}

TEST(WindowNavigation, AProfilesDangerEntriesAreRed)
{
    AppWindow w;
    ASSERT_TRUE(w.startAs("giulia.cliente"));
    ASSERT_TRUE(w.push(QStringLiteral("/user/") + kTrainerId));
    QAbstractButton* button = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        button = shownNamed<QAbstractButton>(w, "profileMenuButton");
        return button != nullptr;
    }));
    QTest::mouseClick(button, Qt::LeftButton);
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (menu = openMenu(w, "profileSafetyMenu")) != nullptr; }));
    // One picture serves for all the entries: actionGeometry is in the menu's coordinates, the
    // same as those of the grabbed image.
    const QImage shot = menu->grab().toImage();
    const QStringList danger{QStringLiteral("Blocca"), QStringLiteral("Segnala")};
    // Counts the danger entries met. If one were renamed or missing, the loop alone would still
    // pass; the check for 2 after it would not.
    int seen = 0;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        SCOPED_TRACE(a->text().toStdString());
        const int red = pointsNear(shot, menu->actionGeometry(a), AppColors::error);
        if (danger.contains(a->text())) {
            ++seen;
            EXPECT_GT(red, 10);
        } else {
            // Exactly zero, so an ordinary entry may not have even one pixel near the error
            // colour, in its icon or its text.
            EXPECT_EQ(red, 0);
        }
    }
    EXPECT_EQ(seen, 2);
    menu->close();
}

TEST(WindowNavigation, TheHomeCardsMenuStaysInsideTheWindow)
{
    AppWindow w;
    ASSERT_TRUE(w.startAs("giulia.cliente"));
    // The window's right edge left of the screen's, so the screen does not hold the menu in.
    w.window().move(-600, 0);
    // Lets the move take effect before the click, since the menu chooses its place from where the
    // window is at that moment.
    QCoreApplication::processEvents();
    auto* button = shownNamed<QAbstractButton>(w, "workoutMenu");
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (menu = openMenu(w, "workoutMenuPopup")) != nullptr; }));
    // The menu is a window of its own, so its geometry is in screen coordinates; the main window's
    // rectangle is mapped to the screen to match.
    const QRect window(w.window().mapToGlobal(QPoint(0, 0)), w.window().size());
    EXPECT_TRUE(window.contains(menu->geometry())) << menu->geometry().x() << "+" << menu->width()
                                                   << " in " << window.x() << "+" << window.width();
    EXPECT_NE(actionNamed(menu, QStringLiteral("I miei allenamenti")), nullptr);
    menu->close();
}

TEST(WindowNavigation, TheNutritionistsAgendaButtonStaysAboveTheBottomBar)
{
    // 1024 is the widest window that still has the narrow layout, and so the bottom bar.
    AppWindow w(QSize(1024, 720));
    ASSERT_TRUE(w.startAs("sara.nutrizionista"));
    ASSERT_TRUE(w.go(QStringLiteral("/nutritionist/schedule")));
    auto* add = shownNamed<QWidget>(w, "nutriAgendaAdd");
    auto* bar = w.shown<NutritionistBottomNav>();
    ASSERT_NE(add, nullptr);
    ASSERT_NE(bar, nullptr);
    // The button and the bar may have different parents, so both are mapped to the window before
    // they are compared.
    const QRect plus(add->mapTo(&w.window(), QPoint(0, 0)), add->size());
    const QRect nav(bar->mapTo(&w.window(), QPoint(0, 0)), bar->size());
    EXPECT_FALSE(plus.intersects(nav)) << plus.bottom() << " over " << nav.top();
    // Not overlapping is not enough, as a button below or beside the bar would pass that too; this
    // line puts it above.
    EXPECT_LE(plus.bottom(), nav.top());
    // childAt gives the topmost widget at the button's centre. It may be the button or something
    // inside it; anything else would be covering it and taking its clicks.
    const QWidget* hit = w.window().childAt(plus.center());
    EXPECT_TRUE(hit == add || add->isAncestorOf(hit));
}
