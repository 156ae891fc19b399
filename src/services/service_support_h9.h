#pragma once

#include "utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

// Request-body helpers for operations whose caller hands in the body or its parts.
namespace service {

// The listed keys of map, in that order; a key that is absent throws std::invalid_argument.
OJson orderedMap(const QJsonObject& map, const QStringList& keys);
// orderedMap of every element; an element that is not a map throws std::invalid_argument.
OJson orderedList(const QJsonArray& list, const QStringList& keys);
// The caller's body when it is a JSON object; anything else throws std::invalid_argument,
// so a wrong body never reaches the backend.
OJson objectBody(OJson body, const char* operation);

} // namespace service
