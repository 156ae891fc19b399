/*
 * Exercises the food list built into the client and the search that joins it with rows from the
 * backend. The list and the portion arithmetic are checked by plain calls. The searches go through
 * CatalogueBackend, which signs a client in, answers the search route with fixed rows and runs the
 * search coroutine to its end. Built-in hits come first, the backend is asked only for the places
 * left, and a backend failure leaves the built-in hits in the result.
 */
#include "features/nutrition/food_catalogue.h"
#include "features/workouts/client_workout_ops.h"
#include "features/workouts/workout_ops_provider.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

using standin::RecordedRequest;
using standin::Reply;
using testutil::TestApp;

namespace {

QStringList catalogueNames(const QList<OffFood>& foods)
{
    QStringList out;
    for (const OffFood& f : foods)
        out << f.name;
    return out;
}

// A signed-in client whose food search route answers rows.
struct CatalogueBackend {
    TestApp app;
    explicit CatalogueBackend(QJsonArray rows)
    {
        // The session is stored before any search reads the provider, so each search runs as a
        // signed-in client.
        app.storeSession("tok-1", TestApp::storedUser("u1", "giulia", "tok-1"));
        app.backend().on("GET", "/api/client/diet/food-search", Reply::json(QJsonObject{{"results", rows}}));
    }
    QList<OffFood> search(const QString& q)
    {
        // Runs the coroutine to completion, so a test can read the result, and the requests it
        // caused, on its next line.
        return testutil::run(searchFoods(q, foodBackendOf(app.container().read(clientWorkoutOpsProvider))));
    }
    QList<RecordedRequest> requests() { return app.backend().requestsTo("GET", "/api/client/diet/food-search"); }
};

// The calories are a QJsonValue so that a test can pass a fraction (52.5) or a text ("52"). The
// macros are fractions, one of them negative, to make the rounding visible.
QJsonObject catalogueRow(const char* name, QJsonValue kcal = 100)
{
    return QJsonObject{{"name", name}, {"brand", "Marca"}, {"kcal100", kcal}, {"protein100", 3.4},
                       {"carbs100", 10.5}, {"fat100", -0.5}};
}

} // namespace

TEST(FoodCatalogue, HoldsTheStapleRowsInOrderWithTheirValues)
{
    const QList<OffFood>& all = stapleFoodsLibrary();
    // Fatal on a wrong size, since first() and last() below need a list that is not empty.
    ASSERT_EQ(all.size(), 114);
    EXPECT_EQ(all.first().name, QStringLiteral("Petto di pollo (crudo)"));
    EXPECT_EQ(all.last().name, QStringLiteral("Seitan"));
    struct Telling {
        const char* name;
        int kcal, protein, carbs, fat;
    };
    const Telling rows[] = {{"Petto di pollo (crudo)", 110, 23, 0, 1}, {"Pane bianco", 275, 9, 56, 1},
                            {"Uovo intero", 143, 13, 1, 10},          {"Burro", 760, 1, 1, 84},
                            {"Olio EVO", 884, 0, 0, 100},            {"Zucchero", 387, 0, 100, 0},
                            {"Mela", 52, 0, 14, 0},                  {"Seitan", 130, 25, 4, 2}};
    for (const Telling& t : rows) {
        const auto it = std::find_if(all.begin(), all.end(), [&](const OffFood& f) { return f.name == t.name; });
        // Ends the test on a missing name, because the next check dereferences the iterator.
        ASSERT_NE(it, all.end()) << t.name;
        EXPECT_EQ((std::array{it->kcal100, it->protein100, it->carbs100, it->fat100}),
                  (std::array{t.kcal, t.protein, t.carbs, t.fat}))
            << t.name;
    }
    QSet<QString> names;
    for (const OffFood& f : all) {
        names.insert(f.name);
        EXPECT_TRUE(f.brand.isEmpty());
        // An optional is true as soon as it holds a value, even 0.0, so a staple given an explicit
        // zero here would fail too.
        EXPECT_FALSE(f.sugars100 || f.fiber100 || f.sodium100 || f.saturatedFat100 || f.imageUrl) << f.name.toStdString();
        // Energy within reach of the macros (4/4/9 kcal per gram), a guard on typed values.
        const int fromMacros = 4 * f.protein100 + 4 * f.carbs100 + 9 * f.fat100;
        // The slack is a fifth of the energy but at least 25 kcal, as macros in whole grams weigh
        // heavily on light foods. Mela: 4 × 14 = 56 against 52, within 25. Olio EVO: 9 × 100 = 900
        // against 884, within 176.
        EXPECT_LE(std::abs(fromMacros - f.kcal100), std::max(25, f.kcal100 / 5)) << f.name.toStdString();
    }
    // As many distinct names as rows: no name occurs twice.
    EXPECT_EQ(names.size(), 114);
}

