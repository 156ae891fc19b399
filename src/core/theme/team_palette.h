#pragma once

#include <QColor>

// The owner's team zone: role badges, approval buttons, the detail sheet's figure cards and
// the share button of an invitation code.
namespace TeamPalette {
inline const QColor pending = QColor::fromRgba(0xFFFACC15);     // "Approvazioni in Attesa"
inline const QColor nutritionist = QColor::fromRgba(0xFF4ADE80); // badge, approve
inline const QColor reject = QColor::fromRgba(0xFFF87171);
inline const QColor due = QColor::fromRgba(0xFF4CAF50);          // what the gym owes
inline const QColor clients = QColor::fromRgba(0xFF42A5F5);
inline const QColor appointments = QColor::fromRgba(0xFFAB47BC);
inline const QColor whatsapp = QColor::fromRgba(0xFF25D366);
inline const QColor sheet = QColor::fromRgba(0xFF161616);
inline const QColor avatar = QColor::fromRgba(0xFF2A2A2A);
} // namespace TeamPalette
