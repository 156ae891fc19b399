/*
 * Declares the front desk's shared reads as globals, so that a screen and the code that
 * invalidates a read refer to the same provider object. The value type tells a reader whether to
 * expect a list or a map.
 */
#pragma once

#include "core/platform/provider_decl.h"
#include "features/records/member_documents_provider.h"
#include "workspaces/front_desk/staff_service_provider.h"

#include <QJsonArray>
#include <QJsonObject>

// The front desk's shared reads, keyed by their request path.
extern const AsyncProvider<QJsonArray> staffMembersProvider;
// Dropped together with staffMembersProvider when a check-in event arrives.
extern const AsyncProvider<QJsonObject> staffCheckinsProvider;
extern const AsyncProvider<QJsonArray> staffAppointmentsProvider;
extern const AsyncProvider<QJsonArray> staffTrainersProvider;
extern const AsyncProvider<QJsonArray> staffSubscriptionPlansProvider;
extern const AsyncProvider<QJsonObject> staffGymInfoProvider;
extern const AsyncProvider<QJsonArray> staffPendingTransfersProvider;
extern const AsyncProvider<QJsonArray> staffOutgoingInvitesProvider;
extern const AsyncProvider<QJsonObject> staffSubscriptionBucketsProvider;
