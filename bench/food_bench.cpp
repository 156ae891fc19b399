// Two figures of the client's food screens, each against a plain reference measured in the same
// run, rounds alternating reference and figure; each figure is the median over the rounds.
// - The 52 recipes filtered with all nine filters active (filterRecipes on the built-in list,
//   the flags worked out per recipe as the add sheet does), against a loop over the same 52
//   recipes that tests their tags and minutes only. Goal: < 0.5 ms.
// - The built-in part of a food search: searchFoods over ten queries a user types, with a
//   backend that answers at once with no rows, so what is timed is the trimming, lower-casing
//   and the scan of the 114 built-in rows. Against QStringList::filter of 114 lower-cased names.
//   Warm (median per search) and cold: the first search of a new process after the sheet's
//   opening step (prepareFoodCatalogue), against building and filtering 114 new names in that
//   process, both after Qt's string code has been put to use. Goal: < 50 µs.
#include "bench_rows.h"

#include "features/nutrition/food_catalogue.h"
#include "features/nutrition/recipes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

constexpr int kFoodRounds = 201;
constexpr int kFoodColdRuns = 15;

volatile qsizetype foodSink = 0;

const char* const kFoodQueries[] = {"pollo", "Latte", "mais", " uova ", "a", "Petto di", "mela", "cotti", "ol", "seitan"};

const QStringList& allDietFilterLabels()
{
    static const QStringList labels = [] {
        QStringList out;
        for (const DietFilter& f : dietFilters())
            out << f.label;
        return out;
    }();
    return labels;
}

double filterRunMs()
{
    QElapsedTimer t;
    t.start();
    const QList<const RecipeSuggestion*> kept = filterRecipes(recipeSuggestions(), allDietFilterLabels());
    const double ms = t.nsecsElapsed() / 1e6;
    foodSink = foodSink + kept.size();
    return ms;
}

double filterReferenceMs()
{
    static const QString tags[] = {QStringLiteral("Dolce"), QStringLiteral("Salato"), QStringLiteral("Proteico"),
                                   QStringLiteral("Low carb")};
    QElapsedTimer t;
    t.start();
    QList<const RecipeSuggestion*> kept;
    for (const RecipeSuggestion& r : recipeSuggestions())
        if (std::all_of(std::begin(tags), std::end(tags), [&](const QString& tag) { return r.tags.contains(tag); })
            && r.minutes <= 15)
            kept << &r;
    const double ms = t.nsecsElapsed() / 1e6;
    foodSink = foodSink + kept.size();
    return ms;
}

// A backend that answers at once with no rows: the search then completes without suspending.
const FoodBackend& emptyFoodBackend()
{
    static const FoodBackend backend = [](QString, int) -> QCoro::Task<QJsonArray> { co_return QJsonArray{}; };
    return backend;
}

// One search, run to its end on the spot (QCoro tasks start at once and nothing here waits).
qsizetype runFoodSearch(const QString& query)
{
    qsizetype found = -1;
    auto drive = [&]() -> QCoro::Task<> {
        const QList<OffFood> foods = co_await searchFoods(query, emptyFoodBackend());
        found = foods.size();
    };
    auto task = drive();
    if (found < 0) {
        std::fprintf(stderr, "the search suspended\n");
        std::exit(2);
    }
    return found;
}

// Microseconds per search over the ten queries.
double searchRunUs(const QStringList& queries)
{
    QElapsedTimer t;
    t.start();
    for (const QString& q : queries)
        foodSink = foodSink + runFoodSearch(q);
    return t.nsecsElapsed() / 1e3 / queries.size();
}

double searchReferenceUs(const QStringList& lowerNames, const QStringList& queries)
{
    QElapsedTimer t;
    t.start();
    for (const QString& q : queries)
        foodSink = foodSink + lowerNames.filter(q.trimmed().toLower()).size();
    return t.nsecsElapsed() / 1e3 / queries.size();
}

QStringList foodQueries()
{
    QStringList out;
    for (const char* q : kFoodQueries)
        out << QString::fromUtf8(q);
    return out;
}

QStringList coldReferenceNames(const char* pattern)
{
    QStringList names;
    names.reserve(114);
    for (int i = 0; i < 114; ++i)
        names << QString::fromUtf8(pattern).arg(i).toLower();
    return names;
}

