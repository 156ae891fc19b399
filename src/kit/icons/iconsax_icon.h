#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

class QPainter;

// A named icon of the app's glyph set, size x size in a colour. A name outside the table takes
// no space (0 x 0). The glyphs are drawn from bundled SVGs, tinted at paint time. Besides the
// icon font's names the set holds the standard icons some pages name in words ("close",
// "people", "arrow-back"...), which have no code point.
class IconsaxIcon : public QWidget {
    Q_OBJECT
public:
    explicit IconsaxIcon(QWidget* parent = nullptr);
    IconsaxIcon(const QString& name, qreal size, const QColor& color, QWidget* parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString& name);
    qreal iconSize() const { return m_size; }
    void setIconSize(qreal size);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    bool isKnown() const { return hasGlyphs(m_name); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The glyph table: the icon font's code points of a name (empty when unknown).
    static QList<uint> codePoints(const QString& name);
    static bool hasGlyphs(const QString& name);
    static QStringList names();
    // The standard icons named in words (no code point in the icon font).
    static QStringList standardNames();
    // A non-empty name the set does not hold, drawn or sized, draws nothing: each one is handed
    // to the handler (by default logged once per name; the tests fail on it). Returns the
    // handler it replaces; nullptr restores the default.
    using UnknownNameHandler = void (*)(const QString& name);
    static UnknownNameHandler setUnknownNameHandler(UnknownNameHandler handler);
    // For painters with glyphs of their own: a name neither they nor the set can draw.
    static void reportUnknown(const QString& name);
    // The tinted icon at a size (logical pixels) for a device pixel ratio; null when unknown.
    static QPixmap pixmap(const QString& name, qreal size, const QColor& color, qreal dpr = 1.0);
    // For a button beside its text: the icon with gap transparent pixels after it, so the
    // button's icon size is (size + gap) x size.
    static QIcon buttonIcon(const QString& name, qreal size, const QColor& color, qreal gap,
                            qreal dpr = 1.0);
    // Paints the icon's glyphs in a size x size square with its top-left at topLeft.
    static void paint(QPainter& painter, const QPointF& topLeft, const QString& name, qreal size,
                      const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshGeometry();

    QString m_name;
    qreal m_size = 24.0;
    QColor m_color = Qt::white;
};
