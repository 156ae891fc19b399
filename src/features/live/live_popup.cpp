/*
 * Shows a card over the whole window for a check-in or a refused entry, with a dark veil behind
 * it. openOver creates the popup on the window of the given widget; the constructor starts the
 * picture load and the animation and shows it. Both the animation and the loaded picture only
 * store a value and call update(), and paintEvent draws everything from those members. The popup
 * follows the window's size through an event filter and deletes itself after a click outside the
 * card.
 */
#include "features/live/live_popup.h"

#include "core/theme/desk_colors.h"
#include "core/theme/theme.h"
#include "kit/net_image_loader.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVariantAnimation>

namespace {

constexpr int kLivePopupWidth = 340;
constexpr int kLivePopupTop = 40;

QString livePopupInitial(const QString& name)
{
    return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
}

// login_rounded: an arrow into a door frame.
void paintLiveLoginIcon(QPainter& p, const QRectF& box, const QColor& c)
{
    p.save();
    QPen pen(c, box.width() / 9.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The icon is drawn on a grid of 14 units: in the 14 px box used below one unit is 1 px and
    // the pen about 1.6 px wide.
    const qreal u = box.width() / 14.0;
    QPainterPath frame;
    frame.moveTo(box.left() + 8 * u, box.top() + 2 * u);
    frame.lineTo(box.left() + 12 * u, box.top() + 2 * u);
    frame.lineTo(box.left() + 12 * u, box.top() + 12 * u);
    frame.lineTo(box.left() + 8 * u, box.top() + 12 * u);
    p.drawPath(frame);
    p.drawLine(QPointF(box.left() + 2 * u, box.center().y()), QPointF(box.left() + 9 * u, box.center().y()));
    p.drawLine(QPointF(box.left() + 6.5 * u, box.top() + 4.5 * u), QPointF(box.left() + 9 * u, box.center().y()));
    p.drawLine(QPointF(box.left() + 6.5 * u, box.top() + 9.5 * u), QPointF(box.left() + 9 * u, box.center().y()));
    p.restore();
}

// block_rounded: a ring crossed by a diagonal.
void paintLiveBlockIcon(QPainter& p, const QRectF& box, const QColor& c)
{
    p.save();
    const qreal stroke = box.width() / 9.0;
    p.setPen(QPen(c, stroke, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // The inset of one stroke keeps the outer half of the line inside the box.
    const QRectF ring = box.adjusted(stroke, stroke, -stroke, -stroke);
    p.drawEllipse(ring);
    // 0.7071 is the cosine of 45 degrees, so the diagonal ends on the ring: a 28 px box gives a
    // radius of about 10.9 and d of about 7.7.
    const qreal d = ring.width() / 2 * 0.7071;
    p.drawLine(ring.center() + QPointF(-d, -d), ring.center() + QPointF(d, d));
    p.restore();
}

// warning_amber_rounded: an outlined triangle with an exclamation mark.
void paintLiveWarningIcon(QPainter& p, const QRectF& box, const QColor& c)
{
    p.save();
    const qreal stroke = box.width() / 10.0;
    p.setPen(QPen(c, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath tri;
    tri.moveTo(box.center().x(), box.top() + stroke);
    tri.lineTo(box.right() - stroke, box.bottom() - stroke);
    tri.lineTo(box.left() + stroke, box.bottom() - stroke);
    tri.closeSubpath();
    p.drawPath(tri);
    p.drawLine(QPointF(box.center().x(), box.top() + box.height() * 0.38),
               QPointF(box.center().x(), box.top() + box.height() * 0.62));
    // With a round cap a point is painted as a dot as wide as the pen, 1.4 px in a 14 px box.
    p.drawPoint(QPointF(box.center().x(), box.top() + box.height() * 0.76));
    p.restore();
}

} // namespace

QString liveDenialReasonText(const QString& reason)
{
    if (reason == QLatin1String("subscription_expired"))
        return QStringLiteral("abbonamento scaduto");
    if (reason == QLatin1String("no_subscription"))
        return QStringLiteral("nessun abbonamento attivo");
    if (reason == QLatin1String("invalid_subscription_period"))
        return QStringLiteral("periodo abbonamento non valido");
    // A reason without a translation is shown as it came.
    return reason;
}

// host must not be null: its size and event filter are used at once. As the Qt parent it also owns
// the popup.
LivePopup::LivePopup(Kind kind, const QString& name, const QString& line,
                     const std::optional<QString>& pictureUrl, QWidget* host)
    : QWidget(host)
    , m_kind(kind)
    , m_name(name)
    , m_line(line)
    , m_anim(new QVariantAnimation(this))
{
    setObjectName(kind == Kind::checkin ? QStringLiteral("liveCheckinPopup")
                                        : QStringLiteral("liveDenialPopup"));
    setAccessibleName(QStringLiteral("Chiudi"));
    setGeometry(host->rect());
    // The geometry above is only a snapshot; eventFilter renews it when the host is resized.
    host->installEventFilter(this);
    if (kind == Kind::checkin && pictureUrl && !pictureUrl->isEmpty()) {
        // The picture may arrive after the popup was dismissed and deleted, so the callback goes
        // through a QPointer. A failed load changes nothing and the initial stays.
        QPointer<LivePopup> self(this);
        ImageLoader::shared()->load(*pictureUrl, QSize(56, 56), this, [self](const ImageResult& r) {
            if (self && r.ok()) {
                self->m_picture = r.image;
                self->update();
            }
        });
    }
    m_anim->setDuration(300);
    m_anim->setEasingCurve(QEasingCurve::OutCubic);
    m_anim->setStartValue(0.0);
    m_anim->setEndValue(1.0);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_slide = v.toReal();
        update();
    });
    // A child added to a window already on screen stays hidden until show(), and raise() puts it
    // above its siblings.
    show();
    raise();
    m_anim->start();
}

// Returns null without a context. The popup deletes itself on dismissal, so a caller keeping the
// pointer needs a guarded one.
LivePopup* LivePopup::openOver(QWidget* context, Kind kind, const QString& name, const QString& line,
                               const std::optional<QString>& pictureUrl)
{
    if (!context)
        return nullptr;
    // On the window itself, above the layer of the sheets and of the pages opened over the
    // window: above every sheet, whichever opened first.
    return new LivePopup(kind, name, line, pictureUrl, context->window());
}

QRect LivePopup::cardRect() const
{
    // The denial card is taller for its reason row. At 88 the 56 px circle has 16 px above and
    // below it.
    const int h = m_kind == Kind::checkin ? 88 : 106;
    // Centred across the window: at a width of 1000 the card starts at x 330.
    return {(width() - kLivePopupWidth) / 2, kLivePopupTop, kLivePopupWidth, h};
}

void LivePopup::dismiss()
{
    // hide() takes it off the screen at once, while deletion waits for the event loop because the
    // call comes from the popup's own mouse handler.
    hide();
    deleteLater();
}

bool LivePopup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The event is passed on to the base class, so the host still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void LivePopup::mouseReleaseEvent(QMouseEvent* event)
{
    // cardRect is the card's resting place, so the test ignores the slide still in progress.
    if (!cardRect().contains(event->position().toPoint()))
        dismiss();
}

void LivePopup::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The veil darkens with the slide, from clear at 0 through 0.15 at the middle to 0.3 at the
    // end.
    p.fillRect(rect(), AppColors::withOpacity(QColor(Qt::black), 0.3 * m_slide));
    const bool in = m_kind == Kind::checkin;
    const QColor accent = in ? DeskColors::green : DeskColors::red;
    QRectF card = cardRect();
    // The card comes down by its own height: a check-in card has its top at -48 when m_slide is 0,
    // at -4 halfway and at 40 at the end.
    card.translate(0, -(1.0 - m_slide) * card.height());
    // The glow, then the card with its tinted border.
    for (int i = 3; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        // The widest ring is painted first and is the faintest: for a check-in i = 3 reaches 14 px
        // out at about 0.03, i = 1 only 6 px at 0.10. They overlap, so the glow grows stronger
        // towards the card.
        p.setBrush(AppColors::withOpacity(accent, (in ? 0.10 : 0.12) / i));
        p.drawRoundedRect(card.adjusted(-2 - 4 * i, -2 - 4 * i, 2 + 4 * i, 2 + 4 * i), 16 + 4 * i,
                          16 + 4 * i);
    }
    p.setPen(QPen(AppColors::withOpacity(accent, in ? 0.3 : 0.4), 1));
    p.setBrush(DeskColors::popupCard);
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    const QRectF circle(card.left() + 16, card.center().y() - 28, 56, 56);
    if (in) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::withOpacity(DeskColors::popupAvatar, 0.15));
        p.drawEllipse(circle);
        if (!m_picture.isNull()) {
            QPainterPath clip;
            clip.addEllipse(circle);
            // The clip must end with the picture, or the texts drawn later would be cut to the
            // circle.
            p.save();
            p.setClipPath(clip);
            p.drawImage(circle, m_picture);
            p.restore();
        } else {
            p.setPen(DeskColors::popupAvatar);
            p.setFont(AppTheme::font(22, 700));
            p.drawText(circle, Qt::AlignCenter, livePopupInitial(m_name));
        }
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::withOpacity(accent, 0.15));
        p.drawEllipse(circle);
        paintLiveBlockIcon(p, QRectF(circle.center() - QPointF(14, 14), QSizeF(28, 28)), accent);
    }
    const qreal x = circle.right() + 14;
    // The text column starts 86 px from the card's left edge (16 + 56 + 14) and keeps 16 px free
    // on the right, which leaves 238 px.
    const qreal w = card.right() - 16 - x;
    qreal y = card.top() + 16;
    if (in)
        paintLiveLoginIcon(p, QRectF(x, y + 1, 14, 14), accent);
    else
        paintLiveWarningIcon(p, QRectF(x, y + 1, 14, 14), accent);
    p.setPen(accent);
    p.setFont(AppTheme::font(11, 600));
    p.drawText(QRectF(x + 20, y, w - 20, 16), Qt::AlignLeft | Qt::AlignVCenter,
               in ? QStringLiteral("Check-in") : QStringLiteral("Accesso negato"));
    y += 20;
    QFont nameFont = AppTheme::font(17, 700);
    // The same font is used to paint and to measure, so a name wider than the column is shortened
    // with an ellipsis at the right place.
    p.setFont(nameFont);
    p.setPen(Qt::white);
    p.drawText(QRectF(x, y, w, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(nameFont).elidedText(m_name, Qt::ElideRight, int(w)));
    // Only a denial draws m_line. Its row runs from 62 to 80 px below the card's top (16 + 20 +
    // 26, then 18 high), inside the 106 px card.
    if (!in) {
        y += 26;
        p.setPen(DeskColors::reasonGrey);
        p.setFont(AppTheme::font(12, 400));
        p.drawText(QRectF(x, y, w, 18), Qt::AlignLeft | Qt::AlignVCenter, m_line);
    }
}
