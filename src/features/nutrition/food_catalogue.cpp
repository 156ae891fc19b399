#include "features/nutrition/food_catalogue.h"

#include "features/workouts/client_workout_ops.h"

#include <QJsonValue>

#include <cmath>
#include <cstdlib>

namespace {

struct StapleFoodRow {
    const char* name;
    int kcal;
    int protein;
    int carbs;
    int fat;
};

// kcal, protein, carbs, fat per 100 g: raw where the name says so, cooked for "cotti"/"cotte".
constexpr StapleFoodRow kStapleFoodRows[] = {
    {"Petto di pollo (crudo)", 110, 23, 0, 1},
    {"Coscia di pollo", 158, 18, 0, 9},
    {"Petto di tacchino", 107, 24, 0, 1},
    {"Manzo (controfiletto magro)", 137, 22, 0, 5},
    {"Vitello (fesa)", 107, 21, 0, 2},
    {"Maiale (lonza)", 146, 21, 0, 7},
    {"Prosciutto cotto", 215, 20, 1, 15},
    {"Prosciutto crudo", 268, 26, 0, 18},
    {"Bresaola", 151, 32, 0, 2},
    {"Salame", 392, 25, 2, 32},
    {"Speck", 303, 28, 1, 21},
    {"Tonno al naturale", 103, 24, 0, 1},
    {"Tonno all'olio (sgocciolato)", 192, 25, 0, 10},
    {"Salmone fresco", 185, 20, 0, 12},
    {"Salmone affumicato", 147, 25, 0, 5},
    {"Merluzzo", 71, 17, 0, 0},
    {"Branzino", 97, 17, 0, 3},
    {"Orata", 121, 20, 0, 4},
    {"Gamberi", 71, 14, 3, 1},
    {"Calamari", 68, 13, 1, 2},
    {"Sgombro", 170, 17, 0, 11},
    {"Acciughe", 96, 17, 2, 3},
    {"Uovo intero", 143, 13, 1, 10},
    {"Albume d'uovo", 43, 11, 1, 0},
    {"Latte intero", 64, 3, 5, 4},
    {"Latte parzialmente scremato", 46, 3, 5, 2},
    {"Latte di soia", 33, 3, 1, 2},
    {"Latte di mandorla", 24, 1, 3, 1},
    {"Yogurt intero", 66, 4, 4, 4},
    {"Yogurt greco 0%", 57, 10, 4, 0},
    {"Mozzarella", 253, 19, 1, 20},
    {"Mozzarella di bufala", 288, 17, 1, 24},
    {"Parmigiano", 392, 33, 0, 28},
    {"Grana padano", 398, 33, 0, 29},
    {"Ricotta", 146, 9, 4, 11},
    {"Feta", 264, 14, 4, 21},
    {"Burro", 760, 1, 1, 84},
    {"Pasta di semola (cruda)", 353, 12, 72, 2},
    {"Pasta integrale (cruda)", 340, 13, 64, 3},
    {"Riso bianco (crudo)", 332, 7, 80, 0},
    {"Riso integrale (crudo)", 337, 8, 77, 2},
    {"Riso basmati (crudo)", 350, 8, 78, 1},
    {"Pane bianco", 275, 9, 56, 1},
    {"Pane integrale", 224, 8, 48, 1},
    {"Fette biscottate", 410, 11, 73, 6},
    {"Fiocchi d'avena", 372, 13, 63, 7},
    {"Cous cous (crudo)", 376, 13, 77, 1},
    {"Quinoa (cruda)", 368, 14, 64, 6},
    {"Cracker", 428, 10, 70, 11},
    {"Pizza margherita", 271, 11, 33, 10},
    {"Tortilla di mais", 218, 6, 45, 3},
    {"Lenticchie cotte", 116, 9, 20, 0},
    {"Ceci cotti", 164, 9, 27, 3},
    {"Fagioli cannellini cotti", 139, 10, 25, 0},
    {"Fagioli borlotti cotti", 136, 9, 24, 1},
    {"Piselli", 81, 5, 14, 0},
    {"Soia gialla (secca)", 446, 36, 30, 20},
    {"Zucchine", 17, 1, 3, 0},
    {"Pomodori", 18, 1, 4, 0},
    {"Pomodorini", 18, 1, 4, 0},
    {"Cetriolo", 15, 1, 4, 0},
    {"Carota", 41, 1, 10, 0},
    {"Insalata mista", 17, 1, 3, 0},
    {"Lattuga", 15, 1, 3, 0},
    {"Rucola", 25, 3, 4, 1},
    {"Spinaci", 23, 3, 4, 0},
    {"Broccoli", 34, 3, 7, 0},
    {"Cavolfiore", 25, 2, 5, 0},
    {"Melanzane", 25, 1, 6, 0},
    {"Peperoni", 31, 1, 6, 0},
    {"Cipolla", 40, 1, 9, 0},
    {"Aglio", 149, 6, 33, 1},
    {"Funghi champignon", 22, 3, 3, 0},
    {"Patate", 77, 2, 17, 0},
    {"Patate dolci", 86, 2, 20, 0},
    {"Asparagi", 20, 2, 4, 0},
    {"Sedano", 16, 1, 3, 0},
    {"Cavolo cappuccio", 25, 1, 6, 0},
    {"Finocchi", 31, 1, 7, 0},
    {"Mela", 52, 0, 14, 0},
    {"Banana", 89, 1, 23, 0},
    {"Arancia", 47, 1, 12, 0},
    {"Pera", 57, 0, 15, 0},
    {"Mandarino", 53, 1, 13, 0},
    {"Fragole", 32, 1, 8, 0},
    {"Mirtilli", 57, 1, 14, 0},
    {"Lamponi", 52, 1, 12, 1},
    {"Frutti di bosco misti", 45, 1, 10, 0},
    {"Avocado", 160, 2, 9, 15},
    {"Kiwi", 61, 1, 15, 1},
    {"Uva", 69, 1, 18, 0},
    {"Anguria", 30, 1, 8, 0},
    {"Melone", 34, 1, 8, 0},
    {"Pesca", 39, 1, 10, 0},
    {"Ananas", 50, 1, 13, 0},
    {"Mandorle", 579, 21, 22, 50},
    {"Noci", 654, 15, 14, 65},
    {"Nocciole", 628, 15, 17, 61},
    {"Pinoli", 673, 14, 13, 68},
    {"Pistacchi", 560, 20, 28, 45},
    {"Anacardi", 553, 18, 30, 44},
    {"Arachidi", 567, 26, 16, 49},
    {"Semi di chia", 486, 17, 42, 31},
    {"Semi di lino", 534, 18, 29, 42},
    {"Olio EVO", 884, 0, 0, 100},
    {"Olio di semi", 884, 0, 0, 100},
    {"Miele", 304, 0, 82, 0},
    {"Zucchero", 387, 0, 100, 0},
    {"Marmellata", 278, 0, 69, 0},
    {"Cioccolato fondente 70%", 598, 8, 46, 43},
    {"Tofu", 76, 8, 2, 5},
    {"Tempeh", 192, 20, 8, 11},
    {"Hummus", 166, 8, 14, 10},
    {"Seitan", 130, 25, 4, 2},
};

struct StapleFoodIndex {
    QList<OffFood> foods;
    QStringList lowerNames;
};

const StapleFoodIndex& stapleFoodIndex()
{
    static const StapleFoodIndex index = [] {
        StapleFoodIndex out;
        for (const StapleFoodRow& r : kStapleFoodRows) {
            OffFood f;
            f.name = QString::fromUtf8(r.name);
            f.kcal100 = r.kcal;
            f.protein100 = r.protein;
            f.carbs100 = r.carbs;
            f.fat100 = r.fat;
            out.lowerNames << f.name.toLower();
            out.foods << f;
        }
        return out;
    }();
    return index;
}

constexpr int kFoodSearchTotal = 20;

// A main value: a number rounded half away from zero, 0 when absent, nothing for another type.
std::optional<int> foodWholeValue(const QJsonObject& row, const char* key)
{
    const QJsonValue v = row.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return 0;
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d) || std::abs(d) > 1e9)
        return std::nullopt;
    return int(std::round(d)); // std::round takes halves away from zero
}

