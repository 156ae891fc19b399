#pragma once

#include <QColor>

// The card of a screen's numbered coach marks.
namespace SpotlightColors {
inline const QColor inScreenCard = QColor::fromRgba(0xFF1A1A1A);
} // namespace SpotlightColors
