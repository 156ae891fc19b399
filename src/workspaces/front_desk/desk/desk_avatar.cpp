/*
 * Paints the desk's square avatars: a photo cropped to a rounded square, or an initial on a
 * gradient while there is no photo. DeskAvatar asks the loader for its picture in the constructor
 * and repaints when it arrives, so the same paintDeskAvatar call moves from one look to the other.
 * The initial goes through paintDeskPiece, which keeps rendered images in a static table shared by
 * its callers. That table has no lock, so the painting belongs on the GUI thread.
 */
#include "workspaces/front_desk/desk/desk_avatar.h"

#include "core/theme/theme.h"
#include "core/utils/image_urls.h"
#include "kit/net_image_loader.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

std::optional<QString> deskAvatarPhotoUrl(const std::optional<QString>& path)
{
    if (!path || path->isEmpty() || *path == QLatin1String("null"))
        return std::nullopt;
    return resolveImageUrl(*path);
}

QString deskAvatarInitial(const QString& name)
{
    return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
}

void paintDeskPiece(QPainter& p, const QPointF& origin, const QSizeF& size, const QString& key,
                    const std::function<void(QPainter&)>& paint)
{
    const QTransform device = p.deviceTransform();
    // This is the horizontal scale from painter units to device pixels. The test below lets
    // through only translation with one equal, positive scale; any other painter gets the piece
    // drawn afresh.
    const qreal dpr = device.m11();
    if (device.type() > QTransform::TxScale || device.m22() != dpr || dpr <= 0 || p.opacity() < 1
        || p.compositionMode() != QPainter::CompositionMode_SourceOver) {
        p.save();
        p.translate(origin);
        paint(p);
        p.restore();
        return;
    }
    const QPointF at = device.map(origin);
    // Splits the device position into a whole pixel and a remainder. With a ratio of 1.5 and an
    // origin at x = 7, at.x() is 10.5: the image goes to pixel 10 and its content starts 0.5
    // pixels in.
    const QPointF whole(std::floor(at.x()), std::floor(at.y()));
    const QPointF frac = at - whole;
    // The remainder and the ratio change the antialiased edges, so they belong to the key; 17
    // digits keep different doubles apart. The size is not added here, so the caller's key must
    // cover it along with all else that alters the look.
    const QString fullKey = key + QLatin1Char('|') + QString::number(frac.x(), 'g', 17) + QLatin1Char('|')
                            + QString::number(frac.y(), 'g', 17) + QLatin1Char('|')
                            + QString::number(dpr, 'g', 17);
    // A few keys a look (initials, states and their widths): cleared when it grows past them.
    static QHash<QString, QImage> pieces;
    auto it = pieces.constFind(fullKey);
    if (it == pieces.constEnd()) {
        if (pieces.size() >= 512)
            pieces.clear();
        // Room for the remainder plus one spare pixel: a width of 28 at ratio 1.5 with a remainder
        // of 0.5 gives ceil(42.5) + 1 = 44 pixels.
        QImage image(int(std::ceil(size.width() * dpr + frac.x())) + 1,
                     int(std::ceil(size.height() * dpr + frac.y())) + 1, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(dpr);
        {
            QPainter ip(&image);
            // The image carries the ratio, so this painter works in logical units and the
            // remainder, measured in device pixels, is divided back.
            ip.translate(frac / dpr);
            paint(ip);
        }
        it = pieces.insert(fullKey, image);
    }
    p.save();
    // Without the world transform the device one keeps the widget's offset and the pixel ratio.
    p.resetTransform();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The whole pixel is mapped back into the painter's coordinates, so the image starts on the
    // pixel grid and the remainder is not applied twice.
    p.drawImage(p.deviceTransform().inverted().map(whole), *it);
    p.restore();
}

void paintDeskAvatar(QPainter& p, const QRectF& box, const QString& name, const QImage& picture)
{
    if (picture.isNull()) {
        // The initial on the gradient: the same few pictures on every row.
        const QString initial = deskAvatarInitial(name);
        // A new input to the drawing below must join this key, or an image made with the old value
        // would be shown again.
        const QString key = QStringLiteral("avatar|%1|%2x%3|%4|%5")
                                .arg(initial)
                                .arg(box.width(), 0, 'g', 17)
                                .arg(box.height(), 0, 'g', 17)
                                .arg(AppColors::primary.rgba())
                                .arg(AppColors::onPrimary.rgba());
        paintDeskPiece(p, box.topLeft(), box.size(), key, [&](QPainter& ip) {
            const QRectF local(QPointF(0, 0), box.size());
            ip.setRenderHint(QPainter::Antialiasing);
            // Corners and letter follow the width: a 30 wide box gets a radius of 8.4 and a font
            // size of 12.
            const qreal radius = 0.28 * local.width();
            QPainterPath clip;
            clip.addRoundedRect(local, radius, radius);
            QLinearGradient g(local.topLeft(), local.bottomRight());
            g.setColorAt(0, AppColors::primary);
            g.setColorAt(1, AppColors::withOpacity(AppColors::primary, 0.6));
            ip.fillPath(clip, g);
            ip.setPen(AppColors::onPrimary);
            ip.setFont(AppTheme::font(0.4 * local.width(), 800));
            ip.drawText(local, Qt::AlignCenter, initial);
        });
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal radius = 0.28 * box.width();
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    p.setClipPath(clip);
    // A 200 x 100 picture in a 30 x 30 box becomes 60 x 30 and is centred, so 15 on either side
    // fall outside the clip.
    const QSizeF scaled = QSizeF(picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2,
                        scaled.width(), scaled.height());
    p.drawImage(target, picture);
    p.restore();
}

DeskAvatar::DeskAvatar(const QString& name, int size, const std::optional<QString>& photoPath,
                       QWidget* parent)
    : QWidget(parent)
    , m_name(name)
    , m_url(deskAvatarPhotoUrl(photoPath))
{
    setFixedSize(size, size);
    // Clicks pass through to the row beneath, which handles the tap.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_url) {
        // Twice the side, 52 for an avatar of 26, gives a screen with a pixel ratio of 2 enough
        // detail.
        const QSize target(size * 2, size * 2);
        ImageLoader::shared()->load(*m_url, target, this, [this](const ImageResult& result) {
            if (!result.ok())
                return; // the initial stays
            m_picture = result.image;
            update();
        });
    }
}

void DeskAvatar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintDeskAvatar(p, QRectF(rect()), m_name, m_picture);
}
