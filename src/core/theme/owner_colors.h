#pragma once

#include <QColor>

// The owner dashboard's zone and status colours.
namespace OwnerColors {
inline const QColor violet = QColor::fromRgba(0xFFA78BFA);   // products
inline const QColor blue = QColor::fromRgba(0xFF60A5FA);     // automation
inline const QColor green = QColor::fromRgba(0xFF4ADE80);    // active, on
inline const QColor grey = QColor::fromRgba(0xFF9E9E9E);     // inactive, off
inline const QColor red = QColor::fromRgba(0xFFF87171);      // delete
inline const QColor failed = QColor::fromRgba(0xFFEF4444);   // a failed message
inline const QColor emerald = QColor::fromRgba(0xFF34D399);  // check-in
inline const QColor orange = QColor::fromRgba(0xFFF97316);   // workout
inline const QColor slate = QColor::fromRgba(0xFF9CA3AF);    // events
inline const QColor done = QColor::fromRgba(0xFF22C55E);     // a step done
inline const QColor track = QColor::fromRgba(0xFF161616);    // progress track
inline const QColor coachCard = QColor::fromRgba(0xFF161616);
} // namespace OwnerColors
