#pragma once

class QWidget;

// The one switch between the narrow layouts and the desktop ones: the width of the window,
// never the width a page is left beside a sidebar (which is 200 less, so a page measuring
// itself switched 200 pixels late).
namespace layoutbreakpoint {

// Wider than this many logical pixels the desktop layouts show; 1024 itself is narrow.
inline constexpr int kDesktopAbove = 1024;

// The width of widget's window; widget's own width when it is a window itself.
int windowWidth(const QWidget* widget);
inline bool isDesktopWidth(int windowWidth)
{
    return windowWidth > kDesktopAbove;
}
// Whether widget's window selects the desktop layouts.
bool isDesktop(const QWidget* widget);

} // namespace layoutbreakpoint
