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
// The shell's live pop-ups and the credential dialog.
inline const QColor green = checkIn;
inline const QColor red = badge;
inline const QColor blue = history;
inline const QColor popupCard = QColor::fromRgba(0xFF1A1A1A);
inline const QColor popupAvatar = QColor::fromRgba(0xFFF15A24);
inline const QColor reasonGrey = QColor::fromRgba(0xFFBDBDBD);
inline const QColor whatsapp = QColor::fromRgba(0xFF25D366);
inline const QColor sheet = QColor::fromRgba(0xFF161616);
inline const QColor sidebar = QColor::fromRgba(0xFF1E1E1E);
} // namespace DeskColors
