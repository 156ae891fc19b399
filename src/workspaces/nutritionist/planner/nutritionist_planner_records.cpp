/*
 * Converts the planner's records to and from JSON text and works out the weight and nutrition of a
 * placed food. Reading parses the whole text with plannerParse and then walks down the nesting,
 * from drafts or templates to week plans, placed foods and foods, with each level checking the
 * types it needs. Writing takes the same path but appends the text straight to one QByteArray, so
 * commas, quotes and escapes are handled by hand here. The readers only ever add to *skipped,
 * which must not be null, so one counter can run through several reads. A field added to a record
 * needs both its reader and its writer changed.
 */
#include "workspaces/nutritionist/planner/nutritionist_planner_records.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cmath>
#include <cstdio>

// Only "qty" is multiplied: 2 pieces of 120 g give 240. Every other unit text, "ml" included,
// takes the amount as grams.
int PlannerAssignedFood::effectiveGrams() const
{
    return unit == QLatin1String("qty") ? amount * food.gramsPerUnit : amount;
}

// Scales the value per 100 g by the effective weight: 52 kcal at 240 g gives 52 * 240 / 100.0 =
// 124.8. The product is already a double, so no fraction is cut off here or in the three below.
double PlannerAssignedFood::actualKcal() const { return food.kcal * effectiveGrams() / 100.0; }
double PlannerAssignedFood::actualProtein() const { return food.protein * effectiveGrams() / 100.0; }
double PlannerAssignedFood::actualCarbs() const { return food.carbs * effectiveGrams() / 100.0; }
double PlannerAssignedFood::actualFat() const { return food.fat * effectiveGrams() / 100.0; }

QString PlannerAssignedFood::amountLabel() const
{
    if (unit == QLatin1String("qty"))
        return QStringLiteral("\u00D7%1 (~%2g)").arg(amount).arg(effectiveGrams());
    return QString::number(amount) + unit;
}

namespace plannerjson {

namespace {

// A missing key and a value of another type, such as "52" in quotes, both give nullopt. A stored 0
// is a valid number and must be told apart from that, hence the optional.
std::optional<double> plannerNumber(const QJsonObject& o, QLatin1String key)
{
    const QJsonValue v = o.value(key);
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

// An integer held as a JSON number without a fraction.
std::optional<int> plannerInteger(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // 150.0 passes and 2.5 does not. The bound of 2e9 lies below the largest 32-bit int,
    // 2147483647, so the cast that follows cannot overflow.
    if (d != std::floor(d) || std::abs(d) > 2e9)
        return std::nullopt;
    return int(d);
}

// A day index written as decimal text, 0 to 6.
std::optional<int> plannerDayIndex(const QString& key)
{
    bool ok = false;
    const int day = key.toInt(&ok);
    // Writing the number back and comparing admits one spelling per day: "3" passes, "03" and "+3"
    // do not. Two keys of one object can therefore not land on the same day and overwrite each
    // other.
    if (!ok || day < 0 || day > 6 || QString::number(day) != key)
        return std::nullopt;
    return day;
}

QJsonValue plannerParse(const QByteArray& text, int* skipped)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) {
        ++*skipped;
        return {};
    }
    // A parsed document has an array or an object at its root, so whatever is not an array is
    // taken as an object. The callers check which of the two they got.
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

// Appends s as a quoted JSON string. Most of the work is avoided for text that needs no escape,
// which is copied in one piece.
void plannerString(QByteArray& out, const QString& s)
{
    out += '"';
    const QByteArray utf8 = s.toUtf8();
    bool plain = true;
    for (char c : utf8)
        if (c == '"' || c == '\\' || (uchar(c) < 0x20)) {
            plain = false;
            break;
        }
    if (plain) {
        out += utf8;
    } else {
        for (char c : utf8) {
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (uchar(c) < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", uchar(c));
                    out += buf;
                } else {
                    out += c;
                }
            }
        }
    }
    out += '"';
}

// Whole values as integers, the others as the shortest text that reads back the same.
void plannerDecimal(QByteArray& out, double v)
{
    // 52.0 is written as 52 and 0.3 as 0.3. The limit of 1e15 keeps the cast to qint64 in range,
    // and larger values go through the text branch.
    if (v == std::floor(v) && std::abs(v) < 1e15)
        out += QByteArray::number(qint64(v));
    else
        out += QString::number(v, 'g', QLocale::FloatingPointShortest).toLatin1();
}

} // namespace

