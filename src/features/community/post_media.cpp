/*
 * Shows a post's pictures, cut text and action buttons, with the text and gesture rules kept as
 * free functions that hold no state. The card's gallery and the full-window viewer each own a
 * PostImagePager, which builds image widgets on demand and turns mouse drags into page changes,
 * taps or vertical drag signals. The gallery opens the viewer on a tap and mirrors the current
 * page in its counter and dots. The viewer adds zoom and pan by intercepting the pager's mouse
 * events while zoomed, and hands placement back to the pager at zoom 1.
 */
#include "features/community/post_media.h"

#include "core/theme/theme.h"
#include "features/community/community_glyphs.h"
#include "features/community/post_card_parts.h"
#include "features/community/rich_post_text.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/net_image.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

namespace {

// A space at index 240 or lower is ignored, so one very long last word does not shorten the text
// too much.
constexpr int kPostCutMinSpace = 240;
constexpr double kPagerSwipeShare = 0.2;
constexpr double kLightboxCloseShare = 0.125;
// Compared with the Manhattan length, strictly: a move of (5, 3) is still a tap, (5, 4) is a drag.
constexpr int kDragSlop = 8;

} // namespace

// The "2/5" pill: white semi-bold text on a fully rounded black pill.
class PostCounterPill : public QLabel {
public:
    PostCounterPill(double alpha, int px, QWidget* parent)
        : QLabel(parent)
        , m_alpha(alpha)
    {
        setFont(AppTheme::font(px, 600));
        setAlignment(Qt::AlignCenter);
        // Lets presses on the pill reach the pager beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override
    {
        // 9 pixels of padding on each side and 3 above and below. Owners call adjustSize() after
        // each setText(), since no layout resizes the pill.
        const QFontMetrics fm(font());
        return {fm.horizontalAdvance(text()) + 18, fm.height() + 6};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::black(m_alpha));
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    double m_alpha;
};

// ---- pure rules

std::optional<QString> cutPostText(const QString& content)
{
    if (content.size() <= kPostTextCut)
        return std::nullopt;
    // The search starts at index 280 itself, so a word that ends exactly there is kept whole. The
    // result is -1 when there is no space, which also falls back to 280.
    const int space = int(content.lastIndexOf(QLatin1Char(' '), kPostTextCut));
    int cut = space > kPostCutMinSpace ? space : kPostTextCut;
    if (cut == kPostTextCut) {
        // Never inside a surrogate pair or a grapheme (an emoji with its modifiers).
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, content);
        graphemes.setPosition(cut);
        if (!graphemes.isAtBoundary()) {
            // Moves forward, so the cut can pass 280 to keep the whole grapheme; it is never moved
            // back.
            const qsizetype next = graphemes.toNextBoundary();
            cut = next < 0 ? int(content.size()) : int(next);
        }
    }
    QString shown = content.left(cut);
    // The cut can land after blanks or line breaks, and the ellipsis has to touch the last visible
    // character.
    while (!shown.isEmpty() && shown.back().isSpace())
        shown.chop(1);
    return shown + QChar(0x2026);
}

double clampLightboxZoom(double zoom)
{
    return std::clamp(zoom, 1.0, 4.0);
}

QPointF clampLightboxPan(const QPointF& pan, const QSizeF& fitted, double zoom, const QSizeF& viewport)
{
    // Half of what overflows the viewport, because the image is centred. A fitted width of 800 at
    // zoom 2 in a 1000 wide viewport gives (1600 - 1000) / 2 = 300 either way; an axis without
    // overflow gives 0 and pins the pan to the centre.
    const double spareX = std::max(0.0, (fitted.width() * zoom - viewport.width()) / 2);
    const double spareY = std::max(0.0, (fitted.height() * zoom - viewport.height()) / 2);
    return {std::clamp(pan.x(), -spareX, spareX), std::clamp(pan.y(), -spareY, spareY)};
}

