// The food catalogue beside the day view: search, order, pins, the category filter, the custom
// food form, the emoji picker and the bin, driven with the mouse and the keyboard.
#include "core/platform/clock.h"
#include "core/state/cache_providers.h"
#include "support/planner_scene.h"
#include "support/window_shots.h"
#include "workspaces/nutritionist/planner/nutritionist_food_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// A planner scene whose clock stands still until a test moves it, with shortcuts for the
// catalogue, the custom food form and the sheets. Passing false to the base leaves the area to
// this constructor, which builds it once the clock is in place.
struct CatalogueScene : testutil::PlannerScene {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();

    explicit CatalogueScene(const std::optional<QString>& client = QStringLiteral("42"))
        : PlannerScene(client, false)
    {
        // The override has to come before makeArea(), or the planner could be built with the real
        // clock and the ids checked below could not be predicted.
        app.container().overrideWith(clockProvider, std::static_pointer_cast<Clock>(clock));
        area = makeArea();
        showClient(client);
    }
    NutritionistCustomFoodForm& form() { return *area->customFoodForm(); }
    // Clears the field and then types key by key, so the list filters as it would for a user. An
    // empty text just ends the search.
    void search(const QString& text)
    {
        catalogue().searchField()->clear();
        QTest::keyClicks(catalogue().searchField(), text);
    }
    template <typename T> T* dialog() { return testutil::sheetContentOf<T>(overlay); }
    // Protein, carbohydrate and fat are filled with valid values, so a refusal can only come from
    // the name, the kcal or the grams. Grams are left empty unless given.
    void fillForm(const QString& name, const QString& kcal, const QString& grams = {})
    {
        form().nameField()->setText(name);
        form().kcalField()->setText(kcal);
        form().proteinField()->setText("3");
        // Typed with a decimal comma on purpose: a saved food must come out with 4.5.
        form().carbsField()->setText("4,5");
        form().fatField()->setText("1");
        form().gramsField()->setText(grams);
    }
    // A custom food of the planner by name.
    std::optional<PlannerFoodItem> custom(const QString& name)
    {
        // Looks through the custom foods alone, so a built-in food of the same name is not found.
        // The result is a copy and stays usable after the food is deleted.
        for (const PlannerFoodItem& f : planner().data().customFoods)
            if (f.name == name)
                return f;
        return std::nullopt;
    }
    // Grabs the list as drawn and reads one pixel inside the pin, just right of its centre and 5
    // px below its top. The chip must be in view, since a point outside the picture has no colour,
    // so callers search for the food first where needed.
    QColor pixelAtPin(const QString& id)
    {
        const QRect pin = plannerchip::pinRect(catalogue().list()->chipRect(id));
        const QImage img = listViewport()->grab().toImage();
        return img.pixelColor(pin.center().x() + 1, pin.top() + 5);
    }
};

// Accepts a range of strong oranges, not one exact value, because the edges of an icon are blended
// with what lies behind.
bool isPrimaryLike(const QColor& c)
{
    return c.red() > 200 && c.green() > 60 && c.green() < 130 && c.blue() < 60;
}

} // namespace

