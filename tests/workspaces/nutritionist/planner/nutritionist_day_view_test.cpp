// The day view driven with the mouse: drags onto slots, the amount and copy dialogs, emptying.
#include "workspaces/nutritionist/planner/nutritionist_day_view.h"

#include "core/net/storage_service.h"
#include "core/state/core_providers.h"
#include "kit/app_overlay.h"
#include "kit/drag_controller.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "support/widget_lookup.h"
#include "workspaces/nutritionist/planner/nutritionist_planner_area.h"
#include "workspaces/nutritionist/planner/nutritionist_planner_dialogs.h"
#include "support/planner_scene.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Adds shortcuts to the scene for the sheets and cards these tests read. Both dialog lookups
// search the overlay afresh on every call, so a test can tell an open dialog from a closed one by
// comparing the result with nullptr.
struct DayViewScene : testutil::PlannerScene {
    NutritionistAmountDialog* amountDialog() { return testutil::sheetContentOf<NutritionistAmountDialog>(overlay); }
    NutritionistCopyDialog* copyDialog() { return testutil::sheetContentOf<NutritionistCopyDialog>(overlay); }
    QStringList slotLabels()
    {
        // Read from the cards on screen, not from the planner's rules, so a changed meal count has
        // to reach the view to pass.
        QStringList out;
        for (NutritionistSlotCard* c : day().slotCards())
            out << c->slot().label;
        return out;
    }
};

} // namespace

TEST(PlannerDayView, ADragOntoASlotHighlightsItAndItsDropAsksTheAmount)
{
    DayViewScene s;
    NutritionistSlotCard* lunch = s.day().slotCard("pranzo");
    ASSERT_NE(lunch, nullptr);
    // The last argument false keeps the mouse button down, so the hover and the ghost can be
    // checked in mid-drag. The release() further down ends the drag.
    s.dragFood("mela", lunch, QPoint(40, 20), false);
    EXPECT_TRUE(lunch->isHovering());
    // The border turns cyan over its animation.
    EXPECT_TRUE(testutil::waitUntil([&] {
        // Samples the leftmost column at half height, where the side border is and the rounded
        // corners are not. The bounds are loose because the colour is read while it may still be
        // fading in.
        const QColor c = lunch->grab().toImage().pixelColor(0, lunch->height() / 2);
        return c.red() < 60 && c.green() > 140 && c.blue() > 160;
    }));
    ASSERT_NE(s.area->drag()->ghost(), nullptr);
    s.release(lunch, QPoint(40, 20));
    EXPECT_FALSE(lunch->isHovering());
    NutritionistAmountDialog* dialog = s.amountDialog();
    ASSERT_NE(dialog, nullptr);
    // Grams start at 100. Switching the unit to "qty" swaps the suggested amount to 1 and rewrites
    // the prompt.
    EXPECT_EQ(dialog->field()->text(), "100");
    EXPECT_EQ(dialog->prompt()->text(), "Quanti g vuoi assegnare?");
    dialog->unit()->setCurrentText("qty");
    EXPECT_EQ(dialog->field()->text(), "1");
    EXPECT_EQ(dialog->prompt()->text(), QStringLiteral("Quante unità?  (es. 1 banana, 2 arance…)"));
    // Not above 0: the dialog stays.
    dialog->field()->setText("0");
    QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
    // Comparing pointers shows that this very dialog is still open, not one closed and opened
    // again.
    ASSERT_EQ(s.amountDialog(), dialog);
    dialog->field()->setText("-3");
    QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
    ASSERT_EQ(s.amountDialog(), dialog);
    dialog->field()->setText("3");
    EXPECT_EQ(dialog->preview()->text(), QStringLiteral("3 \u00D7 Mela"));
    QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
    EXPECT_TRUE(testutil::waitUntil([&] { return s.amountDialog() == nullptr; }));
    const QList<PlannerAssignedFood> foods = s.planner().weeklyFoodAssignment().value(0).value("pranzo");
    ASSERT_EQ(foods.size(), 1);
    // One apple counts as 150 g, so 3 pieces show as 3 x 150 = 450 g.
    EXPECT_EQ(foods[0].amountLabel(), QStringLiteral("\u00D73 (~450g)"));
    // Totals follow the grams, not the pieces: 450 g at 52 kcal and 14 g of carbohydrate per 100 g
    // give 234 kcal and C 63g.
    EXPECT_EQ(s.day().totalsLabel()->text(),
              QStringLiteral("234 kcal   P 0g \u00B7 C 63g \u00B7 G 0g"));
    // The stored draft keeps the amount as entered, 3 with unit "qty", and not the 450 g worked
    // out from it.
    EXPECT_TRUE(s.app.settings().prefs().value("nutritionist_client_drafts").toString().contains(R"("amount":3,"unit":"qty")"));
    // A tap on the row removes it.
    lunch = s.day().slotCard("pranzo");
    // The card is looked up again because the earlier pointer may not outlive a change of the
    // plan. rowRect(0) is the first food's row in the card's own coordinates.
    QTest::mouseClick(lunch, Qt::LeftButton, {}, lunch->rowRect(0).center());
    EXPECT_TRUE(s.planner().weeklyFoodAssignment().value(0).value("pranzo").isEmpty());
    // isVisibleTo() asks whether the label is hidden within the window, whatever the state of the
    // window itself.
    EXPECT_FALSE(s.day().totalsLabel()->isVisibleTo(&s.window));
}

