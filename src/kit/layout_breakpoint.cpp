/*
 * Measures the top-level window around a widget and compares that width with the desktop limit;
 * null counts as 0, so narrow.
 */
#include "kit/layout_breakpoint.h"

#include <QWidget>

namespace layoutbreakpoint {

int windowWidth(const QWidget* widget)
{
    if (!widget)
        return 0;
    const QWidget* w = widget->window();
    return w ? w->width() : widget->width();
}

bool isDesktop(const QWidget* widget)
{
    return isDesktopWidth(windowWidth(widget));
}

} // namespace layoutbreakpoint