int pagerSettledPage(int current, int count, double dx, double pageWidth)
{
    if (count <= 0)
        return 0;
    int target = current;
    // Dragging left (negative dx) brings in the next page. With a width of 400, dx = -81 advances
    // and dx = -80 does not.
    if (pageWidth > 0 && std::abs(dx) > pageWidth * kPagerSwipeShare)
        target += dx < 0 ? 1 : -1;
    // A drag past either end settles on the current page, which the pager treats as a snap back.
    return std::clamp(target, 0, count - 1);
}

bool lightboxDragCloses(double dy, double height)
{
    // The comparison is signed, so an upward drag does not close. At a height of 800, 100 stays
    // open and 101 closes.
    return height > 0 && dy > height * kLightboxCloseShare;
}

double actionBounceScale(double t)
{
    // The 0.2 and 0.6 limits apply to the eased value, not to time. Ease-out cubic reaches 0.2 at
    // about t = 0.07 and 0.6 at about t = 0.26, so the dip and the overshoot come early and the
    // return to 1 takes most of the duration.
    const double c = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(std::clamp(t, 0.0, 1.0));
    if (c <= 0.2)
        return 1.0 + (0.7 - 1.0) * (c / 0.2);
    if (c <= 0.6)
        return 0.7 + (1.25 - 0.7) * ((c - 0.2) / 0.4);
    return 1.25 + (1.0 - 1.25) * ((c - 0.6) / 0.4);
}

// ---- pager

PostImagePager::PostImagePager(const QList<PostImage>& images, bool fitContain, QWidget* parent)
    : QWidget(parent)
    , m_images(images)
    , m_fitContain(fitContain)
{
    setObjectName(QStringLiteral("postImagePager"));
    // One empty slot per image, so pageCount() is right before any image widget exists.
    m_pages.fill(nullptr, images.size());
    page(0);
}

// Const because making the widget only fills a cache, hence the mutable list and the const_cast
// for the parent.
NetImage* PostImagePager::page(int index) const
{
    // place() asks for both neighbours without checking the ends and relies on nullptr here.
    if (index < 0 || index >= m_pages.size())
        return nullptr;
    if (!m_pages[index]) {
        const PostImage& img = m_images[index];
        NetImageParams p;
        p.url = img.url;
        p.size = m_fitContain ? NetImageSize::full : NetImageSize::feed;
        p.fit = m_fitContain ? ImageFit::contain : ImageFit::cover;
        p.blurHash = img.blurhash.value_or(QString());
        auto* self = const_cast<PostImagePager*>(this);
        auto* view = new NetImage(p, self);
        // The pager itself must receive the presses, or swipes and taps would stop at the image.
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
        view->setGeometry(int((index - m_current) * width()), 0, width(), height());
        // Qt keeps a child hidden when it is added to a parent that is already visible. Before the
        // first show, the parent shows it along with itself.
        if (isVisible())
            view->show();
        m_pages[index] = view;
    }
    return m_pages[index];
}

void PostImagePager::setCurrentPage(int page)
{
    // The inner max keeps the bounds valid for an empty list, where pageCount() - 1 is -1 and
    // std::clamp would be undefined.
    page = std::clamp(page, 0, std::max(0, pageCount() - 1));
    const bool changed = page != m_current;
    m_current = page;
    // Runs even when the page is unchanged: the viewer calls this with its current index to undo a
    // zoomed geometry.
    place();
    // Emitting only on a real change also ends a loop. The viewer's handler resets the zoom, which
    // calls setCurrentPage() again with the same page.
    if (changed)
        Q_EMIT currentChanged(page);
}

// Lays out the pages made so far in a row, shifted by dragDx. With a width of 400, page 1 current
// and dragDx = -100, pages 0, 1 and 2 sit at -500, -100 and 300.
void PostImagePager::place(double dragDx)
{
    const int w = width();
    page(m_current);
    // A drag shows the neighbours.
    if (dragDx != 0) {
        page(m_current - 1);
        page(m_current + 1);
    }
    for (int i = 0; i < m_pages.size(); ++i)
        if (m_pages[i])
            m_pages[i]->setGeometry(int((i - m_current) * w + dragDx), 0, w, height());
}

void PostImagePager::resizeEvent(QResizeEvent*)
{
    place();
}

