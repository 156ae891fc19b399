#pragma once

#include <QColor>

// The nutritionist workspace's own tones beside the theme's: the role badge, the sidebar, the
// sign-out entry and the client status colours.
namespace NutritionistColors {
inline const QColor role = QColor::fromRgba(0xFF06B6D4);
inline const QColor sidebar = QColor::fromRgba(0xFF111111);
inline const QColor signOut = QColor::fromRgba(0xFFF87171);
inline const QColor active = QColor::fromRgba(0xFF22C55E);
inline const QColor atRisk = QColor::fromRgba(0xFFEF4444);
// The diet score bars: 70 and up, 40 up to 70 (below 40 atRisk).
inline const QColor scoreMiddle = QColor::fromRgba(0xFFF97316);
// A meal slot of the planner while a food is dragged over it.
inline const QColor slotHover = QColor::fromRgba(0xFF06B6D4);
} // namespace NutritionistColors
