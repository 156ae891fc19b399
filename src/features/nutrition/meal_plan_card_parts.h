#pragma once
// What the meal plan card's two files share.

#include "core/theme/theme.h"
#include "features/nutrition/meal_slots.h"

#include <QJsonObject>
#include <QLabel>

namespace mealplancard {

// A planned meal's type, or fallback when it names none.
inline QString mealType(const QJsonObject& meal, const QString& fallback)
{
    const QString type = mealslots::textOf(meal.value(QLatin1String("meal_type")));
    return type.isEmpty() ? fallback : type;
}

} // namespace mealplancard