// The three texts and four nutrition numbers are required, and one that is missing or of the wrong
// type rejects the whole food. The other two fields may be absent.
std::optional<PlannerFoodItem> readFood(const QJsonValue& v)
{
    if (!v.isObject())
        return std::nullopt;
    const QJsonObject o = v.toObject();
    const QJsonValue id = o.value(QLatin1String("id")), name = o.value(QLatin1String("name")),
                     emoji = o.value(QLatin1String("emoji"));
    const auto kcal = plannerNumber(o, QLatin1String("kcal")), protein = plannerNumber(o, QLatin1String("protein")),
               carbs = plannerNumber(o, QLatin1String("carbs")), fat = plannerNumber(o, QLatin1String("fat"));
    if (!id.isString() || !name.isString() || !emoji.isString() || !kcal || !protein || !carbs || !fat)
        return std::nullopt;
    PlannerFoodItem f;
    f.id = id.toString();
    f.name = name.toString();
    f.emoji = emoji.toString();
    f.kcal = *kcal;
    f.protein = *protein;
    f.carbs = *carbs;
    f.fat = *fat;
    f.isCustom = true;
    const QJsonValue grams = o.value(QLatin1String("gramsPerUnit"));
    // Missing or null keeps the default of 100 from the struct. A value that is present but not a
    // whole number rejects the food instead of quietly changing its weight per piece.
    if (!grams.isUndefined() && !grams.isNull()) {
        const auto g = plannerInteger(grams);
        if (!g)
            return std::nullopt;
        f.gramsPerUnit = *g;
    }
    const QJsonValue category = o.value(QLatin1String("category"));
    if (category.isString())
        f.category = category.toString();
    else if (!category.isUndefined() && !category.isNull())
        return std::nullopt;
    return f;
}

// A food that cannot be read takes its placement with it. The unit is kept as whatever text is
// stored, and effectiveGrams() treats an unknown one as grams.
std::optional<PlannerAssignedFood> readAssigned(const QJsonValue& v)
{
    if (!v.isObject())
        return std::nullopt;
    const QJsonObject o = v.toObject();
    const auto food = readFood(o.value(QLatin1String("food")));
    const auto amount = plannerInteger(o.value(QLatin1String("amount")));
    const QJsonValue unit = o.value(QLatin1String("unit"));
    if (!food || !amount || !unit.isString())
        return std::nullopt;
    return PlannerAssignedFood{*food, *amount, unit.toString()};
}

// Works level by level, so a fault costs the smallest part around it: a bad day key loses that
// day, a slot that is no array loses that slot, a bad food loses one placement. Each loss adds one
// to *skipped, however much lay inside it.
PlannerWeekPlan readWeekPlan(const QJsonValue& v, int* skipped)
{
    PlannerWeekPlan plan;
    if (!v.isObject()) {
        ++*skipped;
        return plan;
    }
    const QJsonObject days = v.toObject();
    for (auto d = days.begin(); d != days.end(); ++d) {
        const auto day = plannerDayIndex(d.key());
        if (!day || !d.value().isObject()) {
            ++*skipped;
            continue;
        }
        PlannerDayPlan dayPlan;
        const QJsonObject slotObject = d.value().toObject();
        for (auto s = slotObject.begin(); s != slotObject.end(); ++s) {
            if (!s.value().isArray()) {
                ++*skipped;
                continue;
            }
            // The slot is created before its foods are read, so an empty list, or one whose foods
            // were all skipped, stays as an empty slot.
            QList<PlannerAssignedFood>& list = dayPlan[s.key()];
            const QJsonArray foods = s.value().toArray();
            list.reserve(foods.size());
            for (const QJsonValue& f : foods) {
                if (auto a = readAssigned(f))
                    list << std::move(*a);
                else
                    ++*skipped;
            }
        }
        // The day is kept even when no slot in it could be read. The key was checked above, so
        // plan holds only days 0 to 6.
        plan.insert(*day, std::move(dayPlan));
    }
    return plan;
}

// Only the id and name are required. A broken plan or meal count is added to *skipped but leaves
// the template itself standing; nullopt is not counted here, and readTemplates adds it.
std::optional<PlannerDietTemplate> readTemplate(const QJsonValue& v, int* skipped)
{
    if (!v.isObject())
        return std::nullopt;
    const QJsonObject o = v.toObject();
    const QJsonValue id = o.value(QLatin1String("id")), name = o.value(QLatin1String("name"));
    if (!id.isString() || !name.isString())
        return std::nullopt;
    PlannerDietTemplate t{id.toString(), name.toString(), {}, {}};
    const QJsonValue plan = o.value(QLatin1String("weeklyPlan"));
    // Absent or null means an empty plan and is no loss. Any other value goes to readWeekPlan,
    // which counts it if it is not an object.
    if (!plan.isUndefined() && !plan.isNull())
        t.weeklyPlan = readWeekPlan(plan, skipped);
    const QJsonValue meals = o.value(QLatin1String("mealsPerDay"));
    if (meals.isObject()) {
        const QJsonObject m = meals.toObject();
        for (auto it = m.begin(); it != m.end(); ++it) {
            const auto day = plannerDayIndex(it.key());
            const auto count = plannerInteger(it.value());
            // Key and value must both be good: "1": 4 is kept, while "7": 4 and "1": 2.5 each
            // count as one skipped entry.
            if (day && count)
                t.mealsPerDay.insert(*day, *count);
            else
                ++*skipped;
        }
    } else if (!meals.isUndefined() && !meals.isNull()) {
        ++*skipped;
    }
    return t;
}

