/*
 * Draws the small icons of the community screens as vector shapes, with every measure a fraction
 * of the box, so that one drawing serves any size. paintCommunityGlyph draws the names in its own
 * set and hands all others to IconsaxIcon. CommunityGlyph wraps it in a widget that keeps name,
 * colour, scale and turn, and asks for a repaint when they change. A helper for coloured labels
 * sits beside them.
 */
#include "features/community/community_glyphs.h"

#include "kit/icons/iconsax_icon.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QtMath>

namespace {

// Must match the branches of paintCommunityGlyph: a name listed only here paints nothing, and one
// that only has a branch there goes to IconsaxIcon. The set is built once, on first use.
const QSet<QString>& glyphNames()
{
    static const QSet<QString> names{
        "heart", "heart-filled", "bubble", "bookmark", "bookmark-filled", "share", "pin", "lock",
        "timer", "trophy", "tag", "check", "clock", "place", "more", "arrow-forward", "cutlery", "week",
        "lock-open", "link-broken"};
    return names;
}

QPainterPath heartPath(const QRectF& r)
{
    QPainterPath path;
    const qreal w = r.width(), h = r.height();
    path.moveTo(r.left() + w * 0.5, r.top() + h * 0.88);
    path.cubicTo(r.left() - w * 0.05, r.top() + h * 0.5, r.left() + w * 0.15, r.top() - h * 0.05,
                 r.left() + w * 0.5, r.top() + h * 0.28);
    path.cubicTo(r.left() + w * 0.85, r.top() - h * 0.05, r.left() + w * 1.05, r.top() + h * 0.5,
                 r.left() + w * 0.5, r.top() + h * 0.88);
    return path;
}

QPainterPath bookmarkPath(const QRectF& r)
{
    QPainterPath path;
    path.moveTo(r.left() + r.width() * 0.22, r.top() + r.height() * 0.1);
    path.lineTo(r.left() + r.width() * 0.78, r.top() + r.height() * 0.1);
    path.lineTo(r.left() + r.width() * 0.78, r.top() + r.height() * 0.9);
    // The notch: the middle of the lower edge rises to 0.68 of the height while both corners reach
    // 0.9.
    path.lineTo(r.center().x(), r.top() + r.height() * 0.68);
    path.lineTo(r.left() + r.width() * 0.22, r.top() + r.height() * 0.9);
    // Closing adds the left edge, which no lineTo draws.
    path.closeSubpath();
    return path;
}

} // namespace

QLabel* communityLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    // A palette, not a style sheet: a card holds many labels and each sheet restyles its widget.
    QPalette palette = l->palette();
    // QLabel draws plain text in this palette role, so a caller can recolour the label later in
    // the same way.
    palette.setColor(QPalette::WindowText, colour);
    l->setPalette(palette);
    return l;
}

bool hasCommunityGlyph(const QString& name) { return glyphNames().contains(name); }

