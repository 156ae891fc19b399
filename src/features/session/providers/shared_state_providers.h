#pragma once

#include "core/models/role.h"
#include "core/platform/provider_decl.h"

#include <QString>
#include <QStringList>

#include <optional>

// Raised by every manual refresh (Shift+R); the community feeds reload on each change.
extern const StateProvider<int> manualRefreshTickProvider;
// True while the community screen shows a profile over the feed.
extern const StateProvider<bool> communityProfileOpenProvider;

// The main reads of a role that a manual refresh reloads, in order, as its workspace
// registered them; the client's for a role nothing registered and when signed out.
QStringList refreshProvidersFor(ProviderContainer& container, std::optional<Role> role);

// The data half of a manual refresh: raises the tick and invalidates the signed-in role's
// main reads.
void refreshCurrentRoleData(ProviderContainer& container);
