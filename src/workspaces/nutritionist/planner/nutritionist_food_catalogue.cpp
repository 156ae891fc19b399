/*
 * Turns a fixed table of foods into planner records and applies the rules for listing, searching,
 * adding and describing foods. The built-in list and the category names are built once, on first
 * use, and shared by reference. For the list view, allFoods merges built-in and custom foods,
 * makeIndex pairs them with lower-cased names, and visibleFoods returns positions into that index,
 * so the positions mean nothing against another index. A new food goes through checkCustomFood,
 * whose result holds either the food, a duplicate or an error text. The remaining functions
 * compose Italian messages and labels.
 */
#include "workspaces/nutritionist/planner/nutritionist_food_catalogue.h"

#include "core/utils/number_parse.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace plannercatalogue {

namespace {

// Holds literals alone, so the whole table can be constexpr; the Qt strings are made later, in
// builtInFoods.
struct CatalogueRow {
    const char* id;
    const char16_t* name;
    const char16_t* emoji;
    // The category is a position in categories(), so it must stay between 0 and 8. Nutrients are
    // whole numbers here, which kcalLabel relies on to print built-in foods without decimals.
    int kcal, protein, carbs, fat, gramsPerUnit, category;
};

// id, name, emoji, kcal, protein, carbs, fat per 100 g, grams of one piece, category index.
constexpr CatalogueRow kCatalogueRows[] = {
    {"libero", u"Pasto Libero", u"\U0001F389", 0, 0, 0, 0, 100, 7},
    {"pasta", u"Pasta (secca)", u"\U0001F35D", 350, 12, 70, 2, 100, 0},
    {"riso", u"Riso bianco (secco)", u"\U0001F35A", 340, 7, 78, 1, 100, 0},
    {"riso_integr", u"Riso integrale", u"\U0001F35A", 330, 8, 68, 3, 100, 0},
    {"pane", u"Pane bianco", u"\U0001F35E", 265, 9, 50, 3, 50, 0},
    {"pane_integr", u"Pane integrale", u"\U0001F35E", 240, 10, 44, 4, 50, 0},
    {"avena", u"Avena / Fiocchi", u"\U0001F33E", 389, 17, 66, 7, 100, 0},
    {"farro", u"Farro", u"\U0001F33E", 340, 14, 67, 3, 100, 0},
    {"quinoa", u"Quinoa", u"\U0001F33E", 368, 14, 64, 6, 100, 0},
    {"orzo", u"Orzo perlato", u"\U0001F33E", 352, 10, 73, 1, 100, 0},
    {"patate", u"Patate", u"\U0001F954", 77, 2, 17, 0, 150, 0},
    {"patatedolci", u"Patate dolci", u"\U0001F360", 86, 2, 20, 0, 150, 0},
    {"polenta", u"Polenta (cotta)", u"\U0001F7E1", 83, 2, 18, 0, 100, 0},
    {"piadina", u"Piadina", u"\U0001FAD3", 330, 9, 55, 10, 100, 0},
    {"pollo", u"Pollo (petto)", u"\U0001F357", 165, 31, 0, 4, 100, 1},
    {"tacchino", u"Tacchino (petto)", u"\U0001F983", 135, 29, 0, 2, 100, 1},
    {"manzo", u"Manzo (macinato)", u"\U0001F969", 250, 26, 0, 16, 100, 1},
    {"manzo_magro", u"Manzo (taglio magro)", u"\U0001F969", 198, 30, 0, 8, 100, 1},
    {"maiale", u"Maiale (lombo)", u"\U0001F969", 242, 27, 0, 14, 100, 1},
    {"salmone", u"Salmone", u"\U0001F41F", 208, 20, 0, 13, 100, 1},
    {"tonno", u"Tonno al naturale", u"\U0001F420", 116, 26, 0, 1, 100, 1},
    {"merluzzo", u"Merluzzo", u"\U0001F41F", 82, 18, 0, 1, 100, 1},
    {"sgombro", u"Sgombro", u"\U0001F41F", 205, 19, 0, 14, 100, 1},
    {"gamberetti", u"Gamberetti", u"\U0001F990", 85, 18, 1, 1, 100, 1},
    {"uova", u"Uova intere", u"\U0001F95A", 155, 13, 1, 11, 60, 1},
    {"albumi", u"Albumi d'uovo", u"\U0001F95A", 52, 11, 1, 0, 35, 1},
    {"prosciutto", u"Prosciutto cotto", u"\U0001F356", 145, 19, 1, 7, 20, 1},
    {"bresaola", u"Bresaola", u"\U0001F356", 151, 32, 0, 2, 20, 1},
    {"lenticchie", u"Lenticchie", u"\U0001FAD8", 116, 9, 20, 0, 100, 2},
    {"ceci", u"Ceci", u"\U0001FAD8", 164, 9, 27, 3, 100, 2},
    {"fagioli", u"Fagioli borlotti", u"\U0001FAD8", 113, 8, 17, 1, 100, 2},
    {"tofu", u"Tofu", u"\U0001F7E7", 76, 8, 2, 5, 100, 2},
    {"tempeh", u"Tempeh", u"\U0001F7EB", 193, 19, 9, 11, 100, 2},
    {"edamame", u"Edamame", u"\U0001FADB", 122, 11, 9, 5, 100, 2},
    {"yogurt", u"Yogurt greco (0%)", u"\U0001F95B", 59, 10, 4, 0, 150, 3},
    {"yogurt_int", u"Yogurt greco intero", u"\U0001F95B", 100, 9, 4, 5, 150, 3},
    {"latte", u"Latte parzialmente scremato", u"\U0001F95B", 46, 3, 5, 2, 200, 3},
    {"mozzarella", u"Mozzarella", u"\U0001F9C0", 280, 18, 2, 22, 125, 3},
    {"ricotta", u"Ricotta vaccina", u"\U0001F9C0", 146, 11, 3, 10, 100, 3},
    {"parmigiano", u"Parmigiano reggiano", u"\U0001F9C0", 392, 33, 0, 29, 100, 3},
    {"fiocchi_lt", u"Fiocchi di latte", u"\U0001F9C0", 99, 11, 3, 5, 100, 3},
    {"broccoli", u"Broccoli", u"\U0001F966", 34, 3, 6, 0, 100, 4},
    {"spinaci", u"Spinaci", u"\U0001F96C", 23, 3, 4, 0, 100, 4},
    {"insalata", u"Insalata mista", u"\U0001F957", 17, 1, 3, 0, 100, 4},
    {"pomodori", u"Pomodori", u"\U0001F345", 18, 1, 4, 0, 100, 4},
    {"zucchine", u"Zucchine", u"\U0001F952", 17, 1, 3, 0, 100, 4},
    {"carote", u"Carote", u"\U0001F955", 41, 1, 10, 0, 100, 4},
    {"peperoni", u"Peperoni", u"\U0001FAD1", 31, 1, 6, 0, 100, 4},
    {"asparagi", u"Asparagi", u"\U0001F33F", 20, 2, 4, 0, 100, 4},
    {"cavolfiore", u"Cavolfiore", u"\U0001F966", 25, 2, 5, 0, 100, 4},
    {"mela", u"Mela", u"\U0001F34E", 52, 0, 14, 0, 150, 5},
    {"banana", u"Banana", u"\U0001F34C", 89, 1, 23, 0, 120, 5},
    {"arancia", u"Arancia", u"\U0001F34A", 47, 1, 12, 0, 150, 5},
    {"frutti_bosco", u"Frutti di bosco", u"\U0001FAD0", 55, 1, 14, 0, 100, 5},
    {"kiwi", u"Kiwi", u"\U0001F95D", 61, 1, 15, 1, 75, 5},
    {"olio", u"Olio EVO", u"\U0001FAD2", 884, 0, 0, 100, 10, 6},
    {"avocado", u"Avocado", u"\U0001F951", 160, 2, 9, 15, 170, 6},
    {"noci", u"Noci / Mandorle", u"\U0001F95C", 580, 18, 20, 50, 30, 6},
    {"burrodaarachidi", u"Burro di arachidi", u"\U0001F95C", 588, 25, 20, 50, 20, 6},
};

// Singular for exactly 1, so 0 gives "0 pasti".
QString catalogueMeals(int n)
{
    return QString::number(n) + (n == 1 ? QStringLiteral(" pasto") : QStringLiteral(" pasti"));
}

} // namespace