void PostImagePager::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(e);
    // A set m_press means a left press is being tracked; moves and releases without it go to the
    // base class.
    m_press = e->position();
    m_drag = Drag::none;
}

void PostImagePager::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_press || !m_dragEnabled)
        return QWidget::mouseMoveEvent(e);
    const QPointF d = e->position() - *m_press;
    // The axis is chosen once, when the slop is exceeded, and holds until the release. A tie
    // counts as horizontal.
    if (m_drag == Drag::none && d.manhattanLength() > kDragSlop)
        m_drag = std::abs(d.x()) >= std::abs(d.y()) ? Drag::horizontal : Drag::vertical;
    if (m_drag == Drag::horizontal)
        place(d.x());
    else if (m_drag == Drag::vertical)
        Q_EMIT verticalDrag(d.y(), false);
}

void PostImagePager::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_press)
        return QWidget::mouseReleaseEvent(e);
    const QPointF d = e->position() - *m_press;
    // The gesture is copied and the members cleared before any signal goes out, so handlers find
    // the pager idle.
    const Drag drag = m_drag;
    m_press.reset();
    m_drag = Drag::none;
    if (drag == Drag::horizontal) {
        const int target = pagerSettledPage(m_current, pageCount(), d.x(), width());
        if (target == m_current)
            place();
        else
            setCurrentPage(target);
    } else if (drag == Drag::vertical) {
        Q_EMIT verticalDrag(d.y(), true);
    } else if (e->button() == Qt::LeftButton) {
        // Reached only when no axis was chosen, so a drag, even one that snapped back, does not
        // count as a tap.
        Q_EMIT tapped(m_current);
    }
}

// ---- gallery

PostImageGallery::PostImageGallery(QList<PostImage> images, int height, QWidget* parent)
    : QWidget(parent)
    , m_images(std::move(images))
{
    setObjectName(QStringLiteral("postImageGallery"));
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_pager = new PostImagePager(m_images, false, this);
    if (m_images.size() > 1) {
        m_counter = new PostCounterPill(0.55, 11, this);
        m_counter->setObjectName(QStringLiteral("galleryCounter"));
    }
    if (m_images.size() > 1)
        m_dots = new PostGalleryDots(int(m_images.size()), this);
    connect(m_pager, &PostImagePager::currentChanged, this, [this](int page) {
        if (m_dots)
            m_dots->setCurrent(page);
        if (m_counter) {
            m_counter->setText(counterText());
            // The width changes with the digits, as from 9/10 to 10/10, so the pill is resized
            // first and then aligned again 10 pixels from the right edge.
            m_counter->adjustSize();
            m_counter->move(width() - 10 - m_counter->width(), 10);
        }
        update();
        markPostCardStale(this);
    });
    connect(m_pager, &PostImagePager::tapped, this, [this] { openViewer(); });
    if (m_counter) {
        // No currentChanged arrives for the initial page, so the first text is set here;
        // resizeEvent() sets the position.
        m_counter->setText(counterText());
        m_counter->adjustSize();
    }
}

int PostImageGallery::currentPage() const
{
    return m_pager->currentPage();
}

void PostImageGallery::setCurrentPage(int page)
{
    m_pager->setCurrentPage(page);
}

QString PostImageGallery::counterText() const
{
    if (m_images.size() < 2)
        return {};
    return QString::number(currentPage() + 1) + QLatin1Char('/') + QString::number(m_images.size());
}

// Returns nullptr when there is no overlay layer or no image. The viewer is a child of the layer
// rather than of the gallery, so it is not confined to the card.
ImageLightbox* PostImageGallery::openViewer()
{
    QWidget* layer = OverlayHost::layerOf(this);
    if (!layer || m_images.isEmpty())
        return nullptr;
    // Must come before the assignment below: dismiss() emits closed() at once, and the handler
    // clears m_viewer, which would otherwise lose the new viewer.
    if (m_viewer)
        m_viewer->dismiss();
    m_viewer = new ImageLightbox(m_images, currentPage(), layer);
    connect(m_viewer, &ImageLightbox::closed, this, [this] { m_viewer = nullptr; });
    m_viewer->show();
    m_viewer->raise();
    // Without focus, Escape and the arrow keys would not reach the viewer.
    m_viewer->setFocus();
    return m_viewer;
}

