/*
 * Makes a round picture by translating avatar settings into image settings, leaving loading and
 * painting to NetImage, and builds a letter label that can serve as the fallback.
 */
#include "kit/net_avatar.h"

#include "core/theme/theme.h"

#include <QLabel>

#include <cmath>

namespace {

NetImageParams avatarImage(NetAvatarParams params)
{
    NetImageParams image;
    image.url = std::move(params.url);
    image.size = params.size;
    image.width = 2 * params.radius;
    image.height = 2 * params.radius;
    image.fit = ImageFit::cover;
    image.alignment = Qt::AlignCenter;
    image.circle = true;
    image.backgroundColor = params.backgroundColor;
    image.fallback = params.fallback;
    image.blurHash = std::move(params.blurHash);
    return image;
}

} // namespace

// avatarImage gets a copy of params, so params.radius can still be read for m_radius.
NetAvatar::NetAvatar(NetAvatarParams params, QWidget* parent)
    : NetImage(avatarImage(params), parent)
    , m_radius(params.radius)
{
}

QWidget* NetAvatar::initialFallback(const QString& name, qreal radius)
{
    const QString trimmed = name.trimmed();
    auto* label = new QLabel(trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(1).toUpper());
    label->setObjectName(QStringLiteral("netAvatarInitial"));
    label->setAlignment(Qt::AlignCenter);
    // Radius 20 gives size 16; radius 5 would give 4 and is held at 8.
    label->setFont(AppTheme::font(std::max<qreal>(8, radius * 0.8), 600));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, AppColors::text);
    label->setPalette(palette);
    // Rounded up as NetImage rounds its own sides: radius 20.3 gives 40.6, so 41.
    const int side = int(std::ceil(2 * radius));
    label->setFixedSize(side, side);
    return label;
}