// The order is a contract: table rows store positions in this list, categoryIcon keeps its glyphs
// in the same order, and the filter dialog finds its boxes by the same positions. Inserting a name
// in the middle shifts all of them; a new one needs the table indices and the icon list changed
// with it.
const QStringList& categories()
{
    static const QStringList names{
        QStringLiteral("Cereali e carboidrati"), QStringLiteral("Proteine animali"), QStringLiteral("Proteine vegetali"),
        QStringLiteral("Latticini e uova"), QStringLiteral("Verdure"), QStringLiteral("Frutta"),
        QStringLiteral("Grassi buoni"), QStringLiteral("Speciale"), QStringLiteral("Altro")};
    return names;
}

QString categoryIcon(const QString& category)
{
    // grain, fork and knife, leaf, egg, flower, apple, drop, party popper; fast food for the rest
    static const QStringList icons{QStringLiteral("\U0001F33E"), QStringLiteral("\U0001F374"), QStringLiteral("\U0001F33F"),
                                   QStringLiteral("\U0001F95A"), QStringLiteral("\U0001F33C"), QStringLiteral("\U0001F34E"),
                                   QStringLiteral("\U0001F4A7"), QStringLiteral("\U0001F389"), QStringLiteral("\U0001F354")};
    // "Frutta" is at 5 and takes the sixth icon; an unknown text gives -1 and is sent to the last
    // icon.
    const qsizetype i = categories().indexOf(category);
    return icons.value(i < 0 ? icons.size() - 1 : i);
}

