#pragma once

class QColor;
class QPainter;
class QRect;
class QWidget;

// A part of a post card changed how it looks: the card it sits in, if any, says it is stale
// (a list that draws cards from pictures draws that one again).
void markPostCardStale(QWidget* part);

// A rounded panel with a one-pixel border, drawn from a cached corner picture and rectangles.
void paintRoundedPanel(QPainter& p, const QRect& r, int radius, const QColor& fill, const QColor& border);
