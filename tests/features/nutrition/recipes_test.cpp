/*
 * Pins the built-in recipe list and what is derived from it: diet flags, keyword checks, filters,
 * the badge row and the detail sheet. The first tests are pure and compare the list with tables
 * held here by position, so adding or moving a recipe means changing every table at the same
 * index. The last two create widgets and therefore start a TestApp; the sheet test also needs an
 * overlay host in a shown window. Expected texts are the Italian ones on screen, so a change of
 * wording fails here too.
 */
#include "features/nutrition/diet_sheet.h"
#include "features/nutrition/recipes.h"
#include "kit/app_overlay.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

using testutil::waitUntil;

namespace {

// Matches the exact name and throws when there is none, so a renamed recipe ends the test with its
// name in the message.
const RecipeSuggestion& recipeNamed(const QString& name)
{
    for (const RecipeSuggestion& r : recipeSuggestions())
        if (r.name == name)
            return r;
    throw std::runtime_error("no recipe " + name.toStdString());
}

// Selecting by object name keeps a sheet's ingredient labels apart from its step numbers. The
// texts come in the order of the object tree, which the comparisons below rely on.
QStringList recipeLabelTexts(QWidget* w, const char* name)
{
    QStringList out;
    for (QLabel* l : w->findChildren<QLabel*>(name))
        out << l->text();
    return out;
}

} // namespace

TEST(Recipes, TheListHoldsFiftyTwoRecipesWithTheirLinesAndSteps)
{
    const QList<RecipeSuggestion>& all = recipeSuggestions();
    // An ASSERT, because the loop below indexes up to 51 and would run past the end of a shorter
    // list.
    ASSERT_EQ(all.size(), 52);
    // Ingredient lines and steps per recipe, in list order.
    const int lines[] = {4, 5, 5, 6, 5, 6, 4, 5, 6, 6, 6, 6, 5, 6, 5, 5, 4, 5, 4, 5, 4, 4, 4, 3, 3, 2,
                         4, 3, 5, 5, 5, 6, 5, 6, 6, 4, 6, 6, 5, 4, 5, 4, 5, 6, 5, 6, 3, 5, 5, 3, 4, 3};
    // Read with the same index as the table above: recipe 36, at index 35, has 4 ingredient lines
    // and 3 steps.
    const int steps[] = {3, 4, 4, 4, 5, 4, 4, 4, 5, 4, 5, 4, 3, 5, 4, 3, 3, 3, 3, 3, 3, 3, 3, 2, 3, 2,
                         2, 2, 3, 3, 3, 3, 3, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 3, 3, 4, 4, 3, 3};
    // Tags are compared whole and with their case, so a misspelt or new tag fails until it is
    // listed here.
    const QStringList vocabulary{"Dolce", "Salato", "Proteico", "Low carb", "Vegano", "Vegetariano",
                                 "Speziato", "Piccante", "Prevalenza Pesce"};
    for (int i = 0; i < 52; ++i) {
        EXPECT_EQ(all[i].ingredients.size(), lines[i]) << "No. " << i + 1;
        EXPECT_EQ(all[i].steps.size(), steps[i]) << "No. " << i + 1;
        for (const QString& t : all[i].tags)
            EXPECT_TRUE(vocabulary.contains(t)) << t.toStdString();
    }
    EXPECT_EQ(all[0].steps, (QStringList{"Versa lo yogurt greco in una ciotola.", "Aggiungi un cucchiaio di miele e mescola.",
                                         "Cospargi con mandorle a lamelle e, se vuoi, frutti di bosco."}));
    EXPECT_EQ(all[2].steps.last(), QStringLiteral("Versa in una ciotola e copri con i frutti di bosco."));
    EXPECT_EQ(all[35].name, QStringLiteral("Lasagna alla bolognese (porzione)"));
    EXPECT_EQ(all[51].ingredients.first(), QStringLiteral("400g polpo"));
}

