#include "workspaces/front_desk/desk/desk_avatar.h"

#include "core/theme/theme.h"
#include "core/utils/image_urls.h"
#include "kit/net_image_loader.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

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

void paintDeskAvatar(QPainter& p, const QRectF& box, const QString& name, const QImage& picture)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal radius = 0.28 * box.width();
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    if (!picture.isNull()) {
        p.setClipPath(clip);
        const QSizeF scaled = QSizeF(picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(box.center().x() - scaled.width() / 2,
                            box.center().y() - scaled.height() / 2, scaled.width(), scaled.height());
        p.drawImage(target, picture);
        p.restore();
        return;
    }
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0, AppColors::primary);
    g.setColorAt(1, AppColors::withOpacity(AppColors::primary, 0.6));
    p.fillPath(clip, g);
    p.setPen(AppColors::onPrimary);
    p.setFont(AppTheme::font(0.4 * box.width(), 800));
    p.drawText(box, Qt::AlignCenter, deskAvatarInitial(name));
    p.restore();
}

DeskAvatar::DeskAvatar(const QString& name, int size, const std::optional<QString>& photoPath,
                       QWidget* parent)
    : QWidget(parent)
    , m_name(name)
    , m_url(deskAvatarPhotoUrl(photoPath))
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_url) {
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
