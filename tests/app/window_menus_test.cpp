#include "core/theme/theme.h"
#include "features/workouts/list/workout_cards.h"
#include "features/workouts/list/workout_list_view.h"
#include "features/workouts/workout_screen.h"
#include "support/app_window.h"
#include "support/wait.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QListView>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using testutil::AppWindow;
using testutil::waitUntil;

namespace {

// The pixels of the entry's text (its row past the icon) that are drawn in colour.
int pixelsInColour(QMenu* menu, QAction* entry, const QColor& colour)
{
    const QImage shot = menu->grab().toImage();
    const QRect row = menu->actionGeometry(entry);
    int n = 0;
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = row.left() + 40; x <= row.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            n += std::abs(c.red() - colour.red()) < 40 &&
                 std::abs(c.green() - colour.green()) < 40 &&
                 std::abs(c.blue() - colour.blue()) < 40;
        }
    return n;
}

} // namespace

// A workout card's menu, opened from the dots at the card's right end: the whole menu lies
// inside the window and "Elimina" is drawn in the error colour, the other entries are not.
TEST(WindowMenus, ACardsMenuAtTheRightEdgeStaysInsideTheWindowWithEliminaRed)
{
    for (const QSize size : {QSize(420, 720), QSize(600, 720)}) {
        SCOPED_TRACE(size.width());
        AppWindow w(size);
        ASSERT_TRUE(w.startAs("giulia.cliente"));
        ASSERT_TRUE(w.push(QStringLiteral("/workouts")));
        WorkoutListView* list = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            auto* screen = w.shown<WorkoutScreen>();
            list = screen ? screen->listView() : nullptr;
            return list && list->workoutList()->isVisible() && list->workoutModel()->rowCount() > 0;
        }));
        ASSERT_TRUE(w.settle());
        QListView* view = list->workoutList();
        const QRect card = view->visualRect(view->model()->index(0, 0));
        const QRect dots = WorkoutCardDelegate::menuRect(card);
        const QRect window(w.window().mapToGlobal(QPoint(0, 0)), w.window().size());
        const QPoint dotsAt = view->viewport()->mapToGlobal(dots.center());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, dots.center());
        QMenu* menu = list->openMenu();
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
        // The dots sit near the window's right edge: a menu opened right of them would pass it.
        EXPECT_GT(dotsAt.x() + menu->width(), window.right() + 1)
            << dotsAt.x() << " + " << menu->width();
        EXPECT_TRUE(window.contains(menu->geometry()))
            << menu->geometry().x() << "," << menu->geometry().y() << " " << menu->width() << "x"
            << menu->height() << " in " << window.width() << "x" << window.height();
        QAction* remove = nullptr;
        QAction* edit = nullptr;
        for (QAction* a : menu->actions()) {
            if (a->data().toString() == QLatin1String("delete"))
                remove = a;
            if (a->data().toString() == QLatin1String("edit"))
                edit = a;
        }
        ASSERT_NE(remove, nullptr);
        ASSERT_NE(edit, nullptr);
        EXPECT_GT(pixelsInColour(menu, remove, AppColors::error), 20);
        EXPECT_LT(pixelsInColour(menu, edit, AppColors::error), 3);
        menu->close();
        ASSERT_TRUE(waitUntil([] { return !QApplication::activePopupWidget(); }));
    }
}
