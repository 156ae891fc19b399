/*
 * Collects pointer strokes and repaints them with little work per move. The mouse handlers turn
 * widget positions into coordinates relative to inkArea and pass them to panStart, panUpdate and
 * panEnd, which change the strokes and ask for a repaint. paintEvent has ensureCache bring the
 * cached image up to date, then draws the unfinished end of the current stroke over it. A change
 * to the finished strokes must reset m_cacheValid, or the old picture stays.
 */
#include "workspaces/front_desk/registration/signature_pad.h"

#include "core/theme/registration_colors.h"
#include "core/theme/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr qreal kSignaturePadRadius = 12;
constexpr qreal kSignaturePadShadow = 4;
} // namespace

SignaturePad::SignaturePad(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("signaturePad"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setCursor(Qt::CrossCursor);
    setMinimumHeight(120);
}

// Comparing with the first point is enough: if every point equals it, no two points differ.
bool SignaturePad::hasDrawnLine() const
{
    for (const SignatureStroke& stroke : m_strokes)
        for (qsizetype i = 1; i < stroke.size(); ++i)
            if (stroke.at(i) != stroke.first())
                return true;
    return false;
}

void SignaturePad::clear()
{
    m_strokes.clear();
    m_current.clear();
    m_panning = false;
    m_cacheValid = false;
    update();
    Q_EMIT strokesChanged();
}

void SignaturePad::panStart(const QPointF& at)
{
    m_panning = true;
    m_current = SignatureStroke{at};
    // The count belonged to the previous stroke; left as it was, the first pieces of this one
    // would never reach the cache.
    m_cachedPieces = 0;
    update();
}

void SignaturePad::panUpdate(const QPointF& at)
{
    if (!m_panning)
        return;
    m_current.append(at);
    update();
}

void SignaturePad::panEnd()
{
    if (!m_panning)
        return;
    m_panning = false;
    // A tap is stored too, as a one-point stroke: hasStrokes becomes true although drawStroke
    // paints nothing for it.
    m_strokes.append(m_current);
    m_current.clear();
    // The finished stroke is drawn whole into the cache at the next paint.
    m_cacheValid = false;
    update();
    Q_EMIT strokesChanged();
}

void SignaturePad::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(e);
    panStart(e->position() - inkArea().topLeft());
}

void SignaturePad::mouseMoveEvent(QMouseEvent* e)
{
    // Moves also arrive while another button is held, but only a left press starts a stroke.
    // Points dragged outside the pad are kept and merely clipped on screen.
    if (m_panning)
        panUpdate(e->position() - inkArea().topLeft());
}

void SignaturePad::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        panEnd();
}

void SignaturePad::resizeEvent(QResizeEvent*)
{
    // The points keep their coordinates and are not rescaled; only their picture is made again.
    m_cacheValid = false;
}

// Leaves 4 pixels at the sides, 3 above and 5 below for the shadow: a 300 by 120 widget gives 292
// by 112 at (4, 3).
QRectF SignaturePad::inkArea() const
{
    return QRectF(rect()).adjusted(kSignaturePadShadow, kSignaturePadShadow - 1, -kSignaturePadShadow,
                                   -kSignaturePadShadow - 1);
}

void SignaturePad::ensureCache()
{
    const QRectF area = inkArea();
    const qreal dpr = devicePixelRatioF();
    // At least one pixel each way, since an image with an empty side is null and cannot be painted
    // on.
    const QSize pixels(std::max(1, int(std::ceil(area.width() * dpr))), std::max(1, int(std::ceil(area.height() * dpr))));
    if (!m_cacheValid || m_cache.size() != pixels) {
        m_cache = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_cache.setDevicePixelRatio(dpr);
        m_cache.fill(Qt::transparent);
        QPainter p(&m_cache);
        // A named object, because SignaturePainter keeps references to its arguments.
        static const SignatureStroke kNone;
        SignaturePainter(m_strokes, kNone).paint(p, area.size());
        m_cacheValid = true;
        m_cachedPieces = 0;
    }
    // The current stroke's curve pieces are final once the point after them is known.
    const qsizetype done = std::max<qsizetype>(0, m_current.size() - 2);
    // With 5 points, pieces 1 to 3 are final; if 1 and 2 are already cached, only 3 is added.
    if (done > m_cachedPieces) {
        QPainter p(&m_cache);
        p.setRenderHint(QPainter::Antialiasing);
        const QPen pen = SignaturePainter::ink();
        for (qsizetype k = m_cachedPieces + 1; k <= done; ++k)
            SignaturePainter::drawStrokePiece(p, m_current, int(k), pen);
        m_cachedPieces = done;
    }
}

void SignaturePad::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = inkArea();
    // A soft shadow under the white pad.
    QPainterPath shadow;
    shadow.addRoundedRect(area.translated(0, 2).adjusted(-2, -1, 2, 2), kSignaturePadRadius + 2, kSignaturePadRadius + 2);
    p.fillPath(shadow, RegistrationColors::padShadow);
    QPainterPath pad;
    pad.addRoundedRect(area, kSignaturePadRadius, kSignaturePadRadius);
    p.fillPath(pad, RegistrationColors::pad);

    p.save();
    p.setClipPath(pad);
    p.translate(area.topLeft());
    if (m_strokes.isEmpty() && m_current.isEmpty()) {
        SignaturePainter::drawGuide(p, area.size());
    } else {
        ensureCache();
        p.drawImage(QPointF(0, 0), m_cache);
        SignaturePainter::drawStrokeTail(p, m_current, SignaturePainter::ink());
    }
    p.restore();

    const bool signedPad = hasStrokes();
    QPen border(signedPad ? AppColors::success : AppColors::withOpacity(AppColors::grey500, 0.3));
    border.setWidthF(signedPad ? 2 : 1);
    p.setPen(border);
    p.setBrush(Qt::NoBrush);
    // A pen straddles its path, so half its width inwards keeps the whole border inside the pad.
    const qreal inset = border.widthF() / 2;
    p.drawRoundedRect(area.adjusted(inset, inset, -inset, -inset), kSignaturePadRadius, kSignaturePadRadius);
}
