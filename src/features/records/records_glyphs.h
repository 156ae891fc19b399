#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

// The line icons of the certificate and waiver sheets, drawn with the painter (the app's glyph
// set has none of these).
enum class RecordGlyph {
    pdf,
    image,
    document,
    qrCode,
    hourglass,
    cancel,
    info,
    upload,
    pen,
    warning,
    chevron,
    fingerprint,
    verified,
    error,
    card,
    clock,
};

// Draws the glyph inside box (a square) in colour.
void paintRecordGlyph(QPainter& painter, const QRectF& box, RecordGlyph glyph, const QColor& colour);

// One glyph, size x size.
class RecordGlyphIcon : public QWidget {
    Q_OBJECT
public:
    RecordGlyphIcon(RecordGlyph glyph, qreal size, const QColor& colour, QWidget* parent = nullptr);
    RecordGlyph glyph() const { return m_glyph; }
    QColor colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RecordGlyph m_glyph;
    QColor m_colour;
};