void PostImageGallery::resizeEvent(QResizeEvent*)
{
    m_pager->setGeometry(rect());
    if (m_counter) {
        m_counter->move(width() - 10 - m_counter->width(), 10);
        // Image widgets are children of the pager, so raising the pill and the dots above the
        // pager keeps them above pages made later too.
        m_counter->raise();
    }
    if (m_dots) {
        m_dots->setGeometry(0, height() - 10 - 8, width(), 8);
        m_dots->raise();
    }
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 12, 12);
    // A mask clips the child widgets as well; rounded painting here would leave the images with
    // square corners.
    setMask(QRegion(clip.toFillPolygon().toPolygon()));
}

void PostImageGallery::paintEvent(QPaintEvent*)
{
    // Shows wherever no page covers the gallery, for example beside the first page while it is
    // dragged right.
    QPainter(this).fillRect(rect(), AppColors::raised);
}

// ---- dots

PostGalleryDots::PostGalleryDots(int count, QWidget* parent)
    : QWidget(parent)
    , m_count(count)
{
    setObjectName(QStringLiteral("galleryDots"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_anim = new QVariantAnimation(this);
    m_anim->setDuration(180);
    m_anim->setStartValue(0.0);
    m_anim->setEndValue(1.0);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void PostGalleryDots::setCurrent(int current)
{
    if (current == m_current)
        return;
    m_previous = m_current;
    m_current = current;
    // start() does nothing on a running animation, so it is stopped first to begin again from 0.
    m_anim->stop();
    m_anim->start();
}

// The size is derived from the animation, and a stopped one counts as finished. The growing and
// the shrinking dot always add up to 14, so the row keeps its width during a change.
double PostGalleryDots::dotSide(int index) const
{
    const double t = m_anim->state() == QAbstractAnimation::Running ? m_anim->currentValue().toDouble() : 1.0;
    if (index == m_current)
        return 6 + 2 * t;
    if (index == m_previous)
        return 8 - 2 * t;
    return 6;
}

void PostGalleryDots::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Each dot has half a gap, 3 pixels, on either side. Three dots give 18 + 2 + 18 = 38, and the
    // first starts 3 pixels into that span.
    const double total = m_count * 6 + 2 + m_count * 6.0; // dots, the large one's extra, gaps
    double x = (width() - total) / 2.0 + 3;
    for (int i = 0; i < m_count; ++i) {
        const double side = dotSide(i);
        p.setBrush(i == m_current ? QColor(Qt::white) : AppColors::white(0.45));
        p.drawEllipse(QRectF(x, (height() - side) / 2.0, side, side));
        x += side + 6;
    }
}

// ---- viewer

ImageLightbox::ImageLightbox(QList<PostImage> images, int initialIndex, QWidget* host)
    : QWidget(host)
    , m_images(std::move(images))
{
    setObjectName(QStringLiteral("community-lightbox"));
    setFocusPolicy(Qt::StrongFocus);
    // close() also schedules the deletion, so a viewer is used for one showing only.
    setAttribute(Qt::WA_DeleteOnClose);
    m_pager = new PostImagePager(m_images, true, this);
    // Set before currentChanged is connected, because that handler uses m_counter, which does not
    // exist yet.
    m_pager->setCurrentPage(initialIndex);
    // Lets eventFilter() see the pager's mouse events before the pager does.
    m_pager->installEventFilter(this);
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("lightboxClose"));
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setFixedSize(40, 40);
    m_close->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("close"), 20, Qt::white, 2.0)));
    m_close->setIconSize(QSize(20, 20));
    m_close->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 20px; }")
                               .arg(AppColors::withOpacity(Qt::black, 0.45).name(QColor::HexArgb)));
    connect(m_close, &QPushButton::clicked, this, &ImageLightbox::dismiss);
    m_counter = new PostCounterPill(0.45, 12, this);
    m_counter->setObjectName(QStringLiteral("lightboxCounter"));
    m_counter->setVisible(m_images.size() > 1);
    connect(m_pager, &PostImagePager::currentChanged, this, [this] {
        // Each picture starts unzoomed. This also enables swiping again and puts the pages back in
        // their row.
        setZoom(1.0);
        refreshCounter();
    });
    connect(m_pager, &PostImagePager::verticalDrag, this, [this](double dy, bool finished) {
        // Upward movement counts as 0, so the pager never rises above its place. On release the
        // value returns to 0, which restores both the position and the full backdrop if the viewer
        // stays open.
        m_dragDown = finished ? 0 : std::max(0.0, dy);
        if (finished && lightboxDragCloses(dy, height())) {
            dismiss();
            return;
        }
        m_pager->move(0, int(m_dragDown));
        update();
    });
    refreshCounter();
    if (host)
        setGeometry(host->rect());
}

