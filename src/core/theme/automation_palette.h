#pragma once

#include <QColor>

// The owner's automated-message builder: the accents of its triggers and models.
namespace AutomationPalette {
inline const QColor inactive = QColor::fromRgba(0xFFF97316);  // days inactive, orange
inline const QColor missed = QColor::fromRgba(0xFFF87171);    // missed workout, red
inline const QColor noShow = QColor::fromRgba(0xFFFACC15);    // no-show, yellow
inline const QColor canceled = QColor::fromRgba(0xFFA78BFA);  // canceled subscription, violet
inline const QColor failed = QColor::fromRgba(0xFFEF4444);    // failed payment
inline const QColor reminder = QColor::fromRgba(0xFF38BDF8);  // upcoming appointment, sky
inline const QColor expiring = QColor::fromRgba(0xFFFB923C);  // expiring subscription
inline const QColor offer = QColor::fromRgba(0xFFA78BFA);     // the linked offer
inline const QColor delivery = QColor::fromRgba(0xFF4ADE80);  // a chosen delivery method, on
inline const QColor surface = QColor::fromRgba(0xFF161616);   // the save bar
inline const QColor menu = QColor::fromRgba(0xFF1E1E1E);      // the offer menu
inline const QColor switchOff = QColor::fromRgba(0xFF3A3A3A); // a switch turned off
} // namespace AutomationPalette
