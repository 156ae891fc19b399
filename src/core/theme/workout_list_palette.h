/*
 * Defines opaque colours as inline constants with the alpha byte first, grouped as accents
 * followed by neutral greys.
 */
#pragma once

#include <QColor>

// The workout list's accents: difficulty pills, muscle squares and the split cards.
namespace WorkoutListPalette {
inline const QColor green = QColor::fromRgba(0xFF22C55E);
inline const QColor purple = QColor::fromRgba(0xFFA855F7);
inline const QColor yellow = QColor::fromRgba(0xFFEAB308);
inline const QColor blue = QColor::fromRgba(0xFF3B82F6);
inline const QColor cyan = QColor::fromRgba(0xFF06B6D4);
inline const QColor red = QColor::fromRgba(0xFFEF4444);
// Redder than the 0xFFF97316 orange of the other palettes, so the constants are not
// interchangeable.
inline const QColor orange = QColor::fromRgba(0xFFFF5900);
inline const QColor neutralText = QColor::fromRgba(0xFFBDBDBD);
// The darkest grey here, 66 per channel; inactiveDay has 117, restDay 158 and neutralText 189.
inline const QColor disabledFill = QColor::fromRgba(0xFF424242);
inline const QColor restDay = QColor::fromRgba(0xFF9E9E9E);
inline const QColor inactiveDay = QColor::fromRgba(0xFF757575);
} // namespace WorkoutListPalette
