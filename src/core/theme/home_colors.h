#pragma once

#include <QColor>

// The client home's own tones beside the theme's: the workout strip's second stops, the
// countdown's middle band, the streak flame, the co-op avatar, the sign-out entry, past days,
// completed events and the access dialog's panel.
namespace HomeColors {
inline const QColor primaryDeep = QColor::fromRgba(0xFFE07A00);
inline const QColor successDeep = QColor::fromRgba(0xFF16A34A);
inline const QColor caution = QColor::fromRgba(0xFFEAB308);
inline const QColor flame = QColor::fromRgba(0xFFFF8C00);
inline const QColor flameLight = QColor::fromRgba(0xFFFFB347);
inline const QColor violet = QColor::fromRgba(0xFF7C3AED);
inline const QColor signOut = QColor::fromRgba(0xFFF87171);
inline const QColor pastDay = QColor::fromRgba(0xFF616161);
inline const QColor doneGreen = QColor::fromRgba(0xFF4ADE80);
inline const QColor dialogSurface = QColor::fromRgba(0xFF1A1A1A);
} // namespace HomeColors
