/*
 * Gives opaque tints as shared inline constants, fixed at start and independent of the active
 * theme.
 */
#pragma once

#include <QColor>

// The tints of the client's settings rows.
namespace ClientSettingsPalette {
inline const QColor leaderboard = QColor::fromRgba(0xFFEAB308);
inline const QColor progress = QColor::fromRgba(0xFF60A5FA);
inline const QColor calendar = QColor::fromRgba(0xFF8B5CF6);
inline const QColor trainer = QColor::fromRgba(0xFF22C55E);
// The same red as danger below but a constant of its own, so changing one leaves the other as it
// was.
inline const QColor certificate = QColor::fromRgba(0xFFEF4444);
inline const QColor body = QColor::fromRgba(0xFFF59E0B);
inline const QColor food = QColor::fromRgba(0xFFEC4899);
inline const QColor consent = QColor::fromRgba(0xFF3B82F6);
inline const QColor feedback = QColor::fromRgba(0xFFA78BFA);
inline const QColor danger = QColor::fromRgba(0xFFEF4444);
inline const QColor neutral = QColor::fromRgba(0xFF9E9E9E);
} // namespace ClientSettingsPalette