TEST(PlannerDayView, ADropElsewhereDoesNothing)
{
    DayViewScene s;
    // Without the last argument the helper also releases the mouse. The day label is not a slot,
    // so the drop must neither ask for an amount nor place a food.
    s.dragFood("pasta", s.day().dayLabel(), QPoint(5, 5));
    EXPECT_EQ(s.amountDialog(), nullptr);
    EXPECT_EQ(plannerrules::foodCount(s.planner().weeklyFoodAssignment()), 0);
}

TEST(PlannerDayView, DaysAndMealCounts)
{
    DayViewScene s;
    EXPECT_EQ(s.day().dayLabel()->text(), QStringLiteral("Lunedì"));
    EXPECT_EQ(s.day().dayNumberLabel()->text(), "Giorno 1 di 7");
    // The day wraps at both ends: back from day 1 gives day 7, and forward from there gives day 1
    // again. The meal checks below rely on being back on Monday.
    QTest::mouseClick(s.day().previousButton(), Qt::LeftButton);
    EXPECT_EQ(s.day().dayLabel()->text(), "Domenica");
    EXPECT_EQ(s.day().dayNumberLabel()->text(), "Giorno 7 di 7");
    QTest::mouseClick(s.day().nextButton(), Qt::LeftButton);
    EXPECT_EQ(s.slotLabels(), (QStringList{"Colazione", "Spuntino", "Pranzo", "Merenda", "Cena"}));
    QComboBox* meals = s.day().mealsControl();
    // An entry's index is its meal count minus one: index 0 is one meal, index 7 is eight.
    EXPECT_EQ(meals->itemText(0), "1 pasto oggi");
    EXPECT_EQ(meals->itemText(7), "8 pasti oggi");
    EXPECT_TRUE(meals->isEnabled());
    meals->setCurrentIndex(0);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so the test emits it by hand.
    emit meals->activated(0);
    EXPECT_EQ(s.slotLabels(), QStringList{"Pasto"});
    // The key joins the client and the day index: "42|0" is client 42 on Monday, here with 1 meal.
    EXPECT_EQ(s.app.settings().prefs().value("nutritionist_meals_per_day").toString(), R"({"42|0":1})");
    s.area->setClient(std::nullopt);
    EXPECT_FALSE(s.day().mealsControl()->isEnabled());
}

