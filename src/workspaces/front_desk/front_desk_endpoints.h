/*
 * Gives the front desk's reads one compile-time constant each, so that callers name the constant
 * and never spell the path. Members, trainers and today's check-ins and appointments are kept as
 * stored; plans, gym info, subscription buckets and the pending transfers and invites are kept in
 * memory.
 */
#pragma once

#include "core/net/endpoint.h"

// The reads declared here: each read's path, once, and how its answers are kept.
inline constexpr Endpoint kStaffMembers{.path = "/api/staff/members", .keep = Endpoint::stored};
inline constexpr Endpoint kStaffCheckinsToday{.path = "/api/staff/checkins/today",
                                              .keep = Endpoint::stored};
inline constexpr Endpoint kStaffAppointmentsToday{.path = "/api/staff/appointments/today",
                                                  .keep = Endpoint::stored};
inline constexpr Endpoint kStaffTrainers{.path = "/api/staff/trainers", .keep = Endpoint::stored};
inline constexpr Endpoint kStaffSubscriptionPlans{.path = "/api/staff/subscription-plans",
                                                  .keep = Endpoint::memory};
inline constexpr Endpoint kStaffGymInfo{.path = "/api/staff/gym-info", .keep = Endpoint::memory};
inline constexpr Endpoint kStaffPendingTransfers{.path = "/api/staff/pending-transfers",
                                                 .keep = Endpoint::memory};
// The filter is part of the path, so a reader of this constant gets the pending invites without
// adding a query of its own.
inline constexpr Endpoint kStaffPendingInvites{.path = "/api/staff/gym-invites?status=pending",
                                               .keep = Endpoint::memory};
inline constexpr Endpoint kStaffSubscriptionBuckets{.path = "/api/staff/subscription-buckets",
                                                    .keep = Endpoint::memory};
