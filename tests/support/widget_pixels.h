#pragma once

#include <QString>

class QWidget;

namespace testutil {

// The light pixels (grey above 90) inside the named child of field, as field paints itself:
// 0 when the child is missing, hidden, under 16 px wide or outside the field. Shows whether a
// grey glyph on a dark field is drawn at all.
int lightPixelsOfChild(QWidget* field, const QString& childName);

} // namespace testutil