QString ImageLightbox::counterText() const
{
    return QString::number(index() + 1) + QLatin1Char('/') + QString::number(m_images.size());
}

bool ImageLightbox::hasCounter() const
{
    // isVisibleTo() gives the right answer even before the viewer itself is shown, when
    // isVisible() would be false.
    return m_counter->isVisibleTo(this);
}

// Needed after a page change and after a resize, since the centred position depends on both the
// text width and the viewer's width.
void ImageLightbox::refreshCounter()
{
    m_counter->setText(counterText());
    m_counter->adjustSize();
    m_counter->move((width() - m_counter->width()) / 2, 12);
}

// The one place that emits closed(); a bare close() would not. Listeners are told first, while the
// viewer is still intact.
void ImageLightbox::dismiss()
{
    Q_EMIT closed();
    close();
}

// The pan is stored as given and limited in placeZoomed(). Leaving it out centres the picture.
void ImageLightbox::setZoom(double zoom, const QPointF& pan)
{
    m_zoom = clampLightboxZoom(zoom);
    m_pan = pan;
    // Swiping and panning use the same drag, so the pager gets it only at zoom 1.
    m_pager->setDragEnabled(m_zoom <= 1.0);
    placeZoomed();
}

void ImageLightbox::panBy(const QPointF& delta)
{
    m_pan += delta;
    placeZoomed();
}

// Applies m_zoom and m_pan to the current page's widget. It has to run after anything that makes
// the pager lay out its pages, since that restores the plain geometry.
void ImageLightbox::placeZoomed()
{
    NetImage* page = m_pager->page(index());
    if (!page)
        return;
    const QSizeF viewport = m_pager->size();
    if (m_zoom <= 1.0) {
        m_pan = {};
        // Same page, so no signal: this only makes the pager put the widget back at its normal
        // size.
        m_pager->setCurrentPage(index());
        return;
    }
    const QImage image = page->image();
    // Without an image, the viewport's size stands in, so zooming works and the limits are those
    // of a picture that fills it.
    const QSizeF imageSize = image.isNull() ? viewport : QSizeF(image.size());
    // The pan limits use the picture, not the widget, which includes the empty bands. A 1000x500
    // picture in a 1000x800 viewport at zoom 2 may move 500 sideways but only 100 up or down.
    const QSizeF fitted = fittedImageRect(imageSize, QRectF(QPointF(), viewport), ImageFit::contain).size();
    m_pan = clampLightboxPan(m_pan, fitted, m_zoom, viewport);
    const QSizeF shown = viewport * m_zoom;
    // The whole widget is enlarged around the viewport's centre and then shifted. A 1000x800
    // viewport at zoom 2 with a pan of (100, 0) gives a 2000x1600 widget at (-400, -400).
    const QPointF topLeft((viewport.width() - shown.width()) / 2 + m_pan.x(),
                          (viewport.height() - shown.height()) / 2 + m_pan.y());
    page->setGeometry(QRectF(topLeft, shown).toRect());
}

