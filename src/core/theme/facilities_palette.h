#pragma once

#include <QColor>

// The owner's facilities page: its section accents.
namespace FacilitiesPalette {
inline const QColor types = QColor::fromRgba(0xFF2DD4BF);    // activity types, teal
inline const QColor hours = QColor::fromRgba(0xFFA78BFA);    // opening hours, violet
inline const QColor bookings = QColor::fromRgba(0xFF60A5FA); // upcoming bookings, blue
inline const QColor titleEnd = QColor::fromRgba(0xFFFB923C); // the narrow title's gradient end
inline const QColor card = QColor::fromRgba(0xFF161616);     // an unselected type card
inline const QColor sheet = QColor::fromRgba(0xFF1A1A1A);    // the sheets' panel
inline const QColor remove = QColor::fromRgba(0xFFF87171);   // delete
} // namespace FacilitiesPalette