// The box is taken to be square: stroke and most offsets come from its width alone.
void paintCommunityGlyph(QPainter& p, const QRectF& box, const QString& name, const QColor& colour)
{
    if (!hasCommunityGlyph(name)) {
        IconsaxIcon::paint(p, box.topLeft(), name, box.width(), colour);
        return;
    }
    // Pairs with the restore at the end, so the branches can change pen and brush freely without
    // affecting what the caller paints next.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = box.width();
    // A twelfth of the size, but at least 1.2 so that small glyphs stay legible: 24 gives 2, while
    // 12 would give 1 and is raised to 1.2.
    QPen pen(colour, qMax(1.2, s / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The inset leaves room for the half of the stroke that falls outside the path. At 24 it is
    // 1.92 on each side, against a half stroke of 1.
    const QRectF r = box.adjusted(s * 0.08, s * 0.08, -s * 0.08, -s * 0.08);
    const QPointF c = r.center();
    if (name == QLatin1String("heart") || name == QLatin1String("heart-filled")) {
        if (name == QLatin1String("heart-filled"))
            p.setBrush(colour);
        p.drawPath(heartPath(r));
    } else if (name == QLatin1String("bookmark") || name == QLatin1String("bookmark-filled")) {
        if (name == QLatin1String("bookmark-filled"))
            p.setBrush(colour);
        p.drawPath(bookmarkPath(r));
    } else if (name == QLatin1String("bubble")) {
        QPainterPath path;
        // The body ends at 0.08 + 0.68 = 0.76 of the height, which is where the tail line starts.
        path.addRoundedRect(QRectF(r.left(), r.top() + r.height() * 0.08, r.width(), r.height() * 0.68),
                            s * 0.2, s * 0.2);
        p.drawPath(path);
        p.drawLine(QPointF(r.left() + r.width() * 0.3, r.top() + r.height() * 0.76),
                   QPointF(r.left() + r.width() * 0.2, r.bottom()));
    } else if (name == QLatin1String("share")) {
        const QPointF a(r.right() - s * 0.1, r.top() + s * 0.12), b(r.left() + s * 0.1, c.y()),
            d(r.right() - s * 0.1, r.bottom() - s * 0.12);
        // The lines come first, so that the filled dots cover their ends.
        p.drawLine(a, b);
        p.drawLine(b, d);
        p.setBrush(colour);
        for (const QPointF& q : {a, b, d})
            p.drawEllipse(q, s * 0.1, s * 0.1);
    } else if (name == QLatin1String("pin")) {
        p.setBrush(colour);
        p.drawEllipse(QPointF(c.x(), r.top() + r.height() * 0.3), s * 0.22, s * 0.22);
        // The needle starts inside the head: with the inset box 0.84 of the size high, it begins
        // 0.42 below the top while the head reaches about 0.47, so no gap shows.
        p.drawLine(QPointF(c.x(), r.top() + r.height() * 0.5), QPointF(c.x(), r.bottom()));
    } else if (name == QLatin1String("lock") || name == QLatin1String("lock-open")) {
        const bool open = name == QLatin1String("lock-open");
        p.drawRoundedRect(QRectF(r.left() + r.width() * 0.12, c.y() - s * 0.02, r.width() * 0.76,
                                 r.height() * 0.5),
                          s * 0.08, s * 0.08);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so
        // this is the upper half of the ellipse. Its ends lie at 0.02 + 0.25 = 0.27 below the top,
        // where the straight sides begin.
        p.drawArc(QRectF(c.x() - s * 0.22, r.top() + s * 0.02, s * 0.44, s * 0.5), 0, 180 * 16);
        // The open padlock's shackle stops short on its left side.
        if (!open)
            p.drawLine(QPointF(c.x() - s * 0.22, r.top() + s * 0.27), QPointF(c.x() - s * 0.22, c.y()));
        p.drawLine(QPointF(c.x() + s * 0.22, r.top() + s * 0.27), QPointF(c.x() + s * 0.22, c.y()));
    } else if (name == QLatin1String("link-broken")) {
        // Two chain links pulled apart, with the break marks between them.
        p.drawRoundedRect(QRectF(r.left(), c.y() - s * 0.16, s * 0.42, s * 0.32), s * 0.16, s * 0.16);
        p.drawRoundedRect(QRectF(r.right() - s * 0.42, c.y() - s * 0.16, s * 0.42, s * 0.32), s * 0.16, s * 0.16);
        p.drawLine(QPointF(c.x() - s * 0.04, r.top() + s * 0.08), QPointF(c.x() - s * 0.04, r.top() + s * 0.24));
        p.drawLine(QPointF(c.x() + s * 0.04, r.bottom() - s * 0.24), QPointF(c.x() + s * 0.04, r.bottom() - s * 0.08));
    } else if (name == QLatin1String("timer") || name == QLatin1String("clock")) {
        // The timer's dial starts lower to make room for the button line above it.
        const QRectF dial = name == QLatin1String("timer") ? r.adjusted(0, s * 0.12, 0, 0) : r;
        // The shorter side keeps the dial round. At size 24 the clock gets 20.16, and the timer
        // 17.28 because of the lowered top.
        const qreal side = qMin(dial.width(), dial.height());
        const QRectF circle(dial.center().x() - side / 2, dial.center().y() - side / 2, side, side);
        p.drawEllipse(circle);
        // The hands scale with the dial and not with the box, so they fit the smaller timer too.
        p.drawLine(circle.center(), circle.center() - QPointF(0, side * 0.3));
        p.drawLine(circle.center(), circle.center() + QPointF(side * 0.22, 0));
        if (name == QLatin1String("timer"))
            p.drawLine(QPointF(c.x() - s * 0.12, r.top()), QPointF(c.x() + s * 0.12, r.top()));
    } else if (name == QLatin1String("trophy")) {
        QPainterPath cup;
        cup.moveTo(r.left() + r.width() * 0.22, r.top());
        cup.lineTo(r.right() - r.width() * 0.22, r.top());
        cup.cubicTo(r.right() - r.width() * 0.22, c.y() + s * 0.1, r.left() + r.width() * 0.22,
                    c.y() + s * 0.1, r.left() + r.width() * 0.22, r.top());
        p.drawPath(cup);
        p.drawLine(QPointF(c.x(), c.y() + s * 0.08), QPointF(c.x(), r.bottom() - s * 0.08));
        p.drawLine(QPointF(c.x() - s * 0.2, r.bottom()), QPointF(c.x() + s * 0.2, r.bottom()));
    } else if (name == QLatin1String("tag")) {
        QPainterPath path;
        path.moveTo(r.left(), r.top() + s * 0.1);
        path.lineTo(r.left() + r.width() * 0.5, r.top() + s * 0.1);
        path.lineTo(r.right(), c.y() + s * 0.1);
        path.lineTo(c.x() + s * 0.05, r.bottom());
        path.lineTo(r.left(), r.top() + r.height() * 0.5);
        path.closeSubpath();
        p.drawPath(path);
        // The hole of the tag, near its upper left corner.
        p.drawEllipse(QPointF(r.left() + s * 0.22, r.top() + s * 0.3), s * 0.05, s * 0.05);
    } else if (name == QLatin1String("check")) {
        p.drawPolyline(QPolygonF{QPointF(r.left() + s * 0.05, c.y()), QPointF(c.x() - s * 0.1, r.bottom() - s * 0.15),
                                 QPointF(r.right(), r.top() + s * 0.15)});
    } else if (name == QLatin1String("place")) {
        QPainterPath path;
        path.moveTo(c.x(), r.bottom());
        // Two mirrored curves go from the bottom tip over the top and back to the tip, which
        // closes the outline without closeSubpath.
        path.cubicTo(r.left() - s * 0.05, c.y(), r.left() + s * 0.05, r.top(), c.x(), r.top());
        path.cubicTo(r.right() - s * 0.05, r.top(), r.right() + s * 0.05, c.y(), c.x(), r.bottom());
        p.drawPath(path);
        p.drawEllipse(QPointF(c.x(), r.top() + r.height() * 0.36), s * 0.1, s * 0.1);
    } else if (name == QLatin1String("more")) {
        p.setBrush(colour);
        // No outline here: at size 24 the dots have a radius of 1.92, and a stroke 2 wide would
        // add 1 to it.
        p.setPen(Qt::NoPen);
        for (int i = -1; i <= 1; ++i)
            p.drawEllipse(QPointF(c.x(), c.y() + i * s * 0.3), s * 0.08, s * 0.08);
    } else if (name == QLatin1String("arrow-forward")) {
        p.drawLine(QPointF(r.left(), c.y()), QPointF(r.right(), c.y()));
        p.drawPolyline(QPolygonF{QPointF(c.x() + s * 0.05, r.top() + s * 0.1), QPointF(r.right(), c.y()),
                                 QPointF(c.x() + s * 0.05, r.bottom() - s * 0.1)});
    } else if (name == QLatin1String("cutlery")) {
        p.drawLine(QPointF(r.left() + s * 0.3, r.top()), QPointF(r.left() + s * 0.3, r.bottom()));
        p.drawLine(QPointF(r.left() + s * 0.15, r.top()), QPointF(r.left() + s * 0.15, r.top() + s * 0.3));
        p.drawLine(QPointF(r.left() + s * 0.45, r.top()), QPointF(r.left() + s * 0.45, r.top() + s * 0.3));
        p.drawLine(QPointF(r.right() - s * 0.2, r.top()), QPointF(r.right() - s * 0.2, r.bottom()));
        // Starting at twelve o'clock and turning 180 degrees anticlockwise gives the left half of
        // the ellipse. Its centre lies on the knife's line, so both ends of the blade meet the
        // handle.
        p.drawArc(QRectF(r.right() - s * 0.35, r.top(), s * 0.3, s * 0.5), 90 * 16, 180 * 16);
    } else if (name == QLatin1String("week")) {
        p.drawRoundedRect(r, s * 0.1, s * 0.1);
        // Two dividers, at one and two thirds of the width, make three columns.
        for (int i = 1; i < 3; ++i)
            p.drawLine(QPointF(r.left() + r.width() * i / 3, r.top()),
                       QPointF(r.left() + r.width() * i / 3, r.bottom()));
    }
    p.restore();
}

CommunityGlyph::CommunityGlyph(QString name, qreal size, QColor colour, QWidget* parent)
    : QWidget(parent)
    , m_name(std::move(name))
    , m_size(size)
    , m_colour(std::move(colour))
{
    // The initialiser list has already set m_size, which sizeHint reads.
    setFixedSize(sizeHint());
    // The glyph is only decoration, so clicks go through to the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CommunityGlyph::setGlyph(const QString& name, const QColor& colour)
{
    // Setting the same glyph again costs no repaint.
    if (name == m_name && colour == m_colour)
        return;
    m_name = name;
    m_colour = colour;
    update();
}

// The turn is in radians; paintEvent converts it. Only the painting changes and not the widget's
// size, so what a scale above 1 pushes past the edges is clipped.
void CommunityGlyph::setTransform(qreal scale, qreal turn)
{
    m_scale = scale;
    m_turn = turn;
    update();
}

// Rounded up so that a fractional size fits: 17.5 gives 18 pixels, and the glyph is centred in
// them.
QSize CommunityGlyph::sizeHint() const { return {qCeil(m_size), qCeil(m_size)}; }

void CommunityGlyph::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPointF centre(width() / 2.0, height() / 2.0);
    // With the origin moved to the centre and the box laid evenly around it, the glyph turns and
    // grows about its own middle. The translation has to come first, or it would be turned and
    // scaled as well.
    p.translate(centre);
    p.rotate(qRadiansToDegrees(m_turn));
    p.scale(m_scale, m_scale);
    paintCommunityGlyph(p, QRectF(-m_size / 2, -m_size / 2, m_size, m_size), m_name, m_colour);
}
