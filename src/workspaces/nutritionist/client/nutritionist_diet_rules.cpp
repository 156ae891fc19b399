/*
 * Turns a planner day and the typed targets into the values the diet requests carry, and turns
 * errors and client names into text for the user. The functions share no state and send nothing
 * themselves. A commit reads the targets once, before its first request, then builds the meal
 * array of each of the seven days. Whatever those requests throw comes back here to be worded.
 */
#include "workspaces/nutritionist/client/nutritionist_diet_rules.h"

#include "core/net/api_client.h"
#include "core/utils/exception_text.h"
#include "core/utils/number_parse.h"

#include <cmath>

namespace nutritionistdiet {

namespace {

int dietRound(double v)
{
    // lround takes halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    return int(std::lround(v));
}

} // namespace

OJson dayMeals(const PlannerDayPlan& day)
{
    OJson meals = OJson::array();
    for (auto it = day.begin(); it != day.end(); ++it) {
        const QList<PlannerAssignedFood>& foods = it.value();
        for (int i = 0; i < foods.size(); ++i) {
            const PlannerAssignedFood& a = foods[i];
            // i restarts at 0 in each slot, so two foods under one slot go as alternatives 0 and 1
            // with the same meal_type.
            meals.append(OJson::object({
                {QStringLiteral("meal_type"), it.key()},
                {QStringLiteral("meal_name"),
                 a.food.emoji + QLatin1Char(' ') + a.food.name + QStringLiteral(" (") + a.amountLabel() + QLatin1Char(')')},
                {QStringLiteral("description"), nullptr},
                {QStringLiteral("calories"), dietRound(a.actualKcal())},
                {QStringLiteral("protein"), dietRound(a.actualProtein())},
                {QStringLiteral("carbs"), dietRound(a.actualCarbs())},
                {QStringLiteral("fat"), dietRound(a.actualFat())},
                {QStringLiteral("alternative_index"), i},
            }));
        }
    }
    return meals;
}

QString targetText(const QJsonValue& v)
{
    if (v.isDouble()) {
        const double d = v.toDouble();
        // The size limit keeps the cast to qint64 in range. 2000.0 gives "2000", while 72.5 goes
        // on to the general format and gives "72.5".
        if (d == std::floor(d) && std::abs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    if (v.isString())
        return v.toString();
    return QString();
}

Targets readTargets(const QString& calories, const QString& protein, const QString& carbs, const QString& fat)
{
    Targets t;
    auto number = [](const QString& text) -> std::optional<int> {
        const std::optional<double> v = parseDecimal(text.trimmed());
        // The limit is tested before rounding, so the result fits an int.
        if (!v || std::abs(*v) > 1e9)
            return std::nullopt;
        return dietRound(*v);
    };
    // Blank calories return with send false, whatever the other three fields hold.
    if (calories.trimmed().isEmpty())
        return t;
    const std::optional<int> kcal = number(calories);
    if (!kcal) {
        t.invalidCalories = true;
        return t;
    }
    t.send = true;
    t.calories = *kcal;
    t.protein = number(protein).value_or(0);
    t.carbs = number(carbs).value_or(0);
    t.fat = number(fat).value_or(0);
    return t;
}

QString failureText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& e) {
        const QString code = e.response() ? QString::number(e.statusCode()) : QString();
        const QString detail = e.detail();
        return QStringLiteral("Errore ") + code + QStringLiteral(": ") + (detail.isEmpty() ? e.message() : detail);
    } catch (...) {
        return exceptionText(std::current_exception());
    }
}

QString pdfFileName(const QString& clientName, const QDate& day)
{
    QString safe;
    safe.reserve(clientName.size());
    for (const QChar c : clientName) {
        // A character outside the basic plane is two code units and one underscore.
        if (c.isLowSurrogate())
            continue;
        const char16_t u = c.unicode();
        // Only ASCII letters and digits pass, so "Café 2" becomes "Caf__2": one underscore for the
        // accent, one for the space.
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
        safe += keep ? c : QLatin1Char('_');
    }
    return QStringLiteral("dieta_") + safe + QLatin1Char('_') + day.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(".pdf");
}

} // namespace nutritionistdiet
