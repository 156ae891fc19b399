#pragma once

#include <QColor>

// The public profiles' colours beside the theme's own.
namespace ProfileColors {
inline const QColor trainerBlue = QColor::fromRgba(0xFF2196F3);
inline const QColor nutritionistGreen = QColor::fromRgba(0xFF4CAF50);
inline const QColor staffPurple = QColor::fromRgba(0xFF9C27B0);
} // namespace ProfileColors

// The kinds of a pinned post beside the theme's own colours.
namespace ShowcaseColors {
inline const QColor eventBlue = QColor::fromRgba(0xFF3B82F6);
inline const QColor questViolet = QColor::fromRgba(0xFFA855F7);
inline const QColor promoAmber = QColor::fromRgba(0xFFF59E0B);
inline const QColor bodyOnImage = QColor::fromRgba(0xFFD1D5DB);
} // namespace ShowcaseColors