// The order of the stored array is kept, with unreadable foods left out and no gap in their place.
QList<PlannerFoodItem> readFoods(const QByteArray& text, int* skipped)
{
    QList<PlannerFoodItem> foods;
    const QJsonValue v = plannerParse(text, skipped);
    if (!v.isArray()) {
        if (!v.isUndefined())
            ++*skipped;
        return foods;
    }
    for (const QJsonValue& f : v.toArray()) {
        if (auto food = readFood(f))
            foods << std::move(*food);
        else
            ++*skipped;
    }
    return foods;
}

QList<PlannerDietTemplate> readTemplates(const QByteArray& text, int* skipped)
{
    QList<PlannerDietTemplate> templates;
    const QJsonValue v = plannerParse(text, skipped);
    if (!v.isArray()) {
        if (!v.isUndefined())
            ++*skipped;
        return templates;
    }
    for (const QJsonValue& t : v.toArray()) {
        // *skipped can grow in two ways here: readTemplate counts losses inside a template it
        // returns, and the else branch counts a template lost as a whole.
        if (auto tpl = readTemplate(t, skipped))
            templates << std::move(*tpl);
        else
            ++*skipped;
    }
    return templates;
}

QMap<QString, PlannerWeekPlan> readDrafts(const QByteArray& text, int* skipped)
{
    QMap<QString, PlannerWeekPlan> drafts;
    const QJsonValue v = plannerParse(text, skipped);
    if (!v.isObject()) {
        if (!v.isUndefined())
            ++*skipped;
        return drafts;
    }
    const QJsonObject o = v.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        // Tested here as well as in readWeekPlan so that a client with an unreadable plan gets no
        // entry at all, where readWeekPlan would return an empty plan.
        if (!it.value().isObject()) {
            ++*skipped;
            continue;
        }
        drafts.insert(it.key(), readWeekPlan(it.value(), skipped));
    }
    return drafts;
}

// {"a": 3, "b": 2.5} gives only a = 3 and adds one to *skipped.
QMap<QString, int> readCounts(const QByteArray& text, int* skipped)
{
    QMap<QString, int> counts;
    const QJsonValue v = plannerParse(text, skipped);
    if (!v.isObject()) {
        if (!v.isUndefined())
            ++*skipped;
        return counts;
    }
    const QJsonObject o = v.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (const auto n = plannerInteger(it.value()))
            counts.insert(it.key(), *n);
        else
            ++*skipped;
    }
    return counts;
}

QMap<QString, QStringList> readIdLists(const QByteArray& text, int* skipped)
{
    QMap<QString, QStringList> lists;
    const QJsonValue v = plannerParse(text, skipped);
    if (!v.isObject()) {
        if (!v.isUndefined())
            ++*skipped;
        return lists;
    }
    const QJsonObject o = v.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (!it.value().isArray()) {
            ++*skipped;
            continue;
        }
        // Creates the entry first, so a key stored with an empty list comes back with an empty
        // list.
        QStringList& ids = lists[it.key()];
        for (const QJsonValue& id : it.value().toArray()) {
            // The first of several equal ids keeps its place and the repeats are dropped without
            // being counted: ["a", "a", 7] gives just "a" and adds one to *skipped, for the 7.
            if (id.isString() && !ids.contains(id.toString()))
                ids << id.toString();
            else if (!id.isString())
                ++*skipped;
        }
    }
    return lists;
}

// The keys must match the ones readFood looks up. gramsPerUnit and category are written even at
// their defaults, so what is stored does not depend on those defaults staying the same.
void writeFood(QByteArray& out, const PlannerFoodItem& f)
{
    out += "{\"id\":";
    plannerString(out, f.id);
    out += ",\"name\":";
    plannerString(out, f.name);
    out += ",\"emoji\":";
    plannerString(out, f.emoji);
    out += ",\"kcal\":";
    plannerDecimal(out, f.kcal);
    out += ",\"protein\":";
    plannerDecimal(out, f.protein);
    out += ",\"carbs\":";
    plannerDecimal(out, f.carbs);
    out += ",\"fat\":";
    plannerDecimal(out, f.fat);
    out += ",\"gramsPerUnit\":";
    out += QByteArray::number(f.gramsPerUnit);
    out += ",\"category\":";
    plannerString(out, f.category);
    out += '}';
}

