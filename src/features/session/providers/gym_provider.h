#pragma once

#include "core/models/user.h"
#include "core/platform/provider_decl.h"

#include <QList>
#include <QString>

#include <optional>

// Which gym an owner works on. The first two follow the session by themselves.
extern const StateProvider<QList<GymInfo>> ownerGymsProvider;           // the user's gyms
extern const StateProvider<std::optional<QString>> defaultGymIdProvider; // owners only
// The gym chosen; none until the owner's screens choose one. Every change is copied into the
// API client's active gym (the "X-Gym-Id" header and the cache keys).
extern const StateProvider<std::optional<QString>> activeGymIdProvider;

// The owner's default gym: his first gym, or his own id when he has none; none for every
// other role and when signed out.
std::optional<QString> defaultGymIdFor(const std::optional<User>& user);

// Puts the active gym on one of the owner's gyms when it is none or unknown, and returns it.
std::optional<QString> ensureActiveGym(ProviderContainer& container);
