#pragma once

#include <QColor>

// The promotional banners' category colours and the offer editors' accents.
namespace BannerPalette {
inline const QColor promo = QColor::fromRgba(0xFFF59E0B);     // amber
inline const QColor event = QColor::fromRgba(0xFF3B82F6);     // blue
inline const QColor challenge = QColor::fromRgba(0xFFA855F7); // purple
inline const QColor violet = QColor::fromRgba(0xFFA78BFA);    // target pickers, switches
inline const QColor pause = QColor::fromRgba(0xFFFACC15);     // "Pausa"
inline const QColor resume = QColor::fromRgba(0xFF4ADE80);    // "Attiva"
inline const QColor remove = QColor::fromRgba(0xFFF87171);    // "Elimina"
inline const QColor sheet = QColor::fromRgba(0xFF0A0A0A);     // the composer's sheet
} // namespace BannerPalette
