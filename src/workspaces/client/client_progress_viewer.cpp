/*
 * Shows physique photos over a black backdrop that fades in and out, with one zoomable page per
 * photo, a top bar and paging dots. m_photos and m_current hold the state, and the pager, date and
 * dots follow from them: setCurrent moves among existing pages, while a deletion changes the list
 * and rebuilds them. Photo addresses and the deletion itself come from callbacks given at
 * construction. After open() has started the fade in, close() runs the fade out, emits closed()
 * and schedules the viewer's own destruction.
 */
#include "workspaces/client/client_progress_viewer.h"

#include "core/theme/client_progress_palette.h"
#include "core/theme/theme.h"
#include "core/utils/date_format.h"
#include "kit/confirm_dialog.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/net_image.h"
#include "workspaces/client/client_progress_page.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

// ---- one zoomable photo

ProgressPhotoZoom::ProgressPhotoZoom(const QString& url, QWidget* parent)
    : QWidget(parent)
{
    NetImageParams params;
    if (!url.isEmpty())
        params.url = url;
    params.size = NetImageSize::full;
    params.fit = ImageFit::contain;
    params.fallback = new IconsaxIcon(QStringLiteral("camera"), 64, AppColors::grey600);
    m_image = new NetImage(params, this);
    // Leaves the mouse to this widget, which handles the wheel and the double click itself.
    m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The wheel and the double click both go through here, so m_scale stays between kMinScale and
// kMaxScale.
void ProgressPhotoZoom::setScale(qreal scale)
{
    m_scale = std::clamp(scale, kMinScale, kMaxScale);
    place();
}

void ProgressPhotoZoom::place()
{
    // The image is resized around the widget's centre, and what sticks out is clipped. In a 400 x
    // 600 widget a scale of 2 gives 800 x 1200 placed at (-200, -300).
    const QSizeF s = QSizeF(size()) * m_scale;
    m_image->setGeometry(QRectF(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s).toRect());
}

void ProgressPhotoZoom::resizeEvent(QResizeEvent*)
{
    place();
}

void ProgressPhotoZoom::wheelEvent(QWheelEvent* e)
{
    // A common wheel notch reports 120, so two notches up multiply the scale by 1.15 squared,
    // about 1.32. Finer devices give fractions of a step, and a negative step divides by the same
    // factor.
    const qreal steps = e->angleDelta().y() / 120.0;
    setScale(m_scale * std::pow(1.15, steps));
    e->accept();
}

void ProgressPhotoZoom::mouseDoubleClickEvent(QMouseEvent*)
{
    // Any enlargement, even 1.15, returns to 1; from 1 or below it goes to 2.
    setScale(m_scale > 1.0 ? 1.0 : 2.0);
}

// ---- the viewer

namespace {

QPushButton* viewerRoundButton(const QString& text, const QColor& bg, QWidget* parent, const QString& name)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setFixedSize(40, 40);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 20px; font-size: 16px; font-weight: 700; }")
                         .arg(bg.name(QColor::HexArgb)));
    return b;
}

// The dots under the pager: the current one 20 wide in the primary colour.
class ViewerDots : public QWidget {
public:
    explicit ViewerDots(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(6);
    }
    void set(int count, int current)
    {
        m_count = count;
        m_current = current;
        // Matches paintEvent: a small dot takes 6 plus a gap of 6, and the current one takes 20.
        // Three photos need 2 * 12 + 20 = 44.
        setFixedWidth(std::max(0, (count - 1) * 12 + 20));
        update();
    }
    int count() const { return m_count; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        qreal x = 0;
        for (int i = 0; i < m_count; ++i) {
            // The wide dot pushes the later ones along: with three dots and the second current
            // they start at 0, 12 and 38, and the last ends at 44.
            const qreal w = i == m_current ? 20 : 6;
            p.setBrush(i == m_current ? AppColors::primary : AppColors::white(0.3));
            p.drawRoundedRect(QRectF(x, 0, w, 6), 3, 3);
            x += w + 6;
        }
    }

private:
    int m_count = 0;
    int m_current = 0;
};

// A bin outline, white, 20 px.
QPixmap trashPixmap(qreal dpr)
{
    // The pixmap has 20 x 20 times dpr real pixels, 40 x 40 at a ratio of 2. Setting the ratio
    // before the painter starts lets the drawing below use plain 20 x 20 coordinates.
    QPixmap pm(QSize(20, 20) * dpr);
    pm.setDevicePixelRatio(dpr);
    // A new pixmap has undefined content, so it must be cleared before the strokes are drawn.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::white, 1.8);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.drawLine(QPointF(3, 5), QPointF(17, 5));
    p.drawLine(QPointF(8, 2.5), QPointF(12, 2.5));
    p.drawRoundedRect(QRectF(5, 5, 10, 12.5), 2, 2);
    p.drawLine(QPointF(8.5, 8.5), QPointF(8.5, 14.5));
    p.drawLine(QPointF(11.5, 8.5), QPointF(11.5, 14.5));
    return pm;
}

} // namespace