// An optional value: a real number or absent; false for another type.
bool foodOptionalValue(const QJsonObject& row, const char* key, std::optional<double>& out)
{
    const QJsonValue v = row.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return false;
    out = v.toDouble();
    return true;
}

bool foodTextValue(const QJsonObject& row, const char* key, QString& out)
{
    const QJsonValue v = row.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

} // namespace

const QList<OffFood>& stapleFoodsLibrary()
{
    return stapleFoodIndex().foods;
}

QList<OffFood> localFoodHits(const QString& q, int limit)
{
    QList<OffFood> out;
    if (q.isEmpty())
        return out;
    const StapleFoodIndex& index = stapleFoodIndex();
    for (qsizetype i = 0; i < index.foods.size() && out.size() < limit; ++i)
        if (index.lowerNames[i].contains(q))
            out << index.foods[i];
    return out;
}

std::optional<OffFood> foodFromBackendRow(const QJsonObject& row)
{
    OffFood f;
    if (!foodTextValue(row, "name", f.name) || !foodTextValue(row, "brand", f.brand))
        return std::nullopt;
    const auto kcal = foodWholeValue(row, "kcal100");
    const auto protein = foodWholeValue(row, "protein100");
    const auto carbs = foodWholeValue(row, "carbs100");
    const auto fat = foodWholeValue(row, "fat100");
    if (!kcal || !protein || !carbs || !fat)
        return std::nullopt;
    f.kcal100 = *kcal;
    f.protein100 = *protein;
    f.carbs100 = *carbs;
    f.fat100 = *fat;
    if (!foodOptionalValue(row, "saturated_fat100", f.saturatedFat100)
        || !foodOptionalValue(row, "sugars100", f.sugars100)
        || !foodOptionalValue(row, "fiber100", f.fiber100)
        || !foodOptionalValue(row, "sodium100", f.sodium100))
        return std::nullopt;
    QString image;
    if (!foodTextValue(row, "image_url", image))
        return std::nullopt;
    if (!image.isEmpty())
        f.imageUrl = image;
    return f;
}

