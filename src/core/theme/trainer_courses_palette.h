/*
 * Defines the colours as inline constants, so the sources that include the header share one object
 * per name. The hex values go through fromRgba as alpha, red, green, blue, because QColor's plain
 * QRgb constructor would drop the alpha byte. Nearly all are fully opaque; the barrier is the
 * exception and is built from separate channels.
 */
#pragma once

#include <QColor>

// The group courses' tones: each course type's main and second colour, the counters, the
// day chips, the delete button, the music link dots, the lessons and the live class.
namespace CourseColors {
// Read in pairs, Main then Second. 0xFF9333EA is alpha 255, red 147, green 51, blue 234.
inline const QColor yogaMain = QColor::fromRgba(0xFF9333EA);
inline const QColor yogaSecond = QColor::fromRgba(0xFFEC4899);
// Same value as yogaSecond, but a constant of its own, so retinting one course leaves the other
// alone.
inline const QColor pilatesMain = QColor::fromRgba(0xFFEC4899);
inline const QColor pilatesSecond = QColor::fromRgba(0xFFF43F5E);
inline const QColor hiitMain = QColor::fromRgba(0xFFF97316);
inline const QColor hiitSecond = QColor::fromRgba(0xFFEF4444);
inline const QColor danceMain = QColor::fromRgba(0xFF06B6D4);
inline const QColor danceSecond = QColor::fromRgba(0xFF3B82F6);
inline const QColor spinMain = QColor::fromRgba(0xFF22C55E);
inline const QColor spinSecond = QColor::fromRgba(0xFF10B981);
// The hiit pair in reverse order: swapping Main and Second here would make the two types look
// alike.
inline const QColor strengthMain = QColor::fromRgba(0xFFEF4444);
inline const QColor strengthSecond = QColor::fromRgba(0xFFF97316);
inline const QColor stretchMain = QColor::fromRgba(0xFF14B8A6);
inline const QColor stretchSecond = QColor::fromRgba(0xFF06B6D4);
inline const QColor cardioMain = QColor::fromRgba(0xFFEAB308);
inline const QColor cardioSecond = QColor::fromRgba(0xFFF97316);
inline const QColor weekPill = QColor::fromRgba(0xFF3B82F6);
inline const QColor deleteText = QColor::fromRgba(0xFFF87171);
inline const QColor deleteConfirm = QColor::fromRgba(0xFFEF4444);
inline const QColor dayTicked = QColor::fromRgba(0xFFEF4444);
inline const QColor switchOn = QColor::fromRgba(0xFF22C55E);
inline const QColor spotify = QColor::fromRgba(0xFF1DB954);
inline const QColor youtube = QColor::fromRgba(0xFFFF0000);
inline const QColor lessonGreen = QColor::fromRgba(0xFF22C55E);
inline const QColor editGrey = QColor::fromRgba(0xFF757575);
inline const QColor liveBackground = QColor::fromRgba(0xFF0A0A0A);
inline const QColor musicPurple = QColor::fromRgba(0xFFA855F7);
inline const QColor musicPink = QColor::fromRgba(0xFFEC4899);
inline const QColor upcomingText = QColor::fromRgba(0xFFF5F5F5);
// The fourth argument runs from 0 to 255, not in percent: 0.87 × 255 = 221.85, rounded to 222.
inline const QColor pickerBarrier = QColor(0, 0, 0, 222); // black at 87%
} // namespace CourseColors
