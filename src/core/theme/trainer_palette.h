#pragma once

#include <QColor>

// The trainer workspace's own tones beside the theme's: the sidebar, the sign-out entry, the
// event kinds, the private badge and the dialogs' dark buttons.
namespace TrainerColors {
inline const QColor sidebar = QColor::fromRgba(0xFF1E1E1E);
inline const QColor signOut = QColor::fromRgba(0xFFF87171);
inline const QColor consultation = QColor::fromRgba(0xFF3B82F6);
inline const QColor course = QColor::fromRgba(0xFF8B5CF6);
inline const QColor workout = QColor::fromRgba(0xFF22C55E);
inline const QColor otherKind = QColor::fromRgba(0xFF9E9E9E);
inline const QColor privateBadge = QColor::fromRgba(0xFFEAB308);
inline const QColor darkButton = QColor::fromRgba(0xFF111111);
inline const QColor neighbourDay = QColor::fromRgba(0xFF5A5A5A);
} // namespace TrainerColors
