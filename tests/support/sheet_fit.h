#pragma once

#include <QStringList>

class AppSheet;

namespace testutil {

// What is wrong with how an open sheet shows its content, one line each: the panel past the
// window, the content wider than the panel shows, a row shorter than it asks for at its width
// (a squeezed row), two rows of one layout on top of each other, a row past the content's
// edges, a content taller than the panel that cannot be scrolled to its end. Empty when it
// fits. The rows of a scroll the content holds are looked at the same way, against what that
// scroll shows; the pages of a stack other than the current one are not.
QStringList sheetFitProblems(AppSheet* sheet);

} // namespace testutil
