#pragma once

#include <QColor>

// The professional's payment card, fiscal form and the trainer's settings.
namespace ProPalette {
inline const QColor stripe = QColor::fromRgba(0xFF635BFF);
inline const QColor spotify = QColor::fromRgba(0xFF1DB954);
inline const QColor violet = QColor::fromRgba(0xFF8B5CF6);
inline const QColor savedGreen = QColor::fromRgba(0xFF388E3C);
inline const QColor saveRed = QColor::fromRgba(0xFFD32F2F);
inline const QColor errorPanel = QColor::fromRgba(0xFF3B1111);
inline const QColor notice = QColor::fromRgba(0xFFFB923C);
} // namespace ProPalette
