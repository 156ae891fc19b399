#pragma once

#include <QDate>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

namespace standin {

// The owner's card register (GET /api/staff/members/tesseramento) as the members' records hold
// their cards now: each member's `tessera_count` is the number of cards his record lists
// (cardsByMember, by the member's id), and a member the register showed without a card has his
// record's latest one as his summary, its state seen on today.
QJsonObject demoCardRegister(QJsonObject answer, const QHash<QString, QJsonArray>& cardsByMember,
                             const QDate& today);

} // namespace standin
