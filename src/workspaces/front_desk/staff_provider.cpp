/*
 * Defines the front desk's cached reads. Each one ties together a provider name, a request path,
 * the StaffService call that fetches the data, a body converter and a lifetime constant. The
 * converter has to fit the value type: mapListBody goes with QJsonArray and mapBody with
 * QJsonObject. The path constant and the service call have to describe the same request, since
 * nothing here checks one against the other.
 */
#include "workspaces/front_desk/staff_provider.h"

#include "core/state/cached_read.h"
#include "workspaces/front_desk/front_desk_endpoints.h"
#include "workspaces/front_desk/staff_service.h"

using namespace cachedread;

// Only the address of staffServiceProvider is taken, which is valid even if that global has not
// been constructed yet.
const AsyncProvider<QJsonArray> staffMembersProvider = make<StaffService, QJsonArray>(
    QStringLiteral("staffMembersProvider"), kStaffMembers, &staffServiceProvider,
    [](auto& s) { return s.getMembers(); }, mapListBody, kShort);

// StaffLiveAlerts invalidates this read and staffMembersProvider on each check-in event, so they
// can be refreshed before their lifetime runs out.
const AsyncProvider<QJsonObject> staffCheckinsProvider = make<StaffService, QJsonObject>(
    QStringLiteral("staffCheckinsProvider"), kStaffCheckinsToday, &staffServiceProvider,
    [](auto& s) { return s.getCheckinsToday(); }, mapBody, kShort);

const AsyncProvider<QJsonArray> staffAppointmentsProvider = make<StaffService, QJsonArray>(
    QStringLiteral("staffAppointmentsProvider"), kStaffAppointmentsToday, &staffServiceProvider,
    [](auto& s) { return s.getAppointmentsToday(); }, mapListBody, kShort);

// Trainers, subscription plans and gym info take kSlow; the other reads here take kShort.
const AsyncProvider<QJsonArray> staffTrainersProvider = make<StaffService, QJsonArray>(
    QStringLiteral("staffTrainersProvider"), kStaffTrainers, &staffServiceProvider,
    [](auto& s) { return s.getTrainers(); }, mapListBody, kSlow);

const AsyncProvider<QJsonArray> staffSubscriptionPlansProvider = make<StaffService, QJsonArray>(
    QStringLiteral("staffSubscriptionPlansProvider"), kStaffSubscriptionPlans,
    &staffServiceProvider, [](auto& s) { return s.getSubscriptionPlans(); }, mapListBody, kSlow);

const AsyncProvider<QJsonObject> staffGymInfoProvider = make<StaffService, QJsonObject>(
    QStringLiteral("staffGymInfoProvider"), kStaffGymInfo, &staffServiceProvider,
    [](auto& s) { return s.getGymInfo(); }, mapBody, kSlow);

const AsyncProvider<QJsonArray> staffPendingTransfersProvider = make<StaffService, QJsonArray>(
    QStringLiteral("staffPendingTransfersProvider"), kStaffPendingTransfers, &staffServiceProvider,
    [](auto& s) { return s.getPendingTransfers(); }, mapListBody, kShort);

// The service call returns the list of invitations taken out of the body, so this is a list read
// although the answer itself is a map.
const AsyncProvider<QJsonArray> staffOutgoingInvitesProvider = make<StaffService, QJsonArray>(
    QStringLiteral("staffOutgoingInvitesProvider"), kStaffPendingInvites, &staffServiceProvider,
    [](auto& s) { return s.getOutgoingGymInvites(); }, mapListBody, kShort);

const AsyncProvider<QJsonObject> staffSubscriptionBucketsProvider = make<StaffService, QJsonObject>(
    QStringLiteral("staffSubscriptionBucketsProvider"), kStaffSubscriptionBuckets,
    &staffServiceProvider, [](auto& s) { return s.getSubscriptionBuckets(); }, mapBody, kShort);
