#pragma once

#include <QColor>

// The registration's own tones: the signature's ink and pad, the signing page, the
// credentials' send buttons.
namespace RegistrationColors {
inline const QColor signatureInk = QColor::fromRgba(0xFF1A1A1A);
inline const QColor pad = QColor::fromRgba(0xFFFFFFFF);
inline const QColor padShadow = QColor::fromRgba(0x22000000);
inline const QColor signingPage = QColor::fromRgba(0xFF0A0A0A);
inline const QColor whatsapp = QColor::fromRgba(0xFF25D366);
inline const QColor sms = QColor::fromRgba(0xFF60A5FA);
inline const QColor passwordBox = QColor::fromRgba(0xFF0A0A0A);
} // namespace RegistrationColors
