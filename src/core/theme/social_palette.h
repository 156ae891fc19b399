/*
 * Opaque colours for the social sheets, followed by a separate group for the leaderboard's ranks
 * and challenges. The constants are plain values with no logic, and a few repeat a value under a
 * second name.
 */
#pragma once

#include <QColor>

// The client's social sheets (member profile, friends, co-op) and the leaderboard.
namespace SocialPalette {
inline const QColor violet = QColor::fromRgba(0xFF7C3AED);
inline const QColor green = QColor::fromRgba(0xFF22C55E);
inline const QColor red = QColor::fromRgba(0xFFEF4444);
inline const QColor yellow = QColor::fromRgba(0xFFEAB308);
inline const QColor gemYellow = QColor::fromRgba(0xFFFACC15);
inline const QColor flame = QColor::fromRgba(0xFFFB923C);
inline const QColor orange = QColor::fromRgba(0xFFF97316);
// Same values as ProgressColors::orange and ProgressColors::violet, which mark Upper and Lower on
// the trainer's charts; change both places together to keep the two views matching.
inline const QColor upperBody = QColor::fromRgba(0xFFF97316);
inline const QColor lowerBody = QColor::fromRgba(0xFF8B5CF6);
inline const QColor weightBar = QColor::fromRgba(0xFF60A5FA);
inline const QColor grey = QColor::fromRgba(0xFF9E9E9E);
inline const QColor lightGrey = QColor::fromRgba(0xFFBDBDBD);
inline const QColor page = QColor::fromRgba(0xFF0A0A0A);
inline const QColor sheet = QColor::fromRgba(0xFF161616);
// Leaderboard
inline const QColor tierFallback = QColor::fromRgba(0xFFD97706);
// Each medal has a base tone and a lighter one for its icon. Bronze's icon tone equals
// tierFallback, so the two look alike on screen.
inline const QColor gold = QColor::fromRgba(0xFFEAB308);
inline const QColor goldIcon = QColor::fromRgba(0xFFFBBF24);
inline const QColor silver = QColor::fromRgba(0xFF9CA3AF);
inline const QColor silverIcon = QColor::fromRgba(0xFFD1D5DB);
inline const QColor bronze = QColor::fromRgba(0xFFB45309);
inline const QColor bronzeIcon = QColor::fromRgba(0xFFD97706);
inline const QColor lime = QColor::fromRgba(0xFFBEF264);
inline const QColor limeBorder = QColor::fromRgba(0xFF84CC16);
inline const QColor challengePurple = QColor::fromRgba(0xFFA855F7);
inline const QColor challengePink = QColor::fromRgba(0xFFEC4899);
} // namespace SocialPalette