const QList<PlannerFoodItem>& builtInFoods()
{
    // Built by a lambda run once, at the first call; later calls return the same list, so
    // references to it stay valid.
    static const QList<PlannerFoodItem> foods = [] {
        QList<PlannerFoodItem> out;
        for (const CatalogueRow& r : kCatalogueRows) {
            PlannerFoodItem f;
            f.id = QLatin1String(r.id);
            // fromUtf16 without a length reads up to the terminating zero, and the surrogate pairs
            // of the emoji come through intact.
            f.name = QString::fromUtf16(r.name);
            f.emoji = QString::fromUtf16(r.emoji);
            f.kcal = r.kcal;
            f.protein = r.protein;
            f.carbs = r.carbs;
            f.fat = r.fat;
            f.gramsPerUnit = r.gramsPerUnit;
            f.isCustom = false;
            f.category = categories().at(r.category);
            out << f;
        }
        return out;
    }();
    return foods;
}

// Hidden ids apply to built-in and custom foods alike. Order is kept and ids are not compared with
// each other, so two foods sharing an id both appear.
QList<PlannerFoodItem> allFoods(const QList<PlannerFoodItem>& customFoods, const QStringList& hiddenIds)
{
    // A set keeps the lookup constant per food, however many ids are hidden.
    const QSet<QString> hidden(hiddenIds.begin(), hiddenIds.end());
    QList<PlannerFoodItem> out;
    out.reserve(builtInFoods().size() + customFoods.size());
    for (const QList<PlannerFoodItem>* list : {&builtInFoods(), &customFoods})
        for (const PlannerFoodItem& f : *list)
            if (!hidden.contains(f.id))
                out << f;
    return out;
}

// lowerNames[i] must belong to foods[i]; visibleFoods reads both lists with one position, so
// neither may be changed alone.
Index makeIndex(QList<PlannerFoodItem> foods)
{
    Index index;
    index.lowerNames.reserve(foods.size());
    for (const PlannerFoodItem& f : foods)
        index.lowerNames << f.name.toLower();
    // Moved last, because the loop above still reads the names from foods.
    index.foods = std::move(foods);
    return index;
}

// Search and category filter must both match, while pins change the order but never bring back a
// food that was filtered out. The free meal gets no exemption either: searching "pane" drops
// "Pasto Libero" and keeps "Pane bianco" and "Pane integrale".
QList<int> visibleFoods(const Index& index, const QString& query, const QSet<QString>& categoryFilter,
                        const QSet<QString>& pinnedIds)
{
    const QString q = query.toLower();
    QList<int> keep;
    keep.reserve(index.foods.size());
    for (int i = 0; i < index.foods.size(); ++i) {
        if (!q.isEmpty() && !index.lowerNames[i].contains(q))
            continue;
        if (!categoryFilter.isEmpty() && !categoryFilter.contains(index.foods[i].category))
            continue;
        keep << i;
    }
    // 0 the free meal, 1 pinned, 2 the rest; then the lower-cased name.
    auto rank = [&](int i) {
        const QString& id = index.foods[i].id;
        return id == kFreeMealId ? 0 : pinnedIds.contains(id) ? 1 : 2;
    };
    // With "riso" pinned and no search, "Pasto Libero" comes first, then "Riso bianco (secco)",
    // then "Albumi d'uovo" and the others by name. The sort is stable, so foods with equal names
    // keep their catalogue order.
    std::stable_sort(keep.begin(), keep.end(), [&](int a, int b) {
        const int ra = rank(a), rb = rank(b);
        if (ra != rb)
            return ra < rb;
        return index.lowerNames[a] < index.lowerNames[b];
    });
    return keep;
}

QString filterLabel(const QSet<QString>& filter)
{
    if (filter.isEmpty())
        return QStringLiteral("Tutte le categorie");
    // A set has no order, so taking its first element is meaningful just for a single entry.
    // Ticking all nine categories gives "9 categorie", not the text of the empty filter.
    if (filter.size() == 1)
        return *filter.begin();
    return QString::number(filter.size()) + QStringLiteral(" categorie");
}

