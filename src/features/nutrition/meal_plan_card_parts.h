#pragma once
// What the meal plan card's two files share.

#include "core/theme/theme.h"
#include "features/nutrition/meal_slots.h"

#include <QJsonObject>
#include <QLabel>

namespace mealplancard {

// A label of the card, which lets its clicks through to the row under it.
inline QLabel* label(const QString& text, int size, int weight, const QColor& colour,
                     QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(AppTheme::font(size, weight));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                         .arg(colour.name(QColor::HexArgb)));
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

// A planned meal's type, or fallback when it names none.
inline QString mealType(const QJsonObject& meal, const QString& fallback)
{
    const QString type = mealslots::textOf(meal.value(QLatin1String("meal_type")));
    return type.isEmpty() ? fallback : type;
}

} // namespace mealplancard
