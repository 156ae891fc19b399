#pragma once

#include <QColor>

// The client's appointments, calendar and week pages: status badges and event kinds.
namespace AppointmentsPalette {
inline const QColor pending = QColor::fromRgba(0xFFEAB308);
inline const QColor completedBlue = QColor::fromRgba(0xFF60A5FA);
inline const QColor windowGreen = QColor::fromRgba(0xFF4ADE80);
inline const QColor course = QColor::fromRgba(0xFFC084FC);
inline const QColor activity = QColor::fromRgba(0xFFFB923C);
inline const QColor refundBox = QColor::fromRgba(0xFFF59E0B);
inline const QColor sheetBackground = QColor::fromRgba(0xFF161616);
} // namespace AppointmentsPalette
