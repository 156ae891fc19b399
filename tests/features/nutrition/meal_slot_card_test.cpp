/*
 * Drives a slot card through its inputs and checks both what it shows and what it asks for in
 * return. A harness puts one card in a window and fills three of its callbacks with recorders, so
 * a test sends clicks, keys, wheel or mouse events and then reads the recorded values. The
 * recorders feed nothing back, so ticked and collapsed states reach the card here through
 * setInputs, while the pager keeps its own current page between events. Alternatives are stored
 * under integer keys, but the shown index, the pill and the dots count positions in key order.
 */
#include "features/nutrition/meal_slot_card.h"
#include "features/nutrition/meal_slots.h"
#include "support/wait.h"

#include <QApplication>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using testutil::waitUntil;

namespace {

// The fractional protein, 12.8, makes it visible whether a pill rounds the number or cuts it.
QJsonObject slotCardMeal(const char* name, int id, int kcal, const char* description = "")
{
    return QJsonObject{{"meal_name", name}, {"id", id}, {"calories", kcal}, {"protein", 12.8},
                       {"carbs", 40}, {"fat", 9}, {"description", description}};
}

// A slot card on its own, recording what it asks of the plan card.
struct SlotCardHarness {
    QWidget window;
    MealSlotCard* card = nullptr;
    QList<int> alternatives;
    QStringList ticks;
    int collapses = 0;

    explicit SlotCardHarness(MealSlotCard::Inputs in)
    {
        // The callbacks must be set before the inputs are moved into the card. They capture this,
        // so the harness has to stay at one address for as long as the card may call them.
        in.onAlternative = [this](int i) { alternatives << i; };
        in.onTick = [this](const QString& key, const QJsonObject&) { ticks << key; };
        in.onCollapse = [this] { ++collapses; };
        window.resize(520, 700);
        // The window is the card's parent and deletes it, so the raw pointer needs no delete of
        // its own.
        card = new MealSlotCard(std::move(in), &window);
        card->setGeometry(10, 10, 500, 680);
        window.show();
    }
};

MealSlotCard::Inputs slotCardInputs(const QString& mode, QMap<int, QList<QJsonObject>> alternatives, int chosen = 0)
{
    MealSlotCard::Inputs in;
    in.mealType = QStringLiteral("pranzo");
    in.alternatives = std::move(alternatives);
    in.chosen = chosen;
    in.planMode = mode;
    return in;
}

} // namespace

TEST(MealSlotCard, AFixedPlanShowsTheLowestAlternativeOnlyAndAFlexibleOneItsPager)
{
    // The keys have gaps and do not start at zero, so a key cannot pass for a position: key 2 is
    // position 0 and key 7 is position 2.
    const QMap<int, QList<QJsonObject>> three = {{2, {slotCardMeal("Riso", 1, 500)}},
                                                 {5, {slotCardMeal("Farro", 2, 450)}},
                                                 {7, {slotCardMeal("Orzo", 3, 430)}}};
    {
        SlotCardHarness h(slotCardInputs("fixed", three));
        EXPECT_FALSE(h.card->isPagerMode());
        EXPECT_FALSE(h.card->pager());
        EXPECT_EQ(h.card->pillText(), QString());
        // This has to be an ASSERT, because first() on an empty list is undefined.
        ASSERT_EQ(h.card->rows().size(), 1);
        EXPECT_EQ(h.card->rows().first()->name(), QStringLiteral("Riso"));
        // Whole grams are cut, not rounded: 12.8 becomes 12, where rounding would give 13.
        EXPECT_EQ(h.card->rows().first()->pillTexts(), (QStringList{"P 12g", "C 40g", "G 9g"}));
    }
    {
        QMap<int, QList<QJsonObject>> two = three;
        two.remove(7);
        SlotCardHarness h(slotCardInputs("flexible", two));
        ASSERT_TRUE(h.card->pager());
        // The pill counts from one and the dots from zero, so the same first page is 1/2 here and
        // current 0 below.
        EXPECT_EQ(h.card->pillText(), QStringLiteral("1/2"));
        ASSERT_TRUE(h.card->dots());
        EXPECT_EQ(h.card->dots()->count(), 2);
        EXPECT_EQ(h.card->dots()->current(), 0);
    }
    {
        // A flexible plan with one alternative has no pager either.
        QMap<int, QList<QJsonObject>> one = {{0, {slotCardMeal("Riso", 1, 500)}}};
        SlotCardHarness h(slotCardInputs("flexible", one));
        EXPECT_FALSE(h.card->pager());
        EXPECT_EQ(h.card->pillText(), QString());
    }
    {
        // A choice past the last shows the last, below zero the first.
        SlotCardHarness h(slotCardInputs("flexible", three, 9));
        // With three alternatives the last position is 2, so a choice of 9 is pulled back to it.
        // That is the meal under key 7, and the pill reads 3/3.
        EXPECT_EQ(h.card->shownIndex(), 2);
        EXPECT_EQ(h.card->pillText(), QStringLiteral("3/3"));
        EXPECT_EQ(h.card->rows().value(0)->name(), QStringLiteral("Orzo"));
        SlotCardHarness low(slotCardInputs("fixed", three, -4));
        EXPECT_EQ(low.card->rows().value(0)->name(), QStringLiteral("Riso"));
    }
}

