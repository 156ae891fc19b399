#pragma once

#include <QStringList>

class QWidget;

namespace testutil {

// Every text root and its shown children paint (labels, buttons, list rows drawn by delegates,
// custom painting, placeholders), the whole of each scroll area's content rather than its
// visible part, the items of its combo boxes and the tool tips of its shown widgets. Each text
// once, in the order first met.
QStringList shownTexts(QWidget* root);

} // namespace testutil
