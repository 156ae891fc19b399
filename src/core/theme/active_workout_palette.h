#pragma once

#include <QColor>

// The active workout's accents beside the theme.
namespace ActiveWorkoutPalette {
inline const QColor coopOwn = QColor::fromRgba(0xFFF97316);     // the "Tu" tab
inline const QColor coopPartner = QColor::fromRgba(0xFF7C3AED); // the partner's tab, co-op
inline const QColor nextExercise = QColor::fromRgba(0xFF60A5FA);
inline const QColor doneTint = QColor::fromRgba(0xFF4ADE80);
inline const QColor failure = QColor::fromRgba(0xFFF44336);
inline const QColor confettiAmber = QColor::fromRgba(0xFFFFC107);
inline const QColor confettiPink = QColor::fromRgba(0xFFEC4899);
} // namespace ActiveWorkoutPalette
