#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

// The plain labels of the agenda, booking, availability and settings pages.
inline QString nutriCss(const QColor& c)
{
    return c.name(QColor::HexArgb);
}
QLabel* nutriLabel(const QString& text, int size, int weight, const QColor& color, QWidget* parent);
