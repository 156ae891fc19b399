#include "workspaces/front_desk/staff_provider.h"

#include "core/state/cached_read.h"
#include "workspaces/front_desk/staff_service.h"

using namespace cachedread;

const AsyncProvider<QJsonArray> staffMembersProvider = make<StaffService, QJsonArray>(
    QStringLiteral("staffMembersProvider"), QStringLiteral("/api/staff/members"), &staffServiceProvider,
    [](auto& s) { return s.getMembers(); }, mapListBody, kShort);

const AsyncProvider<QJsonObject> staffCheckinsProvider = make<StaffService, QJsonObject>(
    QStringLiteral("staffCheckinsProvider"), QStringLiteral("/api/staff/checkins/today"), &staffServiceProvider,
    [](auto& s) { return s.getCheckinsToday(); }, mapBody, kShort);

const AsyncProvider<QJsonArray> staffAppointmentsProvider = make<StaffService, QJsonArray>(
    QStringLiteral("staffAppointmentsProvider"), QStringLiteral("/api/staff/appointments/today"), &staffServiceProvider,
    [](auto& s) { return s.getAppointmentsToday(); }, mapListBody, kShort);

const AsyncProvider<QJsonArray> staffTrainersProvider = make<StaffService, QJsonArray>(
    QStringLiteral("staffTrainersProvider"), QStringLiteral("/api/staff/trainers"), &staffServiceProvider,
    [](auto& s) { return s.getTrainers(); }, mapListBody, kSlow);

const AsyncProvider<QJsonArray> staffSubscriptionPlansProvider = make<StaffService, QJsonArray>(
    QStringLiteral("staffSubscriptionPlansProvider"), QStringLiteral("/api/staff/subscription-plans"), &staffServiceProvider,
    [](auto& s) { return s.getSubscriptionPlans(); }, mapListBody, kSlow);

const AsyncProvider<QJsonObject> staffGymInfoProvider = make<StaffService, QJsonObject>(
    QStringLiteral("staffGymInfoProvider"), QStringLiteral("/api/staff/gym-info"), &staffServiceProvider,
    [](auto& s) { return s.getGymInfo(); }, mapBody, kSlow);

const AsyncProvider<QJsonArray> staffPendingTransfersProvider = make<StaffService, QJsonArray>(
    QStringLiteral("staffPendingTransfersProvider"), QStringLiteral("/api/staff/pending-transfers"), &staffServiceProvider,
    [](auto& s) { return s.getPendingTransfers(); }, mapListBody, kShort);

const AsyncProvider<QJsonArray> staffOutgoingInvitesProvider = make<StaffService, QJsonArray>(
    QStringLiteral("staffOutgoingInvitesProvider"), QStringLiteral("/api/staff/gym-invites?status=pending"), &staffServiceProvider,
    [](auto& s) { return s.getOutgoingGymInvites(); }, mapListBody, kShort);

const AsyncProvider<QJsonObject> staffSubscriptionBucketsProvider = make<StaffService, QJsonObject>(
    QStringLiteral("staffSubscriptionBucketsProvider"), QStringLiteral("/api/staff/subscription-buckets"), &staffServiceProvider,
    [](auto& s) { return s.getSubscriptionBuckets(); }, mapBody, kShort);

const AsyncProvider<QJsonObject> staffMembersTesseramentoProvider = make<StaffService, QJsonObject>(
    QStringLiteral("staffMembersTesseramentoProvider"), QStringLiteral("/api/staff/members/tesseramento"), &staffServiceProvider,
    [](auto& s) { return s.getMembersTesseramento(); }, mapBody, kShort);

const AsyncProvider<QJsonArray> staffMembersDocumentsProvider = make<StaffService, QJsonArray>(
    QStringLiteral("staffMembersDocumentsProvider"), QStringLiteral("/api/staff/members/documents"), &staffServiceProvider,
    [](auto& s) { return s.getMembersWithDocuments(); }, mapListBody, kShort);
