/*
 * Reads the day's nutrition record and makes changed copies of it. DietProgress::fromJson drives
 * the work: it hands each macro to MacroValue, each diary list to DietItem, and the scores and
 * photos to local helpers. Strictness varies by part: containers of the wrong type throw, macro
 * amounts fall back to 0, and bad entries inside lists are replaced or dropped. The overloads
 * taking a QJsonValue settle null and absent first, then pass the map on.
 */
#include "core/models/diet_progress.h"

#include "core/models/json_read.h"

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// A number, or a string holding one; anything else is 0.
double macroAmount(const QJsonValue& v)
{
    return jsonread::lenientDecimal(v).value_or(0);
}

// A number truncated toward zero, clamped to int.
int truncated(double d)
{
    // NaN fails both range tests below and would reach the cast, which is undefined for it.
    if (std::isnan(d))
        return 0;
    const double t = std::trunc(d);
    // Both int limits are exact as doubles, so the cast sees only values that fit: 3e9 gives
    // 2147483647 and -2.9 gives -2.
    if (t >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (t <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(t);
}

QList<int> healthScores(const QJsonArray& items)
{
    QList<int> out;
    out.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QJsonValue v = items.at(i);
        if (!v.isDouble() && !jsonread::isAbsent(v))
            // Kept as 0 rather than dropped: each position is a day of the week.
            jsonread::logSkipped("weekly health score", i, QStringLiteral("not a number"));
        // One entry goes out for each entry in, so positions hold: [80, null, "x", 70.9] becomes
        // 80, 0, 0, 70, and only "x" is logged.
        out.append(v.isDouble() ? truncated(v.toDouble()) : 0);
    }
    return out;
}

DietLog dietLogOf(const QJsonObject& log)
{
    DietLog out;
    for (auto it = log.begin(); it != log.end(); ++it) {
        // A meal type whose value is not a list is left out without a log line. One with an empty
        // list keeps its key, so the two cases differ for code that looks the key up.
        if (!it.value().isArray())
            continue;
        out.insert(it.key(),
                   jsonread::modelList<DietItem>(it.value().toArray(), "DietItem",
                                                 [](const QJsonObject& o) {
                                                     return DietItem::fromJson(o);
                                                 }));
    }
    return out;
}

QStringList photosOf(const QJsonArray& items)
{
    QStringList out;
    for (const QJsonValue& v : items) {
        if (v.isString())
            out.append(v.toString());
    }
    return out;
}

} // namespace

MacroValue MacroValue::fromJson(const QJsonObject& json)
{
    return {macroAmount(json.value("current"_L1)), macroAmount(json.value("target"_L1))};
}

MacroValue MacroValue::fromJson(const QJsonValue& json)
{
    const std::optional<QJsonObject> o = jsonread::optObject(json, "MacroValue", "macro"_L1);
    return o ? fromJson(*o) : MacroValue{};
}

DietItem DietItem::fromJson(const QJsonObject& json)
{
    constexpr const char* model = "DietItem";
    DietItem item;
    item.meal = jsonread::text(json, "meal"_L1, QString(), model);
    // Calories must be a JSON number here: 350.9 becomes 350, but "350" throws, and the caller's
    // modelList then drops this meal alone.
    item.cals = truncated(jsonread::optNumber(json, "cals"_L1, model).value_or(0));
    item.time = jsonread::text(json, "time"_L1, QString(), model);
    return item;
}

DietProgress DietProgress::fromJson(const QJsonObject& json)
{
    constexpr const char* model = "DietProgress";
    DietProgress p;
    // Without a macros map all four stay at 0 of 0; hydration sits outside it and is read either
    // way.
    if (const auto macros = jsonread::optObject(json.value("macros"_L1), model, "macros"_L1)) {
        p.calories = MacroValue::fromJson(macros->value("calories"_L1));
        p.protein = MacroValue::fromJson(macros->value("protein"_L1));
        p.carbs = MacroValue::fromJson(macros->value("carbs"_L1));
        p.fat = MacroValue::fromJson(macros->value("fat"_L1));
    }
    p.hydration = MacroValue::fromJson(json.value("hydration"_L1));
    p.weeklyHealthScores = healthScores(
        jsonread::array(json.value("weekly_health_scores"_L1), model, "weekly_health_scores"_L1));
    if (const auto target = jsonread::optNumber(json, "consistency_target"_L1, model))
        p.consistencyTarget = truncated(*target);
    if (const auto log = jsonread::optObject(json.value("diet_log"_L1), model, "diet_log"_L1))
        p.dietLog = dietLogOf(*log);
    p.photos = photosOf(jsonread::array(json.value("photos"_L1), model, "photos"_L1));
    p.planMode = jsonread::text(json, "plan_mode"_L1, p.planMode, model);
    return p;
}

DietProgress DietProgress::fromJson(const QJsonValue& json)
{
    const std::optional<QJsonObject> o = jsonread::optObject(json, "DietProgress", "progress"_L1);
    return o ? fromJson(*o) : DietProgress{};
}

DietProgress DietProgress::copyWith(const Changes& c) const
{
    // Starting from a full copy carries over what Changes cannot name, such as hydration, photos
    // and the plan mode. An empty diary that is set in Changes does replace the old one; only an
    // unset field keeps it.
    DietProgress p = *this;
    if (c.calories)
        p.calories = *c.calories;
    if (c.carbs)
        p.carbs = *c.carbs;
    if (c.fat)
        p.fat = *c.fat;
    if (c.protein)
        p.protein = *c.protein;
    if (c.dietLog)
        p.dietLog = *c.dietLog;
    return p;
}
