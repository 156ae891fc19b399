#pragma once

#include <QColor>

// The colours of the trainer's progress charts and streak grid.
namespace ProgressColors {
inline const QColor orange = QColor::fromRgba(0xFFF97316);      // weight, streak, Upper
inline const QColor orangeLight = QColor::fromRgba(0xFFFB923C); // a done day's border
inline const QColor orangeArea = QColor::fromRgba(0x1AF97316);  // under the weight line
inline const QColor green = QColor::fromRgba(0xFF22C55E);       // diet, Cardio, a gain
inline const QColor blue = QColor::fromRgba(0xFF60A5FA);        // strength
inline const QColor violet = QColor::fromRgba(0xFF8B5CF6);      // Lower
inline const QColor red = QColor::fromRgba(0xFFEF4444);         // a loss, a missed day
inline const QColor barGreen = QColor::fromRgba(0xB322C55E);
inline const QColor barAmber = QColor::fromRgba(0xB3EAB308);
inline const QColor barRed = QColor::fromRgba(0xB3EF4444);
inline const QColor gridLine = QColor::fromRgba(0x0DFFFFFF);
inline const QColor axisLabel = QColor::fromRgba(0xFF666666);
inline const QColor strengthLabel = QColor::fromRgba(0xFF888888);
inline const QColor legendLabel = QColor::fromRgba(0xFFBDBDBD);
inline const QColor dotRim = QColor::fromRgba(0xFF1A1A1A);
} // namespace ProgressColors
