/*
 * Paints a translucent pill with a soft drop shadow and keeps a separate rim layer above its child
 * that follows the shared tilt. The widget's rectangle includes room for the shadow; pillRect()
 * takes that room off and gives the body, the rim layer and the shadow mask their common shape.
 * The blurred shadow is cached as a pixmap, because a repaint of the see-through rim layer also
 * repaints the pill beneath it.
 */
#include "kit/glass_pill.h"

#include "core/theme/theme.h"
#include "kit/glass_nav.h"

#include <QConicalGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Qt Widgets has no backdrop filter, so the frosted blur (sigma 8) of what lies behind the pill
// is approximated by a translucent surface-coloured fill.
const QColor kFrost = AppColors::withOpacity(AppColors::surface, 0.55);
constexpr qreal kFill = 0.005;
constexpr qreal kBorder = 0.22;
constexpr qreal kShadowOpacity = 0.45;
constexpr int kShadowOffsetY = 14;
constexpr int kShadowBlur = 32;
// The shadow is blurred at a quarter of the size: cheap, and the loss of detail cannot be seen.
constexpr int kShadowScale = 4;
constexpr int kShadowBoxRadius = 3; // three passes ~ a Gaussian of sigma 13 at full size
constexpr qreal kHalfPi = 1.5707963267948966;
constexpr qreal kShineHalfArc = 0.45;

// Averages 2r + 1 neighbours along each row or column with a running sum, so the work per pixel
// does not grow with r. Each line is copied first because the results overwrite the pixels being
// averaged. Past either end the edge pixel repeats: with r = 3, position 0 sums indices 0, 0, 0,
// 0, 1, 2 and 3.
void boxBlurPass(QImage& img, int r, bool horizontal)
{
    const int w = img.width();
    const int h = img.height();
    const int lines = horizontal ? h : w;
    const int len = horizontal ? w : h;
    std::vector<int> line(len);
    for (int l = 0; l < lines; ++l) {
        const auto at = [&](int i) -> uchar& {
            return horizontal ? img.scanLine(l)[i] : img.scanLine(i)[l];
        };
        for (int i = 0; i < len; ++i)
            line[i] = at(i);
        int sum = 0;
        for (int i = -r; i <= r; ++i)
            sum += line[qBound(0, i, len - 1)];
        for (int i = 0; i < len; ++i) {
            at(i) = uchar(sum / (2 * r + 1));
            // Takes in index i + r + 1 and drops i - r, both clamped, which leaves the window for
            // i + 1.
            sum += line[qMin(i + r + 1, len - 1)] - line[qMax(i - r, 0)];
        }
    }
}

// The rim of the pill, stroked with a sweep gradient centred on the pill whose bright arc
// points at t * 0.6 - pi/2 (the top at tilt 0). It repaints only when the tilt moved.
class RimShine : public QWidget {
public:
    explicit RimShine(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // With this as the context the connection ends with the widget, while the NavTilt
        // singleton lives on.
        connect(&NavTilt::instance(), &NavTilt::changed, this, [this](qreal value) {
            if (!qFuzzyCompare(value + 1.0, m_paintedTilt + 1.0))
                update();
        });
    }
    void setRadius(qreal radius)
    {
        m_radius = radius;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        m_paintedTilt = navTiltX();
        const qreal centreAngle = m_paintedTilt * 0.6 - kHalfPi; // y down: clockwise radians
        // QConicalGradient counts degrees the other way round; the bright stop sits at 0.5,
        // so the gradient starts opposite it.
        const qreal brightDeg = -centreAngle * 180.0 / M_PI;
        // The double fmod brings negative angles into 0 to 360 as well. At tilt 0 centreAngle is
        // -pi/2, brightDeg is 90 and startDeg 270; half a turn on from 270 is 90 degrees, the top.
        const qreal startDeg = std::fmod(std::fmod(brightDeg + 180.0, 360.0) + 360.0, 360.0);
        // The arc as a fraction of a full turn: 0.45 / (2 pi) is about 0.072, so the shine fades
        // out 0.45 radians to either side of its centre.
        const qreal halfSpan = kShineHalfArc / (2.0 * M_PI);
        QConicalGradient g(QRectF(rect()).center(), startDeg);
        const QColor clear = AppColors::white(0.0);
        g.setColorAt(0.0, clear);
        g.setColorAt(0.5 - halfSpan, clear);
        g.setColorAt(0.5, AppColors::white(0.6));
        g.setColorAt(0.5 + halfSpan, clear);
        g.setColorAt(1.0, clear);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QBrush(g), 1.5));
        p.setBrush(Qt::NoBrush);
        // Inset by half the pen's width of 1.5, so the whole stroke stays inside the layer.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), m_radius, m_radius);
    }

