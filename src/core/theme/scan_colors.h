#pragma once

#include <QColor>

// The camera scanner's sheet and the scan result's confidence badge.
namespace ScanColors {
inline const QColor sheet = QColor::fromRgba(0xFF1A1A1A);
inline const QColor confidenceHigh = QColor::fromRgba(0xFF4ADE80);
inline const QColor confidenceMedium = QColor::fromRgba(0xFFFBBF24);
inline const QColor confidenceLow = QColor::fromRgba(0xFFF87171);
} // namespace ScanColors
