/*
 * Turns colours, text and a size into ready-styled widgets and icons. The two button builders and
 * the box bake their colours into a style sheet when they are created, so a later change of colour
 * needs a new style sheet. The glyph painter works on a fixed 24-unit grid and scales it to the
 * size asked for. No state is kept between calls.
 */
#include "features/payments/renewals/renewal_widgets.h"

#include "core/theme/renewal_palette.h"
#include "core/theme/theme.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

namespace renewalui {

QPushButton* filledButton(const QString& text, const QColor& fill, const QColor& content,
                          QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(AppTheme::font(15, 700));
    b->setMinimumHeight(46);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // HexArgb writes the alpha channel into the style sheet, so translucent fills keep their
    // opacity. The disabled rule replaces both colours but inherits the radius and padding, which
    // keeps the button's shape unchanged when it is switched off.
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none;"
                                    " border-radius: 12px; padding: 10px 16px; }"
                                    "QPushButton:disabled { color: %3; background: %4; }")
                         .arg(content.name(QColor::HexArgb), fill.name(QColor::HexArgb),
                              AppColors::textHint.name(QColor::HexArgb),
                              AppColors::grey600.name(QColor::HexArgb)));
    return b;
}

QPushButton* outlineButton(const QString& text, const QColor& color, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(AppTheme::font(15, 600));
    b->setMinimumHeight(46);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // %1 colours both the text and the border, and %2 replaces both when disabled, so the two must
    // change together.
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent;"
                                    " border: 1px solid %1; border-radius: 12px; padding: 10px 16px; }"
                                    "QPushButton:disabled { color: %2; border-color: %2; }")
                         .arg(color.name(QColor::HexArgb), AppColors::textHint.name(QColor::HexArgb)));
    return b;
}

QWidget* box(QWidget* parent)
{
    auto* w = new QWidget(parent);
    // The style sheet selects by this object name, so the border and background stay off the child
    // widgets placed inside. Renaming the box afterwards would drop its look.
    w->setObjectName(QStringLiteral("renewalBox"));
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("#renewalBox { background: %1; border: 1px solid %2;"
                                    " border-radius: 12px; }")
                         .arg(RenewalPalette::box.name(QColor::HexArgb),
                              RenewalPalette::faintBorder.name(QColor::HexArgb)));
    return w;
}

// Replaces the alpha of the colour rather than multiplying it. An opacity of 0.2 gives a string
// starting with "#33", followed by the red, green and blue digits, which is the order Qt style
// sheets expect.
QString tint(const QColor& color, double opacity)
{
    QColor c = color;
    c.setAlphaF(opacity);
    return c.name(QColor::HexArgb);
}

// The pixmap is allocated in device pixels but painted in logical ones: size 22 at a ratio of 2
// gives 44 by 44 pixels, and the painter still sees 22. Without an application object the ratio
// falls back to 1.
QPixmap glyphPixmap(RenewalGlyph glyph, int size, const QColor& color)
{
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // At size 22 one grid unit is about 0.92 logical pixels, so the 1.8 pen shrinks with the
    // drawing to about 1.65.
    const qreal u = size / 24.0;
    p.scale(u, u);
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case RenewalGlyph::banknote:
        p.drawRoundedRect(QRectF(2, 6, 20, 12), 2, 2);
        p.drawEllipse(QPointF(12, 12), 2.6, 2.6);
        p.drawPoint(QPointF(6, 12));
        p.drawPoint(QPointF(18, 12));
        break;
    case RenewalGlyph::card:
        p.drawRoundedRect(QRectF(2, 5, 20, 14), 2, 2);
        p.drawLine(QPointF(2, 10), QPointF(22, 10));
        p.drawLine(QPointF(6, 15), QPointF(10, 15));
        break;
    case RenewalGlyph::qr:
        for (const QPointF& at : {QPointF(3, 3), QPointF(14, 3), QPointF(3, 14)})
            p.drawRect(QRectF(at, QSizeF(7, 7)));
        p.drawRect(QRectF(14, 14, 3, 3));
        p.drawRect(QRectF(18.5, 18.5, 2.5, 2.5));
        break;
    case RenewalGlyph::contactless:
        // The radii are 3, 6.2, 9.4 and 12.6 around the point (5, 12). Qt counts arc angles in
        // sixteenths of a degree, so each arc runs from -50 to +50 degrees and opens to the right.
        for (int i = 0; i < 4; ++i) {
            const qreal r = 3 + i * 3.2;
            p.drawArc(QRectF(5 - r, 12 - r, 2 * r, 2 * r), -50 * 16, 100 * 16);
        }
        break;
    case RenewalGlyph::bank: {
        QPainterPath roof;
        roof.moveTo(2, 9);
        roof.lineTo(12, 3);
        roof.lineTo(22, 9);
        roof.closeSubpath();
        p.drawPath(roof);
        for (qreal x : {5.5, 10.0, 14.0, 18.5})
            p.drawLine(QPointF(x, 11), QPointF(x, 18));
        p.drawLine(QPointF(2, 21), QPointF(22, 21));
        break;
    }
    case RenewalGlyph::terminal:
        p.drawRoundedRect(QRectF(5, 2, 14, 20), 2, 2);
        p.drawRect(QRectF(8, 5, 8, 5));
        for (qreal y : {14.0, 18.0})
            for (qreal x : {9.0, 12.0, 15.0})
                p.drawPoint(QPointF(x, y));
        break;
    }
    return pm;
}

} // namespace renewalui