bool ImageLightbox::eventFilter(QObject* watched, QEvent* event)
{
    // While zoomed, returning true keeps these events from the pager, so a pan cannot turn into a
    // swipe or a tap.
    if (watched == m_pager && m_zoom > 1.0) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            mousePressEvent(static_cast<QMouseEvent*>(event));
            return true;
        case QEvent::MouseMove:
            mouseMoveEvent(static_cast<QMouseEvent*>(event));
            return true;
        case QEvent::MouseButtonRelease:
            mouseReleaseEvent(static_cast<QMouseEvent*>(event));
            return true;
        default:
            break;
        }
    }
    // Taken at any zoom, because QWidget's default handling would pass the double-click to the
    // pager as another press.
    if (watched == m_pager && event->type() == QEvent::MouseButtonDblClick) {
        mouseDoubleClickEvent(static_cast<QMouseEvent*>(event));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ImageLightbox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The backdrop thins as the picture is pulled down, to 0.75 after 200 of 800 pixels, and never
    // below 0.3.
    const double fade = height() > 0 ? std::clamp(1.0 - m_dragDown / height(), 0.3, 1.0) : 1.0;
    p.fillRect(rect(), AppColors::withOpacity(Qt::black, fade));
}

void ImageLightbox::resizeEvent(QResizeEvent*)
{
    m_pager->setGeometry(rect());
    m_close->move(width() - 8 - m_close->width(), 8);
    m_close->raise();
    refreshCounter();
    m_counter->raise();
    // Comes last: it reads the pager's new size, and resizing the pager has just reset a zoomed
    // page.
    placeZoomed();
}

void ImageLightbox::wheelEvent(QWheelEvent* e)
{
    // One usual wheel notch is 120, so each notch multiplies the zoom by 1.25 and two give 1.5625.
    // The current pan is kept and limited again for the new zoom.
    const double steps = e->angleDelta().y() / 120.0;
    setZoom(m_zoom * std::pow(1.25, steps), m_pan);
    e->accept();
}

void ImageLightbox::mouseDoubleClickEvent(QMouseEvent* e)
{
    setZoom(m_zoom > 1.0 ? 1.0 : 2.0);
    e->accept();
}

void ImageLightbox::mousePressEvent(QMouseEvent* e)
{
    if (m_zoom > 1.0 && e->button() == Qt::LeftButton)
        m_panFrom = e->position();
}

void ImageLightbox::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_panFrom)
        return;
    panBy(e->position() - *m_panFrom);
    // Each move adds only the step since the last one, so after pushing against an edge, reversing
    // moves the picture at once.
    m_panFrom = e->position();
}

void ImageLightbox::mouseReleaseEvent(QMouseEvent*)
{
    m_panFrom.reset();
}

void ImageLightbox::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Escape:
        dismiss();
        return;
    case Qt::Key_Left:
        // No bounds check is needed for either arrow: the pager clamps the index, so nothing
        // changes at the ends.
        setIndex(index() - 1);
        return;
    case Qt::Key_Right:
        setIndex(index() + 1);
        return;
    default:
        QWidget::keyPressEvent(e);
    }
}

// ---- expandable text

ExpandableContent::ExpandableContent(ProviderContainer& ref, QString content, QFont font, QColor colour,
                                     QWidget* parent)
    : QWidget(parent)
    , m_content(std::move(content))
    , m_cut(cutPostText(m_content))
{
    // m_cut is computed from m_content, as the parameter has been moved from by then. This relies
    // on m_content being declared before m_cut.
    setObjectName(QStringLiteral("expandableContent"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    m_text = new RichPostText(ref, m_cut.value_or(m_content), font, colour, std::nullopt, this);
    col->addWidget(m_text);
    if (!m_cut)
        return;
    m_toggle = new QPushButton(QStringLiteral("Mostra altro"), this);
    m_toggle->setObjectName(QStringLiteral("expandToggle"));
    m_toggle->setFlat(true);
    m_toggle->setCursor(Qt::PointingHandCursor);
    QFont label = font;
    label.setWeight(QFont::DemiBold);
    m_toggle->setFont(label);
    m_toggle->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                           " padding: 0; text-align: left; }")
                                .arg(AppColors::primary.name()));
    connect(m_toggle, &QPushButton::clicked, this, [this] { setExpanded(!m_expanded); });
    col->addWidget(m_toggle, 0, Qt::AlignLeft);
}

