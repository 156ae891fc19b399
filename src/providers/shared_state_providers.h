#pragma once

#include "platform/provider_container.h"

#include <QString>
#include <QStringList>

#include <optional>

// Raised by every manual refresh (Shift+R); the community feeds reload on each change.
extern const StateProvider<int> manualRefreshTickProvider;
// True while the community screen shows a profile over the feed.
extern const StateProvider<bool> communityProfileOpenProvider;

// The main reads of a role that a manual refresh reloads, in order; the client's for any
// other role and when signed out.
QStringList refreshProvidersFor(const std::optional<QString>& role);

// The data half of a manual refresh: raises the tick and invalidates the signed-in role's
// main reads.
void refreshCurrentRoleData(ProviderContainer& container);
