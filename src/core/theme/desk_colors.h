#pragma once

#include <QColor>

// The front desk's own tones beside the theme's: appointment states, the check-in arrow,
// lapsed subscriptions, pending certificates and the sign-out entries.
namespace DeskColors {
inline const QColor checkIn = QColor::fromRgba(0xFF22C55E);
inline const QColor events = QColor::fromRgba(0xFFA78BFA);
inline const QColor history = QColor::fromRgba(0xFF60A5FA);
inline const QColor waitingTrainer = QColor::fromRgba(0xFFFF9800);
inline const QColor lapsed = QColor::fromRgba(0xFFFB923C);
inline const QColor pending = QColor::fromRgba(0xFFEAB308);
inline const QColor signOut = QColor::fromRgba(0xFFF87171);
inline const QColor badge = QColor::fromRgba(0xFFEF4444);
inline const QColor deepField = QColor::fromRgba(0xFF0A0A0A);
} // namespace DeskColors
