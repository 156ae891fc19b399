#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class NetImage;

// A promotional banner being edited: shared by reference between the screen that owns it and
// the editor panel, which changes it in place. It travels as the flat "banner_" keys of the
// offer or community post that carries it.
struct BannerDraft {
    QString headline;
    std::optional<QString> subhead;
    std::optional<QString> ctaLabel;
    std::optional<QString> ctaTarget;
    QColor textColor = QColor(Qt::white);
    double overlayOpacity = 0.55;
    double imageFocalX = 0.5;
    double imageFocalY = 0.5;
    double imageZoom = 1.0;
    std::optional<QByteArray> imageBytes;    // picked here, not yet uploaded
    std::optional<QString> imageFilename;    // its extension picks the upload's type
    std::optional<QString> imageUrl;         // already stored on the backend
    std::optional<QString> imageBlurhash;

    // From an offer or post record; numbers are taken as they come (never clamped), a missing
    // "banner_image_url" falls back to "image_url" and the BlurHash to "image_url_blurhash".
    static BannerDraft fromMap(const QJsonObject& record);
    static BannerDraft fromMap(const QVariantMap& record);

    // "#RRGGBB" in upper case; the alpha is not written.
    QString hexTextColor() const;
    // The headline holds something besides blanks.
    bool hasContent() const;
    // Picked bytes that are not empty, or else a stored URL that is not empty.
    bool hasImage() const;
    // A picked file replaces the stored image (framing kept).
    void setPickedImage(const QByteArray& bytes, const QString& filename);
    // All four image fields cleared (framing kept).
    void clearImage();
    // Focal point 0.5/0.5 and zoom 1.
    bool isFramingDefault() const;
};

// Six hex digits (RGB) or eight (ARGB), with or without "#", blanks around ignored; anything
// else is opaque white.
QColor parseBannerHex(const std::optional<QString>& text);

// Where a banner's button leads, as a "corvanta://" link.
enum class BannerCtaTarget { none, gymProfile, offers, offerDetail, offerCheckout, bookTrainer, eventRsvp };

namespace BannerCtaTargetX {
// Every target in declaration order.
QList<BannerCtaTarget> all();
// The target's link; nothing for none.
std::optional<QString> toUri(BannerCtaTarget target);
// The caption of its chip.
QString label(BannerCtaTarget target);
// What a stored link stands for; an id in place of "self" maps like "self"; never fails.
BannerCtaTarget fromUri(const std::optional<QString>& uri);
} // namespace BannerCtaTargetX

// The extension and content type a picked banner image is uploaded with: the text after the
// last "." in lower case ("jpg" without one), "image/png", "image/webp", "image/gif", else
// "image/jpeg".
struct BannerUploadType {
    QString ext;
    QString contentType;
};
BannerUploadType bannerUploadType(const std::optional<QString>& filename);

// What one card shows.
struct BannerCardInputs {
    std::optional<QString> imageUrl;
    std::optional<QString> imageBlurhash;
    std::optional<QByteArray> imageBytes;   // wins over imageUrl when not empty
    QString headline;
    std::optional<QString> subhead;
    std::optional<QString> ctaLabel;
    std::function<void()> onCta;
    QColor textColor = QColor(Qt::white);
    double overlayOpacity = 0.55;
    double imageFocalX = 0.5;
    double imageFocalY = 0.5;
    double imageZoom = 1.0;
    std::optional<QString> categoryLabel;
    QColor categoryAccent;
    std::function<void()> onTap;

    // A community post's banner: its keys read with the defaults of BannerDraft::fromMap, and
    // the post's own image ("image_url", "image_url_blurhash") as the background.
    static BannerCardInputs fromPost(const QJsonObject& post);
};

// One promotional banner as a card: the image framed at its focal point and zoom (or the
// accent gradient), the darkening overlay, the category pill, headline, subhead and button.
// It fills the box it is given. A picked image is decoded once and scaled once per drawn
// size, so moving the focal point only moves the picture.
class BannerCardView : public QWidget {
    Q_OBJECT
public:
    static constexpr int cornerRadius = 20;
    static constexpr int contentMargin = 16;

    explicit BannerCardView(BannerCardInputs inputs = {}, QWidget* parent = nullptr);
    ~BannerCardView() override;

    void setInputs(BannerCardInputs inputs);
    const BannerCardInputs& inputs() const { return m_inputs; }

    bool hasImage() const;
    // Where the image is drawn (it overflows the card when zoomed); empty without an image.
    QRectF imageRect() const;
    // The button's box; empty when there is none.
    QRectF ctaRect() const;
    // The stored image's loader (hidden; the card paints what it loads).
    NetImage* netImage() const { return m_net; }
    // How many times the picked image was scaled (tests and the benchmark).
    int scaleCount() const { return m_scaleCount; }
    bool isInkRunning() const;

    QSize sizeHint() const override { return {360, 200}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct TextBlock;
    // The image the card draws from: the decoded bytes, the loaded URL or its BlurHash.
    QImage sourceImage() const;
    const QPixmap& scaledFor(const QImage& source, const QSizeF& size);
    void syncNetImage();
    void layoutText(TextBlock& block) const;
    const QImage& shadowFor(const TextBlock& block);

    BannerCardInputs m_inputs;
    NetImage* m_net = nullptr;
    QByteArray m_decodedFrom;
    QImage m_decoded;
    qint64 m_sourceKey = 0;
    QString m_scaledKey;
    QPixmap m_scaled;
    std::shared_ptr<TextBlock> m_block;   // laid out once per texts and size
    QString m_blockKey;
    QString m_shadowKey;
    QImage m_shadow;
    QRectF m_ctaRect;
    bool m_pressedOnCta = false;
    bool m_pressed = false;
    // The ink of a tap on the card: from the press point outwards, fading.
    class QVariantAnimation* m_ink = nullptr;
    QPointF m_inkCentre;
    qreal m_inkProgress = 0;
    int m_scaleCount = 0;
};