TEST(PlannerFoodCatalogue, SearchAndOrder)
{
    CatalogueScene s;
    EXPECT_EQ(s.catalogue().visibleNames().size(), 59);
    // The free meal leads the list although its name would sort among the P's.
    EXPECT_EQ(s.catalogue().visibleNames().first(), "Pasto Libero");
    // Code-unit order of the lower-cased names: "albumi" first after the free meal.
    EXPECT_EQ(s.catalogue().visibleNames().value(1), QStringLiteral("Albumi d'uovo"));
    // The query matches any part of the name, ignoring case, and is not trimmed: "mela " finds
    // nothing because no name has a space after it, while "riso " finds both rices. "O (" shows
    // that a match may run across words.
    const struct {
        const char* query;
        QStringList names;
    } cases[] = {
        {"PAS", {"Pasto Libero", "Pasta (secca)"}},
        {"mela", {"Mela"}},
        {"mela ", {}},
        {"riso ", {"Riso bianco (secco)", "Riso integrale"}},
        {"O (", {"Manzo (macinato)", "Manzo (taglio magro)", "Pollo (petto)", "Riso bianco (secco)", "Tacchino (petto)", "Yogurt greco (0%)"}},
        {"xyz", {}},
    };
    for (const auto& c : cases) {
        s.search(QString::fromUtf8(c.query));
        EXPECT_EQ(s.catalogue().visibleNames(), c.names) << c.query;
        // The list and the empty label take turns: whatever the query, one is shown and the other
        // hidden.
        EXPECT_EQ(s.catalogue().emptyLabel()->isVisibleTo(&s.window), c.names.isEmpty()) << c.query;
        EXPECT_EQ(s.catalogue().list()->isVisibleTo(&s.window), !c.names.isEmpty()) << c.query;
    }
    // The clear icon shows only with a search, and empties it.
    QAction* clear = s.catalogue().searchField()->findChild<QAction*>("foodSearchClear");
    ASSERT_NE(clear, nullptr);
    EXPECT_TRUE(clear->isVisible());
    clear->trigger();
    EXPECT_EQ(s.catalogue().searchField()->text(), "");
    EXPECT_FALSE(clear->isVisible());
    EXPECT_EQ(s.catalogue().visibleNames().size(), 59);
    // A custom food sorts by its name among the built-in ones.
    s.fillForm("Zucca", "26");
    QTest::mouseClick(s.form().saveButton(), Qt::LeftButton);
    const QStringList all = s.catalogue().visibleNames();
    // "zucca" and "zucchine" part at the fifth letter, where a comes before h, so the new food
    // goes right before the built-in one.
    EXPECT_EQ(all.indexOf("Zucca") + 1, all.indexOf("Zucchine"));
    EXPECT_EQ(all.indexOf("Zucca") - 1, all.indexOf("Yogurt greco intero"));
    EXPECT_EQ(all.size(), 60);
}

TEST(PlannerFoodCatalogue, PinsFollowTheScope)
{
    CatalogueScene s(QStringLiteral("A"));
    NutritionistFoodListModel* model = s.catalogue().list()->foodModel();
    const QRect tempeh = s.catalogue().list()->chipRect("tempeh");
    // The chip may lie below the visible part of the list, where a click would miss it. Searching
    // narrows the list and brings it up.
    if (tempeh.isEmpty() || tempeh.bottom() > s.listViewport()->height())
        s.search("te");
    // Read again because a search moves the chips, which makes the first rectangle stale.
    QRect chip = s.catalogue().list()->chipRect("tempeh");
    ASSERT_FALSE(chip.isEmpty());
    // A tap on the chip itself does nothing; a tap on its pin pins it.
    QTest::mouseClick(s.listViewport(), Qt::LeftButton, {}, chip.topLeft() + QPoint(30, 20));
    EXPECT_TRUE(s.planner().currentPinnedIds().isEmpty());
    QTest::mouseClick(s.listViewport(), Qt::LeftButton, {}, plannerchip::pinRect(chip).center());
    EXPECT_EQ(s.planner().currentPinnedIds(), QSet<QString>{"tempeh"});
    // Pins are stored per scope, here the client's own "client:A".
    EXPECT_EQ(s.app.settings().prefs().value("nutritionist_pinned_foods").toString(), R"({"client:A":["tempeh"]})");
    // Back to the whole list, since the order under test is the free meal first, then the pinned
    // foods, then the rest by name.
    s.search("");
    EXPECT_EQ(s.catalogue().visibleNames().mid(0, 3), (QStringList{"Pasto Libero", "Tempeh", "Albumi d'uovo"}));
    EXPECT_TRUE(isPrimaryLike(s.pixelAtPin("tempeh")));
    EXPECT_FALSE(isPrimaryLike(s.pixelAtPin("albumi")));

    // Client B: Tempeh in its place, its pin outlined.
    s.showClient(QStringLiteral("B"));
    const QStringList names = s.catalogue().visibleNames();
    EXPECT_EQ(names.value(1), "Albumi d'uovo");
    // Unpinned for this client, Tempeh falls back to its alphabetical place after Spinaci.
    EXPECT_GT(names.indexOf("Tempeh"), names.indexOf("Spinaci"));
    // The names come in the order of the model's rows, so the position of a name serves as its
    // row.
    const int row = int(names.indexOf("Tempeh"));
    // showPin says that there is a pin to draw, pinned whether it is filled. Client B gets the
    // outline.
    EXPECT_TRUE(model->lookOf(row).showPin);
    EXPECT_FALSE(model->lookOf(row).pinned);
    // Narrowed again so that the chip is in view before its pixel is read.
    s.search("te");
    EXPECT_FALSE(isPrimaryLike(s.pixelAtPin("tempeh")));
    // The free meal never has a pin.
    s.search("pasto");
    // Makes sure the chip is really there. Without this the colour check below would pass on a
    // missing chip.
    EXPECT_FALSE(s.catalogue().list()->chipRect("libero").isEmpty());
    EXPECT_FALSE(isPrimaryLike(s.pixelAtPin("libero")));

    // No client, no standard: no pin scope, no pin icons, a toggle does nothing.
    s.area->setClient(std::nullopt);
    for (int r = 0; r < model->rowCount(); ++r)
        EXPECT_FALSE(model->lookOf(r).showPin);
    s.planner().togglePinned("tempeh");
    // The store still holds client A's entry and nothing else, so the toggle was dropped and not
    // saved under some other scope.
    EXPECT_EQ(s.app.settings().prefs().value("nutritionist_pinned_foods").toString(), R"({"client:A":["tempeh"]})");
}

