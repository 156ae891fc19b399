#pragma once

#include <QColor>

// The public profiles' colours beside the theme's own.
namespace ProfileColors {
inline const QColor trainerBlue = QColor::fromRgba(0xFF2196F3);
inline const QColor nutritionistGreen = QColor::fromRgba(0xFF4CAF50);
inline const QColor staffPurple = QColor::fromRgba(0xFF9C27B0);
} // namespace ProfileColors
