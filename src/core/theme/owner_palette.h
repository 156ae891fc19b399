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
inline const QColor violet = QColor::fromRgba(0xFFA78BFA);     // appointments, nutrition; Prodotti
inline const QColor fall = QColor::fromRgba(0xFFEF5350);       // falls in the list, amounts taken away
inline const QColor automation = QColor::fromRgba(0xFF60A5FA); // the zone Automazione
inline const QColor pending = QColor::fromRgba(0xFFFACC15);    // the approvals banner
inline const QColor approve = QColor::fromRgba(0xFF4ADE80);
inline const QColor reject = QColor::fromRgba(0xFFF87171);     // reject, "Esci"
inline const QColor badge = QColor::fromRgba(0xFFEF4444);
inline const QColor page = QColor::fromRgba(0xFF0A0A0A);
inline const QColor sidebar = QColor::fromRgba(0xFF1E1E1E);
inline const QColor sheetPanel = QColor::fromRgba(0xFF1A1A1A);
inline const QColor dialog = QColor::fromRgba(0xFF161616);
} // namespace OwnerPalette
