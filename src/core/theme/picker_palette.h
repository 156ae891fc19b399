#pragma once

#include <QColor>

// The dark palette of the time pickers (primary, surface and background come from AppColors).
namespace PickerPalette {
inline const QColor secondary = QColor::fromRgba(0xFF03DAC6);
inline const QColor error = QColor::fromRgba(0xFFCF6679);
} // namespace PickerPalette