TEST(FoodCatalogue, PortionsRoundHalvesAwayFromZero)
{
    struct Case {
        int per100, grams, expected;
    };
    // 89 × 150 / 100 is 133.5 and gives 134; 1 × 50 / 100 is 0.5 and gives 1, its negative -1;
    // 0.49 falls to 0.
    const Case cases[] = {{89, 150, 134}, {1, 50, 1}, {52, 80, 42}, {14, 80, 11}, {1, 49, 0},
                          {-1, 50, -1},   {0, 500, 0}, {52, 1000, 520}, {3, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(scaledPortion(c.per100, c.grams), c.expected) << c.per100 << " × " << c.grams;
}

TEST(FoodCatalogue, BuiltInHitsComeFirstAndTheBackendIsAskedForTheRest)
{
    CatalogueBackend b(QJsonArray{catalogueRow("Latte UHT")});
    // Blanks and capitals are there on purpose: the query is trimmed and lowered both for matching
    // and for the request, which carries "latte".
    const QList<OffFood> latte = b.search(QStringLiteral("  LaTTe "));
    EXPECT_EQ(catalogueNames(latte), (QStringList{"Latte intero", "Latte parzialmente scremato", "Latte di soia",
                                                  "Latte di mandorla", "Latte UHT"}));
    ASSERT_EQ(b.requests().size(), 1);
    EXPECT_EQ(b.requests()[0].queryItem("q"), QStringLiteral("latte"));
    // A search holds at most 20 foods: four built-in hits leave 16 to ask for.
    EXPECT_EQ(b.requests()[0].queryItem("limit"), QStringLiteral("16"));

    b.app.backend().clearRequests();
    const QList<OffFood> pollo = b.search(QStringLiteral(" POLLO"));
    // The route gives the same row whatever the query, so only the two built-in names are
    // compared. They leave 18 places, the limit checked below.
    EXPECT_EQ(catalogueNames(pollo).mid(0, 2), (QStringList{"Petto di pollo (crudo)", "Coscia di pollo"}));
    ASSERT_EQ(b.requests().size(), 1);
    EXPECT_EQ(b.requests()[0].queryItem("limit"), QStringLiteral("18"));

    // A one-letter query the list answers in full: no request.
    b.app.backend().clearRequests();
    const QList<OffFood> a = b.search(QStringLiteral("a"));
    // Cut at 20 out of the 78 built-in matches counted below with a larger limit.
    ASSERT_EQ(a.size(), 20);
    EXPECT_EQ(a.first().name, QStringLiteral("Coscia di pollo"));
    EXPECT_EQ(localFoodHits(QStringLiteral("a"), 1000).size(), 78);
    EXPECT_TRUE(b.requests().isEmpty());
    EXPECT_TRUE(b.search(QStringLiteral("   ")).isEmpty());
    EXPECT_TRUE(b.requests().isEmpty());
}

TEST(FoodCatalogue, BackendRowsAreReadAndABadRowDropsTheWholeBackendPart)
{
    QJsonObject full = catalogueRow("Yogurt candido", 52.5);
    full.remove("brand");
    full.insert("sugars100", 4.7);
    full.insert("sodium100", 0.04);
    full.insert("image_url", "https://img.example/y.jpg");
    CatalogueBackend b(QJsonArray{full});
    const QList<OffFood> found = b.search(QStringLiteral("candido"));
    ASSERT_EQ(found.size(), 1);
    // Whole figures round halves away from zero: 52.5 to 53, 10.5 to 11, -0.5 to -1, while 3.4
    // falls to 3. The optional nutrients keep their fractions, and a missing one stays empty
    // instead of becoming 0.
    EXPECT_EQ(found[0].kcal100, 53);
    EXPECT_EQ(found[0].protein100, 3);
    EXPECT_EQ(found[0].carbs100, 11);
    EXPECT_EQ(found[0].fat100, -1);
    EXPECT_EQ(found[0].brand, QString());
    EXPECT_EQ(found[0].sugars100, std::optional<double>(4.7));
    EXPECT_EQ(found[0].sodium100, std::optional<double>(0.04));
    EXPECT_FALSE(found[0].fiber100.has_value());
    EXPECT_EQ(found[0].imageUrl, std::optional<QString>("https://img.example/y.jpg"));

    // One row with a text value: the backend part goes, the built-in hits stay.
    b.app.backend().on("GET", "/api/client/diet/food-search",
                       Reply::json(QJsonObject{{"results", QJsonArray{catalogueRow("Latte A"), catalogueRow("Latte B", "52")}}}));
    // "Latte A" is well formed and still goes with its neighbour.
    EXPECT_EQ(catalogueNames(b.search(QStringLiteral("latte"))),
              (QStringList{"Latte intero", "Latte parzialmente scremato", "Latte di soia", "Latte di mandorla"}));
}

TEST(FoodCatalogue, AnUnreachableBackendLeavesTheBuiltInHits)
{
    CatalogueBackend b(QJsonArray{});
    b.app.backend().refuseConnections();
    EXPECT_EQ(catalogueNames(b.search(QStringLiteral("mais"))), QStringList{"Tortilla di mais"});
    // Without a built-in match a refused connection gives an empty list, not an exception.
    EXPECT_TRUE(b.search(QStringLiteral("uova")).isEmpty());
    b.app.backend().acceptConnections();
    b.app.backend().on("GET", "/api/client/diet/food-search", Reply::json(QJsonObject{{"detail", "down"}}, 503));
    EXPECT_EQ(catalogueNames(b.search(QStringLiteral("mais"))), QStringList{"Tortilla di mais"});
    // The refused searches left no request on record; the single one is the search answered with
    // 503, which was not repeated.
    EXPECT_EQ(b.requests().size(), 1);
}
