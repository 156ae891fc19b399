#pragma once

class QWidget;

namespace testutil {

// A sheet's entrance (the running animations of the widgets under root that carry an effect),
// run to its end instead of waited out.
void finishEntrances(QWidget* root);

} // namespace testutil