// Embeds the full food, not just its id, so a placement can be read back without looking in any
// food list.
void writeAssigned(QByteArray& out, const PlannerAssignedFood& a)
{
    out += "{\"food\":";
    writeFood(out, a.food);
    out += ",\"amount\":";
    out += QByteArray::number(a.amount);
    out += ",\"unit\":";
    plannerString(out, a.unit);
    out += '}';
}

// Gives objects nested by day and slot, such as {"0":{"a":[]}}. QMap iterates in ascending key
// order, so equal plans give equal text.
void writeWeekPlan(QByteArray& out, const PlannerWeekPlan& plan)
{
    out += '{';
    bool firstDay = true;
    for (auto d = plan.begin(); d != plan.end(); ++d) {
        if (!firstDay)
            out += ',';
        firstDay = false;
        out += '"';
        // The plain decimal form is the only one plannerDayIndex accepts. A number needs no
        // escaping, unlike the slot key below, which goes through plannerString.
        out += QByteArray::number(d.key());
        out += "\":{";
        bool firstSlot = true;
        // Empty slots and days are written too, matching readWeekPlan, which keeps them.
        for (auto s = d.value().begin(); s != d.value().end(); ++s) {
            if (!firstSlot)
                out += ',';
            firstSlot = false;
            plannerString(out, s.key());
            out += ":[";
            for (qsizetype i = 0; i < s.value().size(); ++i) {
                if (i)
                    out += ',';
                writeAssigned(out, s.value()[i]);
            }
            out += ']';
        }
        out += '}';
    }
    out += '}';
}

void writeTemplate(QByteArray& out, const PlannerDietTemplate& t)
{
    out += "{\"id\":";
    plannerString(out, t.id);
    out += ",\"name\":";
    plannerString(out, t.name);
    out += ",\"weeklyPlan\":";
    writeWeekPlan(out, t.weeklyPlan);
    out += ",\"mealsPerDay\":{";
    bool first = true;
    for (auto it = t.mealsPerDay.begin(); it != t.mealsPerDay.end(); ++it) {
        if (!first)
            out += ',';
        first = false;
        out += '"';
        out += QByteArray::number(it.key());
        out += "\":";
        out += QByteArray::number(it.value());
    }
    // Closes mealsPerDay and then the template. Days without a count are not written and stay
    // missing when read back.
    out += "}}";
}

// The counterpart of readFoods. An empty list gives [], which is valid JSON and reads back as an
// empty list.
QByteArray foodsText(const QList<PlannerFoodItem>& foods)
{
    QByteArray out = "[";
    for (qsizetype i = 0; i < foods.size(); ++i) {
        if (i)
            out += ',';
        writeFood(out, foods[i]);
    }
    out += ']';
    return out;
}

QByteArray templatesText(const QList<PlannerDietTemplate>& templates)
{
    QByteArray out = "[";
    for (qsizetype i = 0; i < templates.size(); ++i) {
        if (i)
            out += ',';
        writeTemplate(out, templates[i]);
    }
    out += ']';
    return out;
}

// The client keys are free text, so they are escaped, and they come out in the sorted order of the
// map.
QByteArray draftsText(const QMap<QString, PlannerWeekPlan>& drafts)
{
    QByteArray out = "{";
    bool first = true;
    for (auto it = drafts.begin(); it != drafts.end(); ++it) {
        if (!first)
            out += ',';
        first = false;
        plannerString(out, it.key());
        out += ':';
        writeWeekPlan(out, it.value());
    }
    out += '}';
    return out;
}

QByteArray countsText(const QMap<QString, int>& counts)
{
    QByteArray out = "{";
    bool first = true;
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        if (!first)
            out += ',';
        first = false;
        plannerString(out, it.key());
        out += ':';
        out += QByteArray::number(it.value());
    }
    out += '}';
    return out;
}

// Ids keep their order within a list, and an empty list is written as [] under its key, so it is
// still there after reading.
QByteArray idListsText(const QMap<QString, QStringList>& lists)
{
    QByteArray out = "{";
    bool first = true;
    for (auto it = lists.begin(); it != lists.end(); ++it) {
        if (!first)
            out += ',';
        first = false;
        plannerString(out, it.key());
        out += ":[";
        for (qsizetype i = 0; i < it.value().size(); ++i) {
            if (i)
                out += ',';
            plannerString(out, it.value()[i]);
        }
        out += ']';
    }
    out += '}';
    return out;
}

} // namespace plannerjson
