/*
 * Opaque accents held as shared inline constants. Nothing here follows the active theme: primary
 * too is a fixed orange, which a change of theme leaves as it is.
 */
#pragma once

#include <QColor>

// The accents of the notification kinds.
namespace NotificationPalette {
inline const QColor green = QColor::fromRgba(0xFF4ADE80);
inline const QColor orange = QColor::fromRgba(0xFFFB923C);
inline const QColor red = QColor::fromRgba(0xFFF87171);
inline const QColor blue = QColor::fromRgba(0xFF60A5FA);
inline const QColor pink = QColor::fromRgba(0xFFF472B6);
inline const QColor violet = QColor::fromRgba(0xFFA78BFA);
inline const QColor grey = QColor::fromRgba(0xFF9E9E9E);
inline const QColor primary = QColor::fromRgba(0xFFFF5900);
} // namespace NotificationPalette
