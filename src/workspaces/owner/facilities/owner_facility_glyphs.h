#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The line glyphs of the facilities page the icon set lacks: "clock", "pencil", "bin",
// "layers", "add-circle", drawn in a colour. An unknown name is an empty pixmap.
QPixmap facilityGlyph(const QString& name, int size, const QColor& colour, qreal dpr = 1.0);
QIcon facilityGlyphIcon(const QString& name, int size, const QColor& colour);