TEST(PlannerFoodCatalogue, CategoryFilter)
{
    CatalogueScene s;
    QPushButton* button = s.catalogue().filterButton();
    EXPECT_EQ(button->text(), "Tutte le categorie");
    // Uses EXPECT because an ASSERT returns without a value, which a lambda that returns the
    // dialog does not allow. The callers assert on the result instead.
    auto openDialog = [&] {
        QTest::mouseClick(button, Qt::LeftButton);
        auto* d = s.dialog<NutritionistCategoryFilterDialog>();
        EXPECT_NE(d, nullptr);
        return d;
    };
    NutritionistCategoryFilterDialog* d = openDialog();
    ASSERT_NE(d, nullptr);
    // An empty filter means all categories, yet the boxes start unticked, so the button offers to
    // select them all.
    EXPECT_EQ(d->toggleAllButton()->text(), "Seleziona tutte");
    s.click(d->box("Frutta"));
    s.click(d->box("Verdure"));
    // Ticking a box changes the dialog's working set. The catalogue follows when it is applied.
    s.click(d->applyButton());
    EXPECT_TRUE(testutil::waitUntil([&] { return s.dialog<NutritionistCategoryFilterDialog>() == nullptr; }));
    // The button gives a count for two categories, the name for a single one and "Tutte le
    // categorie" for none.
    EXPECT_EQ(button->text(), "2 categorie");
    // Five fruits, listed further down, and nine vegetables.
    EXPECT_EQ(s.catalogue().visibleNames().size(), 14);
    EXPECT_TRUE(s.catalogue().visibleNames().contains("Kiwi"));
    // Coming first in the list does not exempt the free meal from the filter.
    EXPECT_FALSE(s.catalogue().visibleNames().contains("Pasto Libero"));

    // Every box ticked: "Deseleziona"; "Annulla" keeps the filter as it was.
    d = openDialog();
    ASSERT_NE(d, nullptr);
    // The dialog opens with the filter in force already ticked, not blank.
    EXPECT_TRUE(d->box("Frutta")->isChecked());
    s.click(d->toggleAllButton());
    EXPECT_EQ(d->toggleAllButton()->text(), "Deseleziona");
    // All nine categories are in the working set. Cancelling must throw it away and leave the two
    // chosen before.
    EXPECT_EQ(d->working().size(), 9);
    s.click(d->cancelButton());
    EXPECT_TRUE(testutil::waitUntil([&] { return s.dialog<NutritionistCategoryFilterDialog>() == nullptr; }));
    EXPECT_EQ(button->text(), "2 categorie");

    d = openDialog();
    ASSERT_NE(d, nullptr);
    // The box starts ticked, so this click takes the category out.
    s.click(d->box("Verdure"));
    s.click(d->applyButton());
    // Checked without waiting for the sheet to close: the filter takes effect at the click.
    EXPECT_EQ(button->text(), "Frutta");
    EXPECT_EQ(s.catalogue().visibleNames(), (QStringList{"Arancia", "Banana", "Frutti di bosco", "Kiwi", "Mela"}));

    // "Altro" alone, no custom food in it: "Nessun risultato".
    s.catalogue().setCategoryFilter({"Altro"});
    EXPECT_TRUE(s.catalogue().emptyLabel()->isVisibleTo(&s.window));
    // The close icon of a filtered button empties the filter.
    QTest::mouseClick(s.catalogue().filterClearButton(), Qt::LeftButton);
    EXPECT_EQ(button->text(), "Tutte le categorie");
    EXPECT_EQ(s.catalogue().visibleNames().size(), 59);
    // The close icon sits with the filter button, so its click must not open the dialog as well.
    EXPECT_EQ(s.dialog<NutritionistCategoryFilterDialog>(), nullptr);
}

