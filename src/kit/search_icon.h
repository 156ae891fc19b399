#pragma once

#include <QColor>

class QLineEdit;

// The magnifier at the start of a search field, drawn from the icon set (a text glyph falls
// back to faces that draw it a few pixels high).
void addSearchIcon(QLineEdit* field, int size, const QColor& colour);
