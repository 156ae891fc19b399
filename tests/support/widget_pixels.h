#pragma once

#include <QString>

class QWidget;

namespace testutil {

// The light pixels (grey above 90) inside the named child of field, as field paints itself:
// 0 when the child is missing, hidden, under 16 px wide or outside the field. Shows whether a
// grey glyph on a dark field is drawn at all.
int lightPixelsOfChild(QWidget* field, const QString& childName);

// The contrast ratio (1 to 21, relative luminance) between the text of label and what lies
// behind it, as its window paints them: the label's most frequent colour is its background, the
// colour farthest from it its glyphs. 0 when the label is hidden, empty or outside its window.
double textContrastOnScreen(QWidget* label);

} // namespace testutil
