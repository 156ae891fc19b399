#pragma once

#include <QColor>

// The colours of the purchase flow's confetti burst.
namespace PurchasePalette {
inline const QColor orange = QColor::fromRgba(0xFFFF5900);
inline const QColor gold = QColor::fromRgba(0xFFFFC107);
inline const QColor green = QColor::fromRgba(0xFF22C55E);
inline const QColor blue = QColor::fromRgba(0xFF60A5FA);
inline const QColor pink = QColor::fromRgba(0xFFEC4899);
inline const QColor white = QColor::fromRgba(0xFFFFFFFF);
// The barrier behind the processing overlay and the success dialog: black at 87 %.
inline const QColor barrier = QColor::fromRgba(0xDE000000);
} // namespace PurchasePalette