TEST(MealSlotCard, ThePagerFollowsItsMealsAndTurnsByKeysWheelAndDrag)
{
    const QMap<int, QList<QJsonObject>> alts = {
        {0, {slotCardMeal("A", 1, 100), slotCardMeal("B", 2, 100), slotCardMeal("C", 3, 100)}},
        {1, {slotCardMeal("D", 4, 100)}},
        {2, {slotCardMeal("E", 5, 100), slotCardMeal("F", 6, 100)}}};
    SlotCardHarness h(slotCardInputs("flexible", alts));
    MealAltPager* pager = h.card->pager();
    ASSERT_TRUE(pager);
    // The first page holds three meals, more than either of the others. The height is an exact
    // pixel count, so a change to the row height or spacing in the card has to be matched here;
    // with no meals at all, 16 pixels remain.
    EXPECT_EQ(pager->height(), 190);
    EXPECT_EQ(MealSlotCard::cardContentHeight({}), 16);

    QTest::keyClick(pager, Qt::Key_Right);
    // The recorder does not hand the new index back to the card. The Left key below still reports
    // 0, which shows that the pager moved to page 1 by itself.
    EXPECT_EQ(h.alternatives, (QList<int>{1}));
    QTest::keyClick(pager, Qt::Key_Left);
    QTest::keyClick(pager, Qt::Key_Left); // already first: nothing more
    EXPECT_EQ(h.alternatives, (QList<int>{1, 0}));

    // The third argument is the pixel delta, left empty, and the fourth the angle delta. A
    // horizontal angle of -120 is one notch and moves from page 0 to page 1.
    QWheelEvent wheel(QPointF(50, 20), pager->mapToGlobal(QPointF(50, 20)), QPoint(), QPoint(-120, 0), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(pager, &wheel);
    EXPECT_EQ(h.alternatives.last(), 1);
    // A vertical wheel is the page's scroll, not a page turn.
    QWheelEvent vertical(QPointF(50, 20), pager->mapToGlobal(QPointF(50, 20)), QPoint(), QPoint(0, -120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(pager, &vertical);
    // The list still holds 1, 0, 1: two entries from the keys and one from the horizontal wheel.
    EXPECT_EQ(h.alternatives.size(), 3);

    // A drag to the left over a meal row turns to the next page; the row's long press is off.
    QWidget* target = h.card->rows().value(0);
    ASSERT_TRUE(target);
    const QPointF from(200, 20);
    // Events go to the meal row and not to the pager, so the pager has to notice a drag that
    // starts on one of its children. A move carries NoButton as its button and the held left
    // button in buttons, as Qt does for real moves.
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, target->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, from - QPointF(60, 0), Qt::NoButton, Qt::LeftButton);
    // Sixty pixels are enough to count as a drag. This must be read before the release, which ends
    // it.
    EXPECT_TRUE(pager->isDragging());
    send(QEvent::MouseMove, from - QPointF(200, 0), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, from - QPointF(200, 0), Qt::LeftButton, Qt::NoButton);
    // The drag began on page 1, where the wheel left the pager, so one page to the left is 2.
    EXPECT_EQ(h.alternatives.last(), 2);
    EXPECT_EQ(pager->currentIndex(), 2);
}

TEST(MealSlotCard, RegistraTicksEveryUntickedMealInOrderAndATickedSlotOffersOnlyCrosses)
{
    const QMap<int, QList<QJsonObject>> alts = {
        {0, {slotCardMeal("Pane", 1, 200, "Pane integrale, 80 g"), slotCardMeal("Uovo", 2, 90), QJsonObject{}}}};
    SlotCardHarness h(slotCardInputs("fixed", alts));
    h.card->registerButton()->click();
    // The third meal is an empty object and is still ticked: its name part is empty and its id 0,
    // which leaves two underscores in a row.
    EXPECT_EQ(h.ticks, (QStringList{"pranzo_Pane_1", "pranzo_Uovo_2", "pranzo__0"}));

    // The ingredients toggle shows the descriptions.
    ASSERT_TRUE(h.card->detailsToggle()->isVisibleTo(h.card));
    EXPECT_TRUE(h.card->detailsToggle()->text().startsWith("Ingredienti"));
    h.card->detailsToggle()->click();
    EXPECT_TRUE(h.card->detailsToggle()->text().startsWith("Meno dettagli"));
    EXPECT_EQ(h.card->rows().value(0)->descriptionText(), QStringLiteral("Pane integrale, 80 g"));

    // Starting from the card's own inputs keeps the recorders and the meals, so only the changed
    // field differs. The same copy is used again for the collapsed state below.
    MealSlotCard::Inputs in = h.card->inputs();
    in.ticked = {QStringLiteral("pranzo_Uovo_2")};
    h.ticks.clear();
    h.card->setInputs(in);
    EXPECT_TRUE(h.card->anyTicked());
    EXPECT_FALSE(h.card->registerButton()->isVisibleTo(h.card));
    // The rows are fetched again after setInputs, since the rebuild may have replaced the earlier
    // ones.
    const QList<MealSlotRow*> rows = h.card->rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_FALSE(rows.at(0)->crossButton());
    ASSERT_TRUE(rows.at(1)->crossButton());
    EXPECT_TRUE(rows.at(1)->nameLabel()->font().strikeOut());
    rows.at(1)->crossButton()->click();
    // A cross reports through the same callback as the register button, with the key of its meal.
    // Nothing else in the recorded call tells an untick from a tick.
    EXPECT_EQ(h.ticks, (QStringList{"pranzo_Uovo_2"}));
    EXPECT_TRUE(h.card->detailsShown()); // the details survive the rebuild

    // Collapsed: header only, with the first name and the total.
    in.collapsed = true;
    h.card->setInputs(in);
    // The total is 200 + 90 = 290: the ticked meal still counts, and the empty one adds nothing.
    EXPECT_EQ(h.card->headerSummary(), QStringLiteral("Pane  290 kcal"));
    h.card->header()->click();
    EXPECT_EQ(h.collapses, 1);
}
