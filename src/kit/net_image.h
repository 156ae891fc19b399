#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <optional>

class QPainter;
class QPainterPath;
class QVariantAnimation;

// Which rendition a network image asks the image host for.
enum class NetImageSize { avatarSm, avatarMd, thumb, feed, full };

// How an image fills its box (as the toolkit's box fits): fill stretches, contain shows it
// whole, cover fills and crops, fitWidth/fitHeight match one side, none keeps the pixel size,
// scaleDown is contain but never larger than the image.
enum class ImageFit { fill, contain, cover, fitWidth, fitHeight, none, scaleDown };

// The rectangle an image of imageSize takes in box for fit and alignment (it may overflow the
// box for cover, fitWidth, fitHeight and none; the caller clips).
QRectF fittedImageRect(const QSizeF& imageSize, const QRectF& box, ImageFit fit,
                       Qt::Alignment alignment = Qt::AlignCenter);
// The rendition URL of url for size: nothing for a missing or blank URL.
std::optional<QString> netImageUrl(const std::optional<QString>& url, NetImageSize size);

struct NetImageParams {
    std::optional<QString> url; // absolute, or a media path on the API base
    NetImageSize size = NetImageSize::full;
    std::optional<qreal> width;
    std::optional<qreal> height;
    ImageFit fit = ImageFit::cover;
    Qt::Alignment alignment = Qt::AlignCenter;
    bool circle = false;
    std::optional<qreal> cornerRadius;
    std::optional<QColor> backgroundColor;
    QWidget* fallback = nullptr; // taken over by the view; none: an empty box
    QString blurHash;
    // Without width and height, the box's size is set by its layout, not by the picture: the
    // picture is decoded for the box (in device pixels), asked for once the box is laid out and
    // asked again when the box grows past it or moves to a denser screen.
    bool sizedByBox = false;
};

// A remote image through the process-wide image loader: the BlurHash placeholder while it
// loads, the fallback centred when there is no URL or loading fails, a 200 ms fade-in.
class NetImage : public QWidget {
    Q_OBJECT
public:
    enum class State { empty, loading, loaded, failed };

    static constexpr int fadeMs = 200;
    static constexpr int placeholderSide = 32;

    explicit NetImage(NetImageParams params = {}, QWidget* parent = nullptr);
    ~NetImage() override;

    const NetImageParams& params() const { return m_params; }
    // The URL asked for (the size's rendition), or nothing.
    std::optional<QString> resolvedUrl() const { return m_resolved; }
    State state() const { return m_state; }
    QString error() const { return m_error; }
    QImage image() const { return m_image; }
    // The decoded BlurHash at 32 x 32, null without one.
    QImage placeholder() const { return m_placeholder; }
    QWidget* fallback() const { return m_fallback; }
    bool isFading() const;

    // Shows another image (the fallback stays).
    void setUrl(const std::optional<QString>& url);

    QSize sizeHint() const override;

Q_SIGNALS:
    void stateChanged(NetImage::State state);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void startLoad();
    void onResult(const QImage& image, const QString& error, bool animate);
    void setState(State state);
    void placeFallback();
    QPainterPath shape() const;
    bool clipsContent() const;
    // source drawn fitted (or stretched over the widget) and cut to the shape with smooth edges,
    // straight from the decoded image: no widget-sized copy is kept.
    void paintImage(QPainter& painter, const QImage& source, bool stretch) const;
    QSize loadTarget() const;
    bool boxDecides() const;
    // A box-sized picture asked again once the box has outgrown the one held.
    void regrowLater();
    void regrow();

    NetImageParams m_params;
    std::optional<QString> m_resolved;
    QPointer<QWidget> m_fallback;
    State m_state = State::empty;
    QString m_error;
    QImage m_image;
    QImage m_placeholder;
    qreal m_opacity = 1.0;
    QVariantAnimation* m_fade = nullptr;
    int m_generation = 0; // a result for an older URL is dropped
    bool m_inLoadCall = false;
    QSize m_asked; // the target of the image held or loading
    bool m_waitingForBox = false;
    bool m_regrowPending = false;
};