QString kcalLabel(const PlannerFoodItem& food)
{
    const double v = food.kcal;
    QString number;
    // A built-in 350 becomes "350", while a custom 120 goes to the next branch and becomes
    // "120.0". The bound there keeps the cast to qint64 within range, since a typed value can be
    // huge; fractions such as 12.5 reach the last branch.
    if (!food.isCustom && v == std::floor(v))
        number = QString::number(qint64(v));
    else if (v == std::floor(v) && std::abs(v) < 1e15)
        number = QString::number(qint64(v)) + QStringLiteral(".0");
    else
        number = QString::number(v, 'g', QLocale::FloatingPointShortest);
    return number + QStringLiteral(" kcal/100g");
}

// Checks run in a fixed order and stop at the first failure: required fields, then the name, then
// the grams. A taken name with bad grams is therefore reported as a duplicate. The category is
// copied without a check.
CustomFoodCheck checkCustomFood(const CustomFoodInput& input, const QList<PlannerFoodItem>& all, qint64 nowMs)
{
    CustomFoodCheck out;
    const QString name = input.name.trimmed();
    // parseDecimal takes the comma and the point and refuses NaN and infinities; a negative
    // value would turn every total it enters negative, so it counts as not a number.
    auto value = [](const QString& text) -> std::optional<double> {
        const std::optional<double> v = parseDecimal(text.trimmed());
        if (!v || *v < 0 || !std::isfinite(*v))
            return std::nullopt;
        return v;
    };
    const std::optional<double> kcal = value(input.kcal), protein = value(input.protein), carbs = value(input.carbs),
                                fat = value(input.fat);
    // Zero is a valid amount; just missing, unreadable or negative values fail here. The name is
    // tested after trimming, so spaces alone count as empty.
    if (name.isEmpty() || input.emoji.isEmpty() || !kcal || !protein || !carbs || !fat) {
        out.error = kFillAllFields;
        return out;
    }
    const QString lower = name.toLower();
    // Names are compared whole and without regard to case: "TOFU" collides with "Tofu", "Tofu
    // affumicato" does not. Foods absent from the passed list are not considered.
    for (const PlannerFoodItem& f : all)
        if (f.name.toLower() == lower) {
            out.duplicate = f;
            return out;
        }
    const QString gramsText = input.gramsPerUnit.trimmed();
    // A blank field means 100 grams a piece, whereas a typed 0 or unreadable text is an error.
    const std::optional<qint64> grams = gramsText.isEmpty() ? std::optional<qint64>(100) : parseWhole(gramsText);
    // Above a million grams a piece the placed amounts leave the int range.
    if (!grams || *grams <= 0 || *grams > 1000000) {
        out.error = kBadGrams;
        return out;
    }
    PlannerFoodItem food;
    // Nothing but nowMs tells custom ids apart, so foods that are both kept need different values.
    food.id = QStringLiteral("custom_") + QString::number(nowMs);
    food.name = name;
    food.emoji = input.emoji;
    food.kcal = *kcal;
    food.protein = *protein;
    food.carbs = *carbs;
    food.fat = *fat;
    // The cast cannot overflow, as the check above limits grams to 1 to 1000000.
    food.gramsPerUnit = int(*grams);
    food.isCustom = true;
    food.category = input.category;
    out.food = food;
    return out;
}

QString duplicateText(const PlannerFoodItem& existing)
{
    // The two-argument arg fills both places in one pass, so a food name that itself contains "%2"
    // is left as typed.
    return QStringLiteral("Esiste già un alimento chiamato \"%1\" %2 nella lista. Scegli un nome diverso.")
        .arg(existing.name, existing.emoji);
}

QString savedText(const QString& name)
{
    return QLatin1Char('"') + name + QStringLiteral("\" salvato e disponibile in lista.");
}

QString placementsWarning(int n)
{
    return QStringLiteral("Questo alimento è presente in ") + catalogueMeals(n) +
           QStringLiteral(" assegnati. Verranno rimossi automaticamente.");
}

// With "Tofu" and 3 the text ends in "rimosso da 3 pasti."; with 0 the part about meals is left
// out.
QString deletedText(const QString& name, int n)
{
    const QString quoted = QLatin1Char('"') + name + QLatin1Char('"');
    if (n == 0)
        return quoted + QStringLiteral(" eliminato dalla lista.");
    return quoted + QStringLiteral(" eliminato dalla lista e rimosso da ") + catalogueMeals(n) + QLatin1Char('.');
}

} // namespace plannercatalogue
