#pragma once

#include "features/community/community_post.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ImageLightbox;
class NetImage;
class ProviderContainer;
class QLabel;
class QPushButton;
class QVariantAnimation;
class RichPostText;

// ---- geometry and text rules (pure)

// A post text longer than kPostTextCut code units, cut at the last space after index 240 at or
// before 280 (else at 280, widened to a whole grapheme), trailing blanks removed, "…" added;
// nothing for a text that fits.
inline constexpr int kPostTextCut = 280;
std::optional<QString> cutPostText(const QString& content);

// The viewer's zoom, within 1 to 4.
double clampLightboxZoom(double zoom);
// The pan of an image of imageSize shown at zoom in viewport: at most what lets its edge reach
// the viewport's edge, 0 on an axis where it fits.
QPointF clampLightboxPan(const QPointF& pan, const QSizeF& fitted, double zoom, const QSizeF& viewport);
// The page a horizontal drag of dx (pixels, page width) settles on: the next or previous one
// past a fifth of the width, clamped to the pages.
int pagerSettledPage(int current, int count, double dx, double pageWidth);
// A downward drag that closes the viewer: past an eighth of its height.
bool lightboxDragCloses(double dy, double height);
// The bounce's scale at progress t (0..1): ease-out, then 1 -> 0.7 (20 %), 0.7 -> 1.25 (40 %),
// 1.25 -> 1 (40 %).
double actionBounceScale(double t);

// ---- views

// Images side by side, one per page, swiped by a horizontal drag; a click without a drag
// reports the page.
class PostImagePager : public QWidget {
    Q_OBJECT
public:
    PostImagePager(const QList<PostImage>& images, bool fitContain, QWidget* parent = nullptr);
    int currentPage() const { return m_current; }
    int pageCount() const { return int(m_pages.size()); }
    void setCurrentPage(int page);
    // A page's image, made when first asked for: a card shows its first page only.
    NetImage* page(int index) const;
    bool hasPage(int index) const { return m_pages.value(index) != nullptr; }
    // While set, drags are the owner's (a zoomed viewer pans).
    void setDragEnabled(bool on) { m_dragEnabled = on; }

Q_SIGNALS:
    void currentChanged(int page);
    void tapped(int page);
    // A drag that is mostly downward: its distance, and whether it ended.
    void verticalDrag(double dy, bool finished);

protected:
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void place(double dragDx = 0);

    QList<PostImage> m_images;
    bool m_fitContain;
    mutable QList<NetImage*> m_pages;
    int m_current = 0;
    bool m_dragEnabled = true;
    std::optional<QPointF> m_press;
    enum class Drag { none, horizontal, vertical } m_drag = Drag::none;
};

// The dots under a gallery's pages: the current one 8 wide and white, the others 6 and dimmed.
class PostGalleryDots : public QWidget {
    Q_OBJECT
public:
    PostGalleryDots(int count, QWidget* parent);
    void setCurrent(int current);
    int current() const { return m_current; }
    // The side a dot is drawn at now (it changes over 180 ms).
    double dotSide(int index) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int m_count;
    int m_current = 0;
    int m_previous = -1;
    QVariantAnimation* m_anim;
};

// A post's pictures: one image, or the pager with the counter ("2/5") and the dots; a click
// opens the viewer at the page shown.
class PostImageGallery : public QWidget {
    Q_OBJECT
public:
    PostImageGallery(QList<PostImage> images, int height = 360, QWidget* parent = nullptr);
    int currentPage() const;
    void setCurrentPage(int page);
    QString counterText() const;
    // The viewer opened last, while it is open.
    ImageLightbox* viewer() const { return m_viewer.data(); }
    ImageLightbox* openViewer();
    PostImagePager* pager() const { return m_pager; }
    PostGalleryDots* dots() const { return m_dots; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QList<PostImage> m_images;
    PostImagePager* m_pager;
    QLabel* m_counter = nullptr;
    PostGalleryDots* m_dots = nullptr;
    QPointer<ImageLightbox> m_viewer;
};

// The full-window viewer: a black page over everything, the pictures fitted, zoom 1 to 4
// (wheel, double-click) with pan, swipe between pictures, a downward swipe or the close button
// closes it.
class ImageLightbox : public QWidget {
    Q_OBJECT
public:
    ImageLightbox(QList<PostImage> images, int initialIndex, QWidget* host);
    int index() const { return m_pager->currentPage(); }
    void setIndex(int index) { m_pager->setCurrentPage(index); }
    double zoom() const { return m_zoom; }
    QPointF pan() const { return m_pan; }
    void setZoom(double zoom, const QPointF& pan = {});
    void panBy(const QPointF& delta);
    QString counterText() const;
    bool hasCounter() const;
    PostImagePager* pager() const { return m_pager; }
    void dismiss();

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void wheelEvent(QWheelEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void placeZoomed();
    void refreshCounter();

    QList<PostImage> m_images;
    PostImagePager* m_pager;
    QPushButton* m_close;
    QLabel* m_counter;
    double m_zoom = 1.0;
    QPointF m_pan;
    double m_dragDown = 0;
    std::optional<QPointF> m_panFrom;
};

// A post's text cut after 280 with "Mostra altro" / "Mostra meno".
class ExpandableContent : public QWidget {
    Q_OBJECT
public:
    ExpandableContent(ProviderContainer& ref, QString content, QFont font, QColor colour,
                      QWidget* parent = nullptr);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool on);
    QString shownText() const;
    // The label, or nullptr for a text that fits.
    QPushButton* toggle() const { return m_toggle; }
    RichPostText* text() const { return m_text; }

private:
    QString m_content;
    std::optional<QString> m_cut;
    RichPostText* m_text;
    QPushButton* m_toggle = nullptr;
    bool m_expanded = false;
};

// One button of a post's action row: the icon, the count, and a 350 ms bounce a tap restarts.
class ActionBtn : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBounceMs = 350;

    ActionBtn(QString icon, QColor colour, qint64 count, std::function<void()> onTap, bool animate,
              bool showCount, QWidget* parent = nullptr);
    void setState(const QString& icon, const QColor& colour, qint64 count);
    double scale() const { return m_scale; }
    bool isBouncing() const;
    // The count as shown, "" when hidden.
    QString countText() const;
    QVariantAnimation* bounce() const { return m_bounce; }
    void tap();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QString m_icon;
    QColor m_colour;
    qint64 m_count;
    std::function<void()> m_onTap;
    bool m_animate;
    bool m_showCount;
    QVariantAnimation* m_bounce;
    double m_scale = 1.0;
};
