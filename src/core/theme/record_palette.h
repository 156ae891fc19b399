#pragma once

#include <QColor>

// The colours of the client record: engagement badges, status pills, the waiver's verdicts.
namespace RecordPalette {
inline const QColor green = QColor::fromRgba(0xFF22C55E);
inline const QColor red = QColor::fromRgba(0xFFEF4444);
inline const QColor amber = QColor::fromRgba(0xFFE6A23C);
inline const QColor grey = QColor::fromRgba(0x55FFFFFF);
inline const QColor card = QColor::fromRgba(0x0DFFFFFF);
inline const QColor cardBorder = QColor::fromRgba(0x14FFFFFF);
inline const QColor placeholder = QColor::fromRgba(0x08FFFFFF);
inline const QColor paper = QColor::fromRgba(0xFFFFFFFF);
// The membership-card import report.
inline const QColor importGreen = QColor::fromRgba(0xFF4ADE80);
inline const QColor importBlue = QColor::fromRgba(0xFF60A5FA);
inline const QColor importYellow = QColor::fromRgba(0xFFEAB308);
inline const QColor importRed = QColor::fromRgba(0xFFF87171);
} // namespace RecordPalette
