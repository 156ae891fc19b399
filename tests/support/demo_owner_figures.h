#pragma once

#include <QJsonObject>
#include <QList>

namespace standin {

// The owner's dashboard bundle with its subscription figures counted from the desk's members:
// each plan's active subscriptions, the active members, the takings by plan (a month of the plan
// per active member) and the totals made of them. memberRecords are the desk's records of every
// member it lists (GET /api/staff/member/<id>); the rest of the bundle is left as it is.
QJsonObject demoOwnerFigures(QJsonObject bundle, const QList<QJsonObject>& memberRecords);

} // namespace standin
