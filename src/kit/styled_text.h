#pragma once

#include "core/theme/theme.h"

#include <QFlags>

class QLabel;
class QWidget;

// Labels in the theme's type: the one place that says how a text's size, weight and colour are
// set on a label.
namespace StyledText {

enum class Option {
    none = 0,
    wrap = 1,     // long texts wrap
    plain = 2,    // the text as written, never markup (names, notes from the backend)
    centred = 4,  // centred both ways
    hCentred = 8, // centred across
    shrinks = 16, // a narrow column cuts the line instead of widening its card
    passive = 32, // clicks go to what lies under it
    // The colour in the label's palette instead of a style sheet of its own (no sheet to parse
    // and match per label: the long lists); a sheet of an ancestor that sets a colour wins.
    paletteColour = 64,
    // Size and weight in the label's own style sheet beside the colour (their metrics follow
    // the sheet's font resolution, not setFont's: the pages laid out with them keep them).
    fontInSheet = 128,
    italic = 256,
    monospace = 512, // codes and keys, every character as wide
};
Q_DECLARE_FLAGS(Options, Option)

// The theme's font at a pixel size and weight (100..900), in colour, over a clear background.
QLabel* label(const QString& text, qreal pixelSize, int weight, const QColor& colour,
              QWidget* parent = nullptr, Options options = Option::none);
// One of the theme's text styles, in its colour.
QLabel* label(const QString& text, TextStyle style, QWidget* parent = nullptr,
              Options options = Option::none);
// The application's font at a point size and weight, in colour (the sheets sized in points).
QLabel* pointLabel(const QString& text, int points, int weight, const QColor& colour,
                   QWidget* parent = nullptr, Options options = Option::none);
// label with its object name (what tests and style rules find it by).
QLabel* named(QLabel* label, const QString& objectName);
// A text's colour over a clear background, on a label made here or changed later.
void setColour(QWidget* label, const QColor& colour);
// The colour of a widget's texts alone in its own style sheet (a sheet's colour reaches the
// widget's children too; no background set).
void setTextColour(QWidget* widget, const QColor& colour);
// A text's colour through the widget's palette (paletteColour).
void setPaletteColour(QWidget* label, const QColor& colour);

} // namespace StyledText

Q_DECLARE_OPERATORS_FOR_FLAGS(StyledText::Options)
