// Dragging inside a window with the mouse: ghost, hover on targets, drop callback.
#include "kit/drag_controller.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Members are initialised in the order they stand, so the window must come before the three
// widgets that take it as parent. The source sits at the top left and the two targets on the
// right, one above the other, with free space between them and the left edge.
struct DragScene {
    QWidget window;
    QLabel* source = new QLabel(QStringLiteral("Mela"), &window);
    QWidget* target = new QWidget(&window);
    QWidget* other = new QWidget(&window);
    DragController drag;
    QStringList hovers;
    QVariantList drops;

    // Source and first target share the kind "food"; the second target takes "client". Both
    // targets write into the same list of drops, so a drop accepted by the wrong one would show.
    // The second has no hover callback.
    DragScene()
    {
        window.resize(400, 300);
        source->setGeometry(10, 10, 80, 30);
        target->setGeometry(200, 100, 150, 80);
        other->setGeometry(200, 220, 150, 60);
        drag.addSource(source, "food", [] { return QVariant(QStringLiteral("mela")); });
        drag.addTarget(target, "food", [this](bool on) { hovers << (on ? "in" : "out"); },
                       [this](const QVariant& v) { drops << v; });
        // Takes another kind only.
        drag.addTarget(other, "client", nullptr, [this](const QVariant& v) { drops << v; });
        window.show();
    }
    // A point of w in the source's coordinates (the source has the mouse while pressed).
    QPoint at(QWidget* w, QPoint p) const { return source->mapFromGlobal(w->mapToGlobal(p)); }
};

} // namespace

TEST(DragController, ADragOverATargetHoversItAndItsDropGetsThePayload)
{
    DragScene s;
    QTest::mousePress(s.source, Qt::LeftButton, {}, QPoint(10, 10));
    // 30 pixels each way is well past the distance that turns a press into a drag.
    QTest::mouseMove(s.source, QPoint(40, 40));
    ASSERT_TRUE(s.drag.isDragging());
    ASSERT_NE(s.drag.ghost(), nullptr);
    EXPECT_TRUE(s.drag.ghost()->isVisible());
    // The ghost keeps the pointer where the press took the source.
    EXPECT_EQ(s.drag.ghost()->geometry().topLeft(), s.source->mapTo(&s.window, QPoint(30, 30)));
    // Moves are sent to the source even when the point lies over a target, because the pressed
    // widget keeps the mouse. Hence the conversion through at().
    QTest::mouseMove(s.source, s.at(s.target, QPoint(70, 40)));
    EXPECT_EQ(s.drag.hoveredTarget(), s.target);
    EXPECT_EQ(s.hovers, QStringList{"in"});
    QTest::mouseRelease(s.source, Qt::LeftButton, {}, s.at(s.target, QPoint(70, 40)));
    EXPECT_FALSE(s.drag.isDragging());
    // The drop also ends the hover, so a target always gets an "out" for its "in".
    EXPECT_EQ(s.hovers, (QStringList{"in", "out"}));
    ASSERT_EQ(s.drops.size(), 1);
    EXPECT_EQ(s.drops[0].toString(), "mela");
}

