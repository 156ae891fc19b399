#pragma once

#include <QColor>

// The owner dashboard's colours that carry meaning.
namespace OwnerPalette {
inline const QColor rise = QColor::fromRgba(0xFF4ADE80);       // green: rises, the line's start
inline const QColor latest = QColor::fromRgba(0xFFFB923C);     // orange: the most recent month
inline const QColor chartFall = QColor::fromRgba(0xFFEF4444);  // red: a fall on the chart
inline const QColor dotRing = QColor::fromRgba(0xFF1A1A1A);    // the last dot's outline, sheets
inline const QColor tooltip = QColor::fromRgba(0xFF1A1A2E);
inline const QColor online = QColor::fromRgba(0xFF42A5F5);     // blue: online channel, averages
inline const QColor cash = QColor::fromRgba(0xFFFFB74D);       // amber: cash channel, peaks
} // namespace OwnerPalette
