#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

// The desk's line icons, drawn with the painter (the app's glyph set has none of these).
enum class DeskGlyph {
    login,
    event,
    history,
    people,
    sports,
    qrCode,
    qrScanner,
    personAdd,
    badge,
    building,
    checkCircle,
    lockOpen,
    devices,
    globe,
    clock,
    feedback,
    signOut,
    chevron,
    arrowCheckIn,
    document,
    gear,
};

// Draws the glyph inside box (a square) in colour.
void paintDeskGlyph(QPainter& painter, const QRectF& box, DeskGlyph glyph, const QColor& colour);

// One glyph, size x size.
class DeskGlyphIcon : public QWidget {
    Q_OBJECT
public:
    DeskGlyphIcon(DeskGlyph glyph, qreal size, const QColor& colour, QWidget* parent = nullptr);
    DeskGlyph glyph() const { return m_glyph; }
    void setColour(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DeskGlyph m_glyph;
    QColor m_colour;
};
