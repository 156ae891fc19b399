/*
 * Covers the window with a blurred, darkened snapshot, fans out round actions above a second
 * bottom bar and reports the choice to the bar that opened it. One animation value, m_a, runs from
 * 0 to 1 on opening and back on closing; the backdrop, the positions and the hit areas are
 * computed from it on demand. A press and release on the same action closes the layer and passes
 * on the action's key once the closing animation has ended; on the backdrop it just closes. The
 * overlay deletes itself after closing or when the opening bar is destroyed.
 */
#include "workspaces/client/quick_actions_overlay.h"

#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "workspaces/client/app_bottom_nav.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace {

constexpr qreal kBackdropOpacity = 0.5;
// Each action starts this fraction of the animation after the one before it.
constexpr qreal kStagger = 0.06;
constexpr qreal kEdge = 20.0;
// Multiplied by t(1 - t), which peaks at 0.25, so the middle action ends 30 above the outer ones,
// not 120.
constexpr qreal kArcHeight = 120.0;
constexpr qreal kArcBase = 90.0;
constexpr int kIconSize = 24;
constexpr qreal kCircleFill = 0.08;
constexpr qreal kCircleBorder = 0.22;
// The snapshot is shrunk by this much and stretched back: a soft blur at a small cost.
constexpr int kBlurScale = 16;

// The toolkit's standard cubic curves, as the route's transitions use them.
QEasingCurve cubic(qreal x1, qreal y1, qreal x2, qreal y2)
{
    // The curve starts at (0, 0) and the last point fixes its end at (1, 1). Control points may
    // leave that range in y: easeOutBack uses 1.275, which carries the value past 1 before it
    // settles.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1.0, 1.0));
    return curve;
}

const QEasingCurve& easeOut()
{
    static const QEasingCurve curve = cubic(0.0, 0.0, 0.58, 1.0);
    return curve;
}

const QEasingCurve& easeIn()
{
    static const QEasingCurve curve = cubic(0.42, 0.0, 1.0, 1.0);
    return curve;
}

const QEasingCurve& easeOutBack()
{
    static const QEasingCurve curve = cubic(0.175, 0.885, 0.32, 1.275);
    return curve;
}

QFont labelFont()
{
    return AppTheme::font(QuickActionsOverlay::kLabelSize, 600);
}

// Qt Widgets has no backdrop filter: the window under the overlay is captured once when it
// opens and blurred by scaling, then faded in with c over the live page.
QPixmap blurredSnapshot(QWidget* area)
{
    if (area->width() <= 0 || area->height() <= 0)
        return {};
    const QImage shot = area->grab().toImage();
    if (shot.isNull())
        return {};
    // A shot of 400 by 800 pixels shrinks to 25 by 50. The minimum of 1 keeps a very small area
    // from rounding to an empty image.
    const QSize small = (shot.size() / kBlurScale).expandedTo(QSize(1, 1));
    const QImage tiny = shot.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The painter stretches it back bilinearly; QImage::scaled would keep the blocks.
    QImage stretched(shot.size(), QImage::Format_ARGB32_Premultiplied);
    stretched.fill(Qt::transparent);
    {
        QPainter p(&stretched);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(stretched.rect()), tiny, QRectF(tiny.rect()));
    }
    QPixmap blurred = QPixmap::fromImage(std::move(stretched));
    blurred.setDevicePixelRatio(shot.devicePixelRatio());
    return blurred;
}

} // namespace

// The order sets the place on the arc, and the key is what onFabAction() receives. actionRect()
// spreads the row over four gaps, so changing the number of entries means changing the divisors
// there too.
const QList<QuickActionsOverlay::Action>& QuickActionsOverlay::actions()
{
    static const QList<Action> list = {
        {QStringLiteral("meal"), QStringLiteral("Pasto"), QStringLiteral("meal_scan")},
        {QStringLiteral("muscle3"), QStringLiteral("Fisico"), QStringLiteral("physique_photo")},
        {QStringLiteral("ai-key"), QStringLiteral("Accesso"), QStringLiteral("qr")},
        {QStringLiteral("weighing-scale2"), QStringLiteral("Peso"), QStringLiteral("log_weight")},
        {QStringLiteral("calendar"), QStringLiteral("Prenota"), QStringLiteral("book_appointment")},
    };
    return list;
}

// The result is a child of the area it covers and deletes itself after closing, so a caller that
// keeps it needs a QPointer. Returns null without a source.
QuickActionsOverlay* QuickActionsOverlay::open(AppBottomNav* source)
{
    if (!source)
        return nullptr;
    OverlayHost* host = OverlayHost::of(source);
    QWidget* area = host ? host->parentWidget() : source->window();
    return new QuickActionsOverlay(source, area);
}

