/*
 * Fixed colours for the diet plan page, written as 0xAARRGGBB and shared as one inline object by
 * every source that includes them.
 */
#pragma once

#include <QColor>

// The weekly diet plan page: meal-type accents, macro cards and the reset action.
namespace PlanPalette {
inline const QColor breakfast = QColor::fromRgba(0xFFFBBF24);
inline const QColor morningSnack = QColor::fromRgba(0xFF4ADE80);
inline const QColor lunch = QColor::fromRgba(0xFFF97316);
inline const QColor afternoonSnack = QColor::fromRgba(0xFF60A5FA);
inline const QColor dinner = QColor::fromRgba(0xFFA78BFA);
inline const QColor otherMeal = QColor::fromRgba(0xFF9E9E9E);
// The three macro colours hold the same values as AppColors::macroProtein, macroCarbs and macroFat
// but are separate constants: a change there does not reach this page.
inline const QColor protein = QColor::fromRgba(0xFFA78BFA);
inline const QColor carbs = QColor::fromRgba(0xFF60A5FA);
inline const QColor fat = QColor::fromRgba(0xFF4ADE80);
inline const QColor resetIcon = QColor::fromRgba(0xFFE57373);
inline const QColor disabledFill = QColor::fromRgba(0xFF424242);
inline const QColor disabledText = QColor::fromRgba(0xFF757575);
} // namespace PlanPalette
