/*
 * Describes four reads as compile-time constants, pairing each path with flags for how its answers
 * are kept: three are stored, take part in background work and carry a refreshOrder, while the gym
 * invites are held in memory without one.
 */
#pragma once

#include "core/net/endpoint.h"

// The reads declared here: each read's path, once, and how its answers are kept.
inline constexpr Endpoint kClientAppointments{.path = "/api/client/appointments",
                                              .keep = Endpoint::stored | Endpoint::background,
                                              .refreshOrder = 5};
// An incremental read also names a localList, here and for the notifications.
inline constexpr Endpoint kConversations{
    .path = "/api/messages/conversations",
    .keep = Endpoint::stored | Endpoint::incremental | Endpoint::background,
    .localList = "conversations",
    .refreshOrder = 3};
inline constexpr Endpoint kNotifications{
    .path = "/api/notifications",
    .keep = Endpoint::stored | Endpoint::incremental | Endpoint::background,
    .localList = "notifications",
    .refreshOrder = 2};
inline constexpr Endpoint kClientGymInvites{.path = "/api/client/gym-invites",
                                            .keep = Endpoint::memory};
