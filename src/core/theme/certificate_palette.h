/*
 * Fixed colours held as inline constants, so that the sources including the header share one
 * object for each. Values are written 0xAARRGGBB, and fromRgba keeps the alpha byte, on which the
 * two translucent whites here depend.
 */
#pragma once

#include <QColor>

// The certificate review sheet, its expiry pills and the signed-waiver viewer and PDF.
namespace CertificatePalette {
inline const QColor valid = QColor::fromRgba(0xFF22C55E);
inline const QColor expiring = QColor::fromRgba(0xFFFACC15);
inline const QColor expired = QColor::fromRgba(0xFFEF4444);
// Alpha 0x55 is 85 of 255, white at one third opacity, so the tone seen depends on what lies
// beneath.
inline const QColor other = QColor::fromRgba(0x55FFFFFF);
inline const QColor pending = QColor::fromRgba(0xFFEAB308);
inline const QColor rejected = QColor::fromRgba(0xFFEF4444);
inline const QColor pdfIcon = QColor::fromRgba(0xFFEF5350);
inline const QColor fileBox = QColor::fromRgba(0xFF0F0F0F);
inline const QColor waiverSigned = QColor::fromRgba(0xFFEAB308);
inline const QColor waiverMissing = QColor::fromRgba(0xFFE6A23C);
// Alpha 0x8C is 140 of 255, white at about 55 %.
inline const QColor integrityNeutral = QColor::fromRgba(0x8CFFFFFF);
inline const QColor paper = QColor::fromRgba(0xFFFFFFFF);
// The PDF's inks.
inline const QColor pdfText = QColor::fromRgba(0xFF000000);
inline const QColor pdfBorder = QColor::fromRgba(0xFFBDBDBD);
inline const QColor pdfDarkGrey = QColor::fromRgba(0xFF616161);
inline const QColor pdfGrey = QColor::fromRgba(0xFF757575);
inline const QColor pdfWarnFill = QColor::fromRgba(0xFFFFF8E1);
inline const QColor pdfWarnBorder = QColor::fromRgba(0xFFFFCA28);
inline const QColor pdfWarnText = QColor::fromRgba(0xFFFF6F00);
inline const QColor pdfBroken = QColor::fromRgba(0xFFD32F2F);
inline const QColor pdfVerified = QColor::fromRgba(0xFF2E7D32);
} // namespace CertificatePalette
