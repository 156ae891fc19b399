#pragma once

#include <QColor>

// The owner profile's action tints and its warning.
namespace OwnerProfilePalette {
inline const QColor blue = QColor::fromRgba(0xFF60A5FA);
inline const QColor violet = QColor::fromRgba(0xFF8B5CF6);
inline const QColor green = QColor::fromRgba(0xFF4ADE80);
inline const QColor warning = QColor::fromRgba(0xFFB45309);
inline const QColor card = QColor::fromRgba(0xFF161616);
} // namespace OwnerProfilePalette