TEST(PlannerDayView, CopyingTheDayThroughItsDialog)
{
    DayViewScene s;
    QTest::mouseClick(s.day().copyButton(), Qt::LeftButton);
    // With no food on the day the button answers with a snack and opens no dialog.
    EXPECT_EQ(s.copyDialog(), nullptr);
    EXPECT_EQ(s.overlay->currentSnackText(), "Nessun alimento da copiare in questo giorno.");
    s.planner().addFood("cena", PlannerAssignedFood{s.food("pollo"), 150, "g"});
    QTest::mouseClick(s.day().copyButton(), Qt::LeftButton);
    NutritionistCopyDialog* dialog = s.copyDialog();
    ASSERT_NE(dialog, nullptr);
    // The source day gets no box, so a day cannot be copied onto itself. The other six make up the
    // selection 1 to 6 below.
    EXPECT_EQ(dialog->dayBox(0), nullptr);
    EXPECT_FALSE(dialog->copyButton()->isEnabled());
    EXPECT_EQ(dialog->allButton()->text(), "Tutti");
    QTest::mouseClick(dialog->allButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->allButton()->text(), "Deseleziona");
    EXPECT_EQ(dialog->selectedDays(), (QList<int>{1, 2, 3, 4, 5, 6}));
    QTest::mouseClick(dialog->allButton(), Qt::LeftButton);
    // A second press clears all the boxes, and with no target day the copy button is disabled
    // again.
    EXPECT_FALSE(dialog->copyButton()->isEnabled());
    dialog->dayBox(4)->setChecked(true);
    QTest::mouseClick(dialog->copyButton(), Qt::LeftButton);
    EXPECT_TRUE(testutil::waitUntil([&] { return s.copyDialog() == nullptr; }));
    // The number counts target days, not foods.
    EXPECT_EQ(s.overlay->currentSnackText(), QStringLiteral("\"Lunedì\" copiato in 1 giorno."));
    EXPECT_EQ(s.planner().weeklyFoodAssignment().value(4).value("cena").size(), 1);
}

TEST(PlannerDayView, EmptyingThePlan)
{
    DayViewScene s;
    // operator[] inserts what it does not find, so this leaves Wednesday with an empty "pranzo"
    // list: a plan that is not empty as a container but holds no food. Clearing it must skip the
    // question and still remove the leftover entries.
    s.planner().weeklyFoodAssignment()[2]["pranzo"];
    QTest::mouseClick(s.area->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(s.overlay->sheets().isEmpty());
    EXPECT_TRUE(s.planner().weeklyFoodAssignment().isEmpty());
    // The same food four times in one slot counts as 4, the number the question must name.
    for (int i = 0; i < 4; ++i)
        s.planner().addFood("pranzo", PlannerAssignedFood{s.food("pasta"), 80, "g"});
    QTest::mouseClick(s.area->clearButton(), Qt::LeftButton);
    ASSERT_EQ(s.overlay->sheets().size(), 1);
    const QStringList texts = testutil::visibleLabels(s.overlay->sheets()[0]);
    EXPECT_TRUE(texts.contains(plannerrules::clearQuestion(4, false))) << texts.join("|").toStdString();
    QAbstractButton* yes = testutil::visibleButton(s.overlay->sheets()[0], "Svuota");
    ASSERT_NE(yes, nullptr);
    // A simulated click lands at the centre of the button, so it has to be laid out and shown
    // first.
    ASSERT_TRUE(testutil::waitUntil([&] { return yes->isVisible() && !yes->rect().isEmpty(); }));
    QTest::mouseClick(yes, Qt::LeftButton);
    EXPECT_TRUE(testutil::waitUntil([&] { return s.planner().weeklyFoodAssignment().isEmpty(); }));
    // The client's key stays in the store with an empty plan instead of being removed.
    EXPECT_EQ(s.app.settings().prefs().value("nutritionist_client_drafts").toString(), R"({"42":{}})");
}

TEST(PlannerDayView, AnEmptyStoreOpensAnEmptyPlannerWithoutAMessage)
{
    DayViewScene s;
    EXPECT_TRUE(s.planner().isLoaded());
    // Finding nothing stored counts as a successful load, so no snack may appear. The owner is on
    // record all the same.
    EXPECT_EQ(s.overlay->currentSnack(), nullptr);
    EXPECT_EQ(s.app.settings().prefs().value("nutritionist_planner_owner").toString(), "u-1");
}
