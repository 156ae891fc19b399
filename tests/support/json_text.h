#pragma once

#include <QJsonObject>

namespace testutil {

// A JSON object from its text; a parse error fails the running test.
QJsonObject parseObject(const char* text);

} // namespace testutil
