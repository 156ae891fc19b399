/*
 * Builds request bodies whose keys keep a chosen order, and refuses input of the wrong shape by
 * throwing. orderedList() applies orderedMap() to each element, so one bad element fails the whole
 * list.
 */
#include "services/service_support_h9.h"

#include <stdexcept>

namespace service {

OJson orderedMap(const QJsonObject& map, const QStringList& keys)
{
    OJson out = OJson::object();
    for (const QString& key : keys) {
        const auto it = map.constFind(key);
        // Only an absent key throws; a key holding null is copied as null.
        if (it == map.constEnd())
            throw std::invalid_argument("missing key \"" + key.toStdString() + "\"");
        out.set(key, OJson(it.value()));
    }
    return out;
}

OJson orderedList(const QJsonArray& list, const QStringList& keys)
{
    OJson out = OJson::array();
    for (const QJsonValue& item : list) {
        if (!item.isObject())
            throw std::invalid_argument("list element is not a map");
        out.append(orderedMap(item.toObject(), keys));
    }
    return out;
}

OJson objectBody(OJson body, const char* operation)
{
    if (!body.isObject())
        throw std::invalid_argument(std::string(operation) + ": the body is not a map");
    return body;
}

} // namespace service
