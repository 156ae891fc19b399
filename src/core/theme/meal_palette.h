#pragma once

#include <QColor>

// The meal plan card's accents: one colour per meal type, the macro pills and the ticked green.
namespace MealPalette {
inline const QColor breakfast = QColor::fromRgba(0xFFFBBF24);
inline const QColor morningSnack = QColor::fromRgba(0xFF34D399);
inline const QColor lunch = QColor::fromRgba(0xFFF97316);
inline const QColor afternoonSnack = QColor::fromRgba(0xFF818CF8);
inline const QColor dinner = QColor::fromRgba(0xFF60A5FA);
inline const QColor otherMeal = QColor::fromRgba(0xFF9E9E9E);
inline const QColor pillProtein = QColor::fromRgba(0xFFFF9500);
inline const QColor pillCarbs = QColor::fromRgba(0xFF34C759);
inline const QColor pillFat = QColor::fromRgba(0xFFFF3B30);
inline const QColor ticked = QColor::fromRgba(0xFF4ADE80);
inline const QColor mealName = QColor::fromRgba(0xFFF5F5F5);
inline const QColor tickedName = QColor::fromRgba(0x55FFFFFF);
inline const QColor deleteRed = QColor::fromRgba(0xFFEF4444);
inline const QColor removeFood = QColor::fromRgba(0xFFE57373);
} // namespace MealPalette
