/*
 * Opaque accents for renewal states and plan lengths, with two translucent whites for boxes and
 * their borders. Values are 0xAARRGGBB, so the first byte is the alpha.
 */
#pragma once

#include <QColor>

// The colours of the desk renewal wizard, the renewals-due list and the member sheet.
namespace RenewalPalette {
inline const QColor sheet = QColor::fromRgba(0xFF1A1A1A);       // confirmation, picker, due list
inline const QColor confirmGreen = QColor::fromRgba(0xFF22C55E);
inline const QColor refuseRed = QColor::fromRgba(0xFFEF4444);
inline const QColor errorAccent = QColor::fromRgba(0xFFF87171);
inline const QColor successAccent = QColor::fromRgba(0xFF4ADE80);
// Several states share a value, as overdue does with refuseRed and today with trimester. Each
// keeps its own constant, so one can be retuned without moving the other.
inline const QColor overdue = QColor::fromRgba(0xFFEF4444);
inline const QColor today = QColor::fromRgba(0xFFFACC15);
inline const QColor dueSoon = QColor::fromRgba(0xFF22C55E);
inline const QColor annual = QColor::fromRgba(0xFF60A5FA);
inline const QColor semester = QColor::fromRgba(0xFF2DD4BF);
inline const QColor trimester = QColor::fromRgba(0xFFFACC15);
inline const QColor expiring = QColor::fromRgba(0xFFFB923C);
inline const QColor expired = QColor::fromRgba(0xFF6B7280);
inline const QColor whatsapp = QColor::fromRgba(0xFF25D366);
inline const QColor testAmber = QColor::fromRgba(0xFFF59E0B);
inline const QColor qrPaper = QColor::fromRgba(0xFFFFFFFF);
inline const QColor black = QColor::fromRgba(0xFF000000);
// White at about 12% (0x1F is 31 of 255); the box below is about 5% (13 of 255). Being
// translucent, both take their final tone from what lies beneath.
inline const QColor faintBorder = QColor::fromRgba(0x1FFFFFFF);
inline const QColor box = QColor::fromRgba(0x0DFFFFFF);
} // namespace RenewalPalette