TEST(PlannerFoodCatalogue, CustomFoodFormChecks)
{
    CatalogueScene s;
    const QString fill = plannercatalogue::kFillAllFields, grams = plannercatalogue::kBadGrams;
    // The rows also fix the order of the checks. Bad grams come last: with an empty name as well
    // the answer is the fill-in message, and with a taken name it is the duplicate dialog. "inf"
    // and "nan" are refused although number parsers often accept them, and "1,2,3" is no decimal
    // number. Names are compared trimmed and without regard to case, so " MELA " is taken.
    const struct {
        const char* name;
        const char* kcal;
        const char* grams;
        QString snack; // empty: the duplicate dialog
    } refused[] = {
        {"Tisana", "12", "0", grams},
        {"Tisana", "12", "-3", grams},
        {"Tisana", "12", "1.5", grams},
        {"Tisana", "12", "abc", grams},
        {"", "12", "abc", fill},
        {"   ", "12", "", fill},
        {"Tisana", "dodici", "", fill},
        {"Tisana", "", "", fill},
        {"Tisana", "-5", "", fill},
        {"Tisana", "inf", "", fill},
        {"Tisana", "nan", "", fill},
        {"Tisana", "1,2,3", "", fill},
        {" MELA ", "52", "", {}},
        {"pasta (SECCA)", "52", "abc", {}},
    };
    for (const auto& c : refused) {
        s.fillForm(QString::fromUtf8(c.name), QString::fromUtf8(c.kcal), QString::fromUtf8(c.grams));
        QTest::mouseClick(s.form().saveButton(), Qt::LeftButton);
        EXPECT_TRUE(s.planner().data().customFoods.isEmpty()) << c.name << c.kcal << c.grams;
        // What was typed stays.
        EXPECT_EQ(s.form().nameField()->text(), QString::fromUtf8(c.name));
        if (c.snack.isEmpty()) {
            auto* dup = s.dialog<NutritionistDuplicateFoodDialog>();
            ASSERT_NE(dup, nullptr) << c.name;
            // Two rows lead here, so the name tells which food to expect. The dialog must show the
            // existing food in its own spelling with its emoji, not what was typed.
            const QString existing = QString::fromUtf8(c.name).contains("MELA") ? QStringLiteral("\"Mela\" \U0001F34E")
                                                                                : QStringLiteral("\"Pasta (secca)\" \U0001F35D");
            EXPECT_TRUE(dup->message()->text().contains(existing)) << dup->message()->text().toStdString();
            s.click(dup->okButton());
            // The sheet has to be gone before the next row, or that row's lookup could find this
            // dialog instead of its own.
            EXPECT_TRUE(testutil::waitUntil([&] { return s.dialog<NutritionistDuplicateFoodDialog>() == nullptr; }));
        } else {
            EXPECT_EQ(s.overlay->currentSnackText(), c.snack) << c.name << "/" << c.kcal << "/" << c.grams;
            EXPECT_EQ(s.dialog<NutritionistDuplicateFoodDialog>(), nullptr);
        }
    }
    // Not even an empty list was written: a refused food does not touch the store.
    EXPECT_FALSE(s.app.settings().prefs().contains("nutritionist_custom_foods"));

    // A valid food: its id from the clock, its values as typed, the form back to its start.
    s.form().setEmoji(QStringLiteral("\U0001F345"));
    // Index 5 is "Frutta", as the saved category shows below.
    s.form().categoryBox()->setCurrentIndex(5);
    s.fillForm("  Passata ", "120", "");
    QTest::mouseClick(s.form().saveButton(), Qt::LeftButton);
    // Found without the spaces typed around it, so the name is trimmed on saving.
    const std::optional<PlannerFoodItem> added = s.custom("Passata");
    ASSERT_TRUE(added);
    // The clock has not moved since the click, so the id can be compared exactly.
    EXPECT_EQ(added->id, "custom_" + QString::number(s.clock->nowMs()));
    EXPECT_EQ(added->category, "Frutta");
    // Empty grams are valid and mean 100 g for a piece.
    EXPECT_EQ(added->gramsPerUnit, 100);
    EXPECT_EQ(added->carbs, 4.5);
    EXPECT_TRUE(added->isCustom);
    // The label has one decimal even for a whole number.
    EXPECT_EQ(plannercatalogue::kcalLabel(*added), "120.0 kcal/100g");
    EXPECT_EQ(s.overlay->currentSnackText(), "\"Passata\" salvato e disponibile in lista.");
    EXPECT_EQ(s.form().nameField()->text(), "");
    EXPECT_EQ(s.form().kcalField()->text(), "");
    // The tomato and "Frutta" chosen above are dropped too: the form returns to its default emoji
    // and to "Altro", ready for the next food.
    EXPECT_EQ(s.form().emoji(), QStringLiteral("\U0001F37D\uFE0F"));
    EXPECT_EQ(s.form().categoryBox()->currentData().toString(), "Altro");
    EXPECT_TRUE(s.app.settings().prefs().value("nutritionist_custom_foods").toString().contains(R"("name":"Passata")"));
    s.search("passata");
    EXPECT_EQ(s.catalogue().visibleNames(), QStringList{"Passata"});

    // Decimal comma and grams of a piece.
    s.clock->advanceMs(5);
    s.fillForm("Cioccolatino", "12,5", "20");
    QTest::mouseClick(s.form().saveButton(), Qt::LeftButton);
    ASSERT_TRUE(s.custom("Cioccolatino"));
    EXPECT_EQ(s.custom("Cioccolatino")->kcal, 12.5);
    EXPECT_EQ(s.custom("Cioccolatino")->gramsPerUnit, 20);
    EXPECT_EQ(plannercatalogue::kcalLabel(*s.custom("Cioccolatino")), "12.5 kcal/100g");
}

