#pragma once

#include <QColor>

// The owner settings' colours that carry meaning.
namespace SettingsPalette {
inline const QColor stripe = QColor::fromRgba(0xFF635BFF);     // the payment provider's violet
inline const QColor command = QColor::fromRgba(0xFF6EE7B7);    // the kiosk guide's commands
inline const QColor commandBox = QColor::fromRgba(0xFF0D1117); // their boxes
// The payments and fiscal sections' messages: success, a provider's non-success answer, failure.
inline const QColor messageSuccess = QColor::fromRgba(0xFF388E3C);
inline const QColor messageWarning = QColor::fromRgba(0xFFF57C00);
inline const QColor messageFailure = QColor::fromRgba(0xFFD32F2F);
// The e-mail card's badges and messages.
inline const QColor mailOk = QColor::fromRgba(0xFF4ADE80);
inline const QColor mailFailure = QColor::fromRgba(0xFFF87171);
inline const QColor mailOAuth = QColor::fromRgba(0xFF60A5FA);
inline const QColor microsoftButton = QColor::fromRgba(0xFF2F2F2F);
// The fiscal card's accent.
inline const QColor fiscalViolet = QColor::fromRgba(0xFF8B5CF6);
// The tax agency's counts: queued, failed.
inline const QColor adeQueued = QColor::fromRgba(0xFFB45309);
inline const QColor adeFailed = QColor::fromRgba(0xFFDC2626);
// The client import's preview: its amber level and warnings, its bottom bar.
inline const QColor importAmber = QColor::fromRgba(0xFFFBBF24);
inline const QColor importBar = QColor::fromRgba(0xFF111111);
inline const QColor disconnectSheet = QColor::fromRgba(0xFF1A1A1A);
} // namespace SettingsPalette
