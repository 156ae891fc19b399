/*
 * Defines opaque inline colour constants: two dark neutral fills, then one accent for each muscle
 * group and for cardio.
 */
#pragma once

#include <QColor>

// The workout builder's muscle accents and raised card fill.
namespace WorkoutPalette {
// The fills differ by only six steps per channel, 31 here and 37 for snackFill.
inline const QColor cardFill = QColor::fromRgba(0xFF1F1F1F);
inline const QColor snackFill = QColor::fromRgba(0xFF252525);
inline const QColor chest = QColor::fromRgba(0xFFEF4444);
inline const QColor back = QColor::fromRgba(0xFF3B82F6);
inline const QColor shoulders = QColor::fromRgba(0xFFF59E0B);
inline const QColor legs = QColor::fromRgba(0xFF22C55E);
inline const QColor biceps = QColor::fromRgba(0xFFA855F7);
inline const QColor triceps = QColor::fromRgba(0xFFEC4899);
inline const QColor core = QColor::fromRgba(0xFF06B6D4);
inline const QColor cardio = QColor::fromRgba(0xFFF97316);
} // namespace WorkoutPalette