TEST(PlannerFoodCatalogue, AHiddenBuiltInsNameIsFree)
{
    CatalogueScene s;
    // Deleting a built-in food hides it, and its name must then no longer count as taken.
    s.planner().deleteFood(s.food("pasta"));
    s.fillForm("Pasta (secca)", "360");
    QTest::mouseClick(s.form().saveButton(), Qt::LeftButton);
    EXPECT_EQ(s.dialog<NutritionistDuplicateFoodDialog>(), nullptr);
    ASSERT_TRUE(s.custom("Pasta (secca)"));
    s.search("pasta (");
    EXPECT_EQ(s.catalogue().visibleNames(), QStringList{"Pasta (secca)"});
    // The name alone cannot tell the new food from the hidden one, so the id is compared.
    EXPECT_EQ(s.catalogue().list()->foodModel()->foods().first().id, s.custom("Pasta (secca)")->id);
}

TEST(PlannerFoodCatalogue, EmojiPicker)
{
    CatalogueScene s;
    // The first round picks an emoji and the second cancels, which must keep the first round's
    // pick. The second opening also shows that the picker does not remember "Verdure".
    for (int round = 0; round < 2; ++round) {
        QTest::mouseClick(s.form().emojiButton(), Qt::LeftButton);
        auto* picker = s.dialog<NutritionistEmojiPicker>();
        ASSERT_NE(picker, nullptr);
        // It always opens on "Frutta".
        EXPECT_EQ(picker->groupBox()->currentText(), "Frutta");
        EXPECT_EQ(picker->cells().size(), 19);
        EXPECT_EQ(picker->cells().first()->text(), QStringLiteral("\U0001F347"));
        // Choosing a group replaces the cells, so they are fetched again after this and not held
        // across the change.
        picker->groupBox()->setCurrentIndex(picker->groupBox()->findText("Verdure"));
        ASSERT_EQ(picker->cells().size(), 13);
        // The chili keeps its variation selector.
        EXPECT_EQ(picker->cells()[5]->text(), QStringLiteral("\U0001F336\uFE0F"));
        if (round == 0) {
            // The optional lets the themed setup exist for a screenshot run alone. Declared in
            // this block, it ends with the round.
            std::optional<testutil::ThemedPictures> themed;
            if (!qEnvironmentVariable("PLANNER_SHOTS").isEmpty())
                themed.emplace();
            s.shot("emoji_picker.png");
            s.click(picker->cells()[5]);
            EXPECT_TRUE(testutil::waitUntil([&] { return s.dialog<NutritionistEmojiPicker>() == nullptr; }));
            EXPECT_EQ(s.form().emoji(), QStringLiteral("\U0001F336\uFE0F"));
        } else {
            s.click(picker->cancelButton());
            EXPECT_TRUE(testutil::waitUntil([&] { return s.dialog<NutritionistEmojiPicker>() == nullptr; }));
            EXPECT_EQ(s.form().emoji(), QStringLiteral("\U0001F336\uFE0F"));
        }
    }
    // Counts over all groups, so an emoji lost from or added to any of them shows up here.
    int total = 0;
    for (const plannercatalogue::EmojiGroup& g : plannercatalogue::emojiGroups())
        total += int(g.emojis.size());
    EXPECT_EQ(total, 128);
}