void ExpandableContent::setExpanded(bool on)
{
    // Without a cut there is no button, so this check also protects the m_toggle call below.
    if (!m_cut || on == m_expanded)
        return;
    m_expanded = on;
    m_text->setContent(on ? m_content : *m_cut);
    m_toggle->setText(on ? QStringLiteral("Mostra meno") : QStringLiteral("Mostra altro"));
    markPostCardStale(this);
}

QString ExpandableContent::shownText() const
{
    return m_text->content();
}

// ---- action button

ActionBtn::ActionBtn(QString icon, QColor colour, qint64 count, std::function<void()> onTap, bool animate,
                     bool showCount, QWidget* parent)
    : QWidget(parent)
    , m_icon(std::move(icon))
    , m_colour(std::move(colour))
    , m_count(count)
    , m_onTap(std::move(onTap))
    , m_animate(animate)
    , m_showCount(showCount)
{
    setObjectName(QStringLiteral("actionBtn"));
    setCursor(Qt::PointingHandCursor);
    m_bounce = new QVariantAnimation(this);
    m_bounce->setDuration(kBounceMs);
    m_bounce->setStartValue(0.0);
    m_bounce->setEndValue(1.0);
    connect(m_bounce, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_scale = actionBounceScale(v.toDouble());
        update();
    });
    // Runs only when the bounce reaches its end. stop() does not emit finished, which is why tap()
    // resets the scale itself.
    connect(m_bounce, &QVariantAnimation::finished, this, [this] {
        m_scale = 1.0;
        update();
    });
}

void ActionBtn::setState(const QString& icon, const QColor& colour, qint64 count)
{
    m_icon = icon;
    m_colour = colour;
    m_count = count;
    // The count's width is part of sizeHint(), so the layout has to ask again.
    updateGeometry();
    update();
}

bool ActionBtn::isBouncing() const
{
    return m_bounce->state() == QAbstractAnimation::Running;
}

QString ActionBtn::countText() const
{
    // A positive count is always shown; 0 appears as "0" only with m_showCount.
    return m_count > 0 || m_showCount ? QString::number(m_count) : QString();
}

void ActionBtn::tap()
{
    if (m_animate) {
        m_bounce->stop();
        m_scale = 1.0;
        m_bounce->start();
    }
    // Called last, after the bounce has started, and skipped when no callback was given, since
    // calling an empty std::function throws.
    if (m_onTap)
        m_onTap();
}

QSize ActionBtn::sizeHint() const
{
    const QString count = countText();
    // 18 for the icon, 4 of gap, then the text. The font and the 22 pixel offset must match
    // paintEvent(), or the count is clipped.
    const int textW = count.isEmpty() ? 0 : 4 + QFontMetrics(AppTheme::font(12, 600)).horizontalAdvance(count);
    return {18 + textW, 18 + 16};
}

void ActionBtn::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre(9, height() / 2.0);
    p.save();
    // Moving the origin to the icon's centre makes it scale in place. At the peak of 1.25 it
    // reaches x = 20.25, still short of the count at 22.
    p.translate(centre);
    p.scale(m_scale, m_scale);
    if (hasCommunityGlyph(m_icon)) {
        paintCommunityGlyph(p, QRectF(-9, -9, 18, 18), m_icon, m_colour);
    } else {
        const QPixmap glyph = IconsaxIcon::pixmap(m_icon, 18, m_colour, devicePixelRatioF());
        // The source rectangle is in the pixmap's own pixels, so a glyph rendered for a
        // high-density screen still fills the 18x18 box.
        p.drawPixmap(QRectF(-9, -9, 18, 18), glyph, QRectF(glyph.rect()));
    }
    // Ends the scaling here, so the count stays still while the icon bounces.
    p.restore();
    const QString count = countText();
    if (count.isEmpty())
        return;
    p.setFont(AppTheme::font(12, 600));
    p.setPen(m_colour);
    p.drawText(QRect(22, 0, width() - 22, height()), Qt::AlignVCenter | Qt::AlignLeft, count);
}

void ActionBtn::mouseReleaseEvent(QMouseEvent* e)
{
    // Releasing outside the button cancels the tap.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        tap();
}
