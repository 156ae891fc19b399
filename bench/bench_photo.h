#pragma once

// The camera-sized photo of the media benchmarks: 4000 x 3000, a gradient and 40 discs.
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace benchphoto {

inline QImage frame()
{
    QImage img(4000, 3000, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 4000, 3000);
    g.setColorAt(0, Qt::darkBlue);
    g.setColorAt(1, Qt::yellow);
    p.fillRect(img.rect(), g);
    for (int i = 0; i < 40; ++i) {
        p.setBrush(QColor::fromHsv(i * 9, 200, 230));
        p.drawEllipse(QPoint((i * 397) % 4000, (i * 211) % 3000), 180, 180);
    }
    return img;
}

} // namespace benchphoto
