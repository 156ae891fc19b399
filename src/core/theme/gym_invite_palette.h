#pragma once

#include <QColor>

// The gym invitation sheets (client and desk).
namespace GymInvitePalette {
inline const QColor sheet = QColor::fromRgba(0xFF161616);
inline const QColor well = QColor::fromRgba(0xFF111111); // tiles, waiting card, logo circle
inline const QColor handle = QColor::fromRgba(0x55FFFFFF);
inline const QColor unavailable = QColor::fromRgba(0xFF9E9E9E);
} // namespace GymInvitePalette
