#pragma once

#include <QColor>

// The nutritionist workspace's own tones beside the theme's: the role badge, the sidebar, the
// sign-out entry and the client status colours.
namespace NutritionistColors {
inline const QColor role = QColor::fromRgba(0xFF06B6D4);
inline const QColor sidebar = QColor::fromRgba(0xFF111111);
inline const QColor signOut = QColor::fromRgba(0xFFF87171);
inline const QColor active = QColor::fromRgba(0xFF22C55E);
inline const QColor atRisk = QColor::fromRgba(0xFFEF4444);
// The diet score bars: 70 and up, 40 up to 70 (below 40 atRisk).
inline const QColor scoreMiddle = QColor::fromRgba(0xFFF97316);
// A meal slot of the planner while a food is dragged over it.
inline const QColor slotHover = QColor::fromRgba(0xFF06B6D4);
// The diet PDF: accent (banners, titles), text, muted text, rules, table header fill.
inline const QColor pdfAccent = QColor::fromRgba(0xFFFF8C00);
inline const QColor pdfText = QColor::fromRgba(0xFF333333);
inline const QColor pdfMuted = QColor::fromRgba(0xFF757575);
inline const QColor pdfRule = QColor::fromRgba(0xFFE0E0E0);
inline const QColor pdfHeaderFill = QColor::fromRgba(0xFFF5F5F5);
} // namespace NutritionistColors
