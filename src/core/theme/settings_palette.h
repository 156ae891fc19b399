#pragma once

#include <QColor>

// The owner settings' colours that carry meaning.
namespace SettingsPalette {
inline const QColor stripe = QColor::fromRgba(0xFF635BFF);     // the payment provider's violet
inline const QColor command = QColor::fromRgba(0xFF6EE7B7);    // the kiosk guide's commands
inline const QColor commandBox = QColor::fromRgba(0xFF0D1117); // their boxes
} // namespace SettingsPalette
