#include "support/widget_pixels.h"

#include <QImage>
#include <QWidget>

namespace testutil {

int lightPixelsOfChild(QWidget* field, const QString& childName)
{
    auto* child = field->findChild<QWidget*>(childName);
    if (!child || !child->isVisible() || child->width() < 16 ||
        !field->rect().contains(child->geometry()))
        return 0;
    const QImage shot = field->grab().toImage();
    const QRect r = child->geometry();
    int light = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(shot.pixel(x, y)) > 90)
                ++light;
    return light;
}

} // namespace testutil
