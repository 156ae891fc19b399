#pragma once

#include "core/platform/provider_decl.h"

#include <QString>

#include <optional>

// What an opened push message asks a screen to show once it is there (set by the push routing,
// consumed by the client home).
extern const StateProvider<std::optional<QString>> pendingOpenChatId;
extern const StateProvider<std::optional<QString>> pendingOpenPostId;
extern const StateProvider<int> pendingOpenAppointments;
extern const StateProvider<int> pendingOpenFriends;
extern const StateProvider<int> pendingOpenNotifications;

// Every pending intent's provider name (sign-out resets them all).
QStringList pendingIntentNames();
bool hasPendingIntent(ProviderContainer& container);
