/*
 * Draws a switch and leaves the painter's state as it found it.
 */
#include "kit/switch_paint.h"

#include "core/theme/theme.h"

#include <QPainter>

void paintSwitch(QPainter& p, const QRectF& track, const QColor& trackColour, qreal knobAt)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(trackColour);
    const qreal radius = track.height() / 2;
    p.drawRoundedRect(track, radius, radius);
    p.setBrush(AppColors::onPrimary);
    const qreal knob = track.height() - 6;
    // In a 44 by 24 track the knob is 18 wide and its left edge travels from 3 to 23.
    p.drawEllipse(QRectF(track.left() + 3 + knobAt * (track.width() - knob - 6), track.top() + 3, knob, knob));
    p.restore();
}
