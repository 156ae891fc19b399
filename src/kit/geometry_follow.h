#pragma once

#include <functional>

class QObject;
class QWidget;

// Calls `changed` with `watched` each time it is resized (and moved, with `moves`), for as long
// as `owner` lives: a widget kept over, or on a corner of, another one.
void followGeometry(QWidget* watched, QObject* owner, std::function<void(QWidget*)> changed,
                    bool moves = false);