QuickActionsOverlay* QuickActionsOverlay::of(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* overlay = qobject_cast<QuickActionsOverlay*>(w))
            return overlay;
    return nullptr;
}

QuickActionsOverlay::QuickActionsOverlay(AppBottomNav* source, QWidget* area)
    : QWidget(nullptr)
    , m_source(source)
    , m_animation(new QVariantAnimation(this))
    , m_width(area->width())
    , m_inset(AppBottomNav::bottomInset(area))
{
    setObjectName(QStringLiteral("quickActionsOverlay"));
    setAccessibleName(QStringLiteral("Azioni rapide"));
    setFocusPolicy(Qt::StrongFocus);
    // Taken before this layer joins the area, so the capture holds only the window beneath.
    m_blurred = blurredSnapshot(area);
    setParent(area);

    m_bar = new AppBottomNav(source->selectedIndex(), {}, {}, true, this);
    m_bar->setObjectName(QStringLiteral("quickActionsBar"));
    m_bar->setOnTab([this](int index) {
        // Unlike an action, a tab is passed on at once, while the overlay is still closing.
        QPointer<AppBottomNav> opener = m_source;
        close();
        if (opener && opener->onTab())
            opener->onTab()(index);
    });
    // The overlay belongs to the bar's page: when that page goes, so does the overlay.
    connect(source, &QObject::destroyed, this, [this] {
        m_animation->stop();
        hide();
        deleteLater();
    });

    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(kDurationMs);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_a = v.toReal();
        update();
    });
    connect(m_animation, &QVariantAnimation::finished, this, &QuickActionsOverlay::onFinished);

    area->installEventFilter(this);
    setGeometry(area->rect());
    show();
    raise();
    setFocus();
    m_animation->start();
}

// Closing reads the ease-in curve backwards as m_a falls, so the backdrop fades fast at first and
// slowly at the end. Both curves give 1 at m_a = 1, so closing from fully open starts without a
// jump.
qreal QuickActionsOverlay::backdropProgress() const
{
    const QEasingCurve& curve = m_closing ? easeIn() : easeOut();
    return std::clamp(curve.valueForProgress(m_a), 0.0, 1.0);
}

qreal QuickActionsOverlay::actionProgress(int index) const
{
    // Action 4 begins at 0.24; at m_a = 0.62 its t is (0.62 - 0.24) / 0.76 = 0.5. Dividing by the
    // remaining span makes the actions finish together at 1, and in reverse the last one vanishes
    // first.
    const qreal begin = kStagger * index;
    const qreal t = std::clamp((m_a - begin) / (1.0 - begin), 0.0, 1.0);
    return easeOutBack().valueForProgress(t);
}

qreal QuickActionsOverlay::labelWidth(int index) const
{
    return QFontMetricsF(labelFont()).horizontalAdvance(actions().at(index).label);
}

QRectF QuickActionsOverlay::actionRect(int index) const
{
    if (index < 0 || index >= actions().size())
        return {};
    const qreal e = actionProgress(index);
    // The gaps are sized so that the last box starts kCircle + kEdge from the right edge. At full
    // progress the lifts above the inset are 90, 112.5, 120, 112.5 and 90. A label wider than the
    // circle extends its box to the right.
    const qreal spacing = (m_width - 2 * kEdge - kCircle) / 4.0;
    const qreal t = index / 4.0;
    const qreal bottom = (kArcHeight * t * (1.0 - t) + kArcBase) * e + m_inset;
    const qreal w = std::max<qreal>(kCircle, std::ceil(labelWidth(index)));
    const qreal h = kCircle + kLabelGap + QFontMetricsF(labelFont()).height();
    return {kEdge + index * spacing, height() - bottom - h, w, h};
}

QRectF QuickActionsOverlay::actionHitRect(int index) const
{
    // Scales the box about its centre just as paintAction() does, so the area that reacts matches
    // what is drawn during the animation.
    const QRectF box = actionRect(index);
    const qreal e = std::max(0.0, actionProgress(index));
    const QPointF c = box.center();
    return {c.x() - box.width() * e / 2, c.y() - box.height() * e / 2, box.width() * e,
            box.height() * e};
}

// An empty result means the backdrop. Actions whose progress is still zero are skipped, since they
// are not painted either.
QString QuickActionsOverlay::actionAt(const QPointF& pos) const
{
    // The later actions are drawn over the earlier ones.
    for (int i = int(actions().size()) - 1; i >= 0; --i)
        if (actionProgress(i) > 0 && actionHitRect(i).contains(pos))
            return actions().at(i).key;
    return {};
}

