/*
 * Builds the style sheet for the booking buttons, filled when chosen and otherwise raised with a
 * faint border.
 */
#pragma once

#include "core/theme/theme.h"

#include <QColor>
#include <QLabel>
#include <QString>

// A chip or segment, filled with the primary colour when chosen.
inline QString bookingChipStyle(bool chosen)
{
    if (chosen)
        return QStringLiteral("QPushButton { background: %1; color: white; border: 1px solid %1; border-radius: 10px;"
                              " padding: 8px 12px; font-weight: 700; }")
            .arg(AppColors::primary.name());
    // HexArgb carries the alpha; plain name() would drop it and make the 8 percent white border
    // solid.
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 10px;"
                          " padding: 8px 12px; font-weight: 400; }")
        .arg(AppColors::raised.name(), AppColors::white(0.75).name(QColor::HexArgb),
             AppColors::white(0.08).name(QColor::HexArgb));
}
