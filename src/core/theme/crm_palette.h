#pragma once

#include <QColor>

// The owner's CRM: stage and bucket colours, its borders and the detail sheet's tones.
namespace CrmPalette {
inline const QColor stageNew = QColor::fromRgba(0xFF4ADE80);
inline const QColor stageActive = QColor::fromRgba(0xFF60A5FA);
inline const QColor stageAtRisk = QColor::fromRgba(0xFFFACC15);
inline const QColor stageChurning = QColor::fromRgba(0xFFF87171);
inline const QColor bucketSemester = QColor::fromRgba(0xFF2DD4BF);
inline const QColor bucketExpired = QColor::fromRgba(0xFF6B7280);
inline const QColor accent = QColor::fromRgba(0xFFFB923C);     // no group selected, banners
inline const QColor border = QColor::fromRgba(0x0FFFFFFF);     // white at 6 %
inline const QColor card = QColor::fromRgba(0xFF161616);
inline const QColor legend = QColor::fromRgba(0xFFBDBDBD);
inline const QColor whatsapp = QColor::fromRgba(0xFF25D366);
inline const QColor sheetInitials = QColor::fromRgba(0xFFEAB308);
inline const QColor churnPill = QColor::fromRgba(0xFFEF4444);
inline const QColor handle = QColor::fromRgba(0xFF616161);
// The certificate and membership-card tabs.
inline const QColor docsAmber = QColor::fromRgba(0xFFEAB308);   // pending, expiring
inline const QColor docsMissing = QColor::fromRgba(0xFF94A3B8);
inline const QColor docsError = QColor::fromRgba(0xFFF87171);
} // namespace CrmPalette