// A callback given while the overlay is already closing is queued too and runs at the end with the
// others. An opening still in progress turns round at its present point, whereas an animation at
// rest has to be started again.
void QuickActionsOverlay::close(std::function<void()> then)
{
    if (then)
        m_afterClose << std::move(then);
    if (m_closing)
        return;
    m_closing = true;
    m_opened = false;
    // Back from wherever the opening got to, as a route's pop reverses its transition.
    m_animation->setDirection(QAbstractAnimation::Backward);
    if (m_animation->state() != QAbstractAnimation::Running)
        m_animation->start();
    update();
}

void QuickActionsOverlay::chooseAction(const QString& key)
{
    QPointer<AppBottomNav> opener = m_source;
    close([opener, key] {
        if (opener && opener->onFabAction())
            opener->onFabAction()(key);
    });
}

// After a close, the callbacks are moved out of the member and run last, with the overlay already
// hidden. deleteLater() only schedules the deletion, so this object still exists while they run.
// An opening that was reversed never emits opened().
void QuickActionsOverlay::onFinished()
{
    if (!m_closing) {
        m_opened = true;
        Q_EMIT opened();
        return;
    }
    hide();
    const auto afterClose = std::exchange(m_afterClose, {});
    deleteLater();
    Q_EMIT closed();
    for (const auto& then : afterClose)
        then();
}

void QuickActionsOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const qreal c = backdropProgress();
    if (c > 0) {
        if (!m_blurred.isNull()) {
            p.setOpacity(c);
            p.drawPixmap(QRectF(rect()), m_blurred, QRectF(m_blurred.rect()));
            p.setOpacity(1.0);
        }
        p.fillRect(rect(), AppColors::black(kBackdropOpacity * c));
    }
    for (int i = 0; i < actions().size(); ++i)
        paintAction(p, i);
}

void QuickActionsOverlay::paintAction(QPainter& p, int index) const
{
    const qreal e = actionProgress(index);
    if (e <= 0)
        return;
    const Action& action = actions().at(index);
    const QRectF box = actionRect(index);
    p.save();
    // Progress passes 1 during the overshoot: the scale follows it, while the opacity is capped.
    p.setOpacity(std::clamp(e, 0.0, 1.0));
    p.translate(box.center());
    p.scale(e, e);
    p.translate(-box.center());
    // The circle's own blur (sigma 30) is left to the blurred backdrop already beneath it.
    const QRectF circle(box.center().x() - kCircle / 2.0, box.top(), kCircle, kCircle);
    p.setPen(QPen(AppColors::white(kCircleBorder), 1.0));
    p.setBrush(AppColors::white(kCircleFill));
    p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    const QColor iconColor =
        action.key == QLatin1String("qr") ? AppColors::primary : AppColors::white(1.0);
    IconsaxIcon::paint(p, circle.center() - QPointF(kIconSize / 2.0, kIconSize / 2.0), action.icon,
                       kIconSize, iconColor);
    p.setFont(labelFont());
    p.setPen(AppColors::white(1.0));
    const QRectF label(box.left(), circle.bottom() + kLabelGap, box.width(),
                       box.bottom() - circle.bottom() - kLabelGap);
    p.drawText(label, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, action.label);
    p.restore();
}

// Remembers where the press began, so that the release acts only when it ends on the same action,
// or on the backdrop both times. Accepting the event stops it from travelling on to the widget
// below.
void QuickActionsOverlay::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    m_pressed.clear();
    m_pressedBackdrop = false;
    if (m_closing || event->button() != Qt::LeftButton)
        return;
    m_pressed = actionAt(event->position());
    m_pressedBackdrop = m_pressed.isEmpty();
}

void QuickActionsOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    const QString pressed = std::exchange(m_pressed, {});
    const bool backdrop = std::exchange(m_pressedBackdrop, false);
    if (m_closing || event->button() != Qt::LeftButton)
        return;
    const QString key = actionAt(event->position());
    if (!pressed.isEmpty() && key == pressed)
        chooseAction(key);
    else if (backdrop && key.isEmpty())
        close();
}

void QuickActionsOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize can arrive before the constructor has made the bar.
    if (!m_bar)
        return;
    const int h = AppBottomNav::heightOf(this);
    m_bar->setGeometry(0, height() - h, width(), h);
}

// Keeps the overlay as large as the area it covers. The resize is only observed here and still
// reaches the area.
bool QuickActionsOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}