TEST(DragController, ADropElsewhereOrOnAnotherKindDoesNothing)
{
    DragScene s;
    QTest::mousePress(s.source, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(s.source, s.at(s.target, QPoint(10, 10)));
    // Leaving the food target for one of another kind ends the first hover and starts none.
    QTest::mouseMove(s.source, s.at(s.other, QPoint(20, 20)));
    EXPECT_EQ(s.drag.hoveredTarget(), nullptr);
    QTest::mouseRelease(s.source, Qt::LeftButton, {}, s.at(s.other, QPoint(20, 20)));
    EXPECT_TRUE(s.drops.isEmpty());
    EXPECT_EQ(s.hovers, (QStringList{"in", "out"}));
    // Empty space.
    QTest::mousePress(s.source, Qt::LeftButton, {}, QPoint(10, 10));
    // In the window this is (160, 260): left of both targets, which begin at x = 200.
    QTest::mouseMove(s.source, QPoint(150, 250));
    QTest::mouseRelease(s.source, Qt::LeftButton, {}, QPoint(150, 250));
    EXPECT_TRUE(s.drops.isEmpty());
    EXPECT_FALSE(s.drag.isDragging());
}

TEST(DragController, AShortMoveIsNoDragAndEscapeCancels)
{
    DragScene s;
    QTest::mousePress(s.source, Qt::LeftButton, {}, QPoint(10, 10));
    // One pixel each way stays under the drag distance, so this is still an ordinary press.
    QTest::mouseMove(s.source, QPoint(11, 11));
    EXPECT_FALSE(s.drag.isDragging());
    QTest::mouseRelease(s.source, Qt::LeftButton, {}, QPoint(11, 11));
    QTest::mousePress(s.source, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(s.source, s.at(s.target, QPoint(5, 5)));
    ASSERT_TRUE(s.drag.isDragging());
    // Escape ends the drag while the button is still down. The release that follows over the
    // target must therefore drop nothing, and the "out" has to come from the cancel itself.
    QTest::keyClick(s.source, Qt::Key_Escape);
    EXPECT_FALSE(s.drag.isDragging());
    QTest::mouseRelease(s.source, Qt::LeftButton, {}, s.at(s.target, QPoint(5, 5)));
    EXPECT_TRUE(s.drops.isEmpty());
    EXPECT_EQ(s.hovers, (QStringList{"in", "out"}));
}

TEST(DragController, AnItemSourceCarriesTheItemUnderThePress)
{
    DragScene s;
    auto* list = new QWidget(&s.window);
    list->setGeometry(10, 100, 100, 100);
    // The window is already shown, and a child added afterwards stays hidden until it is shown
    // itself.
    list->show();
    QPixmap picture(60, 20);
    picture.fill(Qt::red);
    // Two items, 20 high, at the top; nothing below them.
    s.drag.addItemSource(list, "food", [&](const QPoint& p) -> std::optional<DragController::Item> {
        if (p.y() >= 40)
            return std::nullopt;
        // Rows are 20 high, so a press at y = 27 gives 27 / 20 = 1, the second item, with its
        // rectangle starting at y = 20.
        const int row = p.y() / 20;
        return DragController::Item{QVariant(row == 0 ? QStringLiteral("pasta") : QStringLiteral("riso")), picture,
                                    QRect(0, row * 20, 60, 20)};
    });
    // Expressed in the list's coordinates, since here the list is the widget that holds the mouse.
    const QPoint onTarget = list->mapFromGlobal(s.target->mapToGlobal(QPoint(70, 40)));
    // A press below the items starts nothing.
    QTest::mousePress(list, Qt::LeftButton, {}, QPoint(10, 70));
    QTest::mouseMove(list, QPoint(40, 90));
    EXPECT_FALSE(s.drag.isDragging());
    QTest::mouseRelease(list, Qt::LeftButton, {}, QPoint(40, 90));
    // The second item: its own picture, anchored where it was grabbed, its payload dropped.
    QTest::mousePress(list, Qt::LeftButton, {}, QPoint(15, 27));
    QTest::mouseMove(list, QPoint(45, 57));
    ASSERT_TRUE(s.drag.isDragging());
    ASSERT_NE(s.drag.ghost(), nullptr);
    EXPECT_EQ(s.drag.ghost()->size(), QSize(60, 20));
    // The press at (15, 27) took the item 15 right and 7 down from its corner at (0, 20). With the
    // pointer at (45, 57) the ghost therefore starts at (30, 50). Measuring from the list's own
    // corner would give (30, 30).
    EXPECT_EQ(s.drag.ghost()->geometry().topLeft(), list->mapTo(&s.window, QPoint(30, 50)));
    QTest::mouseMove(list, onTarget);
    QTest::mouseRelease(list, Qt::LeftButton, {}, onTarget);
    ASSERT_EQ(s.drops.size(), 1);
    EXPECT_EQ(s.drops[0].toString(), "riso");
}