// In a new process: Qt's string code put to use and the catalogue prepared as a food sheet
// does when it opens, untimed; then, timed, 114 new names built and filtered (the reference)
// and the first search. Prints both, in microseconds.
int coldChild()
{
    foodSink = foodSink + coldReferenceNames("Riscaldamento %1 (crudo)").filter(QStringLiteral(" x ").trimmed()).size();
    prepareFoodCatalogue();
    // The stand-in backend is no part of the built-in search: its first call is not timed.
    { auto answered = emptyFoodBackend()(QStringLiteral("x"), 1); foodSink = foodSink + answered.isReady(); }
    QElapsedTimer t;
    t.start();
    foodSink = foodSink + coldReferenceNames("Alimento generico numero %1 (crudo)").filter(QStringLiteral("pollo")).size();
    const double reference = t.nsecsElapsed() / 1e3;
    t.restart();
    foodSink = foodSink + runFoodSearch(QStringLiteral("pollo"));
    const double search = t.nsecsElapsed() / 1e3;
    std::printf("%.3f %.3f\n", reference, search);
    return 0;
}

// The reference's and the first search's microseconds of a new process.
std::pair<double, double> coldUs(const QString& program)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, {QStringLiteral("--cold")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        std::fprintf(stderr, "cold run failed\n");
        std::exit(2);
    }
    const QList<QByteArray> parts = p.readAllStandardOutput().trimmed().split(' ');
    if (parts.size() != 2) {
        std::fprintf(stderr, "cold run printed no figures\n");
        std::exit(2);
    }
    return {parts[0].toDouble(), parts[1].toDouble()};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--cold") == 0)
        return coldChild();
    QCoreApplication app(argc, argv);

    // ---- recipes, nine filters
    filterRunMs();
    filterReferenceMs();
    std::vector<double> filterMs, filterRef;
    for (int r = 0; r < kFoodRounds; ++r) {
        filterRef.push_back(filterReferenceMs());
        filterMs.push_back(filterRunMs());
    }
    const double f = benchrows::median(filterMs), fr = benchrows::median(filterRef);
    benchrows::info("Recipe filter reference: tags and minutes of 52", benchrows::fmt("%.4f ms", fr), "1.00 x");
    benchrows::row("52 recipes, all nine filters", "< 0.5 ms", benchrows::fmt("%.4f ms", f),
                   benchrows::fmt("%.1f x", f / fr), f < 0.5);

    // ---- built-in part of a food search, cold
    std::vector<double> coldMs, coldRef;
    for (int r = 0; r < kFoodColdRuns; ++r) {
        const auto [reference, search] = coldUs(QCoreApplication::applicationFilePath());
        coldRef.push_back(reference);
        coldMs.push_back(search);
    }
    const double c = benchrows::median(coldMs), cr = benchrows::median(coldRef);
    benchrows::info("Food search reference, cold: 114 names built and filtered", benchrows::fmt("%.1f µs", cr), "1.00 x");
    benchrows::row("Food search, built-in part, first after the sheet opens", "< 50 µs", benchrows::fmt("%.1f µs", c),
                   benchrows::fmt("%.2f x", c / cr), c < 50.0);

    // ---- warm
    const QStringList queries = foodQueries();
    QStringList lowerNames;
    for (const OffFood& food : stapleFoodsLibrary())
        lowerNames << food.name.toLower();
    searchRunUs(queries);
    searchReferenceUs(lowerNames, queries);
    std::vector<double> searchUs, searchRef;
    for (int r = 0; r < kFoodRounds; ++r) {
        searchRef.push_back(searchReferenceUs(lowerNames, queries));
        searchUs.push_back(searchRunUs(queries));
    }
    const double s = benchrows::median(searchUs), sr = benchrows::median(searchRef);
    benchrows::info("Food search reference: filter of 114 names", benchrows::fmt("%.2f µs", sr), "1.00 x");
    benchrows::row("Food search, built-in part, per search", "< 50 µs", benchrows::fmt("%.2f µs", s),
                   benchrows::fmt("%.1f x", s / sr), s < 50.0);
    return 0;
}