int scaledPortion(int per100, int grams)
{
    const qint64 n = qint64(per100) * grams;
    const qint64 whole = (std::llabs(n) + 50) / 100;
    return int(n < 0 ? -whole : whole);
}

FoodBackend foodBackendOf(std::shared_ptr<ClientWorkoutOps> service)
{
    return [service](QString query, int limit) -> QCoro::Task<QJsonArray> {
        std::shared_ptr<ClientWorkoutOps> held = service;
        co_return co_await held->searchFoods(query, limit);
    };
}

QCoro::Task<QList<OffFood>> searchFoodsBackend(QString query, FoodBackend backend, int limit)
{
    QList<OffFood> out;
    if (query.trimmed().isEmpty() || !backend)
        co_return out;
    try {
        const QJsonArray rows = co_await backend(query, limit);
        for (const QJsonValue& v : rows) {
            if (!v.isObject())
                co_return QList<OffFood>{};
            std::optional<OffFood> f = foodFromBackendRow(v.toObject());
            if (!f)
                co_return QList<OffFood>{};
            out << *f;
        }
    } catch (...) {
        co_return QList<OffFood>{};
    }
    co_return out;
}

QCoro::Task<QList<OffFood>> searchFoods(QString query, FoodBackend backend)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        co_return QList<OffFood>{};
    QList<OffFood> hits = localFoodHits(q, kFoodSearchTotal);
    if (hits.size() >= kFoodSearchTotal)
        co_return hits;
    const QList<OffFood> remote =
        co_await searchFoodsBackend(q, std::move(backend), kFoodSearchTotal - int(hits.size()));
    hits << remote;
    co_return hits;
}