TEST(PlannerFoodCatalogue, DeletingAFoodPlacedInDrafts)
{
    CatalogueScene s(QStringLiteral("A"));
    s.fillForm("Zucca", "26");
    QTest::mouseClick(s.form().saveButton(), Qt::LeftButton);
    // A copy, so it can still be placed and its id still used once the planner has dropped the
    // food.
    const PlannerFoodItem zucca = *s.custom("Zucca");
    // A reference to the planner's live data: the drafts below go straight into it, and the checks
    // after the deletion read the result through it.
    PlannerData& data = s.planner().data();
    // The drafts hold Zucca three times, twice for client A and once for B, who is not on screen.
    // The template holds it a fourth time but is not counted, so the warning says 3.
    data.clientDrafts["A"][0]["pranzo"] = {{zucca, 100, "g"}, {s.food("pasta"), 80, "g"}};
    data.clientDrafts["A"][3]["cena"] = {{zucca, 2, "qty"}};
    data.clientDrafts["B"][6]["merenda"] = {{zucca, 50, "g"}};
    data.dietTemplates = {PlannerDietTemplate{"t1", "Base", {{0, {{"pranzo", {{zucca, 100, "g"}}}}}}, {}}};
    // Writing to the data directly saves nothing, so the drafts and the templates are stored by
    // hand.
    s.planner().persistCurrentPlan();
    s.planner().saveKey(NutritionistPlannerStore::kDietTemplates);
    // A full copy to compare with after each refusal.
    const PlannerData before = s.planner().data();

    // Searches first so that the dragged food is row 0, then holds it over the bin to check the
    // hover, the text and the faded chip. After the release all three must be back to normal.
    // Returns the question that the drop opened, or null.
    auto dropOnBin = [&](const QString& id) {
        s.search(id == "libero" ? "pasto" : "zucca");
        s.dragFood(id, s.catalogue().trash(), QPoint(40, 20), false);
        EXPECT_TRUE(s.catalogue().trash()->isHovering());
        EXPECT_EQ(s.catalogue().trash()->text(), "Rilascia per eliminare");
        EXPECT_TRUE(s.catalogue().list()->foodModel()->lookOf(0).faded);
        s.release(s.catalogue().trash(), QPoint(40, 20));
        EXPECT_FALSE(s.catalogue().trash()->isHovering());
        EXPECT_EQ(s.catalogue().trash()->text(), "Cestino");
        EXPECT_FALSE(s.catalogue().list()->foodModel()->lookOf(0).faded);
        return s.dialog<NutritionistDeleteFoodDialog>();
    };
    // Dismissed: nothing changes.
    NutritionistDeleteFoodDialog* d = dropOnBin(zucca.id);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->warning(), nullptr);
    EXPECT_EQ(d->warning()->text(), "Questo alimento è presente in 3 pasti assegnati. Verranno rimossi automaticamente.");
    EXPECT_EQ(d->message()->text(),
              "Vuoi davvero eliminare \"Zucca\" dalla lista? Non sarà più disponibile per le diete future.");
    // Closes the sheet without an answer, which must count as a no.
    AppSheet::of(d)->close();
    EXPECT_TRUE(testutil::waitUntil([&] { return s.dialog<NutritionistDeleteFoodDialog>() == nullptr; }));
    EXPECT_EQ(s.planner().data(), before);
    d = dropOnBin(zucca.id);
    ASSERT_NE(d, nullptr);
    s.click(d->cancelButton());
    EXPECT_EQ(s.planner().data(), before);

    // Confirmed: every placement goes, slots stay as empty lists, the standard keeps it.
    d = dropOnBin(zucca.id);
    ASSERT_NE(d, nullptr);
    s.click(d->deleteButton());
    // The snack repeats the count from the warning, so both must reckon placements alike.
    EXPECT_EQ(s.overlay->currentSnackText(), "\"Zucca\" eliminato dalla lista e rimosso da 3 pasti.");
    EXPECT_FALSE(s.custom("Zucca"));
    // Only Zucca leaves the slot; the pasta beside it stays.
    EXPECT_EQ(data.clientDrafts["A"][0]["pranzo"].size(), 1);
    // Asked before the next line on purpose: operator[] there would create a missing "cena" and
    // hide its loss.
    EXPECT_TRUE(data.clientDrafts["A"][3].contains("cena"));
    EXPECT_TRUE(data.clientDrafts["A"][3]["cena"].isEmpty());
    EXPECT_TRUE(data.clientDrafts["B"][6]["merenda"].isEmpty());
    EXPECT_EQ(data.dietTemplates[0].weeklyPlan[0]["pranzo"].size(), 1);
    // Ids of custom foods start with "custom_", so none of them may be left in the stored drafts.
    EXPECT_FALSE(s.app.settings().prefs().value("nutritionist_client_drafts").toString().contains("custom_"));
    EXPECT_EQ(s.app.settings().prefs().value("nutritionist_custom_foods").toString(), "[]");

    // One placement: "pasto"; the free meal, confirmed, is hidden for good.
    data.clientDrafts["B"][1]["cena"] = {{s.food("libero"), 100, "g"}};
    d = dropOnBin("libero");
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->warning(), nullptr);
    EXPECT_EQ(d->warning()->text(), "Questo alimento è presente in 1 pasto assegnati. Verranno rimossi automaticamente.");
    s.click(d->deleteButton());
    EXPECT_EQ(s.overlay->currentSnackText(), "\"Pasto Libero\" eliminato dalla lista e rimosso da 1 pasto.");
    s.search("");
    EXPECT_FALSE(s.catalogue().visibleNames().contains("Pasto Libero"));
    // A built-in food is not erased: its id goes onto a stored list of hidden foods.
    EXPECT_EQ(s.app.settings().prefs().value("nutritionist_hidden_foods").toStringList(), QStringList{"libero"});
    // A planner opened again over the same store still leaves it out.
    NutritionistPlannerArea* again = s.makeArea();
    // Guards the loop below, which would pass without checking anything if the list were empty.
    EXPECT_FALSE(again->planner()->allFoods().isEmpty());
    for (const PlannerFoodItem& f : again->planner()->allFoods())
        EXPECT_NE(f.id, "libero");
}

