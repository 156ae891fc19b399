#pragma once

#include <QColor>
#include <QString>

// A colour as the agenda, booking, availability and settings pages write it in their sheets.
inline QString nutriCss(const QColor& c)
{
    return c.name(QColor::HexArgb);
}
