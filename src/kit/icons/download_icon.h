#pragma once

#include <QColor>
#include <QIcon>

// An arrow down onto a tray, drawn in colour at size logical pixels (sharp at 2x).
QIcon downloadIcon(int size, const QColor& color);
