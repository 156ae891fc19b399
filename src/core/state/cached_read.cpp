/*
 * Checks the shape of stored JSON bodies with the same helpers the services use, labelling them as
 * stored copies or entries.
 */
#include "core/state/cached_read.h"

#include "core/net/service_support.h"

namespace cachedread {

QJsonObject mapBody(const QJsonValue& body)
{
    return service::asMap(body, "stored copy");
}

QJsonArray listBody(const QJsonValue& body)
{
    return service::asList(body, "stored copy");
}

QJsonArray mapListBody(const QJsonValue& body)
{
    return service::mapsOf(service::asList(body, "stored copy"), "stored entry");
}

} // namespace cachedread