// The start index is clamped to the list: 7 with three photos becomes 2, and an empty list gives
// 0. The clamp reads m_photos, so the class has to declare that member before m_current.
ProgressPhotoViewer::ProgressPhotoViewer(QJsonArray photos, int initialIndex, Resolver resolve,
                                         DeleteAction remove, QWidget* parent)
    : QWidget(parent)
    , m_photos(std::move(photos))
    , m_current(std::clamp(initialIndex, 0, std::max(0, int(m_photos.size()) - 1)))
    , m_resolve(std::move(resolve))
    , m_remove(std::move(remove))
{
    setObjectName(QStringLiteral("progressPhotoViewer"));
    setFocusPolicy(Qt::StrongFocus);
    m_pages = new QStackedWidget(this);
    m_top = new QWidget(this);
    auto* bar = new QHBoxLayout(m_top);
    bar->setContentsMargins(16, 8, 16, 0);
    m_close = viewerRoundButton(QString(), AppColors::white(0.15), m_top, QStringLiteral("viewerClose"));
    m_close->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("close"), 20, Qt::white, devicePixelRatioF())));
    m_close->setIconSize(QSize(20, 20));
    m_date = new QLabel(m_top);
    m_date->setObjectName(QStringLiteral("viewerDate"));
    m_date->setAlignment(Qt::AlignCenter);
    m_date->setStyleSheet(QStringLiteral("color: white; font-size: 15px; font-weight: 600; background: transparent;"));
    m_delete = viewerRoundButton(QString(), AppColors::withOpacity(ClientProgressPalette::falling, 0.85), m_top,
                                 QStringLiteral("viewerDelete"));
    m_delete->setIcon(QIcon(trashPixmap(devicePixelRatioF())));
    m_delete->setIconSize(QSize(20, 20));
    bar->addWidget(m_close);
    bar->addWidget(m_date, 1);
    bar->addWidget(m_delete);
    m_dots = new ViewerDots(this);
    connect(m_close, &QPushButton::clicked, this, &ProgressPhotoViewer::close);
    connect(m_delete, &QPushButton::clicked, this, [this] { fireAndForget(confirmDelete(), "[Progress]"); });
    m_fade = new QVariantAnimation(this);
    // The top bar and the dots fade with the background.
    auto* topFade = new QGraphicsOpacityEffect(m_top);
    auto* dotsFade = new QGraphicsOpacityEffect(m_dots);
    // The bar and dots start invisible, in step with the backdrop, until open() runs the fade.
    topFade->setOpacity(0);
    dotsFade->setOpacity(0);
    m_top->setGraphicsEffect(topFade);
    m_dots->setGraphicsEffect(dotsFade);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this, topFade, dotsFade](const QVariant& v) {
        m_opacity = v.toReal();
        topFade->setOpacity(m_opacity);
        dotsFade->setOpacity(m_opacity);
        update();
    });
    // Has to come after the pager, the date label and the dots exist, because refreshChrome writes
    // to them.
    rebuildPages();
    // No layout manages the viewer, so it copies the parent's size now and watches its resize
    // events to keep up.
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
}

void ProgressPhotoViewer::open()
{
    show();
    raise();
    // Escape and the arrow keys reach keyPressEvent only while the viewer has the focus.
    setFocus();
    m_fade->setDuration(kEnterMs);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->start();
}

void ProgressPhotoViewer::close()
{
    // A second call during the fade out would connect the finished handler again and emit closed()
    // twice.
    if (m_closing)
        return;
    m_closing = true;
    m_fade->stop();
    m_fade->setDuration(kExitMs);
    // Starts from the opacity reached so far: closing at 0.4 during the fade in continues from 0.4
    // without a flash.
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(0.0);
    // Connected here and not in the constructor, since the end of the fade in emits finished as
    // well and would destroy the viewer.
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        Q_EMIT closed();
        deleteLater();
    });
    m_fade->start();
}

void ProgressPhotoViewer::rebuildPages()
{
    while (QWidget* w = m_pages->widget(0)) {
        // removeWidget takes the page out of the stack without deleting it, so it is deleted
        // separately. The next page then moves to index 0, until widget(0) returns null.
        m_pages->removeWidget(w);
        w->deleteLater();
    }
    for (const QJsonValue& v : m_photos) {
        const QString url = m_resolve ? m_resolve(v.toObject().value(QLatin1String("photo_url")).toString()) : QString();
        m_pages->addWidget(new ProgressPhotoZoom(url, m_pages));
    }
    // Removing and adding pages changes the stack's own index, so m_current is applied once the
    // pages are complete. The new pages also start without the old zoom.
    m_pages->setCurrentIndex(m_current);
    refreshChrome();
}

void ProgressPhotoViewer::refreshChrome()
{
    m_date->setText(dateText());
    auto* dots = static_cast<ViewerDots*>(m_dots);
    // A single photo needs no pager, so below two photos the count is 0 and the dots are hidden.
    dots->set(m_photos.size() >= 2 ? int(m_photos.size()) : 0, m_current);
    dots->setVisible(m_photos.size() >= 2);
    // The dots may have a new width and must be centred again. The handler does not read its
    // argument, so null is accepted; it has to stay that way.
    resizeEvent(nullptr);
}

