// The diet planner's food catalogue with 1,000 custom foods beside the 59 built-in ones: each
// keystroke into its search field (the visible list rebuilt, sorted and its chips painted) is
// timed against a QSortFilterProxyModel refiltered with the same text over the same 1,059
// names and a plain QListView over it repainted, key by key in the same run. Each round types
// three letters and deletes them again. Goal: median keystroke < 3 x the reference. The first
// round, whose chips are drawn for the first time, is shown beside it.
#include "bench_rows.h"
#include "bench_search_keys.h"

#include "core/theme/theme.h"
#include "workspaces/nutritionist/planner/nutritionist_food_catalogue.h"
#include "workspaces/nutritionist/planner/nutritionist_food_panel.h"

#include <QApplication>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>

namespace {

constexpr int kCatalogueCustom = 1000;
constexpr int kCatalogueRounds = 31;

QList<PlannerFoodItem> catalogueCustomFoods()
{
    const char* words[] = {"Zuppa di farro", "Zucca ripiena", "Torta salata", "Crema di ceci",
                           "Biscotti integrali", "Insalata di riso", "Polpette di lenticchie", "Frittata"};
    const QStringList categories = plannercatalogue::categories();
    QList<PlannerFoodItem> out;
    for (int i = 0; i < kCatalogueCustom; ++i) {
        PlannerFoodItem f;
        f.id = QStringLiteral("custom_%1").arg(1700000000000LL + i);
        f.name = QStringLiteral("%1 %2").arg(QString::fromLatin1(words[i % 8])).arg(i);
        f.emoji = QStringLiteral("\U0001F372");
        f.kcal = 80 + (i * 37) % 400 + 0.5;
        f.protein = (i * 3) % 30;
        f.carbs = (i * 7) % 60;
        f.fat = (i * 5) % 25;
        f.isCustom = true;
        f.category = categories.at(i % categories.size());
        out << f;
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    QTemporaryDir dir;
    auto prefs = std::make_shared<QSettings>(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
    const QList<PlannerFoodItem> custom = catalogueCustomFoods();
    prefs->setValue(QLatin1String(NutritionistPlannerStore::kCustomFoods), QString::fromUtf8(plannerjson::foodsText(custom)));
    NutritionistPlanner planner(prefs);
    planner.open(QStringLiteral("bench"));
    planner.selectedClientId = QStringLiteral("42");

    QWidget window;
    window.resize(400, 700);
    auto* catalogue = new NutritionistFoodCatalogue(&planner, nullptr, &window);
    catalogue->move(10, 10);
    window.show();
    QApplication::processEvents();
    if (catalogue->visibleNames().size() != 59 + kCatalogueCustom) {
        std::fprintf(stderr, "catalogue shows %d foods\n", int(catalogue->visibleNames().size()));
        return 1;
    }

    QStringList names;
    for (const PlannerFoodItem& f : planner.allFoods())
        names << f.name;
    benchsearch::PlainSearch reference(names, catalogue->list()->size());

    // "zuc": "Zucchine" and the 125 "Zucca ripiena".
    const char keys[] = {'z', 'u', 'c'};
    benchsearch::KeySamples samples;
    const auto shown = [&] { return int(catalogue->visibleNames().size()); };
    if (!benchsearch::typeAndDelete(catalogue->searchField(), catalogue->list(), reference.proxy, reference.plain, keys, kCatalogueRounds,
                                    shown, 126, samples))
        return 1;
    const double km = benchrows::median(samples.figure), kr = benchrows::median(samples.reference);
    // The first round draws each chip it shows for the first time; later ones reuse them.
    const std::vector<double> firstRound(samples.figure.begin(), samples.figure.begin() + 6);
    const double cold = benchrows::median(firstRound);
    benchrows::info("Food catalogue reference: proxy refilter and plain list repaint, 1,059 names",
                    benchrows::fmt("%.3f ms", kr), "1.00 x");
    benchrows::info("Food catalogue keystroke, first round (chips drawn anew)", benchrows::fmt("%.3f ms", cold),
                    benchrows::fmt("%.2f x", cold / kr));
    benchrows::row("Food catalogue keystroke and repaint, 1,000 custom foods", "< 3 x reference",
                   benchrows::fmt("%.3f ms", km), benchrows::fmt("%.2f x", km / kr), km < 3.0 * kr);
    return 0;
}
