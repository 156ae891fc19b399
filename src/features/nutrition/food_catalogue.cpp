/*
 * Searches foods by name, first in a built-in table and then, if there is room left, in a backend.
 * The table is turned once into a static index that holds the foods and their lower-cased names,
 * and every local search scans that index. searchFoods trims and lower-cases the query, takes the
 * local hits and asks searchFoodsBackend only for the number still missing. Backend rows pass
 * through strict type checks, and any failure there becomes an empty list, so the local hits still
 * reach the caller. A separate helper scales a value per 100 g to a portion.
 */
#include "features/nutrition/food_catalogue.h"

#include "features/workouts/client_workout_ops.h"

#include <QJsonValue>

#include <cmath>
#include <iterator>
#include <string>
#include <utility>
#include <cstdlib>

namespace {

// The rows are filled by position, so the order of these fields must match the columns of the
// table; swapping two of the numbers would still compile.
struct StapleFoodRow {
    // UTF-16 has the same unit size as QChar, which lets the index use the literal in place
    // without converting it.
    const char16_t* name;
    int kcal;
    int protein;
    int carbs;
    int fat;
};

// kcal, protein, carbs, fat per 100 g: raw where the name says so, cooked for "cotti"/"cotte".
constexpr StapleFoodRow kStapleFoodRows[] = {
    {u"Petto di pollo (crudo)", 110, 23, 0, 1},
    {u"Coscia di pollo", 158, 18, 0, 9},
    {u"Petto di tacchino", 107, 24, 0, 1},
    {u"Manzo (controfiletto magro)", 137, 22, 0, 5},
    {u"Vitello (fesa)", 107, 21, 0, 2},
    {u"Maiale (lonza)", 146, 21, 0, 7},
    {u"Prosciutto cotto", 215, 20, 1, 15},
    {u"Prosciutto crudo", 268, 26, 0, 18},
    {u"Bresaola", 151, 32, 0, 2},
    {u"Salame", 392, 25, 2, 32},
    {u"Speck", 303, 28, 1, 21},
    {u"Tonno al naturale", 103, 24, 0, 1},
    {u"Tonno all'olio (sgocciolato)", 192, 25, 0, 10},
    {u"Salmone fresco", 185, 20, 0, 12},
    {u"Salmone affumicato", 147, 25, 0, 5},
    {u"Merluzzo", 71, 17, 0, 0},
    {u"Branzino", 97, 17, 0, 3},
    {u"Orata", 121, 20, 0, 4},
    {u"Gamberi", 71, 14, 3, 1},
    {u"Calamari", 68, 13, 1, 2},
    {u"Sgombro", 170, 17, 0, 11},
    {u"Acciughe", 96, 17, 2, 3},
    {u"Uovo intero", 143, 13, 1, 10},
    {u"Albume d'uovo", 43, 11, 1, 0},
    {u"Latte intero", 64, 3, 5, 4},
    {u"Latte parzialmente scremato", 46, 3, 5, 2},
    {u"Latte di soia", 33, 3, 1, 2},
    {u"Latte di mandorla", 24, 1, 3, 1},
    {u"Yogurt intero", 66, 4, 4, 4},
    {u"Yogurt greco 0%", 57, 10, 4, 0},
    {u"Mozzarella", 253, 19, 1, 20},
    {u"Mozzarella di bufala", 288, 17, 1, 24},
    {u"Parmigiano", 392, 33, 0, 28},
    {u"Grana padano", 398, 33, 0, 29},
    {u"Ricotta", 146, 9, 4, 11},
    {u"Feta", 264, 14, 4, 21},
    {u"Burro", 760, 1, 1, 84},
    {u"Pasta di semola (cruda)", 353, 12, 72, 2},
    {u"Pasta integrale (cruda)", 340, 13, 64, 3},
    {u"Riso bianco (crudo)", 332, 7, 80, 0},
    {u"Riso integrale (crudo)", 337, 8, 77, 2},
    {u"Riso basmati (crudo)", 350, 8, 78, 1},
    {u"Pane bianco", 275, 9, 56, 1},
    {u"Pane integrale", 224, 8, 48, 1},
    {u"Fette biscottate", 410, 11, 73, 6},
    {u"Fiocchi d'avena", 372, 13, 63, 7},
    {u"Cous cous (crudo)", 376, 13, 77, 1},
    {u"Quinoa (cruda)", 368, 14, 64, 6},
    {u"Cracker", 428, 10, 70, 11},
    {u"Pizza margherita", 271, 11, 33, 10},
    {u"Tortilla di mais", 218, 6, 45, 3},
    {u"Lenticchie cotte", 116, 9, 20, 0},
    {u"Ceci cotti", 164, 9, 27, 3},
    {u"Fagioli cannellini cotti", 139, 10, 25, 0},
    {u"Fagioli borlotti cotti", 136, 9, 24, 1},
    {u"Piselli", 81, 5, 14, 0},
    {u"Soia gialla (secca)", 446, 36, 30, 20},
    {u"Zucchine", 17, 1, 3, 0},
    {u"Pomodori", 18, 1, 4, 0},
    {u"Pomodorini", 18, 1, 4, 0},
    {u"Cetriolo", 15, 1, 4, 0},
    {u"Carota", 41, 1, 10, 0},
    {u"Insalata mista", 17, 1, 3, 0},
    {u"Lattuga", 15, 1, 3, 0},
    {u"Rucola", 25, 3, 4, 1},
    {u"Spinaci", 23, 3, 4, 0},
    {u"Broccoli", 34, 3, 7, 0},
    {u"Cavolfiore", 25, 2, 5, 0},
    {u"Melanzane", 25, 1, 6, 0},
    {u"Peperoni", 31, 1, 6, 0},
    {u"Cipolla", 40, 1, 9, 0},
    {u"Aglio", 149, 6, 33, 1},
    {u"Funghi champignon", 22, 3, 3, 0},
    {u"Patate", 77, 2, 17, 0},
    {u"Patate dolci", 86, 2, 20, 0},
    {u"Asparagi", 20, 2, 4, 0},
    {u"Sedano", 16, 1, 3, 0},
    {u"Cavolo cappuccio", 25, 1, 6, 0},
    {u"Finocchi", 31, 1, 7, 0},
    {u"Mela", 52, 0, 14, 0},
    {u"Banana", 89, 1, 23, 0},
    {u"Arancia", 47, 1, 12, 0},
    {u"Pera", 57, 0, 15, 0},
    {u"Mandarino", 53, 1, 13, 0},
    {u"Fragole", 32, 1, 8, 0},
    {u"Mirtilli", 57, 1, 14, 0},
    {u"Lamponi", 52, 1, 12, 1},
    {u"Frutti di bosco misti", 45, 1, 10, 0},
    {u"Avocado", 160, 2, 9, 15},
    {u"Kiwi", 61, 1, 15, 1},
    {u"Uva", 69, 1, 18, 0},
    {u"Anguria", 30, 1, 8, 0},
    {u"Melone", 34, 1, 8, 0},
    {u"Pesca", 39, 1, 10, 0},
    {u"Ananas", 50, 1, 13, 0},
    {u"Mandorle", 579, 21, 22, 50},
    {u"Noci", 654, 15, 14, 65},
    {u"Nocciole", 628, 15, 17, 61},
    {u"Pinoli", 673, 14, 13, 68},
    {u"Pistacchi", 560, 20, 28, 45},
    {u"Anacardi", 553, 18, 30, 44},
    {u"Arachidi", 567, 26, 16, 49},
    {u"Semi di chia", 486, 17, 42, 31},
    {u"Semi di lino", 534, 18, 29, 42},
    {u"Olio EVO", 884, 0, 0, 100},
    {u"Olio di semi", 884, 0, 0, 100},
    {u"Miele", 304, 0, 82, 0},
    {u"Zucchero", 387, 0, 100, 0},
    {u"Marmellata", 278, 0, 69, 0},
    {u"Cioccolato fondente 70%", 598, 8, 46, 43},
    {u"Tofu", 76, 8, 2, 5},
    {u"Tempeh", 192, 20, 8, 11},
    {u"Hummus", 166, 8, 14, 10},
    {u"Seitan", 130, 25, 4, 2},
};

// The rows' names point into the table (no copy); the lower-cased names share one buffer, so a
// first search builds the list with two allocations and scans it without any.
struct StapleFoodIndex {
    // Entry i here and entry i in spans describe the same table row, so both lists must grow
    // together.
    QList<OffFood> foods;
    // The names follow each other without separators, so it must be read through spans, never
    // searched as a whole.
    QString lowered;
    QList<std::pair<qsizetype, qsizetype>> spans; // start and length of each name in lowered
};

const StapleFoodIndex& stapleFoodIndex()
{
    // A function-local static is built on the first call, once, even if several threads arrive
    // together. It is const afterwards, so references to it stay valid until the program ends.
    static const StapleFoodIndex index = [] {
        StapleFoodIndex out;
        // Taken from the table itself, so a new row needs no count to be updated. Its place in the
        // table also decides its place among the hits.
        constexpr qsizetype rows = qsizetype(std::size(kStapleFoodRows));
        out.foods.reserve(rows);
        out.spans.reserve(rows);
        // A first pass adds up the name lengths so that one reserve covers the whole buffer and
        // the appends below never reallocate it.
        qsizetype chars = 0;
        for (const StapleFoodRow& r : kStapleFoodRows)
            chars += qsizetype(std::char_traits<char16_t>::length(r.name));
        out.lowered.reserve(chars);
        for (const StapleFoodRow& r : kStapleFoodRows) {
            const qsizetype length = qsizetype(std::char_traits<char16_t>::length(r.name));
            OffFood f;
            // Wraps the literal without copying it, which is valid because a string literal lives
            // as long as the program.
            f.name = QString::fromRawData(reinterpret_cast<const QChar*>(r.name), length);
            f.kcal100 = r.kcal;
            f.protein100 = r.protein;
            f.carbs100 = r.carbs;
            f.fat100 = r.fat;
            // Recorded before the characters are appended, while the buffer's size is still this
            // name's start. The first name has 22 characters and gets {0, 22}; the second, with
            // 15, gets {22, 15}.
            out.spans.append({out.lowered.size(), length});
            // Lowering one unit at a time never changes the length, so the length of the original
            // name also holds for its lower-cased span.
            for (qsizetype i = 0; i < length; ++i) {
                const char16_t c = r.name[i];
                if (c < 0x80) // the table is ASCII; the Unicode tables only for anything else
                    out.lowered.append(QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c));
                else
                    out.lowered.append(QChar(c).toLower());
            }
            out.foods.append(std::move(f));
        }
        return out;
    }();
    return index;
}