private:
    qreal m_radius = 28.0;
    qreal m_paintedTilt = 0.0;
};

} // namespace

GlassPill::GlassPill(QWidget* parent)
    : GlassPill(nullptr, false, parent)
{
}

GlassPill::GlassPill(QWidget* child, bool shine, QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
    , m_shineLayer(new RimShine(this))
{
    m_layout->setSpacing(0);
    refreshMargins();
    setChild(child);
    setShine(shine);
}

void GlassPill::setChild(QWidget* child)
{
    if (child == m_child)
        return;
    delete m_child;
    m_child = child;
    if (child)
        m_layout->addWidget(child);
    // A newly added child is stacked on top, so the rim layer has to be raised above it again.
    m_shineLayer->raise();
}

void GlassPill::setRadius(qreal radius)
{
    m_radius = radius;
    static_cast<RimShine*>(m_shineLayer)->setRadius(radius);
    m_shadowKey.clear();
    update();
}

bool GlassPill::hasShine() const
{
    // isHidden() reflects the setting itself; isVisible() would also be false while the pill is
    // not on screen.
    return !m_shineLayer->isHidden();
}

void GlassPill::setShine(bool shine)
{
    m_shineLayer->setVisible(shine);
    m_shineLayer->raise();
}

void GlassPill::setShadow(bool shadow)
{
    m_shadow = shadow;
    refreshMargins();
    // The widget may keep its size while pillRect() changes, so resizeEvent() cannot be relied on
    // to move the rim layer.
    m_shineLayer->setGeometry(pillRect());
    update();
}

QMargins GlassPill::shadowMargins() const
{
    if (!m_shadow)
        return {};
    // The blur's reach on each side, moved down by the offset: 32 left and right, 18 above and 46
    // below.
    return {kShadowBlur, kShadowBlur - kShadowOffsetY, kShadowBlur, kShadowBlur + kShadowOffsetY};
}

QRect GlassPill::pillRect() const
{
    return rect().marginsRemoved(shadowMargins());
}

void GlassPill::refreshMargins()
{
    // The 1 px border insets the child as a decorated box's border does.
    m_layout->setContentsMargins(shadowMargins() + QMargins(1, 1, 1, 1));
}

// Draws the lowered pill into a small alpha mask, blurs it and scales it up to device pixels. The
// key holds what the result depends on; while it stays the same, the stored pixmap is returned.
const QPixmap& GlassPill::shadowPixmap(qreal dpr)
{
    const QString key =
        QStringLiteral("%1x%2@%3r%4").arg(width()).arg(height()).arg(dpr).arg(m_radius);
    if (key == m_shadowKey)
        return m_shadowCache;
    m_shadowKey = key;
    // A 300 x 100 widget gets a 75 x 25 mask; at least one pixel each way keeps the image from
    // being null.
    const QSize small(qMax(1, width() / kShadowScale), qMax(1, height() / kShadowScale));
    QImage mask(small, QImage::Format_Alpha8);
    mask.fill(0);
    {
        // The painter ends with this block, before the blur writes to the mask's pixels directly.
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::black(kShadowOpacity));
        p.scale(1.0 / kShadowScale, 1.0 / kShadowScale);
        const qreal r = m_radius;
        p.drawRoundedRect(QRectF(pillRect()).translated(0, kShadowOffsetY), r, r);
    }
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurPass(mask, kShadowBoxRadius, true);
        boxBlurPass(mask, kShadowBoxRadius, false);
    }
    const QSize full(qRound(width() * dpr), qRound(height() * dpr));
    // Alpha8 converts to black with that alpha, which gives the shadow its colour.
    m_shadowCache =
        QPixmap::fromImage(mask.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                               .scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // The pixmap holds width times dpr pixels; this makes it cover the widget at its logical size.
    m_shadowCache.setDevicePixelRatio(dpr);
    return m_shadowCache;
}

void GlassPill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_shadow && width() > 0 && height() > 0)
        p.drawPixmap(0, 0, shadowPixmap(devicePixelRatioF()));
    const QRectF pill = QRectF(pillRect());
    p.setPen(Qt::NoPen);
    p.setBrush(kFrost);
    p.drawRoundedRect(pill, m_radius, m_radius);
    p.setBrush(AppColors::white(kFill));
    p.setPen(QPen(AppColors::white(kBorder), 1.0));
    // Half a pixel in, so the 1 px border lies wholly inside the pill's edge.
    p.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), m_radius - 0.5, m_radius - 0.5);
}

void GlassPill::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_shineLayer->setGeometry(pillRect());
}
