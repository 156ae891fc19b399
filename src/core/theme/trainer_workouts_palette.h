/*
 * Defines opaque colours as inline constants, one shared object per name, each written as alpha,
 * red, green, blue for fromRgba.
 */
#pragma once

#include <QColor>

// The trainer workouts page: muscle groups, difficulty pills, the columns' accents.
namespace TrainerWorkoutsPalette {
inline const QColor red = QColor::fromRgba(0xFFEF4444);
inline const QColor blue = QColor::fromRgba(0xFF3B82F6);
inline const QColor green = QColor::fromRgba(0xFF22C55E);
inline const QColor yellow = QColor::fromRgba(0xFFEAB308);
inline const QColor pink = QColor::fromRgba(0xFFEC4899);
inline const QColor cyan = QColor::fromRgba(0xFF06B6D4);
inline const QColor orange = QColor::fromRgba(0xFFF97316);
inline const QColor violet = QColor::fromRgba(0xFF8B5CF6);
inline const QColor teal = QColor::fromRgba(0xFF14B8A6);
// Two greys keep these cases apart: 158 per channel here, a darker 117 for noMuscle.
inline const QColor otherMuscle = QColor::fromRgba(0xFF9E9E9E);
inline const QColor noMuscle = QColor::fromRgba(0xFF757575);
inline const QColor amber = QColor::fromRgba(0xFFF59E0B);
inline const QColor videoBox = QColor::fromRgba(0xFF212121);
inline const QColor chipText = QColor::fromRgba(0xFFBDBDBD);
inline const QColor uploadWarning = QColor::fromRgba(0xFFFF9800);
inline const QColor uploadDone = QColor::fromRgba(0xFF4CAF50);
// The client column and the client metrics sheet.
inline const QColor indigo = QColor::fromRgba(0xFF6366F1);
// A lighter relative of blue, as orangeLight is of orange; neither is computed from its base, so a
// change to the base must be repeated by hand.
inline const QColor skyBlue = QColor::fromRgba(0xFF60A5FA);
inline const QColor orangeLight = QColor::fromRgba(0xFFFB923C);
inline const QColor modalPrimary = QColor::fromRgba(0xFFF15A24);
inline const QColor modalSurface = QColor::fromRgba(0xFF1E1E1E);
// Slightly lighter than modalSurface, 37 against 30 per channel, which is what sets the two fills
// apart.
inline const QColor modalHeader = QColor::fromRgba(0xFF252525);
} // namespace TrainerWorkoutsPalette
