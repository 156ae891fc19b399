/*
 * Holds two groups of opaque colours as shared inline constants: those for the screen, and the pdf
 * ones with paper, meant for a white page. Some values occur in both groups under separate names,
 * so a screen tone can change without altering the printed receipt.
 */
#pragma once

#include <QColor>

// The payments ledger, its receipt sheet, the receipt PDF and the refund dialog.
namespace LedgerPalette {
inline const QColor green = QColor::fromRgba(0xFF22C55E);
inline const QColor red = QColor::fromRgba(0xFFDC2626);
inline const QColor indigo = QColor::fromRgba(0xFF635BFF);
inline const QColor amber = QColor::fromRgba(0xFFB45309);
inline const QColor blue = QColor::fromRgba(0xFF2563EB);
// Equal to pdfFooter below, yet independent of it.
inline const QColor grey = QColor::fromRgba(0xFF9E9E9E);
inline const QColor yellow = QColor::fromRgba(0xFFFACC15);
inline const QColor sky = QColor::fromRgba(0xFF38BDF8);
inline const QColor sheet = QColor::fromRgba(0xFF1A1A1A);
// Snackbars of the row actions.
inline const QColor snackGreen = QColor::fromRgba(0xFF388E3C);
inline const QColor snackOrange = QColor::fromRgba(0xFFF57C00);
inline const QColor snackRed = QColor::fromRgba(0xFFD32F2F);
inline const QColor snackError = QColor::fromRgba(0xFFEF4444);
// The refund dialog.
inline const QColor warnBackground = QColor::fromRgba(0xFFFFFBEB);
inline const QColor warnBorder = QColor::fromRgba(0xFFFDE68A);
inline const QColor chipBorder = QColor::fromRgba(0xFFE0E0E0);
inline const QColor chipLabel = QColor::fromRgba(0xFF616161);
// The PDF, on white paper.
inline const QColor pdfTitle = QColor::fromRgba(0xFF757575);
// Darker than pdfTitle above: 97 per channel against 117, so labels stand out more on white than
// the title tone does.
inline const QColor pdfLabel = QColor::fromRgba(0xFF616161);
inline const QColor pdfRule = QColor::fromRgba(0xFFBDBDBD);
inline const QColor pdfBox = QColor::fromRgba(0xFFF5F5F5);
inline const QColor pdfFooter = QColor::fromRgba(0xFF9E9E9E);
inline const QColor pdfInk = QColor::fromRgba(0xFF000000);
inline const QColor paper = QColor::fromRgba(0xFFFFFFFF);
} // namespace LedgerPalette
