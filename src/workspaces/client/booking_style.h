#pragma once

#include "core/theme/theme.h"

#include <QColor>
#include <QLabel>
#include <QString>

// The booking wizard's texts and chips.
inline QLabel* bookingLabel(const QString& text, int px, int weight, const QColor& colour, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(AppTheme::font(px, weight));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name(QColor::HexArgb)));
    return l;
}

// A chip or segment, filled with the primary colour when chosen.
inline QString bookingChipStyle(bool chosen)
{
    if (chosen)
        return QStringLiteral("QPushButton { background: %1; color: white; border: 1px solid %1; border-radius: 10px;"
                              " padding: 8px 12px; font-weight: 700; }")
            .arg(AppColors::primary.name());
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 10px;"
                          " padding: 8px 12px; font-weight: 400; }")
        .arg(AppColors::raised.name(), AppColors::white(0.75).name(QColor::HexArgb),
             AppColors::white(0.08).name(QColor::HexArgb));
}
