#pragma once

#include "core/platform/provider_decl.h"

#include <QJsonArray>
#include <QJsonObject>

// The member lists the front desk's documents page and the owner's CRM tabs share: every member
// with his medical certificate and waiver (a list of maps), and the membership-card answer
// ("tessere_eligible", "members"). Invalidating either fetches it again.
extern const AsyncProvider<QJsonObject> staffMembersTesseramentoProvider;
extern const AsyncProvider<QJsonArray> staffMembersDocumentsProvider;
