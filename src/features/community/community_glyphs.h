#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

class QLabel;
class QPainter;

// The community cards' own line glyphs, drawn with the painter: "heart", "heart-filled",
// "bubble", "bookmark", "bookmark-filled", "share", "pin", "lock", "timer", "trophy", "tag",
// "check", "clock", "place", "more", "arrow-forward", "cutlery", "week".
bool hasCommunityGlyph(const QString& name);
void paintCommunityGlyph(QPainter& p, const QRectF& box, const QString& name, const QColor& colour);

// A transparent label of the cards in a font and colour.
QLabel* communityLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent);

// One glyph of that set (or of the icon set) as a widget of size x size.
class CommunityGlyph : public QWidget {
    Q_OBJECT
public:
    CommunityGlyph(QString name, qreal size, QColor colour, QWidget* parent = nullptr);
    QString name() const { return m_name; }
    void setGlyph(const QString& name, const QColor& colour);
    QColor colour() const { return m_colour; }
    // Scale and turn (radians) about the centre: the lock's spring.
    void setTransform(qreal scale, qreal turn);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_name;
    qreal m_size;
    QColor m_colour;
    qreal m_scale = 1;
    qreal m_turn = 0;
};
