#pragma once

#include <QFont>
#include <QStaticText>
#include <QString>

class QPainter;
class QRectF;

// Texts cut to a width and laid out once per text, font and width on the painting thread:
// delegates and chart painters draw the same few texts on every paint, and shaping each again
// (its width, then its drawing) was most of a row's cost. A cut text ends in an ellipsis.
namespace laidtext {

struct Laid {
    QStaticText text;
    qreal width = 0;  // the shown (possibly cut) text's advance
    qreal height = 0; // the font's line height
    qreal ascent = 0;
};

// width < 0: never cut. The cache is dropped whole past 4,096 texts; the reference holds until
// the next call on the thread.
const Laid& laid(const QString& text, const QFont& font, qreal width = -1);

// As QPainter::drawText(r, align, text) draws one line, cut to r's width: left or centred
// across, centred down; the painter's pen.
void draw(QPainter& p, const QRectF& r, const QString& text, const QFont& font,
          Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);

// The text's baseline starting at x, y, uncut.
void drawAt(QPainter& p, qreal x, qreal baseline, const QString& text, const QFont& font);

} // namespace laidtext
