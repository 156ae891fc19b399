#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// A switch: its pill-shaped track in trackColour and its round knob, knobAt of the way from
// the left end (0, off) to the right end (1, on).
void paintSwitch(QPainter& p, const QRectF& track, const QColor& trackColour, qreal knobAt);
