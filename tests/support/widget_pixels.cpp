/*
 * Judges what a widget looks like by grabbing it into an image and reading the pixels, either
 * counting light ones or working out a contrast ratio. Both functions return 0 for a widget they
 * cannot measure, so a test that asks for a minimum fails instead of passing.
 */
#include "support/widget_pixels.h"

#include <QHash>
#include <QImage>
#include <QWidget>
#include <QtMath>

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

namespace {

// The channels are scaled to 0..1 and made linear before they are weighted; the weights add up to
// 1, so black gives 0 and white 1.
double pixelLuminance(QRgb rgb)
{
    auto channel = [](int v) {
        const double c = v / 255.0;
        return c <= 0.03928 ? c / 12.92 : qPow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) +
           0.0722 * channel(qBlue(rgb));
}

double luminanceRatio(double a, double b)
{
    // The lighter one goes on top, so the order of the arguments does not matter: black and white
    // give 1.05 / 0.05 = 21.
    return (qMax(a, b) + 0.05) / (qMin(a, b) + 0.05);
}

} // namespace

double textContrastOnScreen(QWidget* label)
{
    if (!label || !label->isVisible() || label->width() < 4 || label->height() < 4)
        return 0;
    QWidget* window = label->window();
    const QRect r(label->mapTo(window, QPoint(0, 0)), label->size());
    if (!window->rect().contains(r))
        return 0;
    const QImage shot = window->grab(r).toImage();
    QHash<QRgb, int> counts;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            ++counts[shot.pixel(x, y) | 0xFF000000u];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    const double behind = pixelLuminance(background);
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = qMax(best, luminanceRatio(behind, pixelLuminance(it.key())));
    // With one colour nothing stands out from the background: that is reported as 0, not as a
    // ratio of 1.
    return counts.size() < 2 ? 0 : best;
}

} // namespace testutil