TEST(Recipes, FlagsOfEveryRecipe)
{
    // gluten-free, lactose-free, vegan, vegetarian; wheat, oats, stock, protein powder and dairy
    // never count as free.
    const char* expected[52] = {
        "G--V" /*1*/, "----", "-LVV", "GL--", "----", "GLVV", "GL--", "GL--", "GLVV", "-L--" /*10*/,
        "GL--", "G--V", "-LVV", "-LVV", "GL--", "---V", "---V", "---V", "G--V", "----" /*20*/,
        "-L-V", "----", "-L-V", "G--V", "-L--", "GLVV", "---V", "GLVV", "----", "---V" /*30*/,
        "GL--", "G--V", "-L--", "---V", "GL--", "----", "----", "-LVV", "GL--", "G--V" /*40*/,
        "GL--", "GL--", "-L--", "-LVV", "-LVV", "-LVV", "-LVV", "GLVV", "-LVV", "-L--" /*50*/,
        "GL--", "GL--"};
    const QList<RecipeSuggestion>& all = recipeSuggestions();
    for (int i = 0; i < 52; ++i) {
        const DietFlags f = dietFlags(all[i]);
        // Both last places use a V, so the position tells them apart: "G--V" is vegetarian but not
        // vegan, "-LVV" is both.
        const QString got = QString(f.glutenFree ? "G" : "-") + (f.lactoseFree ? "L" : "-") + (f.vegan ? "V" : "-")
                            + (f.vegetarian ? "V" : "-");
        EXPECT_EQ(got, QString(expected[i])) << "No. " << i + 1 << " " << all[i].name.toStdString();
        // The ingredient words never allow what the curated facts refuse, and never claim alone.
        const DietKeywordCheck words = dietKeywordCheck(all[i].ingredients);
        // noGlutenWord is true when no such word was found, so this branch runs when one was. The
        // opposite case is left unchecked, since finding no word proves nothing.
        if (!words.noGlutenWord) {
            EXPECT_FALSE(f.glutenFree);
        }
        if (!words.noLactoseWord) {
            EXPECT_FALSE(f.lactoseFree);
        }
    }
}

TEST(Recipes, KeywordRulesReadWordsAtAsciiBoundaries)
{
    // The two flags are the expected "no such word found" answers: false means that the rules did
    // find one.
    struct Case {
        QStringList lines;
        bool noGluten, noLactose;
    };
    // Each case is one ingredient list judged as a whole. In the first, oats make gluten false
    // while the plant milk leaves lactose true. The tortilla pair pins that the plural counts as a
    // gluten word and the singular does not, though both are made of maize.
    const Case cases[] = {
        {{"250ml latte vegetale (avena o mandorla)", "50g fiocchi di avena"}, false, true},
        {{"3 tortillas di mais"}, false, true},
        {{"1 tortilla di mais"}, true, true},
        {{"Lasagne all'uovo", "Parmigiano grattugiato"}, true, false},
        {{"100g farina di riso", "Yogurt"}, true, false},
        {{"20g burro d'arachidi"}, true, false},
        {{"1 pasta frolla"}, false, true},
        {{"pastasciutta", "lattea"}, true, true},   // no word boundary inside the words
        {{"àpane", "èlatte"}, false, false},          // accented letters are not word characters
        {{"200ml latte di cocco"}, true, true},
    };
    for (const Case& c : cases) {
        const DietKeywordCheck k = dietKeywordCheck(c.lines);
        EXPECT_EQ(k.noGlutenWord, c.noGluten) << c.lines.join(" | ").toStdString();
        EXPECT_EQ(k.noLactoseWord, c.noLactose) << c.lines.join(" | ").toStdString();
    }
}

TEST(Recipes, FiltersKeepWhatPassesEveryActiveOne)
{
    const QList<RecipeSuggestion>& all = recipeSuggestions();
    QStringList labels;
    for (const DietFilter& f : dietFilters())
        labels << f.label;
    // The labels are also the keys that filterRecipes() takes, so their spelling and order are
    // pinned before they are used below.
    EXPECT_EQ(labels, (QStringList{"Dolce", "Salato", "Proteico", "Low carb", "Vegano", "Vegetariano", "Senza lattosio",
                                   "Senza glutine", "Veloce ≤15 min"}));
    const auto names = [](const QList<const RecipeSuggestion*>& rs) {
        QStringList out;
        for (const RecipeSuggestion* r : rs)
            out << r->name;
        return out;
    };
    // An empty set of filters restricts nothing.
    EXPECT_EQ(filterRecipes(all, {}).size(), 52);
    const QStringList glutenFree = names(filterRecipes(all, {"Senza glutine"}));
    EXPECT_FALSE(glutenFree.contains("Lasagna alla bolognese (porzione)"));
    EXPECT_FALSE(glutenFree.contains("Overnight oats con banana e cacao"));
    EXPECT_TRUE(glutenFree.contains("Salmone al forno con asparagi"));
    const QStringList lactoseFree = names(filterRecipes(all, {"Senza lattosio"}));
    EXPECT_FALSE(lactoseFree.contains("Crepes proteiche alla nutella"));
    EXPECT_FALSE(lactoseFree.contains("Skyr con frutti rossi"));
    EXPECT_TRUE(lactoseFree.contains("Porridge avena e frutti di bosco"));
    const QStringList quick = names(filterRecipes(all, {"Veloce ≤15 min"}));
    EXPECT_TRUE(quick.contains("Pancakes proteici alla banana"));         // exactly 15
    EXPECT_FALSE(quick.contains("Insalata di pollo, avocado e pomodorini")); // 20
    // The comparison depends on order as well as on content, so the filter has to give its results
    // in a stable order.
    EXPECT_EQ(names(filterRecipes(all, {"Dolce", "Vegano", "Senza lattosio", "Veloce ≤15 min"})),
              (QStringList{"Porridge avena e frutti di bosco", "Mela e mandorle"}));
    EXPECT_TRUE(filterRecipes(all, labels).isEmpty()); // "Dolce" and "Salato" exclude each other
}

