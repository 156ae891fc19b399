/*
 * Defines five providers holding what an opened push message still has to show. The two ids start
 * as nullopt and the three counters at 0, the state in which nothing is pending. Both functions
 * list the same five by hand, so a further intent has to be added to each.
 */
#include "features/push/pending_intents.h"

#include "core/platform/provider_container.h"

#include <QStringList>

const StateProvider<std::optional<QString>> pendingOpenChatId{
    QStringLiteral("pendingOpenChatId"), [](ProviderContainer&) { return std::optional<QString>(); }};
const StateProvider<std::optional<QString>> pendingOpenPostId{
    QStringLiteral("pendingOpenPostId"), [](ProviderContainer&) { return std::optional<QString>(); }};
const StateProvider<int> pendingOpenAppointments{QStringLiteral("pendingOpenAppointments"),
                                                  [](ProviderContainer&) { return 0; }};
const StateProvider<int> pendingOpenFriends{QStringLiteral("pendingOpenFriends"),
                                             [](ProviderContainer&) { return 0; }};
const StateProvider<int> pendingOpenNotifications{QStringLiteral("pendingOpenNotifications"),
                                                   [](ProviderContainer&) { return 0; }};

QStringList pendingIntentNames()
{
    return {pendingOpenChatId.name, pendingOpenPostId.name, pendingOpenAppointments.name,
            pendingOpenFriends.name, pendingOpenNotifications.name};
}

bool hasPendingIntent(ProviderContainer& c)
{
    // An id counts as pending as soon as it has a value, even an empty string; a counter only
    // above zero.
    return c.get(pendingOpenChatId).has_value() || c.get(pendingOpenPostId).has_value() ||
           c.get(pendingOpenAppointments) > 0 || c.get(pendingOpenFriends) > 0 ||
           c.get(pendingOpenNotifications) > 0;
}