constexpr int kFoodSearchTotal = 20;

// A main value: a number rounded half away from zero, 0 when absent, nothing for another type.
std::optional<int> foodWholeValue(const QJsonObject& row, const char* key)
{
    // A missing key reads as Undefined and an explicit null as Null; both count as 0. A number
    // sent as text, such as "110", is refused instead of being parsed.
    const QJsonValue v = row.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return 0;
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // The bound lies below the largest int, about 2.1e9, so the cast that follows cannot overflow;
    // converting a double out of range would be undefined behaviour.
    if (!std::isfinite(d) || std::abs(d) > 1e9)
        return std::nullopt;
    return int(std::round(d)); // std::round takes halves away from zero
}

// An optional value: a real number or absent; false for another type.
bool foodOptionalValue(const QJsonObject& row, const char* key, std::optional<double>& out)
{
    // Absence succeeds and leaves out untouched, so an unknown value stays empty and can be told
    // apart from a real 0.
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
    // Like the optional numbers, an absent text is accepted and out keeps what it held.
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

void prepareFoodCatalogue()
{
    // Runs once per process however often it is called. Going through searchFoods, and not just
    // building the index, also exercises the query clean-up and the coroutine. The empty backend
    // is never called.
    static const bool prepared = [] {
        // "a" has 20 built-in hits: the search ends without asking any backend.
        QCoro::Task<QList<OffFood>> search = searchFoods(QStringLiteral("a"), FoodBackend{});
        return search.isReady();
    }();
    Q_UNUSED(prepared);
}

QList<OffFood> localFoodHits(const QString& q, int limit)
{
    QList<OffFood> out;
    // Every string contains the empty one, so without this check an empty query would return the
    // first rows of the table.
    if (q.isEmpty())
        return out;
    const StapleFoodIndex& index = stapleFoodIndex();
    const QStringView lowered(index.lowered);
    // Stops as soon as limit hits are found; a limit of 0 gives an empty list.
    for (qsizetype i = 0; i < index.foods.size() && out.size() < limit; ++i) {
        const auto [start, length] = index.spans[i];
        // Each name is looked at through a view of its own span, so nothing is copied and a match
        // cannot run from the end of one name into the next. The comparison is exact, so a q with
        // capitals would miss.
        if (lowered.sliced(start, length).contains(q))
            out << index.foods[i];
    }
    return out;
}

std::optional<OffFood> foodFromBackendRow(const QJsonObject& row)
{
    // One value of the wrong type rejects the whole row, while missing keys do not: an empty
    // object gives a food with empty texts and zeros.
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
    // Read into a local first so that an empty address leaves imageUrl unset, the same as a
    // missing one.
    QString image;
    if (!foodTextValue(row, "image_url", image))
        return std::nullopt;
    if (!image.isEmpty())
        f.imageUrl = image;
    return f;
}

int scaledPortion(int per100, int grams)
{
    // Widened before the multiplication, as the product of two ints may not fit in an int.
    const qint64 n = qint64(per100) * grams;
    // Adding 50 before the truncating division rounds to nearest. 25 per 100 g at 50 g is 1250,
    // then 1300 / 100 = 13 for an exact 12.5. Working on the absolute value and restoring the sign
    // gives -13 for -25; adding 50 to -1250 directly would give -12.
    const qint64 whole = (std::llabs(n) + 50) / 100;
    return int(n < 0 ? -whole : whole);
}

FoodBackend foodBackendOf(std::shared_ptr<ClientWorkoutOps> service)
{
    return [service](QString query, int limit) -> QCoro::Task<QJsonArray> {
        // The captured service lives in the lambda object, not in the coroutine's frame. This copy
        // lies in the frame and keeps the service alive across the co_await even if the lambda is
        // destroyed meanwhile.
        std::shared_ptr<ClientWorkoutOps> held = service;
        co_return co_await held->searchFoods(query, limit);
    };
}

QCoro::Task<QList<OffFood>> searchFoodsBackend(QString query, FoodBackend backend, int limit)
{
    QList<OffFood> out;
    // An empty std::function throws when called, so a missing backend is treated like a blank
    // query.
    if (query.trimmed().isEmpty() || !backend)
        co_return out;
    try {
        const QJsonArray rows = co_await backend(query, limit);
        for (const QJsonValue& v : rows) {
            // The answer is all or nothing: one entry that is not an object, or that
            // foodFromBackendRow refuses, also discards the rows already gathered.
            if (!v.isObject())
                co_return QList<OffFood>{};
            std::optional<OffFood> f = foodFromBackendRow(v.toObject());
            if (!f)
                co_return QList<OffFood>{};
            out << *f;
        }
    } catch (...) {
        // Covers a throw from the call itself as well as one raised by the co_await, so no backend
        // error leaves this coroutine.
        co_return QList<OffFood>{};
    }
    co_return out;
}

QCoro::Task<QList<OffFood>> searchFoods(QString query, FoodBackend backend)
{
    // localFoodHits compares with lower-cased names and expects this form: "  Pollo " becomes
    // "pollo". The backend receives the same cleaned text.
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        co_return QList<OffFood>{};
    QList<OffFood> hits = localFoodHits(q, kFoodSearchTotal);
    // A full local list ends the search before any co_await, so the task is already finished when
    // the caller gets it.
    if (hits.size() >= kFoodSearchTotal)
        co_return hits;
    // "pollo" matches two built-in names, so the backend is asked for at most 18.
    const QList<OffFood> remote =
        co_await searchFoodsBackend(q, std::move(backend), kFoodSearchTotal - int(hits.size()));
    // Appended after the local hits, which therefore keep the first places; after a backend
    // failure this adds nothing.
    hits << remote;
    co_return hits;
}
