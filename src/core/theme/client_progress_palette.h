#pragma once

#include <QColor>

// The colours of the client's progress page and its charts.
namespace ClientProgressPalette {
inline const QColor upper = QColor::fromRgba(0xFF60A5FA);   // "upper_body"
inline const QColor lower = QColor::fromRgba(0xFF4ADE80);   // "lower_body", a gain, the goal
inline const QColor cardio = QColor::fromRgba(0xFFF472B6);  // "cardio", any other category
inline const QColor falling = QColor::fromRgba(0xFFEF4444); // away from the goal, "down"
inline const QColor far = QColor::fromRgba(0xFFDC2626);     // the goal-closeness ramp
inline const QColor orange = QColor::fromRgba(0xFFF97316);
inline const QColor yellow = QColor::fromRgba(0xFFFBBF24);
inline const QColor near = QColor::fromRgba(0xFF22C55E);
inline const QColor tooltipFill = QColor::fromRgba(0xE01A1A1A);
inline const QColor insufficient = QColor::fromRgba(0xFF757575);
inline const QColor legendText = QColor::fromRgba(0xFF9E9E9E);
inline const QColor videoBox = QColor::fromRgba(0xFF1A1A1A);
inline const QColor sheet = QColor::fromRgba(0xFF161616);
} // namespace ClientProgressPalette
