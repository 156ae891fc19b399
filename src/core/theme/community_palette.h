/*
 * Supplies fixed opaque colours as shared inline constants, plus a five-entry array to be picked
 * from by index. The array's operator[] does not check its bounds, so an index must first be
 * brought into 0 to 4: 7 modulo 5, for example, gives 2, the brown entry.
 */
#pragma once

#include <QColor>

#include <array>

// The community cards' colours beside the theme's own.
namespace CommunityColors {
inline const QColor card = QColor::fromRgba(0xFF161616);
inline const QColor trainerBlue = QColor::fromRgba(0xFF2196F3);
inline const QColor splitBlue = QColor::fromRgba(0xFF60A5FA);
inline const QColor dietGreen = QColor::fromRgba(0xFF34D399);
inline const QColor questPurple = QColor::fromRgba(0xFF9C27B0);
inline const QColor xpAmber = QColor::fromRgba(0xFFFFC107);
inline const QColor promoAmber = QColor::fromRgba(0xFFF59E0B);
inline const QColor red = QColor::fromRgba(0xFFEF4444);
inline const QColor lockedFill = QColor::fromRgba(0xFF424242);
// The greys darken as their number rises: each channel is 189 here, then 158, 117 and 97.
inline const QColor grey400 = QColor::fromRgba(0xFFBDBDBD);
inline const QColor grey500 = QColor::fromRgba(0xFF9E9E9E);
inline const QColor grey600 = QColor::fromRgba(0xFF757575);
inline const QColor grey700 = QColor::fromRgba(0xFF616161);
inline const QColor dialogPanel = QColor::fromRgba(0xFF1E1E1E);
// The avatars of suggested people without a picture, one per username.
inline const std::array<QColor, 5> peopleAccents{QColor::fromRgba(0xFF22C55E), QColor::fromRgba(0xFFA855F7),
                                                 QColor::fromRgba(0xFF92653B), QColor::fromRgba(0xFF3B82F6),
                                                 QColor::fromRgba(0xFFEAB308)};
} // namespace CommunityColors