TEST(PlannerFoodCatalogue, NoPlacementGivesNoWarningAndTheShortSnack)
{
    CatalogueScene s;
    s.search("kiwi");
    // Dragged and released in one go, as the last argument is left out.
    s.dragFood("kiwi", s.catalogue().trash(), QPoint(30, 20));
    auto* d = s.dialog<NutritionistDeleteFoodDialog>();
    ASSERT_NE(d, nullptr);
    // With no placement the warning label does not exist at all, so callers must test for null
    // before reading it.
    EXPECT_EQ(d->warning(), nullptr);
    s.click(d->deleteButton());
    EXPECT_EQ(s.overlay->currentSnackText(), "\"Kiwi\" eliminato dalla lista.");
    // The search for "kiwi" is still in force and its one match is gone, so the empty label takes
    // the list's place.
    EXPECT_TRUE(s.catalogue().emptyLabel()->isVisibleTo(&s.window));
}

TEST(PlannerFoodCatalogue, Screenshots)
{
    // These pictures are for looking at and are made on request only: the test is skipped unless
    // the variable names a folder.
    if (qEnvironmentVariable("PLANNER_SHOTS").isEmpty())
        GTEST_SKIP() << "PLANNER_SHOTS names no folder";
    // Declared before the scene, so the theme is in place when the widgets are made and outlives
    // them.
    testutil::ThemedPictures themed;
    CatalogueScene s;
    // Gives the pictures something to show: foods in two slots, in grams and in pieces, and one
    // pinned food.
    s.planner().addFood("pranzo", {s.food("pasta"), 80, "g"});
    s.planner().addFood("pranzo", {s.food("pollo"), 150, "g"});
    s.planner().togglePinned("salmone");
    s.planner().addFood("cena", {s.food("mela"), 2, "qty"});
    s.search("");
    // Held, not dropped, so the picture shows the ghost over the highlighted bin.
    s.dragFood("mela", s.catalogue().trash(), QPoint(60, 28), false);
    ASSERT_TRUE(testutil::waitUntil([&] { return s.catalogue().trash()->isHovering(); }));
    s.shot("planner_drag_over_bin.png");
    s.release(s.catalogue().trash(), QPoint(60, 28));
    ASSERT_NE(s.dialog<NutritionistDeleteFoodDialog>(), nullptr);
    s.shot("bin_question.png");
    AppSheet::of(s.dialog<NutritionistDeleteFoodDialog>())->close();
    // Wait until the sheet has left the overlay, or it would still be in the next picture.
    ASSERT_TRUE(testutil::waitUntil([&] { return s.overlay->sheets().isEmpty(); }));
    QTest::mouseClick(s.catalogue().filterButton(), Qt::LeftButton);
    auto* f = s.dialog<NutritionistCategoryFilterDialog>();
    ASSERT_NE(f, nullptr);
    // Ticked but not applied, so the picture shows the dialog with a selection in progress.
    s.click(f->box("Frutta"));
    s.click(f->box("Verdure"));
    s.shot("filter_dialog.png");
}
