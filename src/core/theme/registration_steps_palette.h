#pragma once

#include <QColor>

// The colours of the registration wizard's step forms.
namespace RegistrationStepsPalette {
inline const QColor sheet = QColor::fromRgba(0xFF161616);      // photo circle, source sheet
inline const QColor textBox = QColor::fromRgba(0xFF0A0A0A);    // the waiver text box
inline const QColor epsBlue = QColor::fromRgba(0xFF60A5FA);    // the card-data box
inline const QColor inviteViolet = QColor::fromRgba(0xFFA78BFA);
inline const QColor signed_ = QColor::fromRgba(0xFF22C55E);
inline const QColor paper = QColor::fromRgba(0xFFFFFFFF);      // the signature box
inline const QColor ink = QColor::fromRgba(0xFF1A1A1A);
inline const QColor guide = QColor::fromRgba(0xFF9E9E9E);
inline const QColor faint = QColor::fromRgba(0x55FFFFFF);      // white at 33%
inline const QColor muted = QColor::fromRgba(0x8CFFFFFF);      // white at 55%
inline const QColor segmentIdle = QColor::fromRgba(0x0DFFFFFF);
inline const QColor segmentBorder = QColor::fromRgba(0x1FFFFFFF);
} // namespace RegistrationStepsPalette
