#pragma once

#include "kit/net_image.h"

struct NetAvatarParams {
    std::optional<QString> url;
    qreal radius = 20;
    NetImageSize size = NetImageSize::avatarSm;
    std::optional<QColor> backgroundColor;
    QWidget* fallback = nullptr; // taken over by the avatar
    QString blurHash;
};

// The round profile picture: a NetImage of 2 x radius, cover, centred, clipped to a circle.
class NetAvatar : public NetImage {
    Q_OBJECT
public:
    explicit NetAvatar(NetAvatarParams params = {}, QWidget* parent = nullptr);
    qreal radius() const { return m_radius; }

    // A fallback of the avatar's size showing the first letter of name in upper case ("?" for
    // a blank name).
    static QWidget* initialFallback(const QString& name, qreal radius);

private:
    qreal m_radius;
};
