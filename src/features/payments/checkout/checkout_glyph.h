#pragma once

#include <QColor>
#include <QWidget>

// The small line icons of the membership and checkout screens, drawn with the painter.
enum class CheckoutGlyphKind {
    check,      // a tick
    error,      // an exclamation mark
    clock,      // a clock face
    warning,    // a triangle with an exclamation mark
    receipt,    // a receipt slip
    card,       // a membership card
    badge,      // a premium badge (a star)
    chevron,    // ">"
    external,   // an arrow out of a square
    bolt,       // a lightning
    history,    // a clock with a back arrow
    person,     // a head and shoulders
    close,      // "x"
};

class CheckoutGlyph : public QWidget {
    Q_OBJECT
public:
    CheckoutGlyph(CheckoutGlyphKind kind, int size, const QColor& color, QWidget* parent = nullptr);

    CheckoutGlyphKind kind() const { return m_kind; }
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    // With a tint the glyph sits in a circle of its colour at low opacity.
    void setTinted(bool tinted);

    QSize sizeHint() const override { return {m_size, m_size}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Paints a glyph into a square.
    static void paint(QPainter& painter, const QRectF& square, CheckoutGlyphKind kind,
                      const QColor& color);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    CheckoutGlyphKind m_kind;
    int m_size;
    QColor m_color;
    bool m_tinted = false;
};