// An index outside the list is ignored. The keys and the swipe rely on this at the first and last
// photo and pass m_current - 1 or + 1 unchecked.
void ProgressPhotoViewer::setCurrent(int index)
{
    if (index < 0 || index >= m_photos.size())
        return;
    m_current = index;
    m_pages->setCurrentIndex(index);
    refreshChrome();
}

QString ProgressPhotoViewer::dateText() const
{
    // Also covers the empty list, where m_current is 0 but there is no photo to read.
    if (m_current < 0 || m_current >= m_photos.size())
        return {};
    return shownDate(
        m_photos.at(m_current).toObject().value(QLatin1String("photo_date")).toString());
}

int ProgressPhotoViewer::dotCount() const
{
    return static_cast<ViewerDots*>(m_dots)->count();
}

ProgressPhotoZoom* ProgressPhotoViewer::currentPage() const
{
    return qobject_cast<ProgressPhotoZoom*>(m_pages->currentWidget());
}

// Fixes the id before asking, so turning the page while the dialog or the request is pending does
// not change which photo is deleted. The list is altered only after the delete action has
// succeeded.
QCoro::Task<> ProgressPhotoViewer::confirmDelete()
{
    QPointer<ProgressPhotoViewer> self(this);
    if (m_current < 0 || m_current >= m_photos.size())
        co_return;
    const QJsonObject photo = m_photos.at(m_current).toObject();
    // "id" is consulted only when "photo_id" is absent or null; a "photo_id" that is present but
    // unusable is not replaced. The search after the deletion reads ids the same way.
    QJsonValue raw = photo.value(QLatin1String("photo_id"));
    if (raw.isUndefined() || raw.isNull())
        raw = photo.value(QLatin1String("id"));
    // Not a whole number: nothing to delete (never photo 0).
    const std::optional<qint64> id = progressdata::photoId(raw);
    if (!id)
        co_return;
    const bool yes = co_await confirmDestructive(this, QStringLiteral("Elimina foto"),
                                                 QStringLiteral("Sei sicuro di voler eliminare questa foto?"));
    if (!self || !yes)
        co_return;
    // Copied into the coroutine frame, because the viewer and its m_remove may be destroyed while
    // the action is still running.
    const DeleteAction remove = m_remove;
    try {
        co_await remove(*id);
    } catch (...) {
        // The photo stays, without a word.
        co_return;
    }
    if (!self)
        co_return;
    // The photo deleted is the one with that id, wherever the pager is now.
    for (int i = 0; i < m_photos.size(); ++i) {
        const QJsonObject p = m_photos[i].toObject();
        QJsonValue pid = p.value(QLatin1String("photo_id"));
        if (pid.isUndefined() || pid.isNull())
            pid = p.value(QLatin1String("id"));
        if (progressdata::photoId(pid) == id) {
            m_photos.removeAt(i);
            break;
        }
    }
    // With no photo left there is nothing to show, so the viewer closes itself.
    if (m_photos.isEmpty()) {
        close();
        co_return;
    }
    // Deleting the last of three photos while viewing it leaves m_current at 2 with two remaining,
    // so it drops to 1.
    m_current = std::min(m_current, int(m_photos.size()) - 1);
    rebuildPages();
}

void ProgressPhotoViewer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // m_opacity doubles as the backdrop's alpha, from clear at 0 to solid black at 1.
    p.fillRect(rect(), AppColors::black(m_opacity));
}

void ProgressPhotoViewer::resizeEvent(QResizeEvent*)
{
    m_pages->setGeometry(rect());
    m_top->setGeometry(0, 0, width(), 56);
    // Centres the dots with their lower edge 24 px above the bottom: at a height of 800 the 6 px
    // dots start at y = 770.
    m_dots->move((width() - m_dots->width()) / 2, height() - 24 - m_dots->height());
    // The pager fills the whole viewer, so the bar and the dots are lifted above it to stay
    // visible and clickable.
    m_top->raise();
    m_dots->raise();
}

void ProgressPhotoViewer::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape)
        close();
    else if (e->key() == Qt::Key_Left)
        setCurrent(m_current - 1);
    else if (e->key() == Qt::Key_Right)
        setCurrent(m_current + 1);
    else
        QWidget::keyPressEvent(e);
}

void ProgressPhotoViewer::mousePressEvent(QMouseEvent* e)
{
    // The photo pages do not handle press and release, so both travel up to the viewer, with
    // positions mapped to its coordinates.
    m_pressAt = e->position();
}

void ProgressPhotoViewer::mouseReleaseEvent(QMouseEvent* e)
{
    // A horizontal swipe turns the page.
    const qreal dx = e->position().x() - m_pressAt.x();
    // Pressing at 300 and releasing at 220 gives -80 and shows the next photo; a movement of 60 px
    // or less counts as a click and changes nothing.
    if (std::abs(dx) > 60)
        setCurrent(m_current + (dx < 0 ? 1 : -1));
}

bool ProgressPhotoViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The event is only observed, so the parent still handles its own resize.
    return QWidget::eventFilter(watched, event);
}