TEST(Recipes, BadgeRowsShowTheMinutesAndTheFlags)
{
    testutil::TestApp app;
    struct Case {
        const char* name;
        QStringList texts;
    };
    // A vegan recipe shows "Vegano" and not "Veg" beside it. The lasagna, "----" in the flag
    // table, shows its minutes alone.
    const Case cases[] = {
        {"Porridge avena e frutti di bosco", {"10 min", "Vegano", "No lattosio"}},
        {"Frittata di albumi con verdure", {"15 min", "Veg", "No glutine"}},
        {"Salmone al forno con asparagi", {"25 min", "No lattosio", "No glutine"}},
        {"Lasagna alla bolognese (porzione)", {"60 min"}},
    };
    for (const Case& c : cases) {
        RecipeBadgeRow row(recipeNamed(c.name));
        EXPECT_EQ(row.texts(), c.texts) << c.name;
        QStringList badges;
        for (ToleranceBadge* b : row.findChildren<ToleranceBadge*>())
            badges << b->label();
        // The minutes are the first text of the row but not a ToleranceBadge, so mid(1) drops them
        // before the comparison.
        EXPECT_EQ(badges, c.texts.mid(1)) << c.name;
    }
}

TEST(Recipes, DetailSheetAnswersTrueFalseOrNothing)
{
    testutil::TestApp app;
    QWidget window;
    window.resize(1280, 720);
    new OverlayHost(&window);
    window.show();
    const RecipeSuggestion& porridge = recipeNamed("Porridge avena e frutti di bosco");
    for (int which = 0; which < 3; ++which) {
        // The outer optional tells whether the sheet has answered at all, the inner one is the
        // answer. With a single level, a dismissed sheet would look like one still open.
        std::optional<std::optional<bool>> result;
        // The coroutine reaches result through this closure, so the closure has to be a named
        // local that lives until the sheet has answered.
        auto open = [&]() -> QCoro::Task<> { result.emplace(co_await showRecipeDetail(&window, porridge)); };
        auto task = open();
        RecipeDetailSheet* sheet = nullptr;
        // A closed sheet lingers until its deferred deletion: take the one shown.
        const auto shown = [&] {
            for (RecipeDetailSheet* s : window.findChildren<RecipeDetailSheet*>())
                if (s->isVisible())
                    return s;
            return static_cast<RecipeDetailSheet*>(nullptr);
        };
        // The polling also stores the sheet it finds, which the checks and clicks below use.
        ASSERT_TRUE(waitUntil([&] { return (sheet = shown()) != nullptr; }));
        EXPECT_EQ(recipeLabelTexts(sheet, "recipeSectionTitle"), (QStringList{"INGREDIENTI", "PREPARAZIONE"}));
        EXPECT_EQ(recipeLabelTexts(sheet, "recipeStepNumber"), (QStringList{"1", "2", "3", "4"}));
        EXPECT_EQ(recipeLabelTexts(sheet, "recipeIngredient"), porridge.ingredients);
        EXPECT_EQ(recipeLabelTexts(sheet, "recipeBigChip"),
                  (QStringList{"350 kcal", "Proteine 12g", "Carbo 55g", "Grassi 8g", "10 min"}));
        // One round for each way out: adding answers true, closing answers false and dismissing
        // answers nothing.
        if (which == 0) {
            window.grab().save(QDir::tempPath() + "/t26_recipe_detail.png");
            sheet->addButton()->click();
        } else if (which == 1) {
            sheet->closeButton()->click();
        } else {
            sheet->dismissButton()->click();
        }
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); })) << which;
        const std::optional<bool> expected = which == 0 ? std::optional<bool>(true)
                                             : which == 1 ? std::optional<bool>(false)
                                                          : std::nullopt;
        EXPECT_EQ(*result, expected) << which;
        EXPECT_EQ(shown(), nullptr);
    }
}
