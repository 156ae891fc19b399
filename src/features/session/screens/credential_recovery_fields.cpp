/*
 * Renders line glyphs to transparent pixmaps and uses them in a line edit that can show or hide
 * its password. The two eyes go straight to painter calls, the other glyphs through SVG text and
 * its renderer, and both routes treat size, pixel ratio and alpha alike. The password field keeps
 * no flag of its own: its echo mode is the state, and the eye's icon and tooltip are set again
 * from it after each toggle. A separate helper passes a coloured snack to the overlay host.
 */
#include "features/session/screens/credential_recovery_fields.h"

#include "core/theme/theme.h"
#include "kit/app_overlay.h"

#include <QAction>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <cmath>

namespace {

// 24 x 24 outline drawings, stroked in currentColor.
QByteArray glyphSvg(RecoveryGlyph glyph)
{
    // The cases supply shapes only; the root element below adds the view box and the pen. A value
    // without a case would give a blank drawing.
    QByteArray body;
    switch (glyph) {
    case RecoveryGlyph::eye:
        body = R"(<path d="M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12z"/>)"
               R"(<circle cx="12" cy="12" r="3"/>)";
        break;
    case RecoveryGlyph::eyeOff:
        body = R"(<path d="M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12z"/>)"
               R"(<circle cx="12" cy="12" r="3"/><path d="M3 3l18 18"/>)";
        break;
    case RecoveryGlyph::lock:
        body = R"(<rect x="4" y="11" width="16" height="10" rx="2"/>)"
               R"(<path d="M8 11V7a4 4 0 0 1 8 0v4"/>)";
        break;
    case RecoveryGlyph::lockReset:
        body = R"(<path d="M3 12a9 9 0 1 0 2.64-6.36L3 8"/><path d="M3 3v5h5"/>)"
               R"(<rect x="9" y="11" width="6" height="5" rx="1"/>)"
               R"(<path d="M10.5 11V9.5a1.5 1.5 0 0 1 3 0V11"/>)";
        break;
    case RecoveryGlyph::fingerprint:
        body = R"(<path d="M6.5 7.5A7 7 0 0 1 19 12v1"/><path d="M5 11.5V12a11 11 0 0 0 1.5 5.5"/>)"
               R"(<path d="M9 19.5A10 10 0 0 1 8 15v-3a4 4 0 0 1 8 0v1"/>)"
               R"(<path d="M12 12v2.5a9 9 0 0 0 1.8 5.5"/><path d="M16 16.5a13 13 0 0 1-.3 3"/>)"
               R"(<path d="M9 4a9 9 0 0 1 6 0"/>)";
        break;
    }
    return R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" )"
           R"(stroke="currentColor" stroke-width="1.8" stroke-linecap="round" )"
           R"(stroke-linejoin="round">)" +
           body + "</svg>";
}

// The eye of the password fields, drawn with the painter: the field is on the sign-in page,
// whose first frame should not wait for an SVG parse. Same geometry and pen as the SVG.
void paintEye(QPainter& p, bool crossed)
{
    // The SVG's s commands leave out the first control point, which mirrors the previous one:
    // (5.6, 5) mirrored about (12, 5) gives (18.4, 5) for the second curve. A change here needs
    // the same change in glyphSvg, or the two drawings drift apart.
    QPainterPath outline(QPointF(2, 12));
    outline.cubicTo(2, 12, 5.6, 5, 12, 5);
    outline.cubicTo(18.4, 5, 22, 12, 22, 12);
    outline.cubicTo(22, 12, 18.4, 19, 12, 19);
    outline.cubicTo(5.6, 19, 2, 12, 2, 12);
    outline.closeSubpath();
    p.drawPath(outline);
    p.drawEllipse(QRectF(9, 9, 6, 6));
    if (crossed) {
        QPainterPath line(QPointF(3, 3));
        line.lineTo(21, 21);
        p.drawPath(line);
    }
}

} // namespace

QPixmap recoveryGlyphFromSvg(RecoveryGlyph glyph, int size, const QColor& color, qreal dpr)
{
    QByteArray svg = glyphSvg(glyph);
    // This name has no alpha, so the strokes are opaque in the SVG and the painter's opacity below
    // applies the colour's alpha once.
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    // Rounded up for fractional ratios: 18 at 1.25 is 22.5, so 23 pixels. The minimum of 1 keeps
    // the pixmap from being null at size 0.
    const int side = qMax(1, int(std::ceil(size * dpr)));
    QPixmap out(side, side);
    out.fill(Qt::transparent);
    // Set before the painter starts, so that drawing is in logical units and the target stays size
    // by size at any ratio.
    out.setDevicePixelRatio(dpr);
    if (!renderer.isValid())
        return out;
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(color.alphaF());
    renderer.render(&p, QRectF(0, 0, size, size));
    return out;
}

QPixmap recoveryGlyph(RecoveryGlyph glyph, int size, const QColor& color, qreal dpr)
{
    if (glyph != RecoveryGlyph::eye && glyph != RecoveryGlyph::eyeOff)
        return recoveryGlyphFromSvg(glyph, size, color, dpr);
    const int side = qMax(1, int(std::ceil(size * dpr)));
    QPixmap out(side, side);
    out.fill(Qt::transparent);
    out.setDevicePixelRatio(dpr);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(color.alphaF());
    // Maps the 24-unit grid to the logical size; the pen scales with it, so at size 20 its width
    // of 1.8 becomes 1.5.
    p.scale(size / 24.0, size / 24.0);
    QPen pen(QColor(color.rgb()), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(4);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    paintEye(p, glyph == RecoveryGlyph::eyeOff);
    return out;
}

PasswordField::PasswordField(const QString& hint, bool withLock, QWidget* parent)
    : QLineEdit(parent)
    , m_reveal(new QAction(this))
{
    setPlaceholderText(hint);
    setEchoMode(QLineEdit::Password);
    // Hidden characters are drawn as bullets, as the rest of the app draws them.
    setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    if (withLock)
        addAction(QIcon(recoveryGlyph(RecoveryGlyph::lock, 20, AppColors::textSecondary, 2.0)),
                  QLineEdit::LeadingPosition);
    m_reveal->setObjectName(QStringLiteral("revealPassword"));
    addAction(m_reveal, QLineEdit::TrailingPosition);
    connect(m_reveal, &QAction::triggered, this, &PasswordField::toggleObscure);
    // Comes after setEchoMode, since the icon and tooltip are chosen from that mode.
    refreshEye();
}

void PasswordField::toggleObscure()
{
    setEchoMode(isObscured() ? QLineEdit::Normal : QLineEdit::Password);
    setCursorPosition(text().size());
    refreshEye();
}

void PasswordField::refreshEye()
{
    // The crossed-out eye while hidden, the open one while shown.
    const RecoveryGlyph glyph = isObscured() ? RecoveryGlyph::eyeOff : RecoveryGlyph::eye;
    m_reveal->setIcon(QIcon(recoveryGlyph(glyph, 20, AppColors::textSecondary, 2.0)));
    m_reveal->setToolTip(isObscured() ? QStringLiteral("Mostra password")
                                      : QStringLiteral("Nascondi password"));
}

void showTintedSnack(QWidget* context, const QString& text, const QColor& background,
                     int durationMs)
{
    OverlayHost* host = OverlayHost::of(context);
    // Without an overlay host the text is dropped and the caller is not told.
    if (!host)
        return;
    host->showSnack(text, background, durationMs);
}
