#pragma once

#include <QWidget>

#include <functional>

// The entrance of pushed pages and dialogs; the way out runs the same curve backwards.
enum class PageTransition {
    none,
    slideUp,   // from one page height below, 300 ms, ease-out-cubic
    zoom,      // fades in while it scales from 0.92 to 1, 300 ms
    dialog,    // scales with ease-out-back (a slight overshoot) while it fades in, 250 ms
};

namespace transitions {
int durationMs(PageTransition t);
// Plays the entrance on widget, already at its final geometry; done (if any) runs when it ends,
// the widget back on that geometry.
void animateIn(QWidget* widget, PageTransition t, std::function<void()> done = {});
// Plays the way out and then calls done (at once for none).
void animateOut(QWidget* widget, PageTransition t, std::function<void()> done);
// The scale of a zoom or dialog entrance at a point of its run (progress 0..1).
qreal scaleAt(PageTransition t, qreal progress);
} // namespace transitions
